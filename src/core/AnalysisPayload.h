/*
 * Declares the plain aggregate records of one analysis report, with file, engine, container,
 * stream, chapter, level and loudness records nested under AnalysisPayload. Every field is an
 * optional, and each record pairs a defaulted equality with a static decode that takes a
 * RecordReader, so the records do nothing beyond being read and compared.
 */
#pragma once

#include "LooseValues.h"

#include <QList>
#include <QString>

#include <optional>

namespace caddora::core {

// A forward declaration is enough because decode() takes the reader only by reference; the source
// file includes RecordReader.h itself.
class RecordReader;

// The analysis report of one audio file as the service answers it. Every field may be
// absent; each record's decode() reads it leniently (see RecordReader and LooseValues) and
// throws APIError::decoding for a strict field of the wrong kind.

struct AnalysisFileInfo
{
    std::optional<QString> name;

    // The defaulted comparison checks each optional member in turn, so an absent field and a
    // present one never compare equal.
    bool operator==(const AnalysisFileInfo &) const = default;
    [[nodiscard]] static AnalysisFileInfo decode(const RecordReader &reader);
};

// The service's measuring tools.
struct AnalysisEngineInfo
{
    std::optional<QString> ffprobe;
    std::optional<QString> ffmpeg;
    std::optional<QString> measurementBackend;

    bool operator==(const AnalysisEngineInfo &) const = default;
    [[nodiscard]] static AnalysisEngineInfo decode(const RecordReader &reader);
};

struct AnalysisContainer
{
    std::optional<QString> formatName;
    std::optional<QString> formatLongName;
    std::optional<QString> displayName;
    // The duration appears both as a tolerant number and as preformatted text, filled
    // independently.
    std::optional<LooseDouble> durationSec;
    std::optional<QString> durationHms;
    std::optional<LooseDouble> bitRateBps;
    std::optional<LooseDouble> sizeBytes;
    std::optional<LooseInt> nbStreams;
    std::optional<LooseDouble> probeScore;
    std::optional<LooseTags> tags;

    bool operator==(const AnalysisContainer &) const = default;
    [[nodiscard]] static AnalysisContainer decode(const RecordReader &reader);
};

// One stream; the same record serves audio and other streams.
struct AnalysisStream
{
    // Fields are declared in the order AnalysisStream::decode initializes them; designated
    // initializers require that order, so a new field must go in the same position in both files.
    std::optional<LooseInt> index;
    std::optional<QString> codecType;
    std::optional<QString> codecName;
    std::optional<QString> codecLongName;
    std::optional<QString> codecTagString;
    std::optional<LooseDouble> sampleRateHz;
    std::optional<LooseInt> channels;
    std::optional<QString> channelLayout;
    std::optional<QString> sampleFmt;
    // Three separate bit counts are kept as reported; none is derived from another.
    std::optional<LooseInt> bitsPerSample;
    std::optional<LooseInt> bitsPerRawSample;
    std::optional<LooseInt> bitDepth;
    std::optional<LooseDouble> bitRateBps;
    std::optional<LooseDouble> effectiveBitRateBps;
    std::optional<LooseDouble> durationSec;
    std::optional<QString> durationHms;
    std::optional<QString> language;
    std::optional<QString> title;
    std::optional<LooseTags> tags;

    bool operator==(const AnalysisStream &) const = default;
    [[nodiscard]] static AnalysisStream decode(const RecordReader &reader);
};

struct AnalysisChapter
{
    std::optional<LooseInt> id;
    std::optional<LooseDouble> startSec;
    std::optional<LooseDouble> endSec;
    std::optional<QString> startHms;
    std::optional<QString> endHms;
    std::optional<QString> title;

    bool operator==(const AnalysisChapter &) const = default;
    [[nodiscard]] static AnalysisChapter decode(const RecordReader &reader);
};

// Signal levels in dBFS; the measures are strict numbers, the counts tolerant.
struct AnalysisLevels
{
    // Plain doubles, unlike the Loose types used elsewhere, so these fields are read with the
    // reader's strict number call.
    std::optional<double> peakDbfs;
    std::optional<double> astatsPeakDbfs;
    std::optional<double> rmsDbfs;
    std::optional<double> noiseFloorDbfs;
    std::optional<double> flatFactor;
    std::optional<LooseInt> peakCount;
    std::optional<LooseInt> sampleCount;

    bool operator==(const AnalysisLevels &) const = default;
    [[nodiscard]] static AnalysisLevels decode(const RecordReader &reader);
};

// EBU R128 loudness; all strict numbers (LUFS, LU, dBFS).
struct AnalysisLoudness
{
    std::optional<double> integratedLufs;
    std::optional<double> thresholdLufs;
    std::optional<double> lraLu;
    std::optional<double> lraLowLufs;
    std::optional<double> lraHighLufs;
    std::optional<double> truePeakDbfs;
    std::optional<double> maxShortTermLufs;
    std::optional<double> maxMomentaryLufs;

    bool operator==(const AnalysisLoudness &) const = default;
    [[nodiscard]] static AnalysisLoudness decode(const RecordReader &reader);
};

// The top-level record; its nested blocks are optional too, so a report may lack any of them.
struct AnalysisPayload
{
    std::optional<QString> workflow;
    std::optional<QString> generatedAt;
    std::optional<AnalysisFileInfo> file;
    std::optional<AnalysisEngineInfo> engine;
    std::optional<AnalysisContainer> container;
    // Lists compare element by element in order, so the same streams in a different order make two
    // payloads unequal.
    std::optional<QList<AnalysisStream>> audioStreams;
    std::optional<QList<AnalysisStream>> otherStreams;
    std::optional<QList<AnalysisChapter>> chapters;
    std::optional<AnalysisLevels> levels;
    std::optional<AnalysisLoudness> loudness;

    bool operator==(const AnalysisPayload &) const = default;
    [[nodiscard]] static AnalysisPayload decode(const RecordReader &reader);
};

} // namespace caddora::core
