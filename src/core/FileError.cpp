/*
 * Builds FileError values and keeps the message's UTF-8 bytes in a member, so what() points into
 * storage the error owns.
 */
#include "FileError.h"

namespace caddora::core {

FileError::FileError(QFileDevice::FileError code, const QString &message)
    : m_code(code)
    , m_message(message)
    , m_what(message.toUtf8())
{}

FileError FileError::from(const QFileDevice &file)
{
    return FileError(file.error(), file.errorString());
}

} // namespace caddora::core
