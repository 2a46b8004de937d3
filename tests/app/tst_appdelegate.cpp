#include "AboutView.h"
#include "AboutWindowController.h"
#include "ActiveJobs.h"
#include "AppDelegate.h"
#include "AppIcon.h"
#include "AppTestSupport.h"
#include "CaddoraDesktopApp.h"
#include "DragWatcher.h"
#include "FFmpegInstallSheet.h"
#include "HitProbe.h"
#include "MainWindow.h"
#include "PreferencesView.h"
#include "PreferencesWindowController.h"
#include "SessionStore.h"
#include "StandInService.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

using namespace caddora;
using namespace caddora::app;
using namespace std::chrono_literals;
using service::StandInService;

namespace {

// One recorded alert: the headline and the informative text that the delegate passed to its alert
// callback.
struct Alert
{
    QString message;
    QString informative;
};

// A delegate whose printed lines and alerts are recorded instead of shown, with short delays.
struct RecordingDelegate
{
    QStringList printed;
    QList<Alert> alerts;
    // The callbacks capture `this`, so a copy or move of a RecordingDelegate would keep writing
    // into the original's lists; each test builds one in place and never copies it. The four
    // durations are passed in the order Options declares them.
    AppDelegate delegate{AppDelegate::Options{
        10ms, 0ms, 10ms, 10ms, [this](const QString &line) { printed.append(line); },
        [this](QWidget *, const QString &message, const QString &informative) {
            // The parent widget the delegate passes is ignored; only the two texts are kept.
            alerts.append({message, informative});
        }}};
};

// Top-level widgets currently shown. Tests use it to count what an action opened, and cleanup uses
// it to hide everything.
QList<QWidget *> visibleWindows()
{
    QList<QWidget *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            windows.append(widget);
    }
    return windows;
}

} // namespace

class TestAppDelegate : public QObject
{
    Q_OBJECT

private:
    core::UserDefaults &defaults() { return core::UserDefaults::standard(); }

    // Shared by every test function; its URL is written into the defaults again after each reset.
    StandInService m_service;

private Q_SLOTS:
    // Port 0 lets the system choose a free port, and baseUrl() then reports the port that was
    // actually used.
    void initTestCase() { QVERIFY(m_service.listen(0)); }

    void init()
    {
        // The reset runs first, so the two values set below survive into the test instead of being
        // wiped.
        test::resetUserDefaults();
        defaults().setValue(QStringLiteral("caddoraDiag"), true);
        defaults().setValue(QStringLiteral("baseURL"), m_service.baseUrl().toString());
    }

    void cleanup()
    {
        // A job left running by a failed test would make every later quit be refused, so all
        // running keys are ended here.
        for (const QString &name : core::ActiveJobs::shared().runningKeys())
            core::ActiveJobs::shared().end(name);
        // About and Settings are never destroyed between tests; hiding them keeps later
        // visibleWindows() counts exact.
        for (QWidget *window : visibleWindows())
            window->hide();
    }

    // Zero, one and two running jobs, so the check covers both the allowed case and the refused
    // case with one name and with several.
    void quitIsRefusedWhileWorkRuns_data()
    {
        QTest::addColumn<QStringList>("running");
        QTest::newRow("nothing") << QStringList();
        QTest::newRow("one") << QStringList({"Nuendo Export"});
        QTest::newRow("two") << QStringList({"Conversion", "Analysis"});
    }

    void quitIsRefusedWhileWorkRuns()
    {
        QFETCH(QStringList, running);
        for (const QString &name : running)
            core::ActiveJobs::shared().begin(name);
        RecordingDelegate recording;
        // Quitting is allowed exactly when no job runs, and a refusal must come with one alert.
        QCOMPARE(recording.delegate.applicationShouldTerminate(), running.isEmpty());
        if (running.isEmpty()) {
            QVERIFY(recording.alerts.isEmpty());
            return;
        }
        QCOMPARE(recording.alerts.size(), 1);
        QCOMPARE(recording.alerts.first().message, QStringLiteral("Work is still running"));
        // The set's own order: either order of the names is right.
        QStringList reversed(running.rbegin(), running.rend());
        const QString informative = recording.alerts.first().informative;
        QVERIFY2(informative == AppDelegate::runningWorkText(running) ||
                     informative == AppDelegate::runningWorkText(reversed),
                 qPrintable(informative));
        // Pins the text format with a fixed order: for {"Conversion", "Analysis"} the names are
        // joined with ", " inside parentheses.
        QCOMPARE(AppDelegate::runningWorkText({"Conversion", "Analysis"}),
                 QStringLiteral("Active work (Conversion, Analysis) is still running. Stop it "
                                "before quitting Caddora."));
    }

