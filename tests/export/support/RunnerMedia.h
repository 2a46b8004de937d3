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

[[nodiscard]] MediaFacts probeMedia(const QString &path);
// The integrated loudness of the first audio stream in LUFS, as ffmpeg's EBU R128 meter reads
// it; none when it printed no summary.
[[nodiscard]] std::optional<double> integratedLoudness(const QString &path);

} // namespace caddora::test
