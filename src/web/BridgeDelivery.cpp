/*
 * Sends dropped files through the page bridge, one at a time. start creates an instance owned by
 * the DropDelivery and calls sendNext. sendNext walks m_files from m_index and skips any file that
 * no longer matches its identity. It offers the file through the profile's DropFileScheme under a
 * token, then runs the target's inject script. The next file goes only after the scheme reports
 * for that token (answered) or the script answers with an error (sent); both advance m_index and
 * call sendNext again. pageLeft cuts the run short, and finish logs the count and deletes the
 * object.
 */
#include "BridgeDelivery.h"

#include "CaddoraWebView.h"
#include "DiagnosticsLogger.h"
#include "DropDelivery.h"
#include "DropFileScheme.h"
#include "PageScripts.h"
#include "StandardOutput.h"
#include "WebAddresses.h"
#include "WebTabView.h"

#include <QFileInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>

namespace caddora::web {

namespace {

void log(const QString &message)
{
    core::DiagnosticsLogger::shared().log(QStringLiteral("drop"), message);
}

} // namespace

// The object is parented to owner, and finish deletes it, so the caller keeps no handle.
void BridgeDelivery::start(const QList<QUrl> &files, const Identities &identities,
                           const QString &target, CaddoraWebView *webView, const QUrl &pageURL,
                           DropDelivery *owner)
{
    (new BridgeDelivery(files, identities, target, webView, pageURL, owner))->sendNext();
}

QString BridgeDelivery::functionFor(const QString &target)
{
    // "immDropZone" maps to the immersive function and "dropZone" to the single-file one; every
    // other target, including "correction", gets the multi-file function.
    if (target == QLatin1String("immDropZone"))
        return QStringLiteral("caddoraInjectImmersiveFile");
    if (target == QLatin1String("dropZone"))
        return QStringLiteral("caddoraInjectFile");
    return QStringLiteral("caddoraInjectFiles");
}

BridgeDelivery::BridgeDelivery(const QList<QUrl> &files, const Identities &identities,
                               const QString &target, CaddoraWebView *webView, const QUrl &pageURL,
                               DropDelivery *owner)
    : QObject(owner)
    , m_files(files)
    , m_identities(identities)
    , m_target(target)
    , m_webView(webView)
    , m_pageURL(pageURL)
    , m_scheme(&DropFileScheme::of(*webView->page()->profile()))
{
    // All reports from the shared scheme arrive here; answered keeps only those for this run's
    // current token.
    connect(m_scheme, &DropFileScheme::reported, this, &BridgeDelivery::answered);
    // A page that is left takes no more files.
    connect(owner, &DropDelivery::navigationAccepted, this, &BridgeDelivery::pageLeft);
}

void BridgeDelivery::sendNext()
{
    for (; m_index < m_files.size(); ++m_index) {
        // The view or scheme may be destroyed mid-run; the loop then stops and goes straight to
        // finish.
        if (!m_webView || !m_scheme)
            break;
        const QString path = m_files.at(m_index).toLocalFile();
        // Only a readable regular file that is still the one dropped is sent: anything else is
        // passed over (a named pipe would hold the reader for good). The count still holds it.
        const auto identity = m_identities.constFind(path);
        // A path with no recorded identity gets no size and is skipped like a file that changed.
        const std::optional<qint64> size = identity == m_identities.cend()
                                               ? std::nullopt
                                               : DroppedFiles::identifiedSize(path, *identity);
        if (!size)
            continue;
        m_name = QFileInfo(path).fileName();
        // Filled in one pass: a name is logged as it is, whatever it holds.
        log(QStringLiteral("bridge injecting %1 (%2KB base64)")
                .arg(m_name, QString::number(DropFileScheme::base64Length(*size) / 1024)));
        const QUrl page = m_webView->url();
        // The view must still show the exact address the files were dropped on, and that page must
        // be approved; otherwise this file fails and the loop moves on.
        if (page != m_pageURL || !WebTabView::isApprovedPage(page)) {
            fail(QStringLiteral("the page changed before the file was sent"));
            continue;
        }
        const DropFileScheme::Offer offer =
            m_scheme->offer(path, *identity, *size, WebAddresses::serviceOriginText(page));
        // The token is stored before the script runs, so a report that comes back quickly still
        // matches.
        m_token = offer.token;
        // The script's callback may arrive after this object is deleted; the QPointer drops it
        // then.
        QPointer<BridgeDelivery> self(this);
        m_webView->page()->runJavaScript(
            PageScripts::bridgeInject(functionFor(m_target), m_name, offer.fileURLs,
                                      offer.reportURL),
            QWebEngineScript::MainWorld, [self, token = offer.token](const QVariant &answer) {
                if (self)
                    self->sent(token, answer);
            });
        // Waits here; the loop resumes from answered or sent for this token.
        return;
    }
    // Reached once every file is handled, or once the view or scheme is gone.
    finish();
}

void BridgeDelivery::sent(const QString &token, const QVariant &answer)
{
    const QString text = answer.toString();
    // The page may have answered for the file already.
    if (token != m_token || text == QLatin1String(PageScripts::startedSentinel))
        return;
    // Any other answer ends this file: the text after the error prefix when present, otherwise a
    // generic message. fail withdraws the offer.
    const QString prefix = QString::fromLatin1(PageScripts::errorPrefix);
    fail(text.startsWith(prefix) ? text.mid(prefix.size())
                                 : QStringLiteral("the page did not run the script"));
    ++m_index;
    sendNext();
}

void BridgeDelivery::answered(const QString &token, const QString &error)
{
    // Reports for older tokens or for other runs are ignored. With no file out, an empty token
    // matches nothing.
    if (token.isEmpty() || token != m_token)
        return;
    m_token.clear();
    if (error.isEmpty())
        log(QStringLiteral("bridge injected ") + m_name);
    else
        fail(error);
    ++m_index;
    sendNext();
}

void BridgeDelivery::pageLeft()
{
    // Between files nothing is held by the page; sendNext's page check covers the next file.
    if (m_token.isEmpty())
        return;
    fail(QStringLiteral("the page was left before it took the file"));
    // Moving the index to the end keeps sendNext from sending anything more.
    m_index = m_files.size();
    finish();
}

void BridgeDelivery::fail(const QString &error)
{
    // Withdrawing the offer retires its one-time address so the page can no longer read the file.
    if (!m_token.isEmpty() && m_scheme)
        m_scheme->withdraw(m_token);
    m_token.clear();
    core::StandardOutput::printLine(QStringLiteral("HANDLE bridge inject error: ") + error);
    log(QStringLiteral("bridge inject error for %1: %2").arg(m_name, error));
}

void BridgeDelivery::finish()
{
    // The count is of all files in the run, including those skipped or failed.
    const int count = int(m_files.size());
    core::StandardOutput::printLine(QStringLiteral("HANDLE bridge injected %1 file(s)").arg(count));
    log(QStringLiteral("bridge done: %1 file(s) → %2").arg(QString::number(count), m_target));
    deleteLater();
}

} // namespace caddora::web
