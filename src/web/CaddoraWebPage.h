#pragma once

#include <QWebEnginePage>

#include <functional>

namespace caddora::web {

// A web tab's page: it asks its tab whether each navigation may go ahead. It opens no other
// window, whatever the page asks: a request for one goes to its tab as an address.
class CaddoraWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    using NavigationPolicy = std::function<bool(const QUrl &, NavigationType, bool isMainFrame)>;
    // The page asks for the address in a new window; `userInitiated` when a click or key asked.
    using NewWindowPolicy = std::function<void(const QUrl &, bool userInitiated)>;
    // The page asks for a file panel; the answer is the chosen files (empty when cancelled).
    using FilePanel = std::function<QStringList(FileSelectionMode)>;

    CaddoraWebPage(QWebEngineProfile *profile, NavigationPolicy policy,
                   NewWindowPolicy newWindowPolicy, QObject *parent = nullptr);

    void setFilePanel(FilePanel panel) { m_filePanel = std::move(panel); }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;

private:
    NavigationPolicy m_policy;
    FilePanel m_filePanel;
};

} // namespace caddora::web
