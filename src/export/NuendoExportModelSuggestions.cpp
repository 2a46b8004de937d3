/*
 * Ranks candidate audio files for markers that lack one, either for a single marker on demand or
 * for every unmatched range marker at once. Both searches copy their inputs and build a Candidates
 * set off the main thread from the media folder and the extra folders. They share
 * m_suggestionGeneration, so starting either voids the publication of any suggestion search still
 * running. suggestionsNow() keeps its marker in m_suggestionLoading until its work returns, while
 * findMissingAudio() marks itself through m_missingScanGeneration for the scanning flag.
 */
#include "NuendoExportModel.h"

#include "OffThread.h"
#include "SuggestionIndex.h"

#include <QPointer>

namespace caddora::exporting {

namespace {

// A marker the suggestion searches rank.
struct SuggestionTarget
{
    QString id;
    QString description;
    qint64 startMs = 0;
    std::optional<qint64> endMs;
};

QHash<QString, NuendoSuggest::WavProbe> probesOf(const QStringList &files)
{
    QHash<QString, NuendoSuggest::WavProbe> probes;
    probes.reserve(files.size());
    for (const QString &file : files)
        probes.insert(file, NuendoSuggest::probeWav(file));
    return probes;
}

// The folders' audio files with their name facts and header facts, gathered and prepared for
// ranking once per search.
struct Candidates
{
    QStringList files;
    QHash<QString, FileNameInfo> fileInfo;
    QHash<QString, NuendoSuggest::WavProbe> probes;
    SuggestionIndex prepared;

    // Members are initialised in declaration order and each uses the one before: the file list,
    // then its name facts, then its probes, then the index built over all three; reordering the
    // fields would read unset members.
    Candidates(const QString &media, const QStringList &extraDirs)
        : files(NuendoSuggest::scanAudioFiles(media, extraDirs))
        , fileInfo(FileNameInfo::index(files))
        , probes(probesOf(files))
        , prepared(files, &probes, &fileInfo)
    {}

    // The head plop does not move the ranking: time stamps are matched to the marker start.
    [[nodiscard]] QList<AudioSuggestion> rank(const SuggestionTarget &target) const
    {
        return prepared.suggest(target.description, target.startMs, target.endMs,
                                NuendoExportModel::suggestionLimit);
    }
};

SuggestionTarget targetOf(const NuendoMarker &marker)
{
    // The start defaults to 0; the end stays optional and is passed through as is.
    return {marker.id(), marker.description, marker.startMs.value_or(0), marker.endMs};
}

} // namespace

QCoro::Task<> NuendoExportModel::suggestionsNow(QString id, Log log)
{
    const std::optional<QString> media = effectiveMediaDir();
    const NuendoMarker *found = marker(id);
    // Nothing starts when suggestions already exist or are loading for this marker, or when there
    // is no folder, no such marker, or the marker is not a range.
    if (m_suggestions.contains(id) || m_suggestionLoading.contains(id) || !media || !found ||
        !found->isRange())
        co_return;
    // Bumping voids findMissingAudio() and other suggestionsNow() calls still running, which then
    // publish nothing.
    const qint64 generation = ++m_suggestionGeneration;
    m_suggestionLoading.insert(id);
    updateScanning();
    Q_EMIT changed();

    const SuggestionTarget target = targetOf(*found);
    QPointer<NuendoExportModel> self(this);
    // Named: GCC 12 ends the temporaries of a co_await expression too early.
    auto work = [folder = *media, extraDirs = m_suggestionExtraDirs, target] {
        return Candidates(folder, extraDirs).rank(target);
    };
    const QList<AudioSuggestion> result = co_await core::runOffThread(std::move(work));
    if (!self)
        co_return;
    // A marker dismissed while the search ran gets no suggestions; an empty list is stored too, so
    // the marker is not searched again until that entry is removed.
    if (m_suggestionGeneration == generation && !m_dismissed.contains(id)) {
        m_suggestions.insert(id, result);
        if (result.isEmpty())
            log(QStringLiteral("No candidate WAVs for ") + target.description + u'.');
        else
            log(QStringLiteral("%1 suggestion(s) for ").arg(result.size()) + target.description +
                u'.');
    }
    // Cleared even when the result was stale, so a later call can search this marker again.
    m_suggestionLoading.remove(id);
    Q_EMIT changed();
}

QCoro::Task<> NuendoExportModel::findMissingAudio(Log log)
{
    const std::optional<QString> media = effectiveMediaDir();
    if (!media) {
        log(QStringLiteral("Choose a media folder first (or open a project)."));
        co_return;
    }
    // Shares the suggestion counter with suggestionsNow().
    const qint64 generation = ++m_suggestionGeneration;
    m_missingScanGeneration = generation;
    updateScanning();
    Q_EMIT changed();

    QSet<QString> skip;
    for (const NuendoMarker &marker : std::as_const(m_markers)) {
        const QString id = marker.id();
        // Markers with an attachment or a master match, or dismissed ones, are left out of the
        // search.
        if (audioSource(id) || m_dismissed.contains(id))
            skip.insert(id);
    }
    QList<SuggestionTarget> targets;
    for (const NuendoMarker &marker : std::as_const(m_markers)) {
        if (marker.isRange() && !skip.contains(marker.id()))
            targets.append(targetOf(marker));
    }

    QPointer<NuendoExportModel> self(this);
    auto work = [folder = *media, extraDirs = m_suggestionExtraDirs, targets] {
        // The folders are scanned and probed once for all targets.
        const Candidates candidates(folder, extraDirs);
        QHash<QString, QList<AudioSuggestion>> ranked;
        for (const SuggestionTarget &target : targets) {
            // Markers with no candidate get no entry.
            if (QList<AudioSuggestion> list = candidates.rank(target); !list.isEmpty())
                ranked.insert(target.id, std::move(list));
        }
        return ranked;
    };
    QHash<QString, QList<AudioSuggestion>> result = co_await core::runOffThread(std::move(work));
    if (!self)
        co_return;
    if (m_missingScanGeneration == generation)
        m_missingScanGeneration.reset();
    if (m_suggestionGeneration == generation) {
        // Replaces the whole map, dropping suggestions kept earlier for markers this search
        // skipped.
        m_suggestions = std::move(result);
        log(QStringLiteral("Found suggestions for %1 markers.").arg(m_suggestions.size()));
    }
    updateScanning();
    Q_EMIT changed();
}

} // namespace caddora::exporting
