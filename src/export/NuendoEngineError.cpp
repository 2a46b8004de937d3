/*
 * Builds the parse engine client's user-facing errors. Each factory fixes a Kind, and the
 * constructor renders message() into UTF-8 once, so what() can return a pointer that stays valid
 * as long as the error object.
 */
#include "NuendoEngineError.h"

#include "Graphemes.h"

namespace caddora::exporting {

// m_what is declared after m_kind, m_status and m_body because it is initialised from message(),
// which reads them, and members are initialised in declaration order.
NuendoEngineError::NuendoEngineError(Kind kind, qint64 status, QString body)
    : m_kind(kind)
    , m_status(status)
    , m_body(std::move(body))
    , m_what(message().toUtf8())
{}

NuendoEngineError NuendoEngineError::notOk()
{
    return NuendoEngineError(Kind::NotOk, 0, {});
}

NuendoEngineError NuendoEngineError::notNPR()
{
    return NuendoEngineError(Kind::NotNPR, 0, {});
}

NuendoEngineError NuendoEngineError::unreadable()
{
    return NuendoEngineError(Kind::Unreadable, 0, {});
}

NuendoEngineError NuendoEngineError::badStatus(qint64 status, const QString &body)
{
    return NuendoEngineError(Kind::BadStatus, status, body);
}

QString NuendoEngineError::detail(const QString &body)
{
    const QString trimmed = body.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("no detail");
    // A body starting with '<' is treated as markup, which would only be noise in a one-line
    // message.
    if (trimmed.startsWith(u'<'))
        return QStringLiteral("HTML error page — check the server route");
    return core::Graphemes::left(trimmed, 300);
}

QString NuendoEngineError::message() const
{
    switch (m_kind) {
    case Kind::NotOk:
        return QStringLiteral("The engine could not parse this project.");
    case Kind::NotNPR:
        return QStringLiteral("Choose a .npr project file.");
    case Kind::Unreadable:
        return QStringLiteral("Could not read the project file.");
    case Kind::BadStatus:
        // Only BadStatus falls out of the switch to the text below. For example, status 413 with
        // an empty body gives "The engine replied 413 (upload too large for the server): no
        // detail".
        break;
    }
    const QString tooLarge =
        m_status == 413 ? QStringLiteral(" (upload too large for the server)") : QString();
    return QStringLiteral("The engine replied ") + QString::number(m_status) + tooLarge +
           QStringLiteral(": ") + detail(m_body);
}

} // namespace caddora::exporting
