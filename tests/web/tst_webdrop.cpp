/*
 * Tests how files dropped on the web tabs reach the local service's pages on the real web engine.
 * They cover the expansion of dropped folders into files, the size gate in front of the page
 * bridge, delivery through the bridge, through the page's file input and through the per-part drop
 * addresses of DropFileScheme, and the drag events of the view. init gives every test a fresh
 * service, SessionStore and temporary folder, collects printed lines through a StandardOutput
 * observer, and routes a random path so the DropRouter starts clean. Pages report each file they
 * take with name, size, sha256, zone and "via", which verifyReceived checks against the file on
 * disk. The service's "drop" and "web" log lines and the printed HANDLE lines show which path a
 * delivery took.
 */
#include "CaddoraWebView.h"
#include "DropDelivery.h"
#include "DropFileScheme.h"
#include "DropRouter.h"
#include "DroppedFiles.h"
#include "PageClick.h"
#include "SessionStore.h"
#include "StandInFixture.h"
#include "StandardOutput.h"
#include "TestSupport.h"
#include "UserDefaults.h"
#include "WebAddresses.h"
#include "WebDropTargetView.h"
#include "WebPages.h"
#include "WebScript.h"
#include "WebTabView.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <sys/stat.h>

using namespace caddora;
using web::DropRouter;
using web::WebTabView;

