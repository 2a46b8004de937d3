/*
 * Builds the Export tab's marker table content from the engine's parse result and the export
 * model: which markers show, each row's texts, the detail lines under the table and how a file's
 * embedded start compares with a marker. visibleMarkers filters and renames the parsed markers;
 * displayRows walks that list, sending range markers to rangeRow (numbered, with duration, video
 * and state) and page markers to pageRow. selectedDetail and markerLabel look a marker up again by
 * id in the same visible list. Audio texts come from audioFacts, which reads the model's
 * attachments, master matches and suggestions, and fillAudio picks among them in that priority.
 * The context overloads at the end feed the tab's parse result, model and view state into the same
 * functions.
 */
#include "MarkerRows.h"

#include "ExportPlan.h"
#include "ExportTabContext.h"
#include "NuendoExportModel.h"
#include "NuendoSuggest.h"
#include "TextStyle.h"
#include "Theme.h"

#include <QFileInfo>

#include <cmath>

namespace caddora::export_tab {

using exporting::AudioSuggestion;
using exporting::NprParseResult;
using exporting::NuendoExportModel;
using exporting::NuendoMarker;
using VideoKind = NuendoExportModel::VideoResolution::Kind;

// Each id is compared exactly; an id not listed here gets an empty string, so its cell shows
// nothing.
QString MarkerRow::text(const QString &columnId) const
{
    if (columnId == u"num")
        return number;
    if (columnId == u"marker")
        return marker;
    if (columnId == u"dur")
        return duration;
    if (columnId == u"audio")
        return audio;
    if (columnId == u"conf")
        return conf;
    if (columnId == u"action")
        return action;
    if (columnId == u"video")
        return video;
    if (columnId == u"state")
        return state;
    return {};
}

namespace MarkerRows {

namespace {

using ui::TextStyle::shownName;

// Keeps the last path component only, e.g. "/a/b/take1.wav" gives "take1.wav" before shownName
// puts it on one line.
QString fileName(const QString &path)
{
    return shownName(QFileInfo(path).fileName());
}

// The picture's name as the engine or the user gave it.
std::optional<QString> videoName(NuendoExportModel &model, const QString &id)
{
    // Takes a non-const model because its name lookup may fill the model's name cache.
    const std::optional<QString> name = model.videoName(id);
    return name ? std::make_optional(shownName(*name)) : std::nullopt;
}

// What the model knows of one marker's audio.
struct AudioFacts
{
    // The file the user attached to this marker, if any.
    std::optional<QString> attached;
    // The model's master match for this marker, if any.
    std::optional<QString> matched;
    // Only the first entry of the marker's suggestion list is kept.
    std::optional<AudioSuggestion> suggestion;
};

AudioFacts audioFacts(const NuendoExportModel &model, const QString &id)
{
    AudioFacts facts;
    // Each lookup uses a single find so the hash is searched once per fact.
    if (const auto found = model.attachments().constFind(id); found != model.attachments().cend())
        facts.attached = *found;
    if (const auto found = model.masterMatches().constFind(id);
        found != model.masterMatches().cend())
        facts.matched = *found;
    // A marker with an empty suggestion list counts as having no suggestion.
    if (const auto found = model.suggestions().constFind(id);
        found != model.suggestions().cend() && !found->isEmpty())
        facts.suggestion = found->first();
    return facts;
}

void fillAudio(MarkerRow &row, const AudioFacts &facts, bool manualVideo, bool range)
{
    if (facts.attached) {
        row.audio = fileName(*facts.attached) + QStringLiteral("  (attached)");
        row.action = clearAction;
    } else if (facts.matched) {
        row.audio = fileName(*facts.matched);
    } else if (facts.suggestion) {
        row.audio = QStringLiteral("suggest: ") + fileName(facts.suggestion->url);
        row.conf = QString::number(facts.suggestion->confidencePct) + u'%';
        row.action = useAction;
    } else {
        row.audio = range ? missingAudioText : QString();
        if (manualVideo)
            row.action = clearAction;
    }
}

// The first test that holds wins. Example: video present, no audio source but a suggestion gives
// "Suggested"; no video and only a suggestion gives "No video".
QString baseState(bool review, bool offline, bool hasVideo, bool hasAudio, bool suggested)
{
    if (review)
        return QStringLiteral("Review timing");
    if (offline)
        return QStringLiteral("Audio offline");
    if (hasVideo && hasAudio)
        return QStringLiteral("Ready");
    if (hasVideo && suggested)
        return QStringLiteral("Suggested");
    if (hasVideo)
        return QStringLiteral("No audio");
    if (hasAudio || suggested)
        return QStringLiteral("No video");
    return QStringLiteral("No media");
}

// At most one suffix is added. A pip trim of any value adds " ⚠ pip" unless the timing already
// needs review; otherwise a snapped marker adds " ⚠". stateColor turns any "⚠" amber.
QString withSuffixes(const QString &state, const NuendoMarker &marker, bool review)
{
    if (marker.pipTrimMs && !review)
        return state + QStringLiteral(" ⚠ pip");
    if (marker.snapped.value_or(false))
        return state + QStringLiteral(" ⚠");
    return state;
}

// "<start timecode>  <description>"
QString heading(const NuendoMarker &marker, const NuendoExportModel &model,
                const NprParseResult *result)
{
    // The whole heading goes through shownName, so the timecode and description share one line.
    return shownName(markerStartTimecode(marker, model.frameRate(), result) + QStringLiteral("  ") +
                     marker.description);
}

// number counts range rows only; displayRows supplies it.
MarkerRow rangeRow(const NuendoMarker &marker, const QString &id, qsizetype number,
                   NuendoExportModel &model, const NprParseResult *result)
{
    MarkerRow row;
    row.id = id;
    row.number = QString::number(number);
    row.marker = heading(marker, model, result);
    // Duration needs both ends; a negative span is clamped, so start 10000 ms and end 7000 ms
    // formats as zero.
    if (marker.startMs && marker.endMs)
        row.duration = exporting::NuendoSuggest::formatDuration(
            std::max<qint64>(*marker.endMs - *marker.startMs, 0));

    const AudioFacts facts = audioFacts(model, id);
    const bool manualVideo = model.hasManualVideo(id);
    fillAudio(row, facts, manualVideo, true);

    const std::optional<QString> video = videoName(model, id);
    // A manual video shows "  (attached)" after its name, or alone when the model gives no name;
    // otherwise a missing name reads "missing".
    if (manualVideo)
        row.video = video.value_or(QString()) + QStringLiteral("  (attached)");
    else
        row.video = video.value_or(QStringLiteral("missing"));

    // Audio presence here is the model's audio source, not the attached or matched facts used for
    // the audio cell.
    const std::optional<QString> audioFile = model.audioSource(id);
    // Offline means a named source that the model's cached existence check does not find;
    // baseState puts it ahead of Ready.
    const bool offline = audioFile && !model.fileExistsCached(*audioFile);
    const bool review = ExportPlan::timingUnconfirmed(model, marker);
    const bool hasVideo = video.has_value();
    row.state = withSuffixes(
        baseState(review, offline, hasVideo, audioFile.has_value(), facts.suggestion.has_value()),
        marker, review);
    return row;
}

// Page rows get no number, duration or video, and a fixed "Page" state; passing range false leaves
// the audio cell empty rather than showing the missing hint.
MarkerRow pageRow(const NuendoMarker &marker, const QString &id, const NuendoExportModel &model,
                  const NprParseResult *result)
{
    MarkerRow row;
    row.id = id;
    row.marker = heading(marker, model, result);
    fillAudio(row, audioFacts(model, id), model.hasManualVideo(id), false);
    row.state = QStringLiteral("Page");
    return row;
}

// A marker over two or more segments names the first segment's picture and counts the rest, e.g.
// three segments give "(+ 2 more)". Otherwise the model's video resolution chooses the prefix: ✓
// for manual and parser-exact, ~ for a local fallback.
QString pictureLine(const NuendoMarker &marker, const QString &id, NuendoExportModel &model)
{
    if (marker.segments && marker.segments->size() >= 2) {
        return QStringLiteral("✓ Video: ") +
               shownName(marker.segments->first().video.value_or(QStringLiteral("?"))) +
               QStringLiteral("  (+ ") + QString::number(marker.segments->size() - 1) +
               QStringLiteral(" more)");
    }
    const std::optional<NuendoExportModel::VideoResolution> video = model.videoResolution(id);
    if (!video)
        return QStringLiteral(
            "✗ Video: none at this marker — click the VIDEO cell to attach a file");
    switch (video->kind) {
    case VideoKind::manual:
        return QStringLiteral("✓ Video: ") + fileName(video->url) + QStringLiteral(" (attached)");
    case VideoKind::parserExact:
        return QStringLiteral("✓ Video: ") + videoName(model, id).value_or(QStringLiteral("?"));
    case VideoKind::localFallback:
        return QStringLiteral("~ Video: ") + fileName(video->url) +
               QStringLiteral(" (local match)");
    }
    // Reached only for a kind value outside the three cases.
    return {};
}

// A trim of 1 ms or more is a head pip, e.g. 1500 gives "1.50 s"; zero or less asks for review of
// the gap.
QString pipNote(qint64 pipTrimMs)
{
    const double seconds = double(pipTrimMs) / 1000.0;
    if (pipTrimMs >= 1)
        return QString::asprintf("⚠ Picture starts %.2f s after the marker (head pip) — the video "
                                 "window begins at the first event",
                                 seconds);
    return QString::asprintf("⚠ Picture timing needs review: a %.2f s head gap with no pip "
                             "evidence in the picture source. Confirm it in Preflight, or attach "
                             "the video manually.",
                             seconds);
}

QString audioLine(const QString &id, const NuendoExportModel &model)
{
    // A model audio source wins, with the matched track appended when the model has one.
    if (const std::optional<QString> file = model.audioSource(id)) {
        QString line = QStringLiteral("✓ Audio: ") + fileName(*file);
        if (const auto track = model.matchTracks().constFind(id);
            track != model.matchTracks().cend())
            line += QStringLiteral(" — track ") + shownName(*track);
        return line;
    }
    // Falls back to the first suggestion only when no audio source exists.
    if (const std::optional<AudioSuggestion> suggestion = audioFacts(model, id).suggestion) {
        return QStringLiteral("~ Suggested audio: ") + fileName(suggestion->url) +
               QStringLiteral(" (") + QString::number(suggestion->confidencePct) +
               QStringLiteral("% confident) — click to review");
    }
    return QStringLiteral("✗ Audio: none at this marker — click the Audio cell to attach a WAV");
}

} // namespace

// False when there is no result, no project or no drop-frame flag.
bool projectDropFrame(const NprParseResult *result)
{
    return result && result->project && result->project->frameRateDrop.value_or(false);
}

// Range markers are copied unchanged. Page markers, only when asked for, are counted among
// themselves from 1, including those with their own name: a range, an unnamed page and a page
// "Intro" give "▸ Page 1" and "▸ Intro".
QList<NuendoMarker> visibleMarkers(const NprParseResult *result, bool showPageMarkers)
{
    QList<NuendoMarker> shown;
    if (!result || !result->markers)
        return shown;
    qsizetype page = 0;
    for (const NuendoMarker &marker : *result->markers) {
        if (marker.isRange()) {
            shown.append(marker);
            continue;
        }
        if (!showPageMarkers)
            continue;
        ++page;
        NuendoMarker copy = marker;
        copy.description =
            QStringLiteral("▸ ") + (marker.description.isEmpty()
                                        ? QStringLiteral("Page ") + QString::number(page)
                                        : marker.description);
        // Clearing display timing makes markerStartTimecode fall back to startMs and the model's
        // frame rate.
        copy.displayStartMs.reset();
        copy.displayEndMs.reset();
        copy.displayFrameRate.reset();
        shown.append(copy);
    }
    return shown;
}

// Linear scan; the first marker with a matching id wins.
std::optional<NuendoMarker> visibleMarker(const QList<NuendoMarker> &visible, const QString &id)
{
    for (const NuendoMarker &marker : visible) {
        if (marker.id() == id)
            return marker;
    }
    return std::nullopt;
}

QString markerStartTimecode(const NuendoMarker &marker, double modelFrameRate,
                            const NprParseResult *result)
{
    // Display start first, then the engine start, then 0 when neither is known.
    const qint64 startMs = marker.displayStartMs.value_or(marker.startMs.value_or(0));
    const double fps = marker.displayFrameRate.value_or(modelFrameRate);
    // When no frame-based timecode can be formed, the engine's own timecode text is shown.
    return exporting::NuendoSuggest::tcWithFrames(startMs, fps, projectDropFrame(result))
        .value_or(marker.tc);
}

QList<MarkerRow> displayRows(const QList<NuendoMarker> &visible, NuendoExportModel &model,
                             const NprParseResult *result)
{
    QList<MarkerRow> rows;
    rows.reserve(visible.size());
    // Numbering starts at 1 and advances only on range rows, so interleaved page rows leave the
    // range numbers unchanged.
    qsizetype number = 1;
    for (const NuendoMarker &marker : visible) {
        const QString id = marker.id();
        if (marker.isRange())
            rows.append(rangeRow(marker, id, number++, model, result));
        else
            rows.append(pageRow(marker, id, model, result));
    }
    return rows;
}

SelectedDetail selectedDetail(const QList<NuendoMarker> &visible,
                              const std::optional<QString> &selectedMarkerID,
                              NuendoExportModel &model, const NprParseResult *result)
{
    // A selection whose marker is no longer visible reads as no selection.
    const std::optional<NuendoMarker> marker =
        selectedMarkerID ? visibleMarker(visible, *selectedMarkerID) : std::nullopt;
    if (!marker)
        return {QStringLiteral("Select a marker to see its files…"), QString()};
    const QString id = marker->id();
    SelectedDetail detail;
    detail.video = heading(*marker, model, result);
    QString picture = pictureLine(*marker, id, model);
    // The pip note is appended for any present trim, zero included.
    if (marker->pipTrimMs)
        picture += u'\n' + pipNote(*marker->pipTrimMs);
    detail.audio = picture + u'\n' + audioLine(id, model);
    return detail;
}

QString markerLabel(const QList<NuendoMarker> &visible, const QString &id)
{
    const std::optional<NuendoMarker> marker = visibleMarker(visible, id);
    // Falls back to the id itself when the marker is not visible.
    return shownName(marker ? marker->description : id);
}

QString timecodeText(double seconds, double modelFrameRate, bool dropFrame)
{
    // Embedded start times come from files: anything that is not a plain time reads as none.
    constexpr double limitMs = 9.0e18;
    const double ms = seconds * 1000.0;
    if (!std::isfinite(ms) || std::fabs(ms) > limitMs)
        return QStringLiteral("—");
    const qint64 rounded = std::llround(ms);
    if (std::optional<QString> text =
            exporting::NuendoSuggest::tcWithFrames(rounded, modelFrameRate, dropFrame))
        return *text;
    // Truncated whole seconds as hh:mm:ss, e.g. 3725.9 gives "01:02:05".
    const qint64 s = qint64(std::trunc(seconds));
    return QString::asprintf("%02lld:%02lld:%02lld", s / 3600, s % 3600 / 60, s % 60);
}

ColoredText timecodeLine(const AudioSuggestion &suggestion, const NuendoMarker *marker,
                         double modelFrameRate, const NprParseResult *result)
{
    using ui::Caddora;
    // Without an embedded start there is nothing to compare.
    if (!suggestion.bwfStartSeconds)
        return {QStringLiteral("⏱ no embedded timecode"), Caddora::muted()};
    const double bwf = *suggestion.bwfStartSeconds;
    const QString file = timecodeText(bwf, modelFrameRate, projectDropFrame(result));
    // With no marker, or a marker without a start, the file is compared with time zero.
    const qint64 startMs = marker ? marker->startMs.value_or(0) : 0;
    const double delta = bwf - double(startMs) / 1000.0;
    // Within one second either way counts as lined up.
    if (std::fabs(delta) <= 1.0)
        return {QStringLiteral("⏱ ") + file + QStringLiteral(" — lines up with the marker"),
                Caddora::okTeal()};
    if (!marker) {
        return {QStringLiteral("⏱ file ") + file +
                    QString::asprintf(" · %+.0fs from marker", delta),
                Caddora::accentInk()};
    }
    const QString markerText = markerStartTimecode(*marker, modelFrameRate, result);
    // Example: file start 3605 s, marker at 3600000 ms gives delta +5 and "· +5s" in accent ink;
    // more than 60 s either way turns red.
    return {QStringLiteral("⏱ file ") + file + QStringLiteral(" · marker ") + markerText +
                QString::asprintf(" · %+.0fs", delta),
            std::fabs(delta) > 60 ? Caddora::errRed() : Caddora::accentInk()};
}

QList<NuendoMarker> visibleMarkers(const ExportTabContext &context)
{
    // Uses the tab's parse result and its page-marker switch.
    return visibleMarkers(context.parseResult(), context.state().showPageMarkers);
}

QList<NuendoMarker> tickedMarkers(const ExportTabContext &context)
{
    // Ticks are matched against the same visible list, so hidden page markers are never ticked in.
    return ExportPlan::tickedMarkers(visibleMarkers(context), context.state().checkedKeys);
}

QList<MarkerRow> displayRows(ExportTabContext &context)
{
    return displayRows(visibleMarkers(context), context.model(), context.parseResult());
}

} // namespace MarkerRows
} // namespace caddora::export_tab
