/*
 * Finds the master audio file for each range marker. computeResolution() runs off the main thread
 * on copies: it scans the media folder and probes every file's header once. It then prefers the
 * file behind the best-matching track event and otherwise falls back to MasterFileMatcher's name
 * and time-stamp score. resolveMasterAudioAsync() snapshots the range markers, claims a new audio
 * generation and awaits that work. It publishes matches, tracks and sources only if no later
 * search or folder change bumped the generation meanwhile, then logs a summary.
 */
#include "NuendoExportModel.h"

#include "OffThread.h"

#include <QFileInfo>
#include <QMap>
#include <QPointer>

#include <cmath>

namespace caddora::exporting {

namespace {

QSet<QString> tokenSetOf(const QString &text)
{
    // Duplicate tokens collapse, so the set can be smaller than the token list.
    const QStringList list = NuendoSuggest::tokens(text);
    return QSet<QString>(list.begin(), list.end());
}

bool namesHint(const QString &folderName)
{
    // Substring test: any hint occurring anywhere in the name counts; callers pass the folder name
    // lower-cased.
    const QStringList &hints = NuendoSuggest::folderHints();
    return std::any_of(hints.begin(), hints.end(),
                       [&folderName](const QString &hint) { return folderName.contains(hint); });
}

template <typename T> const T *entryOf(const QHash<QString, T> *map, const QString &key)
{
    // A null map means no precomputed facts, so callers fall back to computing them.
    if (!map)
        return nullptr;
    const auto found = map->constFind(key);
    return found == map->cend() ? nullptr : &*found;
}

// What a file's stamp adds: it should start at or just before the marker, modulo whole hours.
double timeStampBonus(double bwfStart, double markerStart)
{
    const double d = bwfStart - markerStart;
    // r is how far d falls short of the nearest whole hour. Example: marker at 3610 s, stamp at
    // 7209.5 s gives d = 3599.5, nearest hour 3600, r = 0.5, bonus 1.0; a stamp at 3620 s gives d
    // = 10, r = -10, bonus 0.
    const double r = std::round(d / 3600.0) * 3600.0 - d;
    if (r < 0)
        return 0;
    if (r <= 1.0)
        return 1.0;
    // Up to a minute early still earns 0.1; more than that earns nothing.
    return r <= 60.0 ? 0.1 : 0;
}

// "Dialog ×2, MSTR ×1": one item per track, in text order.
QString trackTally(const QHash<QString, QString> &tracks)
{
    // QMap keeps one count per distinct track name.
    QMap<QString, qint64> counts;
    for (const QString &track : tracks)
        ++counts[track];
    QStringList items;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        items.append(it.key() + QStringLiteral(" ×") + QString::number(it.value()));
    // In the order of the items' text, not of the track names: "Mix 2 ×1" before "Mix ×1".
    items.sort();
    return items.join(QStringLiteral(", "));
}

// The best master file for a marker by name and time stamp. The files' name facts and an index
// from token to files are gathered once per search, so each marker counts shared tokens only
// for the files that have some.
class MasterFileMatcher
{
public:
    MasterFileMatcher(const QStringList &files,
                      const QHash<QString, NuendoSuggest::WavProbe> *probes,
                      const QHash<QString, FileNameInfo> *fileInfo)
        : m_files(files)
        , m_probes(probes)
    {
        // Each file's index i is shared by m_facts, m_filesWithToken and m_spacedStems, and maps
        // back to m_files[i].
        m_facts.reserve(size_t(files.size()));
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QString &file = files[i];
            Facts facts;
            QSet<QString> tokenSet;
            // Uses the precomputed name facts when the file has them, else derives the same three
            // facts from the path here.
            if (const FileNameInfo *info = entryOf(fileInfo, file)) {
                facts.stem = info->stem;
                tokenSet = info->tokenSet;
                facts.hint = info->hasHint;
            } else {
                facts.stem = NuendoSuggest::baseName(file).toLower();
                tokenSet = tokenSetOf(NuendoSuggest::baseName(file));
                facts.hint = namesHint(NuendoSuggest::holdingFolderName(file).toLower());
            }
            facts.tokenCount = tokenSet.size();
            // Iterating the deduplicated set adds each index at most once per token list, so the
            // counts in best() equal the size of the intersection.
            for (const QString &token : std::as_const(tokenSet))
                m_filesWithToken[token].push_back(i);
            // Only stems with a blank can contain a joined description of two or more tokens, so
            // best() checks just these in that case.
            if (facts.stem.contains(u' '))
                m_spacedStems.push_back(i);
            m_facts.push_back(std::move(facts));
        }
    }

