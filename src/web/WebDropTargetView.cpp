#include "WebDropTargetView.h"

#include "CaddoraWebView.h"

#include <QVBoxLayout>

namespace caddora::web {

WebDropTargetView::WebDropTargetView(CaddoraWebView *webView, QWidget *parent)
    : QWidget(parent)
    , m_webView(webView)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(webView);
}

} // namespace caddora::web
