#include "AppDelegate.h"
#include "Appearance.h"
#include "CaddoraDesktopApp.h"
#include "DropFileScheme.h"
#include "OrderlyShutdown.h"
#include "SingleInstance.h"
#include "TemporaryRecord.h"
#include "UpdateManager.h"
#include "UserDefaults.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The web tabs' engine shares graphics contexts with the window, and learns the scheme that
    // serves dropped files to the pages before it starts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    caddora::web::DropFileScheme::registerScheme();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Caddora Desktop"));
    // "-key value" arguments set user defaults for this run only.
    caddora::core::UserDefaults::standard().setLaunchArguments(QCoreApplication::arguments());
    // A second launch brings the running application forward and ends.
    caddora::app::SingleInstance instance;
    if (!instance.claim())
        return 0;
    caddora::core::OrderlyShutdown shutdown;
    // Before anything reads the install folder; its line is logged once the log is open.
    const std::optional<QString> restored =
        caddora::update::UpdateManager::restoreInterruptedInstall();
    const QStringList leftovers = caddora::core::TemporaryRecord::sweepLeftovers();
    caddora::app::Appearance::applyLight();

    caddora::app::CaddoraDesktopApp desktop;
    QObject::connect(&instance, &caddora::app::SingleInstance::activationRequested, &application,
                     [&desktop] { desktop.delegate().bringForward(); });
    desktop.launch();
    caddora::update::UpdateManager::noteRestore(restored);
    caddora::app::AppDelegate::noteSweptLeftovers(leftovers.size());
    return application.exec();
}
