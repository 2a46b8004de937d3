#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace caddora::service {

// Client keys, installations and sessions with their tokens, all in memory.
class AuthRegistry
{
public:
    struct Tokens
    {
        QString accessToken;
        QString refreshToken;
        QString installationId;
        QString clientId;
        QString sessionId;
    };
    enum class Refusal { UnknownKey, UnknownInstallation };
    enum class BearerCheck { Valid, Unknown, Expired };

    // Accepts exactly these client keys; access tokens live `accessTokenTtlMs`.
    AuthRegistry(const QStringList &clientKeys, qint64 accessTokenTtlMs);

    [[nodiscard]] std::variant<Tokens, Refusal>
    activate(const QString &apiKey, const std::optional<QString> &installationId);
    // Rotates the pair; the refresh token given is spent either way.
    [[nodiscard]] std::optional<Tokens> refresh(const QString &refreshToken);
    // The client id behind a live access token.
    [[nodiscard]] BearerCheck check(const QString &accessToken, QString *clientId = nullptr);
    // Ends the session of a live access token; false when the token is not live.
    bool logout(const QString &accessToken);

    [[nodiscard]] static QString clientIdForKey(const QString &apiKey);
    // `bytes` random bytes (a multiple of 4) from the system's generator, as hex.
    [[nodiscard]] static QString randomHex(int bytes);

private:
    struct Session
    {
        QString clientId;
        QString installationId;
        QString refreshToken;
        QSet<QString> accessTokens;
    };
    struct Access
    {
        QString sessionId;
        QDeadlineTimer expiry;
    };

    Tokens issue(const QString &sessionId);

    QSet<QString> m_keys;
    qint64 m_ttlMs;
    QSet<QString> m_installations;
    QHash<QString, Session> m_sessions;      // by session id
    QHash<QString, Access> m_access;         // by access token
    QHash<QString, QString> m_refreshTokens; // refresh token -> session id
};

} // namespace caddora::service
