#include "NuendoSuggest.h"

#include "CommonSubsequence.h"

#include <QTextBoundaryFinder>

#include <unicode/uchar.h>

#include <algorithm>
#include <utility>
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
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        result.push_back(unicodeCharacter(text, start, end));
        start = end;
    }
    return result;
}

// Cuts one piece where numbers and other characters meet, fed run by run: a one-character run
// is glued to the token before it, or to the run after it at the start of the piece, so "r2"
// and "30s" stay whole. Each token is cut out of the text once, when it is complete.
class PieceSplitter
{
public:
    PieceSplitter(const QString &text, QStringList &out)
        : m_text(text)
        , m_out(out)
    {}

    // The next run: units start to end of the text, holding count characters.
    void run(qsizetype start, qsizetype end, qsizetype count)
    {
        if (m_loneStart >= 0) {
            const qsizetype lone = std::exchange(m_loneStart, -1);
            if (count >= 2) {
                open(lone, end);
                return;
            }
            open(lone, start);
        }
        if (count != 1)
            open(start, end);
        else if (m_start >= 0)
            m_end = end;
        else
            m_loneStart = start;
    }

    void finish(qsizetype pieceEnd)
    {
        if (m_loneStart >= 0)
            open(m_loneStart, pieceEnd);
        flush();
    }

private:
    void open(qsizetype start, qsizetype end)
    {
        flush();
        m_start = start;
        m_end = end;
    }
    void flush()
    {
        if (m_start >= 0)
            m_out.append(m_text.sliced(m_start, m_end - m_start));
        m_start = -1;
    }

    const QString &m_text;
    QStringList &m_out;
    qsizetype m_start = -1; // the last token, which may still grow
    qsizetype m_end = -1;
    qsizetype m_loneStart = -1; // a lone first character, waiting for the run after it
};

bool isAsciiAlphanumeric(char16_t u)
{
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// The usual name is ASCII, where every unit is a character (CR LF, the one cluster of two, is
// made of separators): cut without grapheme or property look-ups.
void asciiTokens(const QString &text, QStringList &out)
{
    const auto *const units = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        if (!isAsciiAlphanumeric(units[i])) {
            ++i;
            continue;
        }
        PieceSplitter piece(text, out);
        while (i < size && isAsciiAlphanumeric(units[i])) {
            const bool digit = units[i] >= u'0' && units[i] <= u'9';
            const qsizetype start = i;
            while (i < size && isAsciiAlphanumeric(units[i]) &&
                   (units[i] >= u'0' && units[i] <= u'9') == digit)
                ++i;
            piece.run(start, i, i - start);
        }
        piece.finish(i);
    }
}

void unicodeTokens(const QString &text, QStringList &out)
{
    const std::vector<Character> chars = characters(text);
    size_t i = 0;
    while (i < chars.size()) {
        if (!chars[i].alphanumeric) {
            ++i;
            continue;
        }
        PieceSplitter piece(text, out);
        while (i < chars.size() && chars[i].alphanumeric) {
            const size_t first = i;
            while (i < chars.size() && chars[i].alphanumeric &&
                   chars[i].number == chars[first].number)
                ++i;
            piece.run(chars[first].start, chars[i - 1].end, qsizetype(i - first));
        }
        piece.finish(chars[i - 1].end);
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
    QStringList out;
    if (isAsciiOnly(lower))
        asciiTokens(lower, out);
    else
        unicodeTokens(lower, out);
    return out;
}

double lcsRatio(const QStringList &a, const QStringList &b)
{
    return commonSubsequenceRatio(a, b);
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

QString withoutExtension(const QString &path)
{
    const qsizetype dot = extensionDot(path);
    return dot < 0 ? path : path.first(dot);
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
