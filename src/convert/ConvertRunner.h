#pragma once

#include "TemplateError.h"

#include "Preset.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QProcess;

namespace caddora::core {
class SessionStore;
}

namespace caddora::convert {

class ConversionJob;
class ProcessBox;
class StopToken;

// The Convert tab's model: the files waiting for, undergoing or finished with a conversion, and
// the loop that converts them one at a time with the service's scripts. Main thread only.
// Nothing is thrown past it: every failure ends in its item and in statusLine().
class ConvertRunner : public QObject
{
    Q_OBJECT
public:
    enum class RunState { idle, running, stopping };

    using TemplateError = convert::TemplateError;

    // One queued file. Pending while succeeded is none, whatever its status text says.
    struct QueueItem
    {
        enum class State { pending, done, failed };

        QUuid id;
        QString input;       // the source file
        QString destination; // the folder the result is written to
        QString presetID;
        std::optional<double> targetTP;        // true-peak target in dBTP, for true-peak scripts
        std::optional<QString> suffixOverride; // replaces the script's suffix in the output name
        QString status;
        std::optional<bool> succeeded;
        std::optional<QString> output; // the written file, once done
        std::optional<QString> errorDetail;

        bool operator==(const QueueItem &) const = default;
        [[nodiscard]] State state() const;
        [[nodiscard]] bool isPending() const { return !succeeded.has_value(); }
        // The last path component of input.
        [[nodiscard]] QString fileName() const;
    };

    // Turns what was dropped or chosen into the files to queue.
    using Collector = std::function<QStringList(const QStringList &)>;

    static constexpr std::chrono::milliseconds defaultKillDelay{3000};
    static inline const QString activeJobsKey = QStringLiteral("Conversion");

    explicit ConvertRunner(QObject *parent = nullptr);
    ~ConvertRunner() override;

    [[nodiscard]] const QList<QueueItem> &items() const { return m_items; }
    [[nodiscard]] bool isRunning() const { return m_isRunning; }
    [[nodiscard]] const QString &statusLine() const { return m_statusLine; }
    [[nodiscard]] RunState runState() const { return m_runState; }
    // The tab writes it too ("Refresh scripts").
    void setStatusLine(const QString &line);
    [[nodiscard]] bool hasPending() const;
    // The items of one script, in queue order.
    [[nodiscard]] QList<QueueItem> items(const QString &presetID) const;

    // The channel names of the stem families that split and combine know.
    [[nodiscard]] static const QList<QStringList> &monoFamilies();

    // How long a stopped ffmpeg gets to end before it is killed.
    void setKillDelay(std::chrono::milliseconds delay) { m_killDelay = delay; }

    // Accepted in every state: items added during a run are converted by that run. A file
    // already queued for the same script, folder and target is left out.
    void queue(const QStringList &paths, const QString &presetID, std::optional<double> targetTP,
               const std::optional<QString> &suffixOverride, const Collector &collect);
    // These four act only while idle.
    void clearFinished();
    void clear(const QString &presetID);
    void remove(const QUuid &id);
    void retry(const QUuid &id);

    // Converts the pending items with the scripts of `presets` (as they are now) until none is
    // left or the run is stopped. Only while idle; the run counts as started before this
    // returns, so a second call in the same turn is refused. Awaiting it is optional.
    QCoro::Task<> run(QList<core::Preset> presets, QString ffmpeg, core::SessionStore *store);
    // Stops a running loop: terminates the current ffmpeg and kills it when it is still
    // running after the kill delay. The item being converted stays pending.
    void cancel();

Q_SIGNALS:
    void changed();

private:
    friend class ConversionJob;

    QCoro::Task<> convert(QUuid itemID, core::Preset preset, QString ffmpeg,
                          QPointer<core::SessionStore> store);
    [[nodiscard]] std::optional<QueueItem> itemByID(const QUuid &id) const;
    // Applies the change to the item with that id; dropped when it is gone.
    void updateItem(const QUuid &id, const std::function<void(QueueItem &)> &change);
    void failItem(const QUuid &id, const QString &status, const QString &detail);
    [[nodiscard]] std::optional<QString> destinationFor(const QString &file) const;
    void beginRun();
    void endRun();
    void killIfStillRunning(const QPointer<QProcess> &process);

    QList<QueueItem> m_items;
    bool m_isRunning = false;
    QString m_statusLine;
    RunState m_runState = RunState::idle;
    // Shared with the process layer's callback, which may outlive a conversion's runner.
    std::shared_ptr<ProcessBox> m_processBox;
    QPointer<StopToken> m_stop;
    bool m_stopRequested = false;
    std::chrono::milliseconds m_killDelay = defaultKillDelay;
};

} // namespace caddora::convert
