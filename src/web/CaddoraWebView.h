#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPointF>
#include <QUrl>
#include <QWebEngineView>

#include <functional>

class QDropEvent;

namespace caddora::web {

// The web view of a web tab. It takes file drags itself instead of the engine: it marks the
// page's drop area while a drag hovers and hands dropped files to its drop callback with the
// drop point in window coordinates. It also notes when the user last clicked or typed in the
// page: the engine reports a script's navigation of a loaded page as a link click, so only a
// navigation right after real input counts as one.
class CaddoraWebView : public QWebEngineView
{
    Q_OBJECT
public:
    using FilesDropped = std::function<void(const QList<QUrl> &, const QPointF &)>;

    explicit CaddoraWebView(QWidget *parent = nullptr);

    [[nodiscard]] bool hadRecentUserInput() const;
    void setOnFilesDropped(FilesDropped callback) { m_onFilesDropped = std::move(callback); }

    // The web view's developer trace: "WEBVIEW " and the text, only under "dropBridgeLog".
    static void log(const QString &text);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Drag events reach the engine's input widget first; they are ours to handle.
    bool takeDragEvent(QWidget *receiver, QEvent *event);
    void markDragOver(bool marked);

    QElapsedTimer m_sinceUserInput;
    FilesDropped m_onFilesDropped;
};

} // namespace caddora::web
