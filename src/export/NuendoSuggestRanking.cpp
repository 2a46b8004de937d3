/*
 * Ranks candidate files against a wanted name. Audio search goes to a SuggestionIndex built for
 * each call. Video files are scored here instead: videoSimilarity compares the name's tokens with
 * each file's name facts. Shared or differing date fragments then move that score, and files still
 * at or above the threshold return best first.
 */
#include "NuendoSuggest.h"

#include "Blanks.h"
#include "SuggestionIndex.h"

#include <algorithm>

namespace caddora::exporting::NuendoSuggest {

namespace {

// The lowest similarity a video candidate may have, checked both before and after the date
// adjustment.
constexpr double minimumSimilarity = 0.15;

// The loop runs over the smaller set and looks each token up in the larger, so it costs the fewer
// items.
qsizetype sharedCount(const QSet<QString> &a, const QSet<QString> &b)
{
    const QSet<QString> &small = a.size() <= b.size() ? a : b;
    const QSet<QString> &large = a.size() <= b.size() ? b : a;
    return std::count_if(small.begin(), small.end(),
                         [&large](const QString &token) { return large.contains(token); });
}

// A candidate's name facts: its index entry, or worked out here.
const FileNameInfo &nameFacts(const QString &file, const QHash<QString, FileNameInfo> *fileInfo,
                              FileNameInfo &own)
{
    if (fileInfo) {
        if (const auto found = fileInfo->constFind(file); found != fileInfo->cend())
            return *found;
    }
    own = FileNameInfo::of(file);
    return own;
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

// Gives nothing when too few tokens are shared. An exact match of the blank-free joined tokens
// gives 1.0 and containment gives 0.8, each also tried against the extra name. Both tests come
// before the overlap gate, so such a file is kept even with little token overlap.
std::optional<double> videoSimilarity(const VideoName &name, const FileNameInfo &file)
{
    const QString joined = file.tokens.join(QString());
    const bool extra = name.extraTokens.has_value();
    if (joined == name.joined || (extra && joined == name.extraJoined))
        return 1.0;
    if (eitherContains(joined, name.joined) || (extra && eitherContains(joined, name.extraJoined)))
        return 0.8;
    // This is the Dice overlap over token list sizes: 2 shared tokens, a 3-token name and a
    // 5-token file give 2·2/8 = 0.5.
    const double shared = 2.0 * double(sharedCount(file.tokenSet, name.tokenSet)) /
                          double(name.tokens.size() + file.tokens.size());
    if (!(shared >= minimumSimilarity))
        return std::nullopt;
    // Past the gate, the score is the better of the subsequence ratios against the main and the
    // extra token lists.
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
    // Nothing to prepare when nothing can be suggested.
    if (limit <= 0 || tokens(core::trimBlanksAndTabs(description)).isEmpty())
        return {};
    // The index is built over all files for this one marker and dropped afterwards.
    return SuggestionIndex(files, probes, fileInfo)
        .suggest(description, markerStartMs, markerEndMs, limit);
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
        // own holds facts worked out on the spot when the index has no entry, and facts may refer
        // to it.
        const FileNameInfo &facts = nameFacts(file, fileInfo, own);
        std::optional<double> s = videoSimilarity(wanted, facts);
        if (!s)
            continue;
        // This applies only when both sides hold dates. A shared date adds 0.35, capped at 1.0,
        // and a differing one takes off 0.45. So 0.5 becomes 0.85 on a match, or 0.05 on a
        // mismatch, which the check below drops.
        if (!wanted.dates.isEmpty() && !facts.dates.isEmpty()) {
            *s += wanted.dates.intersects(facts.dates) ? 0.35 : -0.45;
            if (*s < 0)
                continue;
            *s = std::min(*s, 1.0);
        }
        if (*s >= minimumSimilarity)
            kept.emplace_back(*s, file);
    }
    // The sort is stable, so equal similarities keep the order of among.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList result;
    for (auto &[similarity, file] : kept)
        result.append(std::move(file));
    return result;
}

} // namespace caddora::exporting::NuendoSuggest
