/*
 * Makes test media with the system ffmpeg and reads facts back with ffprobe and ffmpeg's ebur128
 * meter. A master WAV is always built from the same lavfi tone. Its header is then shaped by
 * WavHeader: the tone is streamed through standard output, or its "data" size is patched to zero,
 * or the file is cut in half after ffmpeg closes it. probeMedia parses ffprobe's JSON, and
 * integratedLoudness searches ffmpeg's error output for the final summary.
 */
#include "RunnerMedia.h"

#include "ConvertTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QtEndian>

namespace caddora::test {

namespace {

// Waits up to 60 seconds. On a timeout it returns empty bytes, which callers then read as empty
// JSON or a missing summary. Only the requested channel is returned.
QByteArray runTool(const QString &program, const QStringList &arguments, bool errorOutput)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return {};
    return errorOutput ? process.readAllStandardError() : process.readAllStandardOutput();
}

// ffmpeg's input and output options for a stereo 24-bit WAV of a tone or of silence.
QStringList wavArguments(double seconds, int sampleRate, std::optional<double> toneDbfs)
{
    const QString rate = QString::number(sampleRate);
    // The two lavfi sources name their length differently: "duration" for sine and "d" for
    // anullsrc.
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
              << QStringLiteral("pcm_s24le");
    return arguments;
}

QStringList masterToneArguments(double seconds)
{
    return wavArguments(seconds, 48000, -20);
}

// ffmpeg writing the WAV to its standard output, which goes to the file.
bool writePipedWav(const QString &path, double seconds)
{
    QProcess ffmpeg;
    // Because the output is a pipe, ffmpeg cannot seek back to fill in the sizes. Its error text
    // is forwarded to the test's own error output so failures stay visible.
    ffmpeg.setStandardOutputFile(path);
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(systemFFmpeg(), QStringList{QStringLiteral("-v"), QStringLiteral("error")} +
                                     masterToneArguments(seconds) +
                                     QStringList{QStringLiteral("-f"), QStringLiteral("wav"),
                                                 QStringLiteral("pipe:1")});
    // Counts as success only when ffmpeg finishes within 60 seconds, exits normally and returns
    // code 0.
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

// Sets the size field of the file's "data" chunk.
bool setDataSize(const QString &path, quint32 size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    // Offset 12 skips the "RIFF", size and "WAVE" fields. Each chunk has an 8-byte header plus its
    // body and a pad byte when the size is odd. A 16-byte "fmt " chunk at 12 puts the next header
    // at 36; a chunk of size 17 advances 26 bytes.
    qint64 at = 12;
    while (file.seek(at)) {
        const QByteArray header = file.read(8);
        // The loop ends with false when the file runs out before a "data" chunk is found.
        if (header.size() < 8)
            return false;
        const quint32 chunkSize = qFromLittleEndian<quint32>(header.constData() + 4);
        if (header.startsWith("data")) {
            QByteArray field(4, '\0');
            qToLittleEndian(size, field.data());
            // Only the 4-byte size field after the "data" id is overwritten; the samples stay in
            // place.
            return file.seek(at + 4) && file.write(field) == 4;
        }
        at += 8 + qint64(chunkSize) + (chunkSize % 2);
    }
    return false;
}

} // namespace

bool makeMasterWav(const QString &path, double seconds, WavHeader header)
{
    if (header == WavHeader::piped)
        return writePipedWav(path, seconds);
    if (!generateMedia(masterToneArguments(seconds) << path))
        return false;
    if (header == WavHeader::sizeZero)
        return setDataSize(path, 0);
    // The header is left as written, so it declares twice the audio the file now holds.
    if (header == WavHeader::truncated)
        return QFile::resize(path, QFileInfo(path).size() / 2);
    return true;
}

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
    return generateMedia(wavArguments(seconds, sampleRate, toneDbfs) << path);
}

MediaFacts probeMedia(const QString &path)
{
    // ffprobe is started from a fixed path, while the ffmpeg calls go through systemFFmpeg().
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
        // Only the first video stream and the first audio stream are kept; the isEmpty checks
        // ignore any later ones.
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
    // The meter prints running values before its summary. Searching from the last "Integrated
    // loudness:" makes the match below read the summary's I: line and not an earlier one.
    const qsizetype summary = text.lastIndexOf(QStringLiteral("Integrated loudness:"));
    if (summary < 0)
        return std::nullopt;
    static const QRegularExpression value(QStringLiteral("I:\\s+(-?[0-9.]+|-inf) LUFS"));
    const QRegularExpressionMatch match = value.match(text, summary);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double loudness = match.captured(1).toDouble(&ok);
    // A captured value that does not convert also yields none.
    return ok ? std::optional<double>(loudness) : std::nullopt;
}

} // namespace caddora::test
