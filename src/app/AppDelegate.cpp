/*
 * Ties the launch and quit steps to logging, crash handling and developer switches from the user
 * defaults. The constructor fills any empty Options hook with standard output or a warning box, so
 * callers can pass their own printer and alert. applicationDidFinishLaunching starts the logger
 * and installs the crash handler. It then starts an optional log export, watchers and delayed
 * windows, using timers and children owned by this object. applicationShouldTerminate asks the
 * shared active-jobs registry and refuses while any key is registered.
 */
#include "AppDelegate.h"

#include "AboutWindowController.h"
#include "ActiveJobs.h"
#include "CrashHandler.h"
#include "DiagnosticsLogger.h"
#include "DragWatcher.h"
#include "HitProbe.h"
#include "PreferencesWindowController.h"
#include "StandardOutput.h"
#include "UserDefaults.h"

#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace caddora::app {

namespace {

core::UserDefaults &defaults()
{
    return core::UserDefaults::standard();
}

// Runs its own event loop until OK is pressed; a null parent gives an unparented box.
void showWarning(QWidget *parent, const QString &message, const QString &informative)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Caddora Desktop"), message,
                    QMessageBox::Ok, parent);
    box.setInformativeText(informative);
    box.exec();
}

} // namespace

AppDelegate::AppDelegate(QObject *parent)
    : AppDelegate(Options{}, parent)
{}

AppDelegate::AppDelegate(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    // Empty hooks are replaced here, so later calls through m_options never meet an empty
    // std::function.
    if (!m_options.printLine)
        m_options.printLine = &core::StandardOutput::printLine;
    if (!m_options.presentAlert)
        m_options.presentAlert = &showWarning;
}

void AppDelegate::applicationDidFinishLaunching()
{
    // Developer traces must appear at once, also when standard output is a pipe.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // m_mainWindow is a QPointer, so this is skipped when no window was set or it has been
    // destroyed.
    if (m_mainWindow) {
        m_mainWindow->raise();
        m_mainWindow->activateWindow();
    }
    // The logger is started before the crash handler and the first log call below.
    core::DiagnosticsLogger::shared().startIfEnabled();
    CrashHandler::install();
    core::DiagnosticsLogger::shared().log(QStringLiteral("app"),
                                          QStringLiteral("didFinishLaunching"));

    scheduleLogExport();
    if (defaults().boolValue(QStringLiteral("dragWatch"))) {
        // The watcher and the probe are children of this delegate and are destroyed with it; their
        // lines go through the configured printer.
        auto *watcher = new DragWatcher([this](const QString &line) { printLine(line); }, this);
        watcher->start(m_options.dragWatchInterval);
    }
    if (defaults().boolValue(QStringLiteral("hitProbeWindow"))) {
        auto *probe = new HitProbe([this](const QString &line) { printLine(line); }, this);
        probe->start(m_options.hitProbeInterval);
    }
    // The timer is tied to this object, so the callback is dropped if the delegate is gone before
    // the delay ends.
    QTimer::singleShot(m_options.windowSwitchDelay, this, [] {
        // About last, so that with both switches it ends in front.
        if (defaults().boolValue(QStringLiteral("showPreferences")))
            PreferencesWindowController::shared().showCentered();
        if (defaults().boolValue(QStringLiteral("showAbout")))
            AboutWindowController::shared().showCentered();
    });
}

bool AppDelegate::applicationShouldTerminate()
{
    // A QSet has no defined order, so the names in the alert come in whatever order the set yields
    // them.
    const QSet<QString> running = core::ActiveJobs::shared().runningKeys();
    if (running.isEmpty())
        return true;
    m_options.presentAlert(m_mainWindow, QStringLiteral("Work is still running"),
                           runningWorkText(QStringList(running.begin(), running.end())));
    return false;
}

void AppDelegate::bringForward()
{
    core::DiagnosticsLogger::shared().log(QStringLiteral("app"),
                                          QStringLiteral("brought forward by a second launch"));
    if (!m_mainWindow)
        return;
    // Clears only the minimised bit, keeping a maximised or full-screen state.
    m_mainWindow->setWindowState(m_mainWindow->windowState() & ~Qt::WindowMinimized);
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
}

void AppDelegate::noteSweptLeftovers(qsizetype count)
{
    // Zero or negative counts log nothing.
    if (count > 0)
        core::DiagnosticsLogger::shared().log(
            QStringLiteral("app"), QStringLiteral("removed leftovers of an earlier run: ") +
                                       QString::number(count));
}

QString AppDelegate::runningWorkText(const QStringList &names)
{
    // For the names "Convert" and "Export" this gives "Active work (Convert, Export) is still
    // running. Stop it before quitting Caddora."
    return QStringLiteral("Active work (") + names.join(QStringLiteral(", ")) +
           QStringLiteral(") is still running. Stop it before quitting Caddora.");
}

void AppDelegate::scheduleLogExport()
{
    // Taken as given: not trimmed, and printed back exactly as read.
    const QString path = defaults().string(QStringLiteral("exportLogAt")).value_or(QString());
    // An absent or empty setting schedules nothing.
    if (path.isEmpty())
        return;
    // The path is captured by value for the later timer. The output reads, for example, "EXPORTLOG
    // ok out.txt" or "EXPORTLOG failed out.txt".
    QTimer::singleShot(m_options.exportLogDelay, this, [this, path] {
        const bool written = core::DiagnosticsLogger::shared().exportTXT(path);
        printLine(
            (written ? QStringLiteral("EXPORTLOG ok ") : QStringLiteral("EXPORTLOG failed ")) +
            path);
    });
}

void AppDelegate::printLine(const QString &line) const
{
    m_options.printLine(line);
}

} // namespace caddora::app
