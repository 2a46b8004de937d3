/*
 * Delivers files dropped on a web view to the page. handleDroppedFiles expands the drop into files
 * and stores them as pending with the view, page address and time. It then asks the page which
 * target lies under the drop point. answerLookup either hands the files to BridgeDelivery, when
 * they fit the bridge or forceBridgeDrop is set, or schedules a click on the target. The page
 * should then ask for a file panel, which runOpenPanel answers with the pending files. Each click
 * arms a retry; once retryCount passes maxRetries, the bridge is tried instead. A navigation
 * clears the pending drop and ends running bridge deliveries.
 */
#include "DropDelivery.h"

#include "BridgeDelivery.h"
#include "CaddoraWebView.h"
#include "DiagnosticsLogger.h"
#include "DropTrace.h"
#include "DroppedFiles.h"
#include "FileChooser.h"
#include "PageClick.h"
#include "PageProbes.h"
#include "PageScripts.h"
#include "StandardOutput.h"
#include "UserDefaults.h"
#include "WebTabView.h"

#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QWebEngineScript>

#include <cmath>
#include <limits>

namespace caddora::web {

namespace {

void log(const QString &message)
{
    core::DiagnosticsLogger::shared().log(QStringLiteral("drop"), message);
}

void print(const QString &line)
{
    core::StandardOutput::printLine(line);
}

// Truncates toward zero with no decimals: 12.7 gives "12" and -3.9 gives "-3".
QString whole(double value)
{
    return QString::number(std::trunc(value), 'f', 0);
}

// A single-file open, and any mode not listed, uses an existing-file dialog.
QFileDialog::FileMode fileModeFor(QWebEnginePage::FileSelectionMode mode)
{
    switch (mode) {
    case QWebEnginePage::FileSelectOpenMultiple:
        return QFileDialog::ExistingFiles;
    case QWebEnginePage::FileSelectUploadFolder:
        return QFileDialog::Directory;
    case QWebEnginePage::FileSelectSave:
        return QFileDialog::AnyFile;
    default:
        return QFileDialog::ExistingFile;
    }
}

} // namespace

// The panel defaults to the real file dialog; runOpenPanel calls it through m_openPanel.
DropDelivery::DropDelivery(QObject *parent)
    : QObject(parent)
    , pendingDropTimestamp(std::numeric_limits<qint64>::min())
    , m_openPanel(&DropDelivery::showOpenPanel)
{}

void DropDelivery::handleDroppedFiles(const QList<QUrl> &urls, const QPointF &dropPoint,
                                      CaddoraWebView *webView)
{
    DroppedFiles::Expansion expansion =
        DroppedFiles::expandToFiles(urls, DroppedFiles::folderWalkLimit);
    const QList<QUrl> files = expansion.files;
    // A new drop replaces any earlier pending one, with its view, page, time and identities.
    pendingDroppedFiles = files;
    m_pendingIdentities = std::move(expansion.identities);
    pendingDropWebView = webView;
    pendingDropPageURL = pageOf(webView);
    pendingDropTimestamp = QDateTime::currentMSecsSinceEpoch();
    // Whether the files fit the bridge is decided once, at drop time.
    m_pendingFits = DroppedFiles::bridgeFits(files);

    const QString page = DropTrace::pageName(webView->url());
    const QString count = QString::number(files.size());
    log(QStringLiteral("handle files=%1 page=%2").arg(count, page));
    DropTrace::print(QStringLiteral("HANDLE files=%1 page=%2 clicking label").arg(count, page));

    // The window's point in the page's viewport, one page unit per point.
    const QPointF point = webView->mapFrom(webView->window(), dropPoint);
    QPointer<DropDelivery> self(this);
    // Both the delivery and the view may be gone before the page answers; the guards let
    // answerLookup see that.
    QPointer<CaddoraWebView> view(webView);
    webView->page()->runJavaScript(
        PageScripts::targetLookup(point.x(), point.y(), DroppedFiles::hasImmersiveFile(files)),
        QWebEngineScript::MainWorld, [self, view](const QVariant &answer) {
            if (self)
                self->answerLookup(answer, view);
        });
}

void DropDelivery::answerLookup(const QVariant &answer, const QPointer<CaddoraWebView> &webView)
{
    // With no target, or with the view gone, it beeps and emits noTarget; the pending files are
    // left in place.
    const std::optional<QPointF> point = PageProbes::pagePoint(answer);
    if (!point || !webView) {
        log(QStringLiteral("no target found on page"));
        print(QStringLiteral("HANDLE no target"));
        QApplication::beep();
        Q_EMIT noTarget();
        return;
    }
    const QVariant idValue = answer.toMap().value(QStringLiteral("id"));
    // A missing or non-string id is logged and used as the target "?".
    const QString id =
        idValue.typeId() == QMetaType::QString ? idValue.toString() : QStringLiteral("?");
    const double x = point->x();
    const double y = point->y();
    log(QStringLiteral("target=%1 pagePoint=%2,%3").arg(id, whole(x), whole(y)));
    // Each target found starts a fresh retry count and records the point for re-clicks.
    retryCount = 0;
    lastClickWebView = webView;
    lastClickPoint = ClickPoint{x, y, id};
    if (m_pendingFits ||
        core::UserDefaults::standard().boolValue(QStringLiteral("forceBridgeDrop"))) {
        injectViaBridge();
        return;
    }
    // The first click waits firstClickDelayMs, and it is dropped if the view has closed by then.
    QTimer::singleShot(firstClickDelayMs, this, [this, x, y, id, webView] {
        if (webView)
            clickPagePoint(x, y, id, webView);
    });
}

void DropDelivery::injectViaBridge()
{
    // Nothing pending, an empty list or a vanished view means nothing to send.
    if (!pendingDroppedFiles || pendingDroppedFiles->isEmpty() || !lastClickWebView)
        return;
    // Without a click point the target is "correction", which functionFor maps to the multi-file
    // page function.
    const QString target = lastClickPoint ? lastClickPoint->target : QStringLiteral("correction");
    // Files too large for the bridge stay pending; after the retries run out, no further click
    // follows.
    if (!m_pendingFits) {
        print(QStringLiteral("HANDLE bridge too large — leaving to click path"));
        return;
    }
    // Copies are taken before clearPending empties the originals. cancelRetry then stops any click
    // still queued.
    const QList<QUrl> files = *pendingDroppedFiles;
    const auto identities = m_pendingIdentities;
    const QUrl pageURL = pendingDropPageURL.value_or(QUrl());
    clearPending();
    cancelRetry();
    BridgeDelivery::start(files, identities, target, lastClickWebView, pageURL, this);
}

std::optional<QUrl> DropDelivery::pageOf(const CaddoraWebView *webView)
{
    // An empty address is kept as no page.
    return webView->url().isEmpty() ? std::nullopt : std::optional(webView->url());
}

bool DropDelivery::isPendingFor(CaddoraWebView *webView) const
{
    // Files count as pending for a view only while they wait and the view still shows the address
    // it had at drop time.
    return pendingDroppedFiles && webView && pendingDropWebView == webView &&
           pendingDropPageURL == pageOf(webView);
}

bool DropDelivery::isClickStillWanted(CaddoraWebView *webView) const
{
    // Input goes only into the page the files were dropped on, and only while they wait.
    return isPendingFor(webView) && WebTabView::isApprovedPage(webView->url());
}

void DropDelivery::clickPagePoint(double x, double y, const QString &target,
                                  CaddoraWebView *webView)
{
    // Checked again on every click and re-click, since the drop may have been consumed or the page
    // changed meanwhile.
    if (!isClickStillWanted(webView)) {
        log(QStringLiteral("click skipped: the drop no longer waits for this page"));
        return;
    }
    QPointer<DropDelivery> self(this);
    QPointer<CaddoraWebView> view(webView);
    // PageClick is given a check it can rerun before clicking, and a callback that receives the
    // screen point once the click is posted.
    const bool sent = PageClick::send(
        webView, QPointF(x, y), [self, view] { return self && self->isClickStillWanted(view); },
        [self, target](const QPointF &screen) {
            DropTrace::print(QStringLiteral("HANDLE real click at %1,%2 target=%3")
                                 .arg(whole(screen.x()), whole(screen.y()), target));
            log(QStringLiteral("click posted at %1,%2 target=%3")
                    .arg(whole(screen.x()), whole(screen.y()), target));
            if (!self)
                return;
            Q_EMIT self->clicked(target);
            self->armPanelRetry();
        });
    if (!sent) {
        print(QStringLiteral("HANDLE no window"));
        // Even when no click could be sent, the retry still runs, so the bridge fallback can be
        // reached.
        armPanelRetry();
    }
}

void DropDelivery::armPanelRetry()
{
    // Only one retry timer exists at a time; any earlier one is stopped first.
    cancelRetry();
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    pendingRetry = timer;
    connect(timer, &QTimer::timeout, this, [this, timer] {
        timer->deleteLater();
        // Pending files cleared by a panel, the bridge or a navigation end the retries here.
        if (!pendingDroppedFiles || !lastClickPoint || !lastClickWebView)
            return;
        ++retryCount;
        // Each timeout adds one; re-clicks happen for counts 1 through maxRetries, and the next
        // timeout turns to the bridge.
        if (retryCount > maxRetries) {
            print(QStringLiteral("HANDLE panel never asked after 3 retries — injecting via page "
                                 "bridge"));
            injectViaBridge();
            return;
        }
        print(QStringLiteral("HANDLE retry %1").arg(retryCount));
        log(QStringLiteral("click retry %1").arg(retryCount));
        // The next re-click counts from the end of this one.
        clickPagePoint(lastClickPoint->x, lastClickPoint->y, lastClickPoint->target,
                       lastClickWebView);
    });
    // Precise: a coarse timer may fire up to 5 % early.
    timer->setTimerType(Qt::PreciseTimer);
    // The timer counts from the end of this click, so each re-click waits a full retryDelayMs.
    timer->start(retryDelayMs);
}

bool DropDelivery::isForPendingDrop(CaddoraWebView *webView) const
{
    // A panel request belongs to the drop only for panelWindowMs after it, on the same view and
    // page.
    return isPendingFor(webView) &&
           QDateTime::currentMSecsSinceEpoch() - pendingDropTimestamp < panelWindowMs;
}

QStringList DropDelivery::runOpenPanel(CaddoraWebView *webView,
                                       QWebEnginePage::FileSelectionMode mode)
{
    const QString page = DropTrace::pageName(webView->url());
    const QString pending = QString::number(pendingDroppedFiles ? pendingDroppedFiles->size() : 0);
    // Filled in one pass: the page's name is written as it is, whatever it holds.
    DropTrace::print(QStringLiteral("PANEL requested page=%1 (pending=%2)").arg(page, pending));
    log(QStringLiteral("runOpenPanel page=%1 pending=%2").arg(page, pending));

    // Dropped files answer only a request to open files, never one for a place to save.
    if (mode != QWebEnginePage::FileSelectSave && isForPendingDrop(webView)) {
        DropTrace::print(QStringLiteral("PANEL consuming %1 pending files").arg(pending));
        // Taking the files and clearing them means a second panel request gets the real dialog.
        const QList<QUrl> files = *pendingDroppedFiles;
        clearPending();
        cancelRetry();
        // Clears the page's input-area mark, since the files are now delivered.
        webView->page()->runJavaScript(PageScripts::clearInputAreaMark(),
                                       QWebEngineScript::MainWorld);
        QStringList paths;
        for (const QUrl &file : files)
            paths.append(file.toLocalFile());
        return paths;
    }

    // Any other request, including every save request, goes to the panel function.
    return m_openPanel(webView->window(), mode);
}

QStringList DropDelivery::showOpenPanel(QWidget *window, QWebEnginePage::FileSelectionMode mode)
{
    QFileDialog panel(window);
    panel.setFileMode(fileModeFor(mode));
    ui::FileChooser::prepare(panel);
    // A save request shows a save dialog instead of an open dialog.
    if (mode == QWebEnginePage::FileSelectSave)
        panel.setAcceptMode(QFileDialog::AcceptSave);
    // A cancelled dialog answers with an empty list.
    if (panel.exec() != QDialog::Accepted)
        return {};
    return panel.selectedFiles();
}

void DropDelivery::navigationStarted()
{
    // Emitted even when nothing is pending, so every running BridgeDelivery owned here stops.
    Q_EMIT navigationAccepted();
    if (!pendingDroppedFiles)
        return;
    log(QStringLiteral("navigation invalidated pending drop"));
    clearPending();
    cancelRetry();
}

void DropDelivery::clearPending()
{
    pendingDroppedFiles.reset();
    m_pendingIdentities.clear();
    pendingDropWebView.clear();
    pendingDropPageURL.reset();
}

void DropDelivery::cancelRetry()
{
    // This can run inside the timer's own timeout handler, when a retry re-clicks and re-arms, so
    // the timer is scheduled for deletion rather than deleted.
    if (pendingRetry) {
        pendingRetry->stop();
        pendingRetry->deleteLater();
    }
    pendingRetry.clear();
}

} // namespace caddora::web
