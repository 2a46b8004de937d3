/*
 * Qt Test cases for how an ffmpeg binary is chosen, checked and installed. A user override in
 * UserDefaults wins when it names an executable file. Otherwise an executable copy in the tools
 * folder is found ahead of the system binary. The tests also cover PATH search, reading a version
 * line from a running binary, checksum text parsing, and adopting a chosen binary into the tools
 * folder. init resets user defaults and installs a hook that fails on a process destroyed while
 * running, and cleanup deletes the tools folder so an installed copy never carries into the next
 * test. Adoption tests compare snapshots of the folder before and after, to prove that failed or
 * no-op adoptions leave it untouched.
 */
#include "ConvertTestSupport.h"
#include "TestSupport.h"

#include "CaddoraError.h"
#include "FFmpegLocator.h"
#include "Preferences.h"

#include "FileError.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <atomic>
#include <chrono>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace caddora::convert;
using caddora::core::UserDefaults;
using caddora::test::fakeFFmpeg;
using caddora::test::FakeFFmpegSetup;

using OptionalText = std::optional<QString>;
// Registers std::optional<QString> with the meta-type system so it can serve as a QTest data
// column and be compared by QCOMPARE.
Q_DECLARE_METATYPE(OptionalText)

namespace {

// Text the fake prints for -version in the adoption and version tests; successful checks must
// report exactly this line back.
const QByteArray versionLine = "ffmpeg version 5.1-fake Copyright (c) the developers";

// The fixed path an adopted binary ends up at, which tests compare adoptBinary's result against.
QString installed()
{
    return FFmpegLocator::toolsDir() + QStringLiteral("/ffmpeg");
}

// Names, sizes, inodes and digests of everything in the tools folder.
QStringList snapshotOfToolsDir()
{
    QStringList entries;
    // The tools folder may be absent, in which case the list is simply empty.
    const QDir dir(FFmpegLocator::toolsDir());
    // Hidden and System entries are included so dotfiles, leftovers and dangling links also show
    // up, and name order makes two snapshots comparable as plain lists.
    for (const QFileInfo &entry : dir.entryInfoList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        // Zero-initialised, so an entry whose lstat fails is recorded with zero inode and mode.
        struct stat info
        {
        };
        ::lstat(QFile::encodeName(entry.filePath()).constData(), &info);
        // Each entry reads "name inode mode digest", for example "ffmpeg 1234 100755 <64 hex
        // digits>"; a new inode exposes a replaced file even when its bytes are identical.
        entries << QStringLiteral("%1 %2 %3 %4")
                       .arg(entry.fileName(), QString::number(info.st_ino),
                            QString::number(info.st_mode, 8),
                            QString::fromLatin1(caddora::test::sha256Hex(
                                caddora::test::readAll(entry.filePath()))));
    }
    return entries;
}

// A copy of the fake under a name of its own (a text file, not executable, when asked).
QString writeProgram(const QString &path, bool executable = true)
{
    // QFile::copy does not overwrite an existing target, so callers that reuse a path remove the
    // old file first.
    QFile::copy(fakeFFmpeg(), path);
    // Only owner bits are set; the non-executable variant lets tests check that files without the
    // execute bit are passed over.
    QFile::setPermissions(path, executable ? QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner
                                           : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

// Scope guard that saves PATH on construction and restores it on destruction, so a test can change
// PATH freely.
class PathVariable
{
public:
    PathVariable()
        : m_saved(qgetenv("PATH"))
        , m_wasSet(qEnvironmentVariableIsSet("PATH"))
    {}
    ~PathVariable()
    {
        // Unset and empty PATH are different cases in findInPATH, so a PATH that was unset is
        // unset again rather than written back as empty.
        if (m_wasSet)
            qputenv("PATH", m_saved);
        else
            qunsetenv("PATH");
    }

private:
    QByteArray m_saved;
    bool m_wasSet;
};

} // namespace

class TestFFmpegLocator : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void effectiveFFmpegOverride_data();
    void effectiveFFmpegOverride();
    void installedCopyIsFoundFirst();
    void findInPATH_data();
    void findInPATH();

    void exportLocation_data();
    void exportLocation();
    void exportLocationRawValues();

    void parseChecksum_data();
    void parseChecksum();
    void isSameFile();

    void version_data();
    void version();
    void versionOfAHungBinaryTimesOut();

    void adoptionInstallsAnExecutableCopy();
    void adoptingTheInstalledBinaryChangesNothing();
    void failedAdoptionLeavesTheFolderAsItWas_data();
    void failedAdoptionLeavesTheFolderAsItWas();
    void replacementNeverLeavesTheFolderWithoutFFmpeg();

private:
    // One temporary folder shared by all data functions and tests of this object; fixtures written
    // here persist across rows until the object is destroyed.
    QTemporaryDir m_dir;
};

void TestFFmpegLocator::init()
{
    caddora::test::resetUserDefaults();
    caddora::test::failWhenProcessDestroyedRunning();
}

void TestFFmpegLocator::cleanup()
{
    // Without this, an executable copy installed by one test would be found first by locatedFFmpeg
    // in the next.
    QDir(FFmpegLocator::toolsDir()).removeRecursively();
}

void TestFFmpegLocator::effectiveFFmpegOverride_data()
{
    QTest::addColumn<QString>("override");
    QTest::addColumn<QString>("expected"); // empty: the located ffmpeg

    const QString fake = m_dir.filePath(QStringLiteral("chosen-ffmpeg"));
    writeProgram(fake);
    const QString plain = writeProgram(m_dir.filePath(QStringLiteral("not-executable")), false);
    // Trimming covers blanks, tabs and U+3000 but not a newline, so an override ending in a line
    // break is rejected and the located ffmpeg is used, just as for a folder, a non-executable
    // file, a missing path or a blank value.
    QTest::newRow("blanks and tabs trimmed")
        << (QStringLiteral(" \t") + fake + QStringLiteral("\t ")) << fake;
    QTest::newRow("ideographic space trimmed") << (fake + QStringLiteral("\u3000")) << fake;
    QTest::newRow("line break is not trimmed") << (fake + u'\n') << QString();
    QTest::newRow("folder") << m_dir.path() << QString();
    QTest::newRow("not executable") << plain << QString();
    QTest::newRow("missing") << m_dir.filePath(QStringLiteral("missing")) << QString();
    QTest::newRow("blank") << QStringLiteral("  ") << QString();
}

void TestFFmpegLocator::effectiveFFmpegOverride()
{
    QFETCH(QString, override);
    QFETCH(QString, expected);
    // effectiveFFmpeg reads the override from this key.
    UserDefaults::standard().setValue(QStringLiteral("ffmpegPathOverride"), override);

    const OptionalText effective = Preferences::effectiveFFmpeg();

    // An empty expected value means the override was rejected and the result must equal whatever
    // locatedFFmpeg returns.
    QCOMPARE(effective,
             expected.isEmpty() ? FFmpegLocator::locatedFFmpeg() : OptionalText(expected));
    QVERIFY(effective.has_value()); // this machine has Debian's ffmpeg
}

void TestFFmpegLocator::installedCopyIsFoundFirst()
{
    // The tools folder was removed by cleanup, so the system binary is found.
    QCOMPARE(FFmpegLocator::locatedFFmpeg(), OptionalText(QStringLiteral("/usr/bin/ffmpeg")));
    QVERIFY(QDir().mkpath(FFmpegLocator::toolsDir()));
    // A non-executable installed copy is ignored and the system binary still wins.
    writeProgram(installed(), false);
    QCOMPARE(FFmpegLocator::locatedFFmpeg(), OptionalText(QStringLiteral("/usr/bin/ffmpeg")));

    // Removed first because writeProgram's copy does not overwrite.
    QFile::remove(installed());
    writeProgram(installed());
    QCOMPARE(FFmpegLocator::locatedFFmpeg(), OptionalText(installed()));
    // With no override stored (init reset the defaults), the installed copy is also the effective
    // one.
    QCOMPARE(Preferences::effectiveFFmpeg(), OptionalText(installed()));
}

void TestFFmpegLocator::findInPATH_data()
{
    QTest::addColumn<QByteArray>("path"); // "-" for no PATH at all
    QTest::addColumn<OptionalText>("expected");

    QDir dir(m_dir.path());
    // rel/bin is used as a relative PATH entry, resolved against the working directory the test
    // sets to m_dir.
    for (const char *folder : {"a", "b", "c", "rel/bin"})
        dir.mkpath(QLatin1String(folder));
    // a holds a non-executable tool, while b, c and rel/bin hold executable ones, so the order of
    // PATH entries decides which is found.
    writeProgram(dir.filePath(QStringLiteral("a/tool")), false);
    writeProgram(dir.filePath(QStringLiteral("b/tool")));
    writeProgram(dir.filePath(QStringLiteral("c/tool")));
    writeProgram(dir.filePath(QStringLiteral("rel/bin/tool")));
    const QByteArray a = QFile::encodeName(dir.filePath(QStringLiteral("a")));
    const QByteArray b = QFile::encodeName(dir.filePath(QStringLiteral("b")));
    const QByteArray c = QFile::encodeName(dir.filePath(QStringLiteral("c")));

    // Leading, doubled and trailing colons are skipped; a is passed over for lacking the execute
    // bit, so c, listed before b, is returned.
    QTest::newRow("empty pieces add nothing, order kept")
        << (":" + a + "::" + c + "::" + b + ":")
        << OptionalText(QString::fromLocal8Bit(c + "/tool"));
    QTest::newRow("non-executable skipped")
        << (a + ":" + b) << OptionalText(QString::fromLocal8Bit(b + "/tool"));
    // The result keeps the relative form rather than being made absolute.
    QTest::newRow("relative piece stays relative")
        << QByteArray("rel/bin") << OptionalText(QStringLiteral("rel/bin/tool"));
    // a only holds a non-executable tool, so nothing is found.
    QTest::newRow("not found") << a << OptionalText();
    QTest::newRow("empty PATH") << QByteArray() << OptionalText();
    QTest::newRow("no PATH") << QByteArray("-") << OptionalText();
}

void TestFFmpegLocator::findInPATH()
{
    QFETCH(QByteArray, path);
    QFETCH(OptionalText, expected);
    // Declared before PATH is changed so the destructor restores it even if a QCOMPARE returns
    // early.
    PathVariable restore;
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
    if (path == "-")
        qunsetenv("PATH");
    else
        qputenv("PATH", path);

    const OptionalText found = FFmpegLocator::findInPATH(QStringLiteral("tool"));

    // The directory is restored before QCOMPARE because a failing comparison returns from the test
    // and would skip it.
    QDir::setCurrent(cwd);
    QCOMPARE(found, expected);
}

void TestFFmpegLocator::exportLocation_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<ExportLocation>("expected");

