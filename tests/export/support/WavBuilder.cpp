/*
 * Builds WAV bytes from small little-endian helpers. Callers join a head, chunks and a "data"
 * header in any order. write() puts the bytes on disk, then resizes the file so a zero-filled tail
 * stands in for audio. broadcastWave and writeBroadcastWave join these parts into the usual
 * fmt–bext–data layout.
 */
#include "WavBuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace caddora::test::WavBuilder {

namespace {

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray pcmBody(quint32 sampleRate, quint16 channels, quint16 bits)
{
    // With 2 channels at 24 bits, blockAlign is 6, so at 48000 Hz the byte rate is 288000. The
    // leading 1 is the PCM format code.
    const quint16 blockAlign = quint16(channels * bits / 8);
    return le16(1) + le16(channels) + le32(sampleRate) + le32(sampleRate * blockAlign) +
           le16(blockAlign) + le16(bits);
}

} // namespace

QByteArray head(const QByteArray &riff, const QByteArray &wave)
{
    // The RIFF size is never read; a plausible value keeps other tools quiet.
    return riff + le32(4) + wave;
}

QByteArray chunk(const QByteArray &id, const QByteArray &body, std::optional<quint32> declaredSize)
{
    // The pad byte follows the body's real length, not the declared size, so a lying size never
    // changes the layout.
    QByteArray bytes = id + le32(declaredSize.value_or(quint32(body.size()))) + body;
    if (body.size() % 2 != 0)
        bytes += '\0';
    return bytes;
}

QByteArray fmt(quint32 sampleRate, quint16 channels, quint16 bits)
{
    return chunk("fmt ", pcmBody(sampleRate, channels, bits));
}

QByteArray shortFmt(quint32 sampleRate, qsizetype bodySize)
{
    return chunk("fmt ", pcmBody(sampleRate, 2, 24).left(bodySize));
}

QByteArray bext(quint64 timeReference, qsizetype bodySize)
{
    // The body is first made at least 346 bytes so the 8-byte time reference at offset 338 fits,
    // then cut to bodySize. A body shorter than 346 bytes loses part or all of the reference.
    QByteArray body(std::max<qsizetype>(bodySize, 346), '\0');
    qToLittleEndian(quint32(timeReference), body.data() + 338);
    qToLittleEndian(quint32(timeReference >> 32), body.data() + 342);
    return chunk("bext", body.left(bodySize));
}

// Unlike chunk(), no pad byte is added and the declared size is independent of the bytes present.
QByteArray data(quint32 declaredSize, qsizetype present)
{
    return QByteArray("data") + le32(declaredSize) + QByteArray(present, '\0');
}

QByteArray broadcastWave(quint32 sampleRate, quint64 timeReference, quint32 dataSize)
{
    return head() + fmt(sampleRate) + bext(timeReference) + data(dataSize);
}

bool write(const QString &path, const QByteArray &bytes, qint64 silence)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.resize(bytes.size() + silence);
}

bool writeBroadcastWave(const QString &path, quint32 sampleRate, quint64 timeReference,
                        quint32 dataSize)
{
    // The silence equals dataSize, so the file holds every byte the header declares.
    return write(path, broadcastWave(sampleRate, timeReference, dataSize), dataSize);
}

} // namespace caddora::test::WavBuilder
