#pragma once

#include <QString>

#include <optional>

namespace caddora::test {

// What ffprobe reads from a media file; empty codecs and zero numbers where it found nothing.
struct MediaFacts
{
    QString videoCodec;
    int width = 0;
    int height = 0;
    QString audioCodec;
    int sampleRate = 0;
    double durationS = 0;      // the container's
    double videoDurationS = 0; // the video stream's
    double audioDurationS = 0; // the audio stream's
};

// A 320×180 H.264 test picture at 25 fps in the container the path's extension names.
[[nodiscard]] bool makePicture(const QString &path, double seconds);
// A stereo 24-bit WAV: a 1 kHz tone at the given peak level in dBFS, or silence when none.
[[nodiscard]] bool makeWav(const QString &path, double seconds, int sampleRate,
                           std::optional<double> toneDbfs);

// How a WAV's header gives its length.
enum class WavHeader {
    closed,    // as ffmpeg writes a file: the sizes of what it holds
    piped,     // as ffmpeg writes to a pipe: the RIFF and "data" sizes left open (0xFFFFFFFF)
    sizeZero,  // as a recording that was never closed: the "data" size left at 0
    truncated, // a closed file cut to half its bytes: it holds half of what it declares
};
// A 1 kHz stereo 24-bit tone WAV at 48 kHz and -20 dBFS of that many seconds, its header as
// asked.
[[nodiscard]] bool makeMasterWav(const QString &path, double seconds, WavHeader header);

[[nodiscard]] MediaFacts probeMedia(const QString &path);
// The integrated loudness of the first audio stream in LUFS, as ffmpeg's EBU R128 meter reads
// it; none when it printed no summary.
[[nodiscard]] std::optional<double> integratedLoudness(const QString &path);

} // namespace caddora::test
