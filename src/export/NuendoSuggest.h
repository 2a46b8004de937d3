#pragma once

#include "AudioSuggestion.h"
#include "FileNameInfo.h"
#include "PrecomputedAudioEvent.h"
#include "WavProbe.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace caddora::exporting {

// The suggestion engine: matches files on disk to the range markers of a project by their
// names, Broadcast Wave time stamps and lengths. Stateless; every operation may run on any
// thread and never fails (a problem gives an empty or absent result). Files are absolute paths.
namespace NuendoSuggest {

// Names

// The lower-case tokens of a name, in order: cut at every character that is not a letter, mark
// or number, then where numbers and other characters meet, one-character runs glued on.
[[nodiscard]] QStringList tokens(const QString &text);
// 2 × the longest common subsequence ÷ the total count; 0 when either list is empty.
[[nodiscard]] double lcsRatio(const QStringList &a, const QStringList &b);
// Six ASCII digits with no lower-case letter or digit around them ("230415").
[[nodiscard]] QSet<QString> dateFragments(const QString &text);
// One or two ASCII digits and a lower-case "s", with no lower-case letter or digit around ("30s").
[[nodiscard]] QSet<QString> durationFragments(const QString &text);

[[nodiscard]] const QStringList &folderHints();
[[nodiscard]] const QSet<QString> &audioExtensions();
[[nodiscard]] const QSet<QString> &videoExtensions();

// A name from a project may be joined to a folder only when it names an entry right inside
// it: no separator, not "." or "..", not absolute.
[[nodiscard]] bool isBareFileName(const QString &name);

// The file name without its extension, and the lower-cased extension ("" when there is none).
[[nodiscard]] QString baseName(const QString &path);
// The path without its extension; its folders stay.
[[nodiscard]] QString withoutExtension(const QString &path);
[[nodiscard]] QString extension(const QString &path);
// The name of the folder that holds the file, and of the folder above that.
[[nodiscard]] QString holdingFolderName(const QString &path);
[[nodiscard]] QString parentFolderName(const QString &path);

// Folder scans: every regular file below the folder (hidden entries skipped) whose extension
// is in the set, sorted by path in code point order.
[[nodiscard]] QStringList scanAudioFiles(const QString &folder);
[[nodiscard]] QStringList scanVideoFiles(const QString &folder);
// The media folder and the extra folders, each path once.
[[nodiscard]] QStringList scanAudioFiles(const QString &mediaDir, const QStringList &extraDirs);

// Broadcast Wave headers and timing

[[nodiscard]] WavProbe probeWav(const QString &file);
[[nodiscard]] std::optional<double> readBwfStartSeconds(const QString &file);
[[nodiscard]] std::optional<qint64> readWavDurationMs(const QString &file);
[[nodiscard]] WavLengths readWavLengths(const QString &file);

inline constexpr std::chrono::milliseconds durationProbeTimeout{15000};
// Asks ffmpeg to describe the file and reads its "Duration:" line. Blocks the calling thread
// until ffmpeg has ended or the time-out has stopped it: call it off the main thread.
[[nodiscard]] std::optional<qint64>
probeMediaDurationMs(const QString &ffmpeg, const QString &file,
                     std::chrono::milliseconds timeout = durationProbeTimeout);
// The first "Duration: h:mm:ss.ss" of ffmpeg's description, in milliseconds.
[[nodiscard]] std::optional<qint64> parseDurationMs(const QString &ffmpegOutput);

// How far into a file stamped tc (seconds) the marker's content starts, with time stamps
// compared modulo whole hours; never negative.
[[nodiscard]] qint64 contentStartMs(double tc, qint64 markerStartMs, qint64 headPlopMs);
// "hh:mm:ss:ff", or "hh:mm:ss;ff" with drop frame; none for a rate outside 1…120.
[[nodiscard]] std::optional<QString> tcWithFrames(qint64 startMs, double fps, bool dropFrame);
// "m:ss.s", or "—" for no length.
[[nodiscard]] QString formatDuration(std::optional<qint64> ms);

// Rankings

// The best master-audio candidates for one marker, best first, at most limit and none below a
// score of 20. probes and fileInfo may be null, or lack files: those facts are then read here.
[[nodiscard]] QList<AudioSuggestion>
suggestForMarker(const QString &description, qint64 markerStartMs,
                 std::optional<qint64> markerEndMs, const QStringList &files,
                 const QHash<QString, WavProbe> *probes,
                 const QHash<QString, FileNameInfo> *fileInfo, qint64 headPlopMs, qsizetype limit);

// The picture files whose names resemble name (or extraName), best first.
[[nodiscard]] QStringList rankedVideoMatches(const QString &name,
                                             const std::optional<QString> &extraName,
                                             const QStringList &among,
                                             const QHash<QString, FileNameInfo> *fileInfo);

// How much a track name looks like the master track (0 when not at all).
[[nodiscard]] qint64 preferredAudioTrackScore(const QString &trackName);
// Whether a token of the track name starts with the typed preference.
[[nodiscard]] bool trackMatchesPreference(const QString &trackName, const QString &preference);

// Project audio events

// Prepares the project's audio events for matching: with a preferred track, only its events
// count; without one, tracks that look like the master.
[[nodiscard]] QList<PrecomputedAudioEvent> precomputeAudioEvents(const QList<NprAudioEvent> &events,
                                                                 const QString &preferredTrack);
// The event that best covers the marker: on the best track, overlapping most, named most like
// the marker, starting nearest to it.
[[nodiscard]] std::optional<NprAudioEvent>
bestAudioEventPrecomputed(const QString &markerDescription, qint64 markerStartMs,
                          qint64 markerEndMs, const QList<PrecomputedAudioEvent> &events);
// The file on disk that an event plays: its named file in the media folder or among files, else
// a file named like the marker or the event.
[[nodiscard]] std::optional<QString> resolveAudioEventFile(const NprAudioEvent &event,
                                                           const QString &markerDescription,
                                                           const QStringList &files,
                                                           const QString &mediaDir);

} // namespace NuendoSuggest

} // namespace caddora::exporting
