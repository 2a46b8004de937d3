#pragma once

#include <memory>

namespace caddora::core {
class SessionStore;
}

namespace caddora::app {

class AppDelegate;
class MainWindow;

// The application: the one session store of the process, the application delegate and the
// main window, which shows RootView with that store. Lives as long as the process runs.
class CaddoraDesktopApp
{
public:
    CaddoraDesktopApp();
    ~CaddoraDesktopApp();
    CaddoraDesktopApp(const CaddoraDesktopApp &) = delete;
    CaddoraDesktopApp &operator=(const CaddoraDesktopApp &) = delete;

    // Shows the main window, then lets the delegate finish launching.
    void launch();

    [[nodiscard]] core::SessionStore &session() const { return *m_session; }
    [[nodiscard]] AppDelegate &delegate() const { return *m_delegate; }
    [[nodiscard]] MainWindow &mainWindow() const { return *m_window; }

private:
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<core::SessionStore> m_session;
    std::unique_ptr<MainWindow> m_window;
};

} // namespace caddora::app
