/*
 * Coordinates the web tabs' pages with the native side. It decides which navigations stay in the
 * view, which go to the system and which are blocked. After each finished load it reads the page's
 * stored session, pushes the native session (again two seconds later), runs each developer
 * setting's action once and starts the probes. Bridge messages count only from the main frame of
 * an approved origin that matches the page shown. Log text is trimmed and written, and session
 * text goes to the SessionStore, whose token changes trigger a push to the hosted view. Drops and
 * open panels go to DropDelivery, downloads to WebDownloads.
 */
#include "WebTabCoordinator.h"

#include "APIClient.h"
#include "CaddoraWebView.h"
#include "Blanks.h"
#include "DiagnosticsLogger.h"
#include "DropRouter.h"
#include "Graphemes.h"
#include "PageClick.h"
#include "PageProbes.h"
#include "PageScripts.h"
#include "UserDefaults.h"
#include "SessionStore.h"
#include "WebAddresses.h"
#include "WebDownloads.h"
#include "WebTabView.h"

#include <QDesktopServices>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>

namespace caddora::web {

namespace {

// Page log text longer than this many graphemes is cut, and an ellipsis is appended.
constexpr qsizetype pageLogLimit = 2048;
// The delayed push is skipped by pushNativeSession when the same value already landed, so it only
// acts after a failed push or a change in between.
constexpr int secondPushDelayMs = 2000;

void log(const QString &category, const QString &message)
{
    core::DiagnosticsLogger::shared().log(category, message);
}

QString addressText(const CaddoraWebView *webView)
{
    const QUrl url = webView->url();
    return url.isEmpty() ? QStringLiteral("?") : url.toString(QUrl::FullyEncoded);
}

// Only these leave the application for the system's handler; anything else could start a
// local program.
bool isHandedToSystem(const QUrl &url)
{
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto");
}

} // namespace

// DropDelivery is parented to the coordinator and goes with it.
WebTabCoordinator::WebTabCoordinator(QObject *parent)
    : QObject(parent)
    , m_drops(new DropDelivery(this))
{}

bool WebTabCoordinator::isApprovedSecurityOrigin(const QUrl &origin)
{
    const QUrl base = core::APIClient::baseURL();
    if (!base.host().isEmpty() && origin.host() == base.host()) {
        const bool portMatches = origin.port() == base.port();
        if (portMatches && !base.scheme().isEmpty() && origin.scheme() == base.scheme())
            return true;
    }
    return origin.host() == WebAddresses::servicePublicHost() &&
           origin.scheme() == QLatin1String("https");
}

int WebTabCoordinator::navigationTypeNumber(QWebEnginePage::NavigationType type)
{
    // These numbers appear in the blocked-navigation log line, as in "blocked navigation (0) to …"
    // for a link. Every other type logs -1.
    switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked:
        return 0;
    case QWebEnginePage::NavigationTypeFormSubmitted:
        return 1;
    case QWebEnginePage::NavigationTypeBackForward:
        return 2;
    case QWebEnginePage::NavigationTypeReload:
        return 3;
    default:
        return -1;
    }
}

void WebTabCoordinator::setStore(core::SessionStore *store)
{
    // The old connection is dropped first, so a replaced store can no longer push. A null store
    // leaves no connection.
    QObject::disconnect(m_tokensSink);
    m_store = store;
    if (!store)
        return;
    m_tokensSink = QObject::connect(store, &core::SessionStore::tokensGenerationChanged, this,
                                    [this] {
                                        if (m_hostedWebView)
                                            pushNativeSession(m_hostedWebView);
                                    });
}

core::SessionStore *WebTabCoordinator::store() const
{
    return m_store;
}

bool WebTabCoordinator::decidePolicy(const QUrl &url, QWebEnginePage::NavigationType type,
                                     bool isMainFrame)
{
    // Empty and approved URLs load in the view. Only link clicks to http, https or mailto go to
    // the system, so form submissions and redirects elsewhere are blocked and logged. Returning
    // false keeps the view where it is.
    if (url.isEmpty() || WebTabView::isApprovedPage(url)) {
        // The engine tells of a load start before it asks here: only now is the page left.
        if (isMainFrame)
            didStartProvisionalNavigation();
        return true;
    }
    if (type == QWebEnginePage::NavigationTypeLinkClicked && isHandedToSystem(url)) {
        QDesktopServices::openUrl(url);
        return false;
    }
    log(QStringLiteral("web"), QStringLiteral("blocked navigation (%1) to %2")
                                   .arg(navigationTypeNumber(type))
                                   .arg(url.toString(QUrl::FullyEncoded)));
    return false;
}

