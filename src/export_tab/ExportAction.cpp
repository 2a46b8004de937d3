/*
 * Runs the export of the ticked markers for one tab. startExport checks sign-in and ffmpeg, then
 * launches at once or, when the model has no name index yet, marks the action busy and waits for
 * one in launchWhenIndexed. launch builds the plan, finds the output folder, copies the session
 * into a Job, claims the shared active-job key and hands the Job to runExport. runExport awaits
 * the runner, posts the closing notice, reports usage for each written clip and releases the key.
 * The busy flag and the changed signal feed facts(), which the button and the status row read.
 */
#include "ExportAction.h"

#include "ExportTabContext.h"
#include "MarkerRows.h"
#include "ExportNaming.h"

#include "ActiveJobs.h"
#include "NuendoEngineManager.h"
#include "NuendoExportModel.h"
#include "NuendoRunner.h"
#include "Preferences.h"
#include "SessionStore.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace caddora::export_tab {

using exporting::NuendoMarker;
using exporting::NuendoRunner;

// Everything one export task keeps from the moment it was started.
struct ExportAction::Job
{
    // A copy of the plan's requests and of the options as they were at launch, so edits to the
    // tab's state during the export do not reach it.
    QList<NuendoRunner::ExportInput> inputs;
    QString folder;
    bool overwrite = false;
    bool normalize = false;
    QString ffmpeg;
    // Markers the plan held back before the runner saw them; used only in the closing notice.
    qint64 skippedBeforeStart = 0;
    // The account the clips are reported for, as it was when the export started.
    std::optional<QString> token;
    // Stays empty when no session existed at launch; token is then nullopt and no usage is
    // reported.
    QString clientId;
};

// Parented to the context, so of() finds it as a direct child and it is destroyed with the
// context; the ffmpeg lookup defaults to the Preferences choice.
ExportAction::ExportAction(ExportTabContext &context)
    : QObject(&context)
    , m_context(context)
    , m_ffmpegLookup(&convert::Preferences::effectiveFFmpeg)
{
    // Forwarded so that readers of facts() redraw while the runner cuts clips.
    connect(&context.runner(), &NuendoRunner::changed, this, &ExportAction::changed);
}

ExportAction &ExportAction::of(ExportTabContext &context)
{
    // Only direct children are searched; the first call creates the one instance and later calls
    // return it.
    if (auto *action = context.findChild<ExportAction *>(QString(), Qt::FindDirectChildrenOnly))
        return *action;
    return *new ExportAction(context);
}

ExportPlan::ActionFacts ExportAction::facts() const
{
    const ExportViewState &state = m_context.state();
    ExportPlan::ActionFacts facts;
    facts.engine = m_context.engine().state();
    facts.running = m_context.runner().isRunning();
    facts.busy = m_busy;
    facts.progressText = m_context.runner().progressText();
    facts.scanning = m_context.model().isScanning();
    facts.hasProject = state.projectURL.has_value();
    facts.checkedCount = state.checkedKeys.size();
    // Range markers show whether or not page markers do.
    if (const exporting::NprParseResult *result = m_context.parseResult();
        result && result->markers)
        facts.visibleRangeCount =
            std::count_if(result->markers->cbegin(), result->markers->cend(),
                          [](const NuendoMarker &m) { return m.isRange(); });
    return facts;
}

void ExportAction::startExport()
{
    // A pending or running export ignores further starts, including the wait for the name index
    // and the usage reports.
    if (m_busy)
        return;
    core::SessionStore &store = m_context.store();
    if (!store.state().isConnected()) {
        setNotice(QStringLiteral("Sign in first — exports must be logged against an account."));
        m_context.log(QStringLiteral("Export blocked — not signed in."));
        return;
    }
    // Looked up on every start, so a change in Preferences applies to the next export.
    const std::optional<QString> ffmpeg = m_ffmpegLookup();
    if (!ffmpeg) {
        setNotice(QStringLiteral("ffmpeg not found — install it in Preferences (Convert page)."));
        m_context.log(QStringLiteral("Export needs ffmpeg — install it in Preferences."));
        return;
    }
    // Clears an earlier refusal so no stale notice stays on the tab.
    setNotice(std::nullopt);
    m_context.log(QStringLiteral("Export start — ffmpeg: ") + *ffmpeg);
    if (m_context.model().hasNameIndex()) {
        launch(*ffmpeg);
        return;
    }
    // Pictures found only through the media folder's name index must not be skipped as
    // missing: the plan waits until the folder has one.
    setBusy(true);
    // The returned task is not awaited; it carries on after startExport returns.
    launchWhenIndexed(*ffmpeg);
}