    // Candidates hold every token of the description, or its tokens joined by blanks in their
    // stem; the Jaccard index of the token sets, 0.2 for a hint folder and the time-stamp
    // bonus decide; on equal scores the earlier file stays.
    [[nodiscard]] std::optional<QString> best(const QString &description, qint64 startMs) const
    {
        const QStringList markerTokens = NuendoSuggest::tokens(description);
        // A description with no tokens matches no file.
        if (markerTokens.isEmpty())
            return std::nullopt;
        const QSet<QString> markerSet(markerTokens.begin(), markerTokens.end());
        const QString joinedTokens = markerTokens.join(u' ');
        const double markerStart = double(startMs) / 1000.0;

        // shared[i] ends as the number of marker tokens that file i also has, found by walking
        // only the lists of the marker's own tokens.
        std::vector<qsizetype> shared(m_facts.size(), 0);
        for (const QString &token : markerSet) {
            if (const auto found = m_filesWithToken.constFind(token);
                found != m_filesWithToken.cend()) {
                for (const qsizetype i : *found)
                    ++shared[size_t(i)];
            }
        }
        std::vector<bool> stemHolds(m_facts.size(), false);
        // A blank in the joined text means at least two tokens, which only stems listed in
        // m_spacedStems can hold; a single token is checked against every stem.
        if (joinedTokens.contains(u' ')) {
            for (const qsizetype i : m_spacedStems)
                stemHolds[size_t(i)] = m_facts[size_t(i)].stem.contains(joinedTokens);
        } else {
            for (size_t i = 0; i < m_facts.size(); ++i)
                stemHolds[i] = m_facts[i].stem.contains(joinedTokens);
        }

        std::optional<qsizetype> best;
        double bestScore = 0;
        for (size_t i = 0; i < m_facts.size(); ++i) {
            const Facts &facts = m_facts[i];
            // Files without tokens are never candidates; the others need every marker token, or
            // the joined tokens inside their stem.
            if (facts.tokenCount == 0 || (shared[i] < markerSet.size() && !stemHolds[i]))
                continue;
            // Union size for the Jaccard index. Example: marker {kitchen, night} and file
            // {kitchen, night, mstr} in a hint folder: shared 2, all 3 + 2 - 2 = 3, score 0.667 +
            // 0.2 = 0.867 before the stamp bonus.
            const qsizetype all = facts.tokenCount + markerSet.size() - shared[i];
            double score = double(shared[i]) / double(all) + (facts.hint ? 0.2 : 0);
            if (const std::optional<double> bwf = bwfStart(qsizetype(i)))
                score += timeStampBonus(*bwf, markerStart);
            // The !best test lets the first candidate in even at score 0.
            if (!best || score > bestScore) {
                best = qsizetype(i);
                bestScore = score;
            }
        }
        return best ? std::optional<QString>(m_files[*best]) : std::nullopt;
    }

private:
    struct Facts
    {
        QString stem;
        qsizetype tokenCount = 0;
        bool hint = false;
    };

    // From the probes; a file without a probe has its header read here.
    [[nodiscard]] std::optional<double> bwfStart(qsizetype i) const
    {
        if (const NuendoSuggest::WavProbe *probe = entryOf(m_probes, m_files[i]))
            return probe->bwfStart;
        return NuendoSuggest::readBwfStartSeconds(m_files[i]);
    }

    // Held by reference: the matcher must not outlive the file list it was built from, as in
    // computeResolution() where both are locals.
    const QStringList &m_files;
    const QHash<QString, NuendoSuggest::WavProbe> *m_probes;
    std::vector<Facts> m_facts;
    QHash<QString, std::vector<qsizetype>> m_filesWithToken;
    std::vector<qsizetype> m_spacedStems;
};

} // namespace

