#include "NuendoSuggest.h"

#include "NumberText.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cmath>

namespace caddora::exporting::NuendoSuggest {

namespace {

using core::NumberText::fixed;

constexpr int terminateGraceMs = 2000;

// Strict UTF-8: output that does not decode counts as empty text.
QString utf8OrEmpty(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

void stop(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(terminateGraceMs)) {
        process.kill();
        process.waitForFinished(-1);
    }
}

// The distance from a time stamp x (seconds after some reference) to the nearest whole hour:
// time stamps are compared modulo hours.
double fromNearestHour(double x)
{
    return std::round(x / 3600.0) * 3600.0 - x;
}

QString dropFrameTimecode(qint64 ms, double fps)
{
    // Drop frame is the NTSC rate n × 1000/1001; frame numbers are skipped at the start of every
    // minute but each tenth, two at 30 frames a second (four at 60).
    const qint64 n = qint64(std::round(fps));
    const qint64 drop = qint64(std::round(double(n) * 0.0666666));
    const qint64 frames = ms * n / 1001;
    const qint64 perTenMinutes = n * 600 - drop * 9;
    const qint64 perMinute = n * 60 - drop;
    const qint64 tens = frames / perTenMinutes;
    const qint64 rest = frames % perTenMinutes;
    qint64 numbered = frames + 9 * drop * tens;
    if (rest > drop)
        numbered += drop * ((rest - drop) / perMinute);
    return QString::asprintf("%02lld:%02lld:%02lld;%02lld", numbered / (n * 3600),
                             numbered / (n * 60) % 60, numbered / n % 60, numbered % n);
}

} // namespace

std::optional<qint64> probeMediaDurationMs(const QString &ffmpeg, const QString &file,
                                           std::chrono::milliseconds timeout)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(ffmpeg, {QStringLiteral("-hide_banner"), QStringLiteral("-i"), file});
    if (!process.waitForStarted(-1))
        return std::nullopt;
    if (!process.waitForFinished(int(timeout.count()))) {
        stop(process);
        return std::nullopt;
    }
    return parseDurationMs(utf8OrEmpty(process.readAllStandardError()));
}

std::optional<qint64> parseDurationMs(const QString &ffmpegOutput)
{
    // Compiled per call: a probe runs ffmpeg, which dwarfs it, and no pattern object is shared
    // between threads.
    const QRegularExpression pattern(
        QStringLiteral("Duration:\\s*(\\d+):(\\d+):(\\d+(?:\\.\\d+)?)"));
    const QRegularExpressionMatch match = pattern.match(ffmpegOutput);
    if (!match.hasMatch())
        return std::nullopt;
    bool hoursOk = false;
    bool minutesOk = false;
    const qint64 hours = match.captured(1).toLongLong(&hoursOk);
    const qint64 minutes = match.captured(2).toLongLong(&minutesOk);
    const std::optional<double> seconds =
        core::NumberText::readDouble(match.captured(3).toLatin1());
    if (!hoursOk || !minutesOk || !seconds)
        return std::nullopt;
    return qint64(std::round((double(hours) * 3600 + double(minutes) * 60 + *seconds) * 1000));
}

qint64 contentStartMs(double tc, qint64 markerStartMs, qint64 headPlopMs)
{
    const double x = tc - (double(markerStartMs) / 1000.0 + double(headPlopMs) / 1000.0);
    return std::max<qint64>(0, qint64(std::round(fromNearestHour(x) * 1000.0)));
}

std::optional<QString> tcWithFrames(qint64 startMs, double fps, bool dropFrame)
{
    if (!(fps >= 1 && fps <= 120))
        return std::nullopt;
    const qint64 ms = std::max<qint64>(0, startMs);
    if (dropFrame)
        return dropFrameTimecode(ms, fps);
    const qint64 frames = qint64(fps * double(ms % 1000) / 1000.0);
    return QString::asprintf("%02lld:%02lld:%02lld:%02lld", ms / 3600000, ms / 1000 % 3600 / 60,
                             ms / 1000 % 60, frames);
}

QString formatDuration(std::optional<qint64> ms)
{
    if (!ms || *ms < 1)
        return QStringLiteral("—");
    const double s = double(*ms) / 1000.0;
    qint64 minutes = qint64(s) / 60;
    QString rest = fixed(s - double(minutes) * 60, 1);
    // 59.96 s reads one minute, not "0:60.0".
    if (rest == QLatin1String("60.0")) {
        ++minutes;
        rest = QStringLiteral("0.0");
    }
    return QString::number(minutes) + u':' + rest.rightJustified(4, u'0');
}

} // namespace caddora::exporting::NuendoSuggest