namespace {

// A short 16-bit mono tone as a WAV file.
QByteArray wavBytes(int samples)
{
    // The samples are a sine scaled to ±8000, which fits in qint16, and are stored low byte first.
    QByteArray data;
    for (int i = 0; i < samples; ++i) {
        const auto value = qint16(8000 * std::sin(i * 0.05));
        data.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
    }
    // The header follows the standard WAV layout: the RIFF size is 36 plus the data size, a
    // 16-byte fmt chunk, PCM, one channel, 48000 Hz, a byte rate of 96000 (48000 × 2 bytes), a
    // block align of 2 and 16 bits. wavBytes(10) is 44 + 20 = 64 bytes.
    const auto le32 = [](quint32 v) {
        const char bytes[] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        return QByteArray(bytes, 4);
    };
    const auto le16 = [](quint16 v) {
        const char bytes[] = {char(v), char(v >> 8)};
        return QByteArray(bytes, 2);
    };
    return "RIFF" + le32(36 + quint32(data.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) +
           le32(48000) + le32(96000) + le16(2) + le16(16) + "data" + le32(quint32(data.size())) +
           data;
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    // Parent folders are created first, so nested paths such as "sub/..." work. On failure the
    // path comes back empty, which callers can test with isEmpty. An empty byte array gives a
    // zero-length file.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// A file of the size that reads as zeros and takes no room.
QString sparseFile(const QString &path, qint64 size)
{
    QFile file(path);
    // resize extends the file without writing bytes. No parent folder is created, so the folder
    // must already exist. Returns an empty path on failure.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        return {};
    return path;
}

QString sha256Of(const QString &path)
{
    QFile file(path);
    // The hash reads the whole file through the device and is returned as lowercase hex, the form
    // the pages report. Returns empty if the file cannot be read.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

QList<QUrl> urls(const QStringList &paths)
{
    QList<QUrl> list;
    for (const QString &path : paths)
        list.append(QUrl::fromLocalFile(path));
    return list;
}

// Only the last path component is kept, so files with the same name in different folders give
// equal entries.
QStringList names(const QList<QUrl> &files)
{
    QStringList list;
    for (const QUrl &file : files)
        list.append(QFileInfo(file.toLocalFile()).fileName());
    return list;
}

} // namespace

// Files dropped on the web tabs reach the stand-in's pages, on the real web engine.
class TestWebDrop : public QObject, public test::StandInFixture
{
    Q_OBJECT

    static constexpr int loadTimeoutMs = 20000;

    // Made anew in init and released in cleanup, so no session survives from one test to the next.
    std::unique_ptr<core::SessionStore> m_store;
    std::unique_ptr<QTemporaryDir> m_folder;
    // Every line printed through StandardOutput during the current test, in order; the HANDLE,
    // WEBVIEW, HITPROBE and similar checks search it.
    QStringList m_printed;

    // The service's base address with only the path replaced.
    QUrl pageURL(const QString &path) const
    {
        QUrl url = m_service->baseUrl();
        url.setPath(path);
        return url;
    }

    QString tempPath(const QString &name) const { return m_folder->filePath(name); }

    // The router's correction and cinema flags are set in prepare, before the tab is shown, so the
    // first page load already sees which kind of tab is active. After the engine finishes loading,
    // it also waits for the page's own "loaded" report. The page name is the last path segment:
    // "/pages/drop-zone" gives "drop-zone".
    std::unique_ptr<WebTabView> openTab(const QString &path, bool isCorrection = true,
                                        const std::function<void(WebTabView &)> &prepare = {})
    {
        auto view = test::openTab(*this, *m_store, pageURL(path), isCorrection, QSize(900, 900),
                                  [&](WebTabView &tab) {
                                      DropRouter::shared().correctionActive = isCorrection;
                                      DropRouter::shared().cinemaActive = !isCorrection;
                                      if (prepare)
                                          prepare(tab);
                                  });
        const QString page = path.mid(path.lastIndexOf(u'/') + 1);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!reports(page, "loaded").isEmpty(), loadTimeoutMs); }();
        return view;
    }

    QVariant run(WebTabView &view, const QString &script) { return test::runScript(view, script); }

    // Assumes the service has a WebPages child; the pointer is dereferenced without a check.
    service::WebPages &pages() const { return *m_service->findChild<service::WebPages *>(); }

    QList<QJsonObject> reports(const QString &page, const QString &event) const
    {
        QList<QJsonObject> found;
        for (const service::PageReport &report : pages().reports()) {
            if (report.page == page && report.event == event)
                found.append(report.detail);
        }
        return found;
    }

    // The files the page reported, by name.
    QMap<QString, QJsonObject> received(const QString &page) const
    {
        QMap<QString, QJsonObject> files;
        for (const QJsonObject &file : reports(page, QStringLiteral("file")))
            files.insert(file.value("name").toString(), file);
        return files;
    }

    void verifyReceived(const QJsonObject &report, const QString &path, const QString &zone,
                        const QString &via)
    {
        QCOMPARE(report.value("name").toString(), QFileInfo(path).fileName());
        // JSON numbers arrive as doubles, so the size is converted back to an integer before it is
        // compared.
        QCOMPARE(qint64(report.value("size").toDouble()), QFileInfo(path).size());
        QCOMPARE(report.value("sha256").toString(), sha256Of(path));
        QCOMPARE(report.value("zone").toString(), zone);
        QCOMPARE(report.value("via").toString(), via);
    }

    // The centre of the element in window coordinates.
    QPointF windowPointOf(WebTabView &view, const QString &selector)
    {
        const std::optional<QPointF> centre = test::elementCentre(view, selector);
        return centre ? view.webView()->mapTo(view.window(), *centre) : QPointF();
    }

    // A shown tab of the page and a file over the bridge's limit to drop on it.
    std::pair<QString, std::unique_ptr<WebTabView>> oversizedDropOn(const QString &page)
    {
        // One byte over the bridge limit, made sparse so the large file takes no disk room.
        const QString file = sparseFile(tempPath(QStringLiteral("huge.wav")),
                                        web::DroppedFiles::bridgeLimitBytes + 1);
        return {file, openTab(page)};
    }

    void drop(WebTabView &view, const QStringList &paths, const QPointF &windowPoint = {})
    {
        // Hands the files straight to the coordinator, as a finished drop would, with no drag
        // events involved. The default point carries no position.
        view.coordinator().handleDroppedFiles(urls(paths), windowPoint, view.webView());
    }

private Q_SLOTS:
    void init()
    {
        // The service is started for each test, not once, so the page reports and log lines each
        // test reads start empty.
        QVERIFY(startService());
        m_store = std::make_unique<core::SessionStore>();
        m_folder = std::make_unique<QTemporaryDir>();
        m_printed.clear();
        // The observer appends to m_printed, so that list holds only this test's output.
        core::StandardOutput::setObserver([this](const QString &line) { m_printed.append(line); });
        // Each test's drops are new to the router.
        DropRouter::shared().setClock([] { return QDateTime::currentMSecsSinceEpoch(); });
        // Routing a path no test uses, with a random number so it differs on every run, makes the
        // first real drop of each test a new one for the router.
        DropRouter::shared().route(urls({QStringLiteral("/reset-") + QString::number(
                                             QRandomGenerator::global()->generate())}),
                                   {});
    }

    void cleanup()
    {
        // The observer is removed first, so nothing printed during teardown is collected; the
        // store and the folder are released before the service stops.
        core::StandardOutput::setObserver({});
        m_store.reset();
        m_folder.reset();
        stopService();
    }

    void expandingADrop()
    {
        // The folder holds one real take, the usual leftover files and folders, and a nested file
        // whose name has a quote and a backslash. A leftover file is also dropped directly, and so
        // is a path that does not exist.
        const QString top = tempPath(QStringLiteral("expand"));
        const QString wav = writeFile(top + "/take.wav", wavBytes(10));
        writeFile(top + "/.hidden.wav", "x");
        writeFile(top + "/._take.wav", "x");
        writeFile(top + "/.DS_Store", "x");
        writeFile(top + "/__MACOSX/inner.wav", "x");
        writeFile(top + "/.cache/inner.wav", "x");
        const QString odd = writeFile(top + "/sub/it's a \\ name.wav", wavBytes(10));
        const QString store = writeFile(tempPath(QStringLiteral(".DS_Store")), "x");

        // Walked files once each; a leftover dropped directly is taken; folders named like
        // leftovers are still walked, their files kept unless they are leftovers themselves.
        const QList<QUrl> files =
            web::DroppedFiles::expandToFiles(
                urls({wav, top, store, tempPath(QStringLiteral("missing.wav"))}), 2000)
                .files;
        // take.wav is dropped directly and found again in the walk, yet appears once, in its drop
        // position. The directly dropped .DS_Store comes last, and missing.wav yields nothing.
        QStringList got = names(files);
        QCOMPARE(got.takeFirst(), QStringLiteral("take.wav"));
        QCOMPARE(got.takeLast(), QStringLiteral(".DS_Store"));
        got.sort();
        QCOMPARE(got, QStringList({"inner.wav", "it's a \\ name.wav"}));
        QVERIFY(files.contains(QUrl::fromLocalFile(odd)));

        // The walk limit counts everything taken before it, and ends the whole expansion.
        const QString many = tempPath(QStringLiteral("many"));
        // 2500 empty files: more than the limit of 2000 that is passed in.
        for (int i = 0; i < 2500; ++i)
            writeFile(many + QStringLiteral("/f%1.wav").arg(i), {});
        const QString plain = writeFile(tempPath(QStringLiteral("plain.wav")), {});
        // With the folder first, it fills the limit alone, and plain.wav after it is never taken:
        // the limit ends the whole expansion, not only that folder.
        QList<QUrl> limited = web::DroppedFiles::expandToFiles(urls({many, plain}), 2000).files;
        QCOMPARE(limited.size(), 2000);
        QVERIFY(!limited.contains(QUrl::fromLocalFile(plain)));
        // With plain.wav first, it is counted, so the folder adds only 1999 files and the total is
        // still 2000.
        limited = web::DroppedFiles::expandToFiles(urls({plain, many}), 2000).files;
        QCOMPARE(limited.size(), 2000);
        QCOMPARE(limited.first(), QUrl::fromLocalFile(plain));
    }

    void theSizeGate_data()
    {
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<bool>("fits");
        // The sizes of all the files are added up and the limit is inclusive. Exactly the limit
        // fits. Limit + 1 does not, nor does (limit − 10) + 11, which also comes to limit + 1. A
        // path with no file counts as zero, so the last row fits.
        const qint64 limit = web::DroppedFiles::bridgeLimitBytes;
        QTest::newRow("nothing") << QList<qint64>{} << true;
        QTest::newRow("exactly the limit") << QList<qint64>{limit} << true;
        QTest::newRow("one byte over") << QList<qint64>{limit + 1} << false;
        QTest::newRow("two files over") << QList<qint64>{limit - 10, 11} << false;
        QTest::newRow("missing counts nothing") << QList<qint64>{-1, limit} << true;
    }

    void theSizeGate()
    {
        QFETCH(QList<qint64>, sizes);
        QFETCH(bool, fits);
        QStringList paths;
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            const QString path = tempPath(QStringLiteral("gate%1.wav").arg(i));
            // A negative size leaves the path without a file, for the "missing" row.
            paths.append(sizes[i] < 0 ? path : sparseFile(path, sizes[i]));
        }
        QCOMPARE(web::DroppedFiles::bridgeFits(urls(paths)), fits);
    }

