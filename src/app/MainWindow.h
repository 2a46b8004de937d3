#pragma once

#include <QMainWindow>

#include <functional>

class QAction;

namespace caddora::core {
class SessionStore;
}

namespace caddora::app {

class RootView;

// The one main window, "Caddora Desktop": the application menu over RootView. Closing it or
// quitting passes the quit guard first; while work is running both are refused and the window
// stays.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Answers true when the application may quit now.
    using QuitGuard = std::function<bool()>;

    MainWindow(core::SessionStore &store, QuitGuard quitGuard, QWidget *parent = nullptr);

    [[nodiscard]] RootView *rootView() const { return m_rootView; }
    [[nodiscard]] QAction *aboutAction() const { return m_about; }
    [[nodiscard]] QAction *preferencesAction() const { return m_preferences; }
    [[nodiscard]] QAction *quitAction() const { return m_quit; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenu();
    void quit();

    QuitGuard m_quitGuard;
    RootView *m_rootView;
    QAction *m_about = nullptr;
    QAction *m_preferences = nullptr;
    QAction *m_quit = nullptr;
};

} // namespace caddora::app
