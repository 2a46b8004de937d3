/*
 * Turns ticked markers into runner requests and derives the export button's and the status row's
 * text from ActionFacts. plan walks the ticked markers in order: it holds back a marker whose
 * picture timing is unconfirmed, places its WAV with placeAudio, holds it back when its video,
 * audio or a segment's picture is missing, and otherwise fills one ExportInput with the clip
 * times, the picture window and the audio window. Every marker held back adds a log line and
 * counts toward skippedBeforeStart, which the notices report. The model is queried throughout, so
 * a plan reflects its caches and name index at the time it is built.
 */
#include "ExportPlan.h"

#include "NuendoSuggest.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace caddora::export_tab::ExportPlan {

using exporting::NuendoEngineManager;
using exporting::NuendoExportModel;
using exporting::NuendoMarker;
using exporting::NuendoRunner;
namespace NuendoSuggest = exporting::NuendoSuggest;

namespace {

// The values one marker's rules and request are worked out from. Times in milliseconds.
struct MarkerTimes
{
    // The marker's start on the timeline; a missing start counts as 0.
    qint64 markerStart = 0;
    qint64 clipStart = 0;
    qint64 clipEnd = 0;
    // The model's head plop length, added to the start so the clip skips it.
    qint64 plop = 0;
};

MarkerTimes timesOf(const NuendoMarker &marker, qint64 plopMs)
{
    MarkerTimes times;
    times.markerStart = marker.startMs.value_or(0);
    // A marker with no end is a point: its clip ends where it starts.
    times.clipEnd = marker.endMs.value_or(times.markerStart);
    times.plop = plopMs;
    // The clip begins after the plop; its end stays where the marker ends.
    times.clipStart = std::max<qint64>(0, times.markerStart + plopMs);
    return times;
}

std::optional<QString> segmentFile(NuendoExportModel &model,
                                   const exporting::NprVideoSegment &segment)
{
    // A segment with no video name, or with the name "clip", resolves to no file of its own.
    if (!segment.video || *segment.video == u"clip")
        return std::nullopt;
    // Also nullopt when the model cannot resolve the name.
    return model.localVideoURL(*segment.video);
}

// The log line of the first segment whose picture cannot be found; none when all are there.
std::optional<QString> missingSegment(NuendoExportModel &model, const NuendoMarker &marker)
{
    // Only called for segmented markers, so segments is present.
    for (const exporting::NprVideoSegment &segment : *marker.segments) {
        if (!segmentFile(model, segment))
            return QStringLiteral("Segment source missing: ") + segment.video.value_or("?") +
                   QStringLiteral(" — skipped.");
    }
    return std::nullopt;
}

// Why a marker is held back after its audio is placed (rules 2 to 5); none when it goes ahead.
std::optional<QString> heldBack(NuendoExportModel &model, const NuendoMarker &marker,
                                const std::optional<QString> &audioFile)
{
    const QString &name = marker.description;
    // A plain marker needs a resolved video first, then audio; a segmented one needs audio first,
    // then a picture for every segment.
    if (!isSegmented(marker)) {
        if (!model.videoResolution(marker.id()))
            return QStringLiteral("No local video file for ") + name + QStringLiteral(" (") +
                   marker.video.value_or(QStringLiteral("no match")) +
                   QStringLiteral(") — skipped.");
        if (!audioFile)
            return QStringLiteral("No audio for ") + name +
                   QStringLiteral(" — skipped. Attach a WAV or run Find Missing Audio.");
        return std::nullopt;
    }
    if (!audioFile)
        return QStringLiteral("Segmented export for ") + name +
               QStringLiteral(" needs attached audio — skipped.");
    return missingSegment(model, marker);
}

void setPicture(NuendoRunner::ExportInput &input, NuendoExportModel &model,
                const NuendoMarker &marker, const MarkerTimes &times)
{
    if (isSegmented(marker)) {
        // An unresolved segment would get an empty URL, but heldBack has already rejected markers
        // with a missing segment picture.
        for (const exporting::NprVideoSegment &segment : *marker.segments)
            input.segments << NuendoRunner::Segment{segmentFile(model, segment).value_or(QString()),
                                                    segment.inMs, segment.outMs,
                                                    segment.durationMs};
        // The first segment also fills the single-picture fields; segmented markers have more than
        // one segment.
        const NuendoRunner::Segment &first = input.segments.constFirst();
        input.videoURL = first.videoURL;
        input.videoInMs = first.inMs;
        input.videoOutMs = first.outMs;
        return;
    }
    // heldBack has already required a resolution for a plain marker, so plan only gets here with
    // one.
    const auto resolution = model.videoResolution(marker.id());
    const PictureWindow window =
        pictureWindow(resolution->kind, marker, times.clipStart, times.clipEnd);
    input.videoURL = resolution->url;
    input.videoInMs = window.inMs;
    input.videoOutMs = window.outMs;
}

// The picture file a marker's clip is cut from (the first segment's for a segmented marker).
std::optional<QString> pictureFile(NuendoExportModel &model, const NuendoMarker &marker)
{
    // Segments are not empty here, since isSegmented requires more than one.
    if (isSegmented(marker))
        return segmentFile(model, marker.segments->constFirst());
    if (const auto resolution = model.videoResolution(marker.id()))
        return resolution->url;
    return std::nullopt;
}

} // namespace

