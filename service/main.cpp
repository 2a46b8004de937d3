#include "NprFixtureMedia.h"
#include "StandInService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using caddora::service::StandInService;

namespace {

// The read and write ends of the signal pipe, -1 until quitOnSignals opens them; they are global
// because a signal handler can reach no other state.
int quitPipe[2] = {-1, -1};

// Ctrl-C and termination end the event loop, so a temporary data folder is removed on the way
// out. The handler only writes to a pipe, which is safe in a signal handler.
void quitOnSignals(QCoreApplication &app)
{
    // When no pipe can be made, both signals keep their default action and end the process at
    // once.
    if (::pipe(quitPipe) != 0)
        return;
    // Parented to app, so it lives as long as the event loop.
    auto *notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    // A lambda with no captures converts to the plain function pointer that std::signal needs.
    const auto handler = [](int) {
        // Each signal writes one byte, which makes the notifier fire on the read end and quit the
        // loop. A failed write has nowhere to be reported.
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(quitPipe[1], &byte, 1);
    };
    std::signal(SIGINT, handler);
    std::signal(SIGTERM, handler);
}

// "1.2.75:83"; a build of 0 (nothing announced) when it does not read.
caddora::service::UpdateRelease releaseOf(const QString &text)
{
    // For "1.2.75:83" this gives version "1.2.75" and build 83, while ":83" gives an empty version
    // with build 83. Empty text, a missing or extra colon as in "1.2:3:4", a build that is not a
    // number, or a build of 0 or below all give the empty release.
    const QStringList parts = text.split(u':');
    bool ok = false;
    const qint64 build = parts.value(1).toLongLong(&ok);
    if (parts.size() != 2 || !ok || build <= 0)
        return {};
    return {parts[0], build, QStringLiteral("Built by the local stand-in.")};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("caddora-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Local stand-in of the Caddora service, listening on 127.0.0.1 only."));
    parser.addHelpOption();
    // The default "0" lets the system choose a free port; the range is checked after parsing.
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Port to listen on (0 picks a free one)."),
                                  QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption data(QStringLiteral("data"),
                                  QStringLiteral("Folder for uploads (a temporary one if absent)."),
                                  QStringLiteral("DIR"));
    // Repeatable, because values() collects every occurrence of the option.
    const QCommandLineOption clientKey(
        QStringLiteral("client-key"),
        QStringLiteral("Accepted client key; repeatable (the development key if none)."),
        QStringLiteral("KEY"));
    const QCommandLineOption tokenTtl(QStringLiteral("token-ttl"),
                                      QStringLiteral("Lifetime of access tokens in seconds."),
                                      QStringLiteral("SECONDS"), QStringLiteral("3600"));
    const QCommandLineOption journal(QStringLiteral("journal"),
                                     QStringLiteral("Append one JSON line per request to FILE."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption engineUser(QStringLiteral("engine-user"),
                                        QStringLiteral("User name the parse engine accepts."),
                                        QStringLiteral("NAME"));
    const QCommandLineOption enginePassword(QStringLiteral("engine-password"),
                                            QStringLiteral("Password the parse engine accepts."),
                                            QStringLiteral("PASSWORD"));
    // A flag with no value; isSet alone decides whether https is started.
    const QCommandLineOption tls(QStringLiteral("tls"),
                                 QStringLiteral("Also listen over https, with a test certificate "
                                                "authority made for this run."));
    const QCommandLineOption updateTree(
        QStringLiteral("update-tree"),
        QStringLiteral("Installed program folder the update archives are built from."),
        QStringLiteral("DIR"));
    const QCommandLineOption updateRelease(
        QStringLiteral("update-release"),
        QStringLiteral("Version and build the Normal channel announces."),
        QStringLiteral("VERSION:BUILD"));
    const QCommandLineOption betaRelease(QStringLiteral("beta-release"),
                                         QStringLiteral("Version and build the Beta channel "
                                                        "announces."),
                                         QStringLiteral("VERSION:BUILD"));
    const QCommandLineOption makeDemo(
        QStringLiteral("make-demo"),
        QStringLiteral("Write the demo Nuendo project with its media into DIR and exit."),
        QStringLiteral("DIR"));
    parser.addOptions({port, data, clientKey, tokenTtl, journal, engineUser, enginePassword, tls,
                       updateTree, updateRelease, betaRelease, makeDemo});
    // process ends the program itself on --help or on an unknown option.
    parser.process(app);

    // --make-demo ends the run before any option below is checked, with exit code 1 when no
    // project path comes back.
    if (parser.isSet(makeDemo)) {
        const QString project = caddora::service::NprFixtureMedia::makeDemo(parser.value(makeDemo));
        if (project.isEmpty())
            return 1;
        std::printf("Demo project: %s\n", qPrintable(QDir::toNativeSeparators(project)));
        return 0;
    }

    bool portOk = false;
    // toUInt refuses negatives and text, and the 65535 check catches larger values, so the later
    // cast to quint16 cannot truncate.
    const uint portNumber = parser.value(port).toUInt(&portOk);
    bool ttlOk = false;
    const qint64 ttl = parser.value(tokenTtl).toLongLong(&ttlOk);
    // Exit code 2 marks bad arguments, apart from 1 for failures at run time.
    if (!portOk || portNumber > 65535 || !ttlOk || ttl <= 0) {
        std::fprintf(stderr, "caddora-service: --port needs 0 to 65535 and --token-ttl a "
                             "positive number of seconds\n");
        return 2;
    }

    StandInService::Options options;
    options.clientKeys = parser.values(clientKey);
    options.tokenTtlSeconds = ttl;
    options.dataDirectory = parser.value(data);
    options.journalPath = parser.value(journal);
    options.engine.user = parser.value(engineUser);
    options.engine.password = parser.value(enginePassword);
    options.updateTree = parser.value(updateTree);
    // An unreadable value leaves the channel's build at 0, so that channel announces nothing.
    options.updateRelease = releaseOf(parser.value(updateRelease));
    options.betaRelease = releaseOf(parser.value(betaRelease));
    // mkpath also succeeds when the folder already exists. With no --data nothing is created here,
    // and the help text says a temporary folder is used.
    if (!options.dataDirectory.isEmpty() && !QDir().mkpath(options.dataDirectory)) {
        std::fprintf(stderr, "caddora-service: cannot create the data folder %s\n",
                     qPrintable(options.dataDirectory));
        return 1;
    }

    StandInService service(options);
    // With port 0 the system picks the port, so the printed address reads the real one back from
    // service.port().
    if (!service.listen(static_cast<quint16>(portNumber))) {
        std::fprintf(stderr, "caddora-service: cannot listen on 127.0.0.1:%u\n", portNumber);
        return 1;
    }
    // The https listener first: scripts read the address lines once "listening" is printed.
    QString tlsError;
    // The https port is always left to the system to choose.
    if (parser.isSet(tls) && !service.listenTls(0, &tlsError)) {
        std::fprintf(stderr, "caddora-service: no https listener: %s\n", qPrintable(tlsError));
        return 1;
    }
    if (parser.isSet(tls))
        std::printf("caddora-service https on %s\nDevelopment CA: %s\n",
                    qPrintable(service.tlsBaseUrl().toString()),
                    qPrintable(service.certificateAuthorityPath()));
    // Flushed at once, so a reader on a pipe gets this line without waiting for the buffer to
    // fill.
    std::printf("caddora-service listening on http://127.0.0.1:%u\n", unsigned(service.port()));
    std::fflush(stdout);
    // With no --client-key the development key is printed for clients to use; with keys given,
    // only their count is shown.
    if (options.clientKeys.isEmpty())
        std::printf("Development client key: %s\n", qPrintable(StandInService::developmentKey()));
    else
        std::printf("Client keys accepted: %d\n", int(options.clientKeys.size()));
    std::printf("Data folder: %s\n", qPrintable(QDir::toNativeSeparators(service.dataDirectory())));
    if (!options.journalPath.isEmpty())
        std::printf("Journal: %s\n", qPrintable(options.journalPath));
    std::fflush(stdout);
    // Installed after all output, just before the loop that the pipe's notifier can quit.
    quitOnSignals(app);
    return app.exec();
}
