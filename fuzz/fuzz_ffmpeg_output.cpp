// ffmpeg's error output (the probes' stream lines, the meter's summary, a failure's reason) and
// a downloaded checksum file: whatever the text, the parsers answer within their promises.

#include "FuzzSupport.h"

#include "FFmpegLocator.h"
#include "FFmpegProbes.h"
#include "FFmpegProcess.h"
#include "StderrTail.h"
#include "Utf8StreamDecoder.h"

#include <cmath>

using namespace caddora::convert;

namespace {

// The output as the process layer keeps it: decoded as it arrives in chunks of the sizes the
// input's first byte picks, and cut to the tail.
QString keptOutput(caddora::fuzz::FuzzInput &input)
{
    const int chunk = 1 + input.takeByte() % 64;
    const QByteArray bytes = input.takeRest();
    Utf8StreamDecoder decoder;
    StderrTail tail;
    for (qsizetype at = 0; at < bytes.size(); at += chunk)
        tail.append(decoder.decode(bytes.mid(at, chunk)));
    tail.append(decoder.finish());
    return tail.text();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    caddora::fuzz::FuzzInput input(data, size);
    const QString text = keptOutput(input);

    if (const std::optional<double> peak = FFmpegProbes::parseTruePeak(text))
        FUZZ_CHECK(!std::isnan(*peak));
    if (const std::optional<QString> codec = FFmpegProbes::parseAudioCodec(text))
        FUZZ_CHECK(!codec->isEmpty() && !codec->contains(u' ') && !codec->contains(u','));
    if (const auto video = FFmpegProbes::parseVideoStreams(text)) {
        FUZZ_CHECK(!video->videoIndexes.isEmpty());
        FUZZ_CHECK(video->firstRealIndex.has_value() == video->firstRealOrdinal.has_value());
        if (video->firstRealOrdinal) {
            FUZZ_CHECK(*video->firstRealOrdinal < video->videoIndexes.size());
            FUZZ_CHECK(video->videoIndexes[*video->firstRealOrdinal] == *video->firstRealIndex);
        }
        for (qint64 index : video->videoIndexes)
            FUZZ_CHECK(index >= 0);
    }
    if (const std::optional<qint64> channels = FFmpegProbes::parseChannelCount(text))
        FUZZ_CHECK(*channels >= 0);
    FUZZ_CHECK(summarise(text).size() <= 2 * 220);

    const QString checksum = FFmpegLocator::parseChecksum(text);
    FUZZ_CHECK(checksum.isEmpty() || checksum.size() >= 64);
    for (QChar c : checksum)
        FUZZ_CHECK((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'));
    return 0;
}
