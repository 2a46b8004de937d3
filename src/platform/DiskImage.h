#pragma once

#include <QString>

namespace caddora::platform {

// An update image here is a .tar.gz archive. "Mounting" it extracts it into mountPoint, an
// existing private folder that the caller made and removes, with the archive rules of an
// update: links only inside, executables kept, at most maxImageBytes in all. False with the
// extractor's reason in error on any failure; part of the entries may be left in the folder.
inline constexpr qint64 maxImageBytes = qint64(4) * 1024 * 1024 * 1024;
[[nodiscard]] bool mountImage(const QString &imagePath, const QString &mountPoint,
                              QString *error = nullptr);

} // namespace caddora::platform
