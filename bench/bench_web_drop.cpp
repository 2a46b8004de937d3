// Times a WAV dropped on the Correction tab until the stand-in's page reports it (name, size and
// SHA-256 after decoding), beside reading and hashing the same file once, and reports the
// application's peak resident memory during the drop (the page's own process not included).
// The page's side writes the file's text and bytes into new memory several times over, so the
// machine's cost of first touching new memory is printed beside, for reading the figures.
// Usage: bench_web_drop [size in bytes, default 200000000]

#include "BenchSupport.h"
#include "DropFileScheme.h"
#include "SessionStore.h"
#include "StandInService.h"
#include "TestSupport.h"
#include "UserDefaults.h"
#include "WebPages.h"
#include "WebTabView.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace caddora;

namespace {

constexpr int loadTimeoutMs = 60000;
constexpr int dropTimeoutMs = 600000;

// Starts counting the peak afresh (Linux: "5" to clear_refs resets the high-water mark).
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Milliseconds to write `size` bytes into newly mapped memory, and into the same memory again.
std::pair<double, double> memoryTouchMs(qint64 size)
{
    std::unique_ptr<char[]> block(new char[size_t(size)]);
    QElapsedTimer timer;
    timer.start();
    std::memset(block.get(), 1, size_t(size));
    const double fresh = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    std::memset(block.get(), 2, size_t(size));
    const double again = double(timer.nsecsElapsed()) / 1e6;
    // Read back so the writes are not left out.
    volatile char last = block[size_t(size) - 1];
    (void)last;
    return {fresh, again};
}

// A 16-bit stereo WAV of the size whose samples differ throughout.
bool writeWav(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || size < 44)
        return false;
    const auto le32 = [](quint32 v) {
        const char bytes[] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        return QByteArray(bytes, 4);
    };
    const QByteArray head = "RIFF" + le32(quint32(size - 8)) + "WAVEfmt " + le32(16) +
                            QByteArray("\x01\x00\x02\x00", 4) + le32(48000) + le32(192000) +
                            QByteArray("\x04\x00\x10\x00", 4) + "data" + le32(quint32(size - 44));
    file.write(head);
    QByteArray block(1 << 20, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()),
                                          block.size() / 4);
    for (qint64 left = size - head.size(), n = 0; left > 0; left -= block.size(), ++n) {
        block[0] = char(n);
        if (file.write(block.constData(), std::min<qint64>(left, block.size())) < 0)
            return false;
    }
    return true;
}

// Waits in the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

int run(const QString &home, qint64 size)
{
    service::StandInService::Options options;
    options.dataDirectory = home + QStringLiteral("/service");
    service::StandInService stand(options);
    if (size < 44 || !stand.listen(0)) {
        std::fputs("usage: bench_web_drop [size in bytes]; the stand-in must be able to listen\n",
                   stderr);
        return 1;
    }
    auto &defaults = core::UserDefaults::standard();
    defaults.setStoragePath(home + QStringLiteral("/.config/defaults.conf"));
    defaults.setValue(QStringLiteral("baseURL"), stand.baseUrl().toString());

    const QString path = home + QStringLiteral("/dropped.wav");
    if (!writeWav(path, size)) {
        std::fputs("cannot write the WAV file\n", stderr);
        return 1;
    }

    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return 1;
    const double hashMs = double(timer.nsecsElapsed()) / 1e6;
    const QString sha256 = QString::fromLatin1(hash.result().toHex());

    auto *pages = stand.findChild<service::WebPages *>();
    const auto reported = [pages, sha256] {
        for (const service::PageReport &report : pages->reports()) {
            if (report.event == QLatin1String("file") &&
                report.detail.value(QLatin1String("sha256")).toString() == sha256)
                return true;
        }
        return false;
    };
    core::SessionStore store;
    QUrl page = stand.baseUrl();
    page.setPath(QStringLiteral("/correction"));
    web::WebTabView view(page, true, true, store);
    view.resize(1000, 800);
    view.show();
    if (!waitFor([pages] { return !pages->reports().isEmpty(); }, loadTimeoutMs)) {
        std::fputs("the page did not load\n", stderr);
        return 1;
    }

    resetPeak();
    const double before = bench::peakResidentMB();
    timer.restart();
    view.coordinator().handleDroppedFiles({QUrl::fromLocalFile(path)}, {}, view.webView());
    if (!waitFor(reported, dropTimeoutMs)) {
        std::fputs("the page never reported the file intact\n", stderr);
        return 1;
    }
    const double dropMs = double(timer.nsecsElapsed()) / 1e6;
    const double peak = bench::peakResidentMB();

    const auto [freshMs, touchedMs] = memoryTouchMs(size);

    const double mb = 1e6;
    std::printf("file: %lld bytes (%.1f MB)\n", size, double(size) / mb);
    std::printf("read and hash once: %.0f ms\n", hashMs);
    std::printf("drop to the page's report (intact): %.0f ms = %.2f x read and hash "
                "(goal: at most 3 x)\n",
                dropMs, dropMs / hashMs);
    std::printf("peak resident memory during the drop: %.1f MB (%.1f MB before) = %.2f x the file "
                "(goal: under 4 x)\n",
                peak, before, peak * mb / double(size));
    std::printf("writing the file's size into new memory: %.0f ms (into memory already written: "
                "%.0f ms)\n",
                freshMs, touchedMs);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const test::IsolatedHome isolated;
    if (!bench::homeReady(isolated.path()))
        return 1;
    int rc = 0;
    {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        web::DropFileScheme::registerScheme();
        QApplication app(argc, argv);
        rc = run(isolated.path(), argc > 1 ? QByteArray(argv[1]).toLongLong() : 200'000'000);
    }
    return rc;
}
