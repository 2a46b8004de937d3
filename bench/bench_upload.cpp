// Uploads a large generated file to an in-process stand-in service and prints the elapsed time
// and the peak resident memory. Usage: bench_upload [size in MiB, default 1024]

#include "TestSupport.h"

#include "APIClient.h"
#include "BenchSupport.h"
#include "StandInService.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <QCoro/QCoroTask>

#include <cstdio>
#include <cstdlib>

using namespace caddora;

namespace {

// A file of the given size written in large blocks of a repeating pattern (not sparse, so the
// copy reads real data).
bool writeSource(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(8 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char(i * 131);
    for (qint64 left = size; left > 0; left -= block.size()) {
        const qint64 n = std::min<qint64>(left, block.size());
        if (file.write(block.constData(), n) != n)
            return false;
    }
    return true;
}

void print(const QString &text)
{
    std::fputs(qPrintable(text + u'\n'), stdout);
    std::fflush(stdout);
}

// Signs in and uploads; never throws (QCoro 0.8's waitFor() does not return from a throwing task).
QCoro::Task<int> upload(QString source, qint64 sizeMiB)
{
    try {
        const auto session = co_await core::APIClient::activate(
            service::StandInService::developmentKey(), std::nullopt);
        QElapsedTimer timer;
        timer.start();
        const QString uploadID = co_await core::APIClient::uploadAudio(source, session.accessToken);
        const double seconds = timer.nsecsElapsed() / 1e9;
        print(QString::asprintf("uploaded %lld MiB in %.2f s (%.1f MiB/s), upload id %s", sizeMiB,
                                seconds, sizeMiB / seconds, qPrintable(uploadID)));
        co_return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "upload failed: %s\n", error.what());
        co_return 1;
    }
}

} // namespace

int run(const QByteArray &home, qint64 sizeMiB)
{
    service::StandInService::Options options;
    options.dataDirectory = QString::fromLocal8Bit(home + "/service");
    service::StandInService stand(options);
    if (sizeMiB <= 0 || !stand.listen(0)) {
        std::fputs("usage: bench_upload [size in MiB]; the stand-in must be able to listen\n",
                   stderr);
        return 1;
    }
    auto &defaults = core::UserDefaults::standard();
    defaults.setStoragePath(QString::fromLocal8Bit(home + "/.config/defaults.conf"));
    defaults.setLaunchArguments(
        {QStringLiteral("bench_upload"), QStringLiteral("-baseURL"), stand.baseUrl().toString()});

    const QString source = QString::fromLocal8Bit(home + "/source.wav");
    if (!writeSource(source, sizeMiB * 1024 * 1024)) {
        std::fputs("cannot write the source file\n", stderr);
        return 1;
    }
    print(QString::asprintf("peak resident memory before the upload: %.1f MB", bench::peakResidentMB()));
    const int rc = QCoro::waitFor(upload(source, sizeMiB));
    print(
        QString::asprintf("peak resident memory: %.1f MB (goal: under 100 MB)", bench::peakResidentMB()));
    return rc;
}

int main(int argc, char *argv[])
{
    const test::IsolatedHome isolated;
    if (!bench::homeReady(isolated.path()))
        return 1;
    const QByteArray home = isolated.path().toLocal8Bit();
    int rc = 0;
    {
        QCoreApplication app(argc, argv);
        rc = run(home, argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024);
    }
    return rc;
}