    // A missing value, a value in the wrong letter case or an unknown value all fall back to
    // sameAsSource; only the exact raw string selects customFolder.
    QTest::newRow("absent") << QVariant() << ExportLocation::sameAsSource;
    QTest::newRow("customFolder") << QVariant(QStringLiteral("customFolder"))
                                  << ExportLocation::customFolder;
    QTest::newRow("other letter case")
        << QVariant(QStringLiteral("CustomFolder")) << ExportLocation::sameAsSource;
    QTest::newRow("sameAsSource") << QVariant(QStringLiteral("sameAsSource"))
                                  << ExportLocation::sameAsSource;
    QTest::newRow("anything else")
        << QVariant(QStringLiteral("desktop")) << ExportLocation::sameAsSource;
}

void TestFFmpegLocator::exportLocation()
{
    QFETCH(QVariant, stored);
    QFETCH(ExportLocation, expected);
    // An invalid QVariant row stores nothing, so the key stays absent after init's reset.
    if (stored.isValid())
        UserDefaults::standard().setValue(QStringLiteral("exportLocation"), stored);
    QCOMPARE(Preferences::exportLocation(), expected);
}

void TestFFmpegLocator::exportLocationRawValues()
{
    // Each location must round-trip through rawValue and back; an unknown raw string gives nullopt
    // here, unlike Preferences::exportLocation, which falls back to sameAsSource.
    QCOMPARE(allExportLocations.size(), size_t(2));
    QCOMPARE(allExportLocations[0], ExportLocation::sameAsSource);
    for (const ExportLocation location : allExportLocations)
        QCOMPARE(exportLocationFromRawValue(rawValue(location)), std::optional(location));
    QCOMPARE(rawValue(ExportLocation::customFolder), QStringLiteral("customFolder"));
    QCOMPARE(exportLocationFromRawValue(QStringLiteral("samesource")), std::nullopt);
}

