#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace caddora::web {

// What a drop on a web tab holds, before it goes to the page.
namespace DroppedFiles {

// The most the page bridge carries in one drop; larger drops go through the page's file input.
inline constexpr qint64 bridgeLimitBytes = 262'144'000;
inline constexpr int folderWalkLimit = 2000;

// The regular file a taken path named when it was taken. It is read for the page only while the
// path still names that file, so a file swapped for a link meanwhile is never read.
struct FileIdentity
{
    quint64 device = 0;
    quint64 inode = 0;
    // Only a file dropped directly may be a link, standing for the file it points at.
    bool followsLink = false;

    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

struct Expansion
{
    QList<QUrl> files;
    // By local path; a taken file that is not a regular file has none and is never read.
    QHash<QString, FileIdentity> identities;
};

// The dropped files with folders walked into their regular files, in the order met and each
// path once. Entries dropped directly are taken as they are; inside folders links, hidden
// entries and Finder leftovers are skipped, and a walk stops once `limit` files are taken.
[[nodiscard]] Expansion expandToFiles(const QList<QUrl> &urls, int limit);

// The identity of the regular file at the path, the link's target when `followsLink`; none
// for anything else.
[[nodiscard]] std::optional<FileIdentity> identify(const QString &path, bool followsLink);
// A descriptor open for reading while the path still names the identified file, else -1. It
// never waits on what is not a regular file.
[[nodiscard]] int openIdentified(const QString &path, const FileIdentity &identity);
// The size of the identified file, while it can still be read as identified.
[[nodiscard]] std::optional<qint64> identifiedSize(const QString &path,
                                                   const FileIdentity &identity);

// Whether the files together are at most `bridgeLimitBytes` (an unreadable size counts 0).
[[nodiscard]] bool bridgeFits(const QList<QUrl> &files);

// Whether any file is an MXF file, which goes to the immersive zone by default.
[[nodiscard]] bool hasImmersiveFile(const QList<QUrl> &files);

} // namespace DroppedFiles

} // namespace caddora::web
