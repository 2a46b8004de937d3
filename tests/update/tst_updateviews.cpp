/*
 * Tests the update interface: the text and button the update sheet picks for each updater phase,
 * the settings status line, and how the sheet, the tab-bar pill and the two settings sections
 * follow a live updater. The mapping tests call static functions with phases built by hand. Most
 * other tests drive the updater of a test::UpdateFixture whose local service publishes manifests,
 * so checks and downloads really run. init resets the fixture before each test function.
 * sheetClosesAndGivesBackInput instead uses the shared updater and user defaults with full
 * windows, and checks that a shown sheet blocks input to its window until it is closed.
 */
#include "AccountSection.h"
#include "Await.h"
#include "PreferencesView.h"
#include "RootView.h"
#include "SessionStore.h"
#include "TabBar.h"
#include "UpdateChannelSection.h"
#include "UpdatePill.h"
#include "UpdateSheet.h"
#include "UpdateStatusSection.h"
#include "UpdateTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QWindow>
#include <QtTest>

using namespace caddora;
using app::UpdateSheet;
using update::UpdateChannel;
using Phase = update::UpdatePhase;
using Kind = update::UpdatePhase::Kind;

namespace {

// Only version, build and notes are set. An empty QString and std::nullopt are both allowed, so
// rows can cover "notes present but empty" as well as "no notes".
update::UpdateManifest offer(const QString &version, qint64 build, std::optional<QString> notes)
{
    update::UpdateManifest manifest;
    manifest.version = version;
    manifest.build = build;
    manifest.notes = std::move(notes);
    return manifest;
}

// The JSON that the fixture publishes as the latest release. The download address and the
// 64-character sha256 field fill the other fields; the tests compare only version and build.
QJsonObject manifestJson(const QString &version, qint64 build)
{
    return QJsonObject{{"version", version},
                       {"build", build},
                       {"dmg", "https://127.0.0.1/x.tar.gz"},
                       {"sha256", QString(64, u'c')}};
}

// A click delivered the way the window system delivers it, so that a window blocked by a modal
// sheet does not get it.
void clickThroughWindow(QWidget *widget)
{
    // Each enclosing scroll area is scrolled first, because a widget outside its visible part
    // would not be under the click point at window level.
    for (QWidget *above = widget->parentWidget(); above; above = above->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(above))
            area->ensureWidgetVisible(widget);
    }
    // The click goes to the top-level QWindow at the widget's centre, mapped into window
    // coordinates, so the modal blocking of the window system applies. A QTest click sent straight
    // to the widget would get past a modal sheet.
    QWidget *top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {},
                      widget->mapTo(top, widget->rect().center()));
}

