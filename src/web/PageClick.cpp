/*
 * Synthesizes a left click on the web view's input widget: a move at once, the press 120 ms later
 * and the release 120 ms after that, with each step scheduled on timers tied to that widget. The
 * caller may withdraw the click before the press and learns the screen point after the release.
 */
#include "PageClick.h"

#include "CaddoraWebView.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace caddora::web::PageClick {

namespace {

void sendMouse(QWidget *input, QEvent::Type type, const QPointF &local)
{
    // A press carries the left button as held, a release names it without any held, and a move
    // names none.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonPress ? Qt::MouseButtons(Qt::LeftButton) : Qt::NoButton;
    // Each event carries the point in the input widget's, the window's and the screen's
    // coordinates.
    QMouseEvent event(type, local, input->mapTo(input->window(), local), input->mapToGlobal(local),
                      button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(input, &event);
}

} // namespace

bool send(CaddoraWebView *webView, const QPointF &pagePoint, std::function<bool()> stillWanted,
          std::function<void(const QPointF &)> done)
{
    QWidget *input = webView->focusProxy();
    if (!webView->isVisible() || !input)
        return false;
    // The page point is in web view coordinates and is mapped into the input widget that takes the
    // events.
    const QPointF local = input->mapFrom(webView, pagePoint);
    QPointer<QWidget> receiver(input);
    sendMouse(input, QEvent::MouseMove, local);
    QTimer::singleShot(pauseMs, input, [receiver, local, stillWanted, done] {
        // Only the press is asked about; once pressed, the release follows while the input widget
        // lives, so the page is not left with the button down.
        if (!receiver || (stillWanted && !stillWanted()))
            return;
        sendMouse(receiver, QEvent::MouseButtonPress, local);
        QTimer::singleShot(pauseMs, receiver, [receiver, local, done] {
            if (!receiver)
                return;
            sendMouse(receiver, QEvent::MouseButtonRelease, local);
            if (done)
                done(receiver->mapToGlobal(local));
        });
    });
    return true;
}

} // namespace caddora::web::PageClick
