/*
 * Tests the preflight rules that list problems with ticked markers, the text helpers that
 * summarize them, the planned output-name preview, and the card widget that shows all of this.
 * Markers are one-second ranges whose timecode text names their start second. A Project makes a
 * temporary media folder of empty pictures and one WAV and points a model at it, and each test
 * builds its own. The card test instead opens a JSON scenario through the export fixture, ticks
 * every marker, clicks the card's buttons and reads the results back from the shared context.
 */
#include "Await.h"
#include "ElidedLabel.h"
#include "ExportActionFixture.h"
#include "MarkerFixtures.h"
#include "Preflight.h"
#include "PreflightCard.h"
#include "TestSupport.h"
#include "WavBuilder.h"

#include "NuendoExportModel.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using caddora::exporting::NprVideoSegment;
using caddora::exporting::NuendoExportModel;
using caddora::exporting::NuendoMarker;
namespace Preflight = caddora::export_tab::Preflight;
namespace WavBuilder = caddora::test::WavBuilder;
using OptMs = std::optional<qint64>;
using caddora::test::touch;

namespace {

// One second long, its timecode text naming its second.
NuendoMarker range(const QString &description, qint64 startMs, std::optional<QString> video)
{
    NuendoMarker marker = caddora::test::rangeMarker(description, startMs, startMs + 1000, video);
    // Only the ones digit of the start second is kept: 7000 gives "01:00:07:00" and 1000 gives
    // "01:00:01:00", the title checked in previewTexts.
    marker.tc = QStringLiteral("01:00:0%1:00").arg(startMs / 1000 % 10);
    return marker;
}

// The second argument is ignored; the marker's description alone becomes the output file stem.
QString stem(const NuendoMarker &marker, const std::optional<QString> &)
{
    return marker.description;
}

// A media folder with pictures and a WAV, and a model that looks there.
struct Project
{
    QTemporaryDir media;
    NuendoExportModel model;

    // Makes the files and points the model at them; false when a file could not be made.
    bool make()
    {
        for (const char *name :
             {"a.mov", "b.mov", "c.MXF", "s1.mov", "s2.mov", "s3.mov", "take.wav"}) {
            // Any file that cannot be created ends make with false, and the caller fails the test
            // through QVERIFY.
            if (!touch(path(name)))
                return false;
        }
        model.setMediaDir(media.path());
        return true;
    }
    QString path(const QString &name) const { return QDir(media.path()).filePath(name); }
    // Every marker that gets audio shares the same take.wav, attached by marker id.
    void audio(const NuendoMarker &marker) { model.attach(path("take.wav"), marker.id()); }
};

} // namespace

class TestPreflight : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reasonsInRuleOrder();
    void sevenProblemsConfirmAll();
    void namePreview();
    void previewTexts();
    void cardListsFiveAndConfirms();
};

void TestPreflight::reasonsInRuleOrder()
{
    Project project;
    QVERIFY(project.make());
    NuendoMarker segmented = range("Seg", 1000, "s1.mov");
    segmented.segments = QList<NprVideoSegment>{{QStringLiteral("s1.mov"), 0, 1, 1},
                                                {QStringLiteral("s2.mov"), 0, 1, 1},
                                                {QStringLiteral("s3.mov"), 0, 1, 1}};
    segmented.pipTrimMs = 0;
    NuendoMarker oneSegment = range("One", 2000, "a.mov");
    oneSegment.segments = QList<NprVideoSegment>{{QStringLiteral("a.mov"), 0, 1, 1}};
    NuendoMarker review = range("Review", 3000, "a.mov");
    review.pipTrimMs = -40;
    NuendoMarker pip = range("Pip", 4000, "a.mov");
    pip.pipTrimMs = 1;
    const NuendoMarker noVideo = range("NoVideo", 5000, "gone.mov");
    const NuendoMarker nothing = range("Nothing", 6000, std::nullopt);
    const NuendoMarker suggested = range("Suggested", 7000, "b.mov");
    const NuendoMarker ready = range("Ready", 8000, "c.MXF");
    const QList<NuendoMarker> ticked{segmented, oneSegment, review, pip, noVideo, nothing,
                                     suggested, ready};
    project.model.setMarkers(ticked);
    // Only Review, Pip, NoVideo and Ready get audio. The expected list shows one reason per
    // troubled marker in the ticked order. Pip, with a trim of 1 and audio, and Ready, with
    // existing picture and audio, report nothing. The single-segment marker reports missing audio
    // rather than the segmented rule.
    for (const NuendoMarker &marker : {review, pip, noVideo, ready})
        project.audio(marker);

    QList<Preflight::Problem> problems = Preflight::problems(ticked, project.model);
    QStringList seen;
    for (const Preflight::Problem &problem : problems)
        seen << problem.marker.description + u':' + problem.reason;
    QCOMPARE(seen, (QStringList{"Seg:Segmented picture needs attached audio",
                                "One:No audio source", "Review:Picture timing needs review",
                                "NoVideo:No video source", "Nothing:No media",
                                "Suggested:No audio source"}));

    // A candidate WAV named like the marker waits for the user's word.
    QVERIFY(
        WavBuilder::writeBroadcastWave(project.path("Suggested.wav"), 48000, 7 * 48000, 48000 * 6));
    QStringList lines;
    // The progress lines the model sends back are collected only to explain a failure.
    caddora::test::await(project.model.suggestionsNow(
        suggested.id(), [&](const QString &line) { lines << line; }));
    QVERIFY2(!project.model.suggestions().value(suggested.id()).isEmpty(), qPrintable(lines.join('\n')));
    // The same marker now asks for confirmation instead of reporting that no audio source exists.
    QCOMPARE(Preflight::problems({suggested}, project.model).constFirst().reason,
             QStringLiteral("Audio suggestion to confirm"));

    // Confirming the timing clears that problem only.
    project.model.setConfirmedTiming({review.id(), segmented.id()});
    problems = Preflight::problems(ticked, project.model);
    QCOMPARE(problems.size(), 5);
    QCOMPARE(problems.at(0).reason, QStringLiteral("Segmented picture needs attached audio"));
    QVERIFY(std::none_of(problems.cbegin(), problems.cend(),
                         [](const auto &p) { return p.marker.description == u"Review"; }));
}

