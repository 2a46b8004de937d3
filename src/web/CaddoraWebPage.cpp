#include "CaddoraWebPage.h"

namespace caddora::web {

CaddoraWebPage::CaddoraWebPage(QWebEngineProfile *profile, NavigationPolicy policy,
                               QObject *parent)
    : QWebEnginePage(profile, parent)
    , m_policy(std::move(policy))
{}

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
    if (!m_filePanel)
        return QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
    return m_filePanel(mode);
}

} // namespace caddora::web
