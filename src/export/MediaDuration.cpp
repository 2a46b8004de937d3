#include "MediaDuration.h"

#include <QFile>

#include <cmath>
#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace caddora::exporting::MediaDuration {

std::optional<qint64> readMs(const QString &path)
{
    // A file that is not media is an expected answer here, not something to print.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });

    AVFormatContext *context = nullptr;
    if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    // Containers that declare no length in their header are measured from their streams.
    if (context->duration == AV_NOPTS_VALUE || context->duration <= 0)
        avformat_find_stream_info(context, nullptr);
    const int64_t duration = context->duration;
    avformat_close_input(&context);
    if (duration == AV_NOPTS_VALUE || duration <= 0)
        return std::nullopt;
    const double seconds = double(duration) / AV_TIME_BASE;
    if (!std::isfinite(seconds) || seconds <= 0)
        return std::nullopt;
    return qint64(std::round(seconds * 1000.0));
}

} // namespace caddora::exporting::MediaDuration
