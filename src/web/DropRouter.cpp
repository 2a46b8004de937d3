/*
 * Funnels drops from every target of the window to one handler: route fingerprints the files with
 * the active zone and skips a repeat of the last delivered fingerprint within the repeat window.
 * It then calls the cinema handler when cinema is active and set, else the correction handler. The
 * drag-hover flag is kept apart and signals only on a change.
 */
#include "DropRouter.h"

#include "DiagnosticsLogger.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

namespace caddora::web {

namespace {

constexpr qint64 repeatWindowMs = 2000;

} // namespace

DropRouter &DropRouter::shared()
{
    // Made on first use and never deleted, so it outlives every window that routes to it.
    static DropRouter *router = new DropRouter;
    return *router;
}

DropRouter::DropRouter()
    : m_lastRouteTime(std::numeric_limits<qint64>::min())
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{}

void DropRouter::setDragTargeted(bool targeted)
{
    if (targeted == m_dragTargeted)
        return;
    m_dragTargeted = targeted;
    Q_EMIT dragTargetedChanged(targeted);
}

QString DropRouter::fingerprint(const QList<QUrl> &urls, bool cinemaActive)
{
    QStringList paths;
    paths.reserve(urls.size());
    for (const QUrl &url : urls)
        paths.append(url.path());
    // Sorting makes the fingerprint the same whatever order the files come in; the zone prefix
    // keeps the same files sent to different zones apart.
    std::sort(paths.begin(), paths.end());
    return (cinemaActive ? QStringLiteral("cinema") : QStringLiteral("correction")) + u'|' +
           paths.join(u'\n');
}

void DropRouter::route(const QList<QUrl> &urls, const QPointF &dropPoint)
{
    if (urls.isEmpty())
        return;
    const QString print = fingerprint(urls, cinemaActive);
    const qint64 now = m_clock();
    // A clock that went back counts as a repeat too; the window runs from the last delivery.
    const bool recent = m_lastRouteTime != std::numeric_limits<qint64>::min() &&
                        now - m_lastRouteTime < repeatWindowMs;
    // The first route always passes, since the minimum sentinel is never recent. Example: files
    // delivered at 1000 ms; the same files at 2500 ms are ignored, and at 3100 ms they are
    // delivered again.
    if (print == m_lastFingerprint && recent) {
        core::DiagnosticsLogger::shared().log(QStringLiteral("drop"),
                                              QStringLiteral("duplicate route ignored"));
        return;
    }
    m_lastFingerprint = print;
    m_lastRouteTime = now;
    if (cinemaActive && cinemaHandler)
        cinemaHandler(urls, dropPoint);
    else if (correctionHandler)
        correctionHandler(urls, dropPoint);
}

} // namespace caddora::web
