#pragma once

#include "ConnectionState.h"
#include "PendingUsage.h"
#include "Preset.h"
#include "Session.h"

#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace caddora::core {

// The one holder of the signed-in state of the application: connection state, tokens, the
// client's conversion scripts and the queue of usage reports still to be sent. Main thread only.
//
// Asynchronous steps capture generation() when they start and apply nothing once a sign-out
// has raised it. Note that connect() and disconnect() hide QObject's members of those names
// here; use QObject::connect to wire this object's signals.
class SessionStore : public QObject
{
    Q_OBJECT
public:
    using ConnectionState = core::ConnectionState;
    using PendingUsage = core::PendingUsage;

    explicit SessionStore(QObject *parent = nullptr);
    ~SessionStore() override;

    [[nodiscard]] const ConnectionState &state() const { return m_state; }
    [[nodiscard]] const QList<Preset> &presets() const { return m_presets; }
    // The scripts list is also written by the Convert tab's "Refresh scripts" action.
    void setPresets(const QList<Preset> &presets);
    [[nodiscard]] qint64 pendingUsageCount() const { return m_pendingUsageCount; }
    [[nodiscard]] qint64 tokensGeneration() const { return m_tokensGeneration; }
    [[nodiscard]] const std::optional<Session> &session() const { return m_session; }
    [[nodiscard]] qint64 generation() const { return m_generation; }

    // Signs in with a client key; the outcome is the new state(). Never fails.
    QCoro::Task<void> connect(QString apiKey);
    // One refresh request however many callers wait; true when session() holds valid tokens.
    [[nodiscard]] QCoro::Task<bool> refreshSession();
    // Ends the session locally, without a service call; keeps the usage queue.
    void disconnect();

    [[nodiscard]] static std::optional<QString> rememberedInstallationId();
    static void saveInstallationId(const std::optional<QString> &id);

    // True when the service accepted the report; otherwise the report waits in the queue.
    [[nodiscard]] QCoro::Task<bool> reportUsage(QString token, QString clientId, QString processKey,
                                                qint64 fileCount, qint64 inputBytes,
                                                QString filename);
    // Resends the queued reports of the signed-in client; one pass at a time.
    QCoro::Task<void> retryPendingUsage();

    // The tokens as compact JSON for a web page; none without a session.
    [[nodiscard]] std::optional<QString> webSessionPayload() const;
    // A message from a web page as its bridge delivers it; only a QString counts as text.
    QCoro::Task<void> handleWebUpdate(QVariant message);
    QCoro::Task<void> adoptWebSession(QString text);
    [[nodiscard]] static std::optional<Session> parseWebSession(const QString &text);

Q_SIGNALS:
    // After any change of state(), presets(), pendingUsageCount() or tokensGeneration().
    void changed();
    // The tokens were replaced by a refresh or by a session taken over from a page.
    void tokensGenerationChanged(qint64 tokensGeneration);

private:
    class Flight;

    void setState(const ConnectionState &state);
    void setPendingUsageCount(qint64 count);
    void raiseTokensGeneration();
    void queueUsage(const PendingUsage &entry);
    QCoro::Task<bool> runRefresh(qint64 generation);
    QCoro::Task<> retryPass();
    void disconnectIfPageSignedOut(const QJsonValue &previous);

    ConnectionState m_state;
    QList<Preset> m_presets;
    qint64 m_pendingUsageCount = 0;
    qint64 m_tokensGeneration = 0;

    std::optional<Session> m_session;
    qint64 m_generation = 0;
    std::shared_ptr<Flight> m_refreshFlight;
    std::shared_ptr<Flight> m_retryFlight;
    QList<PendingUsage> m_pendingUsage;
};

} // namespace caddora::core
