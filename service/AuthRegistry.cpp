/*
 * Keeps all authentication state in memory: the accepted client keys, the known installation ids,
 * and the sessions. Each session holds its client id, its installation, its current refresh token
 * and its access tokens. activate opens a session, refresh trades a refresh token for a new pair
 * in the same session, check resolves an access token, and logout removes a session together with
 * its tokens. issue is the only place tokens are created and indexed in both m_access and
 * m_refreshTokens, and it also prunes the expired access tokens of the session it serves.
 */
#include "AuthRegistry.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUuid>

namespace caddora::service {

AuthRegistry::AuthRegistry(const QStringList &clientKeys, qint64 accessTokenTtlMs)
    : m_keys(clientKeys.begin(), clientKeys.end())
    , m_ttlMs(accessTokenTtlMs)
{}

std::variant<AuthRegistry::Tokens, AuthRegistry::Refusal>
AuthRegistry::activate(const QString &apiKey, const std::optional<QString> &installationId)
{
    if (!m_keys.contains(apiKey))
        return Refusal::UnknownKey;
    QString installation;
    // A given installation id must come from an earlier activate. When none is given, a new
    // installation is created, and later activations can reuse it.
    if (installationId) {
        if (!m_installations.contains(*installationId))
            return Refusal::UnknownInstallation;
        installation = *installationId;
    } else {
        installation = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_installations.insert(installation);
    }
    const QString sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The session starts with no tokens; issue fills them in.
    m_sessions.insert(sessionId, Session{clientIdForKey(apiKey), installation, {}, {}});
    return issue(sessionId);
}

std::optional<AuthRegistry::Tokens> AuthRegistry::refresh(const QString &refreshToken)
{
    // take removes the token before any check, so a refresh token works at most once. An unknown
    // token yields an empty id and is refused.
    const QString sessionId = m_refreshTokens.take(refreshToken);
    if (sessionId.isEmpty() || !m_sessions.contains(sessionId))
        return std::nullopt;
    return issue(sessionId);
}

AuthRegistry::BearerCheck AuthRegistry::check(const QString &accessToken, QString *clientId)
{
    const auto it = m_access.constFind(accessToken);
    if (it == m_access.constEnd())
        return BearerCheck::Unknown;
    // An expired token stays in m_access until issue prunes it for its session or logout removes
    // it, so it can still be told apart from an unknown one.
    if (it->expiry.hasExpired())
        return BearerCheck::Expired;
    if (clientId)
        *clientId = m_sessions.value(it->sessionId).clientId;
    return BearerCheck::Valid;
}

bool AuthRegistry::logout(const QString &accessToken)
{
    if (check(accessToken) != BearerCheck::Valid)
        return false;
    // Removing the session also removes, through its record, every access token it lists and its
    // current refresh token.
    const Session session = m_sessions.take(m_access.value(accessToken).sessionId);
    for (const QString &token : session.accessTokens)
        m_access.remove(token);
    m_refreshTokens.remove(session.refreshToken);
    return true;
}

QString AuthRegistry::clientIdForKey(const QString &apiKey)
{
    // Stable across restarts, and reveals nothing of the key.
    const QByteArray digest =
        QCryptographicHash::hash("caddora-client:" + apiKey.toUtf8(), QCryptographicHash::Sha256);
    // Keeps the first 16 hex digits of the SHA-256 digest (64 bits), giving ids shaped like
    // "client-" followed by 16 lowercase hex digits.
    return QStringLiteral("client-") + QString::fromLatin1(digest.toHex().left(16));
}

QString AuthRegistry::randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    // Fills bytes/4 32-bit words. For example, randomHex(32) fills eight words and returns 64 hex
    // characters.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toHex());
}

AuthRegistry::Tokens AuthRegistry::issue(const QString &sessionId)
{
    // operator[] would insert a blank session for an unknown id. Callers pass only ids that
    // activate just inserted or that refresh found present.
    Session &session = m_sessions[sessionId];
    for (auto it = session.accessTokens.begin(); it != session.accessTokens.end();) {
        // Expired access tokens of this session are dropped from both the index and the session,
        // so the session's set does not grow with every refresh.
        if (m_access.value(*it).expiry.hasExpired()) {
            m_access.remove(*it);
            it = session.accessTokens.erase(it);
        } else {
            ++it;
        }
    }
    // Access tokens issued earlier stay valid until they expire; only the refresh token rotates.
    const QString access = randomHex(32);
    const QString refresh = randomHex(32);
    session.accessTokens.insert(access);
    session.refreshToken = refresh;
    // The deadline starts now and runs m_ttlMs milliseconds.
    m_access.insert(access, Access{sessionId, QDeadlineTimer(m_ttlMs)});
    m_refreshTokens.insert(refresh, sessionId);
    return Tokens{access, refresh, session.installationId, session.clientId, sessionId};
}

} // namespace caddora::service
