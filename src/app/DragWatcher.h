#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>

#include <chrono>
#include <functional>

namespace caddora::app {

// Developer trace ("dragWatch"): prints a DRAGWATCH line whenever the mouse moves or a drag
// enters, leaves or is dropped on one of our windows. There is no system-wide drag pasteboard
// to watch here: the change count counts those drag events at our windows, and "files" tells
// whether the last drag that entered carried file URLs.
class DragWatcher : public QObject
{
    Q_OBJECT
public:
    using LinePrinter = std::function<void(const QString &)>;

    explicit DragWatcher(LinePrinter print, QObject *parent = nullptr);

    // Starts the repeating check; it runs until the watcher is destroyed.
    void start(std::chrono::milliseconds interval);
    // One check: prints a line when anything changed since the last one.
    void tick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    LinePrinter m_print;
    QTimer m_timer;
    qint64 m_changeCount = 0;
    qint64 m_seenChangeCount = -1;
    QPoint m_seenMouse;
    bool m_files = false;
};

} // namespace caddora::app
