#pragma once

#include "AudioSuggestion.h"
#include "FileNameInfo.h"
#include "WavProbe.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace caddora::exporting {

// The candidate audio files of one search, prepared once for ranking many markers: token texts
// become numbers, files whose names cut into the same tokens form one group, and an index leads
// from a token to its groups. A marker's name is then compared with the few groups that can
// resemble it rather than with every file. Immutable once built, so markers may be ranked on
// several threads at once.
class SuggestionIndex
{
public:
    // probes and fileInfo may be null or lack files: those facts are then worked out here (the
    // name facts at once, a header when the file is scored).
    SuggestionIndex(const QStringList &files, const QHash<QString, NuendoSuggest::WavProbe> *probes,
                    const QHash<QString, FileNameInfo> *fileInfo);
    // The files' facts point into the index's own records.
    SuggestionIndex(const SuggestionIndex &) = delete;
    SuggestionIndex &operator=(const SuggestionIndex &) = delete;
    SuggestionIndex(SuggestionIndex &&) = default;
    SuggestionIndex &operator=(SuggestionIndex &&) = default;
    ~SuggestionIndex();

    // The best candidates for one marker, as NuendoSuggest::suggestForMarker ranks them.
    [[nodiscard]] QList<AudioSuggestion> suggest(const QString &description, qint64 markerStartMs,
                                                 std::optional<qint64> markerEndMs,
                                                 qsizetype limit) const;

private:
    // Files whose names cut into the same tokens; they share the name similarity to a marker.
    struct Group
    {
        std::vector<int> tokens;   // in order
        std::vector<int> distinct; // ascending
        QString joined;            // the tokens joined with blanks
        qsizetype length = 0;      // characters of joined
        std::vector<qsizetype> files;
        // Whether any of the files can earn the points of each rule after the name.
        bool anyDates = false;
        bool anyDurations = false;
        bool anyHint = false;
        bool anyStamp = false;
        bool anyLength = false;
    };

    struct File
    {
        const FileNameInfo *info = nullptr;
        int group = -1; // none when the name has no tokens
        std::vector<int> dates;
        std::vector<int> durations;
        std::optional<NuendoSuggest::WavProbe> probe; // none: read from the header
    };

    struct Marker;
    struct Ranked;

    int tokenId(const QString &token);
    std::vector<int> fragmentIds(const QSet<QString> &fragments);
    int groupOf(const QStringList &tokens);
    [[nodiscard]] static double similarity(const Marker &marker, const Group &group);
    [[nodiscard]] static double mostScore(const Marker &marker, const Group &group,
                                          double similarity);
    [[nodiscard]] static double score(const Marker &marker, const File &file, double similarity,
                                      const NuendoSuggest::WavProbe &probe, QStringList *reasons);
    [[nodiscard]] Marker markerOf(const QString &trimmed, qint64 startMs,
                                  std::optional<qint64> endMs) const;
    [[nodiscard]] std::vector<int> groupsNear(const Marker &marker) const;
    [[nodiscard]] std::vector<Ranked> ranked(const Marker &marker, qsizetype limit) const;

    QStringList m_files;
    QHash<QString, FileNameInfo> m_fileInfo; // holds the records m_facts point into
    std::deque<FileNameInfo> m_ownInfo;      // the records of files missing from it
    std::vector<File> m_facts;
    std::vector<Group> m_groups;
    std::vector<QString> m_tokenTexts;
    std::vector<std::vector<int>> m_groupsWithToken;
    QHash<QString, int> m_tokenIds;
    QHash<QString, int> m_fragmentIds;                            // date and duration fragments
    std::unordered_map<std::u16string_view, int> m_groupByJoined; // views into m_groups
    qsizetype m_longestJoined = 0;
};

} // namespace caddora::exporting
