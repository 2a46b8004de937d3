#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace caddora::core {

// A failure of the application's own making: a domain ("Caddora", "NuendoRunner"), a small
// code callers may look at, and the message shown to the user.
class CaddoraError : public std::exception
{
public:
    CaddoraError(QString domain, int code, QString message);
    // Domain "Caddora".
    CaddoraError(int code, QString message);

    [[nodiscard]] const QString &domain() const { return m_domain; }
    [[nodiscard]] int code() const { return m_code; }
    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_domain;
    int m_code = 0;
    QString m_message;
    QByteArray m_what;
};

} // namespace caddora::core

namespace caddora::convert {
// The conversion engine names it in its own namespace.
using core::CaddoraError;
} // namespace caddora::convert
