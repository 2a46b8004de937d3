#include "CaddoraWebView.h"

namespace caddora::web {

CaddoraWebView::CaddoraWebView(QWidget *parent)
    : QWebEngineView(parent)
{
    // Dropped files are the window's to route, never the engine's to open as a page.
    setAcceptDrops(false);
}

} // namespace caddora::web
