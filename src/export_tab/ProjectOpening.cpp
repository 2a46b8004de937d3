/*
 * Opens, re-matches and closes a Nuendo project for the export tab, and formats what the tab shows
 * about it. openProject clears the old project, applies the plop cut and waits for the engine's
 * parse. It then fills the model with markers, audio events, frame rate and master track, and
 * waits for audio and video matching. Each project gets a generation number from the context. A
 * task that resumes after an await checks it with stillOpen and stops once the project was closed
 * or replaced, or the context is gone.
 */
#include "ProjectOpening.h"

#include "ExportTabContext.h"
#include "MarkerRows.h"
#include "NprParseResult.h"
#include "NuendoEngineManager.h"
#include "NuendoExportModel.h"
#include "NuendoSuggest.h"
#include "TrackChoice.h"
#include "UserDefaults.h"

#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace caddora::export_tab {

using exporting::NprParseResult;
using exporting::NuendoEngineManager;
using exporting::NuendoExportModel;

namespace {

// Whether the task begun for this opening may still write: the tab lives and neither closed
// nor replaced the project since.
bool stillOpen(const QPointer<ExportTabContext> &context, qint64 generation)
{
    // A null QPointer means the context was destroyed while the task waited.
    return context && context->projectGeneration() == generation;
}

// Forgets the open project: the engine's answer, the model's matches and what was chosen in it.
// Work begun for it applies nothing once it resumes. Answers the new project generation.
qint64 forgetProject(ExportTabContext &context)
{
    context.engine().reset();
    context.model().reset();
    ExportViewState &state = context.state();
    state.projectURL.reset();
    state.checkedKeys.clear();
    state.selectedMarkerID.reset();
    state.selectedTrack.reset();
    // Advancing the generation is what makes tasks begun for the old project stop at their next
    // check.
    return context.advanceProjectGeneration();
}

} // namespace

QString formatDuration(qint64 ms)
{
    // Negative times count as 0, and hours are not wrapped, so 3725000 ms reads "1:02:05".
    const qint64 m = std::max<qint64>(ms, 0);
    return QString::asprintf("%lld:%02lld:%02lld", m / 3600000, (m / 1000 % 3600) / 60,
                             m / 1000 % 60);
}

std::optional<QString> projectInfoLine(const NprParseResult *result)
{
    if (!result)
        return std::nullopt;
    QString version;
    if (result->nuendoVersion)
        version = QStringLiteral("Nuendo ") + *result->nuendoVersion + QStringLiteral(" · ");
    QString rate;
    QString length;
    // The project block's sample rate wins over the top-level one.
    const std::optional<qint64> sampleRate =
        result->project ? std::optional<qint64>(result->project->sampleRate) : result->sampleRate;
    if (sampleRate) {
        rate = QString::number(*sampleRate) + QStringLiteral(" Hz · ");
        // The length shows only with a sample rate and a length of at least 1 ms.
        if (result->project && result->project->lengthMs >= 1)
            length = QStringLiteral("length ") + formatDuration(result->project->lengthMs) +
                     QStringLiteral(" · ");
    }
    QString counts;
    if (result->counts)
        counts = QString::number(result->rangeMarkers().size()) +
                 QStringLiteral(" range markers · ") +
                 QString::number(result->counts->videoEvents) +
                 QStringLiteral(" video events · ") +
                 QString::number(result->counts->audioEvents) + QStringLiteral(" audio events");
    // With nothing known there is no line at all; a counts block alone is enough for one.
    if (version.isEmpty() && rate.isEmpty() && length.isEmpty() && !result->counts)
        return std::nullopt;
    return version + rate + length + counts;
}

QString projectRateDisplay(const std::optional<QString> &projectURL, double frameRate,
                           const NprParseResult *result)
{
    if (!projectURL)
        return QStringLiteral("—");
    const bool drop = MarkerRows::projectDropFrame(result);
    // E.g. 29.97 with drop frame reads "29.97 df (project)", and 25 reads "25.00 fps (project)".
    return QString::asprintf("%.2f", frameRate) +
           (drop ? QStringLiteral(" df (project)") : QStringLiteral(" fps (project)"));
}

bool plopCutByDefault(double frameRate)
{
    // Cuts by default at any rate at least 0.01 away from 25. So 23.976 and 30 cut, while 25.0 and
    // 25.005 do not.
    return std::abs(frameRate - 25.0) >= 0.01;
}

MasterTrackDefault masterTrackDefault(const QString &saved,
                                      const QList<exporting::NuendoTrack> &tracks)
{
    MasterTrackDefault chosen;
    // With nothing saved, the track with the highest positive score fills all three fields. Ties
    // keep the first, and when no track scores above 0 the defaults stay.
    if (saved.isEmpty()) {
        qint64 best = 0;
        for (const exporting::NuendoTrack &track : tracks) {
            const qint64 score = exporting::NuendoSuggest::preferredAudioTrackScore(track.name);
            if (score > best) {
                best = score;
                chosen = {track.name, track.name, track.name};
            }
        }
        return chosen;
    }
    // A saved name is kept as input and preference even when no track of this project carries it.
    chosen.input = saved;
    chosen.preference = saved;
    chosen.selectedTrack = TrackChoice::trackNamed(saved, tracks);
    return chosen;
}

