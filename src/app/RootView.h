#pragma once

#include "AppTab.h"
#include "UpdateSheet.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QStackedWidget;

namespace caddora::core {
class SessionStore;
}

namespace caddora::app {

class DropBanner;
class DropCatcher;
class TabBar;

// The main window's content: the tab bar over the five tabs, which are all built once and kept
// (a hidden tab keeps its state and its running work), wrapped in the window's drop target. Once
// its first frame is on screen it runs the launch task: sign-in with the stored client key, then
// the query of the service's build.
class RootView : public QWidget
{
    Q_OBJECT
public:
    // Hands dropped file URLs to the web tab that is shown; answers whether they were taken.
    using WebDropRoute = std::function<bool(const QList<QUrl> &)>;

    explicit RootView(core::SessionStore &store, QWidget *parent = nullptr);

    [[nodiscard]] AppTab selected() const { return m_selected; }
    // What a tab button does; choosing the selected tab again changes nothing.
    void setSelected(AppTab tab);
    // The tab's page, with its view built.
    [[nodiscard]] QWidget *tabPage(AppTab tab);

    [[nodiscard]] TabBar *tabBar() const { return m_tabBar; }
    [[nodiscard]] const std::optional<QString> &serverBuild() const { return m_serverBuild; }
    // Whether a web tab is shown and web tabs are built (not "skipWebTabs").
    [[nodiscard]] bool webTabActive() const { return m_webTabActive; }
    // Whether a file drag is over the window.
    [[nodiscard]] bool dragTargeted() const;
    [[nodiscard]] bool dropBannerShown() const;

    // Where the web tabs' drop routing plugs in (the drop router unless replaced).
    void setWebDropRoute(WebDropRoute route) { m_webDropRoute = std::move(route); }

Q_SIGNALS:
    // The selection, the server build or the drag state changed.
    void changed();
    // The window opened: every tab starts its first-appearance work now, shown or not.
    void opened();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildPages();
    // Lays the tab's view into its page, active exactly while the tab is selected.
    template <typename View>
    void fillPage(AppTab tab, View *view);
    void buildNativeView(AppTab tab);
    void buildNativeViews();
    void placeWebTabs();
    [[nodiscard]] static bool routeToWebTab(const QList<QUrl> &urls);
    void syncDropRouter(AppTab tab);
    [[nodiscard]] bool windowDrop(const QList<QUrl> &urls);
    void setDragTargeted(bool targeted);
    void updateBanner();
    QCoro::Task<> launchTask();
    QCoro::Task<> signInWithStoredKey();
    QCoro::Task<> fetchServerBuild();
    QCoro::Task<> runUpdateSwitches();
    void presentUpdateSheet();

    core::SessionStore &m_store;
    AppTab m_selected;
    QHash<AppTab, QWidget *> m_pages;
    QSet<AppTab> m_built;
    TabBar *m_tabBar;
    QStackedWidget *m_stack;
    DropCatcher *m_dropCatcher;
    DropBanner *m_banner;
    std::optional<QString> m_serverBuild;
    bool m_opened = false;
    bool m_webTabActive = false;
    WebDropRoute m_webDropRoute;
    QPointer<UpdateSheet> m_updateSheet;
};

} // namespace caddora::app