QList<NuendoMarker> tickedMarkers(const QList<NuendoMarker> &visible,
                                  const QSet<QString> &checkedKeys)
{
    // Keeps the visible order; a checked key with no visible marker is ignored.
    QList<NuendoMarker> ticked;
    for (const NuendoMarker &marker : visible) {
        if (checkedKeys.contains(marker.id()))
            ticked << marker;
    }
    return ticked;
}

bool canExport(const ActionFacts &facts)
{
    // Needs ticks, a parsed project, and neither a running nor a pending export.
    return facts.checkedCount > 0 && facts.engine.is<NuendoEngineManager::State::Done>() &&
           !facts.running && !facts.busy;
}

bool canStop(const ActionFacts &facts)
{
    return facts.running;
}

QString exportLabel(const ActionFacts &facts)
{
    // The order decides: a running export shows Stop even while busy, and parsing outranks the
    // tick count.
    if (facts.running)
        return QStringLiteral("Stop");
    if (facts.busy)
        return QStringLiteral("Exporting…");
    if (facts.engine.is<NuendoEngineManager::State::Parsing>())
        return QStringLiteral("Opening project…");
    // With 3 ticked this reads "Export Ticked Markers (3)".
    if (facts.hasProject && facts.checkedCount > 0)
        return QStringLiteral("Export Ticked Markers (") + QString::number(facts.checkedCount) +
               u')';
    if (facts.hasProject)
        return QStringLiteral("Tick markers above to export");
    return QStringLiteral("Export Ticked Markers");
}

QString statusText(const ActionFacts &facts)
{
    // Parsing comes first, then progress, then scanning, then the ready count.
    if (facts.engine.is<NuendoEngineManager::State::Parsing>())
        return QStringLiteral("Uploading to the VPS engine…");
    if (facts.running)
        return facts.progressText;
    if (facts.scanning)
        return QStringLiteral("Matching WAVs against markers…");
    // 12 range markers and 3 ticked read "Ready — 12 markers, 3 ticked."
    if (facts.engine.is<NuendoEngineManager::State::Done>())
        return QStringLiteral("Ready — ") + QString::number(facts.visibleRangeCount) +
               QStringLiteral(" markers, ") + QString::number(facts.checkedCount) +
               QStringLiteral(" ticked.");
    // A failed engine state shows its message; other states fall through to "Ready.".
    if (const QString *message = facts.engine.failedMessage())
        return *message;
    return QStringLiteral("Ready.");
}

bool showsProgress(const ActionFacts &facts)
{
    // Busy also covers the wait for the name index and the usage reports after the runner ends.
    return facts.engine.is<NuendoEngineManager::State::Parsing>() || facts.running ||
           facts.busy || facts.scanning;
}

