/*
 * Finds the picture file for each marker of a parsed project and keeps a lower-case name index of
 * the media folder for those look-ups. videoResolution answers in a fixed order: a manual
 * attachment, then the parse answer's picture name found in the folder, then a match left by the
 * last local search. Index builds run off the main thread, are installed only for the
 * still-current folder and never over a newer epoch, and each is followed by changed().
 * resolveLocalVideoAsync matches markers by name and length, and a generation counter drops the
 * results of an overtaken search.
 */
#include "NuendoExportModel.h"

#include "MediaDuration.h"
#include "OffThread.h"
#include "Preferences.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>

#include <QCoro/QCoroSignal>

#include <memory>

namespace caddora::exporting {

namespace {

const QString clipSentinel = QStringLiteral("clip");

QString joined(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// The parse answer's picture name, unless it names none ("clip" stands for none).
std::optional<QString> parserNameOf(const NuendoMarker &marker)
{
    if (!marker.video || marker.video->isEmpty() || *marker.video == clipSentinel)
        return std::nullopt;
    return marker.video;
}

// A name is looked up only when it is a bare file name: one from the parse answer must not
// reach outside the media folder.
template <typename Exists>
std::optional<QString> lookUpName(const QString &name, const QString &folder,
                                  const NuendoExportModel::NameIndex &index, Exists exists)
{
    if (!NuendoSuggest::isBareFileName(name))
        return std::nullopt;
    // The folder and its Media subfolder come first, through the caller's existence check.
    for (const QString &path :
         {joined(folder, name), joined(folder, QStringLiteral("Media/") + name)}) {
        if (exists(path))
            return path;
    }
    // Then the two lower-case keys that buildNameIndex stores, so letter case does not matter and
    // a file deeper in the folder can answer.
    for (const QString &key : {name.toLower(), NuendoSuggest::baseName(name).toLower()}) {
        if (const auto found = index.constFind(key); found != index.cend())
            return *found;
    }
    return std::nullopt;
}

// Accepts when nothing can be compared: length unknown or not positive, or expected below 1 ms.
// Otherwise the file may be up to videoShorterByMs shorter or videoLongerByMs longer; expected
// 60000 and a 61000 ms file give off 1000, accepted if videoLongerByMs is at least 1000.
bool acceptsLength(std::optional<qint64> durationMs, qint64 expectedMs)
{
    if (!durationMs || *durationMs <= 0 || expectedMs < 1)
        return true;
    const qint64 off = *durationMs - expectedMs;
    return off >= -NuendoExportModel::videoShorterByMs && off <= NuendoExportModel::videoLongerByMs;
}

struct PictureSearch
{
    NuendoExportModel::NameIndex index;
    qsizetype candidates = 0;
    QHash<QString, QString> matches;
};

} // namespace

// A manual attachment is returned unchecked, a local match only while its file is on disk, and a
// parser name missing on disk falls through to the local match.
std::optional<NuendoExportModel::VideoResolution>
NuendoExportModel::videoResolution(const QString &id)
{
    if (const auto manual = m_videoAttachments.constFind(id); manual != m_videoAttachments.cend())
        return VideoResolution::manual(*manual);
    if (const NuendoMarker *found = marker(id)) {
        if (const std::optional<QString> name = parserNameOf(*found)) {
            if (std::optional<QString> url = localVideoURL(*name))
                return VideoResolution::parserExact(*url);
        }
    }
    if (const auto local = m_localVideoMatches.constFind(id);
        local != m_localVideoMatches.cend() && fileExistsCached(*local))
        return VideoResolution::localFallback(*local);
    return std::nullopt;
}

// Uses the installed index, so while a folder's first index is still building only the two direct
// paths can match.
std::optional<QString> NuendoExportModel::localVideoURL(const QString &name)
{
    const std::optional<QString> media = effectiveMediaDir();
    if (!media)
        return std::nullopt;
    return lookUpName(name, *media, nameIndexForMedia(),
                      [this](const QString &path) { return fileExistsCached(path); });
}

// A parser match returns the marker's name as the parse answer wrote it, not the file name found
// on disk; marker(id) is found here because parserExact is only given after finding it.
std::optional<QString> NuendoExportModel::videoName(const QString &id)
{
    const std::optional<VideoResolution> resolution = videoResolution(id);
    if (!resolution)
        return std::nullopt;
    if (resolution->kind == VideoResolution::Kind::parserExact)
        return marker(id)->video;
    return QFileInfo(resolution->url).fileName();
}

bool NuendoExportModel::hasManualVideo(const QString &id) const
{
    return m_videoAttachments.contains(id);
}

void NuendoExportModel::attachVideo(const QString &url, const QString &id)
{
    m_videoAttachments.insert(id, url);
    dropFileCaches();
    Q_EMIT changed();
}

void NuendoExportModel::setDurationProvider(DurationProvider provider)
{
    m_durationProvider = std::move(provider);
}

bool NuendoExportModel::hasNameIndex() const
{
    const std::optional<QString> media = effectiveMediaDir();
    return !media || (m_mediaNameIndex && m_mediaNameIndex->media == *media);
}

// Loops because changed() also follows other events; requestNameIndex does nothing while that
// folder is already building. The dereference holds because hasNameIndex is true without a media
// folder.
QCoro::Task<> NuendoExportModel::waitForNameIndex()
{
    QPointer<NuendoExportModel> self(this);
    while (self && !hasNameIndex()) {
        requestNameIndex(*effectiveMediaDir());
        // Every finished build, installed or not, is followed by changed().
        co_await qCoro(this, &NuendoExportModel::changed);
    }
}

const NuendoExportModel::NameIndex &NuendoExportModel::nameIndexForMedia()
{
    static const NameIndex none;
    const std::optional<QString> media = effectiveMediaDir();
    if (!media)
        return none;
    const bool ofThisFolder = m_mediaNameIndex && m_mediaNameIndex->media == *media;
    // Built off the main thread: a large folder must not stall a table redraw. Until the new
    // index is there, the folder's previous one answers; changed() tells when it is.
    if (!ofThisFolder || m_mediaNameIndex->epoch != m_cacheEpoch)
        requestNameIndex(*media);
    return ofThisFolder ? m_mediaNameIndex->index : none;
}

// Only the last requested folder is remembered; a request for another folder starts a second
// build, whose result installNameIndex drops unless that folder is still current.
void NuendoExportModel::requestNameIndex(const QString &folder)
{
    // A build under way for the folder restarts itself when it finishes stale.
    if (m_indexBuildingFor == folder)
        return;
    m_indexBuildingFor = folder;
    buildNameIndexAsync(folder, m_cacheEpoch);
}

QCoro::Task<> NuendoExportModel::buildNameIndexAsync(QString folder, qint64 epoch)
{
    QPointer<NuendoExportModel> self(this);
    // Named: GCC 12 ends the temporaries of a co_await expression too early.
    auto work = [folder] { return buildNameIndex(folder); };
    NameIndex index = co_await core::runOffThread(std::move(work));
    if (!self)
        co_return;
    if (m_indexBuildingFor == folder)
        m_indexBuildingFor.reset();
    installNameIndex(folder, std::move(index), epoch);
    // The caches were emptied while it was built: the folder may hold other files by now.
    if (epoch != m_cacheEpoch && effectiveMediaDir() == folder)
        requestNameIndex(folder);
    Q_EMIT changed();
}

void NuendoExportModel::installNameIndex(const QString &media, NameIndex index, qint64 epoch)
{
    if (effectiveMediaDir() != media)
        return;
    // Never replaces a newer index of the folder with an older one.
    if (m_mediaNameIndex && m_mediaNameIndex->media == media && m_mediaNameIndex->epoch > epoch)
        return;
    m_mediaNameIndex = IndexCache{media, std::move(index), epoch};
}

// Walks the folder and its subfolders; on a key clash the first entry the iterator reaches keeps
// the key. Touches no model state, so it can run off the main thread.
NuendoExportModel::NameIndex NuendoExportModel::buildNameIndex(const QString &folder)
{
    NameIndex index;
    // Without QDir::Hidden hidden entries are neither listed nor entered; links to folders
    // are not followed.
    QDirIterator entries(folder, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QString name = entries.fileName();
        for (const QString &key : {name.toLower(), NuendoSuggest::baseName(name).toLower()}) {
            if (!index.contains(key))
                index.insert(key, path);
        }
    }
    return index;
}

NuendoExportModel::DurationProvider NuendoExportModel::defaultDurationProvider()
{
    // ffmpeg is looked for once per search, and only when libavformat cannot tell.
    auto ffmpeg = std::make_shared<std::optional<std::optional<QString>>>();
    // The outer optional stays empty until ffmpeg is looked up and the inner one is empty when
    // none was found, so a missing ffmpeg is not looked up twice; copies of the provider share the
    // answer.
    return [ffmpeg](const QString &file) -> std::optional<qint64> {
        if (std::optional<qint64> ms = MediaDuration::readMs(file))
            return ms;
        if (!*ffmpeg)
            *ffmpeg = convert::Preferences::effectiveFFmpeg();
        if (!**ffmpeg)
            return std::nullopt;
        return NuendoSuggest::probeMediaDurationMs(***ffmpeg, file);
    };
}

// Each file is measured at most once per call, and its length, even a failed reading, is reused
// for later markers ranked to it. A marker tries up to videoCandidatesTried files in rank order
// and takes the first acceptable one; a marker with none is left out of the result.
QHash<QString, QString>
NuendoExportModel::computeVideoResolution(const QString &media,
                                          const QList<PictureSnapshot> &snapshot, qint64 headPlopMs,
                                          const DurationProvider &durations)
{
    QHash<QString, QString> result;
    const QStringList files = NuendoSuggest::scanVideoFiles(media);
    if (files.isEmpty())
        return result;
    const QHash<QString, FileNameInfo> fileInfo = FileNameInfo::index(files);
    QHash<QString, std::optional<qint64>> measured;
    for (const PictureSnapshot &entry : snapshot) {
        // The picture is expected to lack the head plop: start 10000, end 70000 and a 2000 ms plop
        // give 58000.
        const qint64 expected = (entry.endMs - entry.startMs) - headPlopMs;
        const QStringList ranked = NuendoSuggest::rankedVideoMatches(
            entry.description, entry.parserName, files, &fileInfo);
        for (qsizetype i = 0; i < std::min(ranked.size(), videoCandidatesTried); ++i) {
            const QString &file = ranked[i];
            auto known = measured.constFind(file);
            if (known == measured.cend())
                known = measured.insert(file, durations(file));
            if (acceptsLength(*known, expected)) {
                result.insert(entry.id, file);
                break;
            }
        }
    }
    return result;
}

// Copies the range markers on the main thread so the worker reads only its copies; on return it
// installs the worker's index and, if this is still the latest search, replaces the matches and
// logs the count.
QCoro::Task<> NuendoExportModel::resolveLocalVideoAsync(Log log)
{
    const std::optional<QString> media = effectiveMediaDir();
    if (!media)
        co_return;
    // A later call raises it again, and this call's matches are then dropped on return.
    const qint64 generation = ++m_videoResolveGeneration;
    const qint64 plop = headPlopMs();
    QList<PictureSnapshot> ranges;
    for (const NuendoMarker &marker : std::as_const(m_markers)) {
        if (!marker.isRange())
            continue;
        // A missing start counts as 0 and a missing end as the start, giving length 0.
        const qint64 start = marker.startMs.value_or(0);
        ranges.append({marker.id(), marker.description, parserNameOf(marker), start,
                       marker.endMs.value_or(start)});
    }
    // A provider set through setDurationProvider wins; otherwise each search gets a fresh default,
    // so ffmpeg is looked up at most once per search.
    const DurationProvider durations =
        m_durationProvider ? m_durationProvider : defaultDurationProvider();

    QPointer<NuendoExportModel> self(this);
    auto work = [folder = *media, ranges, plop, durations] {
        PictureSearch search;
        search.index = buildNameIndex(folder);
        // Markers whose parse answer names a picture on disk need no search.
        QList<PictureSnapshot> candidates;
        for (const PictureSnapshot &entry : ranges) {
            if (!entry.parserName ||
                !lookUpName(*entry.parserName, folder, search.index,
                            [](const QString &path) { return QFileInfo::exists(path); }))
                candidates.append(entry);
        }
        search.candidates = candidates.size();
        if (!candidates.isEmpty())
            search.matches = computeVideoResolution(folder, candidates, plop, durations);
        return search;
    };
    // Taken before the await, so a cache drop during the search is seen afterwards.
    const qint64 epoch = m_cacheEpoch;
    PictureSearch found = co_await core::runOffThread(std::move(work));
    if (!self)
        co_return;
    // The search's own index serves look-ups at once, even when it publishes nothing.
    const bool indexCurrent = epoch == m_cacheEpoch;
    installNameIndex(*media, std::move(found.index), epoch);
    // An overtaken search, or one with no marker to search, leaves the previous matches in place
    // but still announces the new index.
    if (m_videoResolveGeneration != generation || found.candidates == 0) {
        Q_EMIT changed();
        co_return;
    }
    m_localVideoMatches = std::move(found.matches);
    dropFileCaches();
    // Just built, it reflects the folder as the search left it.
    if (indexCurrent && m_mediaNameIndex && m_mediaNameIndex->media == *media)
        m_mediaNameIndex->epoch = m_cacheEpoch;
    if (m_localVideoMatches.isEmpty())
        log(QStringLiteral("Local video match: no candidates under ") + *media + u'.');
    else
        log(QStringLiteral("Local video match (VPS found none): %1 of %2 markers.")
                .arg(m_localVideoMatches.size())
                .arg(found.candidates));
    Q_EMIT changed();
}

} // namespace caddora::exporting
