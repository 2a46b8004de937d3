/*
 * Runs the Analysis queue one file at a time against the service. run() claims the "Analysis" slot
 * in ActiveJobs, makes a fresh Cancellation and starts runLoop, which hands the first item with no
 * outcome to analyze. analyze checks the size, then either resumes the item's kept job id or
 * uploads and starts a job through startJob, polls it with pollJob until a terminal status, and
 * records the outcome with finishItem, failItem or markStopped. Every coroutine holds a QPointer
 * to the runner and checks it after each co_await, because the runner can be destroyed while a
 * step is suspended. cancel() moves the state to Stopping, asks the service to cancel the active
 * job with the token kept by setActiveJob, and fires the shared Cancellation so waits and requests
 * end.
 */
#include "AnalysisRunner.h"

#include "Graphemes.h"

#include "APIClient.h"
#include "APIError.h"
#include "ActiveJobs.h"
#include "AnalysisError.h"
#include "Cancellation.h"
#include "DiagnosticsLogger.h"
#include "ErrorText.h"
#include "FileError.h"
#include "MediaScanner.h"
#include "SessionStore.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <QCoro/QCoroSignal>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace caddora::analysis {

using core::ActiveJobs;
using core::APIError;
using core::Cancellation;
using core::JobInfo;
using core::SessionStore;
using core::APIClient::jobInfo;

