/*
 * Checks how suggestForMarker scores and orders audio files for a marker. A score starts from the
 * name match and is raised or lowered by the file's BWF time stamp against the marker start, by
 * its length against the marker's, by dates and durations in its name, and by its folder. The
 * total is then clamped, and each effect shows up as a reason string. Probes and the FileNameInfo
 * index are optional maps; with null maps the header is read from disk. A randomized test holds
 * suggestForMarker and SuggestionIndex to the reference in PlainSuggest, and the last tests cover
 * video ranking and audio track scores.
 */
#include "NuendoSuggest.h"
#include "PlainSuggest.h"
#include "SuggestionIndex.h"
#include "TestSupport.h"
#include "WavBuilder.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace caddora::exporting;
namespace Suggest = caddora::exporting::NuendoSuggest;
namespace Wav = caddora::test::WavBuilder;
using Suggest::WavProbe;
using OptionalDouble = std::optional<double>;
using OptionalMs = std::optional<qint64>;

// Lets the optional types travel through QTest data columns.
Q_DECLARE_METATYPE(OptionalDouble)
Q_DECLARE_METATYPE(OptionalMs)

namespace {

constexpr quint32 rate = 48000;
// Six bytes per sample frame, so a length in ms becomes lengthMs × 288000 / 1000 data bytes; 35000
// ms gives 10 080 000.
constexpr quint32 byteRate = 48000 * 6;
constexpr qint64 hourMs = 3600000;

// The stamp is written as a sample count at 48 kHz, so 3595 s becomes 172 560 000 samples.
bool writeStampedWav(const QString &path, double startSeconds, qint64 lengthMs)
{
    return Wav::writeBroadcastWave(path, rate, quint64(startSeconds * rate),
                                   quint32(lengthMs * byteRate / 1000));
}

// Yields "(none)" instead of failing when there is no suggestion at that position.
QStringList reasonsOf(const QList<AudioSuggestion> &suggestions, qsizetype at = 0)
{
    return suggestions.size() > at ? suggestions[at].reasons : QStringList{"(none)"};
}

// A tree of media with the names, stamps and lengths that the rules tell apart, drawn at random:
// shared and unshared tokens, names of more than 32 tokens, dates and durations in either case,
// hint folders one and two levels up, names repeated in other folders, hidden files and folders, a
// folder named like a WAV, and headers with and without a time stamp or any audio.
class RandomTree
{
public:
    // A fixed seed draws the same tree and markers on every run, so a failure can be replayed.
    explicit RandomTree(quint32 seed)
        : m_random(seed)
    {}

    // Markers start at one hour, one hour and 40 s, or two hours and 95 s, and file stamps are
    // drawn around the same points.
    static constexpr qint64 markerStarts[] = {hourMs, hourMs + 40000, 2 * hourMs + 95000};

    QStringList write(const QString &root, int count)
    {
        static const char *const folders[] = {
            "",      "Final",    "Final/Audio", "Final/Stems/Audio", "Premaster", "MIXES",
            "House", "take.wav", ".cache",      "Deep/er",           "Mix",       "Szene Ä"};
        QStringList written;
        for (int i = 0; i < count; ++i) {
            // After the first file, one name in five repeats an earlier one, which places the same
            // name in other folders.
            const QString name = i > 0 && pick(5) == 0 ? m_names[pick(m_names.size())] : newName();
            m_names << name;
            // The folders include hint folders one and two levels up, a hidden folder, a folder
            // named like a WAV, and a non-ASCII name.
            const QString folder = QString::fromUtf8(folders[pick(std::size(folders))]);
            const QString path = root + u'/' + folder + (folder.isEmpty() ? "" : "/") + name;
            // Only paths that Wav::write reports as written are returned.
            if (Wav::write(path, contents()))
                written << path;
        }
        return written;
    }

    struct Marker
    {
        QString description;
        qint64 startMs;
        std::optional<qint64> endMs;
    };

