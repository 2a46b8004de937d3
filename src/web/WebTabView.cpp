/*
 * Builds one web tab: a shared profile, a page with its injected scripts, a web channel that
 * exposes the page bridge, and a view wrapped in a drop-target container. The coordinator receives
 * what the page reports: navigation checks, new-window requests, script messages, loading
 * progress, downloads and file-panel requests. A link click is downgraded to "other" when the view
 * saw no recent user input. Drops on the view or the container are sent to the shared drop router,
 * and the handler this tab registers there reaches the view and coordinator through guarded
 * pointers. update() brings visibility, drop acceptance, the router's active flag and the session
 * push in line with the active state; it runs at construction, on every store change and when
 * setActive changes the state.
 */
#include "WebTabView.h"

#include "APIClient.h"
#include "CaddoraWebPage.h"
#include "CaddoraWebView.h"
#include "DiagnosticsLogger.h"
#include "DropRouter.h"
#include "DropTrace.h"
#include "PageBridge.h"
#include "PageScripts.h"
#include "SessionStore.h"
#include "StandardOutput.h"
#include "UserDefaults.h"
#include "WebAddresses.h"
#include "WebDropTargetView.h"
#include "WebProfile.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace caddora::web {

namespace {

// Each script runs in the main world, the same world the web channel is set on, and never in
// subframes, so a subframe gets no bridge and no session watcher.
QWebEngineScript pageScript(const QString &name, const QString &source,
                            QWebEngineScript::InjectionPoint point)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(point);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

} // namespace

WebTabView::WebTabView(QUrl url, bool isCorrection, bool active, core::SessionStore &store,
                       QWidget *parent)
    : QWidget(parent)
    , m_url(std::move(url))
    , m_isCorrection(isCorrection)
    , m_active(active)
    , m_profile(WebProfile::shared())
    , m_coordinator(new Coordinator(this))
    , m_bridge(new PageBridge(
          [this](const PageBridge::Message &message) {
              // The address is read when the message arrives, so the message is judged against
              // where the view is now, not against the tab's starting address.
              m_coordinator->didReceive(message, m_webView->url());
          },
          this))
    , m_channel(new QWebChannel(this))
    , m_page(std::make_unique<CaddoraWebPage>(
          m_profile.get(),
          [this](const QUrl &target, QWebEnginePage::NavigationType type, bool isMainFrame) {
              // A link click counts only after recent user input in the view; a script-driven
              // click reaches the coordinator as NavigationTypeOther, which is number -1 rather
              // than 0.
              if (type == QWebEnginePage::NavigationTypeLinkClicked &&
                  !m_webView->hadRecentUserInput())
                  type = QWebEnginePage::NavigationTypeOther;
              return m_coordinator->decidePolicy(target, type, isMainFrame);
          },
          [this](const QUrl &target, bool userInitiated) {
              // A new window from the user's click is a link click like any other.
              const bool clicked = userInitiated && m_webView->hadRecentUserInput();
              m_coordinator->newWindowRequested(m_webView, target,
                                                clicked ? QWebEnginePage::NavigationTypeLinkClicked
                                                        : QWebEnginePage::NavigationTypeOther);
          }))
    , m_webView(new CaddoraWebView)
    , m_container(new WebDropTargetView(m_webView))
{
    // The scripts go into the page's collection before the first load at the end of the
    // constructor, so the first document already receives the ones injected at document creation.
    addScripts();
    m_channel->registerObject(QStringLiteral("caddoraBridge"), m_bridge);
    m_page->setWebChannel(m_channel, QWebEngineScript::MainWorld);
    m_coordinator->setStore(&store);
    m_webView->setPage(m_page.get());
    m_page->setFilePanel([this](QWebEnginePage::FileSelectionMode mode) {
        return m_coordinator->runOpenPanel(m_webView, mode);
    });
    m_coordinator->setHostedWebView(m_webView);
    registerDropHandler();
    wireDropTargets();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_container);

    connect(m_page.get(), &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo &info) {
                m_coordinator->loadingChanged(m_webView, info);
            });
    connect(m_profile.get(), &QWebEngineProfile::downloadRequested, this,
            [this](QWebEngineDownloadRequest *request) {
                // The profile is shared, so every tab hears every download; each tab passes on
                // only the downloads from its own page.
                if (request->page() == m_page.get())
                    m_coordinator->download(request);
            });
    // Every change of the store may change what the page should hold.
    connect(&store, &core::SessionStore::changed, this, &WebTabView::update);

    m_webView->load(firstAddress());
    update();
}

WebTabView::~WebTabView()
{
    // The view and the page go before the profile, which the last tab releases.
    delete m_container;
    m_page.reset();
}

