/*
 * Debug probes started per web view by user-default switches: each runs on a timer schedule, asks
 * the page's own script world for the drop area or a status line, and prints the result on
 * standard output. The runs hold only guarded pointers to the view, so a view destroyed meanwhile
 * ends them quietly.
 */
#include "PageProbes.h"

#include "CaddoraWebView.h"
#include "DropTrace.h"
#include "PageScripts.h"
#include "StandardOutput.h"
#include "UserDefaults.h"
#include "WidgetChain.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <cmath>

namespace caddora::web::PageProbes {

namespace {

// Prints whatever the trace switch says; each probe is gated by its own switch instead.
void print(const QString &line)
{
    core::StandardOutput::printLine(line);
}

bool switchOn(const char *key)
{
    return core::UserDefaults::standard().boolValue(QLatin1String(key));
}

// Truncates toward zero: 12.9 gives "12" and -3.7 gives "-3".
QString whole(double value)
{
    return QString::number(qint64(std::trunc(value)));
}

// Runs `run` with the web view at each of `count` times, `stepMs` apart from `firstMs`. A run
// keeps its web view until it has run.
template <typename Run> void schedule(CaddoraWebView *webView, int count, int firstMs, int stepMs,
                                      Run run)
{
    QPointer<CaddoraWebView> view(webView);
    for (int n = 0; n < count; ++n) {
        // The timer's context is the web view, so pending runs are dropped with it; the guarded
        // pointer covers a run that fires as it goes.
        QTimer::singleShot(firstMs + n * stepMs, webView, [view, run] {
            if (view)
                run(view.data());
        });
    }
}

void askPage(CaddoraWebView *webView, const QString &script,
             std::function<void(const QVariant &)> answer)
{
    // MainWorld runs the script among the page's own globals, where it can see the page's elements
    // and state.
    webView->page()->runJavaScript(script, QWebEngineScript::MainWorld, std::move(answer));
}

} // namespace

void startFor(CaddoraWebView *webView)
{
    if (switchOn("dropAreaDebug"))
        printDropAreaCenter(webView);
    if (switchOn("hitProbe"))
        startHitProbe(webView);
    if (switchOn("queueProbe"))
        startQueueProbe(webView);
}

std::optional<QPointF> pagePoint(const QVariant &answer)
{
    const QVariantMap map = answer.toMap();
    const auto isNumber = [&map](const char *key) {
        const int type = map.value(QLatin1String(key)).typeId();
        // Numbers from the page may arrive as floating or integer types; an answer like {x: 10.5,
        // y: "3"} is rejected because y is text.
        return type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong;
    };
    if (answer.typeId() != QMetaType::QVariantMap || !isNumber("x") || !isNumber("y"))
        return std::nullopt;
    return QPointF(map.value(QStringLiteral("x")).toDouble(),
                   map.value(QStringLiteral("y")).toDouble());
}

void printDropAreaCenter(CaddoraWebView *webView)
{
    // Nine runs, at 0 ms and every 3000 ms up to 24000 ms.
    schedule(webView, 9, 0, 3000, [](CaddoraWebView *view) {
        QPointer<CaddoraWebView> held(view);
        askPage(view, PageScripts::dropAreaCentre(), [held](const QVariant &answer) {
            const std::optional<QPointF> point = pagePoint(answer);
            // Also reported as not found when the view is gone before the asynchronous answer
            // comes back.
            if (!point || !held) {
                print(QStringLiteral("DROPAREA not-found"));
                return;
            }
            const QString page = whole(point->x()) + u',' + whole(point->y());
            if (!held->isVisible()) {
                print(QStringLiteral("DROPAREA page %1 (no window)").arg(page));
                return;
            }
            // The page point is taken as web view coordinates and mapped straight to the screen.
            const QPointF screen = held->mapToGlobal(*point);
            print(QStringLiteral("DROPAREA %1 %2 page %3")
                      .arg(whole(screen.x()), whole(screen.y()), page));
        });
    });
}

QString hitLine(CaddoraWebView *webView, const QString &name, const QPointF &pagePoint)
{
    QWidget *window = webView->window();
    const QPointF at = webView->mapTo(window, pagePoint);
    // childAt works in window coordinates, so the point is mapped to the window and rounded to
    // whole pixels first.
    QWidget *hit = window->childAt(at.toPoint());
    if (!hit)
        return QStringLiteral("HITPROBE %1: no hit at %2,%3").arg(name, whole(at.x()), whole(at.y()));
    return QStringLiteral("HITPROBE %1: ").arg(name) +
           ui::WidgetChain::describe(hit, ui::WidgetChain::Names::Qualified);
}

void startHitProbe(CaddoraWebView *webView)
{
    // Nine runs, at 0 ms and every 2000 ms up to 16000 ms.
    schedule(webView, 9, 0, 2000, [](CaddoraWebView *view) {
        if (!view->isVisible()) {
            print(QStringLiteral("HITPROBE no window"));
            return;
        }
        QPointer<CaddoraWebView> held(view);
        askPage(view, PageScripts::dropAreaCentre(), [held](const QVariant &answer) {
            const std::optional<QPointF> point = pagePoint(answer);
            if (!point || !held)
                print(QStringLiteral("HITPROBE droparea: element not found"));
            else
                print(hitLine(held, QStringLiteral("droparea"), *point));
        });
        // Printed at once for a fixed point, so in each run the midpage line comes before the
        // droparea line, whose answer arrives later.
        print(hitLine(view, QStringLiteral("midpage"), QPointF(500, 400)));
    });
}

void startQueueProbe(CaddoraWebView *webView)
{
    // Lists only the view's direct widget children, and only while the drop trace is also on.
    if (DropTrace::isOn()) {
        QStringList names;
        for (QObject *child : webView->children()) {
            if (child->isWidgetType())
                names.append(QString::fromLatin1(child->metaObject()->className()));
        }
        print(QStringLiteral("SUBVIEWS [") + names.join(QStringLiteral(", ")) + u']');
    }
    // A hundred runs, the first at 3000 ms and the last at 300000 ms.
    schedule(webView, 100, 3000, 3000, [](CaddoraWebView *view) {
        askPage(view, PageScripts::statusLine(), [](const QVariant &answer) {
            // An answer that is not text, such as a script error, prints as "?".
            print(QStringLiteral("STATUS ") + (answer.typeId() == QMetaType::QString
                                                   ? answer.toString()
                                                   : QStringLiteral("?")));
        });
    });
}

} // namespace caddora::web::PageProbes
