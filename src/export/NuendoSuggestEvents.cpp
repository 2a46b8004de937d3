/*
 * Picks the project audio event that best covers a range marker and finds the file on disk it
 * plays. precomputeAudioEvents is run once over the events: it scores each event's track and turns
 * its event name and file path into token sets. bestAudioEventPrecomputed then compares one
 * marker's tokens with those sets. It keeps only events on a scoring track that overlap the marker
 * and ranks them with Candidate::beats. resolveAudioEventFile looks first for the event's named
 * file, then for an audio file named after the marker, the file's stem or the event.
 */
#include "NuendoSuggest.h"

#include "Blanks.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace caddora::exporting::NuendoSuggest {

namespace {

// Repeated tokens collapse and their order is lost.
QSet<QString> tokenSet(const QString &text)
{
    const QStringList list = tokens(text);
    return QSet<QString>(list.begin(), list.end());
}

// The set's tokens in text order, joined with one blank.
QString keyOf(const QSet<QString> &set)
{
    // Sorting gives equal sets the same key whatever their hash order.
    QStringList sorted(set.begin(), set.end());
    sorted.sort();
    return sorted.join(u' ');
}

qint64 nameScore(const QList<QSet<QString>> &nameSets, const QSet<QString> &marker,
                 const QString &markerKey)
{
    qint64 best = 0;
    for (const QSet<QString> &set : nameSets) {
        // Each shared token scores 10, an exact match adds 100, and key containment adds 40.
        // Example: marker {drum, loop} against {drum, loop, v2} scores 20 + 40 = 60, because "drum
        // loop v2" contains "drum loop"; {drum, loop} scores 120.
        qint64 score = 10 * qint64((set & marker).size());
        if (set == marker) {
            score += 100;
        } else {
            const QString key = keyOf(set);
            if (key.contains(markerKey) || markerKey.contains(key))
                score += 40;
        }
        // The best of the event-name and file-name sets counts.
        best = std::max(best, score);
    }
    return best;
}

struct Candidate
{
    qint64 trackScore;
    qint64 overlap;
    qint64 nameScore;
    qint64 distance;

