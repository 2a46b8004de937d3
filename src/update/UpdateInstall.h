#pragma once

#include "CaddoraError.h"
#include "UpdateManifest.h"

#include <QString>

#include <optional>

namespace caddora::update {

// The file work of an installation: staging the archive's program folder after checking it,
// and swapping it into the running program's place with a backup. Blocking; the updater runs
// the staging off the main thread.
namespace UpdateInstall {

// The folder at the top of every update archive, and the name it is staged under.
inline constexpr const char *bundleName = "Caddora Desktop";
// The file inside that folder naming the program, its version and its build.
inline constexpr const char *infoFileName = "Info.json";

// The archive could not be opened (code 5); the reason, the extractor's own, is for the log.
class ImageError : public core::CaddoraError
{
public:
    explicit ImageError(QString reason);
    [[nodiscard]] const QString &reason() const { return m_reason; }

private:
    QString m_reason;
};

struct Staged
{
    QString bundle;        // "<staging folder>/Caddora Desktop"
    QString stagingFolder; // "<updates folder>/<UUID>"
};

// Checks the archive's digest again, extracts it, validates its program folder and copies it
// into a new staging folder under updatesFolder, recorded as a temporary. The extraction, and
// the staging folder on a failure, are removed on every way out. Throws CaddoraError 5, 6, 7 to 10
// or 15, or core::FileError.
[[nodiscard]] Staged prepareStagedApp(const UpdateManifest &manifest, const QString &archivePath,
                                      const QString &updatesFolder);

// Throws CaddoraError 7 (no readable Info.json), 8 (another program), 9 (version) or 10 (build).
void validateBundleIdentity(const QString &bundle, const UpdateManifest &manifest);

// Whether the folder is an installed copy of this program (its Info.json names it), the only
// kind of folder an update may replace.
[[nodiscard]] bool isInstalledCopy(const QString &folder);

// Whether the folder holds a program and an Info.json naming this program.
[[nodiscard]] bool isWhole(const QString &folder);

// "<current>.caddora-old"
[[nodiscard]] QString backupPath(const QString &current);
// "<current>.caddora-new", where the new tree is copied before it is swapped into place.
[[nodiscard]] QString incomingPath(const QString &current);

enum class SwapMethod {
    exchanged, // the two trees changed places in one step
    renamed,   // the file system cannot exchange: two renames, with a backup in between
};
// Copies staged beside current, exchanges the copy with current in one step and removes the
// previous version; where the file system refuses the exchange, moves current aside and the copy
// into its place with two renames and drops the backup. On a failure current is left as it was.
// Throws CaddoraError 13 (could not move aside) or 14 (copy or rename failed).
SwapMethod swapInStagedApp(const QString &current, const QString &staged);
// What a start does after a swap that was killed, given the running program's folder: when the
// install folder is not whole but its backup is, the backup is renamed back into place (also by
// a program started from that backup); a leftover copy or backup beside a whole install folder
// is removed. The line to log when something was restored (or could not be).
[[nodiscard]] std::optional<QString> restoreInterruptedSwap(const QString &running);
// The install folder of a program whose folder is programRoot: its own, unless the start-up
// restore has moved it from the backup's name back to the install folder's.
[[nodiscard]] QString installFolderOf(const QString &programRoot);

} // namespace UpdateInstall

} // namespace caddora::update