void TestPreflight::sevenProblemsConfirmAll()
{
    Project project;
    QVERIFY(project.make());
    QList<NuendoMarker> ticked;
    for (int i = 0; i < 8; ++i) {
        NuendoMarker marker = range(QStringLiteral("M%1").arg(i), i * 1000, "a.mov");
        // All eight sit on a.mov with audio; the first seven carry a zero trim, which puts timing
        // to confirm on each of them.
        if (i != 7)
            marker.pipTrimMs = 0; // the eighth is ready
        ticked << marker;
    }
    project.model.setMarkers(ticked);
    for (const NuendoMarker &marker : ticked)
        project.audio(marker);

    const QList<Preflight::Problem> problems = Preflight::problems(ticked, project.model);
    QCOMPARE(problems.size(), 7);
    QCOMPARE(Preflight::attentionText(problems.size()), QStringLiteral("7 need attention"));
    // Ready is ticked minus problems: 8 - 7 = 1.
    QCOMPARE(Preflight::countsText(ticked.size(), problems.size()),
             QStringLiteral("8 ticked · 1 ready"));
    // "Confirm all timing" reaches the markers behind the fifth row too.
    QSet<QString> confirm = Preflight::timingToConfirm(ticked);
    QCOMPARE(confirm.size(), 7);
    QVERIFY(confirm.contains(ticked.at(6).id()));
    QVERIFY(!confirm.contains(ticked.at(7).id()));
    project.model.setConfirmedTiming(confirm);
    QVERIFY(Preflight::problems(ticked, project.model).isEmpty());
}

void TestPreflight::namePreview()
{
    Project project;
    QVERIFY(project.make());
    QTemporaryDir output;
    const NuendoMarker a = range("Scene A", 1000, "a.mov");
    const NuendoMarker mxf = range("Scene C", 2000, "c.MXF");
    const NuendoMarker none = range("Scene X", 3000, std::nullopt);
    NuendoMarker joined = range("Joined", 4000, "s1.mov");
    joined.segments = QList<NprVideoSegment>{{QStringLiteral("s2.mov"), 0, 1, 1},
                                             {QStringLiteral("s3.mov"), 0, 1, 1}};
    const QList<NuendoMarker> ticked{a, mxf, none, joined};
    project.model.setMarkers(ticked);
    // "Scene A.mov" already exists in the output folder. With false the preview notes the clash as
    // "→ _q1…", with true it shows the plain name. The MXF, the marker without video and the
    // joined segments each map to one .mov name.
    QVERIFY(touch(QDir(output.path()).filePath("Scene A.mov")));

    QCOMPARE(Preflight::plannedNamePreview(ticked, project.model, output.path(), false, stem),
             (QStringList{"Scene A.mov → _q1…", "Scene C.mov", "Scene X.mov", "Joined.mov"}));
    QCOMPARE(Preflight::plannedNamePreview(ticked, project.model, output.path(), true, stem),
             (QStringList{"Scene A.mov", "Scene C.mov", "Scene X.mov", "Joined.mov"}));
    // No output folder, or no ticked markers, gives an empty preview.
    QVERIFY(Preflight::plannedNamePreview(ticked, project.model, std::nullopt, false, stem)
                .isEmpty());
    QVERIFY(Preflight::plannedNamePreview({}, project.model, output.path(), false, stem).isEmpty());
}

