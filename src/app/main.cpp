#include "Appearance.h"
#include "CaddoraDesktopApp.h"
#include "UserDefaults.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Caddora Desktop"));
    // "-key value" arguments set user defaults for this run only.
    caddora::core::UserDefaults::standard().setLaunchArguments(QCoreApplication::arguments());
    caddora::app::Appearance::applyLight();

    caddora::app::CaddoraDesktopApp desktop;
    desktop.launch();
    return application.exec();
}
