/*
 * Appends one compact JSON line per call to a file opened in append mode, with a UTC timestamp,
 * method, path and status, plus the parsed body when the content type is JSON. redact walks that
 * body recursively, so the three secret keys are masked at every depth before anything is written.
 */
#include "Journal.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace caddora::service {

Journal::Journal(const QString &path)
    : m_file(path)
{
    // An empty path leaves the file closed without a warning, and write then does nothing.
    if (!path.isEmpty() && !m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        qWarning("caddora-service: cannot open the journal %s", qPrintable(path));
}

void Journal::write(const QByteArray &method, const QByteArray &path, int status,
                    const QByteArray &contentType, const QByteArray &body)
{
    if (!m_file.isOpen())
        return;
    QJsonObject line{
        {"time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {"method", QString::fromLatin1(method)},
        {"path", QString::fromUtf8(path)},
        {"status", status},
    };
    // A body that does not parse as JSON, or parses to neither an object nor an array, is left out
    // rather than logged raw.
    if (contentType.toLower().startsWith("application/json") && !body.isEmpty()) {
        const QJsonDocument document = QJsonDocument::fromJson(body);
        if (document.isObject())
            line.insert("body", redact(document.object()));
        else if (document.isArray())
            line.insert("body", redact(document.array()));
    }
    m_file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    // Flushing after each line hands it to the file before write returns.
    m_file.flush();
}

QJsonValue Journal::redact(const QJsonValue &value)
{
    if (value.isArray()) {
        QJsonArray array;
        for (const QJsonValue &element : value.toArray())
            array.append(redact(element));
        return array;
    }
    if (!value.isObject())
        return value;
    QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        // The whole value is replaced, so even an object or array stored under one of these keys
        // becomes "***".
        if (key == u"api_key" || key == u"access_token" || key == u"refresh_token")
            it.value() = QStringLiteral("***");
        else
            it.value() = redact(it.value());
    }
    return object;
}

} // namespace caddora::service
