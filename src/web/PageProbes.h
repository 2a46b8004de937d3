#pragma once

#include <QPointF>
#include <QString>
#include <QVariant>

#include <optional>

namespace caddora::web {

class CaddoraWebView;

// Developer probes of a loaded page ("dropAreaDebug", "hitProbe", "queueProbe"): where the
// page's drop area lies on screen, which widget a click there would reach, and what the page's
// queue shows, printed on standard output for a while after each page load.
namespace PageProbes {

// Starts the probes whose switches are on.
void startFor(CaddoraWebView *webView);

void printDropAreaCenter(CaddoraWebView *webView);
void startHitProbe(CaddoraWebView *webView);
void startQueueProbe(CaddoraWebView *webView);

// A page point ({x, y} with numbers) from a script's answer.
[[nodiscard]] std::optional<QPointF> pagePoint(const QVariant &answer);
// One hit probe line for the page point, named `name`.
[[nodiscard]] QString hitLine(CaddoraWebView *webView, const QString &name,
                              const QPointF &pagePoint);

} // namespace PageProbes

} // namespace caddora::web