    Marker marker()
    {
        static const char *const odd[] = {
            "",      " \t ", "---",  "cen",          "ene 1",
            "mix v", "12",   "Take", "scene 12 mix", "SPOT230415 30s"};
        QString description;
        // There are two chances in eight of an odd description, one of a long one, and five of one
        // to four words.
        switch (pick(8)) {
        case 0:
        case 1:
            description = QString::fromUtf8(odd[pick(std::size(odd))]);
            break;
        case 2:
            description = longWords();
            break;
        default:
            description = words(1 + pick(4));
        }
        // Starts shift by 0, 500 or 1000 ms off the listed points.
        const qint64 start = markerStarts[pick(std::size(markerStarts))] + pick(3) * 500;
        // The lengths include zero and a negative value, so markers ending at or before their
        // start are drawn; 30000 appears twice to weight it.
        static const qint64 lengths[] = {30000, 30000, 0, -1000, 61000};
        std::optional<qint64> end;
        // One marker in four has no end.
        if (pick(4) != 0)
            end = start + lengths[pick(std::size(lengths))];
        return {description, start, end};
    }

private:
    // A uniform draw in [0, below).
    qsizetype pick(qsizetype below) { return qsizetype(m_random.bounded(quint32(below))); }

    QString word()
    {
        static const char *const shared[] = {
            "scene", "Scene", "12",   "mix",    "MIX",        "take",     "v2",   "r2",
            "30s",   "15s",   "30S",  "230415", "230416",     "20230415", "spot", "final",
            "print", "½",     "Café", "ene",    "SPOT230415", "Mix12b",   "a",    "1"};
        // Two words in three come from the shared list. Its case variants, dates, durations and
        // "½" make names overlap and fragments match.
        if (pick(3) != 0)
            return QString::fromUtf8(shared[pick(std::size(shared))]);
        static const char letters[] = "abcxyz0123456789";
        QString unshared;
        for (qsizetype i = 0, n = 1 + pick(6); i < n; ++i)
            unshared += QLatin1Char(letters[pick(sizeof letters - 1)]);
        return unshared;
    }

    QString words(qsizetype count)
    {
        static const char *const separators[] = {"_", " ", "-", ".", "__"};
        QString text = word();
        for (qsizetype i = 1; i < count; ++i)
            text += QString::fromUtf8(separators[pick(std::size(separators))]) + word();
        return text;
    }

    // More than 32 tokens, where the subsequence table no longer fits its short form, yet short
    // enough for a file name.
    QString longWords()
    {
        // Aims at 33 to 40 tokens. The 235-byte cap may stop it earlier, which is why the
        // long-name count at the end must be checked.
        const qsizetype wanted = 33 + pick(8);
        QString text = word();
        while (Suggest::tokens(text).size() < wanted) {
            const QString next = QStringLiteral("_") + word();
            if ((text + next).toUtf8().size() > 235)
                break;
            text += next;
        }
        return text;
    }

    QString newName()
    {
        static const char *const extensions[] = {".wav", ".wav",  ".wav", ".WAV",
                                                 ".aif", ".aiff", ".txt", ".mov"};
        // One stem in twelve has no tokens and one in twelve is long. One name in ten is hidden by
        // a leading dot, and .txt and .mov are present for the scanner to skip.
        const qsizetype kind = pick(12);
        const QString stem = kind == 0   ? QStringLiteral("___")
                             : kind == 1 ? longWords()
                                         : words(1 + pick(4));
        return (pick(10) == 0 ? "." : "") + stem +
               QString::fromUtf8(extensions[pick(std::size(extensions))]);
    }

    QByteArray contents()
    {
        // Stamps around the markers' starts, at the distances where the rules change.
        static const double offsets[] = {0,    0.5,  -1,   -1.5, -5, -59,  -61,
                                         -120, -599, -601, -900, 30, 3600, 7200.2};
        // Lengths straddle the tolerances against a 30 s marker: 27500 against 27499 at 2.5 s
        // short, 35000 against 35001 at 5 s long, and 50001 beyond 20 s.
        static const qint64 lengths[] = {30000, 27500, 27499, 35000, 35001, 50001, 9999, 0};
        const double start = double(markerStarts[pick(std::size(markerStarts))]) / 1000.0 +
                             offsets[pick(std::size(offsets))];
        const quint32 bytes = quint32(lengths[pick(std::size(lengths))] * byteRate / 1000);
        // One file in six is a plain WAV without a stamp, one is not a wave at all, and four are
        // stamped broadcast waves.
        switch (pick(6)) {
        case 0:
            return Wav::head() + Wav::fmt(rate) + Wav::data(bytes);
        case 1:
            return "not a wave";
        default:
            return Wav::broadcastWave(rate, quint64(start * rate), bytes);
        }
    }

