#pragma once

#include <QWebEngineView>

namespace caddora::web {

// The web view of a web tab.
class CaddoraWebView : public QWebEngineView
{
    Q_OBJECT
public:
    explicit CaddoraWebView(QWidget *parent = nullptr);
};

} // namespace caddora::web
