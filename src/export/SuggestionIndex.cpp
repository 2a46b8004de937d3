#include "SuggestionIndex.h"

#include "Blanks.h"
#include "CommonSubsequence.h"
#include "Graphemes.h"
#include "NuendoSuggest.h"
#include "NumberText.h"

#include <algorithm>
#include <cmath>

namespace caddora::exporting {

using NuendoSuggest::WavProbe;

struct SuggestionIndex::Marker
{
    QStringList tokens;
    std::vector<int> ids;      // the tokens' numbers in order; -1 for one that no file has
    std::vector<int> distinct; // the numbers that exist, ascending
    qsizetype setSize = 0;     // distinct tokens, whether a file has them or not
    QString joined;            // the tokens joined with blanks
    qsizetype length = 0;      // characters of joined
    bool dated = false;        // the name holds a date fragment
    std::vector<int> dates;    // those of its date fragments that some file holds too
    std::vector<int> durations;
    qint64 startMs = 0;
    std::optional<qint64> lengthMs;
};

struct SuggestionIndex::Ranked
{
    double score;
    qsizetype index;
    double similarity;
    WavProbe probe;
};

namespace {

using core::NumberText::fixed;

constexpr double minimumSimilarity = 0.15;
constexpr double minimumScore = 20;

std::u16string_view viewOf(QStringView text)
{
    return {text.utf16(), size_t(text.size())};
}

// Both ascending.
qsizetype sharedCount(const std::vector<int> &a, const std::vector<int> &b)
{
    qsizetype shared = 0;
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i < *j) {
            ++i;
        } else if (*j < *i) {
            ++j;
        } else {
            ++shared;
            ++i;
            ++j;
        }
    }
    return shared;
}

// A score, with its reasons written only when asked for: most files never reach the list, and
// their texts would cost more than their numbers.
class Scored
{
public:
    explicit Scored(QStringList *reasons)
        : m_reasons(reasons)
    {}

    template <typename Text> void add(double points, Text reason)
    {
        score += points;
        if (m_reasons)
            m_reasons->append(reason());
    }

    double score = 0;

private:
    QStringList *m_reasons;
};

void scoreTimeStamp(double bwf, qint64 markerStartMs, std::optional<qint64> d, Scored &scored)
{
    const double x = bwf - double(markerStartMs) / 1000.0;
    // How far into the file the marker starts, from the nearest whole-hour alignment.
    const double r = std::round(x / 3600.0) * 3600.0 - x;
    if (r < 0) {
        scored.add(-10, [r] {
            return QStringLiteral("starts %1s after marker (leading gap)").arg(fixed(-r, 0));
        });
    } else if (d && r > double(*d) / 1000.0) {
        scored.add(-10, [] { return QStringLiteral("ends before the marker"); });
    } else if (r <= 1) {
        scored.add(25, [] { return QStringLiteral("timecode lines up"); });
    } else if (r <= 60) {
        scored.add(15,
                   [r] { return QStringLiteral("timecode ~%1s from marker").arg(fixed(r, 0)); });
    } else if (r <= 600) {
        scored.add(5, [r] { return QStringLiteral("timecode %1s away").arg(fixed(r, 0)); });
    } else {
        scored.add(-10, [r] { return QStringLiteral("timecode far away (%1s)").arg(fixed(r, 0)); });
    }
}

void scoreLength(qint64 d, qint64 markerLength, Scored &scored)
{
    const qint64 gap = d - markerLength;
    if (gap >= -2500 && gap <= 5000) {
        scored.add(15, [d] {
            return QStringLiteral("duration %1s matches marker").arg(fixed(double(d) / 1000.0, 1));
        });
        return;
    }
    scored.add(gap < -20000 || gap > 20000 ? -25 : 0, [d, markerLength] {
        return QStringLiteral("duration %1s vs marker %2s")
            .arg(fixed(double(d) / 1000.0, 1), fixed(double(markerLength) / 1000.0, 1));
    });
}

bool sharesAny(const std::vector<int> &a, const std::vector<int> &b)
{
    return sharedCount(a, b) > 0;
}

} // namespace

