#include "CaddoraWebView.h"

#include <QChildEvent>

namespace caddora::web {

namespace {

constexpr qint64 userInputWindowMs = 1000;

} // namespace

CaddoraWebView::CaddoraWebView(QWidget *parent)
    : QWebEngineView(parent)
{
    // Dropped files are the window's to route, never the engine's to open as a page.
    setAcceptDrops(false);
}

bool CaddoraWebView::hadRecentUserInput() const
{
    return m_sinceUserInput.isValid() && m_sinceUserInput.elapsed() < userInputWindowMs;
}

bool CaddoraWebView::event(QEvent *event)
{
    // The engine's input widget is a child made when the page first renders.
    if (event->type() == QEvent::ChildAdded) {
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child->isWidgetType())
            child->installEventFilter(this);
    }
    return QWebEngineView::event(event);
}

bool CaddoraWebView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
        m_sinceUserInput.start();
        break;
    default:
        break;
    }
    return QWebEngineView::eventFilter(watched, event);
}

} // namespace caddora::web
