#pragma once

#include <QString>

namespace caddora::update {

// The install helper: a bash script, run detached in a session of its own, that waits for the
// application's process to end, removes the staging folder and itself, and starts the program
// of the new install folder in a session of its own.
namespace InstallHelper {

// $1 the install folder, $2 the application's name, $3 the process id to wait for, $4 the
// staging folder, $5 the install log it appends to.
[[nodiscard]] QString scriptText();

// Writes the script atomically to "<temporary folder>/caddora-install-<UUID>.sh" with mode 0755
// and returns its path. Throws core::FileError.
[[nodiscard]] QString writeScript();

// Starts "/bin/bash" with the script's path and the five arguments. Throws core::FileError with
// the reason when it cannot start.
void start(const QString &scriptPath, const QString &installFolder, qint64 processId,
           const QString &stagingFolder, const QString &logPath);

} // namespace InstallHelper

} // namespace caddora::update
