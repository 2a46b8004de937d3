#include "Graphemes.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace caddora::core::Graphemes {

qsizetype count(const QString &text)
{
    // Outside ASCII a character may span several units; inside, only CR LF does.
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii && !text.contains(QLatin1String("\r\n")))
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype clusters = 0;
    while (finder.toNextBoundary() > 0)
        ++clusters;
    return clusters;
}

QString left(const QString &text, qsizetype count)
{
    // A cluster spans at least one unit, so a text no longer than count has no more clusters.
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype i = 0; i < count; ++i) {
        if (finder.toNextBoundary() < 0)
            return text;
    }
    return text.left(finder.position());
}

QString right(const QString &text, qsizetype count)
{
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    for (qsizetype i = 0; i < count; ++i) {
        if (finder.toPreviousBoundary() < 0)
            return text;
    }
    return text.mid(finder.position());
}

} // namespace caddora::core::Graphemes
