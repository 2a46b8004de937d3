/*
 * Turns the service's analysis report into the record types declared in the header, one decode()
 * per record, each reading its fields by their wire keys through the reader. The top-level decode
 * reads the nested objects and arrays through the reader's record and list calls, typed with the
 * records below. Each decode builds its aggregate in a single designated-initializer expression,
 * so a read that throws leaves no partly filled record behind.
 */
#include "AnalysisPayload.h"

#include "RecordReader.h"

namespace caddora::core {

AnalysisFileInfo AnalysisFileInfo::decode(const RecordReader &r)
{
    // The key string must match the service's key, not the C++ field name; renaming a field does
    // not change what is read.
    return {.name = r.text(QStringLiteral("name"))};
}

AnalysisEngineInfo AnalysisEngineInfo::decode(const RecordReader &r)
{
    return {
        .ffprobe = r.text(QStringLiteral("ffprobe")),
        .ffmpeg = r.text(QStringLiteral("ffmpeg")),
        .measurementBackend = r.text(QStringLiteral("measurementBackend")),
    };
}

AnalysisContainer AnalysisContainer::decode(const RecordReader &r)
{
    // Designated initializers must follow the field order declared in AnalysisContainer, so
    // reordering the header's fields means reordering these lines. The reads also run in this
    // order, so with two bad fields the one listed first decides the error.
    return {
        .formatName = r.text(QStringLiteral("formatName")),
        .formatLongName = r.text(QStringLiteral("formatLongName")),
        .displayName = r.text(QStringLiteral("displayName")),
        .durationSec = r.looseDouble(QStringLiteral("durationSec")),
        .durationHms = r.text(QStringLiteral("durationHms")),
        .bitRateBps = r.looseDouble(QStringLiteral("bitRateBps")),
        .sizeBytes = r.looseDouble(QStringLiteral("sizeBytes")),
        .nbStreams = r.looseInt(QStringLiteral("nbStreams")),
        .probeScore = r.looseDouble(QStringLiteral("probeScore")),
        .tags = r.tags(QStringLiteral("tags")),
    };
}

AnalysisStream AnalysisStream::decode(const RecordReader &r)
{
    // The reader call that fills a field follows its declared type: text for strings, looseDouble
    // and looseInt for the tolerant numbers, tags for tag maps.
    return {
        .index = r.looseInt(QStringLiteral("index")),
        .codecType = r.text(QStringLiteral("codecType")),
        .codecName = r.text(QStringLiteral("codecName")),
        .codecLongName = r.text(QStringLiteral("codecLongName")),
        .codecTagString = r.text(QStringLiteral("codecTagString")),
        .sampleRateHz = r.looseDouble(QStringLiteral("sampleRateHz")),
        .channels = r.looseInt(QStringLiteral("channels")),
        .channelLayout = r.text(QStringLiteral("channelLayout")),
        .sampleFmt = r.text(QStringLiteral("sampleFmt")),
        .bitsPerSample = r.looseInt(QStringLiteral("bitsPerSample")),
        .bitsPerRawSample = r.looseInt(QStringLiteral("bitsPerRawSample")),
        .bitDepth = r.looseInt(QStringLiteral("bitDepth")),
        .bitRateBps = r.looseDouble(QStringLiteral("bitRateBps")),
        .effectiveBitRateBps = r.looseDouble(QStringLiteral("effectiveBitRateBps")),
        .durationSec = r.looseDouble(QStringLiteral("durationSec")),
        .durationHms = r.text(QStringLiteral("durationHms")),
        .language = r.text(QStringLiteral("language")),
        .title = r.text(QStringLiteral("title")),
        .tags = r.tags(QStringLiteral("tags")),
    };
}

AnalysisChapter AnalysisChapter::decode(const RecordReader &r)
{
    // Start and end are read both as seconds and as ready-made text; the two forms are never
    // compared.
    return {
        .id = r.looseInt(QStringLiteral("id")),
        .startSec = r.looseDouble(QStringLiteral("startSec")),
        .endSec = r.looseDouble(QStringLiteral("endSec")),
        .startHms = r.text(QStringLiteral("startHms")),
        .endHms = r.text(QStringLiteral("endHms")),
        .title = r.text(QStringLiteral("title")),
    };
}

AnalysisLevels AnalysisLevels::decode(const RecordReader &r)
{
    // A strict read that throws here propagates through AnalysisPayload::decode, which has no
    // handler, so the whole report fails rather than only its levels.
    return {
        .peakDbfs = r.number(QStringLiteral("peakDbfs")),
        .astatsPeakDbfs = r.number(QStringLiteral("astatsPeakDbfs")),
        .rmsDbfs = r.number(QStringLiteral("rmsDbfs")),
        .noiseFloorDbfs = r.number(QStringLiteral("noiseFloorDbfs")),
        .flatFactor = r.number(QStringLiteral("flatFactor")),
        .peakCount = r.looseInt(QStringLiteral("peakCount")),
        .sampleCount = r.looseInt(QStringLiteral("sampleCount")),
    };
}

AnalysisLoudness AnalysisLoudness::decode(const RecordReader &r)
{
    return {
        .integratedLufs = r.number(QStringLiteral("integratedLufs")),
        .thresholdLufs = r.number(QStringLiteral("thresholdLufs")),
        .lraLu = r.number(QStringLiteral("lraLu")),
        .lraLowLufs = r.number(QStringLiteral("lraLowLufs")),
        .lraHighLufs = r.number(QStringLiteral("lraHighLufs")),
        .truePeakDbfs = r.number(QStringLiteral("truePeakDbfs")),
        .maxShortTermLufs = r.number(QStringLiteral("maxShortTermLufs")),
        .maxMomentaryLufs = r.number(QStringLiteral("maxMomentaryLufs")),
    };
}

AnalysisPayload AnalysisPayload::decode(const RecordReader &r)
{
    // audioStreams and otherStreams are decoded with the same AnalysisStream record, so a field
    // added for one list is read for both.
    return {
        .workflow = r.text(QStringLiteral("workflow")),
        .generatedAt = r.text(QStringLiteral("generatedAt")),
        .file = r.record<AnalysisFileInfo>(QStringLiteral("file")),
        .engine = r.record<AnalysisEngineInfo>(QStringLiteral("engine")),
        .container = r.record<AnalysisContainer>(QStringLiteral("container")),
        .audioStreams = r.list<AnalysisStream>(QStringLiteral("audioStreams")),
        .otherStreams = r.list<AnalysisStream>(QStringLiteral("otherStreams")),
        .chapters = r.list<AnalysisChapter>(QStringLiteral("chapters")),
        .levels = r.record<AnalysisLevels>(QStringLiteral("levels")),
        .loudness = r.record<AnalysisLoudness>(QStringLiteral("loudness")),
    };
}

} // namespace caddora::core
