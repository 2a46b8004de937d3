#pragma once

#include "WebTabCoordinator.h"

#include <QUrl>
#include <QWidget>

#include <memory>

class QWebChannel;
class QWebEngineProfile;

namespace caddora::core {
class SessionStore;
}

namespace caddora::web {

class CaddoraWebPage;
class CaddoraWebView;
class PageBridge;
class WebDropTargetView;

// One web tab (Correction or Cinema): a page of the service in a web view on the profile both
// tabs share, with the page scripts and message handlers of the hand-over, registered with the
// drop router. The view is built once and lives as long as the tab; a hidden tab keeps its page.
class WebTabView : public QWidget
{
    Q_OBJECT
public:
    using Coordinator = WebTabCoordinator;

    WebTabView(QUrl url, bool isCorrection, bool active, core::SessionStore &store,
               QWidget *parent = nullptr);
    ~WebTabView() override;

    // May this page load and receive the session?
    [[nodiscard]] static bool isApprovedPage(const QUrl &url);

    [[nodiscard]] bool active() const { return m_active; }
    // Shows or hides the page, tells the drop router and pushes the session.
    void setActive(bool active);

    [[nodiscard]] QUrl url() const { return m_url; }
    [[nodiscard]] bool isCorrection() const { return m_isCorrection; }
    [[nodiscard]] Coordinator &coordinator() const { return *m_coordinator; }
    [[nodiscard]] CaddoraWebView *webView() const { return m_webView; }
    [[nodiscard]] WebDropTargetView *container() const { return m_container; }

private:
    void addScripts();
    void registerDropHandler();
    void wireDropTargets();
    void update();
    [[nodiscard]] QUrl firstAddress() const;

    QUrl m_url;
    bool m_isCorrection;
    bool m_active;
    // Declared first so that it goes last: the page must be gone before its profile.
    std::shared_ptr<QWebEngineProfile> m_profile;
    Coordinator *m_coordinator;
    PageBridge *m_bridge;
    QWebChannel *m_channel;
    std::unique_ptr<CaddoraWebPage> m_page;
    CaddoraWebView *m_webView;
    WebDropTargetView *m_container;
};

} // namespace caddora::web
