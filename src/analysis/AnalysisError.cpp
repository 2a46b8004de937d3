/*
 * Builds analysis errors of four kinds, each with a fixed message for the user, and maps every
 * kind to a numeric code.
 */
#include "AnalysisError.h"

namespace caddora::analysis {

// m_what is made from m_message, which holds only if m_message is declared before m_what, since
// members are initialised in declaration order.
AnalysisError::AnalysisError(Kind kind, QString message)
    : m_kind(kind)
    , m_message(std::move(message))
    , m_what(m_message.toUtf8())
{}

AnalysisError AnalysisError::deadline()
{
    return {Kind::Deadline,
            QStringLiteral(
                "The analysis is taking longer than expected — Retry resumes the running job.")};
}

AnalysisError AnalysisError::notConnected()
{
    return {Kind::NotConnected, QStringLiteral("Not connected.")};
}

AnalysisError AnalysisError::sessionEnded()
{
    return {Kind::SessionEnded, QStringLiteral("The session ended while the job was running.")};
}

AnalysisError AnalysisError::tooLarge(const QString &name)
{
    return {Kind::TooLarge, name + QStringLiteral(" is larger than the 128 MiB upload limit.")};
}

// Deadline gives 2, NotConnected and SessionEnded share 3, and TooLarge gives 4; the final return
// of 0 covers a value outside the enum.
int AnalysisError::code() const
{
    switch (m_kind) {
    case Kind::Deadline:
        return 2;
    case Kind::NotConnected:
    case Kind::SessionEnded:
        return 3;
    case Kind::TooLarge:
        return 4;
    }
    return 0;
}

} // namespace caddora::analysis
