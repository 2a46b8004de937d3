/*
 * Traces drags at the application's windows: an application-wide event filter counts drag enters,
 * leaves and drops, and notes whether the last drag that entered carried files. On each timer
 * tick, one DRAGWATCH line is printed when the count or the cursor position differs from the
 * values seen at the last printed tick. The filter never consumes events.
 */
#include "DragWatcher.h"

#include "AppWindows.h"
#include "FileDropTarget.h"

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QWidget>

namespace caddora::app {

namespace {

QLatin1StringView boolText(bool value)
{
    return value ? QLatin1StringView("true") : QLatin1StringView("false");
}

bool mouseInAnyWindow(const QPoint &mouse)
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    // Visibility is not checked: any top-level widget whose frame contains the cursor counts,
    // hidden ones included.
    return std::any_of(widgets.begin(), widgets.end(),
                       [&](QWidget *widget) { return widget->frameGeometry().contains(mouse); });
}

QString frameText()
{
    const QWidget *window = AppWindows::firstVisible();
    // "?" stands in for the frame when no window is visible.
    if (!window)
        return QStringLiteral("?");
    const QRect frame = window->frameGeometry();
    return QString::asprintf("%d,%d %dx%d", frame.x(), frame.y(), frame.width(), frame.height());
}

} // namespace

DragWatcher::DragWatcher(LinePrinter print, QObject *parent)
    : QObject(parent)
    , m_print(std::move(print))
    , m_seenMouse(QCursor::pos())
{
    qApp->installEventFilter(this);
    connect(&m_timer, &QTimer::timeout, this, &DragWatcher::tick);
}

void DragWatcher::start(std::chrono::milliseconds interval)
{
    m_timer.start(interval);
}

void DragWatcher::tick()
{
    const QPoint mouse = QCursor::pos();
    // m_seenChangeCount starts at -1, so the first tick always prints.
    if (m_changeCount == m_seenChangeCount && mouse == m_seenMouse)
        return;
    m_seenChangeCount = m_changeCount;
    m_seenMouse = mouse;
    const bool front = QGuiApplication::applicationState() == Qt::ApplicationActive;
    m_print(QStringLiteral("DRAGWATCH change=%1 files=%2 mouse=%3,%4 inWindow=%5 front=%6 frame=%7")
                .arg(QString::number(m_changeCount), boolText(m_files), QString::number(mouse.x()),
                     QString::number(mouse.y()), boolText(mouseInAnyWindow(mouse)), boolText(front),
                     frameText()));
}

bool DragWatcher::eventFilter(QObject *watched, QEvent *event)
{
    // Each drag event reaches a window once before the window hands it to its widgets.
    if (!watched->isWindowType())
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
        // Only an enter updates the files flag; a leave or drop keeps the last value.
        m_files = ui::FileDropTarget::carriesFiles(static_cast<QDragEnterEvent *>(event)->mimeData());
        ++m_changeCount;
        break;
    case QEvent::DragLeave:
    case QEvent::Drop:
        ++m_changeCount;
        break;
    default:
        break;
    }
    // Returning false lets every event go on to its window unchanged.
    return false;
}

} // namespace caddora::app
