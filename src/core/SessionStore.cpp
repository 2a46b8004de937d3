/*
 * Keeps the signed-in state. connect() activates with a client key, retrying once without the
 * remembered installation id on a 409. It then checks the access token by fetching the scripts,
 * and only after that marks the store connected and resends queued usage. disconnect() raises a
 * generation counter that connect, refresh and page adoption compare after each await, so they
 * drop late results; QPointer guards cover the store being destroyed while a coroutine is
 * suspended. Flight objects merge concurrent refreshes into one request and run usage-retry passes
 * one at a time. Web-page messages can hand over a session or end it.
 */
#include "SessionStore.h"

#include "APIClient.h"
#include "APIError.h"
#include "Blanks.h"
#include "DiagnosticsLogger.h"
#include "ErrorText.h"
#include "UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStringDecoder>

#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

namespace caddora::core {

namespace {

// The UserDefaults key that holds the installation id across restarts; it is also removed directly
// on a 409 conflict.
const QString installationIdKey = QStringLiteral("installationId");

void logSession(const QString &message)
{
    DiagnosticsLogger::shared().log(QStringLiteral("session"), message);
}

void logUsage(const QString &message)
{
    DiagnosticsLogger::shared().log(QStringLiteral("usage"), message);
}

QString decimal(qint64 value)
{
    return QString::number(value);
}

// Only 401 and 403 count as the service refusing a token; callers treat every other failure as
// something to retry later.
bool isRefusal(const APIError &error)
{
    return error.hasStatus(401) || error.hasStatus(403);
}

// Strict UTF-8: any invalid sequence gives empty text.
QString utf8OrEmpty(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

// The outcome defaults to Unavailable, and presets are filled only for Valid.
struct Verification
{
    enum class Outcome { Valid, Rejected, Unavailable };
    Outcome outcome = Outcome::Unavailable;
    QList<Preset> presets;
};

// A token that the scripts endpoint refuses is rejected; any other failure leaves it in doubt,
// and the store then signs in without scripts.
QCoro::Task<Verification> verify(QString token)
{
    try {
        // Fetching the scripts doubles as the token check: one successful call both proves the
        // token and supplies the presets.
        const PresetsPayload payload = co_await APIClient::fetchPresets(token);
        co_return Verification{Verification::Outcome::Valid, payload.presets};
    } catch (const APIError &error) {
        if (isRefusal(error))
            co_return Verification{Verification::Outcome::Rejected, {}};
    } catch (const std::exception &) {
    }
    // Reached after an APIError that is not a refusal and after any other std::exception, so only
    // a 401 or 403 makes the token Rejected.
    co_return Verification{Verification::Outcome::Unavailable, {}};
}

// A 409 to a remembered installation id means the service no longer knows it: forget it and
// let the service issue a new one, once.
QCoro::Task<Session> activateWithFreshIdOnConflict(QString apiKey)
{
    // Read before the first attempt, so the catch below knows whether an id was actually sent.
    const std::optional<QString> installationId = SessionStore::rememberedInstallationId();
    try {
        co_return co_await APIClient::activate(apiKey, installationId);
    } catch (const APIError &error) {
        // Without a remembered id, a 409 cannot come from a stale id, so it is rethrown like any
        // other status. This limits the retry to a single extra request.
        if (!installationId || !error.hasStatus(409))
            throw;
    }
    logSession(QStringLiteral("installation id conflict — requesting a fresh one"));
    // Removed before the second attempt, so if that attempt fails as well, the stale id is not
    // sent again on the next connect.
    UserDefaults::standard().remove(installationIdKey);
    co_return co_await APIClient::activate(apiKey, std::nullopt);
}

QByteArray usageBody(const PendingUsage &entry)
{
    // The client id stays out of the body; it lives only in the PendingUsage, where the queue uses
    // it to match reports to accounts.
    const QJsonObject body{
        {QStringLiteral("process_key"), entry.processKey},
        {QStringLiteral("file_count"), entry.fileCount},
        {QStringLiteral("input_bytes"), entry.inputBytes},
        {QStringLiteral("filename"), entry.filename},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QCoro::Task<> sendUsage(QByteArray body, QString bearer)
{
    const APIClient::Response response = co_await APIClient::request(
        QStringLiteral("/v1/usage/convert"), QStringLiteral("POST"), body, bearer);
    // Any status other than exactly 200 throws. The body goes along as text when it is valid
    // UTF-8, and as empty text otherwise.
    if (response.status != 200)
        throw APIError::badStatus(response.status, utf8OrEmpty(response.body));
}

// Whether the report went through; failures are not told apart by the retry.
QCoro::Task<bool> sendUsageAccepted(QByteArray body, QString bearer)
{
    try {
        co_await sendUsage(body, bearer);
        co_return true;
    } catch (const std::exception &) {
    }
    co_return false;
}

QString textMember(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // An absent or non-string member reads as empty text, which parseWebSession handles like a
    // missing member.
    return value.isString() ? value.toString() : QString();
}

} // namespace

// Work shared by many callers: each awaits the same end and reads the same result, also when
// it arrives after the work has finished.
class SessionStore::Flight
{
public:
    // What a caller co_awaits; QCoro may copy it, so it only points at the flight.
    struct Awaiter
    {
        Flight *flight;
        // Once finished, late callers read the stored result without suspending.
        [[nodiscard]] bool await_ready() const noexcept { return flight->m_done; }
        // Waiters are resumed by finish(). Each caller keeps its own shared_ptr copy of the Flight
        // across the co_await, so the Flight outlives its waiters even after the store drops it.
        void await_suspend(std::coroutine_handle<> waiter) { flight->m_waiters.push_back(waiter); }
        [[nodiscard]] bool await_resume() const noexcept { return flight->m_result; }
    };

    Flight() = default;
    Flight(const Flight &) = delete;
    Flight &operator=(const Flight &) = delete;

    [[nodiscard]] Awaiter finished() { return Awaiter{this}; }

    void finish(bool result)
    {
        m_done = true;
        m_result = result;
        // Done and result are set before any waiter resumes, so await_resume reads the final
        // value. The waiter list is swapped out first, so the loop walks a vector that the resumed
        // coroutines cannot change.
        for (std::coroutine_handle<> waiter : std::exchange(m_waiters, {}))
            waiter.resume();
    }

private:
    bool m_done = false;
    bool m_result = false;
    std::vector<std::coroutine_handle<>> m_waiters;
};

SessionStore::SessionStore(QObject *parent)
    : QObject(parent)
{}

SessionStore::~SessionStore() = default;

// Equal values emit nothing, so each changed() from these setters reflects a real change.
void SessionStore::setPresets(const QList<Preset> &presets)
{
    if (m_presets == presets)
        return;
    m_presets = presets;
    Q_EMIT changed();
}

void SessionStore::setState(const ConnectionState &state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT changed();
}

void SessionStore::setPendingUsageCount(qint64 count)
{
    if (m_pendingUsageCount == count)
        return;
    m_pendingUsageCount = count;
    Q_EMIT changed();
}

// Emits the new count through its own signal and also the general changed().
void SessionStore::raiseTokensGeneration()
{
    ++m_tokensGeneration;
    Q_EMIT tokensGenerationChanged(m_tokensGeneration);
    Q_EMIT changed();
}

std::optional<QString> SessionStore::rememberedInstallationId()
{
    // An empty stored string counts as no id; saveInstallationId removes the key instead of
    // storing empty text.
    std::optional<QString> id = UserDefaults::standard().string(installationIdKey);
    if (!id || id->isEmpty())
        return std::nullopt;
    return id;
}

void SessionStore::saveInstallationId(const std::optional<QString> &id)
{
    if (id && !id->isEmpty())
        UserDefaults::standard().setValue(installationIdKey, *id);
    else
        UserDefaults::standard().remove(installationIdKey);
}

QCoro::Task<void> SessionStore::connect(QString apiKey)
{
    logSession(QStringLiteral("connect requested"));
    if (isBlank(apiKey)) {
        setState(ConnectionState::failed(QStringLiteral("Enter your client key first.")));
        logSession(QStringLiteral("connect failed: empty key"));
        co_return;
    }
    setState(ConnectionState::connecting());
    // Captured before the first await: if disconnect() runs while this coroutine is suspended,
    // started becomes stale and the result is dropped.
    const qint64 started = m_generation;
    // The QPointer becomes null if the store is deleted while suspended, so members are touched
    // only after checking it.
    QPointer<SessionStore> self(this);

    std::optional<Session> activated;
    QString failure;
    try {
        activated = co_await activateWithFreshIdOnConflict(apiKey);
    } catch (const std::exception &error) {
        failure = errorMessage(error);
    }
    // saveInstallationId is static and touches no member, so it runs before the self check. The id
    // the service issued is kept even when the store is gone or the sign-in was superseded.
    if (activated)
        saveInstallationId(activated->installationId);
    if (!self || m_generation != started)
        co_return;
    // A wrong key after an earlier sign-in clears the old presets and session as well, so nothing
    // of that session is left.
    if (!activated) {
        setPresets({});
        m_session.reset();
        setState(ConnectionState::failed(failure));
        logSession(QStringLiteral("connect failed: ") + failure);
        co_return;
    }

    const Session session = *activated;
    // Stored before verification, so a refresh or a page message arriving during the await already
    // sees this session.
    m_session = session;
    logSession(QStringLiteral("activated client=") + session.clientId);
    const Verification check = co_await verify(session.accessToken);
    if (!self || m_generation != started)
        co_return;
    switch (check.outcome) {
    case Verification::Outcome::Rejected:
        setPresets({});
        m_session.reset();
        setState(ConnectionState::failed(
            QStringLiteral("The server rejected this session — check your client key.")));
        logSession(QStringLiteral("connect failed: server rejected the token"));
        co_return;
    // The session is kept and the store still connects, only without scripts.
    case Verification::Outcome::Unavailable:
        setPresets({});
        logSession(QStringLiteral("connected but preset service unavailable"));
        break;
    case Verification::Outcome::Valid:
        setPresets(check.presets);
        break;
    }
    setState(ConnectionState::connected(session.clientId));
    // Queued reports are resent only once the state is connected, with the session just stored.
    co_await retryPendingUsage();
}

QCoro::Task<bool> SessionStore::refreshSession()
{
    // With no session or no refresh token there is nothing to send, and callers get false at once.
    if (!m_session || m_session->refreshToken.isEmpty())
        co_return false;
    // A refresh is already running: wait for its result instead of sending the same refresh token
    // twice.
    if (m_refreshFlight) {
        const std::shared_ptr<Flight> flight = m_refreshFlight;
        co_return co_await flight->finished();
    }
    const auto flight = std::make_shared<Flight>();
    m_refreshFlight = flight;
    QPointer<SessionStore> self(this);
    const bool result = co_await runRefresh(m_generation);
    // The slot is cleared only if it still holds this flight and the store exists. finish() runs
    // either way, so waiters resume even when the store was destroyed.
    if (self && m_refreshFlight == flight)
        m_refreshFlight.reset();
    flight->finish(result);
    co_return result;
}

// The answer applies only to the session whose refresh token went out: after a sign-out, a new
// sign-in or a session taken over from a page it must not replace or end the newer session.
QCoro::Task<bool> SessionStore::runRefresh(qint64 started)
{
    QPointer<SessionStore> self(this);
    // The whole session is copied, not just the token, so the check after the await detects any
    // replacement, including one by a page for the same client.
    const Session sent = *m_session;
    std::optional<Session> refreshed;
    QString failure;
    try {
        refreshed = co_await APIClient::refresh(sent.refreshToken);
    } catch (const std::exception &error) {
        failure = errorMessage(error);
    }
    if (!self)
        co_return false;
    if (!refreshed)
        logSession(QStringLiteral("refresh failed: ") + failure);
    // Superseded: the answer is discarded, and the result tells whether some session is held now.
    // A newer sign-in that finished in the meantime gives true; a sign-out gives false.
    if (m_generation != started || m_session != sent)
        co_return m_session.has_value();
    if (!refreshed) {
        // A failed refresh of the current session signs out locally, which also raises the
        // generation.
        disconnect();
        co_return false;
    }
    m_session = *refreshed;
    raiseTokensGeneration();
    logSession(QStringLiteral("token refreshed client=") + refreshed->clientId);
    co_return true;
}

// One notification after all fields are written, so an observer already sees the new generation.
void SessionStore::disconnect()
{
    logSession(QStringLiteral("disconnect"));
    // Computed before the fields are cleared. A store that is already disconnected and has no
    // presets emits nothing, though its generation still rises.
    const bool observableChange =
        !m_presets.isEmpty() || m_state != ConnectionState::disconnected();
    m_presets.clear();
    m_session.reset();
    m_state = ConnectionState::disconnected();
    // Raised every time, so any connect, refresh or page adoption still in flight drops its result
    // even when nothing observable changed.
    ++m_generation;
    if (observableChange)
        Q_EMIT changed();
}

QCoro::Task<bool> SessionStore::reportUsage(QString token, QString clientId, QString processKey,
                                            qint64 fileCount, qint64 inputBytes, QString filename)
{
    // The caller's token and clientId are used, not m_session, so the first send uses the token of
    // the account that made the report.
    const PendingUsage entry{clientId, processKey, fileCount, inputBytes, filename};
    const QByteArray body = usageBody(entry);
    QPointer<SessionStore> self(this);

    std::optional<qint64> refusedStatus;
    // A first success returns at once. Only a 401 or 403 leads to a refresh; every other failure
    // goes straight to the queue.
    try {
        co_await sendUsage(body, token);
        co_return true;
    } catch (const APIError &error) {
        if (isRefusal(error))
            refusedStatus = error.asBadStatus()->status;
    } catch (const std::exception &) {
    }
    // If the store is gone after the first await, the report is neither retried nor queued.
    if (!self)
        co_return false;
    if (refusedStatus) {
        logUsage(QStringLiteral("report got ") + decimal(*refusedStatus) +
                 QStringLiteral(" — attempting one refresh"));
        const bool refreshed = co_await refreshSession();
        if (!self)
            co_return false;
        // Never charge the report to another account than the one that made it.
        if (refreshed && m_session && m_session->clientId == entry.clientId) {
            if (co_await sendUsageAccepted(body, m_session->accessToken))
                co_return true;
            if (!self)
                co_return false;
        }
    }
    // Reached after a failure that was not a refusal, after a refresh that failed or switched
    // accounts, or after a resend that failed again.
    queueUsage(entry);
    co_return false;
}

void SessionStore::queueUsage(const PendingUsage &entry)
{
    // Equal entries are stored only once: reporting the same file with the same counts for the
    // same client twice leaves one entry. The count is updated either way.
    if (!m_pendingUsage.contains(entry))
        m_pendingUsage.append(entry);
    setPendingUsageCount(m_pendingUsage.size());
    logUsage(QStringLiteral("queued retry (pending=") + decimal(m_pendingUsage.size()) +
             QStringLiteral(")"));
}

// One pass at a time: a pass replaces the queue with what it kept, so two overlapping passes
// would send entries twice and bring sent ones back.
QCoro::Task<void> SessionStore::retryPendingUsage()
{
    QPointer<SessionStore> self(this);
    // A loop instead of a single wait: the first waiter resumed may already have started the next
    // pass before this one runs again.
    while (m_retryFlight) {
        const std::shared_ptr<Flight> running = m_retryFlight;
        co_await running->finished();
        if (!self)
            co_return;
    }
    // Checked after waiting, because an earlier pass may have emptied the queue or the session may
    // have ended meanwhile.
    if (m_pendingUsage.isEmpty() || !m_session)
        co_return;
    const auto flight = std::make_shared<Flight>();
    m_retryFlight = flight;
    co_await retryPass();
    // finish(true) runs even if the store was destroyed, so waiting callers still resume; they
    // then find self null and return.
    if (self)
        m_retryFlight.reset();
    flight->finish(true);
}

QCoro::Task<> SessionStore::retryPass()
{
    QPointer<SessionStore> self(this);
    // The session and the queue are copied because both can change while a send is awaited. Every
    // send in this pass uses the tokens the pass started with.
    const Session session = *m_session;
    const QList<PendingUsage> snapshot = m_pendingUsage;
    // For example, a snapshot of three entries, one from another client, one accepted and one
    // failing, ends with sent 1, deferred 1 and two kept entries.
    QList<PendingUsage> kept;
    qint64 sent = 0;
    qint64 deferred = 0;
    for (const PendingUsage &entry : snapshot) {
        // Entries from another client are never sent with this client's token; they stay for that
        // client's next pass.
        if (entry.clientId != session.clientId) {
            kept.append(entry);
            ++deferred;
            continue;
        }
        if (co_await sendUsageAccepted(usageBody(entry), session.accessToken))
            ++sent;
        else
            kept.append(entry);
        if (!self)
            co_return;
    }
    // Reports that failed while the pass was waiting were appended behind the snapshot.
    m_pendingUsage = kept + m_pendingUsage.mid(snapshot.size());
    setPendingUsageCount(m_pendingUsage.size());
    logUsage(QStringLiteral("retry finished (sent=%1, deferred=%2, pending=%3)")
                 .arg(decimal(sent), decimal(deferred), decimal(m_pendingUsage.size())));
}

std::optional<QString> SessionStore::webSessionPayload() const
{
    if (!m_session)
        return std::nullopt;
    // These four keys are the ones parseWebSession reads back, so sessionId is neither written nor
    // read.
    const QJsonObject payload{
        {QStringLiteral("access_token"), m_session->accessToken},
        {QStringLiteral("refresh_token"), m_session->refreshToken},
        {QStringLiteral("installation_id"), m_session->installationId},
        {QStringLiteral("client_id"), m_session->clientId},
    };
    return QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
}

std::optional<Session> SessionStore::parseWebSession(const QString &text)
{
    // Blank text, JSON that is not an object, and an object with neither token all give none,
    // which adoptWebSession treats as a sign-out.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    Session session;
    session.accessToken = textMember(object, QStringLiteral("access_token"));
    session.refreshToken = textMember(object, QStringLiteral("refresh_token"));
    // One token is enough: an object with only refresh_token gives a session whose access token is
    // empty.
    if (session.accessToken.isEmpty() && session.refreshToken.isEmpty())
        return std::nullopt;
    session.installationId = textMember(object, QStringLiteral("installation_id"));
    session.clientId = textMember(object, QStringLiteral("client_id"));
    return session;
}

QCoro::Task<void> SessionStore::handleWebUpdate(QVariant message)
{
    if (message.typeId() != QMetaType::QString)
        co_return;
    const QString text = message.toString();
    if (text.isEmpty())
        co_return;
    // Text starting with '{' may be an envelope holding "v" or "p". A session object with neither
    // key falls through and is adopted as a whole.
    if (text.startsWith(u'{')) {
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
        const QJsonObject envelope = document.object();
        if (document.isObject() &&
            (envelope.contains(QStringLiteral("v")) || envelope.contains(QStringLiteral("p")))) {
            const QString value = textMember(envelope, QStringLiteral("v"));
            // A non-empty "v" is adopted as session text. Otherwise only "p" can end a session,
            // and only the one it names.
            if (!value.isEmpty())
                co_await adoptWebSession(value);
            else
                disconnectIfPageSignedOut(envelope.value(QStringLiteral("p")));
            co_return;
        }
    }
    // Everything else is adopted as a whole; if it does not parse as a session, adoptWebSession
    // signs out any session held.
    co_await adoptWebSession(text);
}

// The page emptied its session: sign out only when it names the session held here.
void SessionStore::disconnectIfPageSignedOut(const QJsonValue &previous)
{
    if (!previous.isString() || previous.toString().isEmpty())
        return;
    const std::optional<Session> signedOut = parseWebSession(previous.toString());
    // Matching on the access token means a page signing out an older session, such as one since
    // replaced by a refresh, leaves the current session in place.
    if (signedOut && m_session && m_session->accessToken == signedOut->accessToken)
        disconnect();
}

QCoro::Task<void> SessionStore::adoptWebSession(QString text)
{
    const std::optional<Session> adopted = parseWebSession(text);
    if (!adopted) {
        if (m_session)
            disconnect();
        co_return;
    }
    // The installation id is saved even when the tokens match the session already held.
    if (!adopted->installationId.isEmpty())
        saveInstallationId(adopted->installationId);
    // An equal access token counts as the same session: the token generation is not raised and the
    // session is not verified again.
    if (m_session && m_session->accessToken == adopted->accessToken)
        co_return;
    logSession(QStringLiteral("adopting web session client=") + adopted->clientId);
    m_session = *adopted;
    // This raises only the token counter. m_generation is read afterwards, so a disconnect()
    // during verification still drops the result.
    raiseTokensGeneration();
    const qint64 started = m_generation;
    QPointer<SessionStore> self(this);

    const Verification check = co_await verify(adopted->accessToken);
    if (!self || m_generation != started)
        co_return;
    switch (check.outcome) {
    case Verification::Outcome::Valid:
        setPresets(check.presets);
        setState(ConnectionState::connected(adopted->clientId));
        break;
    case Verification::Outcome::Unavailable:
        setPresets({});
        setState(ConnectionState::connected(adopted->clientId));
        break;
    // Unlike in connect(), a rejected page session ends in the disconnected state rather than
    // failed, and the generation is not raised here.
    case Verification::Outcome::Rejected:
        setPresets({});
        m_session.reset();
        setState(ConnectionState::disconnected());
        logSession(QStringLiteral("adopted session was rejected by the server"));
        break;
    }
    // Retries run only when verification left the store connected.
    if (m_state.isConnected())
        co_await retryPendingUsage();
}

} // namespace caddora::core
