/*
 * Helpers for the drop trace: a switch read from user defaults on each call, printing gated by it,
 * and text forms for flags and page names.
 */
#include "DropTrace.h"

#include "StandardOutput.h"
#include "UserDefaults.h"

namespace caddora::web::DropTrace {

bool isOn()
{
    return core::UserDefaults::standard().boolValue(QStringLiteral("dropBridgeLog"));
}

void print(const QString &line)
{
    if (isOn())
        core::StandardOutput::printLine(line);
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString pageName(const QUrl &url)
{
    if (url.isEmpty())
        return QStringLiteral("?");
    const QString name = url.fileName();
    // An address ending in a slash has an empty file name and prints as "/".
    return name.isEmpty() ? QStringLiteral("/") : name;
}

} // namespace caddora::web::DropTrace
