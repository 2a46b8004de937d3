#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace caddora::exporting {

// The parse engine client's own failures; what() and message() give the text shown to the user.
class NuendoEngineError : public std::exception
{
public:
    enum class Kind { NotOk, NotNPR, Unreadable, BadStatus };

    [[nodiscard]] static NuendoEngineError notOk();
    [[nodiscard]] static NuendoEngineError notNPR();
    [[nodiscard]] static NuendoEngineError unreadable();
    [[nodiscard]] static NuendoEngineError badStatus(qint64 status, const QString &body);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] qint64 status() const { return m_status; }
    [[nodiscard]] const QString &body() const { return m_body; }

    [[nodiscard]] QString message() const;
    [[nodiscard]] const char *what() const noexcept override { return m_what.constData(); }

    // What a bad status shows of its body: trimmed, "no detail" when empty, a fixed note for an
    // HTML page, else its first 300 characters.
    [[nodiscard]] static QString detail(const QString &body);

private:
    NuendoEngineError(Kind kind, qint64 status, QString body);

    Kind m_kind;
    qint64 m_status = 0;
    QString m_body;
    QByteArray m_what;
};

} // namespace caddora::exporting