void WebTabCoordinator::newWindowRequested(CaddoraWebView *webView, const QUrl &url,
                                           QWebEnginePage::NavigationType type)
{
    // An allowed new-window request loads in this same view, and counting it as main-frame tells
    // the drop delivery that the page is being left.
    if (!url.isEmpty() && decidePolicy(url, type, true))
        webView->load(url);
}

void WebTabCoordinator::loadingChanged(CaddoraWebView *webView, const QWebEngineLoadingInfo &info)
{
    // Only success and HTTP-status failures run didFinish. Network-level failures do not. For
    // example, a 404 logs "navigation error 404 for <address>" and still runs the after-load
    // steps.
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        didFinish(webView);
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        // An HTTP error page is still a page that loaded and is shown.
        if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
            if (info.errorCode() > 399)
                log(QStringLiteral("web"), QStringLiteral("navigation error %1 for %2")
                                               .arg(info.errorCode())
                                               .arg(addressText(webView)));
            didFinish(webView);
        }
        break;
    case QWebEngineLoadingInfo::LoadStartedStatus:
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        break;
    }
}

void WebTabCoordinator::didStartProvisionalNavigation()
{
    // Tells the drop delivery that a main-frame page is being left.
    m_drops->navigationStarted();
}

void WebTabCoordinator::didFinish(CaddoraWebView *webView)
{
    // readSession is queued before the push, so its answer is the page's value before this load's
    // push replaces it. Each developer action runs at most once per coordinator, and the QPointer
    // makes the delayed push skip a destroyed view.
    log(QStringLiteral("web"), QStringLiteral("didFinish ") + addressText(webView));
    if (!webView->url().isEmpty() && WebTabView::isApprovedPage(webView->url()))
        readStoredSession(webView);
    injectWebConnectKeyIfNeeded(webView);
    injectSimulatedDropIfNeeded();
    pushNativeSession(webView);
    QPointer<CaddoraWebView> view(webView);
    QTimer::singleShot(secondPushDelayMs, this, [this, view] {
        if (view)
            pushNativeSession(view);
    });
    PageProbes::startFor(webView);
    clickChooseIfNeeded(webView);
}

void WebTabCoordinator::readStoredSession(CaddoraWebView *webView)
{
    QPointer<WebTabCoordinator> self(this);
    // Only a string answer is adopted, including '' for no session. A failed script gives another
    // type and is ignored. The QPointer guards against the coordinator dying before the answer
    // arrives.
    webView->page()->runJavaScript(PageScripts::readSession(), QWebEngineScript::MainWorld,
                                   [self](const QVariant &answer) {
                                       if (self && self->m_store &&
                                           answer.typeId() == QMetaType::QString)
                                           self->adopt(answer);
                                   });
}

void WebTabCoordinator::didReceive(const PageBridge::Message &message, const QUrl &pageURL)
{
    // The sender's claims are only believed when they match the page this tab shows now.
    const bool believed = message.isMainFrame &&
                          message.origin == WebAddresses::serviceOriginText(pageURL) &&
                          !pageURL.host().isEmpty() && isApprovedSecurityOrigin(pageURL);
    Q_EMIT scriptMessageReceived(message.name, believed);
    if (!believed) {
        log(QStringLiteral("web"), QStringLiteral("rejected native message '%1' from %2 main=%3")
                                       .arg(message.name, message.origin,
                                            message.isMainFrame ? QStringLiteral("true")
                                                                : QStringLiteral("false")));
        return;
    }
    if (message.name == QLatin1String("caddoraLog")) {
        // Cutting is detected by comparing with the full text, and only then is U+2026 appended.
        const QString kept = core::Graphemes::left(message.text, pageLogLimit);
        log(QStringLiteral("page"), kept == message.text ? kept : kept + QChar(0x2026));
    } else if (message.name == QLatin1String("caddoraSession")) {
        if (m_store)
            adopt(message.isText ? QVariant(message.text) : QVariant());
    }
}

void WebTabCoordinator::download(QWebEngineDownloadRequest *request)
{
    // Listeners see the request before WebDownloads accepts or cancels it.
    Q_EMIT downloadRequested(request);
    WebDownloads::start(request);
}

