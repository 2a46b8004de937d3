#include "NuendoSuggest.h"

#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

#include <algorithm>
#include <vector>

namespace caddora::exporting::NuendoSuggest {

namespace {

// One user-perceived character of a name, judged by its first code point.
struct Character
{
    qsizetype start;
    qsizetype end;
    bool alphanumeric;
    bool number;
};

bool isAsciiOnly(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

Character asciiCharacter(QChar c, qsizetype at)
{
    const char16_t u = c.unicode();
    const bool digit = u >= u'0' && u <= u'9';
    const bool letter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
    return {at, at + 1, digit || letter, digit};
}

Character unicodeCharacter(QStringView text, qsizetype start, qsizetype end)
{
    char32_t first = text[start].unicode();
    if (QChar::isHighSurrogate(first) && start + 1 < end && text[start + 1].isLowSurrogate())
        first = QChar::surrogateToUcs4(text[start], text[start + 1]);
    const bool alphanumeric =
        (U_GET_GC_MASK(UChar32(first)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
    const bool number = u_getIntPropertyValue(UChar32(first), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
    return {start, end, alphanumeric, number};
}

std::vector<Character> characters(const QString &text)
{
    std::vector<Character> result;
    result.reserve(size_t(text.size()));
    // In ASCII every unit is its own character but for CR LF, and both are separators anyway.
    if (isAsciiOnly(text)) {
        for (qsizetype i = 0; i < text.size(); ++i)
            result.push_back(asciiCharacter(text[i], i));
        return result;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        result.push_back(unicodeCharacter(text, start, end));
        start = end;
    }
    return result;
}

struct Run
{
    qsizetype start;
    qsizetype end;
    size_t count;
};

// Cuts a piece where numbers and other characters meet; a one-character run is glued to the
// token before it, or to the run after it at the start, so "r2" and "30s" stay whole.
void splitPiece(const QString &text, const Character *begin, const Character *end, QStringList &out)
{
    std::vector<Run> runs;
    for (const Character *c = begin; c != end; ++c) {
        if (c == begin || c->number != (c - 1)->number)
            runs.push_back({c->start, c->end, 0});
        runs.back().end = c->end;
        ++runs.back().count;
    }
    const auto textOf = [&text](const Run &run) {
        return text.sliced(run.start, run.end - run.start);
    };
    const qsizetype firstToken = out.size();
    for (size_t i = 0; i < runs.size(); ++i) {
        const bool single = runs[i].count == 1;
        if (single && out.size() > firstToken) {
            out.last() += textOf(runs[i]);
        } else if (single && i + 1 < runs.size() && runs[i + 1].count >= 2) {
            out.append(textOf(runs[i]) + textOf(runs[i + 1]));
            ++i;
        } else {
            out.append(textOf(runs[i]));
        }
    }
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

bool isAsciiLower(QChar c)
{
    return c.unicode() >= u'a' && c.unicode() <= u'z';
}

// The fragments are found with hand-written scans instead of regular expressions: a search
// tokenises and fragments every file name, so this is on the hot path of the name index.
// A maximal run of ASCII digits has no digit around it, so only lower-case letters next to it
// can disqualify it.
template <typename Accept> QSet<QString> digitRuns(const QString &text, Accept accept)
{
    QSet<QString> found;
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        if (!isAsciiDigit(text[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < size && isAsciiDigit(text[end]))
            ++end;
        const bool freeBefore = i == 0 || !isAsciiLower(text[i - 1]);
        if (freeBefore) {
            if (const qsizetype matched = accept(i, end); matched > 0)
                found.insert(text.sliced(i, matched));
        }
        i = end;
    }
    return found;
}

bool freeAt(const QString &text, qsizetype at)
{
    return at >= text.size() || !(isAsciiLower(text[at]) || isAsciiDigit(text[at]));
}

QString folderNameAbove(const QString &path, int levels)
{
    QStringView rest(path);
    for (int i = 0; i < levels; ++i) {
        const qsizetype slash = rest.lastIndexOf(u'/');
        if (slash <= 0)
            return QStringLiteral("/");
        rest = rest.first(slash);
    }
    return rest.mid(rest.lastIndexOf(u'/') + 1).toString();
}

qsizetype extensionDot(QStringView path)
{
    const qsizetype nameStart = path.lastIndexOf(u'/') + 1;
    const qsizetype dot = path.lastIndexOf(u'.');
    // A leading dot names a hidden file, a trailing one ends the name: neither is an extension.
    if (dot <= nameStart || dot == path.size() - 1)
        return -1;
    return dot;
}

} // namespace

QStringList tokens(const QString &text)
{
    const QString lower = text.toLower();
    const std::vector<Character> chars = characters(lower);
    QStringList out;
    const Character *const end = chars.data() + chars.size();
    const Character *c = chars.data();
    while (c != end) {
        if (!c->alphanumeric) {
            ++c;
            continue;
        }
        const Character *pieceEnd = c;
        while (pieceEnd != end && pieceEnd->alphanumeric)
            ++pieceEnd;
        splitPiece(lower, c, pieceEnd, out);
        c = pieceEnd;
    }
    return out;
}

double lcsRatio(const QStringList &a, const QStringList &b)
{
    if (a.isEmpty() || b.isEmpty())
        return 0;
    // The classic table, one row kept at a time.
    std::vector<int> row(size_t(b.size()) + 1, 0);
    for (const QString &tokenA : a) {
        int upperLeft = 0;
        for (qsizetype j = 0; j < b.size(); ++j) {
            const int upper = row[size_t(j) + 1];
            row[size_t(j) + 1] = tokenA == b[j] ? upperLeft + 1 : std::max(upper, row[size_t(j)]);
            upperLeft = upper;
        }
    }
    return 2.0 * row.back() / double(a.size() + b.size());
}

QSet<QString> dateFragments(const QString &text)
{
    return digitRuns(text, [&text](qsizetype start, qsizetype end) -> qsizetype {
        return end - start == 6 && freeAt(text, end) ? 6 : 0;
    });
}

QSet<QString> durationFragments(const QString &text)
{
    return digitRuns(text, [&text](qsizetype start, qsizetype end) -> qsizetype {
        const qsizetype digits = end - start;
        if (digits > 2 || end >= text.size() || text[end] != u's' || !freeAt(text, end + 1))
            return 0;
        return digits + 1;
    });
}

const QStringList &folderHints()
{
    static const QStringList hints{
        QStringLiteral("use"), QStringLiteral("final"),    QStringLiteral("master"),
        QStringLiteral("mix"), QStringLiteral("approved"), QStringLiteral("clean"),
    };
    return hints;
}

const QSet<QString> &audioExtensions()
{
    static const QSet<QString> set{QStringLiteral("wav"), QStringLiteral("aif"),
                                   QStringLiteral("aiff")};
    return set;
}

const QSet<QString> &videoExtensions()
{
    static const QSet<QString> set{
        QStringLiteral("mov"),  QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("mkv"),
        QStringLiteral("webm"), QStringLiteral("avi"), QStringLiteral("mxf"),
    };
    return set;
}

QString baseName(const QString &path)
{
    const qsizetype nameStart = path.lastIndexOf(u'/') + 1;
    const qsizetype dot = extensionDot(path);
    return path.sliced(nameStart, (dot < 0 ? path.size() : dot) - nameStart);
}

QString extension(const QString &path)
{
    const qsizetype dot = extensionDot(path);
    return dot < 0 ? QString() : path.sliced(dot + 1).toLower();
}

QString holdingFolderName(const QString &path)
{
    return folderNameAbove(path, 1);
}

QString parentFolderName(const QString &path)
{
    return folderNameAbove(path, 2);
}

} // namespace caddora::exporting::NuendoSuggest