NuendoExportModel::AudioResolution
NuendoExportModel::computeResolution(const QString &media, const QString &trackPreference,
                                     const QList<NprAudioEvent> &events,
                                     const QList<MarkerSnapshot> &snapshot)
{
    AudioResolution result;
    const QStringList files = NuendoSuggest::scanAudioFiles(media);
    result.files = files.size();
    const QHash<QString, FileNameInfo> fileInfo = FileNameInfo::index(files);
    QHash<QString, NuendoSuggest::WavProbe> probes;
    probes.reserve(files.size());
    // Every file's header is read once here, so the matcher's bwfStart() finds a probe for each
    // and never reads the disk itself.
    for (const QString &file : files)
        probes.insert(file, NuendoSuggest::probeWav(file));
    const QList<NuendoSuggest::PrecomputedAudioEvent> prepared =
        NuendoSuggest::precomputeAudioEvents(events, trackPreference);
    // Both maps are passed by pointer and must outlive byName; they are locals of this function.
    const MasterFileMatcher byName(files, &probes, &fileInfo);

    for (const MarkerSnapshot &entry : snapshot) {
        // Track events are tried first; a file found this way keeps its track and the event's
        // timing in its source.
        const std::optional<NprAudioEvent> event = NuendoSuggest::bestAudioEventPrecomputed(
            entry.description, entry.startMs, entry.endMs, prepared);
        if (event) {
            const std::optional<QString> file =
                NuendoSuggest::resolveAudioEventFile(*event, entry.description, files, media);
            if (file) {
                result.matches.insert(entry.id, *file);
                result.tracks.insert(entry.id, event->trackName);
                result.sources.insert(entry.id, AudioSourceInfo{*file, event->trackName,
                                                                event->startMs, event->endMs,
                                                                event->inMs, event->outMs, false});
                ++result.eventMatched;
                // Notes when the marker starts before or ends after the event, that is, when the
                // event covers only part of it.
                if (entry.startMs < event->startMs || event->endMs < entry.endMs)
                    result.notes.append(QStringLiteral("Event covers part of ") +
                                        entry.description + QStringLiteral(" (") +
                                        event->trackName + QStringLiteral(")."));
            } else if (!event->file.isEmpty()) {
                // A missing file is noted only when the event names one; either way the marker
                // falls through to the name search below.
                result.notes.append(QStringLiteral("Event file not on disk: ") + event->file +
                                    QStringLiteral(" (") + event->trackName +
                                    QStringLiteral(") — ") + entry.description);
            }
        }
        // Markers already matched through an event skip the name search.
        if (result.matches.contains(entry.id))
            continue;
        if (std::optional<QString> file = byName.best(entry.description, entry.startMs)) {
            result.matches.insert(entry.id, *file);
            AudioSourceInfo source;
            source.url = *file;
            // Name matches carry no track or timing and are not added to tracks, so they stay out
            // of the track tally.
            source.isRenderedMixFallback = true;
            result.sources.insert(entry.id, source);
        }
    }
    return result;
}

QCoro::Task<> NuendoExportModel::resolveMasterAudioAsync(Log log)
{
    const std::optional<QString> media = effectiveMediaDir();
    if (!media) {
        log(QStringLiteral("Master audio search: no media folder yet."));
        co_return;
    }
    // Bumping first voids any earlier master search, even when this call then finds no range
    // markers.
    const qint64 generation = ++m_audioResolveGeneration;
    QList<MarkerSnapshot> snapshot;
    for (const NuendoMarker &marker : std::as_const(m_markers)) {
        if (!marker.isRange())
            continue;
        // A range marker without an end is treated as ending at its start, and one without a start
        // as starting at 0.
        const qint64 start = marker.startMs.value_or(0);
        snapshot.append({marker.id(), marker.description, start, marker.endMs.value_or(start)});
    }
    if (snapshot.isEmpty()) {
        updateScanning();
        Q_EMIT changed();
        co_return;
    }
    // Recorded only when there is work to wait for, so isScanning() reports this search.
    m_masterScanGeneration = generation;
    updateScanning();
    Q_EMIT changed();

    // Guards against the model being destroyed while the work runs; if it was, the coroutine
    // returns after the await without touching members.
    QPointer<NuendoExportModel> self(this);
    // Named: GCC 12 ends the temporaries of a co_await expression too early.
    auto work = [folder = *media, preference = m_trackPreference, events = m_audioEvents,
                 snapshot] { return computeResolution(folder, preference, events, snapshot); };
    // The captures are copies, so the background work reads nothing of the model.
    const AudioResolution result = co_await core::runOffThread(std::move(work));
    if (!self)
        co_return;
    // Clears the running mark only if no newer master search has replaced it.
    if (m_masterScanGeneration == generation)
        m_masterScanGeneration.reset();
    // A stale result is dropped, but the scanning flag and changed() are still updated.
    if (m_audioResolveGeneration != generation) {
        updateScanning();
        Q_EMIT changed();
        co_return;
    }
    m_masterMatches = result.matches;
    m_matchTracks = result.tracks;
    m_audioSources = result.sources;
    // Emptied so that existence answers for the newly published files are asked of the disk again.
    dropFileCaches();
    log(QStringLiteral("Master audio search: %1 files under ").arg(result.files) + *media + u'.');
    if (!result.tracks.isEmpty())
        log(QStringLiteral("Resolved from track events: %1 (").arg(result.eventMatched) +
            trackTally(result.tracks) + QStringLiteral(")."));
    log(QStringLiteral("Master audio matched for %1 of %2 range markers.")
            .arg(result.matches.size())
            .arg(snapshot.size()));
    // At most notesLogged notes reach the log; the rest are dropped.
    for (qsizetype i = 0; i < std::min(result.notes.size(), notesLogged); ++i)
        log(result.notes[i]);
    updateScanning();
    Q_EMIT changed();
}

} // namespace caddora::exporting