// The first test needs host, scheme and port all equal to the base address. For example, a URL on
// the base host with port 8443, against a base whose port is -1, fails that test and passes only
// as the public service host over https.
bool WebTabView::isApprovedPage(const QUrl &url)
{
    const QUrl base = core::APIClient::baseURL();
    // Empty hosts are refused on both sides, so a host-less URL such as a local file never matches
    // a host-less base.
    if (!url.host().isEmpty() && !base.host().isEmpty() && url.host() == base.host() &&
        url.scheme() == base.scheme() && url.port() == base.port())
        return true;
    // Local files are never service pages: no session goes into them or comes out of them.
    return url.host() == WebAddresses::servicePublicHost() &&
           url.scheme() == QLatin1String("https");
}

void WebTabView::addScripts()
{
    QWebEngineScriptCollection &scripts = m_page->scripts();
    scripts.insert(pageScript(QStringLiteral("caddora-message-bridge"),
                              PageScripts::messageBridge(),
                              QWebEngineScript::DocumentCreation));
    scripts.insert(pageScript(QStringLiteral("caddora-embed-style"), PageScripts::embedStyle(),
                              QWebEngineScript::DocumentReady));
    scripts.insert(pageScript(QStringLiteral("caddora-console-forwarder"),
                              PageScripts::consoleForwarder(),
                              QWebEngineScript::DocumentCreation));
    scripts.insert(pageScript(
        QStringLiteral("caddora-session-watcher"),
        PageScripts::sessionWatcher(WebAddresses::serviceOriginText(core::APIClient::baseURL())),
        QWebEngineScript::DocumentCreation));
}

void WebTabView::registerDropHandler()
{
    QPointer<CaddoraWebView> view(m_webView);
    QPointer<Coordinator> coordinator(m_coordinator);
    // The router is a shared object that may outlive this tab, so the handler holds guarded
    // pointers. If the view is gone, it prints a line; if only the coordinator is gone, the files
    // are dropped without a word.
    DropRouter::Handler handler = [view, coordinator](const QList<QUrl> &urls,
                                                      const QPointF &point) {
        if (!view) {
            core::StandardOutput::printLine(QStringLiteral("DROPHANDLER webView nil"));
            return;
        }
        if (coordinator)
            coordinator->handleDroppedFiles(urls, point, view);
    };
    DropRouter &router = DropRouter::shared();
    // Each kind of tab fills one slot in the router, so a second tab of the same kind replaces the
    // first one's handler and active flag.
    if (m_isCorrection) {
        router.correctionHandler = std::move(handler);
        router.correctionActive = m_active;
    } else {
        router.cinemaHandler = std::move(handler);
        router.cinemaActive = m_active;
    }
}

void WebTabView::wireDropTargets()
{
    // The view keeps the callback, so the view is there whenever it runs.
    CaddoraWebView *view = m_webView;
    const bool isCorrection = m_isCorrection;
    // Drops on the view, like drops on the container below, go to the router rather than straight
    // to this tab, which leaves the choice of handler to the router.
    m_webView->setOnFilesDropped([view, isCorrection](const QList<QUrl> &urls,
                                                      const QPointF &point) {
        DropTrace::print(QStringLiteral("DROPHANDLER got %1 urls on %2, correction=%3")
                             .arg(urls.size())
                             .arg(DropTrace::pageName(view->url()), DropTrace::flag(isCorrection)));
        DropRouter::shared().route(urls, point);
    });
    m_container->setOnFilesDropped([isCorrection](const QList<QUrl> &urls, const QPointF &point) {
        DropTrace::print(QStringLiteral("WEBDROPTARGET got %1 urls, correction=%2")
                             .arg(urls.size())
                             .arg(DropTrace::flag(isCorrection)));
        core::DiagnosticsLogger::shared().log(QStringLiteral("drop"),
                                              QStringLiteral("web drop target files=%1 correction=%2")
                                                  .arg(urls.size())
                                                  .arg(DropTrace::flag(isCorrection)));
        DropRouter::shared().route(urls, point);
    });
    // The drag-hover state also goes to the router, not to this tab.
    m_container->setOnTargeted(
        [](bool targeted) { DropRouter::shared().setDragTargeted(targeted); });
}

// The "openURL" default replaces the tab's address only when it parses in strict mode and has a
// scheme; an empty value or a bare host name without a scheme falls back to m_url.
QUrl WebTabView::firstAddress() const
{
    const std::optional<QString> override =
        core::UserDefaults::standard().string(QStringLiteral("openURL"));
    if (override && !override->isEmpty()) {
        const QUrl url(*override, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            return url;
    }
    return m_url;
}

void WebTabView::setActive(bool active)
{
    // An unchanged state returns early, which also skips a second session push.
    if (active == m_active)
        return;
    m_active = active;
    update();
}

void WebTabView::update()
{
    m_webView->setVisible(m_active);
    m_container->setVisible(m_active);
    // A hidden tab is no drop destination.
    m_webView->setAcceptDrops(m_active);
    m_container->setActive(m_active);
    DropRouter &router = DropRouter::shared();
    (m_isCorrection ? router.correctionActive : router.cinemaActive) = m_active;
    // Placing the push here means construction, every store change and every activation change all
    // reach the page.
    m_coordinator->pushNativeSession(m_webView);
}

} // namespace caddora::web
