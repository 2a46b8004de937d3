/*
 * Tests MediaScanner::collect against a fresh temporary folder for each test. Each case creates
 * empty files and folders under that root and passes the absolute paths of the dropped items with
 * a matching set and a rejected set. It then compares the returned list, in order, with the
 * expected absolute paths. The data-driven collect rows cover ordering, clutter and __MACOSX
 * skipping, extension case, the three filter kinds, duplicates, deleted inputs and hidden entries;
 * the other tests cover large sorts, symbolic links and unreadable folders. init must run first in
 * every test, because create, link and absolute all build on m_root.
 */
#include "MediaScanner.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace caddora::core;

namespace {

// The filters the callers use, by name: `matching` and `rejected` of one call.
struct Filter
{
    // std::nullopt means no matching set at all, which differs from an empty set: an empty set
    // (the "nothing" filter) passes no file.
    std::optional<QSet<QString>> matching;
    QSet<QString> rejected;
};

// Any name not listed here, such as "not junk", gives no matching set and rejects the junk
// extensions instead.
Filter filterNamed(const QString &name)
{
    if (name == QLatin1String("audio"))
        return {MediaScanner::audioExtensions(), {}};
    if (name == QLatin1String("media"))
        return {MediaScanner::mediaExtensions(), {}};
    if (name == QLatin1String("nothing"))
        return {QSet<QString>(), {}};
    return {std::nullopt, MediaScanner::anythingJunkExtensions()}; // "not junk"
}

// Root reads every folder whatever its mode. Drop that privilege for one thread (capabilities
// are per thread on Linux) so that an unreadable folder is unreadable to the scan.
bool dropDiscretionaryAccessOverride()
{
    // A process that is not root has no override to drop, so it counts as already restricted.
    if (::geteuid() != 0)
        return true;
    // A version 3 header with pid 0 addresses the calling thread only.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // capget fills the effective, permitted and inheritable words, so capset below writes them
    // back unchanged apart from the two cleared bits.
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    // Both capabilities are numbered below 32, so they live in the first word; only the effective
    // set is cleared.
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

class TestMediaScanner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test, so each test gets its own empty root folder; resetting the pointer
    // deletes the previous temporary folder.
    void init()
    {
        caddora::test::resetUserDefaults();
        m_root.reset(new QTemporaryDir);
        QVERIFY(m_root->isValid());
    }

    void collect_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");

        // The expected order a, B2, b10 shows a case-insensitive comparison where 2 sorts before
        // 10 by value; .DS_Store and ._a.wav never appear.
        QTest::newRow("file manager order, clutter skipped")
            << QStringList{"Takes/b10.wav", "Takes/B2.wav", "Takes/a.wav", "Takes/.DS_Store",
                           "Takes/._a.wav"}
            << QStringList{"Takes"} << "audio"
            << QStringList{"Takes/a.wav", "Takes/B2.wav", "Takes/b10.wav"};
        // __MACOSX is skipped at any depth of the walk, including the one nested under Stems.
        QTest::newRow("expanded ZIP dropped whole: nothing from __MACOSX")
            << QStringList{"Unzipped/Stems/L.wav", "Unzipped/Stems/R.wav",
                           "Unzipped/__MACOSX/Stems/._L.wav", "Unzipped/__MACOSX/Stems/L.wav",
                           "Unzipped/Stems/__MACOSX/C.wav"}
            << QStringList{"Unzipped"} << "media"
            << QStringList{"Unzipped/Stems/L.wav", "Unzipped/Stems/R.wav"};
        // Even when the dropped folder itself lies inside __MACOSX, it gives nothing.
        QTest::newRow("folder dropped from inside __MACOSX")
            << QStringList{"Unzipped/__MACOSX/Stems/L.wav"}
            << QStringList{"Unzipped/__MACOSX/Stems"} << "media" << QStringList{};
        // Clip.MOV is dropped directly and Reel is walked; still.PNG is missing from the expected
        // list, so PNG is not in the media set.
        QTest::newRow("extension lower-cased, top level and walked")
            << QStringList{"Clip.MOV", "Reel/Shot.Mp4", "Reel/still.PNG"}
            << QStringList{"Clip.MOV", "Reel"} << "media"
            << QStringList{"Clip.MOV", "Reel/Shot.Mp4"};
        // Without a matching set, README passes and notes.TXT falls to the junk rejection; the
        // result is sorted by file name regardless of case.
        QTest::newRow("no extension passes without matching")
            << QStringList{"Drop/README", "Drop/take.wav", "Drop/notes.TXT", "Drop/odd.xyz"}
            << QStringList{"Drop"} << "not junk"
            << QStringList{"Drop/odd.xyz", "Drop/README", "Drop/take.wav"};
        // README is both dropped on its own and found in the walk, and is refused both times;
        // "trailing." has an empty extension and fails as well.
        QTest::newRow("no extension fails any matching")
            << QStringList{"Drop/README", "Drop/take.wav", "Drop/trailing."}
            << QStringList{"Drop", "Drop/README"} << "audio" << QStringList{"Drop/take.wav"};
        // The same file dropped on its own and through its folder still fails the empty set.
        QTest::newRow("empty matching passes nothing")
            << QStringList{"Drop/take.wav"} << QStringList{"Drop", "Drop/take.wav"} << "nothing"
            << QStringList{};
        // The same path dropped twice comes back only once.
        QTest::newRow("same file twice comes back once")
            << QStringList{"a.wav"} << QStringList{"a.wav", "a.wav"} << "audio"
            << QStringList{"a.wav"};
        // "take.wav" and "Take.wav" compare equal, so the stable sort keeps collection order:
        // X/take.wav stays first only when its first occurrence (alone) is the one kept.
        QTest::newRow("alone and in its folder: first place wins")
            << QStringList{"X/take.wav", "Y/Take.wav"} << QStringList{"X/take.wav", "Y", "X"}
            << "audio" << QStringList{"X/take.wav", "Y/Take.wav"};
        // A missing top-level path is still returned when its name passes the filter, here because
        // of .wav.
        QTest::newRow("deleted top-level file still returned")
            << QStringList{} << QStringList{"Gone/take.wav"} << "audio"
            << QStringList{"Gone/take.wav"};
        // A missing folder is judged by its name alone, which has no extension, so it fails the
        // media set.
        QTest::newRow("deleted folder is a file without extension")
            << QStringList{} << QStringList{"Gone Folder"} << "media" << QStringList{};
        QTest::newRow("deleted folder kept when nothing is matched")
            << QStringList{} << QStringList{"Gone Folder"} << "not junk"
            << QStringList{"Gone Folder"};
        // Files exist on disk, but an empty drop list gives an empty result.
        QTest::newRow("empty input")
            << QStringList{"Drop/take.wav"} << QStringList{} << "audio" << QStringList{};
        // Hidden names dropped directly are kept, and so is the content of .Hidden; inside a walk,
        // .hidden.wav and the .cache folder are skipped. The result is ordered by file name
        // (.a.wav, b.wav, d.wav), not by full path.
        QTest::newRow("hidden entries skipped in walks only")
            << QStringList{"Media/.hidden.wav", "Media/.cache/c.wav", "Media/b.wav", ".a.wav",
                           ".Hidden/d.wav"}
            << QStringList{"Media", ".a.wav", ".Hidden"} << "audio"
            << QStringList{".a.wav", "Media/b.wav", ".Hidden/d.wav"};
        // "Reel 2/" is cleaned of its slash and the empty folder adds nothing; ordering by file
        // name gives Take 1, Take 2, Take 10 across both reels.
        QTest::newRow("nested folders, numbers across folders")
            << QStringList{"Reel 10/Take 2.wav", "Reel 2/Sub/Take 10.wav", "Reel 2/Take 1.flac",
                           "Reel 2/Empty/"}
            << QStringList{"Reel 10", "Reel 2/"} << "audio"
            << QStringList{"Reel 2/Take 1.flac", "Reel 10/Take 2.wav", "Reel 2/Sub/Take 10.wav"};
    }