void TestFFmpegLocator::parseChecksum_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QString digest =
        QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
    // The digest is matched case-insensitively and returned in lower case, and it is taken from
    // whitespace-separated text such as a name after it.
    QTest::newRow("upper case with a file name")
        << (digest.toUpper() + QStringLiteral("  ffmpeg.zip\n")) << digest;
    QTest::newRow("digest alone") << digest << digest;
    // A 63-digit word and a word with a letter beyond f are rejected, and the next valid word is
    // returned; a 128-digit word is returned whole, not split.
    QTest::newRow("63 digits, then 64") << (digest.left(63) + u' ' + digest) << digest;
    QTest::newRow("a letter beyond f") << (QStringLiteral("g") + digest.mid(1)) << QString();
    QTest::newRow("a letter beyond f, then a digest")
        << (QStringLiteral("g") + digest.mid(1) + QStringLiteral("\t") + digest) << digest;
    QTest::newRow("128 digits whole") << (digest + digest) << (digest + digest);
    // U+2003 and U+00A0 separate words just as ASCII blanks do.
    QTest::newRow("Unicode spacing separates")
        << (QStringLiteral("x\u2003") + digest + QStringLiteral("\u00A0y")) << digest;
    // No digest found yields an empty string rather than an error.
    QTest::newRow("empty") << QString() << QString();
}

