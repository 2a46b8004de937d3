/*
 * Turns a conversion script's one-line ffmpeg template into an argument list. characters() splits
 * the text into grapheme clusters, and Tokenizer walks them as a small shell would. buildArguments
 * checks that the first word is ffmpeg, fills each remaining word's placeholders through
 * substitute, and lets addMissingOptions add the metadata options before the output. Tokenizer
 * keeps its finished words, the word being built and the open quote as state, so a fresh instance
 * is used for each script. Refusals leave as TemplateError.
 */
#include "ScriptTemplate.h"

#include "NumberText.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>

namespace caddora::convert::ScriptTemplate {

namespace {

const QString apostrophe = QStringLiteral("'");
const QString doubleQuote = QStringLiteral("\"");
const QString backslash = QStringLiteral("\\");

// User-perceived characters: a carriage return with its line feed is one.
QStringList characters(const QString &text)
{
    QStringList clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // toNextBoundary returns -1 after the last boundary; each slice runs from the previous
    // boundary to the current one.
    while (finder.toNextBoundary() >= 0) {
        const qsizetype end = finder.position();
        clusters.append(text.sliced(start, end - start));
        start = end;
    }
    return clusters;
}

// Judged by the cluster's first code point, as its base character decides what it is.
bool isBlank(const QString &character)
{
    const QList<uint> codes = character.toUcs4();
    return !codes.isEmpty() && QChar::isSpace(codes.front());
}

class Tokenizer
{
public:
    QStringList run(const QString &script)
    {
        const QStringList chars = characters(script);
        for (qsizetype i = 0; i < chars.size(); ++i) {
            const QString &c = chars[i];
            const QString *next = i + 1 < chars.size() ? &chars[i + 1] : nullptr;
            // A non-empty m_quote means a quote is open, and its character alone decides what
            // closes it.
            const bool tookNext = m_quote.isEmpty() ? outside(c, next) : inside(c, next);
            if (tookNext)
                ++i;
        }
        endWord();
        return m_words;
    }

private:
    // True when the next character was consumed too.
    bool outside(const QString &c, const QString *next)
    {
        if (c == apostrophe || c == doubleQuote) {
            m_quote = c;
            return false;
        }
        // A backslash as the very last character has nothing to escape, so it falls through and is
        // kept as a literal character.
        if (c == backslash && next) {
            m_word += *next;
            return true;
        }
        // A blank ends the word; a run of blanks adds no empty words because endWord drops empty
        // ones.
        if (isBlank(c)) {
            endWord();
            return false;
        }
        m_word += c;
        return false;
    }

    bool inside(const QString &c, const QString *next)
    {
        if (c == m_quote) {
            m_quote.clear();
            return false;
        }
        if (m_quote == doubleQuote && c == backslash && next &&
            (*next == doubleQuote || *next == backslash)) {
            m_word += *next;
            return true;
        }
        m_word += c;
        return false;
    }

    void endWord()
    {
        if (!m_word.isEmpty())
            m_words.append(m_word);
        m_word.clear();
    }

    QStringList m_words;
    QString m_word;
    QString m_quote;
};

// Each placeholder with its value; none where the caller gave no value.
using Placeholders = std::array<std::pair<QLatin1String, std::optional<QString>>, 4>;

// Fills the placeholders of one template word in a single left-to-right pass.
QString substitute(const QString &word, const Placeholders &placeholders)
{
    QString result;
    qsizetype at = 0;
    // At each position the first placeholder whose name starts there is taken; otherwise one code
    // unit is copied. The scan resumes after the inserted value, so a path containing {input} is
    // not expanded.
    while (at < word.size()) {
        const auto found =
            std::find_if(placeholders.cbegin(), placeholders.cend(), [&](const auto &entry) {
                return QStringView(word).sliced(at).startsWith(entry.first);
            });
        if (found == placeholders.cend()) {
            result += word[at++];
            continue;
        }
        // A known placeholder without a value, such as {gain} when no gain was measured, is
        // refused just like an unknown one.
        if (!found->second)
            throw TemplateError::unknownPlaceholder(word);
        result += *found->second;
        at += found->first.size();
    }
    // Braces left in the result, from the template or from a filled-in value, count as an unknown
    // placeholder. For example, "{inputs}" fills {input} and leaves "s}", so it is refused.
    if (result.contains(u'{') || result.contains(u'}'))
        throw TemplateError::unknownPlaceholder(word);
    // Line breaks are refused whether they were typed or came from a filled-in path.
    if (result.contains(u'\n') || result.contains(u'\r'))
        throw TemplateError::controlCharacters();
    return result;
}

void addMissingOptions(QStringList &arguments, bool writeBext)
{
    QStringList extras;
    // The check is against whole words, so a template that already gives -map_metadata keeps its
    // own value.
    if (!arguments.contains(QStringLiteral("-map_metadata")))
        extras << QStringLiteral("-map_metadata") << QStringLiteral("0");
    if (writeBext && !arguments.contains(QStringLiteral("-write_bext")))
        extras << QStringLiteral("-write_bext") << QStringLiteral("1");
    if (extras.isEmpty())
        return;
    // A last word that is no option is the output file: the options go before it.
    if (!arguments.isEmpty() && !arguments.last().startsWith(u'-')) {
        // Inserting each extra just before the last word keeps their order: [-y, -i, in, out.wav]
        // becomes [-y, -i, in, -map_metadata, 0, -write_bext, 1, out.wav].
        for (qsizetype i = 0; i < extras.size(); ++i)
            arguments.insert(arguments.size() - 1, extras[i]);
    } else {
        // When the last word is an option, or there are no words, the extras go at the end.
        arguments += extras;
    }
}

} // namespace

QStringList tokenize(const QString &script)
{
    return Tokenizer().run(script);
}

QStringList buildArguments(const QString &script, const QString &inputPath,
                           const QString &outputBasePath, std::optional<double> gain,
                           const std::optional<QString> &acodec, bool writeBext)
{
    const QStringList words = tokenize(script);
    // Only the program word is checked; it is left out of the result because the caller supplies
    // the program.
    if (words.isEmpty() || words.front() != QLatin1String("ffmpeg"))
        throw TemplateError::notFFmpeg();
    // {gain} gets two decimals, so 3.456 becomes 3.46; an absent gain or acodec leaves its
    // placeholder without a value.
    const Placeholders placeholders{{
        {QLatin1String("{input}"), inputPath},
        {QLatin1String("{output_base}"), outputBasePath},
        {QLatin1String("{gain}"),
         gain ? std::optional<QString>(core::NumberText::fixed(*gain, 2)) : std::nullopt},
        {QLatin1String("{acodec}"), acodec},
    }};
    QStringList arguments;
    for (qsizetype i = 1; i < words.size(); ++i)
        arguments.append(substitute(words[i], placeholders));
    addMissingOptions(arguments, writeBext);
    return arguments;
}

} // namespace caddora::convert::ScriptTemplate
