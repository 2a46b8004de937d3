#pragma once

#include <QList>
#include <QUrl>

namespace caddora::web {

// What a drop on a web tab holds, before it goes to the page.
namespace DroppedFiles {

// The most the page bridge carries in one drop; larger drops go through the page's file input.
inline constexpr qint64 bridgeLimitBytes = 262'144'000;
inline constexpr int folderWalkLimit = 2000;

// The dropped files with folders walked into their regular files, in the order met and each
// path once. Entries dropped directly are taken as they are; inside folders hidden entries and
// Finder leftovers are skipped, and a walk stops once `limit` files are taken.
[[nodiscard]] QList<QUrl> expandToFiles(const QList<QUrl> &urls, int limit);

// Whether the files together are at most `bridgeLimitBytes` (an unreadable size counts 0).
[[nodiscard]] bool bridgeFits(const QList<QUrl> &files);

// Whether any file is an MXF file, which goes to the immersive zone by default.
[[nodiscard]] bool hasImmersiveFile(const QList<QUrl> &files);

} // namespace DroppedFiles

} // namespace caddora::web
