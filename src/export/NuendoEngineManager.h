#pragma once

#include "NprParseResult.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <variant>

namespace caddora::exporting {

// The client of the service's project-parse engine and keeper of the Export tab's activity log.
// Confined to the main thread; one instance serves the whole process (shared()), so the parse
// state and the log outlive the tab's views.
class NuendoEngineManager : public QObject
{
    Q_OBJECT
public:
    // Where the engine work stands.
    class State
    {
    public:
        struct Idle
        {
            bool operator==(const Idle &) const = default;
        };
        struct Checking
        {
            bool operator==(const Checking &) const = default;
        };
        struct Ready
        {
            bool operator==(const Ready &) const = default;
        };
        struct Parsing
        {
            bool operator==(const Parsing &) const = default;
        };
        struct Done
        {
            NprParseResult result;
            bool operator==(const Done &) const = default;
        };
        struct Failed
        {
            QString message;
            bool operator==(const Failed &) const = default;
        };
        using Case = std::variant<Idle, Checking, Ready, Parsing, Done, Failed>;

        State() = default;
        State(Case value)
            : m_case(std::move(value))
        {}
        [[nodiscard]] static State idle() { return State(Idle{}); }
        [[nodiscard]] static State checking() { return State(Checking{}); }
        [[nodiscard]] static State ready() { return State(Ready{}); }
        [[nodiscard]] static State parsing() { return State(Parsing{}); }
        [[nodiscard]] static State done(NprParseResult result) { return State(Done{std::move(result)}); }
        [[nodiscard]] static State failed(QString message) { return State(Failed{std::move(message)}); }

        template <typename C> [[nodiscard]] bool is() const { return std::holds_alternative<C>(m_case); }
        [[nodiscard]] const Case &value() const { return m_case; }
        // The payload of done(_:) or failed(_:); nullptr in any other case.
        [[nodiscard]] const NprParseResult *doneResult() const;
        [[nodiscard]] const QString *failedMessage() const;

        bool operator==(const State &) const = default;

    private:
        Case m_case;
    };

    static constexpr qsizetype logLimit = 20000; // user-perceived characters
    static constexpr int logFlushDelayMs = 120;

    explicit NuendoEngineManager(QObject *parent = nullptr);
    ~NuendoEngineManager() override;

    [[nodiscard]] static NuendoEngineManager &shared();

    [[nodiscard]] const State &state() const { return m_state; }
    [[nodiscard]] const QString &log() const { return m_log; }
    [[nodiscard]] qint64 generation() const { return m_generation; }

    // The engine's base URL: the "engineBaseURL" setting when it is https, or http on a loopback
    // host; otherwise the built-in one. Read afresh for every request.
    [[nodiscard]] static QUrl engineBaseURL();

    // Asks the engine whether it answers. Never fails: the outcome is state() and the log.
    QCoro::Task<> checkHealth();
    // Uploads the project and decodes the answer. Never fails: the outcome is state() and the
    // log. Returns once the answer is applied, or dropped because reset() or a later parse
    // came in between.
    QCoro::Task<> parse(QUrl project);
    // Forgets the project: an answer still on its way is dropped, the state becomes idle and
    // the log empty.
    void reset();
    // Queues a line for the log; lines queued within 120 ms reach it in one change.
    void appendPublic(const QString &line);

Q_SIGNALS:
    void stateChanged();
    void logChanged();

private:
    void setState(State state);
    void appendLog(const QString &text);
    void appendToLog(const QString &text);
    void flushLog();

    State m_state;
    QString m_log;
    QStringList m_pendingLogLines;
    bool m_logFlushPending = false;
    qint64 m_generation = 0;
};

} // namespace caddora::exporting
