/*
 * Ranks audio files as candidates for a marker, working from its description, start and optional
 * end. Each file is scored on name similarity, date and duration fragments, a folder hint, its
 * Broadcast Wave start stamp and its WAV length. index precomputes per-path name facts.
 * suggestForMarker builds the marker's facts once and calls entryFor for each file; entryFor uses
 * the prepared facts and probes when given, and otherwise reads the name and the file itself. The
 * entries are then sorted by score, and at most limit of those scoring 20 or more are returned.
 */
#include "PlainSuggest.h"

#include "Blanks.h"
#include "Graphemes.h"
#include "NuendoSuggest.h"
#include "NumberText.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace caddora::test::PlainSuggest {

namespace {

namespace Suggest = exporting::NuendoSuggest;
using core::NumberText::fixed;

QSet<QString> setOf(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

// True when any of the engine's folder hints occurs anywhere in the name.
bool hintIn(const QString &folderName)
{
    for (const QString &hint : Suggest::folderHints()) {
        if (folderName.contains(hint))
            return true;
    }
    return false;
}

// The stem and folder are lowercased. The hint is looked for in both the holding folder and the
// folder above it.
FileNameInfo factsOf(const QString &path)
{
    const QString name = Suggest::baseName(path);
    FileNameInfo info;
    info.stem = name.toLower();
    info.tokens = Suggest::tokens(name);
    info.tokenSet = setOf(info.tokens);
    info.folder = Suggest::holdingFolderName(path).toLower();
    info.hasHint = hintIn(info.folder) || hintIn(Suggest::parentFolderName(path).toLower());
    info.dates = Suggest::dateFragments(name);
    info.durations = Suggest::durationFragments(name);
    return info;
}

// The textbook table of (count of a + 1) × (count of b + 1) cells, kept whole: written apart
// from the engine's routine so that a fault there shows as a difference.
double subsequenceRatio(const QStringList &a, const QStringList &b)
{
    // An empty side gives 0, which also avoids dividing by zero.
    if (a.isEmpty() || b.isEmpty())
        return 0;
    std::vector<std::vector<qsizetype>> table(size_t(a.size() + 1),
                                              std::vector<qsizetype>(size_t(b.size() + 1), 0));
    for (qsizetype i = 1; i <= a.size(); ++i) {
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const size_t row = size_t(i);
            const size_t column = size_t(j);
            table[row][column] = a[i - 1] == b[j - 1]
                                     ? table[row - 1][column - 1] + 1
                                     : std::max(table[row - 1][column], table[row][column - 1]);
        }
    }
    // 2·LCS/(|a|+|b|). For example, [x,y,z] against [x,z] has a common run of 2, giving 4/5 = 0.8.
    return 2.0 * double(table[size_t(a.size())][size_t(b.size())]) / double(a.size() + b.size());
}

// score is the raw, unclamped sum used for ordering; index is the file's position in the input
// list.
struct Entry
{
    double score;
    qsizetype index;
    AudioSuggestion suggestion;
};

// The marker's facts, computed once per call and shared by every file's entry.
struct Marker
{
    QStringList tokens;
    QSet<QString> set;
    QString joined;
    qsizetype length;
    QSet<QString> dates;
    QSet<QString> durations;
    qint64 startMs;
    std::optional<qint64> lengthMs;
};

// Identical tokens score 1. Otherwise the result is 0.6 × Jaccard plus 0.4 × a length ratio when
// one joined text contains the other, or else the subsequence ratio. Marker [door, slam] against
// file [door]: Jaccard 0.5, grapheme lengths 9 and 4 give 8/13 ≈ 0.615, so 0.3 + 0.246 ≈ 0.55.
double similarity(const Marker &m, const QStringList &fTokens, const QSet<QString> &fSet)
{
    if (m.tokens == fTokens)
        return 1;
    const QString fJoined = fTokens.join(u' ');
    const qsizetype fLen = core::Graphemes::count(fJoined);
    // The max with 1 keeps an empty union from dividing by zero.
    const double j = double(QSet<QString>(m.set).intersect(fSet).size()) /
                     double(std::max<qsizetype>(1, QSet<QString>(m.set).unite(fSet).size()));
    if (m.joined.contains(fJoined) || fJoined.contains(m.joined))
        return 0.6 * j + 0.4 * (2.0 * double(std::min(m.length, fLen)) / double(m.length + fLen));
    return 0.6 * j + 0.4 * subsequenceRatio(m.tokens, fTokens);
}

void addTimeStamp(double bwf, std::optional<qint64> d, const Marker &m, double &score,
                  QStringList &reasons)
{
    // x is the file's stamp minus the marker start, in seconds; r strips whole hours from it. A
    // stamp of 3598 s against a marker at 3600000 ms gives x = -2, r = 2, so +15. A stamp of 3605
    // s gives r = -5, so -10.
    const double x = bwf - double(m.startMs) / 1000.0;
    const double r = std::round(x / 3600.0) * 3600.0 - x;
    if (r < 0) {
        score -= 10;
        reasons << "starts " + fixed(-r, 0) + "s after marker (leading gap)";
    } else if (d && r > double(*d) / 1000.0) {
        score -= 10;
        reasons << "ends before the marker";
    } else if (r <= 1) {
        score += 25;
        reasons << "timecode lines up";
    } else if (r <= 60) {
        score += 15;
        reasons << "timecode ~" + fixed(r, 0) + "s from marker";
    } else if (r <= 600) {
        score += 5;
        reasons << "timecode " + fixed(r, 0) + "s away";
    } else {
        score -= 10;
        reasons << "timecode far away (" + fixed(r, 0) + "s)";
    }
}

// The gap is file length minus marker length. From -2.5 s to +5 s it adds 15, beyond ±20 s it
// takes 25, and in between it only adds a reason. For example, 10000 against 14000 ms gives gap
// -4000: no points.
void addLength(qint64 d, qint64 l, double &score, QStringList &reasons)
{
    const qint64 gap = d - l;
    if (gap >= -2500 && gap <= 5000) {
        score += 15;
        reasons << "duration " + fixed(double(d) / 1000.0, 1) + "s matches marker";
        return;
    }
    if (gap < -20000 || gap > 20000)
        score -= 25;
    reasons << "duration " + fixed(double(d) / 1000.0, 1) + "s vs marker " +
                   fixed(double(l) / 1000.0, 1) + "s";
}

std::optional<Entry> entryFor(const Marker &m, const QString &file, qsizetype index,
                              const QHash<QString, WavProbe> *probes,
                              const QHash<QString, FileNameInfo> *fileInfo)
{
    // Facts computed here get hasHint forced false, so a folder hint counts only through index's
    // prepared facts.
    FileNameInfo facts;
    if (fileInfo && fileInfo->contains(file)) {
        facts = fileInfo->value(file);
    } else {
        facts = factsOf(file);
        facts.hasHint = false;
    }
    if (facts.tokens.isEmpty() || m.tokens.isEmpty())
        return std::nullopt;
    const double s = similarity(m, facts.tokens, facts.tokenSet);
    // Names less than 15% alike give no entry at all.
    if (s < 0.15)
        return std::nullopt;

    double score = 55 * s;
    QStringList reasons{"name match " + QString::number(qint64(s * 100)) + "%"};
    // An undated marker only notes the file's lexicographically first date. Otherwise a shared
    // date adds 20 and none shared takes 20.
    if (!facts.dates.isEmpty()) {
        if (m.dates.isEmpty()) {
            QStringList dates(facts.dates.begin(), facts.dates.end());
            std::sort(dates.begin(), dates.end());
            reasons << "dated " + dates.first();
        } else if (m.dates.intersects(facts.dates)) {
            score += 20;
            reasons << "date matches";
        } else {
            score -= 20;
            reasons << "date differs";
        }
    }
    if (m.durations.intersects(facts.durations)) {
        score += 5;
        reasons << "duration matches";
    }
    if (facts.hasHint)
        score += 10;
    std::optional<double> bwf;
    std::optional<qint64> d;
    // A probe for the file replaces reading its stamp and length from disk.
    if (probes && probes->contains(file)) {
        bwf = probes->value(file).bwfStart;
        d = probes->value(file).durationMs;
    } else {
        bwf = Suggest::readBwfStartSeconds(file);
        d = Suggest::readWavDurationMs(file);
    }
    if (bwf)
        addTimeStamp(*bwf, d, m, score, reasons);
    // The length comparison needs both lengths known and at least 1 ms.
    if (m.lengthMs && d && *d >= 1 && *m.lengthMs >= 1)
        addLength(*d, *m.lengthMs, score, reasons);
    reasons << (facts.hasHint ? "folder hint: " + facts.folder : "in " + facts.folder);

    // Shown confidence is rounded and kept within 0..95, while ranking uses the raw score. An
    // exact name (55) plus a lined-up stamp (25) and a matching length (15) reaches 95.
    const qint64 confidence = std::clamp<qint64>(qint64(std::round(score)), 0, 95);
    return Entry{score, index, AudioSuggestion{file, confidence, reasons, d, bwf}};
}

} // namespace

