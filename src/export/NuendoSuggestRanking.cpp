#include "NuendoSuggest.h"

#include "Blanks.h"
#include "Graphemes.h"
#include "NumberText.h"

#include <algorithm>
#include <cmath>

namespace caddora::exporting::NuendoSuggest {

namespace {

using core::NumberText::fixed;

constexpr double minimumSimilarity = 0.15;
constexpr double minimumScore = 20;

qsizetype sharedCount(const QSet<QString> &a, const QSet<QString> &b)
{
    const QSet<QString> &small = a.size() <= b.size() ? a : b;
    const QSet<QString> &large = a.size() <= b.size() ? b : a;
    return std::count_if(small.begin(), small.end(),
                         [&large](const QString &token) { return large.contains(token); });
}

// A candidate's name facts: its index entry, or worked out here, where the folder hint does not
// count (it counts only through the index).
const FileNameInfo &nameFacts(const QString &file, const QHash<QString, FileNameInfo> *fileInfo,
                              FileNameInfo &own)
{
    if (fileInfo) {
        if (const auto found = fileInfo->constFind(file); found != fileInfo->cend())
            return *found;
    }
    own = FileNameInfo::of(file);
    own.hasHint = false;
    return own;
}

WavProbe probeOf(const QString &file, const QHash<QString, WavProbe> *probes)
{
    if (probes) {
        if (const auto found = probes->constFind(file); found != probes->cend())
            return *found;
    }
    return {readBwfStartSeconds(file), readWavDurationMs(file)};
}

struct Marker
{
    QStringList tokens;
    QSet<QString> tokenSet;
    QStringList distinct;    // the set's tokens, for comparing with a file's few tokens
    mutable QString scratch; // one buffer for every file's joined tokens
    QString joined;
    qsizetype length;
    QSet<QString> dates;
    QSet<QString> durations;
    qint64 startMs;
    std::optional<qint64> lengthMs;
};

// How many of the distinct tokens the file's name holds. Names hold a handful of tokens, and
// comparing them is cheaper than hashing them.
qsizetype sharedTokens(const QStringList &distinct, const FileNameInfo &file)
{
    constexpr qsizetype fewTokens = 16;
    if (file.tokens.size() > fewTokens)
        return sharedCount(QSet<QString>(distinct.begin(), distinct.end()), file.tokenSet);
    return std::count_if(distinct.begin(), distinct.end(),
                         [&file](const QString &token) { return file.tokens.contains(token); });
}

// joined is scratch space, kept by the caller so that its buffer serves every file.
double nameSimilarity(const Marker &marker, const FileNameInfo &file, QString &joined)
{
    if (marker.tokens == file.tokens)
        return 1;
    const qsizetype shared = sharedTokens(marker.distinct, file);
    const qsizetype all = marker.tokenSet.size() + file.tokenSet.size() - shared;
    const double jaccard = double(shared) / double(std::max<qsizetype>(1, all));
    joined.truncate(0);
    for (const QString &token : file.tokens) {
        if (!joined.isEmpty())
            joined += u' ';
        joined += token;
    }
    if (marker.joined.contains(joined) || joined.contains(marker.joined)) {
        const qsizetype length = core::Graphemes::count(joined);
        return 0.6 * jaccard + 0.4 * (2.0 * double(std::min(marker.length, length)) /
                                      double(marker.length + length));
    }
    return 0.6 * jaccard + 0.4 * lcsRatio(marker.tokens, file.tokens);
}

// A candidate's score, with its reasons written only when asked for: most candidates never
// reach the list, and their texts would cost more than their numbers.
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

void scoreDate(const Marker &marker, const FileNameInfo &file, Scored &scored)
{
    if (file.dates.isEmpty())
        return;
    if (marker.dates.isEmpty()) {
        scored.add(0, [&file] {
            return QStringLiteral("dated ") +
                   *std::min_element(file.dates.begin(), file.dates.end());
        });
    } else if (marker.dates.intersects(file.dates)) {
        scored.add(20, [] { return QStringLiteral("date matches"); });
    } else {
        scored.add(-20, [] { return QStringLiteral("date differs"); });
    }
}

// r: how far into the file the marker starts, from the nearest whole-hour alignment.
void scoreTimeStamp(double bwf, const Marker &marker, std::optional<qint64> d, Scored &scored)
{
    const double x = bwf - double(marker.startMs) / 1000.0;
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

struct Candidate
{
    double score;
    qsizetype index;
    WavProbe probe;
};

// The rules in the order of their reasons; the folder hint's reason comes last.
std::optional<Candidate> scoreFile(const Marker &marker, const QString &file, qsizetype index,
                                   const QHash<QString, WavProbe> *probes,
                                   const QHash<QString, FileNameInfo> *fileInfo,
                                   QStringList *reasons = nullptr)
{
    FileNameInfo own;
    const FileNameInfo &facts = nameFacts(file, fileInfo, own);
    if (facts.tokens.isEmpty())
        return std::nullopt;
    const double s = nameSimilarity(marker, facts, marker.scratch);
    if (s < minimumSimilarity)
        return std::nullopt;
    Scored scored(reasons);
    scored.add(55 * s, [s] { return QStringLiteral("name match %1%").arg(qint64(s * 100)); });
    scoreDate(marker, facts, scored);
    if (marker.durations.intersects(facts.durations))
        scored.add(5, [] { return QStringLiteral("duration matches"); });
    const WavProbe probe = probeOf(file, probes);
    if (probe.bwfStart)
        scoreTimeStamp(*probe.bwfStart, marker, probe.durationMs, scored);
    if (marker.lengthMs && probe.durationMs && *probe.durationMs >= 1 && *marker.lengthMs >= 1)
        scoreLength(*probe.durationMs, *marker.lengthMs, scored);
    scored.add(facts.hasHint ? 10 : 0, [&facts] {
        return (facts.hasHint ? QStringLiteral("folder hint: ") : QStringLiteral("in ")) +
               facts.folder;
    });
    return Candidate{scored.score, index, probe};
}

// Containment of an empty text counts as no containment.
bool eitherContains(const QString &a, const QString &b)
{
    return !a.isEmpty() && !b.isEmpty() && (a.contains(b) || b.contains(a));
}

struct VideoName
{
    QStringList tokens;
    QSet<QString> tokenSet;
    QString joined;
    std::optional<QStringList> extraTokens;
    QString extraJoined;
    QSet<QString> dates;
};

std::optional<double> videoSimilarity(const VideoName &name, const FileNameInfo &file)
{
    const QString joined = file.tokens.join(QString());
    const bool extra = name.extraTokens.has_value();
    if (joined == name.joined || (extra && joined == name.extraJoined))
        return 1.0;
    if (eitherContains(joined, name.joined) || (extra && eitherContains(joined, name.extraJoined)))
        return 0.8;
    const double shared = 2.0 * double(sharedCount(file.tokenSet, name.tokenSet)) /
                          double(name.tokens.size() + file.tokens.size());
    if (!(shared >= minimumSimilarity))
        return std::nullopt;
    return std::max(lcsRatio(file.tokens, name.tokens),
                    extra ? lcsRatio(file.tokens, *name.extraTokens) : 0.0);
}

} // namespace

QList<AudioSuggestion> suggestForMarker(const QString &description, qint64 markerStartMs,
                                        std::optional<qint64> markerEndMs, const QStringList &files,
                                        const QHash<QString, WavProbe> *probes,
                                        const QHash<QString, FileNameInfo> *fileInfo,
                                        qint64 headPlopMs, qsizetype limit)
{
    // The head plop does not move the comparison: time stamps are matched to the marker start.
    Q_UNUSED(headPlopMs);
    const QString trimmed = core::trimBlanksAndTabs(description);
    Marker marker;
    marker.tokens = tokens(trimmed);
    if (marker.tokens.isEmpty())
        return {};
    marker.tokenSet = QSet<QString>(marker.tokens.begin(), marker.tokens.end());
    marker.distinct = QStringList(marker.tokenSet.begin(), marker.tokenSet.end());
    marker.joined = marker.tokens.join(u' ');
    marker.length = core::Graphemes::count(marker.joined);
    marker.dates = dateFragments(trimmed);
    marker.durations = durationFragments(trimmed);
    marker.startMs = markerStartMs;
    if (markerEndMs)
        marker.lengthMs = std::max<qint64>(0, *markerEndMs - markerStartMs);

    std::vector<Candidate> candidates;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (std::optional<Candidate> candidate = scoreFile(marker, files[i], i, probes, fileInfo))
            candidates.push_back(*candidate);
    }
    // Highest score first; equal scores keep the order of the files.
    const auto before = [](const Candidate &a, const Candidate &b) {
        return a.score != b.score ? a.score > b.score : a.index < b.index;
    };
    const auto taken =
        candidates.begin() + std::min<qsizetype>(std::max<qsizetype>(0, limit), candidates.size());
    std::partial_sort(candidates.begin(), taken, candidates.end(), before);
    QList<AudioSuggestion> result;
    for (auto candidate = candidates.begin(); candidate != taken; ++candidate) {
        if (candidate->score < minimumScore)
            continue;
        const QString &file = files[candidate->index];
        QStringList reasons;
        [[maybe_unused]] const auto again =
            scoreFile(marker, file, candidate->index, probes, fileInfo, &reasons);
        const qint64 confidence = std::clamp<qint64>(qint64(std::round(candidate->score)), 0, 95);
        result.append(AudioSuggestion{file, confidence, reasons, candidate->probe.durationMs,
                                      candidate->probe.bwfStart});
    }
    return result;
}

QStringList rankedVideoMatches(const QString &name, const std::optional<QString> &extraName,
                               const QStringList &among,
                               const QHash<QString, FileNameInfo> *fileInfo)
{
    if (name.isEmpty())
        return {};
    VideoName wanted;
    wanted.tokens = tokens(name);
    wanted.tokenSet = QSet<QString>(wanted.tokens.begin(), wanted.tokens.end());
    wanted.joined = wanted.tokens.join(QString());
    if (extraName) {
        wanted.extraTokens = tokens(*extraName);
        wanted.extraJoined = wanted.extraTokens->join(QString());
    }
    wanted.dates = dateFragments(name);

    std::vector<std::pair<double, QString>> kept;
    for (const QString &file : among) {
        FileNameInfo own;
        const FileNameInfo &facts = nameFacts(file, fileInfo, own);
        std::optional<double> s = videoSimilarity(wanted, facts);
        if (!s)
            continue;
        if (!wanted.dates.isEmpty() && !facts.dates.isEmpty()) {
            *s += wanted.dates.intersects(facts.dates) ? 0.35 : -0.45;
            if (*s < 0)
                continue;
            *s = std::min(*s, 1.0);
        }
        if (*s >= minimumSimilarity)
            kept.emplace_back(*s, file);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList result;
    for (auto &[similarity, file] : kept)
        result.append(std::move(file));
    return result;
}

} // namespace caddora::exporting::NuendoSuggest
