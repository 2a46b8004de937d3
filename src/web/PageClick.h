#pragma once

#include <QPointF>

#include <functional>

namespace caddora::web {

class CaddoraWebView;

// A click into the page as the user's pointer gives it: input events to the web view's input
// widget only, never to the system. The page sees the press and the release 120 ms apart, as
// from a hand, while the window stays live.
namespace PageClick {

inline constexpr int pauseMs = 120;

// Clicks the page point (viewport coordinates). `stillWanted` is asked again before the press;
// `done` gets the screen point once the button is released. False when the web view is not
// shown, so nothing can be clicked.
bool send(CaddoraWebView *webView, const QPointF &pagePoint, std::function<bool()> stillWanted,
          std::function<void(const QPointF &screenPoint)> done);

} // namespace PageClick

} // namespace caddora::web