void TestPreflight::previewTexts()
{
    QCOMPARE(Preflight::previewText({}), QString());
    QCOMPARE(Preflight::previewText({"Scene 4.mov"}), QStringLiteral("→ Scene 4.mov"));
    // The first name is shown along with how many more follow.
    QCOMPARE(Preflight::previewText({"Scene 4.mov", "b.mov", "c.mov"}),
             QStringLiteral("→ Scene 4.mov + 2 more"));
    QCOMPARE(Preflight::countsText(0, 0), QStringLiteral("0 ticked · 0 ready"));
    QCOMPARE(Preflight::problemTitle(range("Car", 1000, std::nullopt)),
             QStringLiteral("01:00:01:00 Car"));
}

void TestPreflight::cardListsFiveAndConfirms()
{
    // Eight markers on one picture; all but the last have a head gap to confirm.
    QByteArray markers;
    // Builds a comma-separated JSON list: starts 2 s apart from 3600000, each one second long, and
    // the first seven with a zero pip trim. The picture, 3599000 to 3617000, covers all eight, the
    // last of which ends at 3615000.
    for (int i = 0; i < 8; ++i)
        markers += QStringLiteral(R"(%1{"name": "M%2", "start": %3, "end": %4%5})")
                       .arg(i ? "," : "")
                       .arg(i)
                       .arg(3600000 + i * 2000)
                       .arg(3601000 + i * 2000)
                       .arg(i < 7 ? R"(, "override": {"pip_trim_ms": 0})" : "")
                       .toUtf8();
    caddora::test::ExportActionFixture fixture;
    QVERIFY(fixture.start());
    QVERIFY(!fixture
                 .openScenario(R"({"project": {"frame_rate": 25}, "markers": [)" + markers +
                               R"(], "picture": [{"file": "reel.mov", "start": 3599000,
                                   "end": 3617000}]})")
                 .isEmpty());
    fixture.tickAll();
    caddora::export_tab::ExportTabContext &context = fixture.context();
    const QList<NuendoMarker> shown = fixture.visibleMarkers();
    caddora::export_tab::PreflightCard card(context);
    // The card is never shown, so visibility is judged relative to the card itself rather than the
    // screen.
    const auto visibleNamed = [&card](const QString &name) {
        QList<QWidget *> found;
        for (QWidget *widget : card.findChildren<QWidget *>(name)) {
            if (widget->isVisibleTo(&card))
                found << widget;
        }
        return found;
    };
    // A hidden label reads as an empty string, so a hidden attention line compares equal to
    // QString().
    const auto text = [&card](const char *name) {
        return card.findChild<QLabel *>(name)->isVisibleTo(&card)
                   ? card.findChild<QLabel *>(name)->text()
                   : QString();
    };

    QCOMPARE(text("preflightCounts"), QStringLiteral("8 ticked · 1 ready"));
    QCOMPARE(text("preflightAttention"), QStringLiteral("7 need attention"));
    // Seven markers need attention but only five rows, each with its own confirm button, are
    // visible.
    QCOMPARE(visibleNamed("preflightProblem").size(), 5);
    QCOMPARE(visibleNamed("confirmTiming").size(), 5);
    QCOMPARE(card.findChild<caddora::ui::ElidedLabel *>("preflightPreview")->fullText(),
             QStringLiteral("→ M0.mov + 7 more"));

    // A row selects its marker and leaves the ticks alone.
    qobject_cast<QPushButton *>(visibleNamed("preflightProblem").at(1))->click();
    // Row 1 selects the second visible marker, and all eight ticks remain.
    QCOMPARE(context.state().selectedMarkerID, std::make_optional(shown.at(1).id()));
    QCOMPARE(context.state().checkedKeys.size(), 8);

    qobject_cast<QPushButton *>(visibleNamed("confirmTiming").at(0))->click();
    QVERIFY(context.model().confirmedTiming().contains(shown.at(0).id()));
    // Confirming the first row's timing takes the attention count from seven to six.
    QCOMPARE(text("preflightAttention"), QStringLiteral("6 need attention"));

    // Confirm all reaches the markers behind the fifth row as well.
    qobject_cast<QPushButton *>(visibleNamed("confirmAllTiming").at(0))->click();
    QCOMPARE(context.model().confirmedTiming().size(), 7);
    // After confirm all, every marker is ready, and the attention line, the rows and the
    // confirm-all button are hidden.
    QCOMPARE(text("preflightCounts"), QStringLiteral("8 ticked · 8 ready"));
    QCOMPARE(text("preflightAttention"), QString());
    QVERIFY(visibleNamed("preflightProblem").isEmpty());
    QVERIFY(visibleNamed("confirmAllTiming").isEmpty());

    context.state().checkedKeys.clear();
    // The ticks are cleared directly in the state, so the card refreshes only after this
    // notification.
    context.notifyStateChanged();
    QCOMPARE(text("preflightCounts"), QStringLiteral("0 ticked · 0 ready"));
    QVERIFY(visibleNamed("preflightPreview").isEmpty());
    fixture.stop();
}

CADDORA_TEST_GUI_MAIN(TestPreflight)
#include "tst_preflight.moc"
