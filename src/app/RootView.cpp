#include "RootView.h"

#include "APIClient.h"
#include "AnalysisView.h"
#include "Blanks.h"
#include "ConvertView.h"
#include "DiagnosticsLogger.h"
#include "DropBanner.h"
#include "DropCatcher.h"
#include "DropRouter.h"
#include "ErrorText.h"
#include "KeychainStore.h"
#include "NuendoExportView.h"
#include "OffThread.h"
#include "PreferencesWindowController.h"
#include "SessionStore.h"
#include "TabBar.h"
#include "Theme.h"
#include "UserDefaults.h"
#include "UpdateManager.h"
#include "UpdateSheet.h"
#include "ValueChange.h"
#include "WebAddresses.h"
#include "WebTabView.h"

#include <QFrame>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroFuture>

namespace caddora::app {

using ui::Caddora;

namespace {

void log(const QString &category, const QString &message)
{
    core::DiagnosticsLogger::shared().log(category, message);
}

bool skipWebTabs()
{
    return core::UserDefaults::standard().boolValue(QStringLiteral("skipWebTabs"));
}

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(
        QStringLiteral("background: %1; border: none;").arg(Caddora::css(Caddora::line())));
    return line;
}

} // namespace

template <typename View>
void RootView::fillPage(AppTab tab, View *view)
{
    auto *page = new QVBoxLayout(m_pages.value(tab));
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(view);
    view->setActive(m_selected == tab);
    ui::onValueChange(
        this, this, &RootView::changed, [this] { return m_selected; },
        [view, tab](AppTab selected) { view->setActive(selected == tab); });
}

RootView::RootView(core::SessionStore &store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_selected(firstTab(core::UserDefaults::standard().string(QStringLiteral("tab"))))
    , m_tabBar(new TabBar(store))
    , m_stack(new QStackedWidget)
    , m_dropCatcher(new DropCatcher(m_stack))
    , m_banner(new DropBanner(this))
{
    setObjectName(QStringLiteral("RootView"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#RootView { background: %1; }").arg(Caddora::css(Caddora::bg())));
    setMinimumSize(1020, 680);

    buildPages();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tabBar);
    layout->addWidget(divider());
    layout->addWidget(m_dropCatcher, 1);

    m_dropCatcher->setOnDrop([this](const QList<QUrl> &urls) { return windowDrop(urls); });
    m_webDropRoute = [](const QList<QUrl> &urls) { return routeToWebTab(urls); };
    connect(&web::DropRouter::shared(), &web::DropRouter::dragTargetedChanged, this, [this] {
        updateBanner();
        Q_EMIT changed();
    });
    m_dropCatcher->setOnTargeted([this](bool targeted) { setDragTargeted(targeted); });
    m_banner->hide();

    m_tabBar->setSelected(m_selected);
    m_stack->setCurrentWidget(m_pages.value(m_selected));
    connect(m_tabBar, &TabBar::tabClicked, this, &RootView::setSelected);
    // The update sheet is shown exactly while the updater's showSheet is set.
    connect(&update::UpdateManager::shared(), &update::UpdateManager::changed, this,
            &RootView::presentUpdateSheet);
    ui::onValueChange(
        this, this, &RootView::changed, [this] { return m_selected; },
        [this](AppTab tab) { syncDropRouter(tab); });

    // The selected tab's view is part of the first frame; the others are built right after it.
    buildNativeView(m_selected);
    if (!skipWebTabs())
        placeWebTabs();
}

void RootView::buildNativeView(AppTab tab)
{
    if (m_built.contains(tab))
        return;
    m_built.insert(tab);
    switch (tab) {
    case AppTab::AudioInfo: {
        // The Analysis tab fills its page; it takes drops only while selected.
        auto *analysis = new analysis_tab::AnalysisView(m_store);
        analysis->setOpenPreferences([] { PreferencesWindowController::shared().showCentered(); });
        connect(this, &RootView::opened, analysis, &analysis_tab::AnalysisView::appear);
        fillPage(AppTab::AudioInfo, analysis);
        return;
    }
    case AppTab::Convert: {
        // The Convert tab likewise; a drop reaching a card once the tab is left goes to the web
        // tab.
        auto *convertView = new convert_tab::ConvertView(m_store);
        convertView->setOpenPreferences(
            [] { PreferencesWindowController::shared().showCentered(); });
        convertView->setWebDropRoute([this](const QList<QUrl> &urls) { return windowDrop(urls); });
        connect(this, &RootView::opened, convertView, &convert_tab::ConvertView::appear);
        fillPage(AppTab::Convert, convertView);
        return;
    }
    case AppTab::Export: {
        // The Export tab likewise; coming on screen is becoming the selected tab.
        auto *exportView = new export_tab::NuendoExportView(m_store);
        connect(this, &RootView::opened, exportView, &export_tab::NuendoExportView::appear);
        fillPage(AppTab::Export, exportView);
        return;
    }
    case AppTab::Analysis:
    case AppTab::Cinema:
        return; // the web tabs, placed with the window
    }
}

void RootView::buildNativeViews()
{
    for (AppTab tab : allAppTabs)
        buildNativeView(tab);
}

QWidget *RootView::tabPage(AppTab tab)
{
    buildNativeViews();
    return m_pages.value(tab);
}

void RootView::placeWebTabs()
{
    const auto place = [this](AppTab tab, const QUrl &url) {
        fillPage(tab,
                 new web::WebTabView(url, tab == AppTab::Analysis, m_selected == tab, m_store));
    };
    place(AppTab::Analysis, web::WebAddresses::correctionPageURL());
    // Without a readable Cinema address its tab stays empty.
    if (const std::optional<QUrl> cinema = web::WebAddresses::cinemaPageURL())
        place(AppTab::Cinema, *cinema);
}

bool RootView::routeToWebTab(const QList<QUrl> &urls)
{
    web::DropRouter &router = web::DropRouter::shared();
    if (!router.correctionHandler && !router.cinemaHandler)
        return false;
    router.route(urls, QPointF(0, 0));
    return true;
}

void RootView::buildPages()
{
    // Every tab exists from the start and lives as long as the window. The tabs' own views
    // (the Correction and Cinema pages unless "skipWebTabs", Convert, Export, Analysis) fill
    // these pages.
    for (AppTab tab : allAppTabs) {
        auto *page = new QWidget;
        page->setObjectName(rawValue(tab));
        m_pages.insert(tab, page);
        m_stack->addWidget(page);
    }
}

void RootView::setSelected(AppTab tab)
{
    if (tab == m_selected)
        return;
    buildNativeViews();
    m_selected = tab;
    m_tabBar->setSelected(tab);
    m_stack->setCurrentWidget(m_pages.value(tab));
    updateBanner();
    Q_EMIT changed();
}

bool RootView::dropBannerShown() const
{
    return !m_banner->isHidden();
}

void RootView::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (m_opened)
        return;
    m_opened = true;
    // Queued behind the first frame, which is on screen once this paint is flushed: nothing it
    // does (the hidden tabs, the launch task's bus, keychain and network) holds the window back.
    // The application has finished launching (its log is open) by then.
    QTimer::singleShot(0, this, [this] {
        buildNativeViews();
        syncDropRouter(m_selected);
        Q_EMIT opened();
        launchTask();
    });
}

void RootView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateBanner();
}