    QRandomGenerator m_random;
    QStringList m_names;
};

// Every field, so that a difference shows where it is.
QStringList described(const QList<AudioSuggestion> &suggestions)
{
    QStringList lines;
    // The three-argument arg fills %3 to %5 at once. The start is printed with 17 significant
    // digits so that any difference between doubles shows.
    for (const AudioSuggestion &s : suggestions)
        lines << QStringLiteral("%1 | %2 | %3 | %4 | %5")
                     .arg(s.url)
                     .arg(s.confidencePct)
                     .arg(s.reasons.join(QStringLiteral("; ")),
                          s.durationMs ? QString::number(*s.durationMs) : QStringLiteral("-"),
                          s.bwfStartSeconds ? QString::number(*s.bwfStartSeconds, 'g', 17)
                                            : QStringLiteral("-"));
    return lines;
}

} // namespace

class TestNuendoSuggestRanking : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A marker "Scene 12" at one hour, 30 s long, and a mix stamped 5 s before it.
    void workedExample()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Mix/scene_12_mix.wav"));
        // Stamped at 3595 s, which is 5 s before the marker's hour, and 35 s long, which is 5 s
        // over the marker's 30 s.
        QVERIFY(writeStampedWav(file, 3595, 35000));
        const QStringList files{file};
        const QHash<QString, FileNameInfo> index = FileNameInfo::index(files);
        const QHash<QString, WavProbe> probes{{file, Suggest::probeWav(file)}};

        const QList<AudioSuggestion> indexed = Suggest::suggestForMarker(
            QStringLiteral(" Scene 12\t"), hourMs, hourMs + 30000, files, &probes, &index, 0, 5);
        QCOMPARE(indexed.size(), 1);
        QCOMPARE(indexed[0], (AudioSuggestion{file,
                                              80,
                                              {"name match 72%", "timecode ~5s from marker",
                                               "duration 35.0s matches marker", "folder hint: mix"},
                                              35000,
                                              3595.0}));
        // Without the index and the probes the header is read here and the hint is lost.
        const QList<AudioSuggestion> bare = Suggest::suggestForMarker(
            QStringLiteral("Scene 12"), hourMs, hourMs + 30000, files, nullptr, nullptr, 2000, 5);
        // The same file now scores 70 instead of 80, and its folder shows only as "in mix".
        QCOMPARE(bare.size(), 1);
        QCOMPARE(bare[0].confidencePct, qint64(70));
        QCOMPARE(bare[0].reasons.last(), QStringLiteral("in mix"));
        QCOMPARE(bare[0].durationMs, OptionalMs(35000));
        // Probes given for a file are believed without reading it.
        const QHash<QString, WavProbe> told{{file, WavProbe{3600.0, 30000}}};
        // A probe at exactly 3600 s turns the timecode reason into "lines up", although the file
        // itself is stamped at 3595.
        QCOMPARE(reasonsOf(Suggest::suggestForMarker(QStringLiteral("Scene 12"), hourMs,
                                                     hourMs + 30000, files, &told, &index, 0, 5))
                     .at(1),
                 QStringLiteral("timecode lines up"));
    }

    void bestPossibleScoreIsClamped()
    {
        // The file need not exist, since the index and the probes supply everything.
        const QString file = QStringLiteral("/p/Final/Scene 12.wav");
        const QHash<QString, FileNameInfo> index = FileNameInfo::index({file});
        const QHash<QString, WavProbe> probes{{file, WavProbe{3599.5, 30000}}};
        // Every part is at its best here: a full name match, a stamp half a second early, the
        // exact length and a hint folder, so the total is capped at 95.
        const QList<AudioSuggestion> result = Suggest::suggestForMarker(
            QStringLiteral("scene_12"), hourMs, hourMs + 30000, {file}, &probes, &index, 0, 5);
        QCOMPARE(result.size(), 1);
        QCOMPARE(result[0].confidencePct, qint64(95));
        QCOMPARE(result[0].reasons,
                 (QStringList{"name match 100%", "timecode lines up",
                              "duration 30.0s matches marker", "folder hint: final"}));
    }

    void dateAndDurationFragments()
    {
        const QHash<QString, WavProbe> none;
        const QString differs = QStringLiteral("/m/Audio/spot_30s_230416_mix.wav");
        const QString same = QStringLiteral("/m/Audio/spot_30s_230415_mix.wav");
        const QString dated = QStringLiteral("/m/Final/spot_230415_230101.wav");
        const QHash<QString, FileNameInfo> index = FileNameInfo::index({differs, same, dated});
        // 0.469 × 55 − 20 + 5 leaves about 10.8: passed the similarity test, but not returned.
        QCOMPARE(
            Suggest::suggestForMarker("Spot 30s 230415", 0, {}, {differs}, &none, &index, 0, 5),
            QList<AudioSuggestion>());
        // The matching date 230415 and duration 30s in the name bring both reasons, and the Audio
        // folder gives no hint.
        QCOMPARE(reasonsOf(Suggest::suggestForMarker("Spot 30s 230415", 0, {}, {same}, &none,
                                                     &index, 0, 5)),
                 (QStringList{"name match 80%", "date matches", "duration matches", "in audio"}));
        // The marker has no date, so the file is reported only as dated, and the Final folder
        // gives a hint.
        QCOMPARE(
            reasonsOf(Suggest::suggestForMarker("Spot final", 0, {}, {dated}, &none, &index, 0, 5)),
            (QStringList{"name match 31%", "dated 230101", "folder hint: final"}));
    }

    void timeStamp_data()
    {
        QTest::addColumn<double>("bwf");
        QTest::addColumn<OptionalMs>("lengthMs");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<qint64>("confidence");
        const auto row = [](const char *tag, double bwf, OptionalMs length, const char *reason,
                            qint64 confidence) {
            QTest::newRow(tag) << bwf << length << QString::fromUtf8(reason) << confidence;
        };
        // The marker starts at one hour; the name alone is worth 55.
        row("lined up", 3600, {}, "timecode lines up", 80);
        // A stamp a whole hour later still lines up.
        row("one hour away", 7200, {}, "timecode lines up", 80);
        row("one second in", 3599, {}, "timecode lines up", 80);
        // Starting after the marker or ending before it costs 10. The length in "ends before" puts
        // the file's end at 3300 s; the marker has no end, so lengths count for nothing else in
        // these rows.
        row("leading gap", 3630, {}, "starts 30s after marker (leading gap)", 45);
        row("ends before", 3000, 300000, "ends before the marker", 45);
        // A distance of a few seconds adds 15, and 1.5 s is reported rounded as 2 s.
        row("five seconds", 3595, 5000, "timecode ~5s from marker", 70);
        row("a second and a half", 3598.5, {}, "timecode ~2s from marker", 70);
        // Two minutes away adds 5, while 900 s away costs 10.
        row("two minutes", 3480, {}, "timecode 120s away", 60);
        row("far away", 2700, {}, "timecode far away (900s)", 45);
    }

    void timeStamp()
    {
        QFETCH(double, bwf);
        QFETCH(OptionalMs, lengthMs);
        QFETCH(QString, reason);
        QFETCH(qint64, confidence);
        const QString file = QStringLiteral("/nowhere/Audio/Scene 12.wav");
        const QHash<QString, WavProbe> probes{{file, WavProbe{bwf, lengthMs}}};
        const QList<AudioSuggestion> result =
            Suggest::suggestForMarker("Scene 12", hourMs, {}, {file}, &probes, nullptr, 0, 5);
        QCOMPARE(result.size(), 1);
        QCOMPARE(result[0].reasons, (QStringList{"name match 100%", reason, "in audio"}));
        QCOMPARE(result[0].confidencePct, confidence);
    }

    void length_data()
    {
        QTest::addColumn<qint64>("gapMs");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<qint64>("confidence");
        // The marker is 60 s long.
        QTest::newRow("2.5 s short")
            << qint64(-2500) << "duration 57.5s matches marker" << qint64(70);
        // The tolerance is 2.5 s short and 5 s long, both inclusive, and adds 15. Past it, up to
        // 20 s off adds nothing, and beyond that costs 25; 57.499 s is shown rounded as 57.5s.
        QTest::newRow("2.501 s short")
            << qint64(-2501) << "duration 57.5s vs marker 60.0s" << qint64(55);
        QTest::newRow("5 s long") << qint64(5000) << "duration 65.0s matches marker" << qint64(70);
        QTest::newRow("5.001 s long")
            << qint64(5001) << "duration 65.0s vs marker 60.0s" << qint64(55);
        QTest::newRow("20 s long")
            << qint64(20000) << "duration 80.0s vs marker 60.0s" << qint64(55);
        QTest::newRow("20.001 s long")
            << qint64(20001) << "duration 80.0s vs marker 60.0s" << qint64(30);
        QTest::newRow("20.001 s short")
            << qint64(-20001) << "duration 40.0s vs marker 60.0s" << qint64(30);
    }

    void length()
    {
        QFETCH(qint64, gapMs);
        QFETCH(QString, reason);
        QFETCH(qint64, confidence);
        const QString file = QStringLiteral("/nowhere/Audio/Scene 12.wav");
        // A probe with no stamp and only a length.
        const QHash<QString, WavProbe> probes{{file, WavProbe{std::nullopt, 60000 + gapMs}}};
        const QList<AudioSuggestion> result =
            Suggest::suggestForMarker("Scene 12", 0, 60000, {file}, &probes, nullptr, 0, 5);
        QCOMPARE(result.size(), 1);
        QCOMPARE(result[0].reasons, (QStringList{"name match 100%", reason, "in audio"}));
        QCOMPARE(result[0].confidencePct, confidence);
        // No length is compared for a marker without an end or of no length.
        const QList<AudioSuggestion> open =
            Suggest::suggestForMarker("Scene 12", 0, 0, {file}, &probes, nullptr, 0, 5);
        QCOMPARE(open[0].reasons, (QStringList{"name match 100%", "in audio"}));
    }

    void orderAndLimit()
    {
        QStringList files;
        QHash<QString, WavProbe> probes;
        for (int i = 0; i < 6; ++i) {
            files << QStringLiteral("/m/F%1/Scene 12.wav").arg(i);
            // Empty probes give no stamp and no length, so these files score by name alone.
            probes.insert(files.last(), WavProbe{});
        }
        // A better file at the end comes first; equal scores keep the order of the list.
        files << QStringLiteral("/m/Final/Scene 12.wav");
        // Only the Final file gets a folder hint from the index, which lifts it above the six
        // equal scores.
        const QHash<QString, FileNameInfo> index = FileNameInfo::index(files);
        QList<AudioSuggestion> result =
            Suggest::suggestForMarker("Scene 12", 0, {}, files, &probes, &index, 0, 5);
        QStringList order;
        for (const AudioSuggestion &suggestion : result)
            order << suggestion.url;
        // The limit of 5 cuts F4 and F5.
        QCOMPARE(order, (QStringList{files[6], files[0], files[1], files[2], files[3]}));
        // A limit of 0 returns nothing.
        QCOMPARE(Suggest::suggestForMarker("Scene 12", 0, {}, files, &probes, &index, 0, 0),
                 QList<AudioSuggestion>());
    }

    void nothingToSuggest()
    {
        const QStringList files{QStringLiteral("/m/a/Scene 12.wav"),
                                QStringLiteral("/m/a/___.wav")};
        // Probes keep the nonexistent files from being read.
        const QHash<QString, WavProbe> probes{{files[0], {}}, {files[1], {}}};
        // Descriptions without tokens give nothing.
        for (const char *description : {"", " \t ", "---"})
            QCOMPARE(Suggest::suggestForMarker(description, 0, {}, files, &probes, nullptr, 0, 5),
                     QList<AudioSuggestion>());
        // No files give nothing, even with null maps.
        QCOMPARE(Suggest::suggestForMarker("Scene 12", 0, {}, {}, nullptr, nullptr, 0, 5),
                 QList<AudioSuggestion>());
        // A file without tokens is passed over; an unrelated name falls below the threshold.
        QCOMPARE(Suggest::suggestForMarker("Trailer", 0, {}, files, &probes, nullptr, 0, 5),
                 QList<AudioSuggestion>());
    }

    // The engine against the rules worked out file by file, on random trees: the name index,
    // then each marker with the full index and probes, with some files missing from them, and
    // with none, at several limits.
    void matchesThePlainRules_data()
    {
        QTest::addColumn<quint32>("seed");
        for (const quint32 seed : {1u, 2u, 3u, 4u})
            QTest::addRow("seed %u", seed) << seed;
    }

    void matchesThePlainRules()
    {
        QFETCH(quint32, seed);
        QTemporaryDir dir;
        RandomTree tree(seed);
        // 160 draws, of which at least one file must be written.
        QVERIFY(!tree.write(dir.path(), 160).isEmpty());
        const QStringList files = Suggest::scanAudioFiles(dir.path());
        const QHash<QString, FileNameInfo> index = FileNameInfo::index(files);
        // The index itself must equal the reference's before any suggestion is compared.
        QCOMPARE(index, caddora::test::PlainSuggest::index(files));
        QHash<QString, WavProbe> probes;
        for (const QString &file : files)
            probes.insert(file, Suggest::probeWav(file));
        QHash<QString, FileNameInfo> someInfo = index;
        QHash<QString, WavProbe> someProbes = probes;
        // Every third file drops from the info map, and the file after it drops from the probes,
        // so the two maps miss different files; the modulo wraps past the last file to the first.
        for (qsizetype i = 0; i < files.size(); i += 3) {
            someInfo.remove(files[i]);
            someProbes.remove(files[(i + 1) % files.size()]);
        }
        // Built once from the full maps and compared only in the cases that use those same maps.
        const SuggestionIndex prepared(files, &probes, &index);

        struct Case
        {
            const QHash<QString, WavProbe> *probes;
            const QHash<QString, FileNameInfo> *fileInfo;
            qsizetype limit;
        };
        // Full maps at limits 5 and 60, partial maps, no maps, and a limit of 0.
        const Case cases[] = {{&probes, &index, 5},
                              {&probes, &index, 60},
                              {&someProbes, &someInfo, 5},
                              {nullptr, nullptr, 3},
                              {&probes, &index, 0}};
        int suggested = 0;
        int longSuggested = 0;
        for (int m = 0; m < 60; ++m) {
            const RandomTree::Marker marker = tree.marker();
            const QString tag = QStringLiteral("marker \"%1\" at %2 to %3")
                                    .arg(marker.description)
                                    .arg(marker.startMs)
                                    .arg(marker.endMs ? QString::number(*marker.endMs) : "-");
            for (const Case &c : cases) {
                const QList<AudioSuggestion> plain = caddora::test::PlainSuggest::suggestForMarker(
                    marker.description, marker.startMs, marker.endMs, files, c.probes, c.fileInfo,
                    c.limit);
                const QList<AudioSuggestion> fast =
                    Suggest::suggestForMarker(marker.description, marker.startMs, marker.endMs,
                                              files, c.probes, c.fileInfo, 0, c.limit);
                // Comparing the described lines first, tagged with the marker, makes a failure
                // print the marker and the differing field. The next compare then checks full
                // equality.
                QCOMPARE(QStringList{tag} + described(fast), QStringList{tag} + described(plain));
                QCOMPARE(fast, plain);
                suggested += int(plain.size());
                for (const AudioSuggestion &suggestion : plain)
                    longSuggested += Suggest::tokens(Suggest::baseName(suggestion.url)).size() > 32;
                if (c.probes == &probes && c.fileInfo == &index)
                    QCOMPARE(
                        prepared.suggest(marker.description, marker.startMs, marker.endMs, c.limit),
                        plain);
            }
        }
        // The trees are drawn so that markers find something, long names too.
        QVERIFY(suggested > 60);
        QVERIFY2(longSuggested > 0, qPrintable(QString::number(longSuggested)));
    }

    void videoRanking_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<QString>>("extraName");
        QTest::addColumn<QStringList>("among");
        QTest::addColumn<QStringList>("expected");
        const auto row = [](const char *tag, const QString &name, std::optional<QString> extra,
                            const QStringList &among, const QStringList &expected) {
            QTest::newRow(tag) << name << extra << among << expected;
        };
        // b_roll shares no token and is dropped, while scene_21 is kept below the closer names.
        row("scene 12", "Scene 12", {},
            {"/v/b_roll.mov", "/v/scene_21.mov", "/v/scene_12_alt.mov", "/v/Scene_12.mov"},
            {"/v/Scene_12.mov", "/v/scene_12_alt.mov", "/v/scene_21.mov"});
        // A differing date drops a file even though its other tokens match.
        row("dates", "Promo 230415", {}, {"/v/promo_230416.mov", "/v/promo_230415_alt.mov"},
            {"/v/promo_230415_alt.mov"});
        // A name without tokens matches only the file without tokens.
        row("no tokens", "---", {}, {"/v/a.mov", "/v/___.mov", "/v/b.mov"}, {"/v/___.mov"});
        // An empty name returns nothing, even when the extra name would match.
        row("empty name", "", QString("a"), {"/v/a.mov"}, {});
        // The matches here share the extra name's tokens, and other.mov matches neither name.
        row("extra name", "Spot", QString("final_cut_v3.mov"),
            {"/v/other.mov", "/v/Final Cut v3.mov", "/v/final_cut.mov"},
            {"/v/Final Cut v3.mov", "/v/final_cut.mov"});
        // Equal scores keep the input order.
        row("stable ties", "Scene", {}, {"/v/scene_b.mov", "/v/scene_a.mov"},
            {"/v/scene_b.mov", "/v/scene_a.mov"});
    }

    void videoRanking()
    {
        QFETCH(QString, name);
        QFETCH(std::optional<QString>, extraName);
        QFETCH(QStringList, among);
        QFETCH(QStringList, expected);
        // The result is the same with and without the index.
        QCOMPARE(Suggest::rankedVideoMatches(name, extraName, among, nullptr), expected);
        const QHash<QString, FileNameInfo> index = FileNameInfo::index(among);
        QCOMPARE(Suggest::rankedVideoMatches(name, extraName, among, &index), expected);
    }

    void trackScore_data()
    {
        QTest::addColumn<QString>("track");
        QTest::addColumn<qint64>("score");
        // MSTR scores highest, then print master or premaster, then print, then mix with wav; wav
        // alone, other names, mixes and an empty name score 0.
        QTest::newRow("mstr") << "MSTR_MIX" << qint64(300);
        QTest::newRow("print master") << "Print Master" << qint64(250);
        QTest::newRow("premaster") << "premaster" << qint64(250);
        QTest::newRow("print") << "PRINT" << qint64(220);
        QTest::newRow("mix wav") << "Mix WAV" << qint64(170);
        QTest::newRow("wav alone") << "WAV" << qint64(0);
        QTest::newRow("dialog") << "Dialog" << qint64(0);
        QTest::newRow("mixes") << "Mixes" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
    }

    void trackScore()
    {
        QFETCH(QString, track);
        QFETCH(qint64, score);
        QCOMPARE(Suggest::preferredAudioTrackScore(track), score);
    }

    void trackPreference_data()
    {
        QTest::addColumn<QString>("track");
        QTest::addColumn<QString>("preference");
        QTest::addColumn<bool>("matches");
        // The preference is trimmed and compared without regard to case. It matches the start of
        // any track token, or the whole trimmed track name, but not a name spaced differently; a
        // blank preference matches nothing.
        QTest::newRow("token prefix") << "PRINTMASTER 5.1"
                                      << "print" << true;
        QTest::newRow("other word") << "Dialog"
                                    << "print" << false;
        QTest::newRow("blank preference") << "Print"
                                          << " \t " << false;
        QTest::newRow("whole name") << " Print Master "
                                    << "print master" << true;
        QTest::newRow("two blanks") << "Print Master"
                                    << "print  master" << false;
        QTest::newRow("later token") << "Stems_Mix"
                                     << " MI" << true;
    }

    void trackPreference()
    {
        QFETCH(QString, track);
        QFETCH(QString, preference);
        QFETCH(bool, matches);
        QCOMPARE(Suggest::trackMatchesPreference(track, preference), matches);
    }
};

CADDORA_TEST_MAIN(TestNuendoSuggestRanking)
#include "tst_nuendosuggestranking.moc"