AudioPlacement placeAudio(const QString &wav, const NuendoSuggest::WavProbe &probe,
                          const std::optional<NuendoExportModel::AudioSourceInfo> &source,
                          qint64 markerStartMs, qint64 clipStartMs, qint64 clipEndMs, qint64 plopMs)
{
    AudioPlacement placement;
    // The probed length is kept even when no offset can be worked out.
    placement.originalDurationMs = probe.durationMs;

    std::optional<qint64> offset;
    // The event's own placement applies only to the same file, not a rendered-mix fallback, and
    // only with both timeline start and source in known: source in 5000, timeline start 60000 and
    // clip start 62000 give an offset of 7000.
    if (source && source->url == wav && !source->isRenderedMixFallback &&
        source->timelineStartMs && source->sourceInMs) {
        // The event's own file: its in point plus how far the clip starts into the event.
        offset = std::max<qint64>(0, *source->sourceInMs + clipStartMs - *source->timelineStartMs);
    } else if (!probe.bwfStart) {
        // Without bwfStart only the plop is skipped; with no plop the offset stays unset.
        if (plopMs >= 1)
            offset = plopMs;
    } else if (plopMs >= 1 && *probe.bwfStart <= 0) {
        // A bwfStart at or before zero, with a plop, also just skips the plop.
        offset = plopMs;
    } else {
        // Otherwise the timecode, the marker start and the plop give the offset through
        // contentStartMs.
        offset = NuendoSuggest::contentStartMs(*probe.bwfStart, markerStartMs, plopMs);
    }
    placement.startMs = offset;

    const std::optional<qint64> length = probe.durationMs;
    // An unknown or non-positive length leaves the duration unset and keeps only the start offset.
    if (!length || *length <= 0)
        return placement;
    // No offset: the whole file plays.
    if (!offset) {
        placement.durationMs = *length;
    } else if (*offset >= *length - 100) {
        placement.logLine = QStringLiteral("Audio timecode places the marker outside the chosen "
                                           "WAV — starting the file from the beginning.") +
                            QStringLiteral(" (") + QFileInfo(wav).fileName() + u')';
        placement.startMs = 0;
        placement.durationMs = *length;
    } else {
        // Length 30000 with offset 7000 gives 23000.
        placement.durationMs = std::max<qint64>(0, *length - *offset);
    }
    // A spot master ends soon after its marker and plays to its end under the held last frame;
    // the rest of a longer recording is the next scene's sound, not this clip's.
    const qint64 markerLength = clipEndMs - clipStartMs;
    // A duration longer than the marker plus spotMasterTailMs is cut to the marker's length; a
    // shorter tail is kept whole, and point markers (length 0) are never cut.
    if (markerLength > 0 && *placement.durationMs > markerLength + spotMasterTailMs)
        placement.durationMs = markerLength;
    return placement;
}

PictureWindow pictureWindow(NuendoExportModel::VideoResolution::Kind kind,
                            const NuendoMarker &marker, qint64 clipStartMs, qint64 clipEndMs)
{
    // At least 1 ms, so a point marker still gets a window.
    const qint64 length = std::max<qint64>(1, clipEndMs - clipStartMs);
    // Only a parserExact resolution uses the marker's own in and out; any other file is cut from
    // its start, so clip 12000 to 22000 gives 0 to 10000.
    if (kind != NuendoExportModel::VideoResolution::Kind::parserExact)
        return {0, length};
    PictureWindow window;
    window.inMs = std::max<qint64>(0, marker.videoInMs.value_or(0));
    // A missing out point is the in point plus the clip length.
    window.outMs = marker.videoOutMs.value_or(window.inMs + length);
    // An out at or before the in becomes in + 1, so the window is never empty.
    if (window.outMs <= window.inMs)
        window.outMs = window.inMs + 1;
    return window;
}

bool isSegmented(const NuendoMarker &marker)
{
    // A single segment counts as a plain marker and goes through videoResolution.
    return marker.segments && marker.segments->size() > 1;
}

bool timingNeedsReview(const NuendoMarker &marker)
{
    // A trim of zero or less flags the marker; a missing trim does not.
    return marker.pipTrimMs && *marker.pipTrimMs <= 0;
}

bool timingUnconfirmed(const NuendoExportModel &model, const NuendoMarker &marker)
{
    // The model's set of confirmed ids clears the flag.
    return timingNeedsReview(marker) && !model.confirmedTiming().contains(marker.id());
}

QString pictureExtension(NuendoExportModel &model, const NuendoMarker &marker)
{
    if (const std::optional<QString> file = pictureFile(model, marker))
        return QFileInfo(*file).suffix();
    // "mov" when no picture file resolves.
    return QStringLiteral("mov");
}

