#pragma once

#include "DroppedFiles.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>

#include <functional>
#include <optional>

namespace caddora::web {

class CaddoraWebView;

// Gets files dropped on a web tab into the page's own upload widget. A drop that fits the page
// bridge is handed to the page's inject functions; a larger one goes through the page's file
// input: its target is clicked with input events to the web view, and the page's request for a
// file panel is answered with the dropped files. Main thread only.
class DropDelivery : public QObject
{
    Q_OBJECT
public:
    struct ClickPoint
    {
        double x = 0;
        double y = 0;
        QString target;
    };
    // A real file panel over the window: the chosen paths, empty when cancelled.
    using OpenPanel =
        std::function<QStringList(QWidget *window, QWebEnginePage::FileSelectionMode)>;

    static constexpr int firstClickDelayMs = 250;
    static constexpr int retryDelayMs = 1500;
    static constexpr int maxRetries = 3;
    static constexpr qint64 panelWindowMs = 10000;

    explicit DropDelivery(QObject *parent = nullptr);

    void handleDroppedFiles(const QList<QUrl> &urls, const QPointF &dropPoint,
                            CaddoraWebView *webView);
    void injectViaBridge();
    // Clicks the page point, then arms the next re-click once the button is released (or at once
    // when the view has no window to click in).
    void clickPagePoint(double x, double y, const QString &target, CaddoraWebView *webView);
    void armPanelRetry();
    // The page asks for a file panel: the pending drop when the request is to open files for
    // it, else what the user chooses in a real panel (empty when cancelled).
    [[nodiscard]] QStringList runOpenPanel(CaddoraWebView *webView,
                                           QWebEnginePage::FileSelectionMode mode);
    // The view accepted a new navigation: it discards the pending files and the re-clicks, and
    // ends a delivery into the page.
    void navigationStarted();

    void setOpenPanel(OpenPanel panel) { m_openPanel = std::move(panel); }
    [[nodiscard]] static QStringList showOpenPanel(QWidget *window,
                                                   QWebEnginePage::FileSelectionMode mode);

    std::optional<QList<QUrl>> pendingDroppedFiles;
    QPointer<CaddoraWebView> pendingDropWebView;
    std::optional<QUrl> pendingDropPageURL;
    qint64 pendingDropTimestamp;
    QPointer<QTimer> pendingRetry;
    int retryCount = 0;
    QPointer<CaddoraWebView> lastClickWebView;
    std::optional<ClickPoint> lastClickPoint;

Q_SIGNALS:
    // The view accepted a navigation away from its page.
    void navigationAccepted();
    // A synthetic click reached the page's target.
    void clicked(const QString &target);
    // No target was found on the page for the drop.
    void noTarget();

private:
    void answerLookup(const QVariant &answer, const QPointer<CaddoraWebView> &webView);
    // The view's page address; none while it has none.
    [[nodiscard]] static std::optional<QUrl> pageOf(const CaddoraWebView *webView);
    // Files wait for this view and the page it shows now.
    [[nodiscard]] bool isPendingFor(CaddoraWebView *webView) const;
    [[nodiscard]] bool isClickStillWanted(CaddoraWebView *webView) const;
    [[nodiscard]] bool isForPendingDrop(CaddoraWebView *webView) const;
    void clearPending();
    void cancelRetry();

    OpenPanel m_openPanel;
    // What each pending file was when it was dropped, by path.
    QHash<QString, DroppedFiles::FileIdentity> m_pendingIdentities;
    // Whether the pending files fit the page bridge, as measured when they were dropped.
    bool m_pendingFits = false;
};

} // namespace caddora::web
