#pragma once

#include <QElapsedTimer>
#include <QWebEngineView>

namespace caddora::web {

// The web view of a web tab. It notes when the user last clicked or typed in the page: the
// engine reports a script's navigation of a loaded page as a link click, so only a navigation
// right after real input counts as one.
class CaddoraWebView : public QWebEngineView
{
    Q_OBJECT
public:
    explicit CaddoraWebView(QWidget *parent = nullptr);

    [[nodiscard]] bool hadRecentUserInput() const;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QElapsedTimer m_sinceUserInput;
};

} // namespace caddora::web
