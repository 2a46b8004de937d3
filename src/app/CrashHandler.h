#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace caddora::app {

// Records an exception that nobody caught (a std::terminate handler) as one diagnostics line in
// category "crash", and makes sure the line is written before the process ends.
namespace CrashHandler {

inline constexpr qsizetype stackLimit = 10;

// Installs the terminate handler for the whole process.
void install();

// "uncaught exception <name>: <reason> " and a line feed, then at most the first ten stack
// symbols joined by line feeds.
[[nodiscard]] QString crashMessage(const QString &name, const std::optional<QString> &reason,
                                   const QStringList &stack);

} // namespace CrashHandler
} // namespace caddora::app
