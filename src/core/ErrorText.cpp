/*
 * Turns a caught exception into user-facing text: dynamic_cast tries APIError, NetworkError and
 * FileError in that order, and any other exception falls back to what() decoded as UTF-8.
 */
#include "ErrorText.h"

#include "APIError.h"
#include "FileError.h"
#include "NetworkError.h"

namespace caddora::core {

QString errorMessage(const std::exception &error)
{
    if (const auto *api = dynamic_cast<const APIError *>(&error))
        return api->message();
    if (const auto *network = dynamic_cast<const NetworkError *>(&error))
        return network->message();
    if (const auto *file = dynamic_cast<const FileError *>(&error))
        return file->message();
    return QString::fromUtf8(error.what());
}

} // namespace caddora::core
