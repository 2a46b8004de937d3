#pragma once

#include <QString>

namespace caddora::platform {

// Extracts a ZIP archive into an existing folder, the way the conversion engine's unzip step
// expects a command-line unzip to behave: 0 on success, a non-zero status on any failure (with a
// description in error when given). Entries whose path is absolute or climbs out with "..",
// symbolic and hard links, and anything that is not a regular file or a folder are refused and
// fail the whole extraction; owners and permissions are never taken from the archive (files
// are written 0644, folders 0755). With maxTotalBytes set, the extraction stops and fails as
// soon as the entries' contents pass that many bytes.
[[nodiscard]] int unzip(const QString &archivePath, const QString &destinationFolder,
                        QString *error = nullptr, qint64 maxTotalBytes = -1);

} // namespace caddora::platform
