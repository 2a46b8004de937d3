#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>

namespace caddora::app {

// Prepares the process once launching has finished, honours the developer switches of the user
// defaults, and refuses to quit while work is registered as running.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    using LinePrinter = std::function<void(const QString &)>;
    // A modal warning with one "OK" button: parent window, message text, informative text.
    using AlertPresenter =
        std::function<void(QWidget *, const QString &message, const QString &informative)>;

    struct Options
    {
        std::chrono::milliseconds exportLogDelay{4000};
        std::chrono::milliseconds windowSwitchDelay{500};
        std::chrono::milliseconds dragWatchInterval{100};
        std::chrono::milliseconds hitProbeInterval{2000};
        LinePrinter printLine;       // standard output when empty
        AlertPresenter presentAlert; // a QMessageBox when empty
    };

    explicit AppDelegate(QObject *parent = nullptr);
    explicit AppDelegate(Options options, QObject *parent = nullptr);

    // The window brought to the front at launch and the parent of the quit alert.
    void setMainWindow(QWidget *window) { m_mainWindow = window; }

    void applicationDidFinishLaunching();
    // Closing the last window asks the application to quit.
    [[nodiscard]] static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
    // The quit guard: true to quit now; false, after the alert, while work is running.
    [[nodiscard]] bool applicationShouldTerminate();
    // A later launch asked for the main window: it comes forward, also from minimised.
    void bringForward();
    // Logs how many leftovers of a killed run the launch removed, when there were any.
    static void noteSweptLeftovers(qsizetype count);

    // The alert's informative text for the names of the running work, in the given order.
    [[nodiscard]] static QString runningWorkText(const QStringList &names);

private:
    void scheduleLogExport();
    void printLine(const QString &line) const;

    Options m_options;
    QPointer<QWidget> m_mainWindow;
};

} // namespace caddora::app
