// The parse engine's answer on its way to export requests: decoded, handed to the export model as
// the Export tab hands it, and planned into requests, audio placements and picture windows, so
// that the sanitizers watch every sum and difference of the answer's times.
//
// Input: one byte of head plop (in steps of 40 frames), one byte choosing the WAV facts the
// audio placement sees, then the answer's body.

#include "FuzzSupport.h"

#include "APIError.h"
#include "ExportPlan.h"
#include "NprParseResult.h"
#include "NuendoExportModel.h"

#include <algorithm>

using namespace caddora;
using exporting::NprAudioEvent;
using exporting::NuendoExportModel;
using exporting::NuendoMarker;

namespace {

constexpr qint64 plopStepFrames = 40;
constexpr qint64 plopFramesLimit = 10000; // what the Export tab lets through
const QString absentWav = QStringLiteral("/nonexistent/master.wav");
const QString absentPicture = QStringLiteral("/nonexistent/picture.mov");

std::optional<exporting::NprParseResult> decoded(const QByteArray &body)
{
    try {
        return exporting::NprParseResult::decode(body);
    } catch (const core::APIError &error) {
        FUZZ_CHECK(error.asDecoding());
        return std::nullopt;
    }
}

// The WAV facts chosen by the input: a declared length and a time stamp near the marker.
exporting::NuendoSuggest::WavProbe probeFor(const NuendoMarker &marker, uint8_t choice)
{
    exporting::NuendoSuggest::WavProbe probe;
    const qint64 start = marker.startMs.value_or(0);
    const qint64 length = marker.endMs.value_or(start) - start;
    if (choice & 1)
        probe.durationMs = length * (choice >> 4) / 8;
    if (choice & 2)
        probe.bwfStart = double(start) / 1000.0 - double(choice >> 4);
    return probe;
}

// The marker's audio as the master-audio search records an event's file.
std::optional<NuendoExportModel::AudioSourceInfo> sourceFor(const NprAudioEvent &event)
{
    NuendoExportModel::AudioSourceInfo source;
    source.url = absentWav;
    source.trackName = event.trackName;
    source.timelineStartMs = event.startMs;
    source.timelineEndMs = event.endMs;
    source.sourceInMs = event.inMs;
    source.sourceOutMs = event.outMs;
    return source;
}

void checkPlan(const export_tab::ExportPlan::Plan &plan, qsizetype ticked)
{
    FUZZ_CHECK(plan.inputs.size() + plan.skippedBeforeStart == ticked);
    for (const exporting::NuendoRunner::ExportInput &input : plan.inputs) {
        if (input.segments.isEmpty())
            FUZZ_CHECK(input.videoOutMs > input.videoInMs);
        FUZZ_CHECK(!input.audioDurationMs || *input.audioDurationMs >= 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    fuzz::FuzzInput input(data, size);
    const qint64 plopFrames = std::min<qint64>(input.takeByte() * plopStepFrames, plopFramesLimit);
    const uint8_t wavChoice = input.takeByte();
    const std::optional<exporting::NprParseResult> result = decoded(input.takeRest());
    if (!result || !result->ok)
        return 0;

    NuendoExportModel model;
    model.setMarkers(result->markers.value_or(QList<NuendoMarker>()));
    model.setAudioEvents(result->audioEvents.value_or(QList<NprAudioEvent>()));
    model.setFrameRate(result->project ? result->project->frameRate : 23.976);
    model.setHeadPlopFrames(plopFrames);
    // Every range marker gets audio and a picture, so that every rule and sum is reached.
    const QList<NuendoMarker> ranges = result->rangeMarkers();
    QSet<QString> confirmed;
    for (const NuendoMarker &marker : ranges) {
        model.attach(absentWav, marker.id());
        model.attachVideo(absentPicture, marker.id());
        if (wavChoice & 4)
            confirmed.insert(marker.id());
    }
    model.setConfirmedTiming(confirmed);

    const export_tab::StemFunction stem = [](const NuendoMarker &marker,
                                             const std::optional<QString> &audio) {
        return export_tab::outputStem(marker, audio, export_tab::NameSource::marker,
                                      QString(), QString());
    };
    checkPlan(export_tab::ExportPlan::plan(ranges, model, stem), ranges.size());

    // The placements and windows of a picture the answer names and of the events' own files.
    const QList<NprAudioEvent> &events = model.audioEvents();
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        const NuendoMarker &marker = ranges[i];
        const qint64 markerStart = marker.startMs.value_or(0);
        const qint64 clipStart = std::max<qint64>(0, markerStart + model.headPlopMs());
        const qint64 clipEnd = marker.endMs.value_or(markerStart);
        const auto window = export_tab::ExportPlan::pictureWindow(
            NuendoExportModel::VideoResolution::Kind::parserExact, marker, clipStart, clipEnd);
        FUZZ_CHECK(window.outMs > window.inMs);
        const std::optional<NuendoExportModel::AudioSourceInfo> source =
            events.isEmpty() ? std::nullopt : sourceFor(events[i % events.size()]);
        const auto placement = export_tab::ExportPlan::placeAudio(
            absentWav, probeFor(marker, wavChoice), source, markerStart, clipStart, clipEnd,
            model.headPlopMs());
        FUZZ_CHECK(!placement.startMs || *placement.startMs >= 0);
        FUZZ_CHECK(!placement.durationMs || *placement.durationMs >= 0);
    }
    return 0;
}