namespace {

// The slot run() claims in ActiveJobs and finishRun or the destructor releases; if begin() refuses
// it, no run starts.
const QString activeJobsKey = QStringLiteral("Analysis");
// The workflow name processUpload asks the service to run on each upload.
const QString workflow = QStringLiteral("audio_info");
// Counted in graphemes by shorten, not in UTF-16 units.
constexpr qsizetype shortLimit = 140;

void log(const QString &message)
{
    core::DiagnosticsLogger::shared().log(QStringLiteral("analysis"), message);
}

// Thrown where a stop ends a wait of the runner's own.
class Stopped : public std::exception
{
public:
    [[nodiscard]] const char *what() const noexcept override { return "Stopped."; }
};

// Read afresh at each use, so a token replaced by a refresh is picked up. Gives nullopt both when
// the store is gone and when it has no session.
std::optional<QString> accessToken(const QPointer<SessionStore> &store)
{
    if (!store || !store->session())
        return std::nullopt;
    return store->session()->accessToken;
}

QString plural(qint64 count, const QString &one, const QString &many)
{
    return QString::number(count) + u' ' + (count == 1 ? one : many);
}

// A sleep that a stop ends at once.
QCoro::Task<> pause(std::chrono::milliseconds interval, std::shared_ptr<Cancellation> stop)
{
    // Checked first because a stop fired before this call would not emit cancelled again, and the
    // wait would run its whole interval.
    if (stop->isCancelled())
        throw Stopped();
    // The QCoro signal wait with a timeout yields an empty result on timeout and a filled one when
    // the signal arrived.
    const auto woken = co_await qCoro(stop.get(), &Cancellation::cancelled, interval);
    if (woken)
        throw Stopped();
}

// One service call with the session's token; after a 401 the session is refreshed and the call
// made once more with the new token.
template <typename T, typename Call>
QCoro::Task<T> withFreshToken(QPointer<SessionStore> store, std::shared_ptr<Cancellation> stop,
                              Call call)
{
    // No token before the first call means no session at all, reported as not connected rather
    // than as a 401.
    const std::optional<QString> token = accessToken(store);
    if (!token)
        throw AnalysisError::notConnected();
    // The 401 is kept and the refresh done after the handler, because co_await may not appear
    // inside a catch block.
    std::optional<APIError> unauthorized;
    try {
        co_return co_await call(*token);
    } catch (const APIError &error) {
        if (!error.hasStatus(401))
            throw;
        unauthorized = error;
    }
    // If the store is gone, the refresh fails, or no token follows it, the service's original 401
    // is rethrown.
    const bool refreshed = store && co_await store->refreshSession();
    const std::optional<QString> fresh = accessToken(store);
    if (!refreshed || !fresh)
        throw *unauthorized;
    // A stop that arrived during the refresh ends the call here instead of sending a second
    // request.
    if (stop->isCancelled())
        throw Stopped();
    log(QStringLiteral("access token expired — refreshed and retrying"));
    // The second call's errors, a second 401 included, go to the caller: there is only one retry.
    co_return co_await call(*fresh);
}

// Case-insensitive, so "completed" counts. A missing status becomes an empty string and is not
// terminal, so polling goes on.
bool isTerminal(const std::optional<QString> &status)
{
    const QString upper = status.value_or(QString()).toUpper();
    return upper == u"COMPLETED" || upper == u"FAILED" || upper == u"CANCELLED";
}

// Polls the job until it reaches a terminal status; returns that answer.
QCoro::Task<JobInfo> pollJob(QString jobID, QPointer<SessionStore> store,
                             AnalysisRunner::Timing timing, std::shared_ptr<Cancellation> stop)
{
    // One deadline for the whole poll, refreshes included; with the default Timing that is 900000
    // ms, 15 minutes. It is checked only at the top of each pass.
    const QDeadlineTimer deadline(timing.pollDeadline);
    bool justRefreshed = false;
    for (;;) {
        if (deadline.hasExpired())
            throw AnalysisError::deadline();
        // A session that vanished mid-poll gives sessionEnded rather than notConnected, though
        // both carry code 3.
        const std::optional<QString> token = accessToken(store);
        if (!token)
            throw AnalysisError::sessionEnded();
        bool unauthorized = false;
        try {
            // A non-terminal answer falls through to the sleep below.
            JobInfo info = co_await jobInfo(jobID, *token, stop.get());
            if (isTerminal(info.status))
                co_return info;
        } catch (const APIError &error) {
            if (!error.hasStatus(401))
                throw;
            unauthorized = true;
        }
        // A good answer clears justRefreshed, so a later 401 is again retried without a wait.
        if (!unauthorized) {
            justRefreshed = false;
            co_await pause(timing.pollInterval, stop);
            continue;
        }
        // A 401 right after a refresh that seemed to work: the next pass waits like any other,
        // instead of refreshing and polling in a tight loop until the deadline.
        if (justRefreshed)
            co_await pause(timing.pollInterval, stop);
        // Trace: first 401, refresh succeeds, justRefreshed is set and the next pass polls at
        // once; a second 401 then waits one pollInterval before refreshing again. A failed refresh
        // ends polling with a 401.
        if (!(store && co_await store->refreshSession()))
            throw APIError::badStatus(
                401, QStringLiteral("Access token expired and could not be refreshed."));
        log(QStringLiteral("poll token expired — refreshed"));
        justRefreshed = true;
    }
}

// The service's cancel of a job, on its own: its outcome does not matter.
QCoro::Task<> requestServerCancel(QString jobID, QString token)
{
    // Every error is swallowed, and the log line is written whether or not the cancel reached the
    // service. cancel() starts this task without awaiting it.
    try {
        co_await core::APIClient::cancelJob(jobID, token);
    } catch (const std::exception &) {
    }
    log(QStringLiteral("server cancel requested for ") + jobID);
}

// Refuses files above the upload limit before anything is sent.
void checkSize(const QString &path, const QString &name)
{
    // A file that cannot be stat'ed fails here with the system's error text, before any upload.
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        throw core::FileError(QFileDevice::OpenError,
                              name + QStringLiteral(": ") +
                                  QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Strictly greater: a file of exactly 128 MiB, 134217728 bytes, passes.
    if (info.st_size > AnalysisRunner::uploadLimitBytes)
        throw AnalysisError::tooLarge(name);
}

} // namespace

QString AnalysisRunner::Item::name() const
{
    return QFileInfo(input).fileName();
}

AnalysisRunner::AnalysisRunner(QObject *parent)
    : QObject(parent)
{}

// The slot is released at once, but the cancel is queued so it runs after destruction has finished
// and the QPointer checks in the suspended coroutines already see a null runner; a direct cancel
// could resume them while the runner is still being destroyed.
AnalysisRunner::~AnalysisRunner()
{
    if (!m_isRunning)
        return;
    ActiveJobs::shared().end(activeJobsKey);
    // The loop ends on its own once woken; it finds the runner gone and touches nothing.
    if (m_runStop)
        QMetaObject::invokeMethod(m_runStop.get(), &Cancellation::cancel, Qt::QueuedConnection);
}

void AnalysisRunner::setStatusLine(const QString &line)
{
    m_statusLine = line;
    Q_EMIT changed();
}

bool AnalysisRunner::hasPending() const
{
    return firstPending() != nullptr;
}

// Duplicates are matched by exact path against every item, finished ones included. Files queued
// during a run are appended and picked up by the loop's later passes. Example: three files
// dropped, one already listed, gives "2 files queued".
void AnalysisRunner::queue(const QStringList &paths)
{
    const QStringList files =
        core::MediaScanner::collect(paths, core::MediaScanner::audioExtensions(), {});
    qsizetype added = 0;
    for (const QString &file : files) {
        const bool queued = std::any_of(m_items.cbegin(), m_items.cend(),
                                        [&](const Item &item) { return item.input == file; });
        if (queued)
            continue;
        Item item;
        item.id = QUuid::createUuid();
        item.input = file;
        item.status = QStringLiteral("Queued");
        m_items.append(item);
        ++added;
    }
    // The three messages tell apart new files, no audio found at all, and audio that was all
    // listed already.
    if (added > 0)
        m_statusLine = plural(added, QStringLiteral("file"), QStringLiteral("files")) +
                       QStringLiteral(" queued — analysis runs on the Caddora VPS.");
    else if (files.isEmpty())
        m_statusLine =
            QStringLiteral("No audio files found (wav, aiff, flac, mp3, m4a, aac, ogg…).");
    else
        m_statusLine = QStringLiteral("Nothing new to add.");
    Q_EMIT changed();
}

// Removes only items with an outcome, succeeded or failed; pending and stopped items stay queued.
void AnalysisRunner::clear()
{
    if (m_runState != RunState::Idle)
        return;
    m_items.removeIf([](const Item &item) { return item.succeeded.has_value(); });
    m_statusLine = QStringLiteral("Cleared.");
    Q_EMIT changed();
}

// Emits only when an item with that id was actually removed.
void AnalysisRunner::remove(const Item &item)
{
    if (m_runState != RunState::Idle)
        return;
    if (m_items.removeIf([&](const Item &candidate) { return candidate.id == item.id; }) > 0)
        Q_EMIT changed();
}

// Clearing succeeded makes the item pending again, so the next run picks it up; the kept jobID
// makes analyze poll that job instead of uploading. It does not start a run.
void AnalysisRunner::retry(const Item &item)
{
    Item *found = m_runState == RunState::Idle ? itemByID(item.id) : nullptr;
    if (!found)
        return;
    found->status = found->jobID ? QStringLiteral("Resuming job %1…").arg(*found->jobID)
                                 : QStringLiteral("Queued");
    found->succeeded.reset();
    found->analysis.reset();
    found->errorMessage.reset();
    m_statusLine = QStringLiteral("Re-queued %1.").arg(found->name());
    Q_EMIT changed();
}

void AnalysisRunner::run(SessionStore &store)
{
    if (m_runState != RunState::Idle)
        return;
    if (!ActiveJobs::shared().begin(activeJobsKey)) {
        m_statusLine = ActiveJobs::refusalText();
        Q_EMIT changed();
        return;
    }
    // A new Cancellation each run, because the previous one stays cancelled once fired.
    m_stopRequested = false;
    m_cancelledJobID.reset();
    m_runStop = std::make_shared<Cancellation>();
    // The state is Running before runLoop starts, so the loop's first check passes.
    m_runState = RunState::Running;
    m_isRunning = true;
    m_statusLine = QStringLiteral("Running…");
    Q_EMIT changed();
    runLoop(&store, m_runStop);
}

// Only a Running loop is stopped; a second call while Stopping does nothing.
void AnalysisRunner::cancel()
{
    if (m_runState != RunState::Running)
        return;
    m_stopRequested = true;
    m_runState = RunState::Stopping;
    m_statusLine = QStringLiteral("Stopping…");
    Q_EMIT changed();
    // The server cancel needs both a job and the token kept for it. The job id is remembered so
    // markStopped can drop it from its item.
    if (m_activeJobID && m_activeToken) {
        m_cancelledJobID = m_activeJobID;
        requestServerCancel(*m_activeJobID, *m_activeToken);
    }
    // May end the loop before it returns: aborting a request finishes it at once.
    m_runStop->cancel();
}

// If every line is empty, the whole message is used. Example: a 200-grapheme first line becomes
// its first 140 graphemes plus "…".
QString AnalysisRunner::shorten(const QString &message)
{
    QString line = message;
    for (const QString &candidate : message.split(u'\n')) {
        if (!candidate.isEmpty()) {
            line = candidate;
            break;
        }
    }
    const QString cut = core::Graphemes::left(line, shortLimit);
    return cut.size() < line.size() ? cut + u'…' : line;
}

// The state is checked before each item, so a stop ends the loop after the current item. Only the
// id crosses the co_await, because the list can grow meanwhile and a pointer into it would not
// stay valid.
QCoro::Task<> AnalysisRunner::runLoop(QPointer<SessionStore> store,
                                      std::shared_ptr<Cancellation> stop)
{
    QPointer<AnalysisRunner> self(this);
    while (m_runState == RunState::Running) {
        const Item *next = firstPending();
        if (!next)
            break;
        co_await analyze(next->id, store, stop);
        // If the runner is gone the loop returns without finishRun, whose members no longer exist.
        if (!self)
            co_return;
    }
    finishRun();
}

// remove and clear act only while idle, so the item still exists after each suspension of a run;
// it is looked up again by id rather than held across co_await.
QCoro::Task<> AnalysisRunner::analyze(QUuid itemID, QPointer<SessionStore> store,
                                      std::shared_ptr<Cancellation> stop)
{
    QPointer<AnalysisRunner> self(this);
    const Item *item = itemByID(itemID);
    if (!item)
        co_return;
    const QString name = item->name();
    // Without a session each remaining item fails in turn with this message; the loop does not
    // stop.
    if (!accessToken(store)) {
        const QString message = QStringLiteral("Connect with your client key to analyse files.");
        markFailed(itemID, QStringLiteral("✗ Not connected"), message);
        m_statusLine = message;
        Q_EMIT changed();
        co_return;
    }
    log(QStringLiteral("start ") + name);

    try {
        // Runs on both paths, so an oversized file is refused before either an upload or a resumed
        // poll.
        checkSize(item->input, name);
        QString jobID;
        if (item->jobID) {
            jobID = *item->jobID;
            setItemStatus(itemID, QStringLiteral("Resuming job %1…").arg(jobID));
            m_statusLine = QStringLiteral("Resuming analysis for %1…").arg(name);
            // Recorded so that cancel() can ask the service to cancel the resumed job.
            setActiveJob(jobID, store);
            Q_EMIT changed();
        } else {
            jobID = co_await startJob(itemID, store, stop);
            if (!self)
                co_return;
        }
        const JobInfo info = co_await pollJob(jobID, store, m_timing, stop);
        if (!self)
            co_return;
        m_activeToken = accessToken(store);
        // A stop requested during the last poll wins: the answer is dropped and the item is marked
        // Stopped.
        if (m_runState != RunState::Running) {
            markStopped(itemID);
            co_return;
        }
        finishItem(itemID, info);
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        if (m_runState != RunState::Running)
            markStopped(itemID);
        else
            failItem(itemID, error);
    }
}

// The caller has just found the item, so the first lookups cannot be null. Each of the two service
// calls goes through withFreshToken, and any error goes up to analyze.
QCoro::Task<QString> AnalysisRunner::startJob(QUuid itemID, QPointer<SessionStore> store,
                                              std::shared_ptr<Cancellation> stop)
{
    QPointer<AnalysisRunner> self(this);
    const QString input = itemByID(itemID)->input;
    const QString name = itemByID(itemID)->name();
    const QString uploading = QStringLiteral("Uploading %1…").arg(name);
    setItemStatus(itemID, uploading);
    m_statusLine = uploading;
    Q_EMIT changed();

    // Named first: g++ 12 destroys a lambda's captures twice when it is made inside co_await.
    const auto upload = [input, stop](QString token) {
        return core::APIClient::uploadAudio(input, token, stop.get());
    };
    const QString uploadID = co_await withFreshToken<QString>(store, stop, upload);
    log(QStringLiteral("uploaded upload_id=") + uploadID);
    // An empty id is returned only when the runner is gone, and analyze returns before using it.
    if (!self)
        co_return QString();
    setItemStatus(itemID, QStringLiteral("Analyzing %1…").arg(name));
    m_statusLine = QStringLiteral("Analyzing %1 on the VPS…").arg(name);
    Q_EMIT changed();

    const auto process = [uploadID, stop](QString token) {
        return core::APIClient::processUpload(uploadID, workflow, token, stop.get());
    };
    const QString jobID = co_await withFreshToken<QString>(store, stop, process);
    if (!self)
        co_return QString();
    // Stored on the item at once, so a later failure or Retry resumes this job instead of
    // uploading again.
    itemByID(itemID)->jobID = jobID;
    setActiveJob(jobID, store);
    log(QStringLiteral("job started job_id=") + jobID);
    Q_EMIT changed();
    co_return jobID;
}

AnalysisRunner::Item *AnalysisRunner::itemByID(const QUuid &id)
{
    const auto it = std::find_if(m_items.begin(), m_items.end(),
                                 [&](const Item &item) { return item.id == id; });
    return it == m_items.end() ? nullptr : &*it;
}

// Queue order. Failed and succeeded items are skipped; stopped and retried items are pending.
const AnalysisRunner::Item *AnalysisRunner::firstPending() const
{
    const auto it = std::find_if(m_items.cbegin(), m_items.cend(),
                                 [](const Item &item) { return !item.succeeded.has_value(); });
    return it == m_items.cend() ? nullptr : &*it;
}

void AnalysisRunner::setItemStatus(const QUuid &id, const QString &status)
{
    if (Item *item = itemByID(id))
        item->status = status;
}

// succeeded stays empty, so the item is pending again for the next run.
void AnalysisRunner::markStopped(const QUuid &id)
{
    clearActiveJob();
    if (Item *item = itemByID(id)) {
        item->status = QStringLiteral("Stopped");
        // A job the service was asked to cancel can only answer "cancelled" now.
        if (item->jobID && item->jobID == m_cancelledJobID)
            item->jobID.reset();
    }
    Q_EMIT changed();
}

// Emits nothing; every caller emits changed() afterwards. The item's jobID is kept.
void AnalysisRunner::markFailed(const QUuid &id, const QString &status, const QString &message)
{
    if (Item *item = itemByID(id)) {
        item->status = status;
        item->succeeded = false;
        item->errorMessage = message;
    }
}

// The item exists: it was looked up just before the poll and cannot be removed while running.
void AnalysisRunner::finishItem(const QUuid &id, const JobInfo &info)
{
    clearActiveJob();
    Item *item = itemByID(id);
    const QString name = item->name();
    log(QStringLiteral("job finished job_id=%1 status=%2 error=%3")
            .arg(item->jobID.value_or(QString()), info.status.value_or(QStringLiteral("?")),
                 info.errorSummary.value_or(QStringLiteral("none"))));
    // Success needs both a payload and COMPLETED in any case; a COMPLETED answer without a payload
    // counts as failed.
    if (info.analysis && info.status && info.status->toUpper() == u"COMPLETED") {
        item->analysis = info.analysis;
        item->status = QStringLiteral("✓ ") + name;
        item->succeeded = true;
        ++m_analyzedCount;
        // One pass: a "%2" in the file name stays as it is.
        m_statusLine = QStringLiteral("✓ %1 — %2 analysed this session.")
                           .arg(name, QString::number(m_analyzedCount));
    } else {
        // Summary first, then the status. Example: FAILED with no summary gives "status FAILED".
        const QString message = info.errorSummary ? *info.errorSummary
                                : info.status     ? QStringLiteral("status ") + *info.status
                                                  : QStringLiteral("status unknown");
        markFailed(id, QStringLiteral("✗ ") + name, message);
        m_statusLine = QStringLiteral("Analysis failed for %1: %2").arg(name, shorten(message));
    }
    Q_EMIT changed();
}

void AnalysisRunner::failItem(const QUuid &id, const std::exception &error)
{
    // Also forgotten here, so that a later stop never cancels this item's job.
    clearActiveJob();
    const Item *item = itemByID(id);
    const QString name = item->name();
    const QString message = core::errorMessage(error);
    const auto *own = dynamic_cast<const AnalysisError *>(&error);
    // A deadline leaves the job running on the service, so the status names the job; its kept id
    // lets Retry resume polling.
    const QString status =
        own && own->kind() == AnalysisError::Kind::Deadline
            ? QStringLiteral("Job %1 still running").arg(item->jobID.value_or(QStringLiteral("?")))
            : QStringLiteral("✗ ") + name;
    markFailed(id, status, message);
    m_statusLine = QStringLiteral("Analysis failed for %1: %2").arg(name, shorten(message));
    Q_EMIT changed();
}

// Reached only when the loop ends with the runner still alive.
void AnalysisRunner::finishRun()
{
    m_runState = RunState::Idle;
    m_isRunning = false;
    ActiveJobs::shared().end(activeJobsKey);
    clearActiveJob();
    // The summary is taken before m_stopRequested is cleared, since it depends on that flag.
    m_statusLine = endSummary();
    m_stopRequested = false;
    Q_EMIT changed();
}

QString AnalysisRunner::endSummary() const
{
    if (m_stopRequested) {
        // An empty optional negates to true, so only pending items are counted. Example: five
        // items, two done, one failed, two pending gives "Stopped — 2 files still queued."
        const qint64 pending = std::count_if(m_items.cbegin(), m_items.cend(),
                                             [](const Item &item) { return !item.succeeded; });
        if (pending == 0)
            return QStringLiteral("Stopped.");
        return QStringLiteral("Stopped — ") +
               plural(pending, QStringLiteral("file"), QStringLiteral("files")) +
               QStringLiteral(" still queued.");
    }
    // Matches only items whose optional holds false. The analysed count is the session total, so
    // it can include earlier runs.
    const qint64 failed = std::count_if(m_items.cbegin(), m_items.cend(),
                                        [](const Item &item) { return item.succeeded == false; });
    if (failed > 0)
        return QStringLiteral(
                   "Queue finished — %1 analysed, %2 failed. Click a red card for details.")
            .arg(m_analyzedCount)
            .arg(failed);
    return QStringLiteral("Queue finished — ") +
           plural(m_analyzedCount, QStringLiteral("file"), QStringLiteral("files")) +
           QStringLiteral(" analysed.");
}

// The token is kept with the job so cancel() can send the server cancel without awaiting a token
// lookup.
void AnalysisRunner::setActiveJob(const QString &jobID, const QPointer<SessionStore> &store)
{
    m_activeJobID = jobID;
    m_activeToken = accessToken(store);
}

void AnalysisRunner::clearActiveJob()
{
    m_activeJobID.reset();
    m_activeToken.reset();
}

} // namespace caddora::analysis
