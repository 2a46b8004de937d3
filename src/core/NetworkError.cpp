/*
 * Holds Qt's code and message, plus a UTF-8 copy for what().
 */
#include "NetworkError.h"

namespace caddora::core {

NetworkError::NetworkError(QNetworkReply::NetworkError code, const QString &message)
    : m_code(code)
    , m_message(message)
    , m_what(message.toUtf8())
{}

} // namespace caddora::core
