#include "RunnerMedia.h"

#include "ConvertTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

namespace caddora::test {

namespace {

QByteArray runTool(const QString &program, const QStringList &arguments, bool errorOutput)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return {};
    return errorOutput ? process.readAllStandardError() : process.readAllStandardOutput();
}

} // namespace

bool makePicture(const QString &path, double seconds)
{
    return generateMedia(
        {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("testsrc=size=320x180:rate=25:duration=") + QString::number(seconds),
         QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
         QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path});
}

bool makeWav(const QString &path, double seconds, int sampleRate, std::optional<double> toneDbfs)
{
    const QString rate = QString::number(sampleRate);
    const QString source = toneDbfs ? QStringLiteral("sine=frequency=1000:sample_rate=") + rate +
                                          QStringLiteral(":duration=") + QString::number(seconds)
                                    : QStringLiteral("anullsrc=sample_rate=") + rate +
                                          QStringLiteral(":d=") + QString::number(seconds);
    QStringList arguments{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          source};
    // The sine source peaks at 1/8 of full scale (-18.06 dBFS).
    if (toneDbfs)
        arguments << QStringLiteral("-af")
                  << QStringLiteral("volume=") + QString::number(*toneDbfs + 18.0618) +
                         QStringLiteral("dB");
    arguments << QStringLiteral("-ac") << QStringLiteral("2") << QStringLiteral("-c:a")
              << QStringLiteral("pcm_s24le") << path;
    return generateMedia(arguments);
}

MediaFacts probeMedia(const QString &path)
{
    const QByteArray json = runTool(
        QStringLiteral("/usr/bin/ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
         QStringLiteral("format=duration:stream=codec_type,codec_name,width,height,sample_rate,"
                        "duration"),
         QStringLiteral("-of"), QStringLiteral("json"), path},
        false);
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    MediaFacts facts;
    facts.durationS = root.value(QStringLiteral("format"))
                          .toObject()
                          .value(QStringLiteral("duration"))
                          .toString()
                          .toDouble();
    for (const QJsonValue &value : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value(QStringLiteral("codec_type")).toString();
        const QString codec = stream.value(QStringLiteral("codec_name")).toString();
        const double duration = stream.value(QStringLiteral("duration")).toString().toDouble();
        if (type == QStringLiteral("video") && facts.videoCodec.isEmpty()) {
            facts.videoCodec = codec;
            facts.width = stream.value(QStringLiteral("width")).toInt();
            facts.height = stream.value(QStringLiteral("height")).toInt();
            facts.videoDurationS = duration;
        } else if (type == QStringLiteral("audio") && facts.audioCodec.isEmpty()) {
            facts.audioCodec = codec;
            facts.sampleRate = stream.value(QStringLiteral("sample_rate")).toString().toInt();
            facts.audioDurationS = duration;
        }
    }
    return facts;
}

std::optional<double> integratedLoudness(const QString &path)
{
    const QString text = QString::fromUtf8(
        runTool(systemFFmpeg(),
                {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-i"),
                 path, QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-af"),
                 QStringLiteral("ebur128"), QStringLiteral("-f"), QStringLiteral("null"),
                 QStringLiteral("-")},
                true));
    const qsizetype summary = text.lastIndexOf(QStringLiteral("Integrated loudness:"));
    if (summary < 0)
        return std::nullopt;
    static const QRegularExpression value(QStringLiteral("I:\\s+(-?[0-9.]+|-inf) LUFS"));
    const QRegularExpressionMatch match = value.match(text, summary);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double loudness = match.captured(1).toDouble(&ok);
    return ok ? std::optional<double>(loudness) : std::nullopt;
}

} // namespace caddora::test