    void collect()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, dropped);
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);

        // Every file a row lists is created before the scan, so rows with an empty list test paths
        // that do not exist.
        for (const QString &file : files)
            QVERIFY(create(file));
        const Filter chosen = filterNamed(filter);
        // The filter name picks both the matching set and the rejected set that collect receives.
        const QStringList found =
            MediaScanner::collect(absolute(dropped), chosen.matching, chosen.rejected);
        QCOMPARE(found, absolute(expected));
    }

    // Enough files to be keyed and sorted in several parts: the parts must merge into one order
    // in which names that compare equal keep the order of the dropped folders.
    void manyFilesSortByNumberAndKeepDropOrderForEqualNames()
    {
        // Each folder spells the name in a different case, so equal names are compared across the
        // three folders.
        const QStringList folders{"A", "B", "C"};
        const QStringList spellings{"take", "Take", "TAKE"};
        constexpr int takes = 2000;
        for (qsizetype f = 0; f < folders.size(); ++f) {
            // The files are created from the highest number down, so creation order is the reverse
            // of the expected order.
            for (int take = takes; take >= 1; --take)
                QVERIFY(
                    create(QStringLiteral("%1/%2 %3.wav").arg(folders[f], spellings[f]).arg(take)));
        }
        // Expected order: for each number, A, B, then C, which is the order in which the folders
        // are dropped.
        QStringList expected;
        for (int take = 1; take <= takes; ++take) {
            for (qsizetype f = 0; f < folders.size(); ++f)
                expected.append(
                    QStringLiteral("%1/%2 %3.wav").arg(folders[f], spellings[f]).arg(take));
        }
        // 3 × 2000 = 6000 audio files go through one collect call.
        const QStringList found =
            MediaScanner::collect(absolute(folders), MediaScanner::audioExtensions(), {});
        QCOMPARE(found, absolute(expected));
    }

    // Root holds a loop back to itself, a link to a folder outside, a link to a real file and a
    // dangling link.
    void symbolicLinksAreNotFollowedIntoFolders()
    {
        QVERIFY(create("Outside/real.wav"));
        QVERIFY(create("Outside/Folder/inner.wav"));
        QVERIFY(create("Root/a.wav"));
        QVERIFY(link("Root/loop", m_root->path() + "/Root"));
        QVERIFY(link("Root/folder link", m_root->path() + "/Outside/Folder"));
        QVERIFY(link("Root/link.wav", m_root->path() + "/Outside/real.wav"));
        QVERIFY(link("Root/dangling.wav", m_root->path() + "/Outside/missing.wav"));

        const QStringList found = MediaScanner::collect(absolute({"Root"}), std::nullopt,
                                                        MediaScanner::anythingJunkExtensions());
        // Only the real file and the link to a file come back, under the link's own path; the
        // folder links are not walked and the dangling link is dropped.
        QCOMPARE(found, absolute({"Root/a.wav", "Root/link.wav"}));
    }

    // Checks that a folder the scan cannot read contributes nothing, whether it is walked into or
    // dropped directly.
    void unreadableFolderGivesNothing()
    {
        QVERIFY(create("Root/ok.wav"));
        QVERIFY(create("Root/Locked/hidden.wav"));
        const QString locked = m_root->path() + "/Root/Locked";
        // Clears every permission bit on Locked.
        QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
        // Gives the owner full rights back at scope exit so that the temporary folder can be
        // removed.
        const auto restore = qScopeGuard([&] {
            QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
        });

        bool restricted = false;
        QStringList fromRoot;
        QStringList fromLocked;
        // The scan runs on its own thread because capabilities are dropped per thread, and the
        // main thread keeps its rights for cleanup.
        std::thread scan([&] {
            restricted = dropDiscretionaryAccessOverride();
            fromRoot =
                MediaScanner::collect(absolute({"Root"}), MediaScanner::audioExtensions(), {});
            fromLocked = MediaScanner::collect(absolute({"Root/Locked"}),
                                               MediaScanner::audioExtensions(), {});
        });
        scan.join();
        // Checked after join so the thread never touches QtTest state.
        QVERIFY(restricted);
        QCOMPARE(fromRoot, absolute({"Root/ok.wav"}));
        // Dropping Locked itself also yields an empty list, not an error.
        QCOMPARE(fromLocked, QStringList());
    }

