#pragma once

#include <QWebEnginePage>

#include <functional>

namespace caddora::web {

// A web tab's page: it asks its tab whether each navigation may go ahead. It opens no other
// window, whatever the page asks.
class CaddoraWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    using NavigationPolicy = std::function<bool(const QUrl &, NavigationType, bool isMainFrame)>;

    CaddoraWebPage(QWebEngineProfile *profile, NavigationPolicy policy, QObject *parent = nullptr);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    NavigationPolicy m_policy;
};

} // namespace caddora::web
