#include "StderrTail.h"

#include "Graphemes.h"

namespace caddora::convert {

namespace {
// Cutting to the limit counts clusters from the end; doing it only once the text has grown
// well past the limit keeps appends cheap. text() always cuts, so callers see the same tail.
constexpr qsizetype slack = 4 * StderrTail::limit;
} // namespace

void StderrTail::append(const QString &text)
{
    QMutexLocker locker(&m_lock);
    m_text += text;
    if (m_text.size() > slack)
        m_text = core::Graphemes::right(m_text, limit);
}

QString StderrTail::text() const
{
    QMutexLocker locker(&m_lock);
    m_text = core::Graphemes::right(m_text, limit);
    return m_text;
}

} // namespace caddora::convert
