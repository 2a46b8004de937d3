/*
 * Holds the conversion queue and the loop that works through it. queue resolves each file's
 * destination, leaves out duplicates and appends Queued items; the editing calls act only while
 * idle. run claims the shared active-jobs slot, then repeatedly takes the first pending item,
 * finds its preset in the list given to the run and awaits convert, which builds a ConversionJob
 * and picks a workflow by the preset's kind. cancel switches to stopping, signals the stop token,
 * terminates the boxed ffmpeg and schedules a kill. endRun releases the slot and writes a summary.
 */
#include "ConvertRunner.h"

#include "CombineWorkflow.h"
#include "ConversionJob.h"
#include "DownmixWorkflow.h"
#include "MonoFamilies.h"
#include "Preferences.h"
#include "ProcessBox.h"
#include "SplitWorkflow.h"
#include "StopToken.h"
#include "TemplateWorkflow.h"

#include "ActiveJobs.h"
#include "Blanks.h"
#include "DiagnosticsLogger.h"
#include "ErrorText.h"
#include "SessionStore.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <algorithm>

namespace caddora::convert {

using core::Preset;
using core::SessionStore;

namespace {

void log(const QString &message)
{
    core::DiagnosticsLogger::shared().log(QStringLiteral("convert"), message);
}

// "1 file", "2 files".
QString files(qsizetype count)
{
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

QString queueSummary(qsizetype added, qsizetype skipped, bool anythingGiven)
{
    // For added 2 and skipped 1: "2 files added to the queue. 1 file skipped — choose a valid
    // export folder in Preferences." With nothing given and nothing skipped the result is empty.
    QStringList sentences;
    if (added > 0)
        sentences << files(added) + QStringLiteral(" added to the queue.");
    else if (anythingGiven)
        sentences << QStringLiteral("Nothing new to add.");
    if (skipped > 0)
        sentences << files(skipped) +
                         QStringLiteral(" skipped — choose a valid export folder in Preferences.");
    return sentences.join(u' ');
}

} // namespace

ConvertRunner::QueueItem::State ConvertRunner::QueueItem::state() const
{
    // An empty succeeded means pending, true means done and false means failed.
    if (!succeeded)
        return State::pending;
    return *succeeded ? State::done : State::failed;
}

QString ConvertRunner::QueueItem::fileName() const
{
    return QFileInfo(input).fileName();
}

ConvertRunner::ConvertRunner(QObject *parent)
    : QObject(parent)
    , m_processBox(std::make_shared<ProcessBox>())
{}

ConvertRunner::~ConvertRunner()
{
    // The loop resumes to find the runner gone; its ffmpeg must not run on unattended.
    if (m_stop)
        m_stop->requestStop();
    // Releases the active-jobs slot held by a run that will never reach endRun.
    if (m_isRunning)
        core::ActiveJobs::shared().end(activeJobsKey);
}

void ConvertRunner::setStatusLine(const QString &line)
{
    // An unchanged line emits no signal.
    if (m_statusLine == line)
        return;
    m_statusLine = line;
    Q_EMIT changed();
}

bool ConvertRunner::hasPending() const
{
    return std::any_of(m_items.cbegin(), m_items.cend(),
                       [](const QueueItem &item) { return item.isPending(); });
}

QList<ConvertRunner::QueueItem> ConvertRunner::items(const QString &presetID) const
{
    QList<QueueItem> matching;
    std::copy_if(m_items.cbegin(), m_items.cend(), std::back_inserter(matching),
                 [&](const QueueItem &item) { return item.presetID == presetID; });
    return matching;
}

std::optional<QString> ConvertRunner::destinationFor(const QString &file) const
{
    // Unless a custom folder is chosen, the output goes next to the source file.
    if (Preferences::exportLocation() != ExportLocation::customFolder)
        return QFileInfo(file).absolutePath();
    const QString folder =
        core::trimBlanksAndTabs(core::UserDefaults::standard()
                                    .string(QLatin1String(Preferences::exportFolderPathKey))
                                    .value_or(QString()));
    // An empty path or one that is not a folder yields nothing, and queue counts the file as
    // skipped.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return std::nullopt;
    // Made absolute and cleaned, so the same folder compares equal in the duplicate check.
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

void ConvertRunner::queue(const QStringList &paths, const QString &presetID,
                          std::optional<double> targetTP,
                          const std::optional<QString> &suffixOverride, const Collector &collect)
{
    // Without a collector, the given paths are queued as they are.
    const QStringList collected = collect ? collect(paths) : paths;
    qsizetype added = 0;
    qsizetype skipped = 0;
    for (const QString &file : collected) {
        const std::optional<QString> destination = destinationFor(file);
        if (!destination) {
            ++skipped;
            continue;
        }
        // Matched against items in any state, so a done or failed item with the same settings
        // blocks a new entry until it is removed.
        const bool duplicate =
            std::any_of(m_items.cbegin(), m_items.cend(), [&](const QueueItem &item) {
                return item.input == file && item.presetID == presetID &&
                       item.destination == *destination && item.targetTP == targetTP;
            });
        if (duplicate)
            continue;
        QueueItem item;
        item.id = QUuid::createUuid();
        item.input = file;
        item.destination = *destination;
        item.presetID = presetID;
        item.targetTP = targetTP;
        item.suffixOverride = suffixOverride;
        item.status = QStringLiteral("Queued");
        m_items.append(item);
        ++added;
    }
    // Judged on the given paths, not the collected ones: a drop that collects no files still reads
    // "Nothing new to add."
    m_statusLine = queueSummary(added, skipped, !paths.isEmpty());
    Q_EMIT changed();
}

void ConvertRunner::clearFinished()
{
    if (m_runState != RunState::idle)
        return;
    // Removes the done and failed items and keeps the pending ones.
    m_items.removeIf([](const QueueItem &item) { return !item.isPending(); });
    Q_EMIT changed();
}

void ConvertRunner::clear(const QString &presetID)
{
    if (m_runState != RunState::idle)
        return;
    m_items.removeIf([&](const QueueItem &item) { return item.presetID == presetID; });
    m_statusLine = QStringLiteral("Cleared.");
    Q_EMIT changed();
}

void ConvertRunner::remove(const QUuid &id)
{
    if (m_runState != RunState::idle)
        return;
    m_items.removeIf([&](const QueueItem &item) { return item.id == id; });
    Q_EMIT changed();
}

void ConvertRunner::retry(const QUuid &id)
{
    if (m_runState != RunState::idle)
        return;
    // Clearing succeeded makes the item pending, so the next run converts it.
    updateItem(id, [](QueueItem &item) {
        item.status = QStringLiteral("Queued");
        item.succeeded.reset();
        item.output.reset();
        item.errorDetail.reset();
    });
}

QCoro::Task<> ConvertRunner::run(QList<Preset> presets, QString ffmpeg, SessionStore *store)
{
    if (m_runState != RunState::idle)
        co_return;
    // Refused while another job holds the shared slot; the refusal text becomes the status line.
    if (!core::ActiveJobs::shared().begin(activeJobsKey)) {
        m_statusLine = core::ActiveJobs::refusalText();
        Q_EMIT changed();
        co_return;
    }
    // Runs before the first suspension, so a second call in the same turn already sees the running
    // state.
    beginRun();
    const QPointer<ConvertRunner> self(this);
    const QPointer<SessionStore> session(store);
    // The state is checked before each item, so a cancel ends the loop once the current item
    // returns. Items queued meanwhile are found by the search.
    while (m_runState == RunState::running) {
        const auto next = std::find_if(m_items.cbegin(), m_items.cend(),
                                       [](const QueueItem &item) { return item.isPending(); });
        if (next == m_items.cend())
            break;
        // Copied, because the list can grow while convert awaits, and that may move its elements.
        const QueueItem item = *next;
        // The scripts of the moment the run began: a later refresh does not reach this run.
        const auto preset = std::find_if(presets.cbegin(), presets.cend(),
                                         [&](const Preset &p) { return p.id == item.presetID; });
        // The item must be failed here: left pending, the search would return it again on every
        // pass.
        if (preset == presets.cend()) {
            failItem(item.id, QStringLiteral("✗ Script unavailable"),
                     QStringLiteral("The script '") + item.presetID +
                         QStringLiteral("' is not in the current preset list. Refresh scripts "
                                        "and retry."));
            setStatusLine(item.fileName() + QStringLiteral(": script '") + item.presetID +
                          QStringLiteral("' is unavailable."));
            continue;
        }
        try {
            co_await convert(item.id, *preset, ffmpeg, session);
        } catch (const std::exception &error) {
            // Never reached by the workflows' own failures, which end in their item.
            if (self)
                failItem(item.id, QStringLiteral("✗ Failed"), core::errorMessage(error));
        }
        // The runner was destroyed during the await; no member is touched, and the destructor has
        // already released the slot.
        if (!self)
            co_return;
    }
    endRun();
}

void ConvertRunner::beginRun()
{
    m_stopRequested = false;
    m_runState = RunState::running;
    m_isRunning = true;
    // Each run gets a fresh token, so a stop from an earlier run does not carry over.
    delete m_stop;
    m_stop = new StopToken(this);
    m_statusLine = QStringLiteral("Running…");
    Q_EMIT changed();
}

void ConvertRunner::endRun()
{
    m_runState = RunState::idle;
    m_isRunning = false;
    // Clears the box, so nothing from this run is left for a later cancel to terminate.
    m_processBox->forget();
    core::ActiveJobs::shared().end(activeJobsKey);
    const auto count = [&](QueueItem::State state) {
        return std::count_if(m_items.cbegin(), m_items.cend(),
                             [&](const QueueItem &item) { return item.state() == state; });
    };
    const qsizetype pending = count(QueueItem::State::pending);
    // Without a stop, 3 done and 1 failed give "Queue finished — 3 done, 1 failed."; after a stop
    // with 2 pending, "Stopped — 2 files still queued."
    if (!m_stopRequested)
        m_statusLine = QStringLiteral("Queue finished — ") +
                       QString::number(count(QueueItem::State::done)) + QStringLiteral(" done, ") +
                       QString::number(count(QueueItem::State::failed)) +
                       QStringLiteral(" failed.");
    else if (pending > 0)
        m_statusLine =
            QStringLiteral("Stopped — ") + files(pending) + QStringLiteral(" still queued.");
    else
        m_statusLine = QStringLiteral("Stopped.");
    m_stopRequested = false;
    Q_EMIT changed();
}

void ConvertRunner::cancel()
{
    if (m_runState != RunState::running)
        return;
    m_stopRequested = true;
    m_runState = RunState::stopping;
    m_statusLine = QStringLiteral("Stopping…");
    Q_EMIT changed();
    // Reaches whatever ffmpeg the item waits for, a probe's as well as the conversion's.
    if (m_stop)
        m_stop->requestStop();
    // Asks ffmpeg to end first; the kill comes only after the delay.
    m_processBox->terminate();
    // Held as a QPointer, so the timer can tell whether the process has since been deleted.
    const QPointer<QProcess> held = m_processBox->process();
    // Parented to the runner, so the timer does not fire after the runner is destroyed.
    QTimer::singleShot(m_killDelay, this, [this, held] { killIfStillRunning(held); });
}

void ConvertRunner::killIfStillRunning(const QPointer<QProcess> &process)
{
    // Skipped once the run has left the stopping state, or once the process is deleted or has
    // exited.
    if (m_runState != RunState::stopping || !process || process->state() == QProcess::NotRunning)
        return;
    log(QStringLiteral("force-killing ffmpeg pid=") + QString::number(process->processId()));
    process->kill();
}

QCoro::Task<> ConvertRunner::convert(QUuid itemID, Preset preset, QString ffmpeg,
                                     QPointer<SessionStore> store)
{
    // An id no longer in the list converts nothing.
    const std::optional<QueueItem> item = itemByID(itemID);
    if (!item)
        co_return;
    const QString converting = QStringLiteral("Converting ") + item->fileName() + QChar(0x2026);
    updateItem(itemID, [&](QueueItem &entry) { entry.status = converting; });
    setStatusLine(converting);
    ConversionJob job(*this, *item, preset, ffmpeg, store);
    // Any kind other than the three named ones goes to TemplateWorkflow.
    if (preset.kind == QLatin1String("downmix"))
        co_await DownmixWorkflow::run(job);
    else if (preset.kind == QLatin1String("split-mono"))
        co_await SplitWorkflow::run(job);
    else if (preset.kind == QLatin1String("combine-mono"))
        co_await CombineWorkflow::run(job);
    else
        co_await TemplateWorkflow::run(job);
}

const QList<QStringList> &ConvertRunner::monoFamilies()
{
    return MonoFamilies::families();
}

std::optional<ConvertRunner::QueueItem> ConvertRunner::itemByID(const QUuid &id) const
{
    const auto found = std::find_if(m_items.cbegin(), m_items.cend(),
                                    [&](const QueueItem &item) { return item.id == id; });
    return found == m_items.cend() ? std::nullopt : std::optional<QueueItem>(*found);
}

void ConvertRunner::updateItem(const QUuid &id, const std::function<void(QueueItem &)> &change)
{
    const auto found = std::find_if(m_items.begin(), m_items.end(),
                                    [&](const QueueItem &item) { return item.id == id; });
    // An unknown id is dropped without emitting a signal.
    if (found == m_items.end())
        return;
    change(*found);
    Q_EMIT changed();
}

void ConvertRunner::failItem(const QUuid &id, const QString &status, const QString &detail)
{
    updateItem(id, [&](QueueItem &item) {
        item.status = status;
        // False succeeded puts the item in the failed state, which takes it out of the pending
        // search.
        item.succeeded = false;
        item.errorDetail = detail;
    });
}

} // namespace caddora::convert