private:
    // Creates an empty file, or a folder when the path ends in "/", with its parent folders.
    bool create(const QString &relative)
    {
        const QString path = m_root->path() + QLatin1Char('/') + relative;
        // A trailing "/" creates only the folder, as for "Reel 2/Empty/".
        if (relative.endsWith(QLatin1Char('/')))
            return QDir().mkpath(path);
        // Parent folders are made first; the file open alone would not create them.
        if (!QDir().mkpath(QFileInfo(path).path()))
            return false;
        QFile file(path);
        // Opening for writing creates an empty file, and the QFile destructor closes it.
        return file.open(QIODevice::WriteOnly);
    }

    bool link(const QString &relative, const QString &target)
    {
        // The link is made at the relative path and points at the absolute target.
        return QFile::link(target, m_root->path() + QLatin1Char('/') + relative);
    }

    // cleanPath drops trailing and doubled slashes, so inputs like "Reel 2/" and the expected
    // lists use the same spelling.
    QStringList absolute(const QStringList &relative) const
    {
        QStringList paths;
        for (const QString &path : relative)
            paths.append(QDir::cleanPath(m_root->path() + QLatin1Char('/') + path));
        return paths;
    }

    std::unique_ptr<QTemporaryDir> m_root;
};

CADDORA_TEST_MAIN(TestMediaScanner)
#include "tst_mediascanner.moc"
