/*
 * Checks the name-handling helpers that the suggestions rest on. These split names into lower-case
 * tokens, compute the token subsequence ratio, find six-digit dates and short durations in names,
 * build the per-file FileNameInfo index with its folder and hint, and handle paths. The scanners
 * run on temporary trees to settle which files count as audio or video, how extra folders merge
 * in, and that results come sorted by code point. One test pins the global thread pool to a single
 * thread to show that scanning and indexing finish without a second worker.
 */
#include "MarkerFixtures.h"
#include "MediaScanner.h"
#include "NuendoSuggest.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtTest>

using namespace caddora::exporting;
namespace Suggest = caddora::exporting::NuendoSuggest;
using caddora::test::touch;

namespace {

// Fragments come back as sets, so the expected lists are turned into sets before comparing.
QSet<QString> setOf(const QStringList &items)
{
    return QSet<QString>(items.begin(), items.end());
}

} // namespace

class TestNuendoSuggestNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tokens_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected");
        const auto row = [](const char *tag, const QString &name, const QStringList &tokens) {
            QTest::newRow(tag) << name << tokens;
        };
        // Separators split the name, and upper case turns lower.
        row("spot", "Spot_30s_r2", {"spot", "30s", "r2"});
        // A letter run and a following digit run split in Mix12b and TC01, but stay whole in a12,
        // A1B2, R2D2 and take1a.
        row("mix12b", "Mix12b", {"mix", "12b"});
        row("a12", "a12", {"a12"});
        row("A1B2", "A1B2", {"a1b2"});
        row("r2d2", "R2D2 final", {"r2d2", "final"});
        row("dated", "20230415_FINAL-Mix", {"20230415", "final", "mix"});
        row("timecode", "TC01-00-00", {"tc", "01", "00", "00"});
        row("take1a", "take1a", {"take1a"});
        // Names made only of separators give no tokens at all.
        row("separators only", "___", {});
        row("empty", "", {});
        row("blanks and dots", "  . Scene  12 .", {"scene", "12"});
        // Letters of other scripts and combining marks are letters; symbols separate.
        row("accents", u"Café\u0301 Mélange"_qs, {u"café\u0301"_qs, u"mélange"_qs});
        row("symbols", u"mix★final©"_qs, {"mix", "final"});
        // The fraction one-half and Arabic-Indic digits are numbers.
        row("one half", u"mix½½"_qs, {"mix", u"½½"_qs});
        row("cjk numerals", u"映像二十"_qs, {u"映像"_qs, u"二十"_qs});
        row("arabic-indic", u"مشهد١٢"_qs, {u"مشهد"_qs, u"١٢"_qs});
        // Upper case turns lower with the full Unicode mapping.
        row("greek", u"ΣΚΗΝΗ 12"_qs, {u"σκηνη"_qs, "12"});
    }

    void tokens()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, expected);
        QCOMPARE(Suggest::tokens(name), expected);
    }

    void lcsRatio_data()
    {
        QTest::addColumn<QStringList>("a");
        QTest::addColumn<QStringList>("b");
        QTest::addColumn<double>("expected");
        // The ratio is twice the longest common subsequence over the total length: a,b,c against
        // a,c share 2, giving 2·2/5 = 0.8.
        QTest::newRow("subsequence") << QStringList{"a", "b", "c"} << QStringList{"a", "c"} << 0.8;
        QTest::newRow("identical") << QStringList{"x", "y"} << QStringList{"x", "y"} << 1.0;
        QTest::newRow("disjoint") << QStringList{"x"} << QStringList{"y", "z"} << 0.0;
        // Only one token can be matched in order, so the ratio is 2·1/4 = 0.5.
        QTest::newRow("order matters") << QStringList{"a", "b"} << QStringList{"b", "a"} << 0.5;
        // An empty side gives 0.
        QTest::newRow("left empty") << QStringList{} << QStringList{"a"} << 0.0;
        QTest::newRow("right empty") << QStringList{"a"} << QStringList{} << 0.0;
        // a,a,b and a,b,a share a subsequence of 2, giving 4/6.
        QTest::newRow("repeats") << QStringList{"a", "a", "b"} << QStringList{"a", "b", "a"}
                                 << 2.0 * 2 / 6;
    }

    void lcsRatio()
    {
        QFETCH(QStringList, a);
        QFETCH(QStringList, b);
        QFETCH(double, expected);
        QCOMPARE(Suggest::lcsRatio(a, b), expected);
    }

    void fragments_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("dates");
        QTest::addColumn<QStringList>("durations");
        const auto row = [](const char *tag, const QString &name, const QStringList &dates,
                            const QStringList &durations) {
            QTest::newRow(tag) << name << dates << durations;
        };
        // A date is a run of exactly six digits, so the eight-digit 20230415 yields none.
        row("eight digits", "spot_20230415", {}, {});
        row("six digits", "230415", {"230415"}, {});
        // A lower-case letter touching either end of the run blocks it, but an upper-case letter
        // before it does not.
        row("letter before", "spot230415", {}, {});
        row("upper-case letter before", "SPOT230415", {"230415"}, {});
        row("letter after", "230415a", {}, {});
        row("two dates", "a_230415-230416_b", {"230415", "230416"}, {});
        // A duration is one or two digits followed by a lower-case s. Three digits, "sec", an
        // upper-case S, or a digit right after the s disqualify it.
        row("duration", "spot_30s", {}, {"30s"});
        row("one digit", "spot 5s", {}, {"5s"});
        row("three digits", "spot_120s", {}, {});
        row("sec", "spot_30sec", {}, {});
        row("upper-case S", "spot_30S", {}, {});
        row("digit after", "spot_30s1", {}, {});
        row("both", "Spot 30s 230415", {"230415"}, {"30s"});
        // A surrogate pair right before the date does not block it, and the underscore still
        // leaves 30s standing.
        row("wide character before", u"\U0001F3AC230415_30s"_qs, {"230415"}, {"30s"});
    }

    void fragments()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, dates);
        QFETCH(QStringList, durations);
        QCOMPARE(Suggest::dateFragments(name), setOf(dates));
        QCOMPARE(Suggest::durationFragments(name), setOf(durations));
    }

    void fileNameInfo_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("hasHint");
        QTest::addColumn<QString>("folder");
        // folder is the lower-cased parent folder. hasHint comes from a hint name in the parent or
        // the folder above it, but not from two levels up.
        QTest::newRow("premaster") << "/p/Premaster/a.wav" << true << "premaster";
        QTest::newRow("folder above") << "/p/Final/Audio/a.wav" << true << "audio";
        QTest::newRow("two above") << "/p/Final/Stems/Audio/a.wav" << false << "audio";
        QTest::newRow("house") << "/p/House/a.wav" << true << "house";
        QTest::newRow("mixes") << "/x/MIXES/a.wav" << true << "mixes";
        QTest::newRow("none") << "/x/Audio/a.wav" << false << "audio";
        // A file at the root reports "/" as its folder.
        QTest::newRow("at the root") << "/a.wav" << false << "/";
    }

    void fileNameInfo()
    {
        QFETCH(QString, path);
        QFETCH(bool, hasHint);
        QFETCH(QString, folder);
        // The path is listed twice, yet the index keeps only one entry.
        const QHash<QString, FileNameInfo> index = FileNameInfo::index({path, path});
        QCOMPARE(index.size(), 1);
        QCOMPARE(index.value(path).hasHint, hasHint);
        QCOMPARE(index.value(path).folder, folder);
    }

    void fileNameInfoFields()
    {
        const QString path = QStringLiteral("/m/Mix/Spot_30s_230415.final.WAV");
        const FileNameInfo info = FileNameInfo::index({path}).value(path);
        // The stem is the lower-cased base name with only its last extension removed.
        QCOMPARE(info.stem, QStringLiteral("spot_30s_230415.final"));
        QCOMPARE(info.tokens, (QStringList{"spot", "30s", "230415", "final"}));
        QCOMPARE(info.tokenSet, setOf(info.tokens));
        QCOMPARE(info.folder, QStringLiteral("mix"));
        QVERIFY(info.hasHint);
        QCOMPARE(info.dates, setOf({"230415"}));
        QCOMPARE(info.durations, setOf({"30s"}));
        // A leading dot does not start an extension, and a dot in a folder name is not taken for
        // one.
        QCOMPARE(Suggest::baseName(QStringLiteral("/m/.hidden")), QStringLiteral(".hidden"));
        QCOMPARE(Suggest::extension(QStringLiteral("/m.d/take")), QString());
        // withoutExtension keeps the folder part of the path, and a hidden name stays whole.
        QCOMPARE(Suggest::withoutExtension(QStringLiteral("Audio/take_01.WAV")),
                 QStringLiteral("Audio/take_01"));
        QCOMPARE(Suggest::withoutExtension(QStringLiteral("m.d/.hidden")),
                 QStringLiteral("m.d/.hidden"));
    }

    void scans()
    {
        QTemporaryDir dir;
        const QString m = dir.path();
        // Hidden files, files inside hidden folders, and names ending in other extensions, such as
        // x.wav.txt, are expected to be left out.
        for (const char *name : {"B.wav", "a.wav", "TAKE.WAV", "clip.MOV", "notes.txt",
                                 ".hidden.wav", "Sub/take.aiff", "Sub/room.aif", "Sub/cut.mp4",
                                 ".cache/inside.wav", "Deep/er/still/x.wav", "x.wav.txt"})
            QVERIFY(touch(m + u'/' + QLatin1String(name)));
        // A folder named like a WAV is no candidate, but what it holds is.
        QVERIFY(QDir().mkpath(m + QStringLiteral("/folder.wav")));
        QVERIFY(touch(m + QStringLiteral("/folder.wav/in.wav")));
        // A link to a file counts as that file; a dangling one does not.
        QVERIFY(QFile::link(m + QStringLiteral("/a.wav"), m + QStringLiteral("/link.wav")));
        // The dangling link points at a file that is never created.
        QVERIFY(QFile::link(m + QStringLiteral("/gone.wav"), m + QStringLiteral("/dangling.wav")));

        const QStringList audio = Suggest::scanAudioFiles(m);
        // Paths sort by code point, so upper-case names come before lower-case ones, and the link
        // appears under its own path.
        const QStringList expected{
            m + "/B.wav",
            m + "/Deep/er/still/x.wav",
            m + "/Sub/room.aif",
            m + "/Sub/take.aiff",
            m + "/TAKE.WAV",
            m + "/a.wav",
            m + "/folder.wav/in.wav",
            m + "/link.wav",
        };
        QCOMPARE(audio, expected);
        // Video scanning keeps .mp4 and .MOV regardless of case.
        QCOMPARE(Suggest::scanVideoFiles(m), (QStringList{m + "/Sub/cut.mp4", m + "/clip.MOV"}));
        // A missing folder and an empty path both give an empty list.
        QCOMPARE(Suggest::scanAudioFiles(m + QStringLiteral("/missing")), QStringList());
        QCOMPARE(Suggest::scanAudioFiles(QString()), QStringList());
        // A trailing slash changes nothing.
        QCOMPARE(Suggest::scanAudioFiles(m + u'/'), expected);
    }

    void scanWithExtraFolders()
    {
        QTemporaryDir media;
        QTemporaryDir extra;
        const QString m = media.path();
        const QString e = extra.path();
        for (const QString &path : {m + "/a.wav", m + "/Sub/b.wav", e + "/c.wav", e + "/A.wav"})
            QVERIFY(touch(path));
        // Extra folders that are the media folder or lie inside it, in any spelling, add no
        // duplicates.
        const QStringList own = Suggest::scanAudioFiles(m);
        // The media folder itself, or a folder inside it, adds nothing.
        QCOMPARE(Suggest::scanAudioFiles(m, {m, m + "/Sub", m + "/"}), own);
        QStringList both = own + QStringList{e + "/A.wav", e + "/c.wav"};
        std::sort(both.begin(), both.end());
        // The extra folder is listed twice yet adds its files once, merged into one sorted list
        // with the media folder's files.
        QCOMPARE(Suggest::scanAudioFiles(m, {e, m + "/Sub", e}), both);
        // A missing extra folder is skipped without error.
        QCOMPARE(Suggest::scanAudioFiles(m, {m + "/missing"}), own);
    }

    // The Export tab's searches run on the global pool and build the name index and the sorted
    // scans there; a machine with one CPU gives that pool one thread, which must not wait for
    // another thread of the same pool.
    void searchesFinishOnAOneThreadPool()
    {
        QTemporaryDir dir;
        const QString m = dir.path();
        // More than a sorted run of the scanner and several parts of the index.
        constexpr int count = 5000;
        for (int i = 0; i < count; ++i)
            QVERIFY(touch(m + QStringLiteral("/take_%1.wav").arg(i)));

        QThreadPool *pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        // Restores the pool's size even when a failing check returns early from the test.
        const auto restore = qScopeGuard([pool, threads] { pool->setMaxThreadCount(threads); });
        pool->setMaxThreadCount(1);
        // The task takes the pool's only thread. Any work that the scanner or the index queued on
        // the same pool and then waited for would never get to run.
        QFuture<std::pair<qsizetype, qsizetype>> search = QtConcurrent::run([m] {
            const QStringList audio = Suggest::scanAudioFiles(m);
            const QStringList collected = caddora::core::MediaScanner::collect(
                {m}, caddora::core::MediaScanner::audioExtensions(), {});
            return std::pair{FileNameInfo::index(audio).size(), collected.size()};
        });
        // Polls for up to 30 s, so a hang fails the test instead of stalling the run.
        QTRY_VERIFY_WITH_TIMEOUT(search.isFinished(), 30000);
        // Both the suggest scanner and MediaScanner::collect must find all 5000 files, and the
        // index must hold one entry for each.
        QCOMPARE(search.result(), (std::pair<qsizetype, qsizetype>{count, count}));
    }

    void scanOrderIsCodePointOrder()
    {
        QTemporaryDir dir;
        const QString m = dir.path();
        // U+FF21 (full-width A) sorts before U+1F3AC (a wide character) by code point, though
        // its UTF-16 unit is the larger one; a decomposed name sorts as its composed form.
        const QString wide = m + u"/\U0001F3AC.wav"_qs;
        const QString fullWidth = m + u"/\uFF21.wav"_qs;
        const QString decomposed = m + u"/e\u0301.wav"_qs;
        const QString f = m + u"/f.wav"_qs;
        for (const QString &path : {wide, fullWidth, decomposed, f})
            QVERIFY(touch(path));
        // Composed, e plus U+0301 becomes U+00E9, which sorts after f (U+0066), although a raw e
        // would come before it.
        QCOMPARE(Suggest::scanAudioFiles(m), (QStringList{f, decomposed, fullWidth, wide}));
    }
};

CADDORA_TEST_MAIN(TestNuendoSuggestNames)
#include "tst_nuendosuggestnames.moc"
