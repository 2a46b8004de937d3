// Opening a project on the Export tab: the summary texts, the answer's defaults and the parse
// task against the stand-in engine, including answers that arrive after the project changed.

#include "ProjectOpening.h"

#include "Await.h"
#include "ExportTabContext.h"
#include "ExportTabFixture.h"
#include "FilesCard.h"
#include "NprParseResult.h"
#include "NuendoEngineManager.h"
#include "NuendoExportModel.h"
#include "NprFixtureMedia.h"
#include "OptionsCard.h"

#include <QApplication>
#include <QCheckBox>
#include <QtTest>

using namespace caddora;
using namespace caddora::export_tab;
using Engine = exporting::NuendoEngineManager;
using test::await;

namespace {

// Builds a fixture answer with one marker and two audio tracks. `fps` is spliced in as raw JSON
// text, so "23.976" becomes a number. `extra` goes in just before the closing brace and so must
// begin with a comma, as in `projectAt("24", R"(, "respond": {...})")`.
QByteArray projectAt(const char *fps, const char *extra = "")
{
    return QByteArray(R"({"project": {"frame_rate": )") + fps +
           R"(, "version": "13.0.40"}, "markers": [{"name": "Scene 1", "start": 1000, "end": 3000}],
           "audio": [{"track": "Dialog", "file": "dx.wav", "start": 0, "end": 4000},
                     {"track": "Print Master", "file": "pm.wav", "start": 0, "end": 4000}])" +
           extra + "}";
}

} // namespace

// Each test function gets a freshly started fixture from init and a stopped one from cleanup, so
// the state, defaults, log and engine requests seen by one test do not carry over into the next.
class ProjectOpeningTest : public QObject
{
    Q_OBJECT

    test::ExportTabFixture m_tab;

    ExportTabContext &context() { return m_tab.context(); }
    Engine &engine() { return m_tab.engine(); }
    test::EngineFixture &service() { return m_tab.service(); }
    QString log() { return m_tab.log(); }

private Q_SLOTS:
    // A fixture that fails to start fails the current test in init.
    void init() { QVERIFY(m_tab.start()); }
    void cleanup() { m_tab.stop(); }

