#pragma once

#include "AudioSuggestion.h"
#include "NprAudioEvent.h"
#include "NuendoMarker.h"
#include "NuendoSuggest.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace caddora::exporting {

// The Export tab's model: for every range marker, which master audio and which picture file
// belong to it, what the user attached or accepted by hand, the ranked suggestions, and cached
// file-system facts for cheap table redraws. Confined to the main thread; its searches work on
// copies off the thread and publish only while their generation is current. Files and folders
// are absolute paths. Never writes files.
class NuendoExportModel : public QObject
{
    Q_OBJECT
public:
    // Where one marker's master audio comes from.
    struct AudioSourceInfo
    {
        QString url;
        std::optional<QString> trackName; // the event's track; none when found by name
        std::optional<qint64> timelineStartMs;
        std::optional<qint64> timelineEndMs;
        std::optional<qint64> sourceInMs;
        std::optional<qint64> sourceOutMs;
        bool isRenderedMixFallback = false; // chosen by name, not the event's own file

        bool operator==(const AudioSourceInfo &) const = default;
    };

    // Where a marker's picture comes from.
    struct VideoResolution
    {
        enum class Kind { manual, parserExact, localFallback };
        Kind kind = Kind::manual;
        QString url;

        [[nodiscard]] static VideoResolution manual(QString url) { return {Kind::manual, url}; }
        [[nodiscard]] static VideoResolution parserExact(QString url)
        {
            return {Kind::parserExact, url};
        }
        [[nodiscard]] static VideoResolution localFallback(QString url)
        {
            return {Kind::localFallback, url};
        }
        bool operator==(const VideoResolution &) const = default;
    };

    // The outcome of one master-audio search.
    struct AudioResolution
    {
        qint64 files = 0;
        QHash<QString, QString> matches;
        QHash<QString, QString> tracks;
        QHash<QString, AudioSourceInfo> sources;
        qint64 eventMatched = 0;
        QStringList notes;
    };

    // A range marker as the master-audio search sees it.
    struct MarkerSnapshot
    {
        QString id;
        QString description;
        qint64 startMs = 0;
        qint64 endMs = 0;
    };

    // A range marker as the picture search sees it.
    struct PictureSnapshot
    {
        QString id;
        QString description;
        std::optional<QString> parserName; // the parse answer's picture, unless absent or "clip"
        qint64 startMs = 0;
        qint64 endMs = 0;
    };

    // A picture file's length in ms, none when it cannot be read. Called off the main thread.
    using DurationProvider = std::function<std::optional<qint64>(const QString &file)>;
    using Log = std::function<void(const QString &line)>;
    // Lower-cased names and names without extension → the first entry met.
    using NameIndex = QHash<QString, QString>;

    static constexpr qsizetype videoCandidatesTried = 12;
    static constexpr qint64 videoShorterByMs = 2500;
    static constexpr qint64 videoLongerByMs = 5000;
    static constexpr qsizetype suggestionLimit = 5;
    static constexpr qsizetype notesLogged = 5;

    explicit NuendoExportModel(QObject *parent = nullptr);
    ~NuendoExportModel() override;

    // Published state; changed() follows every change.
    [[nodiscard]] const QHash<QString, QString> &attachments() const { return m_attachments; }
    [[nodiscard]] const QHash<QString, QString> &videoAttachments() const
    {
        return m_videoAttachments;
    }
    [[nodiscard]] const QHash<QString, QList<AudioSuggestion>> &suggestions() const
    {
        return m_suggestions;
    }
    [[nodiscard]] const QSet<QString> &dismissed() const { return m_dismissed; }
    [[nodiscard]] const QHash<QString, QString> &masterMatches() const { return m_masterMatches; }
    [[nodiscard]] const QHash<QString, QString> &localVideoMatches() const
    {
        return m_localVideoMatches;
    }
    [[nodiscard]] const QSet<QString> &confirmedTiming() const { return m_confirmedTiming; }
    [[nodiscard]] const QHash<QString, QString> &matchTracks() const { return m_matchTracks; }
    [[nodiscard]] const QList<NprAudioEvent> &audioEvents() const { return m_audioEvents; }
    [[nodiscard]] const QSet<QString> &suggestionLoading() const { return m_suggestionLoading; }
    [[nodiscard]] bool isScanning() const { return m_isScanning; }
    [[nodiscard]] const QHash<QString, AudioSourceInfo> &audioSources() const
    {
        return m_audioSources;
    }
    [[nodiscard]] double frameRate() const { return m_frameRate; }
    [[nodiscard]] qint64 headPlopFrames() const { return m_headPlopFrames; }

    // Inputs the Export tab writes.
    [[nodiscard]] const QList<NuendoMarker> &markers() const { return m_markers; }
    [[nodiscard]] const std::optional<QString> &projectURL() const { return m_projectURL; }
    [[nodiscard]] const std::optional<QString> &mediaDir() const { return m_mediaDir; }
    [[nodiscard]] const QString &trackPreference() const { return m_trackPreference; }
    [[nodiscard]] const QStringList &suggestionExtraDirs() const { return m_suggestionExtraDirs; }
    void setMarkers(QList<NuendoMarker> markers);
    void setAudioEvents(QList<NprAudioEvent> events);
    void setProjectURL(std::optional<QString> project);
    // A different folder voids every running search and empties the file caches.
    void setMediaDir(std::optional<QString> folder);
    void setTrackPreference(QString preference);
    void setFrameRate(double fps);
    void setHeadPlopFrames(qint64 frames);
    void setSuggestionExtraDirs(QStringList folders);
    void setConfirmedTiming(QSet<QString> ids);
    void setDismissed(QSet<QString> ids);
    void removeSuggestion(const QString &id);

