#pragma once

#include <QFile>
#include <QJsonValue>
#include <QString>

namespace caddora::service {

// One JSON object per line for every request answered: method, path, status and, for JSON
// requests, the body with its secrets masked.
class Journal
{
public:
    explicit Journal(const QString &path);

    [[nodiscard]] bool isOpen() const { return m_file.isOpen(); }
    void write(const QByteArray &method, const QByteArray &path, int status,
               const QByteArray &contentType, const QByteArray &body);

    // Replaces the values of "api_key", "access_token" and "refresh_token" at any depth by "***".
    [[nodiscard]] static QJsonValue redact(const QJsonValue &value);

private:
    QFile m_file;
};

} // namespace caddora::service
