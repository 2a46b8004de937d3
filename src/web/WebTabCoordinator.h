#pragma once

#include "CaddoraWebView.h"
#include "DropDelivery.h"
#include "PageBridge.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>

#include <optional>

class QWebEngineDownloadRequest;
class QWebEngineLoadingInfo;

namespace caddora::core {
class SessionStore;
}

namespace caddora::web {

// The page-side half of a web tab: it judges navigations and script messages, runs the steps
// after a page has loaded and keeps the session in step with the page in both directions.
// Main thread only.
class WebTabCoordinator : public QObject
{
    Q_OBJECT
public:
    explicit WebTabCoordinator(QObject *parent = nullptr);

    // May a script message from this origin (scheme, host and port) be believed?
    [[nodiscard]] static bool isApprovedSecurityOrigin(const QUrl &origin);
    // The navigation type as a number: link 0, form 1, back/forward 2, reload 3, other -1.
    [[nodiscard]] static int navigationTypeNumber(QWebEnginePage::NavigationType type);

    // Setting it follows the store's token changes with pushes into the hosted page.
    void setStore(core::SessionStore *store);
    [[nodiscard]] core::SessionStore *store() const;
    void setHostedWebView(CaddoraWebView *webView) { m_hostedWebView = webView; }
    [[nodiscard]] const std::optional<QString> &lastInjectedToken() const
    {
        return m_lastInjectedToken;
    }

    // The navigation policy: true lets the navigation go ahead. Only a main-frame navigation
    // let through here leaves the page.
    [[nodiscard]] bool decidePolicy(const QUrl &url, QWebEnginePage::NavigationType type,
                                    bool isMainFrame);
    // The page asks for a new window, which it never gets: the address goes where the same
    // navigation in the view would, and a page of the service loads in the view itself.
    void newWindowRequested(CaddoraWebView *webView, const QUrl &url,
                            QWebEnginePage::NavigationType type);
    // The main frame's loading progress: finish, failure.
    void loadingChanged(CaddoraWebView *webView, const QWebEngineLoadingInfo &info);
    void didStartProvisionalNavigation();
    void didFinish(CaddoraWebView *webView);
    // A script message as the page's bridge delivered it; `pageURL` is the page's address now.
    void didReceive(const PageBridge::Message &message, const QUrl &pageURL);
    void download(QWebEngineDownloadRequest *request);

    // Writes the store's session into the page, or removes it after a sign-out, unless the page
    // already has it.
    void pushNativeSession(CaddoraWebView *webView);
    // Hands a value from the page to the store.
    void adopt(const QVariant &value);
    void handleDroppedFiles(const QList<QUrl> &urls, const QPointF &dropPoint,
                            CaddoraWebView *webView);
    // The page asks for a file panel.
    [[nodiscard]] QStringList runOpenPanel(CaddoraWebView *webView,
                                           QWebEnginePage::FileSelectionMode mode);
    [[nodiscard]] DropDelivery &drops() const { return *m_drops; }

    // Developer switches, each acting once per tab and run.
    void injectWebConnectKeyIfNeeded(CaddoraWebView *webView);
    void injectSimulatedDropIfNeeded();
    void clickChooseIfNeeded(CaddoraWebView *webView);
    bool didInjectWebConnectKey = false;
    bool didInjectPickerClick = false;
    bool didInjectSimulatedDrop = false;

Q_SIGNALS:
    // A navigation or response became a download.
    void downloadRequested(QWebEngineDownloadRequest *request);
    // A script message arrived; `believed` when it passed the sender checks.
    void scriptMessageReceived(const QString &name, bool believed);
    // A session push or removal ran in the page (true) or could not run (false).
    void pushFinished(bool succeeded);

private:
    void readStoredSession(CaddoraWebView *webView);

    DropDelivery *m_drops;
    QPointer<core::SessionStore> m_store;
    QMetaObject::Connection m_tokensSink;
    QPointer<CaddoraWebView> m_hostedWebView;
    std::optional<QString> m_lastInjectedToken;
    // The push running in the page now, if any: what it will leave there.
    std::optional<std::optional<QString>> m_pushInFlight;
};

} // namespace caddora::web