void TestFFmpegLocator::parseChecksum()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(FFmpegLocator::parseChecksum(text), expected);
}

void TestFFmpegLocator::isSameFile()
{
    QDir dir(m_dir.path());
    dir.mkpath(QStringLiteral("same"));
    const QString file = dir.filePath(QStringLiteral("same/one"));
    const QString other = dir.filePath(QStringLiteral("same/two"));
    QVERIFY(caddora::test::writeAll(file, "x"));
    QVERIFY(caddora::test::writeAll(other, "x"));
    const QString hardLink = dir.filePath(QStringLiteral("same/hard"));
    // POSIX link is used because QFile only creates symbolic links.
    QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(hardLink).constData()),
             0);
    const QString symLink = dir.filePath(QStringLiteral("same/soft"));
    QVERIFY(QFile::link(file, symLink));

    // A path with "." and "x/.." segments, a hard link and a symlink all count as the same file,
    // while a distinct file with equal bytes or a missing path do not.
    QVERIFY(FFmpegLocator::isSameFile(file, dir.filePath(QStringLiteral("same/./x/../one"))));
    QVERIFY(FFmpegLocator::isSameFile(hardLink, file));
    QVERIFY(FFmpegLocator::isSameFile(file, symLink));
    QVERIFY(!FFmpegLocator::isSameFile(file, other));
    QVERIFY(!FFmpegLocator::isSameFile(file, dir.filePath(QStringLiteral("same/missing"))));
}

void TestFFmpegLocator::version_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("status");
    QTest::addColumn<OptionalText>("expected");

    // A leading empty line is skipped, and the first line with text is returned with its spaces
    // kept.
    QTest::newRow("first line, untrimmed")
        << QByteArray("\n ffmpeg version 7 \nbuilt with gcc\n") << 0
        << OptionalText(QStringLiteral(" ffmpeg version 7 "));
    // The output after the first line exceeds what a pipe holds, so the reader must keep draining
    // or the child would block before exiting.
    QTest::newRow("more than a pipe holds") << (versionLine + '\n' + QByteArray(300000, 'x')) << 0
                                            << OptionalText(QString::fromLatin1(versionLine));
    // A non-zero exit, no output or bytes that are not valid UTF-8 all give no version.
    QTest::newRow("non-zero exit") << versionLine << 1 << OptionalText();
    QTest::newRow("prints nothing") << QByteArray() << 0 << OptionalText();
    QTest::newRow("not UTF-8") << QByteArray("ffmpeg \xff\n") << 0 << OptionalText();
}

