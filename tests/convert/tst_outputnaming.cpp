// Moving a finished file to its name without replacing anything, on every kind of file system.
#include "ConvertTestSupport.h"
#include "TestSupport.h"

#include "OutputNaming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>

using namespace caddora;
namespace OutputNaming = convert::OutputNaming;

class TestOutputNaming : public QObject
{
    Q_OBJECT

    // The file system each row plays: the system's own, or one without links.
    static std::unique_ptr<test::FileSystemWithoutLinks> fileSystem(bool withoutLinks)
    {
        return withoutLinks ? std::make_unique<test::FileSystemWithoutLinks>() : nullptr;
    }

private Q_SLOTS:
    void moveWithoutReplacing_data()
    {
        QTest::addColumn<bool>("withoutLinks");
        QTest::newRow("no-replace rename") << false;
        QTest::newRow("reservation, without no-replace rename and hard links") << true;
    }

    void moveWithoutReplacing()
    {
        QFETCH(bool, withoutLinks);
        const auto system = fileSystem(withoutLinks);
        QTemporaryDir dir;
        const QString staged = dir.filePath(".caddora-tmp-take.wav");
        const QString destination = dir.filePath("take.wav");
        QVERIFY(test::writeAll(staged, "first"));
        const QFile::Permissions permissions = QFileInfo(staged).permissions();
        QCOMPARE(OutputNaming::moveWithoutReplacing(staged, destination), 0);
        QCOMPARE(test::readAll(destination), QByteArray("first"));
        QVERIFY(!QFile::exists(staged));
        // The file itself arrived, not the reservation it replaced.
        QCOMPARE(QFileInfo(destination).permissions(), permissions);

        // A taken name is refused and both files stay as they were.
        QVERIFY(test::writeAll(staged, "second"));
        QCOMPARE(OutputNaming::moveWithoutReplacing(staged, destination), EEXIST);
        QCOMPARE(test::readAll(destination), QByteArray("first"));
        QCOMPARE(test::readAll(staged), QByteArray("second"));

        // Free names move on past it; nothing is left behind but the two results.
        const OutputNaming::MoveOutcome moved =
            OutputNaming::moveToFreePath(staged, dir.path(), "take", ".wav");
        QCOMPARE(moved.path, std::make_optional(dir.filePath("take (1).wav")));
        QCOMPARE(test::readAll(*moved.path), QByteArray("second"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 QStringList({"take (1).wav", "take.wav"}));
    }

    // A failure that is not about missing support is the answer, and the reservation is gone.
    void aFolderThatTakesNothingKeepsNothing()
    {
        const test::FileSystemWithoutLinks system;
        QTemporaryDir dir;
        const QString staged = dir.filePath("staged.mov");
        QVERIFY(test::writeAll(staged, "clip"));
        const QString missingFolder = dir.filePath("gone/clip.mov");
        QCOMPARE(OutputNaming::moveWithoutReplacing(staged, missingFolder), ENOENT);
        // The rename over the reservation fails: a folder cannot replace a file.
        const QString folder = dir.filePath("folder");
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(OutputNaming::moveWithoutReplacing(folder, dir.filePath("clip.mov")), ENOTDIR);
        QVERIFY(!QFile::exists(dir.filePath("clip.mov")));
        QCOMPARE(test::readAll(staged), QByteArray("clip"));
    }
};

CADDORA_TEST_MAIN(TestOutputNaming)
#include "tst_outputnaming.moc"