    void formatDuration_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        // 3723500 ms is 1 h + 2 min + 3 s + 500 ms. The half second is dropped, so seconds are
        // truncated, not rounded.
        QTest::newRow("hours") << qint64(3723500) << "1:02:03";
        QTest::newRow("minutes") << qint64((42 * 60 + 10) * 1000) << "0:42:10";
        QTest::newRow("zero") << qint64(0) << "0:00:00";
        // A negative duration is shown as zero rather than with a minus sign.
        QTest::newRow("negative") << qint64(-5) << "0:00:00";
        // Hours are not wrapped or padded: 100 hours print as "100".
        QTest::newRow("long") << qint64(100) * 3600000 << "100:00:00";
    }
    void formatDuration()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(export_tab::formatDuration(ms), text);
    }

    void projectInfoLine_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("line");
        // The project record's 48000 Hz wins over the answer's top-level 44100. 2530000 ms gives
        // 0:42:10. The range-marker count is taken from the markers list (two of three have type
        // "range"), not from counts.markers (40). The video and audio counts come from counts.
        QTest::newRow("everything")
            << QByteArray(R"({"ok": true, "nuendo_version": "13.0.40", "sample_rate": 44100,
                "project": {"sample_rate": 48000, "length_ms": 2530000, "frame_rate": 25},
                "counts": {"markers": 40, "video_events": 3, "audio_events": 240},
                "markers": [{"tc": "a", "description": "A", "type": "range"},
                            {"tc": "b", "description": "B", "type": "page"},
                            {"tc": "c", "description": "C", "type": "range"}]})")
            << "Nuendo 13.0.40 · 48000 Hz · length 0:42:10 · 2 range markers · 3 video events · "
               "240 audio events";
        // An answer with none of the fields yields no line at all (nullopt), not an empty string.
        QTest::newRow("nothing") << QByteArray(R"({"ok": true})") << QString();
        // Without a project record the answer's own sample rate is used, and the segment keeps its
        // trailing " · " separator.
        QTest::newRow("answer's rate, no record")
            << QByteArray(R"({"ok": true, "sample_rate": 44100})") << "44100 Hz · ";
        // A zero length omits the length segment entirely. The frame rate is never part of the
        // line.
        QTest::newRow("zero length")
            << QByteArray(R"({"ok": true, "project": {"sample_rate": 48000, "length_ms": 0,
                "frame_rate": 24}})")
            << "48000 Hz · ";
        // With no markers list the range-marker count is 0, while the video and audio counts still
        // come from counts.
        QTest::newRow("counts only")
            << QByteArray(R"({"ok": true, "counts": {"markers": 0, "video_events": 0,
                "audio_events": 5}})")
            << "0 range markers · 0 video events · 5 audio events";
    }
    void projectInfoLine()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, line);
        const exporting::NprParseResult result = exporting::NprParseResult::decode(json);
        // An empty expected line stands for "no line", so the value and its presence are both
        // checked. A null result must also give no line.
        QCOMPARE(export_tab::projectInfoLine(&result).value_or(QString()), line);
        QCOMPARE(export_tab::projectInfoLine(&result).has_value(), !line.isEmpty());
        QVERIFY(!export_tab::projectInfoLine(nullptr));
    }

    void projectRateDisplay()
    {
        const exporting::NprParseResult drop = exporting::NprParseResult::decode(
            R"({"ok": true, "project": {"sample_rate": 48000, "length_ms": 1, "frame_rate": 29.97,
                "frame_rate_drop": true}})");
        // Without a project path the display is an em dash, whatever rate and result are passed.
        QCOMPARE(export_tab::projectRateDisplay(std::nullopt, 25, &drop), QStringLiteral("—"));
        // With no parse result, the rate argument is shown to two decimals (23.976 → "23.98") with
        // "fps".
        QCOMPARE(export_tab::projectRateDisplay(QStringLiteral("/p.npr"), 23.976, nullptr),
                 QStringLiteral("23.98 fps (project)"));
        // A result flagged frame_rate_drop replaces "fps" with "df".
        QCOMPARE(export_tab::projectRateDisplay(QStringLiteral("/p.npr"), 29.97, &drop),
                 QStringLiteral("29.97 df (project)"));
    }

    void masterTrackDefault_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QStringList>("tracks");
        QTest::addColumn<QString>("selected"); // "-" for none
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("preference");
        // A saved name matches a track case-insensitively ("PRINT" selects "Print"), while input
        // and preference keep the saved text exactly as typed.
        QTest::newRow("saved, other case") << "PRINT" << QStringList{"Dialog", "Print"} << "Print"
                                           << "PRINT" << "PRINT";
        // A saved name that matches no track selects nothing but is still kept as input and
        // preference.
        QTest::newRow("saved, no match")
            << "Stems" << QStringList{"Dialog", "Print"} << "-" << "Stems" << "Stems";
        // Without a saved name the best-scoring track is chosen and becomes input and preference
        // too. Ties go to the earliest track in the list.
        QTest::newRow("best score") << "" << QStringList{"Dialog", "Mix", "Print Master"}
                                    << "Print Master" << "Print Master" << "Print Master";
        QTest::newRow("equal scores: first")
            << "" << QStringList{"Mix A", "Mix B"} << "Mix A" << "Mix A" << "Mix A";
        // When no track scores, or there are none, nothing is selected and input and preference
        // stay empty.
        QTest::newRow("nothing scores") << "" << QStringList{"Dialog", "FX"} << "-" << "" << "";
        QTest::newRow("no tracks") << "" << QStringList{} << "-" << "" << "";
    }
    void masterTrackDefault()
    {
        QFETCH(QString, saved);
        QFETCH(QStringList, tracks);
        QFETCH(QString, selected);
        QFETCH(QString, input);
        QFETCH(QString, preference);
        QList<exporting::NuendoTrack> list;
        for (const QString &name : tracks)
            list.append(exporting::NuendoTrack{name, 1});
        // Every track is built with the same second field, so only the names differ between rows.
        const MasterTrackDefault chosen = export_tab::masterTrackDefault(saved, list);
        QCOMPARE(chosen.selectedTrack.value_or(QStringLiteral("-")), selected);
        QCOMPARE(chosen.input, input);
        QCOMPARE(chosen.preference, preference);
    }

    void plopSettingIsClampedSavedAndLogged_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::addColumn<qint64>("frames");
        QTest::addColumn<qint64>("modelFrames");
        QTest::addColumn<qint64>("saved");
        QTest::addColumn<QString>("line");
        // 48 frames at 24 fps is 48 / 24 = 2.00 s, which the log reports both in seconds and in
        // frames.
        QTest::newRow("48 at 24") << true << qint64(48) << qint64(48) << qint64(48)
                                  << "Head plop/pip: cutting the first 2.00 s of each master WAV "
                                     "and trimming each marker start by the same amount (48 "
                                     "frames @ 24.00 fps).";
        // A negative count is clamped to 0 in the model and in the saved default, and the log
        // reports the cut as off.
        QTest::newRow("negative") << true << qint64(-5) << qint64(0) << qint64(0)
                                  << "Head plop/pip: off — full WAV used.";
        QTest::newRow("zero") << true << qint64(0) << qint64(0) << qint64(0)
                              << "Head plop/pip: off — full WAV used.";
        // With the cut turned off the model gets 0 frames, but the typed 12 is still saved for
        // later.
        QTest::newRow("cut off keeps frames") << false << qint64(12) << qint64(0) << qint64(12)
                                              << "Head plop/pip: off — full WAV used.";
        // A huge count is clamped to maxPlopFrames. The log shows 10000 frames, and 10000 / 24 =
        // 416.67 s.
        QTest::newRow("absurd count clamped")
            << true << qint64(9'000'000'000'000'000'000) << maxPlopFrames << maxPlopFrames
            << "Head plop/pip: cutting the first 416.67 s of each master WAV and trimming each "
               "marker start by the same amount (10000 frames @ 24.00 fps).";
    }
    void plopSettingIsClampedSavedAndLogged()
    {
        QFETCH(bool, cut);
        QFETCH(qint64, frames);
        QFETCH(qint64, modelFrames);
        QFETCH(qint64, saved);
        QFETCH(QString, line);
        // The rate is fixed at 24 first because the logged seconds and fps are derived from it.
        context().model().setFrameRate(24);
        context().state().removePlop = cut;
        context().state().plopFrames = frames;
        applyPlopSetting(context());
        QCOMPARE(context().model().headPlopFrames(), modelFrames);
        QCOMPARE(context().defaults().integer(ExportKeys::customPlopFrames), saved);
        QCOMPARE(context().defaults().optionalBool(ExportKeys::removePlop), cut);
        // The log must hold exactly this one line and its newline, so applyPlopSetting writes
        // nothing else.
        QCOMPARE(log(), line + u'\n');
        // The typed value itself stays as typed.
        QCOMPARE(context().state().plopFrames, frames);
    }

    void openingAppliesTheAnswer()
    {
        // A lowercase saved master track checks that opening matches it against "Print Master"
        // case-insensitively, yet keeps the saved spelling.
        core::UserDefaults::standard().setValue(ExportKeys::masterTrack, QStringLiteral("print master"));
        const QString path = service().project("Reel 1.npr", projectAt("23.976"));
        // Stale selection and checks are planted so the test can see that opening a project clears
        // them.
        context().state().selectedMarkerID = QStringLiteral("old");
        context().state().checkedKeys = {QStringLiteral("old")};
        // The card exists before the project opens, so its lines must update from the opening
        // itself.
        FilesCard card(context());
        await(openProject(context(), path));
        QCOMPARE(context().state().projectURL, path);
        QVERIFY(context().state().checkedKeys.isEmpty());
        QVERIFY(!context().state().selectedMarkerID);
        QCOMPARE(context().model().markers().size(), 1);
        QCOMPARE(context().model().audioEvents().size(), 2);
        QCOMPARE(context().model().projectURL(), path);
        QCOMPARE(context().model().frameRate(), 23.976);
        QCOMPARE(context().state().selectedTrack, QStringLiteral("Print Master"));
        QCOMPARE(context().state().masterTrackInput, QStringLiteral("print master"));
        QCOMPARE(context().model().trackPreference(), QStringLiteral("print master"));
        QCOMPARE(card.projectLine(), QStringLiteral("Reel 1.npr"));
        // Only the start of the line is pinned; the length text is not checked.
        QVERIFY(card.infoLine().startsWith(QStringLiteral("Nuendo 13.0.40 · 48000 Hz · length ")));
        // Video matching is logged some time after the opening task ends, hence QTRY. Master audio
        // matching must be logged before it.
        QTRY_VERIFY(log().contains(QStringLiteral("Matching local video files…")));
        QVERIFY(log().indexOf(QStringLiteral("Matching master audio locally…")) <
                log().indexOf(QStringLiteral("Matching local video files…")));

        // Closing empties the card's lines, the track choice, the typed input and the markers.
        closeProject(context());
        QCOMPARE(card.projectLine(), QStringLiteral("No project loaded — choose a .npr file"));
        QVERIFY(card.infoLine().isEmpty());
        QVERIFY(!context().state().selectedTrack);
        QVERIFY(context().state().masterTrackInput.isEmpty());
        QVERIFY(context().model().markers().isEmpty());
    }

    // The panel offers Nuendo projects only, and the file chosen in it is opened.
    void chooseProjectOpensTheChosenFile()
    {
        const QString path = service().project("Reel 2.npr", projectAt("25"));
        QStringList asked;
        ExportTabContext::Choosers choosers;
        // The stub records the prompt and filter it was shown and returns the fixture path, so no
        // dialog appears.
        choosers.openFile = [&](QWidget *, const QString &message, const QString &filter) {
            asked << message << filter;
            return std::optional<QString>(path);
        };
        context().setChoosers(choosers);
        // chooseProject is not awaited here, so the results are polled with QTRY.
        chooseProject(context(), nullptr);
        QCOMPARE(asked, (QStringList{QStringLiteral("Choose a Nuendo project (.npr) to analyse."),
                                     QStringLiteral("Nuendo projects (*.npr *.cpr)")}));
        QCOMPARE(context().state().projectURL, path);
        QTRY_COMPARE(context().model().markers().size(), 1);
        QTRY_VERIFY(log().contains(QStringLiteral("Matching local video files…")));
    }

    void plopDefaultFollowsTheRateUntilTheUserChooses()
    {
        // The card must exist so its checkbox mirrors the state and the later click goes through
        // it.
        OptionsCard card(context());
        await(openProject(context(), service().project("a.npr", projectAt("23.976"))));
        // A 23.976 project turns the cut on by default (48 frames) without marking it as the
        // user's choice.
        QVERIFY(context().state().removePlop);
        QVERIFY(!context().defaults().boolValue(ExportKeys::removePlopSet));
        QCOMPARE(context().model().headPlopFrames(), 48);

        // A 25 fps project keeps its head, and that is not the user's choice.
        await(openProject(context(), service().project("b.npr", projectAt("25"))));
        QVERIFY(!context().state().removePlop);
        QVERIFY(!card.removePlopBox()->isChecked());
        QCOMPARE(context().model().headPlopFrames(), 0);
        QVERIFY(!context().defaults().boolValue(ExportKeys::removePlopSet));
        // The off value is written to defaults while removePlopSet stays false, so the next
        // opening is still free to change it.
        QCOMPARE(context().defaults().optionalBool(ExportKeys::removePlop), false);

        // So the next 23.976 project gets the cut again.
        await(openProject(context(), service().project("c.npr", projectAt("23.976"))));
        QVERIFY(context().state().removePlop);
        QCOMPARE(context().model().headPlopFrames(), 48);

        // The user's own click is remembered; later projects leave it alone.
        card.removePlopBox()->click();
        QVERIFY(!context().state().removePlop);
        QVERIFY(context().defaults().boolValue(ExportKeys::removePlopSet));
        QCOMPARE(context().model().headPlopFrames(), 0);
        // Once removePlopSet is recorded, a project at another rate leaves the user's off setting
        // alone.
        await(openProject(context(), service().project("d.npr", projectAt("24.99"))));
        QVERIFY(!context().state().removePlop);
        QCOMPARE(context().model().headPlopFrames(), 0);
    }

    void anAnswerWithoutProjectRecordAssumes23976()
    {
        // A rate of 25 beforehand proves that the fallback rate replaces it.
        context().model().setFrameRate(25);
        const QString path = service().project(
            "bare.npr", R"({"answer": {"ok": true, "markers": []}})");
        await(openProject(context(), path));
        QCOMPARE(context().model().frameRate(), fallbackFrameRate);
        // The fallback rate brings the cut with it, as a 23.976 project does.
        QVERIFY(context().state().removePlop);
    }

    void failuresLeaveTheModelEmpty_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("failure");
        // A .cpr file is refused by its extension with its own message. Unparsable bytes in a .npr
        // file get the engine's message.
        QTest::newRow("cpr") << "p.cpr" << QByteArray("#caddora-npr-fixture 1\n{}")
                             << "Choose a .npr project file.";
        QTest::newRow("not a project") << "junk.npr" << QByteArray("NUND0000")
                                       << "The engine could not parse this project.";
    }
    void failuresLeaveTheModelEmpty()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, failure);
        // The file is written directly into the service folder, so its bytes reach the engine
        // unchanged.
        const QString path = QDir(service().folder()).filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        // A rate of 25 set beforehand must survive the failure untouched.
        context().model().setFrameRate(25);
        FilesCard card(context());
        await(openProject(context(), path));
        QVERIFY(engine().state().failedMessage());
        QVERIFY(engine().state().failedMessage()->contains(failure));
        // After a failure the card still names the file but shows no info line.
        QCOMPARE(card.projectLine(), name);
        QVERIFY(card.infoLine().isEmpty());
        QVERIFY(context().model().markers().isEmpty());
        QCOMPARE(context().model().frameRate(), 25.0);
    }

    void closingWhileParsingDropsTheAnswer()
    {
        // The 600 ms delay keeps the engine in the parsing state long enough to close the project
        // mid-parse.
        const QString slow = service().project(
            "slow.npr", projectAt("24", R"(, "respond": {"delay_ms": 600})"));
        FilesCard card(context());
        auto parsing = openProject(context(), slow);
        QTRY_COMPARE(engine().state(), Engine::State::parsing());
        closeProject(context());
        // The old task is awaited after closing, and its late answer must leave no trace in the
        // state, the model or the card.
        await(std::move(parsing));
        QVERIFY(!context().state().projectURL);
        QVERIFY(context().model().markers().isEmpty());
        QVERIFY(!context().model().projectURL());
        // The engine returns to idle rather than applying or reporting the dropped answer.
        QCOMPARE(engine().state(), Engine::State::idle());
        QCOMPARE(card.projectLine(), QStringLiteral("No project loaded — choose a .npr file"));
        QVERIFY(!context().state().selectedTrack);
    }

    void reopeningWhileParsingKeepsOnlyTheNewProject()
    {
        const QString slow = service().project(
            "slow.npr", projectAt("25", R"(, "respond": {"delay_ms": 600})"));
        const QByteArray fast =
            R"({"project": {"frame_rate": 24}, "markers": [{"name": "B1", "start": 0, "end": 1000},
                {"name": "B2", "start": 2000, "end": 3000}]})";
        // The slow open is started first and the fast one second. Awaiting the second and then the
        // first lets the slow answer arrive last, and it must still be discarded.
        auto first = openProject(context(), slow);
        auto second = openProject(context(), service().project("fast.npr", fast));
        await(std::move(second));
        await(std::move(first));
        QCOMPARE(context().state().projectURL, QDir(service().folder()).filePath("fast.npr"));
        QCOMPARE(context().model().markers().size(), 2);
        QCOMPARE(context().model().frameRate(), 24.0);
        // A 24 fps project gets the head cut by default, and the fast answer has no audio, so no
        // track is selected.
        QVERIFY(context().state().removePlop);
        QVERIFY(!context().state().selectedTrack);
    }

    void theShippedDemoOpensWithItsMedia()
    {
        QTemporaryDir folder;
        // makeDemo writes a project and its media into the temporary folder and returns the
        // project path, or an empty string on failure.
        const QString project = service::NprFixtureMedia::makeDemo(folder.path());
        QVERIFY(!project.isEmpty());
        await(openProject(context(), project));
        QVERIFY(context().parseResult());
        const QList<exporting::NuendoMarker> ranges = context().parseResult()->rangeMarkers();
        QCOMPARE(ranges.size(), 3);
        // The demo's master track is chosen, and the first range's audio resolves to the matching
        // WAV in the same folder.
        QCOMPARE(context().state().selectedTrack, QStringLiteral("PRINT MSTR"));
        QCOMPARE(context().model().audioSource(ranges[0].id()).value_or(QString()),
                 QDir(folder.path()).filePath(QStringLiteral("Scene 1 Opening PM.wav")));
        QVERIFY(context().model().videoResolution(ranges[0].id()));
        // Each scene's picture opens with a two-second leader: the engine starts it after.
        for (const exporting::NuendoMarker &marker : ranges) {
            QCOMPARE(marker.pipTrimMs, std::optional<qint64>(2000));
            QCOMPARE(marker.videoInMs, std::optional<qint64>(2000));
        }
    }

    void mediaFolderRematchesOnlyWithAProject()
    {
        QTemporaryDir media;
        // The folder chooser is the second member of the Choosers aggregate; the first and third
        // members stay empty.
        context().setChoosers({{}, [&](QWidget *, const QString &) {
                                   return std::optional<QString>(media.path());
                               }, {}});
        // No project: the folder is kept, nothing is matched, and the next opening forgets it.
        await(chooseMedia(context(), nullptr));
        QCOMPARE(context().model().mediaDir(), media.path());
        QVERIFY(log().isEmpty());
        await(openProject(context(), service().project("p.npr", projectAt("25"))));
        // Opening a project forgets a folder chosen while no project was loaded.
        QVERIFY(!context().model().mediaDir());

        await(chooseMedia(context(), nullptr));
        QCOMPARE(context().model().mediaDir(), media.path());
        // With a project loaded, choosing the folder again re-matches master audio against it.
        QTRY_VERIFY(log().contains(QStringLiteral("Re-matching master audio with ") + media.path() +
                                   QStringLiteral("…")));
        // Only the parse reached the engine; the re-match sent no further engine request.
        QCOMPARE(service().engineRequests().size(), 1);
    }
};

CADDORA_TEST_GUI_MAIN(ProjectOpeningTest)
#include "tst_projectopening.moc"
