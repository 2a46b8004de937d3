/*
 * Builds application errors, converting the message to UTF-8 once so what() returns stored bytes.
 */
#include "CaddoraError.h"

namespace caddora::core {

CaddoraError::CaddoraError(QString domain, int code, QString message)
    : m_domain(std::move(domain))
    , m_code(code)
    , m_message(std::move(message))
    , m_what(m_message.toUtf8())
{}

CaddoraError::CaddoraError(int code, QString message)
    : CaddoraError(QStringLiteral("Caddora"), code, std::move(message))
{}

} // namespace caddora::core
