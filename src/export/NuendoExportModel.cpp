/*
 * Holds the Export tab's inputs and its published per-marker choices on the main thread and keeps
 * them consistent. Setters store a value and mostly emit changed(). Changes that must void running
 * searches go through advanceGenerations(), which bumps the audio, picture and suggestion counters
 * and recomputes the scanning flag. File-existence answers are memoized in m_existenceCache until
 * dropFileCaches() empties it and bumps m_cacheEpoch. Audio lookups check hand attachments before
 * search matches, and reset() clears nearly all state in one pass before emitting once.
 */
#include "NuendoExportModel.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <limits>

namespace caddora::exporting {

NuendoExportModel::NuendoExportModel(QObject *parent)
    : QObject(parent)
{}

NuendoExportModel::~NuendoExportModel() = default;

void NuendoExportModel::setMarkers(QList<NuendoMarker> markers)
{
    m_markers = std::move(markers);
}

void NuendoExportModel::setAudioEvents(QList<NprAudioEvent> events)
{
    m_audioEvents = std::move(events);
    Q_EMIT changed();
}

void NuendoExportModel::setProjectURL(std::optional<QString> project)
{
    m_projectURL = std::move(project);
}

void NuendoExportModel::setMediaDir(std::optional<QString> folder)
{
    // Equal folders, including two nones, return before anything is voided, so setting the same
    // folder again keeps running searches and caches.
    if (folder == m_mediaDir)
        return;
    m_mediaDir = std::move(folder);
    // Advancing first means any search still awaiting its background work finds its generation
    // stale and does not publish results from the old folder.
    advanceGenerations();
    dropFileCaches();
    Q_EMIT changed();
}

void NuendoExportModel::setTrackPreference(QString preference)
{
    m_trackPreference = std::move(preference);
}

void NuendoExportModel::setFrameRate(double fps)
{
    m_frameRate = fps;
    Q_EMIT changed();
}

void NuendoExportModel::setHeadPlopFrames(qint64 frames)
{
    m_headPlopFrames = frames;
    Q_EMIT changed();
}

void NuendoExportModel::setSuggestionExtraDirs(QStringList folders)
{
    m_suggestionExtraDirs = std::move(folders);
}

void NuendoExportModel::setConfirmedTiming(QSet<QString> ids)
{
    m_confirmedTiming = std::move(ids);
    Q_EMIT changed();
}

void NuendoExportModel::setDismissed(QSet<QString> ids)
{
    m_dismissed = std::move(ids);
    Q_EMIT changed();
}

void NuendoExportModel::removeSuggestion(const QString &id)
{
    // Emits only when an entry was actually removed; an unknown id changes nothing.
    if (m_suggestions.remove(id))
        Q_EMIT changed();
}

qint64 NuendoExportModel::headPlopMs() const
{
    // The negated comparison also rejects a NaN rate, since NaN fails every comparison.
    if (m_headPlopFrames < 1 || !(m_frameRate > 0))
        return 0;
    // Example: 24 frames at 23.976 fps gives 24 / 23.976 * 1000 ≈ 1001.0, so 1001 ms.
    const double ms = std::round(double(m_headPlopFrames) / m_frameRate * 1000.0);
    // Absurd frame counts saturate instead of overflowing.
    constexpr double limit = 9.2e18;
    // 9.2e18 sits just under the qint64 maximum of about 9.22e18, so the cast stays in range.
    return ms < limit ? qint64(ms) : std::numeric_limits<qint64>::max();
}

std::optional<QString> NuendoExportModel::effectiveMediaDir() const
{
    if (m_mediaDir)
        return m_mediaDir;
    if (m_projectURL)
        return QFileInfo(*m_projectURL).absolutePath();
    return std::nullopt;
}

bool NuendoExportModel::fileExistsCached(const QString &path)
{
    // Both true and false answers are stored, so a missing path is not asked of the disk again
    // until the caches clear.
    const auto cached = m_existenceCache.constFind(path);
    if (cached != m_existenceCache.cend())
        return *cached;
    const bool exists = QFileInfo::exists(path);
    m_existenceCache.insert(path, exists);
    return exists;
}

void NuendoExportModel::reset()
{
    m_attachments.clear();
    m_videoAttachments.clear();
    m_masterMatches.clear();
    m_matchTracks.clear();
    m_audioSources.clear();
    m_suggestions.clear();
    m_dismissed.clear();
    m_suggestionLoading.clear();
    m_audioEvents.clear();
    m_localVideoMatches.clear();
    m_confirmedTiming.clear();
    dropFileCaches();
    m_markers.clear();
    m_trackPreference.clear();
    m_projectURL.reset();
    // Going through setMediaDir advances the generations and drops the caches only when a folder
    // was set; the call after it advances them regardless, so every running search is voided
    // either way.
    setMediaDir(std::nullopt);
    advanceGenerations();
    Q_EMIT changed();
}

void NuendoExportModel::clearFileCaches()
{
    dropFileCaches();
    Q_EMIT changed();
}

void NuendoExportModel::dropFileCaches()
{
    m_existenceCache.clear();
    // The name index is not dropped but goes stale: it answers until its rebuild is installed,
    // so a picture found only through it never reads as missing in between.
    ++m_cacheEpoch;
}

void NuendoExportModel::advanceGenerations()
{
    ++m_audioResolveGeneration;
    ++m_videoResolveGeneration;
    ++m_suggestionGeneration;
    updateScanning();
}

void NuendoExportModel::updateScanning()
{
    // A scan counts as running only while its recorded generation equals the current counter; an
    // empty optional never equals one, and a bumped counter voids it.
    const bool master = m_masterScanGeneration == m_audioResolveGeneration;
    const bool missing = m_missingScanGeneration == m_suggestionGeneration;
    m_isScanning = master || missing;
}

std::optional<QString> NuendoExportModel::audioSource(const QString &id) const
{
    // A hand attachment wins over the master-audio search's match for the same marker.
    if (const auto found = m_attachments.constFind(id); found != m_attachments.cend())
        return *found;
    if (const auto found = m_masterMatches.constFind(id); found != m_masterMatches.cend())
        return *found;
    return std::nullopt;
}

void NuendoExportModel::attach(const QString &url, const QString &id)
{
    m_attachments.insert(id, url);
    // Attaching by hand undoes an earlier dismissal for that marker.
    m_dismissed.remove(id);
    dropFileCaches();
    Q_EMIT changed();
}

void NuendoExportModel::clearAttachment(const QString &id)
{
    m_attachments.remove(id);
    // Clears the marker's audio and picture choices, its master match, track and suggestions;
    // m_audioSources, m_localVideoMatches and m_dismissed are left as they are.
    m_videoAttachments.remove(id);
    m_suggestions.remove(id);
    m_masterMatches.remove(id);
    m_matchTracks.remove(id);
    dropFileCaches();
    Q_EMIT changed();
}

void NuendoExportModel::acceptSuggestion(const QString &id, qsizetype index)
{
    const auto found = m_suggestions.constFind(id);
    // Out-of-range indexes and markers without suggestions are ignored silently; unlike attach()
    // this keeps the file caches.
    if (found == m_suggestions.cend() || index < 0 || index >= found->size())
        return;
    m_attachments.insert(id, found->at(index).url);
    m_dismissed.remove(id);
    Q_EMIT changed();
}

const NuendoMarker *NuendoExportModel::marker(const QString &id) const
{
    // Linear search; the returned pointer stays valid only until m_markers is replaced or cleared.
    for (const NuendoMarker &candidate : m_markers) {
        if (candidate.id() == id)
            return &candidate;
    }
    return nullptr;
}

} // namespace caddora::exporting