    // Track first, then overlap, then name; the nearer start breaks a tie of all three.
    [[nodiscard]] bool beats(const Candidate &other) const
    {
        // A higher track score wins even over a much larger overlap.
        if (trackScore != other.trackScore)
            return trackScore > other.trackScore;
        if (overlap != other.overlap)
            return overlap > other.overlap;
        if (nameScore != other.nameScore)
            return nameScore > other.nameScore;
        return distance < other.distance;
    }
};

std::optional<QString> regularFileIn(const QString &folder, const QString &name)
{
    if (!isBareFileName(name))
        return std::nullopt;
    // cleanPath drops a trailing slash, so the join has exactly one separator.
    const QString path = QDir::cleanPath(folder) + u'/' + name;
    return QFileInfo(path).isFile() ? std::optional<QString>(path) : std::nullopt;
}

std::optional<QString> firstFile(const QStringList &files, auto matches)
{
    const auto found = std::find_if(files.begin(), files.end(), matches);
    return found == files.end() ? std::nullopt : std::optional<QString>(*found);
}

QString fileName(const QString &path)
{
    // With no slash, lastIndexOf gives -1 and the whole path is the name.
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace

bool isBareFileName(const QString &name)
{
    return !name.isEmpty() && !name.contains(u'/') && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

QList<PrecomputedAudioEvent> precomputeAudioEvents(const QList<NprAudioEvent> &events,
                                                   const QString &preferredTrack)
{
    const QString preference = core::trimBlanksAndTabs(preferredTrack).toLower();
    QList<PrecomputedAudioEvent> prepared;
    prepared.reserve(events.size());
    for (const NprAudioEvent &event : events) {
        // With a preference, scores are only 0 or 1, so every matching track ranks equally.
        PrecomputedAudioEvent entry{event, 0, {}};
        if (preference.isEmpty())
            entry.trackScore = preferredAudioTrackScore(event.trackName);
        else
            entry.trackScore = trackMatchesPreference(event.trackName, preference) ? 1 : 0;
        // withoutExtension keeps the folders, so folder names become tokens too. Empty sets are
        // skipped, and an event with no usable name scores 0 by name.
        for (const QString &name : {event.eventName, withoutExtension(event.file)}) {
            if (QSet<QString> set = tokenSet(name); !set.isEmpty())
                entry.nameSets.append(std::move(set));
        }
        prepared.append(std::move(entry));
    }
    return prepared;
}

std::optional<NprAudioEvent> bestAudioEventPrecomputed(const QString &markerDescription,
                                                       qint64 markerStartMs, qint64 markerEndMs,
                                                       const QList<PrecomputedAudioEvent> &events)
{
    const QSet<QString> marker = tokenSet(markerDescription);
    // A marker with no tokens matches no event.
    if (marker.isEmpty())
        return std::nullopt;
    const QString markerKey = keyOf(marker);
    const PrecomputedAudioEvent *best = nullptr;
    Candidate bestCandidate{};
    for (const PrecomputedAudioEvent &prepared : events) {
        // A track scoring 0 never wins; with a preference, only the tracks that match it take
        // part.
        if (prepared.trackScore < 1)
            continue;
        const NprAudioEvent &event = prepared.event;
        // Example: an event from 0 to 10000 and a marker from 8000 to 20000 overlap by 2000;
        // ranges that only touch give 0 and are skipped.
        const qint64 overlap =
            std::min(event.endMs, markerEndMs) - std::max(event.startMs, markerStartMs);
        if (overlap < 1)
            continue;
        const Candidate candidate{prepared.trackScore, overlap,
                                  nameScore(prepared.nameSets, marker, markerKey),
                                  std::abs(markerStartMs - event.startMs)};
        // beats is strict, so on a full tie the earlier event stays.
        if (!best || candidate.beats(bestCandidate)) {
            best = &prepared;
            bestCandidate = candidate;
        }
    }
    return best ? std::optional<NprAudioEvent>(best->event) : std::nullopt;
}

std::optional<QString> resolveAudioEventFile(const NprAudioEvent &event,
                                             const QString &markerDescription,
                                             const QStringList &files, const QString &mediaDir)
{
    // The named file is tried in the media folder first, then by file name among files,
    // case-insensitively.
    const QString named = core::trimBlanksAndTabs(event.file);
    if (!named.isEmpty()) {
        if (auto inMedia = regularFileIn(mediaDir, named))
            return inMedia;
        if (auto listed = firstFile(files, [&named](const QString &file) {
                return fileName(file).compare(named, Qt::CaseInsensitive) == 0;
            }))
            return listed;
    }
    QStringList candidates;
    // Candidates in order: the trimmed marker description, the named file's stem, and the event
    // name; empty ones are dropped.
    for (const QString &name :
         {core::trimBlanksAndTabs(markerDescription),
          named.isEmpty() ? QString() : withoutExtension(named), event.eventName}) {
        if (!name.isEmpty())
            candidates.append(name);
    }
    QSet<QString> tried;
    for (const QString &name : candidates) {
        const QString lower = name.toLower();
        // Names that differ only in case are probed once.
        if (tried.contains(lower))
            continue;
        tried.insert(lower);
        // Example: "Spot 1" tries "Spot 1.wav", ".aif" and ".aiff" in the media folder before the
        // next name. A name with a separator is not a bare file name and finds nothing there.
        for (const char *ext : {"wav", "aif", "aiff"}) {
            if (auto inMedia = regularFileIn(mediaDir, name + u'.' + QLatin1String(ext)))
                return inMedia;
        }
    }
    // Only when no candidate exists in the media folder are the listed files matched by base name,
    // case-insensitively, in candidate order.
    for (const QString &name : candidates) {
        if (auto listed = firstFile(files, [&name](const QString &file) {
                return baseName(file).compare(name, Qt::CaseInsensitive) == 0;
            }))
            return listed;
    }
    return std::nullopt;
}

} // namespace caddora::exporting::NuendoSuggest