std::optional<QString> outputFolder(const std::optional<QString> &outputDir,
                                    const std::optional<QString> &projectURL)
{
    if (outputDir)
        return outputDir;
    // A project at "/p/Show.npr" gives "/p/EXPORTS".
    if (projectURL)
        return QFileInfo(*projectURL).dir().filePath(QStringLiteral("EXPORTS"));
    return std::nullopt;
}

Plan plan(const QList<NuendoMarker> &ticked, NuendoExportModel &model, const StemFunction &stem)
{
    Plan result;
    // Each marker held back counts once and logs why.
    const auto holdBack = [&](const QString &line) {
        ++result.skippedBeforeStart;
        result.logLines << line;
    };
    for (const NuendoMarker &marker : ticked) {
        const QString id = marker.id();
        // Checked before anything else, so an unconfirmed marker logs only this reason.
        if (timingUnconfirmed(model, marker)) {
            holdBack(QStringLiteral("Picture timing needs review for ") + marker.description +
                     QStringLiteral(" — confirm it in Preflight."));
            continue;
        }
        const MarkerTimes times = timesOf(marker, model.headPlopMs());
        const std::optional<QString> audioFile = model.audioSource(id);
        AudioPlacement audio;
        // Audio is placed before the hold-back checks, so its log line can appear for a marker
        // that is skipped afterwards.
        if (audioFile) {
            const auto source = model.audioSources().constFind(id);
            // The marker's source entry, when there is one, lets placeAudio use the event's own
            // offset.
            audio = placeAudio(*audioFile, NuendoSuggest::probeWav(*audioFile),
                               source == model.audioSources().cend() ? std::nullopt
                                                                     : std::make_optional(*source),
                               times.markerStart, times.clipStart, times.clipEnd, times.plop);
            if (audio.logLine)
                result.logLines << *audio.logLine;
        }
        if (const std::optional<QString> reason = heldBack(model, marker, audioFile)) {
            holdBack(*reason);
            continue;
        }
        NuendoRunner::ExportInput input;
        input.markerID = id;
        input.markerLabel = marker.description;
        // Uses the naming options the closure copied when stemFor was called.
        input.outputStem = stem(marker, audioFile);
        input.startMs = times.clipStart;
        input.endMs = times.clipEnd;
        setPicture(input, model, marker, times);
        input.audioURL = audioFile;
        // All three audio fields stay unset when there is no audio.
        input.audioStartMs = audio.startMs;
        input.audioDurationMs = audio.durationMs;
        input.audioOriginalDurationMs = audio.originalDurationMs;
        // A missing snapped counts as false.
        input.snapped = marker.snapped.value_or(false);
        result.inputs << input;
    }
    return result;
}

QString nothingToExportNotice(qint64 skippedBeforeStart)
{
    // The notice is the log line plus a pointer to the log.
    return nothingToExportLine(skippedBeforeStart) + QStringLiteral(" See log for why.");
}

QString nothingToExportLine(qint64 skippedBeforeStart)
{
    return QStringLiteral("Nothing to export — ") + QString::number(skippedBeforeStart) +
           QStringLiteral(" marker(s) skipped.");
}

QString finishedNotice(const NuendoRunner::ExportOutcome &outcome, qint64 skippedBeforeStart)
{
    // Parts appear in a fixed order and only when non-zero: 4 done and 1 failed gives "Export
    // finished — 4 done, 1 failed."
    QString notice = QStringLiteral("Export finished — ") + QString::number(outcome.exported) +
                     QStringLiteral(" done");
    if (!outcome.qcWarnings.isEmpty())
        notice += QStringLiteral(", ") + QString::number(outcome.qcWarnings.size()) +
                  QStringLiteral(" QC warning(s) — see log");
    if (!outcome.skipped.isEmpty())
        notice += QStringLiteral(", ") + QString::number(outcome.skipped.size()) +
                  QStringLiteral(" skipped");
    if (skippedBeforeStart > 0)
        notice += QStringLiteral(", ") + QString::number(skippedBeforeStart) +
                  QStringLiteral(" missing before start");
    if (!outcome.failed.isEmpty())
        notice += QStringLiteral(", ") + QString::number(outcome.failed.size()) +
                  QStringLiteral(" failed");
    return notice + u'.';
}

} // namespace caddora::export_tab::ExportPlan