void TestFFmpegLocator::version()
{
    QFETCH(QByteArray, output);
    QFETCH(int, status);
    QFETCH(OptionalText, expected);
    FakeFFmpegSetup fake;
    // The fake is scripted through this setup object: what it prints, its exit status, and whether
    // it hangs.
    fake.stdoutText(output).exitStatus(status);

    QCOMPARE(QCoro::waitFor(FFmpegLocator::version(fakeFFmpeg())), expected);
    // -version must be the only argument passed.
    QCOMPARE(fake.loggedRuns(), QStringList{QStringLiteral("-version")});
    // A binary that does not exist gives no version rather than an exception.
    QCOMPARE(QCoro::waitFor(FFmpegLocator::version(m_dir.filePath(QStringLiteral("missing")))),
             OptionalText());
}

void TestFFmpegLocator::versionOfAHungBinaryTimesOut()
{
    FakeFFmpegSetup fake;
    // The fake ignores terminate and sleeps 30 seconds, so ending it within the 300 ms timeout
    // cannot rely on a terminate request alone.
    fake.stdoutText(versionLine + '\n').ignoreTerminate().sleepMs(30000);
    const auto started = std::chrono::steady_clock::now();

    QCOMPARE(QCoro::waitFor(FFmpegLocator::version(fakeFFmpeg(), std::chrono::milliseconds(300))),
             OptionalText());
    // Ten seconds is a wide bound that still shows the 30-second sleep was cut short.
    QVERIFY(std::chrono::steady_clock::now() - started < std::chrono::seconds(10));
}

void TestFFmpegLocator::adoptionInstallsAnExecutableCopy()
{
    FakeFFmpegSetup fake;
    fake.stdoutText(versionLine);
    const QString source = writeProgram(m_dir.filePath(QStringLiteral("downloaded")));
    // The source has no write permission for its owner, yet it must still be copied in.
    QFile::setPermissions(source, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QVERIFY(QDir().mkpath(FFmpegLocator::toolsDir()));
    // A stale binary and a leftover ffmpeg.previous must both be gone after adoption, leaving only
    // ffmpeg.
    QVERIFY(caddora::test::writeAll(installed(), "old binary"));
    QVERIFY(caddora::test::writeAll(FFmpegLocator::toolsDir() + QStringLiteral("/ffmpeg.previous"),
                                    "leftover"));

    QCOMPARE(caddora::test::await(FFmpegLocator::adoptBinary(source)), installed());

    QCOMPARE(QDir(FFmpegLocator::toolsDir())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("ffmpeg")});
    QCOMPARE(caddora::test::readAll(installed()), caddora::test::readAll(fakeFFmpeg()));
    struct stat info
    {
    };
    QCOMPARE(::stat(QFile::encodeName(installed()).constData(), &info), 0);
    // Masking with 07777 drops the file-type bits so only the permission bits, exactly 0755, are
    // compared.
    QCOMPARE(info.st_mode & 07777, mode_t(0755));
    // The source must still exist afterwards, so it was copied and not moved.
    QVERIFY2(QFileInfo::exists(source), "the source is copied, never moved");
    QCOMPARE(QCoro::waitFor(FFmpegLocator::version(installed())),
             OptionalText(QString::fromLatin1(versionLine)));
}

void TestFFmpegLocator::adoptingTheInstalledBinaryChangesNothing()
{
    FakeFFmpegSetup fake;
    QVERIFY(QDir().mkpath(FFmpegLocator::toolsDir()));
    writeProgram(installed());
    const QString hardLink = m_dir.filePath(QStringLiteral("hard-link"));
    // link fails when the target exists, and m_dir outlives a single test.
    QFile::remove(hardLink);
    QCOMPARE(
        ::link(QFile::encodeName(installed()).constData(), QFile::encodeName(hardLink).constData()),
        0);
    const QStringList before = snapshotOfToolsDir();

    // Adopting the installed file, or a hard link to it, returns the installed path without
    // running -version; the snapshot, which includes inodes, proves nothing was rewritten.
    QCOMPARE(caddora::test::await(FFmpegLocator::adoptBinary(installed())), installed());
    QCOMPARE(caddora::test::await(FFmpegLocator::adoptBinary(hardLink)), installed());

    QCOMPARE(snapshotOfToolsDir(), before);
    QVERIFY2(fake.loggedRuns().isEmpty(), "no version check for the installed binary itself");
}