    void aSimulatedDropReachesEachTab_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("isCorrection");
        QTest::addColumn<QString>("zone");
        QTest::newRow("Correction") << "/correction" << true << "correction";
        QTest::newRow("Cinema") << "/cinema" << false << "dropZone";
    }

    void aSimulatedDropReachesEachTab()
    {
        QFETCH(QString, page);
        QFETCH(bool, isCorrection);
        QFETCH(QString, zone);
        const QString first = writeFile(tempPath(QStringLiteral("one.wav")), wavBytes(4800));
        const QString second = writeFile(tempPath(QStringLiteral("two.wav")), wavBytes(2400));
        // The simulateDrop default holds comma-separated paths, here with a trailing comma. When
        // the tab loads, it routes those files as if they had been dropped.
        core::UserDefaults::standard().setValue(QStringLiteral("simulateDrop"),
                                                first + u',' + second + u',');
        // wavBytes(4800) is 44 + 9600 = 9644 bytes, small enough for the bridge, so "via" is
        // "bridge".
        auto view = openTab(page, isCorrection);
        const QString name = page.mid(1);
        QTRY_COMPARE_WITH_TIMEOUT(received(name).size(), 2, loadTimeoutMs);
        verifyReceived(received(name).value("one.wav"), first, zone, "bridge");
        verifyReceived(received(name).value("two.wav"), second, zone, "bridge");
        QVERIFY(lines("drop").contains(QStringLiteral("handle files=2 page=") + name));
        QTRY_VERIFY(lines("drop").contains(QStringLiteral("bridge done: 2 file(s) → ") + zone));
        QVERIFY(m_printed.contains("HANDLE bridge injected 2 file(s)"));

        // Once per tab and run: the next page load routes nothing.
        view->webView()->reload();
        // After the reload the page has reported "loaded" twice, yet there is still only one
        // "handle files=" line.
        QTRY_COMPARE_WITH_TIMEOUT(reports(name, "loaded").size(), 2, loadTimeoutMs);
        QCOMPARE(lines("drop").filter("handle files=").size(), 1);
    }

    void aLargeFileCrossesTheBridgeIntact()
    {
        // 100 MB that differs throughout: a random block repeated, each copy numbered.
        const QString path = tempPath(QStringLiteral("large.wav"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray block(1 << 20, Qt::Uninitialized);
        // fillRange fills whole 32-bit words, so the byte size is divided by 4.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(block.data()),
                                              block.size() / 4);
        for (int i = 0; i < 100; ++i) {
            block[0] = char(i);
            QCOMPARE(file.write(block), block.size());
        }
        file.close();

        auto view = openTab(QStringLiteral("/correction"));
        drop(*view, {path});
        // Two minutes allowed, for about 136 MB of base64 going through the page.
        QTRY_COMPARE_WITH_TIMEOUT(received("correction").size(), 1, 120000);
        verifyReceived(received("correction").value("large.wav"), path, "correction", "bridge");
        // Base64 takes 4 characters for each 3 bytes: 104857600 bytes → 34952534 × 4 = 139810136
        // characters, and 139810136 / 1024 = 136533 KB once the fraction is dropped.
        QVERIFY(lines("drop").contains("bridge injecting large.wav (136533KB base64)"));
        QTRY_VERIFY(lines("drop").contains("bridge injected large.wav"));
    }

    // An offer of the regular file at the path, for the origin.
    static web::DropFileScheme::Offer offerFile(web::DropFileScheme &scheme, const QString &path,
                                                const QString &origin)
    {
        // The file's identity is taken at the time of the offer, together with its size and the
        // origin it is offered to. An unidentifiable path gives an empty Offer, whose fileURLs
        // would be empty.
        const std::optional<web::DroppedFiles::FileIdentity> identity =
            web::DroppedFiles::identify(path, false);
        return identity ? scheme.offer(path, *identity, QFileInfo(path).size(), origin)
                        : web::DropFileScheme::Offer{};
    }

    // Fetches the address in the page: the text's length, or "error".
    QString fetchInPage(WebTabView &view, const QString &address)
    {
        // window.fetched is cleared before the request, so the polling below cannot see a previous
        // answer. On load it holds the length of the response text; on any network error it holds
        // "error". The script's final true gives runJavaScript a plain value to return.
        run(view, QStringLiteral("window.fetched = ''; (function () { var r = new XMLHttpRequest();"
                                 " r.open('GET', '%1'); r.onload = function () { window.fetched ="
                                 " String(r.responseText.length); }; r.onerror = function () {"
                                 " window.fetched = 'error'; }; r.send(); })(); true")
                      .arg(address));
        QString fetched;
        // Each poll runs its own script, up to 5 s, and stops at the first non-empty answer.
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(
                !(fetched = run(view, QStringLiteral("window.fetched")).toString()).isEmpty(),
                5000);
        }();
        return fetched;
    }

    void theDropAddressesServeOnlyTheirPage()
    {
        auto view = openTab(QStringLiteral("/correction"));
        auto &scheme = web::DropFileScheme::of(*view->webView()->page()->profile());
        // The origin text of this tab's page; only offers made for it should be fetchable from
        // this page.
        const QString origin = web::WebAddresses::serviceOriginText(pageURL("/correction"));
        const QString path = writeFile(tempPath(QStringLiteral("small.wav")), wavBytes(100));
        const auto mine = offerFile(scheme, path, origin);
        const auto theirs = offerFile(scheme, path, QStringLiteral("https://elsewhere.example"));
        QCOMPARE(mine.fileURLs.size(), 1);
        const QString first = mine.fileURLs.first().toString();
        // Everything up to the last slash, so base + "1" names the second part of the same offer
        // and base alone names no part.
        const QString base = first.left(first.lastIndexOf(u'/') + 1);
        QUrl unknown = mine.fileURLs.first();
        // In these addresses the token sits in the host, so a host the scheme never gave out makes
        // an address with an unknown token.
        unknown.setHost(QStringLiteral("0123456789abcdef0123456789abcdef"));

        // Offered files whose path names another file by the time the page fetches them: one
        // became a link to a private file, one was written anew.
        const QString secret = writeFile(tempPath(QStringLiteral("secret.key")), "private");
        const QString linked = writeFile(tempPath(QStringLiteral("linked.wav")), wavBytes(100));
        const QString rewritten = writeFile(tempPath(QStringLiteral("new.wav")), wavBytes(100));
        const auto linkedOffer = offerFile(scheme, linked, origin);
        const auto rewrittenOffer = offerFile(scheme, rewritten, origin);
        // After the offer, the offered path is replaced by a link to the private file; fetching it
        // must fail and not serve the link's target.
        QVERIFY(QFile::remove(linked) && QFile::link(secret, linked));
        // The old file is kept aside, so the new one cannot reuse its inode.
        QVERIFY(QFile::rename(rewritten, rewritten + ".old"));
        QVERIFY(!writeFile(rewritten, wavBytes(100)).isEmpty());

        const QList<std::pair<QString, QString>> fetches = {
            {first, QString::number((QFileInfo(path).size() + 2) / 3 * 4)},
            {first, "error"},       // a part is served once
            {base + "1", "error"},  // a part the file does not have
            {base + "00", "error"}, // not the part's own spelling
            {base, "error"},
            {theirs.fileURLs.first().toString(), "error"}, // offered to another page
            {unknown.toString(), "error"},                 // a token never given out
            {linkedOffer.fileURLs.first().toString(), "error"},
            {rewrittenOffer.fileURLs.first().toString(), "error"},
        };
        for (const auto &[address, expected] : fetches)
            QVERIFY2(fetchInPage(*view, address) == expected, qPrintable(address));
        // Every offer is withdrawn at the end, since the scheme belongs to the profile and may
        // outlive the tab.
        for (const auto &offer : {mine, theirs, linkedOffer, rewrittenOffer})
            scheme.withdraw(offer.token);
    }

    void aWithdrawnOfferStopsServing()
    {
        auto view = openTab(QStringLiteral("/correction"));
        auto &scheme = web::DropFileScheme::of(*view->webView()->page()->profile());
        // Three parts of 32 MiB each, so a fetch is under way when the offer goes.
        const QString big = sparseFile(tempPath(QStringLiteral("big.wav")), 96 << 20);
        const auto offer =
            offerFile(scheme, big, web::WebAddresses::serviceOriginText(pageURL("/correction")));
        QCOMPARE(offer.fileURLs.size(), 3);
        run(*view,
            QStringLiteral("window.fetched = ''; window.progressed = false;"
                           " (function () { var r = new XMLHttpRequest(); r.open('GET', '%1');"
                           " r.onprogress = function () { window.progressed = true; };"
                           " r.onload = function () { window.fetched ="
                           " String(r.responseText.length); }; r.onerror = function () {"
                           " window.fetched = 'error'; }; r.send(); })(); true")
                .arg(offer.fileURLs.first().toString()));
        // The offer is withdrawn only once bytes have arrived, so a fetch is really under way.
        QTRY_VERIFY(run(*view, QStringLiteral("window.progressed")).toBool());
        scheme.withdraw(offer.token);
        // The part in flight ends: with an error, or whole where the engine had already taken
        // all of its bytes before the offer went (a fast machine does, for 32 MiB).
        QTRY_VERIFY(!run(*view, QStringLiteral("window.fetched")).toString().isEmpty());
        // Its other parts are no longer served.
        for (qsizetype part = 1; part < offer.fileURLs.size(); ++part)
            QCOMPARE(fetchInPage(*view, offer.fileURLs[part].toString()), QStringLiteral("error"));
    }

    void theStandInPageDecodesEveryBase64Form()
    {
        // The page's own decoder against the sizes that end in each padding, with the line
        // breaks and the invalid text it leaves to atob.
        auto view = openTab(QStringLiteral("/correction"));
        const QByteArray bytes("\x00\xff\x10\x80\x7f\xfe\x01", 7);
        QStringList items;
        QMap<QString, QByteArray> sent;
        // Sizes 0 to 7 cover base64 text ending with no padding, one "=" and two "=", each more
        // than once.
        for (int size = 0; size <= bytes.size(); ++size) {
            const QString name = QStringLiteral("size%1.wav").arg(size);
            sent.insert(name, bytes.left(size));
            items.append(QStringLiteral("{name: '%1', type: 'audio/wav', data: '%2'}")
                             .arg(name, QString::fromLatin1(bytes.left(size).toBase64())));
        }
        sent.insert(QStringLiteral("broken.wav"), bytes);
        // A line break is put after the fourth character in the JS literal; it must still decode
        // to all seven bytes.
        items.append(
            QStringLiteral("{name: 'broken.wav', type: 'audio/wav', data: '%1'}")
                .arg(QString::fromLatin1(bytes.toBase64()).insert(4, QStringLiteral("\\n"))));
        // This item is expected to fail: it has no entry in sent, and exactly one "file-failed"
        // report is awaited.
        items.append(QStringLiteral("{name: 'invalid.wav', type: 'audio/wav', data: 'A==='}"));
        run(*view, QStringLiteral("caddoraInjectFiles([%1]);").arg(items.join(u',')));

        // Nine files are expected: eight sizes plus the broken one.
        QTRY_COMPARE(received("correction").size(), sent.size());
        for (auto it = sent.cbegin(); it != sent.cend(); ++it) {
            const QJsonObject report = received("correction").value(it.key());
            QCOMPARE(qint64(report.value("size").toDouble()), it.value().size());
            QCOMPARE(report.value("sha256").toString(),
                     QString::fromLatin1(
                         QCryptographicHash::hash(it.value(), QCryptographicHash::Sha256).toHex()));
        }
        QTRY_COMPARE(reports("correction", "file-failed").size(), 1);
    }

    void aFolderArrivesWithItsNamesUnchanged()
    {
        const QString top = tempPath(QStringLiteral("session"));
        // A quote, a backslash and "%1" in names check that no quoting or QString::arg step
        // changes a name along the way.
        const QString quoted = writeFile(top + "/it's a \\ take.wav", wavBytes(100));
        const QString nested = writeFile(top + "/deep/nested.wav", wavBytes(200));
        const QString placeholder = writeFile(top + "/take%1.wav", wavBytes(300));
        // The leftover files in the folder are skipped, so exactly three files arrive.
        writeFile(top + "/.DS_Store", "junk");
        writeFile(top + "/._nested.wav", "junk");
        writeFile(top + "/.hidden.wav", "junk");

        auto view = openTab(QStringLiteral("/correction"));
        drop(*view, {top});
        QTRY_COMPARE_WITH_TIMEOUT(received("correction").size(), 3, loadTimeoutMs);
        verifyReceived(received("correction").value("it's a \\ take.wav"), quoted, "correction",
                       "bridge");
        verifyReceived(received("correction").value("nested.wav"), nested, "correction",
                       "bridge");
        verifyReceived(received("correction").value("take%1.wav"), placeholder, "correction",
                       "bridge");
        QTRY_VERIFY(m_printed.contains("HANDLE bridge injected 3 file(s)"));
        // A name is logged as it is.
        QVERIFY(lines("drop").contains("bridge injecting take%1.wav (0KB base64)"));
    }

    void aDroppedFolderHandsOverOnlyItsOwnFiles()
    {
        // A folder as an archive from someone else may unpack: links to a private file and to a
        // folder elsewhere, and one that leads nowhere.
        const QString outside = tempPath(QStringLiteral("outside"));
        const QString secret = writeFile(outside + "/id_rsa", "PRIVATE KEY");
        writeFile(outside + "/other/elsewhere.wav", wavBytes(100));
        const QString top = tempPath(QStringLiteral("unpacked"));
        const QString wav = writeFile(top + "/take.wav", wavBytes(200));
        // Links inside the dropped folder, to a private file, to an outside folder and to nothing,
        // are all left out of the walk.
        QVERIFY(QFile::link(secret, top + "/key.wav"));
        QVERIFY(QFile::link(outside + "/other", top + "/other"));
        QVERIFY(QFile::link(outside + "/gone.wav", top + "/gone.wav"));
        // A link dropped by itself is the user's own choice: it stands for its file.
        const QString chosen = writeFile(outside + "/chosen.wav", wavBytes(300));
        const QString direct = tempPath(QStringLiteral("direct.wav"));
        // The directly dropped link is followed: the page reports it as direct.wav with the size
        // and hash of chosen.wav, since QFileInfo and the hash read through the link.
        QVERIFY(QFile::link(chosen, direct));

        // Checked directly before the drop: expanding the folder yields take.wav only.
        QCOMPARE(names(web::DroppedFiles::expandToFiles(urls({top}), 2000).files),
                 QStringList({"take.wav"}));
        auto view = openTab(QStringLiteral("/correction"));
        drop(*view, {top, direct});
        QTRY_VERIFY_WITH_TIMEOUT(
            lines("drop").contains(QStringLiteral("bridge done: 2 file(s) → correction")),
            loadTimeoutMs);
        QTRY_COMPARE(received("correction").size(), 2);
        verifyReceived(received("correction").value("take.wav"), wav, "correction", "bridge");
        verifyReceived(received("correction").value("direct.wav"), direct, "correction", "bridge");
    }

    void aPipeIsPassedOverOnTheBridge()
    {
        // Dropped directly, a named pipe stays in the drop but is never opened: nothing would
        // ever write to it.
        const QString pipe = tempPath(QStringLiteral("pipe.wav"));
        // mkfifo returns 0 on success. Opening a pipe that no one writes to would block the
        // reader.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        const QString wav = writeFile(tempPath(QStringLiteral("after.wav")), wavBytes(100));
        auto view = openTab(QStringLiteral("/correction"));
        drop(*view, {pipe, wav});
        QTRY_COMPARE_WITH_TIMEOUT(received("correction").size(), 1, loadTimeoutMs);
        verifyReceived(received("correction").value("after.wav"), wav, "correction", "bridge");
        // The pipe is counted among the two files injected, but only after.wav reaches the page,
        // and no drop log line names the pipe.
        QTRY_VERIFY(m_printed.contains("HANDLE bridge injected 2 file(s)"));
        QVERIFY(lines("drop").filter("pipe.wav").isEmpty());
    }

    void theCinemaZones()
    {
        const QString wav = writeFile(tempPath(QStringLiteral("stereo.wav")), wavBytes(100));
        const QString mxf = writeFile(tempPath(QStringLiteral("atmos.MXF")), wavBytes(50));
        auto view = openTab(QStringLiteral("/cinema"), false);

        // Anywhere but a zone, an MXF file makes the immersive zone the target.
        drop(*view, {wav, mxf});
        QTRY_COMPARE_WITH_TIMEOUT(received("cinema").size(), 2, loadTimeoutMs);
        verifyReceived(received("cinema").value("atmos.MXF"), mxf, "immDropZone", "bridge");
        verifyReceived(received("cinema").value("stereo.wav"), wav, "immDropZone", "bridge");

        // Over a zone, that zone.
        const qsizetype before = reports("cinema", "file").size();
        // This time the point is over #dropZone, so that zone takes the file whatever its type.
        drop(*view, {mxf}, windowPointOf(*view, "#dropZone"));
        QTRY_COMPARE_WITH_TIMEOUT(reports("cinema", "file").size(), before + 1, loadTimeoutMs);
        QCOMPARE(reports("cinema", "file").last().value("zone").toString(), "dropZone");
        // Exactly one such line: only the drop with a point logs its target and page point.
        QVERIFY(lines("drop").filter("target=dropZone pagePoint=").size() == 1);
    }

    void aZoneClickOpensItsFileInput()
    {
        const QString wav = writeFile(tempPath(QStringLiteral("chosen.wav")), wavBytes(100));
        QList<int> asked;
        // The file panel is replaced before the page shows, so no real dialog opens and every
        // request is recorded with its mode.
        auto view = openTab(QStringLiteral("/cinema"), false, [&](WebTabView &tab) {
            tab.coordinator().drops().setOpenPanel(
                [&](QWidget *, QWebEnginePage::FileSelectionMode mode) {
                    asked.append(int(mode));
                    return QStringList(wav);
                });
        });
        const std::optional<QPointF> zone = test::elementCentre(*view, "#immDropZone");
        QVERIFY(zone);
        // A click on the zone itself makes the page open its file input; the panel gives back the
        // file, and the page reports it as coming through the input.
        QVERIFY(web::PageClick::send(view->webView(), *zone, {}, {}));
        QTRY_COMPARE_WITH_TIMEOUT(received("cinema").size(), 1, loadTimeoutMs);
        verifyReceived(received("cinema").value("chosen.wav"), wav, "immDropZone", "input");
        QCOMPARE(asked, QList<int>({int(QWebEnginePage::FileSelectOpenMultiple)}));
    }

    void pagesWithOtherTargets()
    {
        const QString mxf = writeFile(tempPath(QStringLiteral("atmos.mxf")), wavBytes(50));
        // Only the normal zone: an MXF file dropped beside it has no target.
        auto zoneOnly = openTab(QStringLiteral("/pages/drop-zone"));
        // drop-zone has only the normal zone, so an MXF drop with no point finds no target.
        QSignalSpy noTarget(&zoneOnly->coordinator().drops(), &web::DropDelivery::noTarget);
        drop(*zoneOnly, {mxf});
        QVERIFY(noTarget.wait(5000));
        QVERIFY(m_printed.contains("HANDLE no target"));
        QVERIFY(lines("drop").contains("no target found on page"));
        // The files still wait for a file panel of that page.
        QVERIFY(zoneOnly->coordinator().drops().pendingDroppedFiles.has_value());
        // The same file dropped over the zone is delivered there.
        drop(*zoneOnly, {mxf}, windowPointOf(*zoneOnly, "#dropZone"));
        QTRY_COMPARE_WITH_TIMEOUT(reports("drop-zone", "file").size(), 1, loadTimeoutMs);
        QCOMPARE(reports("drop-zone", "file").first().value("zone").toString(), "dropZone");
        zoneOnly.reset();

        // No label, but the inject function: the file area is the target.
        auto noLabel = openTab(QStringLiteral("/pages/drop-nolabel"));
        // Without a label, the page's inject function is used, and the file area ("correction") is
        // the target.
        drop(*noLabel, {mxf});
        QTRY_COMPARE_WITH_TIMEOUT(reports("drop-nolabel", "file").size(), 1, loadTimeoutMs);
        QCOMPARE(reports("drop-nolabel", "file").first().value("zone").toString(), "correction");
        noLabel.reset();

        auto none = openTab(QStringLiteral("/pages/drop-none"));
        QSignalSpy nothing(&none->coordinator().drops(), &web::DropDelivery::noTarget);
        drop(*none, {mxf});
        QVERIFY(nothing.wait(5000));
    }

    void aDropOverTheGateGoesThroughTheFileInput()
    {
        // Over the bridge limit, the drop goes through the page's file input: the zone's label is
        // clicked and the panel answers with the pending files.
        auto [big, view] = oversizedDropOn(QStringLiteral("/correction"));
        web::DropDelivery &drops = view->coordinator().drops();
        QSignalSpy clicks(&drops, &web::DropDelivery::clicked);
        drop(*view, {big});
        QVERIFY(clicks.wait(5000));
        // The clicked signal's first argument names the zone that was clicked.
        QCOMPARE(clicks.first().first().toString(), QStringLiteral("correction"));
        QTRY_COMPARE_WITH_TIMEOUT(received("correction").size(), 1, 120000);
        verifyReceived(received("correction").value("huge.wav"), big, "correction", "input");
        // The page asked for a panel while one drop was pending; that answer clears the pending
        // files.
        QVERIFY(lines("drop").contains("runOpenPanel page=correction pending=1"));
        QVERIFY(!drops.pendingDroppedFiles);
        // The panel answered: no more clicks.
        QVERIFY(!clicks.wait(2000));
        QVERIFY(lines("drop").filter("click retry").isEmpty());
    }

    void aNavigationStopsTheClicks()
    {
        auto [big, view] = oversizedDropOn(QStringLiteral("/pages/drop-zone"));
        web::DropDelivery &drops = view->coordinator().drops();
        QSignalSpy clicks(&drops, &web::DropDelivery::clicked);
        // The zone is clicked, but this page's zone opens nothing for the drop: it loads anew.
        run(*view, "document.getElementById('dropZone').addEventListener('click', function (e) {"
                   " e.stopImmediatePropagation(); location.reload(); }, true); true");
        drop(*view, {big}, windowPointOf(*view, "#dropZone"));
        QTRY_VERIFY_WITH_TIMEOUT(lines("drop").contains("navigation invalidated pending drop"),
                                 loadTimeoutMs);
        // The navigation clears both the pending files and any planned retry, so the click count
        // stays put afterwards.
        QVERIFY(!drops.pendingDroppedFiles);
        QVERIFY(!drops.pendingRetry);
        const qsizetype clicked = clicks.size();
        QVERIFY(!clicks.wait(2500));
        QCOMPARE(clicks.size(), clicked);
    }

    void aBlockedRedirectLeavesADropAlone()
    {
        // The log line a blocked navigation to that address leaves.
        const QString blocked =
            QStringLiteral("blocked navigation (-1) to https://elsewhere.invalid/away");
        const QString redirect =
            QStringLiteral("location.href = 'https://elsewhere.invalid/away';");
        // A drop with no target waits for the page's file panel.
        const QString mxf = writeFile(tempPath(QStringLiteral("atmos.mxf")), wavBytes(50));
        int realPanels = 0;
        auto zoneOnly = openTab(QStringLiteral("/pages/drop-zone"), true, [&](WebTabView &tab) {
            // Counts panels that would really open; the pending drop must be delivered without
            // one.
            tab.coordinator().drops().setOpenPanel(
                [&](QWidget *, QWebEnginePage::FileSelectionMode) {
                    ++realPanels;
                    return QStringList();
                });
        });
        QSignalSpy noTarget(&zoneOnly->coordinator().drops(), &web::DropDelivery::noTarget);
        drop(*zoneOnly, {mxf});
        QVERIFY(noTarget.wait(5000));
        // The page tries to leave for another address; the navigation is blocked and the pending
        // drop must survive it.
        run(*zoneOnly, redirect + "true");
        QTRY_VERIFY_WITH_TIMEOUT(lines("web").contains(blocked), loadTimeoutMs);
        const std::optional<QPointF> zone = test::elementCentre(*zoneOnly, "#dropZone");
        QVERIFY(zone);
        // The zone's file input is then given the pending file, with realPanels still 0.
        QVERIFY(web::PageClick::send(zoneOnly->webView(), *zone, {}, {}));
        QTRY_COMPARE_WITH_TIMEOUT(reports("drop-zone", "file").size(), 1, loadTimeoutMs);
        verifyReceived(reports("drop-zone", "file").first(), mxf, "dropZone", "input");
        QCOMPARE(realPanels, 0);
        zoneOnly.reset();

        // A delivery through the bridge goes on while the page tries to leave with each file.
        QStringList paths;
        for (const char *name : {"one.wav", "two.wav", "three.wav"})
            paths.append(writeFile(tempPath(QLatin1String(name)), wavBytes(2000)));
        const qsizetype blockedBefore = lines("web").filter(blocked).size();
        auto view = openTab(QStringLiteral("/correction"));
        // The page's inject function is wrapped so each call first tries to leave the page. All
        // three files must still arrive, with no inject error and three more blocked navigations.
        run(*view, QStringLiteral("var take = window.caddoraInjectFiles;"
                                  " window.caddoraInjectFiles = function (items) { %1"
                                  " return take(items); }; true")
                       .arg(redirect));
        drop(*view, paths);
        QTRY_COMPARE_WITH_TIMEOUT(received("correction").size(), 3, loadTimeoutMs);
        for (const QString &path : paths)
            verifyReceived(received("correction").value(QFileInfo(path).fileName()), path,
                           "correction", "bridge");
        QTRY_VERIFY(lines("drop").contains(QStringLiteral("bridge done: 3 file(s) → correction")));
        QVERIFY(lines("drop").filter("bridge inject error").isEmpty());
        QVERIFY(lines("drop").filter("navigation invalidated").isEmpty());
        QTRY_COMPARE(lines("web").filter(blocked).size(), blockedBefore + 3);
    }

    void aPageLeftForGoodEndsTheDelivery()
    {
        QStringList paths;
        for (const char *name : {"one.wav", "two.wav"})
            paths.append(writeFile(tempPath(QLatin1String(name)), wavBytes(2000)));
        auto view = openTab(QStringLiteral("/correction"));
        // The page takes the first file, never says so, and loads anew.
        run(*view, "window.caddoraInjectFiles = function () {"
                   " XMLHttpRequest.prototype.send = function () {}; location.reload(); }; true");
        drop(*view, paths);
        // The delivery still ends with its done line, counting both files.
        QTRY_VERIFY_WITH_TIMEOUT(
            lines("drop").contains(QStringLiteral("bridge done: 2 file(s) → correction")),
            loadTimeoutMs);
        QVERIFY(lines("drop").contains(
            "bridge inject error for one.wav: the page was left before it took the file"));
        QVERIFY(m_printed.contains(
            "HANDLE bridge inject error: the page was left before it took the file"));
        // Delivery stops at the first file: two.wav is never tried, and the reloaded page has
        // received nothing.
        QVERIFY(lines("drop").filter("two.wav").isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(reports("correction", "loaded").size(), 2, loadTimeoutMs);
        QVERIFY(received("correction").isEmpty());
    }

    void onlyARequestToOpenFilesTakesADrop()
    {
        // A page whose name reads like a placeholder; it has no drop target.
        const QString wav = writeFile(tempPath(QStringLiteral("dropped.wav")), wavBytes(100));
        const QString saved = tempPath(QStringLiteral("saved.wav"));
        QList<int> asked;
        // Opened with test::openTab, not this class's openTab, because this page sends no "loaded"
        // report for that helper to wait on. The "%1" in the path checks that the name is logged
        // unchanged.
        auto view = test::openTab(*this, *m_store, pageURL(QStringLiteral("/pages/take%1")), true,
                                  QSize(900, 900), [&](WebTabView &tab) {
                                      tab.coordinator().drops().setOpenPanel(
                                          [&](QWidget *, QWebEnginePage::FileSelectionMode mode) {
                                              asked.append(int(mode));
                                              return QStringList(saved);
                                          });
                                  });
        web::DropDelivery &drops = view->coordinator().drops();
        QSignalSpy noTarget(&drops, &web::DropDelivery::noTarget);
        drop(*view, {wav});
        QVERIFY(noTarget.wait(5000));

        auto &coordinator = view->coordinator();
        // A save request is not given the pending drop: the replaced panel answers it, and the
        // files stay pending.
        QCOMPARE(coordinator.runOpenPanel(view->webView(), QWebEnginePage::FileSelectSave),
                 QStringList(saved));
        QCOMPARE(asked, QList<int>({int(QWebEnginePage::FileSelectSave)}));
        QVERIFY(drops.pendingDroppedFiles.has_value());
        QVERIFY(lines("drop").contains("runOpenPanel page=take%1 pending=1"));

        // An open request takes the pending drop: the dropped file comes back without the panel
        // being asked, and nothing is pending afterwards.
        QCOMPARE(coordinator.runOpenPanel(view->webView(), QWebEnginePage::FileSelectOpen),
                 QStringList(wav));
        QCOMPARE(asked.size(), 1);
        QVERIFY(!drops.pendingDroppedFiles);
    }

    void aPageThatNeverAsksIsClickedFourTimes()
    {
        auto [big, view] = oversizedDropOn(QStringLiteral("/pages/drop-zone"));
        web::DropDelivery &drops = view->coordinator().drops();
        QSignalSpy clicks(&drops, &web::DropDelivery::clicked);
        QElapsedTimer clock;
        clock.start();
        QList<qint64> clickedAt;
        connect(&drops, &web::DropDelivery::clicked, this,
                [&] { clickedAt.append(clock.elapsed()); });
        // The zone's click is stopped before the page's own handler, so the file input never opens
        // and the click is retried.
        run(*view, "document.getElementById('dropZone').addEventListener('click', function (e) {"
                   " e.stopImmediatePropagation(); }, true); true");
        drop(*view, {big}, windowPointOf(*view, "#dropZone"));
        QTRY_VERIFY_WITH_TIMEOUT(
            m_printed.contains("HANDLE panel never asked after 3 retries — injecting via page bridge"),
            15000);
        // The first click and three retries make four.
        QCOMPARE(clicks.size(), 4);
        // Each re-click starts 1.5 s after the previous click was over, and takes its own two
        // pauses before it is over in turn.
        for (qsizetype i = 1; i < clickedAt.size(); ++i)
            QVERIFY2(clickedAt[i] - clickedAt[i - 1] >=
                         web::DropDelivery::retryDelayMs + 2 * web::PageClick::pauseMs - 5,
                     qPrintable(QString::number(clickedAt[i] - clickedAt[i - 1])));
        QCOMPARE(m_printed.filter(QRegularExpression("^HANDLE retry [123]$")).size(), 3);
        QCOMPARE(lines("drop").filter(QRegularExpression("^click retry [123]$")).size(), 3);
        // Too large for the bridge as well: the files stay pending, nothing more is tried.
        QVERIFY(m_printed.contains("HANDLE bridge too large — leaving to click path"));
        // The file is too large for the bridge fallback as well, so it stays pending and no
        // further click comes.
        QVERIFY(drops.pendingDroppedFiles.has_value());
        QVERIFY(!clicks.wait(2000));

        // Forced to the bridge, such a drop is refused there at once and never clicked.
        m_printed.clear();
        // With forceBridgeDrop on, the bridge is tried first and refuses at once; no click
        // follows.
        core::UserDefaults::standard().setValue(QStringLiteral("forceBridgeDrop"), true);
        drop(*view, {big});
        QTRY_VERIFY(m_printed.contains("HANDLE bridge too large — leaving to click path"));
        QVERIFY(!clicks.wait(1000));
    }

    void draggingOverTheWebView_data()
    {
        // Drags reach the engine's input widget first; the view takes them from it.
        QTest::addColumn<bool>("viaInput");
        QTest::newRow("the view") << false;
        QTest::newRow("its input widget") << true;
    }

    void draggingOverTheWebView()
    {
        QFETCH(bool, viaInput);
        core::UserDefaults::standard().setValue(QStringLiteral("dropBridgeLog"), true);
        auto view = openTab(QStringLiteral("/correction"));
        DropRouter &router = DropRouter::shared();
        QSignalSpy targeted(&router, &DropRouter::dragTargetedChanged);
        const QString wav = writeFile(tempPath(QStringLiteral("drag.wav")), wavBytes(100));
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(wav)});
        // The page marks its file area with the "drag-over" class while a drag hovers over it.
        const auto marked = [&] {
            return run(*view, "document.querySelector('.file-input-area').classList"
                              ".contains('drag-over')")
                .toBool();
        };

        web::CaddoraWebView *webView = view->webView();
        QWidget *receiver = viaInput ? webView->focusProxy() : webView;
        QVERIFY(receiver);
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &files, Qt::LeftButton, {});
        QApplication::sendEvent(receiver, &enter);
        QVERIFY(enter.isAccepted());
        QVERIFY(router.dragTargeted());
        QTRY_VERIFY(marked());
        // The move offers copy or move and must settle on copy.
        QDragMoveEvent move(QPoint(120, 120), Qt::CopyAction | Qt::MoveAction, &files,
                            Qt::LeftButton, {});
        QApplication::sendEvent(receiver, &move);
        QVERIFY(move.isAccepted());
        QCOMPARE(move.dropAction(), Qt::CopyAction);
        QDragLeaveEvent leave;
        QApplication::sendEvent(receiver, &leave);
        QVERIFY(!router.dragTargeted());
        QTRY_VERIFY(!marked());
        // Two changes: one for entering, one for leaving.
        QCOMPARE(targeted.size(), 2);

        // A drop that carries no file ends the hover too, and goes nowhere.
        QApplication::sendEvent(receiver, &enter);
        QTRY_VERIFY(marked());
        QMimeData link;
        link.setUrls({QUrl("https://example.com/x.wav")});
        // A drop of web links carries no local file: it is refused, the hover ends, and nothing is
        // routed.
        QDropEvent noFiles(QPointF(100, 100), Qt::CopyAction, &link, Qt::LeftButton, {});
        QApplication::sendEvent(receiver, &noFiles);
        QVERIFY(!noFiles.isAccepted());
        QVERIFY(!router.dragTargeted());
        QTRY_VERIFY(!marked());
        QVERIFY(lines("drop").filter("handle files=").isEmpty());

        // A drop of a file routes it with the point in window coordinates.
        QApplication::sendEvent(receiver, &enter);
        QDropEvent dropped(QPointF(100, 100), Qt::CopyAction, &files, Qt::LeftButton, {});
        QApplication::sendEvent(receiver, &dropped);
        QVERIFY(dropped.isAccepted());
        // The logged point is in window coordinates, so when the focus proxy is the receiver the
        // offset between it and the window is included.
        const QPoint at = receiver->mapTo(webView->window(), QPoint(100, 100));
        QVERIFY(lines("drop").contains(
            QStringLiteral("performDragOperation files=1 point=%1,%2").arg(at.x()).arg(at.y())));
        QTRY_COMPARE_WITH_TIMEOUT(received("correction").size(), 1, loadTimeoutMs);
        // The non-file drop logs zero files and the file drop one; both still reach the handler.
        for (const char *line : {"WEBVIEW draggingEntered", "WEBVIEW draggingExited",
                                 "WEBVIEW performDragOperation files=0 handler=true",
                                 "WEBVIEW performDragOperation files=1 handler=true",
                                 "DROPHANDLER got 1 urls on correction, correction=true",
                                 "HANDLE files=1 page=correction clicking label"})
            QVERIFY2(m_printed.contains(QLatin1String(line)), line);

        // Hidden, the tab takes no drags at all.
        view->setActive(false);
        QDragEnterEvent hidden(QPoint(100, 100), Qt::CopyAction, &files, Qt::LeftButton, {});
        QApplication::sendEvent(receiver, &hidden);
        QVERIFY(!hidden.isAccepted());
        QVERIFY(!router.dragTargeted());
    }

    void theConnectKeySwitch()
    {
        auto &defaults = core::UserDefaults::standard();
        const auto field = [this](WebTabView &view) {
            return run(view, "document.getElementById('apiKey').value").toString();
        };
        // Only blanks: nothing typed, and the switch is looked at again at the next load.
        defaults.setValue(QStringLiteral("webConnectKey"), QStringLiteral(" \t "));
        auto view = openTab(QStringLiteral("/correction"));
        QCOMPARE(field(*view), QString());
        QVERIFY(!view->coordinator().didInjectWebConnectKey);

        const QString key = QStringLiteral("it's a \\ key");
        defaults.setValue(QStringLiteral("webConnectKey"), key);
        // The real key is typed on the next load into the #apiKey field, quote and backslash
        // unchanged; the service rejects it, which the page reports as "sign-in-failed".
        view->webView()->reload();
        QTRY_COMPARE_WITH_TIMEOUT(reports("correction", "sign-in-failed").size(), 1, loadTimeoutMs);
        QCOMPARE(field(*view), key);

        // Once per tab: a later load types nothing, even a key that would sign in.
        defaults.setValue(QStringLiteral("webConnectKey"),
                          service::StandInService::developmentKey());
        view->webView()->reload();
        QTRY_COMPARE_WITH_TIMEOUT(reports("correction", "loaded").size(), 3, loadTimeoutMs);
        QCOMPARE(field(*view), QString());
        QVERIFY(!m_store->session());
        QCOMPARE(reports("correction", "sign-in-failed").size(), 1);
    }

    void theChooseSwitch_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("mode");
        // "Folder" asks for a folder panel; any other value asks to open several files.
        QTest::newRow("Folder") << "Folder" << int(QWebEnginePage::FileSelectUploadFolder);
        QTest::newRow("anything else") << "yes" << int(QWebEnginePage::FileSelectOpenMultiple);
    }

    void theChooseSwitch()
    {
        QFETCH(QString, value);
        QFETCH(int, mode);
        const QString folder = tempPath(QStringLiteral("chosen"));
        const QString wav = writeFile(folder + QStringLiteral("/picked.wav"), wavBytes(300));
        core::UserDefaults::standard().setValue(QStringLiteral("clickChoose"), value);
        QList<int> asked;
        auto view = openTab(QStringLiteral("/correction"), true, [&](WebTabView &tab) {
            tab.coordinator().drops().setOpenPanel(
                [&](QWidget *, QWebEnginePage::FileSelectionMode selection) {
                    asked.append(int(selection));
                    // The folder answer is expanded, so the page still receives picked.wav.
                    return QStringList(selection == QWebEnginePage::FileSelectUploadFolder
                                           ? folder
                                           : wav);
                });
        });
        QTRY_COMPARE_WITH_TIMEOUT(asked, QList<int>({mode}), loadTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(received("correction").size(), 1, loadTimeoutMs);
        verifyReceived(received("correction").value("picked.wav"), wav, "correction", "input");
        // No drop is pending when the page asks, so the panel's own answer is used.
        QVERIFY(lines("drop").contains("runOpenPanel page=correction pending=0"));

        view->webView()->reload();
        QTRY_COMPARE_WITH_TIMEOUT(reports("correction", "loaded").size(), 2, loadTimeoutMs);
        // After a reload the panel is not asked again within a second.
        QVERIFY(!QTest::qWaitFor([&] { return asked.size() > 1; }, 1000));
    }

    void theProbes()
    {
        auto &defaults = core::UserDefaults::standard();
        // All four debug switches are on for both pages.
        for (const char *key : {"hitProbe", "queueProbe", "dropAreaDebug", "dropBridgeLog"})
            defaults.setValue(QLatin1String(key), true);
        auto bare = openTab(QStringLiteral("/pages/drop-none"));
        QTRY_VERIFY_WITH_TIMEOUT(m_printed.contains("HITPROBE droparea: element not found"),
                                 loadTimeoutMs);
        QVERIFY(m_printed.contains("DROPAREA not-found"));
        // A run's "midpage" line comes before its "droparea" line.
        const qsizetype midpage = m_printed.indexOf(QRegularExpression("^HITPROBE midpage: .*"));
        QVERIFY(midpage >= 0);
        // Within a run, the midpage probe is printed before the droparea probe.
        QVERIFY(midpage < m_printed.indexOf("HITPROBE droparea: element not found"));
        // The midpage line names the widgets from the web view up to the tab; both the web view
        // and the drop target view carry the [DROP] mark.
        QVERIFY(m_printed.at(midpage).contains("caddora::web::CaddoraWebView [DROP] <- "
                                               "caddora::web::WebDropTargetView [DROP] <- "
                                               "caddora::web::WebTabView"));
        QVERIFY(!m_printed.filter(QRegularExpression("^SUBVIEWS \\[.+\\]$")).isEmpty());
        // The drop-none page has no rows and no drop area.
        QTRY_VERIFY_WITH_TIMEOUT(m_printed.contains("STATUS Ready | rows=0 | no-drop"), 10000);
        bare.reset();

        m_printed.clear();
        auto view = openTab(QStringLiteral("/correction"));
        // The file area's centre, truncated like the logged page point, so that the regular
        // expression matches it exactly.
        const QVariantList area =
            run(*view, "var r = document.querySelector('.file-input-area').getBoundingClientRect();"
                       " [Math.trunc(r.left + r.width / 2), Math.trunc(r.top + r.height / 2)]")
                .toList();
        QCOMPARE(area.size(), 2);
        const QString page = QStringLiteral(" page %1,%2").arg(area.at(0).toInt()).arg(area.at(1).toInt());
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_printed.filter(QRegularExpression("^DROPAREA -?\\d+ -?\\d+" + page + "$"))
                 .isEmpty(),
            loadTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!m_printed.filter(QRegularExpression("^HITPROBE droparea: .*CaddoraWebView")).isEmpty(),
                                 loadTimeoutMs);
    }
};

CADDORA_TEST_WEB_MAIN(TestWebDrop)
#include "tst_webdrop.moc"
