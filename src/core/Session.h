#pragma once

#include <QJsonValue>
#include <QString>

namespace caddora::core {

// The tokens of a signed-in client, as answered by sign-in and refresh.
struct Session
{
    QString accessToken;
    QString refreshToken;
    QString installationId;
    QString clientId;
    QString sessionId;

    bool operator==(const Session &) const = default;

    // Strict: every key is required text; other keys are ignored. Throws APIError::decoding.
    [[nodiscard]] static Session fromJson(const QJsonValue &json);
};

} // namespace caddora::core
