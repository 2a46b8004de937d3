/*
 * Uses QChar's Unicode category, so a no-break or ideographic space counts as blank like an
 * ordinary one.
 */
#include "Blanks.h"

#include <algorithm>

namespace caddora::core {

bool isBlankOrTab(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool isBlank(const QString &text)
{
    return std::all_of(text.begin(), text.end(), &isBlankOrTab);
}

QString trimBlanksAndTabs(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlankOrTab(text[start]))
        ++start;
    // This loop stops at start, so an all-blank "\t \t" ends with start 3, end 3 and yields an
    // empty slice.
    while (end > start && isBlankOrTab(text[end - 1]))
        --end;
    return text.sliced(start, end - start);
}

} // namespace caddora::core
