#pragma once

#include <QString>
#include <QStringList>

namespace caddora::platform {

// Starts the program in a session of its own, no longer a child of this process, with its
// standard input and output on the null device, so that it outlives the application and is not
// ended with its process group. True once the program runs; false with a description in error
// when it could not be started.
[[nodiscard]] bool startDetachedSession(const QString &program, const QStringList &arguments,
                                        QString *error = nullptr);

} // namespace caddora::platform
