#include "MediaDuration.h"

#include <QFile>
#include <QLibrary>

#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace caddora::exporting::MediaDuration {

namespace {

// libavformat is loaded on first use: linked, it would load its many codec libraries at every
// start of the application, which delays the first window.
struct Library
{
    decltype(&avformat_open_input) openInput = nullptr;
    decltype(&avformat_find_stream_info) findStreamInfo = nullptr;
    decltype(&avformat_close_input) closeInput = nullptr;

    [[nodiscard]] bool isLoaded() const { return openInput && findStreamInfo && closeInput; }
};

template <typename Function> Function resolve(QLibrary &library, const char *name)
{
    return reinterpret_cast<Function>(library.resolve(name));
}

const Library &library()
{
    static const Library loaded = [] {
        Library functions;
        // The versions of the headers built against: the same interface.
        QLibrary util(QStringLiteral("avutil"), LIBAVUTIL_VERSION_MAJOR);
        QLibrary format(QStringLiteral("avformat"), LIBAVFORMAT_VERSION_MAJOR);
        if (!util.load() || !format.load())
            return functions;
        // A file that is not media is an expected answer here, not something to print.
        if (const auto setLevel = resolve<decltype(&av_log_set_level)>(util, "av_log_set_level"))
            setLevel(AV_LOG_QUIET);
        functions.openInput =
            resolve<decltype(&avformat_open_input)>(format, "avformat_open_input");
        functions.findStreamInfo =
            resolve<decltype(&avformat_find_stream_info)>(format, "avformat_find_stream_info");
        functions.closeInput =
            resolve<decltype(&avformat_close_input)>(format, "avformat_close_input");
        return functions;
    }();
    return loaded;
}

} // namespace

std::optional<qint64> readMs(const QString &path)
{
    const Library &av = library();
    if (!av.isLoaded())
        return std::nullopt;
    AVFormatContext *context = nullptr;
    if (av.openInput(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    // Containers that declare no length in their header are measured from their streams.
    if (context->duration == AV_NOPTS_VALUE || context->duration <= 0)
        av.findStreamInfo(context, nullptr);
    const int64_t duration = context->duration;
    av.closeInput(&context);
    if (duration == AV_NOPTS_VALUE || duration <= 0)
        return std::nullopt;
    const double seconds = double(duration) / AV_TIME_BASE;
    if (!std::isfinite(seconds) || seconds <= 0)
        return std::nullopt;
    return qint64(std::round(seconds * 1000.0));
}

} // namespace caddora::exporting::MediaDuration
