#pragma once

#include "FileDropTarget.h"

#include <functional>

namespace caddora::web {

class CaddoraWebView;

// The container of a web tab's web view (its only child, filling it). It takes file drags that
// reach it around the web view and hands the files on with the drop point in window
// coordinates.
class WebDropTargetView : public ui::FileDropTarget
{
    Q_OBJECT
public:
    using FilesDropped = std::function<void(const QList<QUrl> &, const QPointF &)>;

    explicit WebDropTargetView(CaddoraWebView *webView, QWidget *parent = nullptr);

    [[nodiscard]] CaddoraWebView *webView() const { return m_webView; }
    void setOnFilesDropped(FilesDropped callback) { m_onFilesDropped = std::move(callback); }

protected:
    void fileDragEntered() override;
    void filesDropping(qsizetype count) override;

private:
    CaddoraWebView *m_webView;
    FilesDropped m_onFilesDropped;
};

} // namespace caddora::web