void RootView::syncDropRouter(AppTab tab)
{
    log(QStringLiteral("ui"), QStringLiteral("tab switched to ") + rawValue(tab));
    m_webTabActive = isWebTab(tab) && !skipWebTabs();
    web::DropRouter &router = web::DropRouter::shared();
    router.webTabActive = m_webTabActive;
    router.correctionActive = tab == AppTab::Analysis;
    router.cinemaActive = tab == AppTab::Cinema;
}

bool RootView::windowDrop(const QList<QUrl> &urls)
{
    // Only a shown web page takes drops outside every drop zone; a hidden page must not receive
    // files dropped on another tab.
    if (!m_webTabActive || !m_webDropRoute)
        return false;
    return m_webDropRoute(urls);
}

bool RootView::dragTargeted() const
{
    return web::DropRouter::shared().dragTargeted();
}

void RootView::setDragTargeted(bool targeted)
{
    web::DropRouter::shared().setDragTargeted(targeted);
}

void RootView::updateBanner()
{
    const bool shown = dragTargeted() && isWebTab(m_selected);
    m_banner->setVisible(shown);
    if (!shown)
        return;
    m_banner->setTab(m_selected);
    m_banner->move((width() - m_banner->width()) / 2, height() - 18 - m_banner->height());
    m_banner->raise();
}

QCoro::Task<> RootView::launchTask()
{
    QPointer<RootView> self(this);
    co_await signInWithStoredKey();
    if (!self)
        co_return;
    update::UpdateManager::shared().autoCheck();
    fetchServerBuild();
    co_await runUpdateSwitches();
}

QCoro::Task<> RootView::runUpdateSwitches()
{
    auto &defaults = core::UserDefaults::standard();
    auto &updater = update::UpdateManager::shared();
    const bool showUpdates = defaults.boolValue(QStringLiteral("showUpdates"));
    const bool autoUpdate = defaults.boolValue(QStringLiteral("autoUpdate"));
    if (showUpdates)
        updater.setShowSheet(true);
    if (autoUpdate)
        co_await updater.autoUpdate(defaults.boolValue(QStringLiteral("autoInstall")));
    else if (showUpdates)
        co_await updater.check(false);
}

void RootView::presentUpdateSheet()
{
    const bool shown = update::UpdateManager::shared().showSheet();
    // A closed sheet may linger hidden until its deletion: it counts as gone.
    const bool open = m_updateSheet && m_updateSheet->isVisible();
    if (shown && !open) {
        m_updateSheet = new UpdateSheet(update::UpdateManager::shared(), {}, window());
        m_updateSheet->setAttribute(Qt::WA_DeleteOnClose);
        m_updateSheet->open();
    } else if (!shown && open) {
        m_updateSheet->close();
    }
}

QCoro::Task<> RootView::signInWithStoredKey()
{
    // A sign-in begun elsewhere first (or its outcome) is left alone.
    if (m_store.state().kind() != core::ConnectionState::Kind::Disconnected)
        co_return;
    QPointer<core::SessionStore> store(&m_store);
    const std::optional<QString> key = co_await core::runOffThread(&core::KeychainStore::load);
    if (!store || !key || core::isBlank(*key))
        co_return;
    co_await store->connect(*key);
}

QCoro::Task<> RootView::fetchServerBuild()
{
    QPointer<RootView> self(this);
    try {
        const core::APIClient::Response response =
            co_await core::APIClient::request(QStringLiteral("health"), QStringLiteral("GET"));
        if (!self || response.status != 200)
            co_return;
        const QJsonDocument json = QJsonDocument::fromJson(response.body);
        const QJsonValue version = json.object().value(QLatin1String("version"));
        if (!json.isObject() || !version.isString() || version.toString().isEmpty())
            co_return;
        m_serverBuild = version.toString();
        m_tabBar->setServerBuild(*m_serverBuild);
        Q_EMIT changed();
    } catch (const std::exception &error) {
        log(QStringLiteral("api"),
            QStringLiteral("health (server build) unavailable: ") + core::errorMessage(error));
    }
}

} // namespace caddora::app
