#pragma once

#include "StopToken.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace caddora::convert {

// What the conversion workflows ask ffmpeg before they convert, and the pure parsers of its
// error output. Probes never fail: any problem gives an absent result. A probe's process is
// never boxed for a stop; only its own stop token ends it.
class FFmpegProbes
{
public:
    struct VideoProbe
    {
        QList<qint64> videoIndexes;             // stream numbers of the video streams, as listed
        std::optional<qint64> firstRealIndex;   // first video stream that is no attached picture
        std::optional<qint64> firstRealOrdinal; // its position among the video streams, from 0
        bool operator==(const VideoProbe &) const = default;
    };

    struct TruePeakProbe
    {
        double truePeak = 0;          // dB as the meter's summary prints it; always finite
        std::optional<QString> codec; // the source's audio codec
        bool operator==(const TruePeakProbe &) const = default;
    };

    static constexpr std::chrono::milliseconds bextCheckTimeout{10000};

    // Whether this ffmpeg's WAV muxer offers "write_bext"; asked once per ffmpeg path for the
    // life of the process (false answers and time-outs are kept too).
    [[nodiscard]] static QCoro::Task<bool>
    supportsWriteBext(QString ffmpeg, std::chrono::milliseconds timeout = bextCheckTimeout);

    [[nodiscard]] static QCoro::Task<std::optional<TruePeakProbe>>
    probeTruePeak(QString ffmpeg, QString input, QPointer<StopToken> stop = {});
    [[nodiscard]] static std::optional<double> parseTruePeak(const QString &text);

    [[nodiscard]] static QCoro::Task<std::optional<QString>>
    probeAudioCodec(QString ffmpeg, QString input, QPointer<StopToken> stop = {});
    [[nodiscard]] static std::optional<QString> parseAudioCodec(const QString &text);

    [[nodiscard]] static QCoro::Task<std::optional<VideoProbe>>
    probeVideoStreams(QString ffmpeg, QString input, QPointer<StopToken> stop = {});
    [[nodiscard]] static std::optional<VideoProbe> parseVideoStreams(const QString &probeOutput);

    [[nodiscard]] static QCoro::Task<std::optional<qint64>>
    probeChannelCount(QString ffmpeg, QString input, QPointer<StopToken> stop = {});
    [[nodiscard]] static std::optional<qint64> parseChannelCount(const QString &probeOutput);

    // The first argument beginning with "0:v:" becomes "0:v:<videoIndex>"; the rest is copied.
    [[nodiscard]] static QStringList rewriteVideoMap(const QStringList &arguments,
                                                     qint64 videoIndex);

private:
    // One field of a stream line: a layout name of the table or "<n> channel(s)".
    [[nodiscard]] static std::optional<qint64> channelCount(const QString &descriptor);
};

} // namespace caddora::convert
