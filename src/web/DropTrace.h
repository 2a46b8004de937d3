#pragma once

#include <QString>
#include <QUrl>

namespace caddora::web::DropTrace {

// The "dropBridgeLog" switch, read afresh each time.
[[nodiscard]] bool isOn();
// Prints the line on standard output only while the switch is on.
void print(const QString &line);
// "true" or "false", as the trace lines write flags.
[[nodiscard]] QString flag(bool value);
// The last path component of a page's address, or "?" without an address.
[[nodiscard]] QString pageName(const QUrl &url);

} // namespace caddora::web::DropTrace
