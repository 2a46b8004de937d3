#include "MainWindow.h"

#include "AboutWindowController.h"
#include "PreferencesWindowController.h"
#include "RootView.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenuBar>

namespace caddora::app {

MainWindow::MainWindow(core::SessionStore &store, QuitGuard quitGuard, QWidget *parent)
    : QMainWindow(parent)
    , m_quitGuard(std::move(quitGuard))
    // Made inside the window: moving the styled tree in afterwards would restyle every widget.
    , m_rootView(new RootView(store, this))
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Caddora Desktop"));
    setCentralWidget(m_rootView);
    resize(1200, 780);
    buildMenu();
}

void MainWindow::buildMenu()
{
    QMenu *menu = menuBar()->addMenu(QStringLiteral("Caddora Desktop"));
    m_about = menu->addAction(QStringLiteral("About Caddora Desktop"), this,
                              [] { AboutWindowController::shared().showCentered(); });
    menu->addSeparator();
    m_preferences = menu->addAction(QStringLiteral("Preferences…"), this,
                                    [] { PreferencesWindowController::shared().showCentered(); });
    m_preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // Like a global menu bar: the shortcuts work from the About and Settings windows too.
    m_preferences->setShortcutContext(Qt::ApplicationShortcut);
    m_preferences->setMenuRole(QAction::PreferencesRole);
    menu->addSeparator();
    m_quit = menu->addAction(QStringLiteral("Quit"), this, &MainWindow::quit);
    m_quit->setShortcut(QKeySequence::Quit);
    m_quit->setShortcutContext(Qt::ApplicationShortcut);
    m_quit->setMenuRole(QAction::QuitRole);
}

void MainWindow::quit()
{
    if (m_quitGuard && !m_quitGuard())
        return;
    QCoreApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Refused here rather than after the window is gone: a refused quit must leave the window.
    if (m_quitGuard && !m_quitGuard()) {
        event->ignore();
        return;
    }
    event->accept();
}

} // namespace caddora::app
