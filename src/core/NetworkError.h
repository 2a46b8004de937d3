#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>

#include <exception>

namespace caddora::core {

// A transport failure of an HTTP call (no HTTP answer arrived in full), passed on unchanged:
// Qt's error code and its own description.
class NetworkError : public std::exception
{
public:
    NetworkError(QNetworkReply::NetworkError code, const QString &message);

    [[nodiscard]] QNetworkReply::NetworkError code() const { return m_code; }
    [[nodiscard]] QString message() const { return m_message; }
    [[nodiscard]] const char *what() const noexcept override { return m_what.constData(); }

private:
    QNetworkReply::NetworkError m_code;
    QString m_message;
    QByteArray m_what;
};

} // namespace caddora::core