// One entry per path; a repeated path keeps a single entry.
QHash<QString, FileNameInfo> index(const QStringList &paths)
{
    QHash<QString, FileNameInfo> result;
    for (const QString &path : paths)
        result.insert(path, factsOf(path));
    return result;
}

QList<AudioSuggestion> suggestForMarker(const QString &description, qint64 markerStartMs,
                                        std::optional<qint64> markerEndMs, const QStringList &files,
                                        const QHash<QString, WavProbe> *probes,
                                        const QHash<QString, FileNameInfo> *fileInfo,
                                        qsizetype limit)
{
    const QString trimmed = core::trimBlanksAndTabs(description);
    if (trimmed.isEmpty())
        return {};
    Marker m;
    m.tokens = Suggest::tokens(trimmed);
    m.set = setOf(m.tokens);
    m.joined = m.tokens.join(u' ');
    m.length = core::Graphemes::count(m.joined);
    m.dates = Suggest::dateFragments(trimmed);
    m.durations = Suggest::durationFragments(trimmed);
    m.startMs = markerStartMs;
    if (markerEndMs)
        m.lengthMs = std::max<qint64>(0, *markerEndMs - markerStartMs);

    std::vector<Entry> entries;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (std::optional<Entry> entry = entryFor(m, files[i], i, probes, fileInfo))
            entries.push_back(*entry);
    }
    // Stable, so files with equal scores keep their input order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.score > b.score; });
    QList<AudioSuggestion> result;
    // At most limit entries; those scoring under 20 are dropped. A limit of zero or less gives an
    // empty list.
    for (qsizetype i = 0; i < std::min<qsizetype>(limit, qsizetype(entries.size())); ++i) {
        if (entries[size_t(i)].score >= 20)
            result.append(entries[size_t(i)].suggestion);
    }
    return result;
}

} // namespace caddora::test::PlainSuggest
