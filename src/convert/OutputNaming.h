#pragma once

#include <QString>

#include <optional>

namespace caddora::convert {

// Where a conversion writes: the hidden temporary base it renders into and the final name the
// result is moved to. Paths are absolute file paths.
namespace OutputNaming {

// The file name without its last extension ("take.1.wav" → "take.1"; ".hidden" stays).
[[nodiscard]] QString baseName(const QString &path);

// The first of "<stem><ext>", "<stem> (1)<ext>", "<stem> (2)<ext>" … in folder that nothing
// occupies.
[[nodiscard]] QString freePath(const QString &folder, const QString &stem, const QString &ext);

// ".caddora-tmp-<UUID>-<input's base name>" in folder, without extension: hidden, and unique
// for each run.
[[nodiscard]] QString temporaryBase(const QString &folder, const QString &input);

// A dangling link occupies its name as much as a file does.
[[nodiscard]] bool occupied(const QString &path);

// Moves `from` to `to` unless something is there, in one step: 0 when moved, EEXIST when the
// name is taken (even at the last moment), else the errno of the failure. On file systems
// without a no-replace rename it makes a hard link, and without hard links (FUSE exFAT and
// NTFS, some network shares) it reserves the name with an exclusive create and renames over
// that reservation.
[[nodiscard]] int moveWithoutReplacing(const QString &from, const QString &to);

// The two system calls moveWithoutReplacing tries first, each answering 0 or -1 with errno set.
// Tests replace them to play a file system that offers neither.
struct MoveCalls
{
    int (*renameNoReplace)(const char *from, const char *to);
    int (*hardLink)(const char *from, const char *to);
};
[[nodiscard]] MoveCalls &moveCalls();

struct MoveOutcome
{
    std::optional<QString> path; // where the file now is
    QString error;               // why it could not be moved, when path is absent
};

// Moves file to the first free "<stem>[ (n)]<ext>" in folder without ever replacing anything:
// a name taken in the meantime, even at the last moment, just moves on to the next one.
[[nodiscard]] MoveOutcome moveToFreePath(const QString &file, const QString &folder,
                                         const QString &stem, const QString &ext);

} // namespace OutputNaming
} // namespace caddora::convert