// Returns the first descendant button whose text matches exactly; null when there is none, so
// callers must check the result.
QPushButton *buttonTitled(const QWidget *parent, const QString &title)
{
    for (QPushButton *button : parent->findChildren<QPushButton *>()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

// The update sheet shown over the window, if any.
UpdateSheet *shownSheet(const QWidget *window)
{
    // findChildren also returns sheets that are hidden, so only a visible one counts as shown.
    for (UpdateSheet *sheet : window->findChildren<UpdateSheet *>()) {
        if (sheet->isVisible())
            return sheet;
    }
    return nullptr;
}

} // namespace

// The update views: the sheet's block and button per phase, the tab bar's pill and the two
// "Updates" sections of the settings form, over a real updater and the stand-in.
class TestUpdateViews : public QObject
{
    Q_OBJECT

    test::UpdateFixture f;

private Q_SLOTS:
    // The service is started once for the class. The per-test reset keeps published manifests and
    // updater state from one test out of the next.
    void initTestCase() { QVERIFY(f.startService()); }
    void init() { f.reset(); }

    // Each row maps a phase and the downgrade flag to the expected message, detail and action; an
    // empty string means that part shows nothing. The running version the texts name is 1.2.74
    // (82).
    void sheetContent_data()
    {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<bool>("downgrade");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("action");
        // Idle reads the same as checking, so a sheet opened before any result already says it is
        // checking.
        QTest::newRow("idle") << Phase::idle() << false << "Checking for updates…"
                              << ""
                              << "";
        QTest::newRow("checking") << Phase::checking() << false << "Checking for updates…"
                                  << ""
                                  << "";
        QTest::newRow("available")
            << Phase::available(offer("1.2.75", 83, QStringLiteral("Faster exports."))) << false
            << "Version 1.2.75 (build 83) is available — you have 1.2.74 (82)."
            << "Faster exports."
            << "Download";
        // With downgrade set, an available offer is worded as a channel switch and the action
        // changes with it. Empty notes give an empty detail.
        QTest::newRow("downgrade offer, empty notes")
            << Phase::available(offer("1.2.0", 70, QString())) << true
            << "Switch channel — install Caddora Desktop 1.2.0 (build 70)? You currently run "
               "1.2.74 (82)."
            << ""
            << "Download & Switch Channel";
        // 0.999 shows as 99%, not 100%: 0.999 × 100 = 99.9 is truncated, so a download that has
        // not finished never reads complete.
        QTest::newRow("downloading 0.999")
            << Phase::downloading(0.999) << false << "Downloading update… 99%"
            << ""
            << "";
        // With no notes, the detail is a fixed explanation of what installing does.
        QTest::newRow("downloaded")
            << Phase::downloaded(offer("1.2.75", 83, std::nullopt), "/tmp/x") << false
            << "Version 1.2.75 is downloaded and verified."
            << "Install & Relaunch quits Caddora, swaps in the new version and reopens it."
            << "Install & Relaunch";
        QTest::newRow("error") << Phase::error("The update link is invalid.") << false
                               << "The update link is invalid."
                               << ""
                               << "Check Again";
        QTest::newRow("up to date")
            << Phase::upToDate() << false << "You're up to date — Caddora Desktop 1.2.74 (82)."
            << ""
            << "";
        QTest::newRow("installing") << Phase::installing() << false << "Installing…"
                                    << ""
                                    << "";
    }
    void sheetContent()
    {
        QFETCH(Phase, phase);
        QFETCH(bool, downgrade);
        QFETCH(QString, message);
        QFETCH(QString, detail);
        QFETCH(QString, action);
        // content is static: it depends only on the phase and the flag, so no updater or widget is
        // needed.
        const UpdateSheet::Content content = UpdateSheet::content(phase, downgrade);
        QCOMPARE(content.message, message);
        QCOMPARE(content.detail, detail);
        QCOMPARE(content.action, action);
    }

    // Idle, checking and installing all keep the section's default description; only phases that
    // have a result replace it.
    void statusLine_data()
    {
        QTest::addColumn<Phase>("phase");
        QTest::addColumn<QString>("text");
        const QString idle = QStringLiteral("Checks the Caddora VPS for a newer version.");
        QTest::newRow("idle") << Phase::idle() << idle;
        QTest::newRow("checking") << Phase::checking() << idle;
        QTest::newRow("installing") << Phase::installing() << idle;
        QTest::newRow("available") << Phase::available(offer("1.2.75", 83, std::nullopt))
                                   << "Version 1.2.75 (build 83) is available.";
        QTest::newRow("downloading") << Phase::downloading(0.4) << "Downloading the update…";
        QTest::newRow("downloaded") << Phase::downloaded(offer("1.2.75", 83, std::nullopt), "/x")
                                    << "Version 1.2.75 is downloaded and verified.";
        QTest::newRow("error") << Phase::error("Download failed: gone") << "Download failed: gone";
        QTest::newRow("up to date") << Phase::upToDate() << "You're up to date.";
    }
    void statusLine()
    {
        QFETCH(Phase, phase);
        QFETCH(QString, text);
        QCOMPARE(app::UpdateStatusSection::statusText(phase), text);
    }

    // Runs a real check and download against the fixture; the sheet changes only because it
    // follows the updater.
    void sheetFollowsTheUpdater()
    {
        UpdateSheet sheet(f.updater());
        // Before any offer the phase is idle, and idle has no action, so the button starts hidden.
        QVERIFY(sheet.actionButton()->isHidden());
        f.publish(manifestJson("1.2.75", 83));
        f.updater().setShowSheet(true);
        sheet.show();
        test::await(f.updater().check(false));
        QCOMPARE(sheet.shownText(),
                 QStringLiteral("Version 1.2.75 (build 83) is available — you have 1.2.74 (82)."));
        QCOMPARE(sheet.actionButton()->text(), QStringLiteral("Download"));
        test::await(f.updater().download(f.serve("/a.tar.gz", "archive bytes")));
        // The sheet's content holds "Install & Relaunch", but the button shows a doubled
        // ampersand, because a QPushButton treats a single & as a shortcut marker.
        QCOMPARE(sheet.actionButton()->text(), QStringLiteral("Install && Relaunch"));
        QVERIFY(sheet.width() <= 420);
        // Close hides the sheet through the updater; nothing is stopped.
        sheet.closeButton()->click();
        // Closing only clears the updater's showSheet flag; the downloaded phase stays, so the
        // update is not lost.
        QVERIFY(!f.updater().showSheet());
        QCOMPARE(f.updater().phase().kind, Kind::downloaded);
    }

    // Both presenters: the main window (from the update pill) and the Settings form (from
    // "Check for Updates…"), each closed in the three ways a user closes a sheet.
    void sheetClosesAndGivesBackInput_data()
    {
        // Six rows: two presenters times three ways of closing.
        QTest::addColumn<bool>("fromSettings");
        QTest::addColumn<QString>("way");
        for (const bool settings : {false, true}) {
            for (const char *way : {"Close", "Escape", "window close"})
                QTest::newRow(qPrintable(QString::fromLatin1(settings ? "settings, " : "pill, ") +
                                         QLatin1String(way)))
                    << settings << QString::fromLatin1(way);
        }
    }
    void sheetClosesAndGivesBackInput()
    {
        QFETCH(bool, fromSettings);
        QFETCH(QString, way);
        // The windows built here are given no updater, so this test sets up the shared updater and
        // the standard defaults instead of the fixture's.
        auto &defaults = core::UserDefaults::standard();
        auto &updater = update::UpdateManager::shared();
        // The window's launch check stays quiet; the Export tab's engine check goes nowhere.
        defaults.setValue(QLatin1String(update::UpdateManager::lastSuccessKey),
                          QDateTime::currentDateTimeUtc());
        defaults.setValue(QStringLiteral("skipWebTabs"), true);
        defaults.setValue(QStringLiteral("engineBaseURL"),
                          QStringLiteral("http://127.0.0.1:1/private/npr-engine"));
        // The check runs before any window exists, so the phase is already available and the pill
        // that opens the sheet is visible once the window is shown.
        f.publish(manifestJson("1.2.75", 83));
        test::await(updater.check(false));

        core::SessionStore store;
        std::unique_ptr<QWidget> window;
        QWidget *opener = nullptr;
        // A control that answers a click only while the window takes input.
        QWidget *probe = nullptr;
        // Tells whether the probe's click had an effect: in Settings, the account section holds a
        // key note after "Remember"; in the main window, the Convert page is visible.
        std::function<bool()> probeAnswered;
        if (fromSettings) {
            auto *view = new app::PreferencesView;
            window.reset(view);
            opener = buttonTitled(view, QStringLiteral("Check for Updates…"));
            probe = buttonTitled(view, QStringLiteral("Remember"));
            probeAnswered = [view] { return view->account().keyNote().has_value(); };
        } else {
            auto *view = new app::RootView(store);
            window.reset(view);
            opener = view->tabBar()->updatePill();
            probe = view->tabBar()->tabButton(app::AppTab::Convert);
            probeAnswered = [view] { return view->tabPage(app::AppTab::Convert)->isVisible(); };
        }
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(opener && opener->isVisible() && probe);

        clickThroughWindow(opener);
        QTRY_VERIFY(shownSheet(window.get()));
        // QPointer, because closing through the window handle may delete the sheet; a null pointer
        // then also counts as closed below.
        QPointer<UpdateSheet> sheet = shownSheet(window.get());
        // A click on the probe while the sheet is up must not reach it.
        clickThroughWindow(probe);
        QVERIFY(!probeAnswered());

        if (way == u"Close")
            sheet->closeButton()->click();
        else if (way == u"Escape")
            QTest::keyClick(sheet, Qt::Key_Escape);
        else
            sheet->windowHandle()->close();
        QTRY_VERIFY(!sheet || !sheet->isVisible());
        QVERIFY(!shownSheet(window.get()));
        // Only the sheet opened from the pill is tied to the updater's showSheet flag; the
        // Settings one is not.
        if (!fromSettings)
            QVERIFY(!updater.showSheet());

        // After closing, the same probe click must now take effect.
        clickThroughWindow(probe);
        QTRY_VERIFY(probeAnswered());
        // And it opens again.
        clickThroughWindow(opener);
        QTRY_VERIFY(shownSheet(window.get()));
        if (!fromSettings) {
            // Any other writer of showSheet closes it too.
            updater.setShowSheet(false);
            QTRY_VERIFY(!shownSheet(window.get()));
        }
    }

    // The pill is hidden until an offer exists. Its click sets showSheet and starts a new check at
    // once: the phase reads checking right after the click and becomes available only later, so
    // the sheet opens before the result.
    void pillOpensTheSheetBeforeItsCheck()
    {
        app::UpdatePill pill(f.updater());
        QVERIFY(pill.isHidden());
        f.publish(manifestJson("1.2.75", 83));
        test::await(f.updater().check(false));
        QVERIFY(!pill.isHidden());
        QCOMPARE(pill.text(), QStringLiteral("Update v1.2.75"));
        f.publish(manifestJson("1.2.75", 83), false, 300);
        pill.click();
        QVERIFY(f.updater().showSheet());
        QCOMPARE(f.updater().phase().kind, Kind::checking);
        QTRY_COMPARE(f.updater().phase().kind, Kind::available);
    }

    // The published release 1.2.70 (75) is older than the running 1.2.74 (82), so the beta check
    // below finds a downgrade.
    void channelSection()
    {
        auto &defaults = core::UserDefaults::standard();
        f.publish(manifestJson("1.2.70", 75), true);
        app::UpdateChannelSection section(f.updater());
        QVERIFY(!section.autoInstallSwitch()->isEnabled());
        QCOMPARE(section.helpText(),
                 QStringLiteral("The published app. This computer follows stable releases only."));

        // Choosing the channel already in use writes nothing to the defaults and fetches no beta
        // manifest.
        section.setChannel(UpdateChannel::normal);
        QVERIFY(!defaults.contains(QStringLiteral("caddoraUpdateChannel")));
        QCOMPARE(f.requestsFor("/tools/desktop/beta/latest.json"), 0);

        // Switching to beta stores the channel name, turns automatic install on, enables its
        // switch and starts a check that ends in a downgrade offer.
        section.setChannel(UpdateChannel::beta);
        QCOMPARE(defaults.string(QStringLiteral("caddoraUpdateChannel")), QStringLiteral("Beta"));
        QCOMPARE(defaults.optionalBool(QStringLiteral("caddoraAutoInstallBeta")), true);
        QVERIFY(section.autoInstallSwitch()->isEnabled());
        QVERIFY(section.helpText().endsWith(
            " Beta updates install themselves automatically (never while a job is running)."));
        QTRY_COMPARE(f.updater().phase().kind, Kind::available);
        QVERIFY(f.updater().downgradeOffer());

        section.setAutoInstall(false);
        QVERIFY(section.helpText().endsWith(" Beta updates will ask before installing."));

        // Back on normal, automatic install is stored as false from the setAutoInstall(false)
        // before it, and its switch is disabled again.
        section.setChannel(UpdateChannel::normal);
        QCOMPARE(defaults.string(QStringLiteral("caddoraUpdateChannel")), QStringLiteral("Normal"));
        QCOMPARE(defaults.optionalBool(QStringLiteral("caddoraAutoInstallBeta")), false);
        QVERIFY(!section.autoInstallSwitch()->isEnabled());
    }

    // The sheet is requested before the check starts: inside the slot the phase is still idle. The
    // published 1.2.74 (82) equals the running version, so the check ends up to date.
    void checkForUpdatesOpensTheSheetFirst()
    {
        app::UpdateStatusSection section(f.updater());
        QCOMPARE(section.shownStatus(),
                 QStringLiteral("Checks the Caddora VPS for a newer version."));
        f.publish(manifestJson("1.2.74", 82), false, 200);
        bool sheetShown = false;
        connect(&section, &app::UpdateStatusSection::sheetRequested, this, [&] {
            sheetShown = true;
            QCOMPARE(f.updater().phase().kind, Kind::idle);
        });
        section.checkForUpdates();
        QVERIFY(sheetShown);
        QTRY_COMPARE(section.shownStatus(), QStringLiteral("You're up to date."));
    }
};

CADDORA_TEST_GUI_MAIN(TestUpdateViews)
#include "tst_updateviews.moc"
