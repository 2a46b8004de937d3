// The updater's file work in a process of its own, for tests that kill it part-way:
//   update_child swap <install folder> <staged tree>
//   update_child download <url>        prints "downloaded <path>", then waits to be killed
//   update_child stage <archive> <sha256> <updates folder>
//   update_child install <install folder> <archive> <version> <build>
//       installs as the application does (updates folder and log of the data folder) and ends
//       when the updater asks to quit, leaving the relaunch to the install helper; exits 1 with
//       the message when the installation fails
#include "Await.h"
#include "DiagnosticsLogger.h"
#include "UpdateDownload.h"
#include "UpdateInstall.h"
#include "UpdateManager.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStandardPaths>

#include <cstdio>

using namespace caddora::update;

namespace {

int run(const QStringList &arguments)
{
    const QString command = arguments.value(1);
    if (command == u"swap" && arguments.size() == 4) {
        UpdateInstall::swapInStagedApp(arguments[2], arguments[3]);
        return 0;
    }
    if (command == u"download" && arguments.size() == 3) {
        const QString path =
            caddora::test::await(UpdateDownload::download(QUrl(arguments[2]), [](double) {}));
        std::printf("downloaded %s\n", qPrintable(path));
        std::fflush(stdout);
        QEventLoop().exec();
        return 0;
    }
    if (command == u"stage" && arguments.size() == 5) {
        UpdateManifest manifest;
        manifest.version = QStringLiteral("1.2.75");
        manifest.build = 83;
        manifest.sha256 = arguments[3];
        (void)UpdateInstall::prepareStagedApp(manifest, arguments[2], arguments[4]);
        return 0;
    }
    if (command == u"install" && arguments.size() == 6) {
        caddora::core::DiagnosticsLogger::shared().startIfEnabled();
        UpdateManager::Environment environment = UpdateManager::Environment::current();
        environment.installRoot = arguments[2];
        QEventLoop loop;
        environment.requestQuit = [&loop] { loop.quit(); };
        UpdateManager updater(environment);
        QObject::connect(&updater, &UpdateManager::changed, &loop, [&] {
            if (updater.phase().kind == UpdatePhase::Kind::error)
                loop.exit(1);
        });
        UpdateManifest manifest;
        manifest.version = arguments[4];
        manifest.build = arguments[5].toLongLong();
        manifest.sha256 = UpdateDownload::sha256(arguments[3]);
        updater.installAndRelaunch(manifest, arguments[3]);
        const int result = loop.exec();
        if (result != 0)
            std::fprintf(stderr, "%s\n", qPrintable(updater.phase().message));
        caddora::core::DiagnosticsLogger::shared().flush();
        return result;
    }
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    try {
        return run(QCoreApplication::arguments());
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