void WebTabCoordinator::pushNativeSession(CaddoraWebView *webView)
{
    // The guards match those in didFinish: the session goes only to approved pages.
    if (!m_store || !webView || webView->url().isEmpty() ||
        !WebTabView::isApprovedPage(webView->url()))
        return;
    const std::optional<QString> payload = m_store->webSessionPayload();
    // A push of the same value still running counts as done; the page runs scripts in order.
    if (m_pushInFlight ? *m_pushInFlight == payload : m_lastInjectedToken == payload)
        return;
    const QString script =
        payload ? PageScripts::setSession(*payload) : PageScripts::removeSession();
    m_pushInFlight = payload;
    QPointer<WebTabCoordinator> self(this);
    webView->page()->runJavaScript(
        script, QWebEngineScript::MainWorld, [self, payload](const QVariant &answer) {
            if (!self)
                return;
            if (self->m_pushInFlight == payload)
                self->m_pushInFlight.reset();
            if (answer.toString() != QLatin1String(PageScripts::doneSentinel)) {
                log(QStringLiteral("web"),
                    QStringLiteral("session injection failed: the page did not run the script"));
                Q_EMIT self->pushFinished(false);
                return;
            }
            // A failed push leaves the last injected value unchanged, so the next call tries
            // again.
            self->m_lastInjectedToken = payload;
            Q_EMIT self->pushFinished(true);
        });
}

void WebTabCoordinator::adopt(const QVariant &value)
{
    if (!m_store)
        return;
    QPointer<core::SessionStore> store(m_store);
    // The lambda captures nothing; its parameters are copied into the coroutine frame, so they
    // outlive adopt's return and the co_await. The store pointer is checked before awaiting. adopt
    // does not wait for the task.
    [](QPointer<core::SessionStore> target, QVariant message) -> QCoro::Task<> {
        if (target)
            co_await target->handleWebUpdate(std::move(message));
    }(store, value);
}

void WebTabCoordinator::handleDroppedFiles(const QList<QUrl> &urls, const QPointF &dropPoint,
                                           CaddoraWebView *webView)
{
    // Drop and open-panel work is entirely DropDelivery's; the coordinator only forwards to it.
    m_drops->handleDroppedFiles(urls, dropPoint, webView);
}

QStringList WebTabCoordinator::runOpenPanel(CaddoraWebView *webView,
                                            QWebEnginePage::FileSelectionMode mode)
{
    return m_drops->runOpenPanel(webView, mode);
}

void WebTabCoordinator::injectWebConnectKeyIfNeeded(CaddoraWebView *webView)
{
    const std::optional<QString> key =
        core::UserDefaults::standard().string(QStringLiteral("webConnectKey"));
    // A key that is only whitespace counts as absent.
    if (didInjectWebConnectKey || !key || key->trimmed().isEmpty())
        return;
    // The key goes only into the service's own sign-in form.
    if (webView->url().isEmpty() || !WebTabView::isApprovedPage(webView->url()))
        return;
    // The flag is set before the script runs, so the key is typed at most once, even when the page
    // has no field.
    didInjectWebConnectKey = true;
    webView->page()->runJavaScript(PageScripts::typeConnectKey(*key),
                                   QWebEngineScript::MainWorld);
}

void WebTabCoordinator::injectSimulatedDropIfNeeded()
{
    const std::optional<QString> value =
        core::UserDefaults::standard().string(QStringLiteral("simulateDrop"));
    if (didInjectSimulatedDrop || !value || core::trimBlanksAndTabs(*value).isEmpty())
        return;
    didInjectSimulatedDrop = true;
    QList<QUrl> files;
    // For example, "a.wav,b.wav" gives two file URLs. Empty parts are skipped, but spaces around
    // commas stay in the paths. The files are routed at point (0, 0).
    for (const QString &path : value->split(u',', Qt::SkipEmptyParts))
        files.append(QUrl::fromLocalFile(path));
    DropRouter::shared().route(files, QPointF(0, 0));
}

void WebTabCoordinator::clickChooseIfNeeded(CaddoraWebView *webView)
{
    const std::optional<QString> value =
        core::UserDefaults::standard().string(QStringLiteral("clickChoose"));
    if (didInjectPickerClick || !value || value->isEmpty())
        return;
    didInjectPickerClick = true;
    // Any value containing "folder", in any case, picks the folder label; every other value picks
    // the files label. The flag is set first, so the click is tried only once, even when the label
    // is missing.
    const QString selector = value->toLower().contains(QLatin1String("folder"))
                                 ? QStringLiteral("label[for=\"folder\"]")
                                 : QStringLiteral("label[for=\"files\"]");
    // The page opens its file panel only for a user's click: the label is clicked with input
    // events at its centre.
    QPointer<CaddoraWebView> view(webView);
    webView->page()->runJavaScript(PageScripts::elementCentre(selector),
                                   QWebEngineScript::MainWorld, [view](const QVariant &answer) {
                                       // The click is sent only when the view still exists and the
                                       // answer reads as a point, so a missing label sends
                                       // nothing.
                                       const std::optional<QPointF> centre =
                                           PageProbes::pagePoint(answer);
                                       if (view && centre)
                                           PageClick::send(view, *centre, {}, {});
                                   });
}

} // namespace caddora::web