void applyPlopSetting(ExportTabContext &context)
{
    const ExportViewState &state = context.state();
    NuendoExportModel &model = context.model();
    // The state keeps the frames as typed; only the model and the saved key get the clamped value.
    // So a state of -3 gives 0 frames and the "off" message even with the box ticked.
    const qint64 frames = std::clamp<qint64>(state.plopFrames, 0, maxPlopFrames);
    model.setHeadPlopFrames(state.removePlop ? frames : 0);
    context.defaults().setValue(ExportKeys::removePlop, state.removePlop);
    context.defaults().setValue(ExportKeys::customPlopFrames, frames);
    if (state.removePlop && model.headPlopFrames() >= 1)
        context.log(QString::asprintf("Head plop/pip: cutting the first %.2f s of each master WAV "
                                      "and trimming each marker start by the same amount (%lld "
                                      "frames @ %.2f fps).",
                                      double(model.headPlopMs()) / 1000.0,
                                      static_cast<long long>(model.headPlopFrames()),
                                      model.frameRate()));
    else
        context.log(QStringLiteral("Head plop/pip: off — full WAV used."));
}

void chooseProject(ExportTabContext &context, QWidget *parent)
{
    const std::optional<QString> chosen =
        context.chooseFile(parent, QStringLiteral("Choose a Nuendo project (.npr) to analyse."),
                           QStringLiteral("Nuendo projects (*.npr *.cpr)"));
    if (chosen)
        openProject(context, *chosen);
}

// The path is taken by value so it lives in the coroutine's frame across its awaits.
QCoro::Task<> openProject(ExportTabContext &context, QString path)
{
    // Forgetting first makes any task still running for the previous project stop at its next
    // check.
    const qint64 generation = forgetProject(context);
    applyPlopSetting(context);
    context.state().projectURL = path;
    context.model().setProjectURL(path);
    context.notifyStateChanged();

    // After an await the context reference may no longer be valid, so the code past it goes
    // through these guarded pointers.
    QPointer<ExportTabContext> self(&context);
    QPointer<NuendoEngineManager> engine(&context.engine());
    co_await engine->parse(QUrl::fromLocalFile(path));
    if (!stillOpen(self, generation) || !engine)
        co_return;
    const NprParseResult *answer = engine->state().doneResult();
    if (!answer)
        co_return;
    // A copy, so later changes to the engine's state do not reach what is applied below.
    const NprParseResult result = *answer;

    NuendoExportModel &model = self->model();
    model.setMarkers(result.markers.value_or(QList<exporting::NuendoMarker>()));
    model.setAudioEvents(result.audioEvents.value_or(QList<exporting::NprAudioEvent>()));
    model.setFrameRate(result.project ? result.project->frameRate : fallbackFrameRate);
    // Only the user's own choice is remembered; a project's rate decides until there is one.
    if (!self->defaults().boolValue(ExportKeys::removePlopSet))
        self->state().removePlop = plopCutByDefault(model.frameRate());
    // Applied again after the frame rate is set, so the log reports the project's rate.
    applyPlopSetting(*self);
    const MasterTrackDefault track = masterTrackDefault(
        self->defaults().string(ExportKeys::masterTrack).value_or(QString()),
        result.tracks.value_or(QList<exporting::NuendoTrack>()));
    self->state().selectedTrack = track.selectedTrack;
    self->state().masterTrackInput = track.input;
    model.setTrackPreference(track.preference);
    self->notifyStateChanged();

    const NuendoExportModel::Log log = self->engineLog();
    log(QStringLiteral("Matching master audio locally…"));
    co_await model.resolveMasterAudioAsync(log);
    if (!stillOpen(self, generation))
        co_return;
    log(QStringLiteral("Matching local video files…"));
    co_await self->model().resolveLocalVideoAsync(log);
}

QCoro::Task<> chooseMedia(ExportTabContext &context, QWidget *parent)
{
    const std::optional<QString> folder =
        context.chooseFolder(parent, QStringLiteral("Choose the media folder for this project."));
    if (!folder)
        co_return;
    // The folder is stored even with no project open, but matching runs only for an open project.
    context.model().setMediaDir(*folder);
    if (!context.state().projectURL)
        co_return;

    QPointer<ExportTabContext> self(&context);
    // The generation is taken before the first await, so a project opened or closed during
    // matching ends the task.
    const qint64 generation = context.projectGeneration();
    const NuendoExportModel::Log log = context.engineLog();
    log(QStringLiteral("Re-matching master audio with ") + *folder + QStringLiteral("…"));
    co_await context.model().resolveMasterAudioAsync(log);
    if (!stillOpen(self, generation))
        co_return;
    co_await self->model().resolveLocalVideoAsync(log);
}

void closeProject(ExportTabContext &context)
{
    // Closing also drops the typed master track and the suggestion and audio pick markers, which
    // forgetProject leaves as they are.
    forgetProject(context);
    ExportViewState &state = context.state();
    state.masterTrackInput.clear();
    state.suggestionMarkerID.reset();
    state.audioPickMarkerID.reset();
    context.notifyStateChanged();
}

} // namespace caddora::export_tab
