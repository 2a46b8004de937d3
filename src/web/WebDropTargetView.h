#pragma once

#include <QWidget>

namespace caddora::web {

class CaddoraWebView;

// The container of a web tab's web view (its only child, filling it).
class WebDropTargetView : public QWidget
{
    Q_OBJECT
public:
    explicit WebDropTargetView(CaddoraWebView *webView, QWidget *parent = nullptr);

    [[nodiscard]] CaddoraWebView *webView() const { return m_webView; }

private:
    CaddoraWebView *m_webView;
};

} // namespace caddora::web