QCoro::Task<> ExportAction::launchWhenIndexed(QString ffmpeg)
{
    // The context, and with it the action, may be destroyed while the wait is suspended; the guard
    // keeps the resumed coroutine from touching it.
    const QPointer<ExportAction> self(this);
    QCoro::Task<> waiting = m_context.model().waitForNameIndex();
    co_await std::move(waiting);
    if (!self)
        co_return;
    // Busy is cleared before launch, which sets it again only when an export really starts; an
    // empty plan, no folder or a refused job key leaves the action idle.
    setBusy(false);
    launch(ffmpeg);
}

void ExportAction::launch(const QString &ffmpeg)
{
    core::SessionStore &store = m_context.store();
    // A copy: the plan and the Job use the state as it is now.
    const ExportViewState state = m_context.state();
    const ExportPlan::Plan plan = ExportPlan::plan(MarkerRows::tickedMarkers(m_context),
                                                   m_context.model(), stemFor(state));
    for (const QString &line : plan.logLines)
        m_context.log(line);
    // Every ticked marker was held back, or none was ticked: 3 ticked and 3 held back gives
    // "Nothing to export — 3 marker(s) skipped."
    if (plan.inputs.isEmpty()) {
        setNotice(ExportPlan::nothingToExportNotice(plan.skippedBeforeStart));
        m_context.log(ExportPlan::nothingToExportLine(plan.skippedBeforeStart));
        return;
    }
    // The chosen folder, or EXPORTS beside the project; with neither, launch returns with no
    // notice.
    const std::optional<QString> folder = ExportPlan::outputFolder(state.outputDir, state.projectURL);
    if (!folder)
        return;

    Job job{plan.inputs, *folder, state.overwrite, state.normalize, ffmpeg,
            plan.skippedBeforeStart, std::nullopt, QString()};
    // Captured now, so usage goes to the account signed in at the start even if the session
    // changes during the export.
    if (const std::optional<core::Session> &session = store.session()) {
        job.token = session->accessToken;
        job.clientId = session->clientId;
    }
    // Refused while the key is already held; once taken, runExport holds it until its last report
    // is done.
    if (!core::ActiveJobs::shared().begin(ExportPlan::activeJobKey)) {
        setNotice(core::ActiveJobs::refusalText());
        return;
    }
    // Busy before returning: a second click finds the export under way.
    setBusy(true);
    // Not awaited; the coroutine owns the Job by value.
    runExport(std::move(job));
}

void ExportAction::stop()
{
    // Outside a run this does nothing.
    if (m_context.runner().isRunning())
        m_context.runner().cancel();
}

QCoro::Task<> ExportAction::runExport(Job job)
{
    // A guard for each object that may be destroyed across the awaits; the log function is taken
    // by value before the first await.
    const QPointer<ExportAction> self(this);
    const QPointer<ExportTabContext> context(&m_context);
    const QPointer<core::SessionStore> store(&m_context.store());
    const NuendoRunner::Log log = m_context.engineLog();

    QCoro::Task<NuendoRunner::ExportOutcome> running = m_context.runner().run(
        job.inputs, job.folder, job.overwrite, job.normalize, job.ffmpeg, log);
    const NuendoRunner::ExportOutcome outcome = co_await std::move(running);

    // Caches and the log need the context; the notice also needs the action.
    if (context) {
        // New clips and moved files are seen afresh.
        context->model().clearFileCaches();
        log(QStringLiteral("Export finished — ") + QString::number(outcome.exported) +
            QStringLiteral(" done."));
        if (self)
            setNotice(ExportPlan::finishedNotice(outcome, job.skippedBeforeStart));
    }
    // No token means there was no session at launch, so nothing is reported.
    if (job.token) {
        // One report per written clip, each awaited in turn, with a count of 1 plus the clip's
        // bytes and file name; the loop stops once the store is gone.
        for (const NuendoRunner::Output &output : outcome.outputs) {
            if (!store)
                break;
            QCoro::Task<bool> reporting =
                store->reportUsage(*job.token, job.clientId, ExportPlan::usageProcessKey, 1,
                                   output.bytes, QFileInfo(output.url).fileName());
            co_await std::move(reporting);
        }
    }
    // Runs even when the action is gone, so a destroyed tab does not keep the key held.
    core::ActiveJobs::shared().end(ExportPlan::activeJobKey);
    if (!self)
        co_return;
    // Busy ends only after the reports, the same span for which the job key is held.
    setBusy(false);
    Q_EMIT finished();
}

void ExportAction::setNotice(const std::optional<QString> &notice)
{
    // Written into the shared view state, then announced so the status row and the button read it
    // again.
    m_context.state().exportNotice = notice;
    m_context.notifyStateChanged();
}

void ExportAction::setBusy(bool busy)
{
    // A repeated value emits nothing, so listeners redraw only on a real change.
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT changed();
}

} // namespace caddora::export_tab
