#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace caddora::core {

// Turns dropped files and folders into the flat, sorted, de-duplicated list of files to work on.
// Stateless; safe to call from any thread. Paths are absolute file paths.
namespace MediaScanner {

// Lower-case extensions without the dot; built once.
[[nodiscard]] const QSet<QString> &mediaExtensions();
[[nodiscard]] const QSet<QString> &audioExtensions();
[[nodiscard]] const QSet<QString> &anythingJunkExtensions();

// Walks dropped folders (skipping hidden entries and "__MACOSX"), keeps files whose extension is
// in `matching` (when given) or not in `rejected` (when not), each path once, and sorts them by
// file name the way a file manager does. What cannot be read is left out.
[[nodiscard]] QStringList collect(const QStringList &from,
                                  const std::optional<QSet<QString>> &matching,
                                  const QSet<QString> &rejected);
// ZIP archives only.
[[nodiscard]] QStringList collectZips(const QStringList &from);

} // namespace MediaScanner
} // namespace caddora::core
