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

} // namespace caddora::web
