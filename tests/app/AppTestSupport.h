#pragma once

#include "DiagnosticsLogger.h"
#include "StandInService.h"

#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <memory>

// Helpers shared by the shell's widget tests: synthetic drags (no real drag can be made
// offscreen) delivered to a window as the platform delivers them, the log read back, and
// scripted answers of the stand-in.
namespace caddora::test {

// The messages of the given category logged since the buffer held `since` lines.
inline QStringList logMessages(qsizetype since, const QString &category)
{
    auto &logger = core::DiagnosticsLogger::shared();
    logger.flush();
    const QString tag = QStringLiteral(" [") + category + QStringLiteral("] ");
    QStringList messages;
    const QStringList lines = logger.buffer().mid(since);
    for (const QString &line : lines) {
        const qsizetype at = line.indexOf(tag);
        if (at < 0)
            continue;
        QString message = line.mid(at + tag.size());
        if (message.endsWith(u'\n'))
            message.chop(1);
        messages.append(message);
    }
    return messages;
}

inline qsizetype logSize()
{
    return core::DiagnosticsLogger::shared().buffer().size();
}

inline service::ScriptedAnswer answer(int status, const QByteArray &body, int delayMs = 0)
{
    service::ScriptedAnswer scripted;
    scripted.status = status;
    scripted.body = body;
    scripted.delayMs = delayMs;
    return scripted;
}

inline service::ScriptedAnswer droppedConnection()
{
    service::ScriptedAnswer scripted;
    scripted.dropConnection = true;
    return scripted;
}

inline std::unique_ptr<QMimeData> fileDrag(const QStringList &paths)
{
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    mime->setUrls(urls);
    return mime;
}

// A drag over a widget's window, point in the widget's coordinates.
class SyntheticDrag
{
public:
    SyntheticDrag(QWidget *widget, const QMimeData *mime)
        : m_window(widget->window()->windowHandle())
        , m_widget(widget)
        , m_mime(mime)
    {}

    bool enter(QPoint at)
    {
        QDragEnterEvent event(windowPoint(at), Qt::CopyAction, m_mime, Qt::LeftButton,
                              Qt::NoModifier);
        QGuiApplication::sendEvent(m_window, &event);
        return event.isAccepted();
    }
    void leave()
    {
        QDragLeaveEvent event;
        QGuiApplication::sendEvent(m_window, &event);
    }
    bool drop(QPoint at)
    {
        QDropEvent event(windowPoint(at), Qt::CopyAction, m_mime, Qt::LeftButton, Qt::NoModifier);
        QGuiApplication::sendEvent(m_window, &event);
        return event.isAccepted();
    }

private:
    QPoint windowPoint(QPoint at) const { return m_widget->mapTo(m_widget->window(), at); }

    QWindow *m_window;
    QWidget *m_widget;
    const QMimeData *m_mime;
};

} // namespace caddora::test
