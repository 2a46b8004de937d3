#pragma once

#include <QString>

#include <optional>

namespace caddora::platform {

// An update image here is a .tar.gz archive. "Mounting" it extracts it into a private folder
// (mode 0700) under the temporary folder with the archive rules of an update: links only inside,
// executables kept, at most maxImageBytes in all. The folder's path, or nothing on any failure
// (nothing is left behind then).
inline constexpr qint64 maxImageBytes = qint64(4) * 1024 * 1024 * 1024;
[[nodiscard]] std::optional<QString> mountImage(const QString &imagePath, QString *error = nullptr);
// Removes a folder made by mountImage; true when it is gone.
bool detachImage(const QString &mountPoint);

} // namespace caddora::platform
