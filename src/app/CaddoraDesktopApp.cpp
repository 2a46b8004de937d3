#include "CaddoraDesktopApp.h"

#include "AppDelegate.h"
#include "AppIcon.h"
#include "MainWindow.h"
#include "RootView.h"
#include "SessionStore.h"
#include "UpdateManager.h"

#include <QAction>

#include <QApplication>

namespace caddora::app {

CaddoraDesktopApp::CaddoraDesktopApp()
    : m_delegate(std::make_unique<AppDelegate>())
    , m_session(std::make_unique<core::SessionStore>())
    , m_window(std::make_unique<MainWindow>(
          *m_session, [this] { return m_delegate->applicationShouldTerminate(); }))
{
    // Drawn and handed to the window system once the first frame is on screen: not part of it.
    QObject::connect(m_window->rootView(), &RootView::opened, m_window.get(),
                     [] { QApplication::setWindowIcon(AppIcon::icon()); });
    // Ties the windows to the installed desktop entry (its name and icon in docks and menus).
    QGuiApplication::setDesktopFileName(QString::fromLatin1(AppIcon::desktopName));
    QApplication::setQuitOnLastWindowClosed(
        AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
    m_delegate->setMainWindow(m_window.get());
    // An installed update quits through the menu's Quit, which asks the quit guard first.
    update::UpdateManager::shared().setRequestQuit([this] { m_window->quitAction()->trigger(); });
}

CaddoraDesktopApp::~CaddoraDesktopApp() = default;

void CaddoraDesktopApp::launch()
{
    m_window->show();
    m_delegate->applicationDidFinishLaunching();
}

} // namespace caddora::app