    void closingOrQuittingTheMainWindowPassesTheGuard()
    {
        RecordingDelegate recording;
        core::SessionStore store;
        // Both the window's close and its Quit action consult this guard, which forwards to the
        // recording delegate.
        MainWindow window(store, [&] { return recording.delegate.applicationShouldTerminate(); });
        QCOMPARE(window.windowTitle(), QStringLiteral("Caddora Desktop"));
        QCOMPARE(window.size(), QSize(1200, 780));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        core::ActiveJobs::shared().begin(QStringLiteral("Conversion"));
        // A refused close returns false and leaves the window shown.
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        window.quitAction()->trigger();
        QVERIFY(window.isVisible());
        // One alert from the refused close and one from the refused Quit.
        QCOMPARE(recording.alerts.size(), 2);
        QCOMPARE(recording.alerts.last().informative, AppDelegate::runningWorkText({"Conversion"}));

        core::ActiveJobs::shared().end(QStringLiteral("Conversion"));
        QVERIFY(window.close());
        QVERIFY(!window.isVisible());
        // An allowed close adds no alert.
        QCOMPARE(recording.alerts.size(), 2);
    }

    void menuHoldsAboutPreferencesAndQuit()
    {
        RecordingDelegate recording;
        core::SessionStore store;
        MainWindow window(store, [&] { return recording.delegate.applicationShouldTerminate(); });
        QCOMPARE(window.aboutAction()->text(), QStringLiteral("About Caddora Desktop"));
        QCOMPARE(window.preferencesAction()->text(), QStringLiteral("Preferences…"));
        QCOMPARE(window.preferencesAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
        QCOMPARE(window.quitAction()->shortcut(), QKeySequence(QKeySequence::Quit));
        // The first menu in the menu bar is the application menu checked below.
        QMenu *menu = window.menuBar()->actions().first()->menu();
        QCOMPARE(menu->title(), QStringLiteral("Caddora Desktop"));
        QStringList items;
        for (const QAction *action : menu->actions())
            items.append(action->isSeparator() ? QStringLiteral("—") : action->text());
        QCOMPARE(items, QStringList({"About Caddora Desktop", "—", "Preferences…", "—", "Quit"}));

        window.aboutAction()->trigger();
        window.aboutAction()->trigger();
        window.preferencesAction()->trigger();
        // The main window is never shown here, so the two visible windows can only be About and
        // Settings; triggering About twice did not open a second About.
        const QList<QWidget *> shown = visibleWindows();
        QCOMPARE(shown.size(), 2);
        QVERIFY(shown.contains(AboutWindowController::shared().window()));
        QVERIFY(shown.contains(PreferencesWindowController::shared().window()));
    }

    void auxiliaryWindowsAreSingleAndComeBackCentred_data()
    {
        QTest::addColumn<bool>("about");
        QTest::newRow("About") << true;
        QTest::newRow("Settings") << false;
    }

    void auxiliaryWindowsAreSingleAndComeBackCentred()
    {
        QFETCH(bool, about);
        // The cast gives both branches of the conditional the common base type.
        WindowController &controller =
            about ? static_cast<WindowController &>(AboutWindowController::shared())
                  : PreferencesWindowController::shared();
        QWidget *window = controller.window();
        // shared() must keep returning the same controller object.
        QCOMPARE(&controller,
                 about ? static_cast<WindowController *>(&AboutWindowController::shared())
                       : &PreferencesWindowController::shared());
        QCOMPARE(window->windowTitle(), about ? QStringLiteral("About Caddora Desktop")
                                              : QStringLiteral("Caddora Desktop Settings"));
        QCOMPARE(window->size(), about ? QSize(340, 300) : QSize(600, 420));
        QVERIFY(about ? bool(window->findChild<AboutView *>())
                      : bool(window->findChild<PreferencesView *>()));
        QWidget *content = about ? static_cast<QWidget *>(window->findChild<AboutView *>())
                                 : window->findChild<PreferencesView *>();

        controller.showCentered();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Moving the window off its place means the next showCentered must centre it again rather
        // than keep the old position.
        window->move(window->pos() + QPoint(37, 23));
        window->close();
        QVERIFY(!window->isVisible());

        controller.showCentered();
        QVERIFY(window->isVisible());
        QCOMPARE(controller.window(), window);
        // The same content widget is still inside, so reopening reuses the window instead of
        // rebuilding it.
        QCOMPARE(window->findChild<QWidget *>(content->objectName()), content);
        const QPoint centre = window->screen()->availableGeometry().center();
        // A Manhattan distance of at most 2 allows the frame centre to be off by about one pixel
        // on each axis.
        QVERIFY2((window->frameGeometry().center() - centre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("window not centred")));
    }

    void keysCloseTheAuxiliaryWindows_data()
    {
        QTest::addColumn<bool>("about");
        QTest::addColumn<QKeySequence>("keys");
        // Four rows: About and Settings, each closed by Escape and by Ctrl+W.
        for (const bool about : {true, false}) {
            const char *name = about ? "About" : "Settings";
            QTest::addRow("%s, Escape", name) << about << QKeySequence(Qt::Key_Escape);
            QTest::addRow("%s, Ctrl+W", name) << about << QKeySequence(Qt::CTRL | Qt::Key_W);
        }
    }

    // Pressed in the window, as a user does: it closes, and comes back with the next show.
    void keysCloseTheAuxiliaryWindows()
    {
        QFETCH(bool, about);
        QFETCH(QKeySequence, keys);
        WindowController &controller =
            about ? static_cast<WindowController &>(AboutWindowController::shared())
                  : PreferencesWindowController::shared();
        QWidget *window = controller.window();
        // The second round shows that the window comes back after a key close and that the keys
        // still work on it.
        for (int round = 0; round < 2; ++round) {
            controller.showCentered();
            QVERIFY(QTest::qWaitForWindowActive(window));
            // The keys go to the focused widget, as a user's keypress would, or to the window
            // itself when nothing has focus.
            QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : window;
            QTest::keySequence(focus, keys);
            // QTRY waits because the close may take effect only after the event loop runs.
            QTRY_VERIFY(!window->isVisible());
        }
    }

    // A sheet open over Settings takes Escape for itself; the next Escape closes Settings.
    void escapeClosesTheSheetOverSettingsFirst()
    {
        PreferencesWindowController::shared().showCentered();
        QWidget *window = PreferencesWindowController::shared().window();
        auto *form = window->findChild<PreferencesView *>();
        QVERIFY(form);
        form->presentInstallSheet();
        // The sheet may be deleted once it closes; QPointer turns null in that case, which the
        // checks below accept as well as a hidden sheet.
        QPointer<QWidget> sheet = form->installSheet();
        QVERIFY(sheet);
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet.get(),
                        Qt::Key_Escape);
        QTRY_VERIFY(!sheet || !sheet->isVisible());
        QVERIFY(window->isVisible());
        window->activateWindow(); // as the window manager does once the sheet is gone
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!window->isVisible());
    }

    void aboutShowsNameAndVersion()
    {
        AboutView view;
        QStringList texts;
        for (const QLabel *label : view.findChildren<QLabel *>())
            texts.append(label->text());
        QVERIFY(texts.contains(QStringLiteral("Caddora Desktop")));
        QVERIFY(texts.contains(QStringLiteral("Version 1.2.74 (82)")));
        QVERIFY(
            texts.contains(QStringLiteral("Correction, Cinema, Convert and Analysis in one app. "
                                          "Conversion scripts and audio analysis stay online.")));
    }

    // The application's own icon: sharp at the usual sizes, carried by every window and shown
    // by the About window in its 64-pixel place.
    void applicationIconOnTheWindowsAndInAbout()
    {
        const QIcon icon = AppIcon::icon();
        for (const int side : {16, 32, 48, 64, 128, 256})
            QVERIFY2(icon.availableSizes().contains(QSize(side, side)),
                     qPrintable(QString::number(side)));
        // The 64-pixel rendering is the reference that the main window's icon and the About icon
        // are compared with below.
        const QImage drawn = icon.pixmap(QSize(64, 64)).toImage();
        QCOMPARE(drawn.size(), QSize(64, 64));
        QCOMPARE(qAlpha(drawn.pixel(1, 1)), 0);     // a rounded corner
        QCOMPARE(qAlpha(drawn.pixel(32, 10)), 255); // the face

        defaults().setValue(QStringLiteral("skipWebTabs"), true);
        {
            // The block ends the desktop app and its main window before the About view is built.
            CaddoraDesktopApp desktop;
            QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("caddora-desktop"));
            // The window's first frame does not wait for the icon.
            desktop.launch();
            QVERIFY(QTest::qWaitForWindowExposed(&desktop.mainWindow()));
            // Images are compared rather than icons, so any icon that draws the same pixels
            // passes.
            QTRY_COMPARE(desktop.mainWindow().windowIcon().pixmap(QSize(64, 64)).toImage(), drawn);
        }
        AboutView about;
        const auto *place = about.findChild<QLabel *>(QStringLiteral("appIcon"));
        QVERIFY(place);
        QCOMPARE(place->size(), QSize(64, 64));
        QCOMPARE(place->pixmap().toImage(), drawn);
    }

    // There is no row with both switches off, because the test waits until at least one of the
    // windows is visible and would time out.
    void launchShowsTheWindowsTheSwitchesAsk_data()
    {
        QTest::addColumn<bool>("showPreferences");
        QTest::addColumn<bool>("showAbout");
        QTest::newRow("both") << true << true;
        QTest::newRow("Settings") << true << false;
        QTest::newRow("About") << false << true;
    }

    void launchShowsTheWindowsTheSwitchesAsk()
    {
        QFETCH(bool, showPreferences);
        QFETCH(bool, showAbout);
        defaults().setValue(QStringLiteral("showPreferences"), showPreferences);
        defaults().setValue(QStringLiteral("showAbout"), showAbout);
        // The log size is taken before launch, so only messages logged by this launch are read
        // back.
        const qsizetype since = test::logSize();
        RecordingDelegate recording;
        recording.delegate.applicationDidFinishLaunching();
        QCOMPARE(test::logMessages(since, QStringLiteral("app")),
                 QStringList({"didFinishLaunching"}));
        QWidget *about = AboutWindowController::shared().window();
        QWidget *settings = PreferencesWindowController::shared().window();
        // This waits until the switches have taken effect; after that each window's visibility
        // must match its switch exactly.
        QTRY_VERIFY(about->isVisible() || settings->isVisible());
        QCOMPARE(about->isVisible(), showAbout);
        QCOMPARE(settings->isVisible(), showPreferences);
        // When About is asked for, it ends up as the active window, also in the row where Settings
        // is shown too.
        if (showAbout)
            QTRY_COMPARE(QApplication::activeWindow(), about);
    }

    void exportLogAtWritesTheExportAndPrintsTheOutcome_data()
    {
        QTest::addColumn<QString>("relativePath");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("writable") << "export.txt"
                                  << "ok";
        // The folder "missing" is never created inside the temporary directory, so the write fails
        // and no file appears.
        QTest::newRow("missing folder") << "missing/export.txt"
                                        << "failed";
    }

    void exportLogAtWritesTheExportAndPrintsTheOutcome()
    {
        QFETCH(QString, relativePath);
        QFETCH(QString, outcome);
        QTemporaryDir dir;
        const QString path = dir.filePath(relativePath);
        // The launch arguments read like argv: the program name first, then the flag followed by
        // its value.
        defaults().setLaunchArguments({"caddora-desktop", "-exportLogAt", path});
        RecordingDelegate recording;
        recording.delegate.applicationDidFinishLaunching();
        // The outcome line reads "EXPORTLOG <outcome> <path>", for example "EXPORTLOG ok "
        // followed by the full path in the temporary directory.
        QTRY_COMPARE(recording.printed, QStringList({"EXPORTLOG " + outcome + " " + path}));
        QCOMPARE(QFile::exists(path), outcome == QLatin1String("ok"));
        if (outcome == QLatin1String("ok")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The launch message is already in the exported log, so the export is written after
            // didFinishLaunching has logged.
            QVERIFY(file.readAll().contains("[app] didFinishLaunching"));
        }
    }

    void emptyExportLogAtSchedulesNothing()
    {
        // An empty path follows the export flag, and "YES" is given as the value of the About
        // switch.
        defaults().setLaunchArguments({"caddora-desktop", "-exportLogAt", "", "-showAbout", "YES"});
        RecordingDelegate recording;
        recording.delegate.applicationDidFinishLaunching();
        // The window switches' timer was started after an export timer would have been, with
        // no longer a delay, so once About is shown an export would have printed.
        QTRY_VERIFY(AboutWindowController::shared().window()->isVisible());
        QCOMPARE(recording.printed, QStringList());
    }

    void dragWatchPrintsOnlyWhenSomethingChanged()
    {
        QWidget target;
        target.resize(200, 100);
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        QStringList printed;
        DragWatcher watcher([&](const QString &line) { printed.append(line); });

        // The first tick always prints, with change=0; the second finds nothing new and prints
        // nothing, so one line results.
        watcher.tick();
        watcher.tick();
        QCOMPARE(printed.size(), 1);
        const QPoint mouse = QCursor::pos();
        const QRect frame = target.frameGeometry();
        QCOMPARE(printed.first(),
                 QStringLiteral("DRAGWATCH change=0 files=false mouse=%1,%2 inWindow=%3 front=%4 "
                                "frame=%5,%6 %7x%8")
                     .arg(mouse.x())
                     .arg(mouse.y())
                     .arg(frame.contains(mouse) ? "true" : "false")
                     .arg(QGuiApplication::applicationState() == Qt::ApplicationActive ? "true"
                                                                                       : "false")
                     .arg(frame.x())
                     .arg(frame.y())
                     .arg(frame.width())
                     .arg(frame.height()));

        // Drops are accepted so that the synthetic enter reaches a widget willing to take the
        // drag.
        target.setAcceptDrops(true);
        const auto mime = test::fileDrag({"/tmp/a.wav"});
        test::SyntheticDrag drag(&target, mime.get());
        drag.enter(QPoint(5, 5));
        // The drag entering counts as one change, so the counter reads 1 and the drag is reported
        // as carrying files.
        watcher.tick();
        QCOMPARE(printed.size(), 2);
        QVERIFY2(printed.last().startsWith("DRAGWATCH change=1 files=true "),
                 qPrintable(printed.last()));
        drag.leave();
        watcher.tick();
        watcher.tick();
        // The leave is the second change; the repeated tick adds no line, and the line still
        // reports files=true.
        QCOMPARE(printed.size(), 3);
        QVERIFY(printed.last().startsWith("DRAGWATCH change=2 files=true "));

        // Hiding the target makes its frame report as "?"; moving the cursor makes the state
        // differ so a fourth line is printed.
        target.hide();
        QCursor::setPos(mouse + QPoint(3, 4));
        // Waits until the moved cursor position is reported back before ticking.
        QTRY_VERIFY(QCursor::pos() != mouse);
        watcher.tick();
        QCOMPARE(printed.size(), 4);
        QVERIFY(printed.last().endsWith(" frame=?"));
    }

    void hitProbePrintsThreeChainsOfTheFirstWindow()
    {
        core::SessionStore store;
        MainWindow window(store, [] { return true; });
        QStringList printed;
        HitProbe probe([&](const QString &line) { printed.append(line); });
        // With no window shown the probe prints nothing.
        probe.tick();
        QCOMPARE(printed, QStringList());

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        probe.tick();
        QCOMPARE(printed.size(), 3);
        const QWidget *content = window.centralWidget();
        const int midX = content->width() / 2;
        // The three probe points share the content's horizontal centre: its vertical middle, 90
        // pixels above its bottom and 250 pixels above its bottom.
        const QList<int> ys = {content->height() / 2, content->height() - 90,
                               content->height() - 250};
        for (int i = 0; i < 3; ++i) {
            const QString prefix = QStringLiteral("WINHIT %1,%2: ").arg(midX).arg(ys.at(i));
            QVERIFY2(printed.at(i).startsWith(prefix), qPrintable(printed.at(i)));
            // Every chain runs from the hit widget up to the main window, passing the DropCatcher
            // marked as a drop target.
            QVERIFY2(printed.at(i).endsWith(" <- DropCatcher [DROP] <- RootView <- MainWindow"),
                     qPrintable(printed.at(i)));
        }

        // A deep nest is cut at twelve entries.
        QWidget top;
        top.resize(100, 100);
        QWidget *parent = &top;
        // Fifteen nested children plus the top make a chain of 16 widgets, which the probe cuts to
        // twelve entries.
        for (int depth = 0; depth < 15; ++depth) {
            auto *child = new QWidget(parent);
            child->setGeometry(0, 0, 100, 100);
            parent = child;
        }
        const QStringList lines = HitProbe::probe(&top);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.first(),
                 QStringLiteral("WINHIT 50,50: ") + QStringList(12, "QWidget").join(" <- "));
        // In the 100-pixel-high widget the third point is at y = 100 - 250 = -150, outside any
        // widget, so the probe reports none; the second, at 100 - 90 = 10, still hits.
        QCOMPARE(lines.at(2), QStringLiteral("WINHIT 50,-150: none"));
    }
};

CADDORA_TEST_GUI_MAIN(TestAppDelegate)
#include "tst_appdelegate.moc"