    [[nodiscard]] qint64 audioResolveGeneration() const { return m_audioResolveGeneration; }
    [[nodiscard]] qint64 videoResolveGeneration() const { return m_videoResolveGeneration; }
    [[nodiscard]] qint64 suggestionGeneration() const { return m_suggestionGeneration; }

    // Head plop in ms: 0 without frames or without a positive rate.
    [[nodiscard]] qint64 headPlopMs() const;
    // The chosen media folder, else the project's folder, else none.
    [[nodiscard]] std::optional<QString> effectiveMediaDir() const;
    // Whether a file or folder exists, asked of the disk once per path until the caches clear.
    bool fileExistsCached(const QString &path);

    // Forgets the project; keeps the frame settings and the extra suggestion folders.
    void reset();
    void clearFileCaches();

    // Audio
    [[nodiscard]] std::optional<QString> audioSource(const QString &id) const;
    void attach(const QString &url, const QString &id);
    void clearAttachment(const QString &id);
    void acceptSuggestion(const QString &id, qsizetype index);

    // Picture
    [[nodiscard]] std::optional<VideoResolution> videoResolution(const QString &id);
    // The file of that name in the media folder, its "Media" folder or the name index. The name
    // must be a bare file name.
    [[nodiscard]] std::optional<QString> localVideoURL(const QString &name);
    [[nodiscard]] std::optional<QString> videoName(const QString &id);
    [[nodiscard]] bool hasManualVideo(const QString &id) const;
    void attachVideo(const QString &url, const QString &id);
    // Replaces how the picture search measures files; by default libavformat, then ffmpeg.
    void setDurationProvider(DurationProvider provider);
    // Whether the media folder has a name index to answer from, its current one or the one it
    // had before the caches were last emptied (true without a folder: nothing to look up).
    [[nodiscard]] bool hasNameIndex() const;
    // Returns once hasNameIndex() holds, building the index off the main thread if needed.
    QCoro::Task<> waitForNameIndex();

    // Searches. Each never fails and reports through log.
    QCoro::Task<> resolveMasterAudioAsync(Log log);
    QCoro::Task<> resolveLocalVideoAsync(Log log);
    QCoro::Task<> suggestionsNow(QString id, Log log);
    QCoro::Task<> findMissingAudio(Log log);

    // The searches' background work; they use only their arguments.
    [[nodiscard]] static AudioResolution computeResolution(const QString &media,
                                                           const QString &trackPreference,
                                                           const QList<NprAudioEvent> &events,
                                                           const QList<MarkerSnapshot> &snapshot);
    [[nodiscard]] static QHash<QString, QString>
    computeVideoResolution(const QString &media, const QList<PictureSnapshot> &snapshot,
                           qint64 headPlopMs, const DurationProvider &durations);
    // Every entry below the folder, hidden ones skipped, under its lower-cased name and its
    // lower-cased name without extension.
    [[nodiscard]] static NameIndex buildNameIndex(const QString &folder);
    // libavformat's length of the file, then ffmpeg's, asked once per provider.
    [[nodiscard]] static DurationProvider defaultDurationProvider();

Q_SIGNALS:
    void changed();

private:
    struct IndexCache
    {
        QString media;
        NameIndex index;
        qint64 epoch = 0; // m_cacheEpoch when it was built; older means a rebuild is due
    };

    [[nodiscard]] const NameIndex &nameIndexForMedia();
    void requestNameIndex(const QString &folder);
    QCoro::Task<> buildNameIndexAsync(QString folder, qint64 epoch);
    void installNameIndex(const QString &media, NameIndex index, qint64 epoch);
    void dropFileCaches();
    void advanceGenerations();
    void updateScanning();
    [[nodiscard]] const NuendoMarker *marker(const QString &id) const;

    QHash<QString, QString> m_attachments;
    QHash<QString, QString> m_videoAttachments;
    QHash<QString, QList<AudioSuggestion>> m_suggestions;
    QSet<QString> m_dismissed;
    QHash<QString, QString> m_masterMatches;
    QHash<QString, QString> m_localVideoMatches;
    QSet<QString> m_confirmedTiming;
    QHash<QString, QString> m_matchTracks;
    QList<NprAudioEvent> m_audioEvents;
    QSet<QString> m_suggestionLoading;
    bool m_isScanning = false;
    QHash<QString, AudioSourceInfo> m_audioSources;
    qint64 m_audioResolveGeneration = 0;
    qint64 m_videoResolveGeneration = 0;
    qint64 m_suggestionGeneration = 0;
    double m_frameRate = 23.976;
    qint64 m_headPlopFrames = 0;
    std::optional<QString> m_projectURL;
    std::optional<QString> m_mediaDir;
    QHash<QString, bool> m_existenceCache;
    std::optional<IndexCache> m_mediaNameIndex;
    QList<NuendoMarker> m_markers;
    QString m_trackPreference;
    QStringList m_suggestionExtraDirs;

    DurationProvider m_durationProvider;
    // The generation of the master-audio search and of the search for missing audio still
    // running; the flag counts only those their counters have not voided.
    std::optional<qint64> m_masterScanGeneration;
    std::optional<qint64> m_missingScanGeneration;
    // Bumped whenever the file caches are emptied: an index built before is stale, and answers
    // only until its rebuild is installed.
    qint64 m_cacheEpoch = 0;
    std::optional<QString> m_indexBuildingFor;
};

} // namespace caddora::exporting
