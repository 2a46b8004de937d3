/*
 * Exercises caddora::platform::unzip, which extracts an archive into an existing target folder,
 * returns 0 on success and a nonzero value otherwise, and fills the error text on failure. Each
 * test builds its archive with zipBytes in its own temporary folder and then checks the target's
 * contents: plain extraction with stored modes dropped, refusal of any entry that could land
 * outside the target with nothing extracted at all, failure on archives that cannot be read, and
 * an optional cap on the total extracted size.
 */
#include "ConvertTestSupport.h"
#include "TestSupport.h"

#include "Unzip.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using caddora::test::ZipEntry;
using Kind = ZipEntry::Kind;

// Lets a list of entries be a data column in the refusal test.
Q_DECLARE_METATYPE(QList<ZipEntry>)

class TestUnzip : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void extractsFilesAndFoldersWithoutTheirModes();
    void refusesEntriesThatCouldEscape_data();
    void refusesEntriesThatCouldEscape();
    void unreadableArchiveFails();
    void stopsAtTheSizeCap();
};

void TestUnzip::extractsFilesAndFoldersWithoutTheirModes()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("stems.zip"));
    QVERIFY(caddora::test::writeAll(
        archive,
        caddora::test::zipBytes({{QStringLiteral("stems/"), {}, Kind::Folder, {}, 0700},
                                 {QStringLiteral("stems/L.wav"), "left", Kind::File, {}, 04777},
                                 {QStringLiteral("./deep/er/R.wav"), "right"},
                                 {QStringLiteral("empty.txt"), {}}})));
    const QString target = dir.filePath(QStringLiteral("x"));
    QVERIFY(QDir().mkpath(target));

    QString error;
    QCOMPARE(caddora::platform::unzip(archive, target, &error), 0);

    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(caddora::test::readAll(target + QStringLiteral("/stems/L.wav")), QByteArray("left"));
    QCOMPARE(caddora::test::readAll(target + QStringLiteral("/deep/er/R.wav")),
             QByteArray("right"));
    QVERIFY(QFileInfo(target + QStringLiteral("/empty.txt")).isFile());
    struct stat info
    {
    };
    QCOMPARE(::stat(QFile::encodeName(target + QStringLiteral("/stems/L.wav")).constData(), &info),
             0);
    // 07111 masks the set-uid, set-gid and sticky bits plus all execute bits; none may survive
    // extraction from the stored 04777.
    QCOMPARE(info.st_mode & 07111, mode_t(0)); // neither set-id nor executable, as stored
}

void TestUnzip::refusesEntriesThatCouldEscape_data()
{
    QTest::addColumn<QList<ZipEntry>>("entries");

    QTest::newRow("parent folder") << QList<ZipEntry>{{QStringLiteral("../evil"), "x"}};
    QTest::newRow("parent folder inside the path")
        << QList<ZipEntry>{{QStringLiteral("a/../../evil"), "x"}};
    QTest::newRow("absolute path") << QList<ZipEntry>{{QStringLiteral("/tmp/evil"), "x"}};
    QTest::newRow("symbolic link") << QList<ZipEntry>{
        {QStringLiteral("ffmpeg"), {}, Kind::Symlink, QStringLiteral("/usr/bin/ffmpeg")}};
    QTest::newRow("link, then a file through it")
        << QList<ZipEntry>{{QStringLiteral("up"), {}, Kind::Symlink, QStringLiteral("..")},
                           {QStringLiteral("up/evil"), "x"}};
}

void TestUnzip::refusesEntriesThatCouldEscape()
{
    QFETCH(QList<ZipEntry>, entries);
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("bad.zip"));
    const QByteArray bytes = caddora::test::zipBytes(entries);
    QVERIFY(!bytes.isEmpty());
    QVERIFY(caddora::test::writeAll(archive, bytes));
    // The target sits one folder down, so an entry climbing one level would land at inner/evil,
    // which is checked below.
    const QString target = dir.filePath(QStringLiteral("inner/x"));
    QVERIFY(QDir().mkpath(target));

    QString error;
    QVERIFY(caddora::platform::unzip(archive, target, &error) != 0);

    QVERIFY(!error.isEmpty());
    // The target stays completely empty, so extraction is refused before any entry is written,
    // link entries included.
    QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                    QDir::NoDotAndDotDot),
             QStringList());
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("inner/evil"))));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/evil")));
}

void TestUnzip::unreadableArchiveFails()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("x"));
    QVERIFY(QDir().mkpath(target));
    const QString garbage = dir.filePath(QStringLiteral("garbage.zip"));
    // Three failing inputs: 4096 bytes that are no archive, the first half of a valid archive, and
    // a path that does not exist.
    QVERIFY(caddora::test::writeAll(garbage, QByteArray(4096, 'z')));
    const QByteArray good =
        caddora::test::zipBytes({{QStringLiteral("a.wav"), QByteArray(5000, 'a')}});
    const QString truncated = dir.filePath(QStringLiteral("truncated.zip"));
    QVERIFY(caddora::test::writeAll(truncated, good.left(good.size() / 2)));

    for (const QString &archive :
         {garbage, truncated, dir.filePath(QStringLiteral("missing.zip"))}) {
        QString error;
        QVERIFY2(caddora::platform::unzip(archive, target, &error) != 0, qPrintable(archive));
        QVERIFY(!error.isEmpty());
    }
}

qint64 extractedBytes(const QString &folder)
{
    qint64 total = 0;
    // Counts only files directly in the folder, which is enough here because both entries are
    // top-level.
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        total += info.size();
    return total;
}

void TestUnzip::stopsAtTheSizeCap()
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("bomb.zip"));
    // Zeros pack to almost nothing: 2 MiB of contents in a few KiB of archive.
    QVERIFY(caddora::test::writeAll(
        archive, caddora::test::zipBytes({{QStringLiteral("a.bin"), QByteArray(40 * 1024, 0)},
                                          {QStringLiteral("b.bin"), QByteArray(2048 * 1024, 0)}})));
    QVERIFY(QFileInfo(archive).size() < 64 * 1024);
    const QString capped = dir.filePath(QStringLiteral("capped"));
    const QString exact = dir.filePath(QStringLiteral("exact"));
    QVERIFY(QDir().mkpath(capped) && QDir().mkpath(exact));

    QString error;
    // A 256 KiB cap admits a.bin (40 KiB) but not b.bin (2048 KiB), so the call fails with a fixed
    // message.
    QVERIFY(caddora::platform::unzip(archive, capped, &error, 256 * 1024) != 0);
    QCOMPARE(error, QStringLiteral("contents larger than the size limit refused"));
    // Whatever was written before the stop stays within the cap.
    QVERIFY(extractedBytes(capped) <= 256 * 1024);

    // A cap equal to the exact total, 2088 KiB, succeeds: contents at the limit are allowed.
    QCOMPARE(caddora::platform::unzip(archive, exact, &error, (40 + 2048) * 1024), 0);
    QCOMPARE(extractedBytes(exact), qint64(40 + 2048) * 1024);
}

CADDORA_TEST_MAIN(TestUnzip)
#include "tst_unzip.moc"