void TestFFmpegLocator::failedAdoptionLeavesTheFolderAsItWas_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("code"); // 12, or 0 for a file error

    QTest::newRow("-version exits non-zero") << "exit" << 12;
    QTest::newRow("-version prints nothing") << "silent" << 12;
    QTest::newRow("source missing") << "missing" << 0;
    QTest::newRow("source is a folder") << "folder" << 0;
    QTest::newRow("final move fails") << "blocked" << 0;
}

void TestFFmpegLocator::failedAdoptionLeavesTheFolderAsItWas()
{
    QFETCH(QString, failure);
    QFETCH(int, code);
    FakeFFmpegSetup fake;
    // The fake exits 1 only in the "exit" case and prints nothing only in the "silent" case;
    // otherwise the version check passes and the failure has to come from the source path or the
    // final move.
    fake.stdoutText(failure == QLatin1String("silent") ? QByteArray() : versionLine)
        .exitStatus(failure == QLatin1String("exit") ? 1 : 0);
    QVERIFY(QDir().mkpath(FFmpegLocator::toolsDir()));
    // An executable candidate is written first, then swapped for a missing path or for m_dir
    // itself in those cases.
    QString source = writeProgram(m_dir.filePath(QStringLiteral("candidate-") + failure));
    if (failure == QLatin1String("missing"))
        source = m_dir.filePath(QStringLiteral("missing"));
    if (failure == QLatin1String("folder"))
        source = m_dir.path();
    if (failure == QLatin1String("blocked")) // a non-empty folder cannot be replaced by a file
        QVERIFY(QDir().mkpath(installed() + QStringLiteral("/inside")));
    else
        QVERIFY(caddora::test::writeAll(installed(), "old binary"));
    const QStringList before = snapshotOfToolsDir();

    // -1 stays only if nothing is thrown; a CaddoraError reports its own code, and a FileError is
    // recorded as 0.
    int caughtCode = -1;
    QString message;
    try {
        caddora::test::await(FFmpegLocator::adoptBinary(source));
    } catch (const CaddoraError &error) {
        caughtCode = error.code();
        message = error.message();
    } catch (const caddora::core::FileError &error) {
        caughtCode = 0;
        message = error.message();
    }

    QCOMPARE(caughtCode, code);
    if (code == 12)
        QCOMPARE(message, QStringLiteral("The chosen binary is not a working ffmpeg."));
    QVERIFY(!message.isEmpty());
    // Equal snapshots mean the old binary survived untouched and no temporary or backup file was
    // left behind.
    QCOMPARE(snapshotOfToolsDir(), before);
}

void TestFFmpegLocator::replacementNeverLeavesTheFolderWithoutFFmpeg()
{
    FakeFFmpegSetup fake;
    fake.stdoutText(versionLine);
    const QString source = writeProgram(m_dir.filePath(QStringLiteral("replacement")));
    // A first adoption makes sure an installed binary exists before the watcher starts.
    QCOMPARE(caddora::test::await(FFmpegLocator::adoptBinary(source)), installed());

    // Atomics because the watcher thread reads the flag and bumps the counter while the main
    // thread runs the adoptions.
    std::atomic<bool> watching{true};
    std::atomic<int> missing{0};
    const QByteArray watched = QFile::encodeName(installed());
    // Busy-polls the installed path for as long as the ten replacements run; any moment the path
    // is absent is counted.
    std::thread watcher([&] {
        while (watching)
            if (::access(watched.constData(), F_OK) != 0)
                ++missing;
    });
    for (int i = 0; i < 10; ++i)
        caddora::test::await(FFmpegLocator::adoptBinary(source));
    watching = false;
    watcher.join();

    // Zero means the path was never seen missing, so each replacement puts the new file in place
    // without first deleting the old one.
    QCOMPARE(missing.load(), 0);
}

CADDORA_TEST_MAIN(TestFFmpegLocator)
#include "tst_ffmpeglocator.moc"
