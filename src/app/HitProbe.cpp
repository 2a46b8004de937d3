/*
 * Reports which widget would take a click at three fixed points of the first visible window. On
 * each timer tick it finds the window's content, hit-tests each point and hands one line per point
 * to the printer given at construction.
 */
#include "HitProbe.h"

#include "AppWindows.h"
#include "WidgetChain.h"

#include <QMainWindow>
#include <QWidget>

namespace caddora::app {

namespace {

QWidget *contentOf(QWidget *window)
{
    if (auto *mainWindow = qobject_cast<QMainWindow *>(window))
        return mainWindow->centralWidget();
    return window;
}

QString hitLine(QWidget *content, const QPoint &point)
{
    QWidget *hit = content->childAt(point);
    // childAt gives null where no child covers the point; a point still inside the content then
    // counts as a hit on the content itself.
    if (!hit && content->rect().contains(point))
        hit = content;
    const QString prefix = QStringLiteral("WINHIT %1,%2: ").arg(point.x()).arg(point.y());
    if (!hit)
        return prefix + QStringLiteral("none");
    return prefix + ui::WidgetChain::describe(hit, ui::WidgetChain::Names::Short,
                                              HitProbe::chainLimit);
}

} // namespace

HitProbe::HitProbe(LinePrinter print, QObject *parent)
    : QObject(parent)
    , m_print(std::move(print))
{
    connect(&m_timer, &QTimer::timeout, this, &HitProbe::tick);
}

void HitProbe::start(std::chrono::milliseconds interval)
{
    m_timer.start(interval);
}

void HitProbe::tick()
{
    if (QWidget *window = AppWindows::firstVisible()) {
        for (const QString &line : probe(window))
            m_print(line);
    }
}

QStringList HitProbe::probe(QWidget *window)
{
    QWidget *content = contentOf(window);
    if (!content)
        return {};
    const QRect bounds = content->rect();
    const int midX = bounds.width() / 2;
    const QList<QPoint> points = {
        {midX, bounds.height() / 2}, {midX, bounds.height() - 90}, {midX, bounds.height() - 250}};
    QStringList lines;
    for (const QPoint &point : points)
        lines.append(hitLine(content, point));
    return lines;
}

} // namespace caddora::app
