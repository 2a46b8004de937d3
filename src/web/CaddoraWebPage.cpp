/*
 * A web page that defers every navigation decision to the NavigationPolicy given at construction.
 * It passes each new-window request on as an address to NewWindowPolicy and never creates the
 * window. A file-panel request goes to the FilePanel when one is set; otherwise the engine's
 * default handling applies.
 */
#include "CaddoraWebPage.h"

#include <QWebEngineNewWindowRequest>

namespace caddora::web {

CaddoraWebPage::CaddoraWebPage(QWebEngineProfile *profile, NavigationPolicy policy,
                               NewWindowPolicy newWindowPolicy, QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_policy(std::move(policy))
{
    // The request is never opened in a page, so no window comes of it (createWindow gives none).
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [newWindowPolicy = std::move(newWindowPolicy)](QWebEngineNewWindowRequest &request) {
                newWindowPolicy(request.requestedUrl(), request.isUserInitiated());
            });
}

bool CaddoraWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type,
                                             bool isMainFrame)
{
    return m_policy(url, type, isMainFrame);
}

QWebEnginePage *CaddoraWebPage::createWindow(WebWindowType)
{
    return nullptr;
}

QStringList CaddoraWebPage::chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                                        const QStringList &acceptedMimeTypes)
{
    // Without a panel set, the engine's own chooser handles the request.
    if (!m_filePanel)
        return QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
    return m_filePanel(mode);
}

} // namespace caddora::web