SuggestionIndex::SuggestionIndex(const QStringList &files,
                                 const QHash<QString, NuendoSuggest::WavProbe> *probes,
                                 const QHash<QString, FileNameInfo> *fileInfo)
    : m_files(files)
{
    if (fileInfo)
        m_fileInfo = *fileInfo;
    m_facts.resize(size_t(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString &path = files[i];
        File &file = m_facts[size_t(i)];
        if (const auto found = std::as_const(m_fileInfo).constFind(path);
            found != m_fileInfo.cend()) {
            file.info = &*found;
        } else {
            // Worked out from the name alone: the folder hint counts only through the index.
            FileNameInfo &own = m_ownInfo.emplace_back(FileNameInfo::of(path));
            own.hasHint = false;
            file.info = &own;
        }
        file.dates = fragmentIds(file.info->dates);
        file.durations = fragmentIds(file.info->durations);
        if (probes) {
            if (const auto found = probes->constFind(path); found != probes->cend())
                file.probe = *found;
        }
        if (!file.info->tokens.isEmpty()) {
            file.group = groupOf(file.info->tokens);
            Group &group = m_groups[size_t(file.group)];
            group.files.push_back(i);
            group.anyDates |= !file.dates.empty();
            group.anyDurations |= !file.durations.empty();
            group.anyHint |= file.info->hasHint;
            // A file without a probe may have anything in its header.
            group.anyStamp |= !file.probe || file.probe->bwfStart.has_value();
            group.anyLength |= !file.probe || file.probe->durationMs.value_or(0) >= 1;
        }
    }
}

SuggestionIndex::~SuggestionIndex() = default;

int SuggestionIndex::tokenId(const QString &token)
{
    if (const auto found = m_tokenIds.constFind(token); found != m_tokenIds.cend())
        return *found;
    const int id = int(m_tokenTexts.size());
    m_tokenIds.insert(token, id);
    m_tokenTexts.push_back(token);
    m_groupsWithToken.emplace_back();
    return id;
}

std::vector<int> SuggestionIndex::fragmentIds(const QSet<QString> &fragments)
{
    std::vector<int> ids;
    for (const QString &fragment : fragments) {
        auto found = m_fragmentIds.constFind(fragment);
        if (found == m_fragmentIds.cend())
            found = m_fragmentIds.insert(fragment, int(m_fragmentIds.size()));
        ids.push_back(*found);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

int SuggestionIndex::groupOf(const QStringList &tokens)
{
    // Tokens hold no blanks, so the joined text names the token list.
    QString joined = tokens.join(u' ');
    if (const auto found = m_groupByJoined.find(viewOf(joined)); found != m_groupByJoined.end())
        return found->second;
    Group group;
    for (const QString &token : tokens)
        group.tokens.push_back(tokenId(token));
    group.distinct = group.tokens;
    std::sort(group.distinct.begin(), group.distinct.end());
    group.distinct.erase(std::unique(group.distinct.begin(), group.distinct.end()),
                         group.distinct.end());
    group.length = core::Graphemes::count(joined);
    group.joined = std::move(joined);
    const int id = int(m_groups.size());
    for (const int token : group.distinct)
        m_groupsWithToken[size_t(token)].push_back(id);
    m_longestJoined = std::max(m_longestJoined, group.joined.size());
    m_groups.push_back(std::move(group));
    // The text's buffer stays where it is when the group moves.
    m_groupByJoined.emplace(viewOf(m_groups.back().joined), id);
    return id;
}

SuggestionIndex::Marker SuggestionIndex::markerOf(const QString &trimmed, qint64 startMs,
                                                  std::optional<qint64> endMs) const
{
    Marker marker;
    marker.tokens = NuendoSuggest::tokens(trimmed);
    for (const QString &token : std::as_const(marker.tokens)) {
        const int id = m_tokenIds.value(token, -1);
        marker.ids.push_back(id);
        if (id >= 0)
            marker.distinct.push_back(id);
    }
    std::sort(marker.distinct.begin(), marker.distinct.end());
    marker.distinct.erase(std::unique(marker.distinct.begin(), marker.distinct.end()),
                          marker.distinct.end());
    marker.setSize = QSet<QString>(marker.tokens.begin(), marker.tokens.end()).size();
    marker.joined = marker.tokens.join(u' ');
    marker.length = core::Graphemes::count(marker.joined);
    const auto knownIds = [this](const QSet<QString> &fragments) {
        std::vector<int> ids;
        for (const QString &fragment : fragments) {
            if (const auto found = m_fragmentIds.constFind(fragment); found != m_fragmentIds.cend())
                ids.push_back(*found);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const QSet<QString> dates = NuendoSuggest::dateFragments(trimmed);
    marker.dated = !dates.isEmpty();
    marker.dates = knownIds(dates);
    marker.durations = knownIds(NuendoSuggest::durationFragments(trimmed));
    marker.startMs = startMs;
    if (endMs)
        marker.lengthMs = std::max<qint64>(0, *endMs - startMs);
    return marker;
}

// Every group whose name similarity to the marker can reach the threshold. A group that shares
// no token with the marker has a similarity of 0 unless one joined name holds the other: the
// group's name lies inside the marker's, or the marker's inside the group's, which with no
// shared token needs a marker of at most two tokens whose first lies inside one of the group's.
std::vector<int> SuggestionIndex::groupsNear(const Marker &marker) const
{
    std::vector<char> seen(m_groups.size(), 0);
    std::vector<int> near;
    const auto add = [&seen, &near](int group) {
        if (!std::exchange(seen[size_t(group)], 1))
            near.push_back(group);
    };
    for (const int token : marker.distinct) {
        for (const int group : m_groupsWithToken[size_t(token)])
            add(group);
    }
    const std::u16string_view joined = viewOf(marker.joined);
    for (size_t start = 0; start < joined.size(); ++start) {
        const size_t longest = std::min(joined.size() - start, size_t(m_longestJoined));
        for (size_t length = 1; length <= longest; ++length) {
            if (const auto found = m_groupByJoined.find(joined.substr(start, length));
                found != m_groupByJoined.end())
                add(found->second);
        }
    }
    if (marker.tokens.size() <= 2) {
        for (size_t token = 0; token < m_tokenTexts.size(); ++token) {
            if (m_tokenTexts[token].contains(marker.tokens.first())) {
                for (const int group : m_groupsWithToken[token])
                    add(group);
            }
        }
    }
    return near;
}

double SuggestionIndex::similarity(const Marker &marker, const Group &group)
{
    if (marker.ids == group.tokens)
        return 1;
    const qsizetype shared = sharedCount(marker.distinct, group.distinct);
    const qsizetype all = marker.setSize + qsizetype(group.distinct.size()) - shared;
    const double jaccard = double(shared) / double(std::max<qsizetype>(1, all));
    if (marker.joined.contains(group.joined) || group.joined.contains(marker.joined))
        return 0.6 * jaccard + 0.4 * (2.0 * double(std::min(marker.length, group.length)) /
                                      double(marker.length + group.length));
    return 0.6 * jaccard + 0.4 * commonSubsequenceRatio(marker.ids, group.tokens);
}

// The rules in the order they add their points; the folder hint's reason comes last.
double SuggestionIndex::score(const Marker &marker, const File &file, double s,
                              const WavProbe &probe, QStringList *reasons)
{
    const FileNameInfo &info = *file.info;
    Scored scored(reasons);
    scored.add(55 * s, [s] { return QStringLiteral("name match %1%").arg(qint64(s * 100)); });
    if (!file.dates.empty()) {
        if (!marker.dated) {
            scored.add(0, [&info] {
                return QStringLiteral("dated ") +
                       *std::min_element(info.dates.begin(), info.dates.end());
            });
        } else if (sharesAny(marker.dates, file.dates)) {
            scored.add(20, [] { return QStringLiteral("date matches"); });
        } else {
            scored.add(-20, [] { return QStringLiteral("date differs"); });
        }
    }
    if (sharesAny(marker.durations, file.durations))
        scored.add(5, [] { return QStringLiteral("duration matches"); });
    if (info.hasHint)
        scored.score += 10;
    if (probe.bwfStart)
        scoreTimeStamp(*probe.bwfStart, marker.startMs, probe.durationMs, scored);
    const std::optional<qint64> d = probe.durationMs;
    if (marker.lengthMs && d && *d >= 1 && *marker.lengthMs >= 1)
        scoreLength(*d, *marker.lengthMs, scored);
    scored.add(0, [&info] {
        return (info.hasHint ? QStringLiteral("folder hint: ") : QStringLiteral("in ")) +
               info.folder;
    });
    return scored.score;
}

// The highest score a file of the group can reach: the name's points and the most that each
// later rule could add to them. Added in the order of the rules, so that no file's score, added
// up the same way from smaller or equal points, can round above it.
double SuggestionIndex::mostScore(const Marker &marker, const Group &group, double similarity)
{
    double most = 55 * similarity;
    most += group.anyDates && marker.dated ? 20 : 0;
    most += group.anyDurations && !marker.durations.empty() ? 5 : 0;
    most += group.anyHint ? 10 : 0;
    most += group.anyStamp ? 25 : 0;
    most += group.anyLength && marker.lengthMs.value_or(0) >= 1 ? 15 : 0;
    return most;
}

// The best files, best first. Groups are visited from the highest score their files could
// reach, until no file of the rest could enter the list.
std::vector<SuggestionIndex::Ranked> SuggestionIndex::ranked(const Marker &marker,
                                                             qsizetype limit) const
{
    struct Near
    {
        double most;
        double similarity;
        int group;
    };
    std::vector<Near> groups;
    for (const int group : groupsNear(marker)) {
        const double s = similarity(marker, m_groups[size_t(group)]);
        if (s >= minimumSimilarity)
            groups.push_back({mostScore(marker, m_groups[size_t(group)], s), s, group});
    }
    std::sort(groups.begin(), groups.end(),
              [](const Near &a, const Near &b) { return a.most > b.most; });

    // Higher scores first; equal scores keep the order of the files. The heap's front is the
    // weakest file kept.
    const auto better = [](const Ranked &a, const Ranked &b) {
        return a.score != b.score ? a.score > b.score : a.index < b.index;
    };
    std::vector<Ranked> kept;
    for (const auto &[most, s, group] : groups) {
        if (most < minimumScore || (qsizetype(kept.size()) == limit && most < kept.front().score))
            break;
        for (const qsizetype index : m_groups[size_t(group)].files) {
            const File &file = m_facts[size_t(index)];
            const QString &path = m_files[index];
            const WavProbe probe = file.probe ? *file.probe
                                              : WavProbe{NuendoSuggest::readBwfStartSeconds(path),
                                                         NuendoSuggest::readWavDurationMs(path)};
            const Ranked entry{score(marker, file, s, probe, nullptr), index, s, probe};
            if (entry.score < minimumScore)
                continue;
            if (qsizetype(kept.size()) < limit) {
                kept.push_back(entry);
                std::push_heap(kept.begin(), kept.end(), better);
            } else if (better(entry, kept.front())) {
                std::pop_heap(kept.begin(), kept.end(), better);
                kept.back() = entry;
                std::push_heap(kept.begin(), kept.end(), better);
            }
        }
    }
    std::sort(kept.begin(), kept.end(), better);
    return kept;
}

QList<AudioSuggestion> SuggestionIndex::suggest(const QString &description, qint64 markerStartMs,
                                                std::optional<qint64> markerEndMs,
                                                qsizetype limit) const
{
    const QString trimmed = core::trimBlanksAndTabs(description);
    if (trimmed.isEmpty() || limit <= 0)
        return {};
    const Marker marker = markerOf(trimmed, markerStartMs, markerEndMs);
    if (marker.tokens.isEmpty())
        return {};
    QList<AudioSuggestion> result;
    for (const Ranked &entry : ranked(marker, limit)) {
        QStringList reasons;
        [[maybe_unused]] const double again =
            score(marker, m_facts[size_t(entry.index)], entry.similarity, entry.probe, &reasons);
        const qint64 confidence = std::clamp<qint64>(qint64(std::round(entry.score)), 0, 95);
        result.append(AudioSuggestion{m_files[entry.index], confidence, reasons,
                                      entry.probe.durationMs, entry.probe.bwfStart});
    }
    return result;
}

} // namespace caddora::exporting
