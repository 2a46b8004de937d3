#include "CaddoraWebView.h"

namespace caddora::web {

CaddoraWebView::CaddoraWebView(QWidget *parent)
    : QWebEngineView(parent)
{
    setAcceptDrops(true);
}

} // namespace caddora::web
