/*
 * Decodes the sign-in and refresh answer into a Session by reading its five token members with
 * requiredString from the object that JsonDecoding::object yields.
 */
#include "Session.h"

#include "JsonDecoding.h"

namespace caddora::core {

Session Session::fromJson(const QJsonValue &json)
{
    using namespace JsonDecoding;
    const QJsonObject o = object(json);
    return Session{
        .accessToken = requiredString(o, QStringLiteral("access_token")),
        .refreshToken = requiredString(o, QStringLiteral("refresh_token")),
        .installationId = requiredString(o, QStringLiteral("installation_id")),
        .clientId = requiredString(o, QStringLiteral("client_id")),
        .sessionId = requiredString(o, QStringLiteral("session_id")),
    };
}

} // namespace caddora::core
