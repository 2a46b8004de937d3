#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Builds WAV files byte by byte, with any chunk order, declared sizes that lie and truncation,
// so a header that claims ten minutes of audio costs a few bytes.
namespace caddora::test::WavBuilder {

// "RIFF" <size> "WAVE", or another head such as "RF64" or "FORM"/"AIFF".
[[nodiscard]] QByteArray head(const QByteArray &riff = "RIFF", const QByteArray &wave = "WAVE");
// Header and body, then a pad byte when the body's length is odd. The declared size defaults to
// the body's length.
[[nodiscard]] QByteArray chunk(const QByteArray &id, const QByteArray &body,
                               std::optional<quint32> declaredSize = std::nullopt);
// A PCM "fmt " chunk; its byte rate is sampleRate × channels × bits ÷ 8.
[[nodiscard]] QByteArray fmt(quint32 sampleRate, quint16 channels = 2, quint16 bits = 24);
// A "fmt " chunk with only the first bytes of a PCM body.
[[nodiscard]] QByteArray shortFmt(quint32 sampleRate, qsizetype bodySize);
// A Broadcast Wave extension whose body is bodySize bytes (602 as written by most tools).
[[nodiscard]] QByteArray bext(quint64 timeReference, qsizetype bodySize = 602);
// A "data" header declaring declaredSize bytes, followed by only `present` zero bytes.
[[nodiscard]] QByteArray data(quint32 declaredSize, qsizetype present = 0);

// The header of a typical Broadcast Wave: fmt, bext, and a data chunk declaring dataSize bytes
// (none of them present).
[[nodiscard]] QByteArray broadcastWave(quint32 sampleRate, quint64 timeReference, quint32 dataSize);

// Writes the bytes, then `silence` zero bytes as a hole in the file, which costs no disk space:
// a WAV that really holds ten minutes of audio takes a few blocks.
[[nodiscard]] bool write(const QString &path, const QByteArray &bytes, qint64 silence = 0);
// A typical Broadcast Wave with all of its dataSize bytes of audio present.
[[nodiscard]] bool writeBroadcastWave(const QString &path, quint32 sampleRate,
                                      quint64 timeReference, quint32 dataSize);

} // namespace caddora::test::WavBuilder
