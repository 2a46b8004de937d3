// The markers card, the columns sheet and the tracks card over a project the stand-in engine
// parsed, with the media folder the scenario builder made for it.

#include "Await.h"
#include "ColumnsSheet.h"
#include "ElidedLabel.h"
#include "ExportSettings.h"
#include "ExportTabContext.h"
#include "ExportTabFixture.h"
#include "MarkerRows.h"
#include "MarkerTableModel.h"
#include "MarkerTableView.h"
#include "MarkersCard.h"
#include "NprScenario.h"
#include "NuendoEngineManager.h"
#include "NuendoExportModel.h"
#include "PreflightCard.h"
#include "ProjectOpening.h"
#include "SplitRow.h"
#include "Theme.h"
#include "TracksCard.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace caddora;
using namespace caddora::export_tab;
using namespace Qt::StringLiterals;
using exporting::NuendoMarker;
using test::await;

namespace {

// Checks the export tab's markers card, columns sheet and tracks card against one small project:
// four markers, one reel of picture and four audio events on three tracks. Each test starts the
// fixture in init, which installs an open-file chooser that records what it was asked in m_choices
// and answers with m_chosen, so a test can play a cancel or a pick. openWithMedia writes the
// project file, creates its media folder once for the whole run, opens the project and waits until
// the media scan ends. The tests then drive the cards through their slots, buttons and signals,
// and read back the shared ExportTabContext state, the stored defaults and the engine log. The
// first marker has no end and the type "marker", and shows as a page marker only when
// showPageMarkers is on. Scene 3 lies after the reel's end and outside the Printmaster events, so
// the tests expect it to have no media.
const QByteArray project = R"({
    "project": {"frame_rate": 25},
    "markers": [{"name": "Intro", "type": "marker", "start": 3600000},
                {"name": "Scene 1", "start": 3600000, "end": 3601000},
                {"name": "Scene 2", "start": 3602000, "end": 3603000},
                {"name": "Scene 3", "start": 3604000, "end": 3605000}],
    "picture": [{"file": "reel1.mov", "start": 3600000, "end": 3603000}],
    "audio": [{"track": "Printmaster", "file": "pm_1.wav", "start": 3600000, "end": 3601000},
              {"track": "Printmaster", "file": "pm_2.wav", "start": 3602000, "end": 3603000},
              {"track": "PRINT", "file": "print_2.wav", "start": 3602000, "end": 3603000},
              {"track": "Dialog", "file": "dx.wav", "start": 3600000, "end": 3605000}]})";

// Finds a push button anywhere below root by its object name, or nullptr when none has that name.
QPushButton *button(const QWidget &root, const char *name)
{
    return root.findChild<QPushButton *>(QLatin1String(name));
}

QString labelText(const QWidget &root, const char *name)
{
    const auto *label = root.findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : u"<none>"_s;
}

// The texts of the list's items, in row order.
QStringList listRows(const QListWidget *list)
{
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    return rows;
}

} // namespace

// The test object lives for the whole run, so its fields outlast single tests: init and cleanup
// reset the chooser fields, but m_mediaMade keeps its value.
class TestMarkersCard : public QObject
{
    Q_OBJECT

    test::ExportTabFixture m_tab;
    // Each entry is the chooser's message and file filter joined by " | ".
    QStringList m_choices; // what the injected file panel was asked
    // What the chooser returns: empty means the user cancelled the panel.
    std::optional<QString> m_chosen;
    // Set after the first openWithMedia, so later tests reuse the media folder made then.
    bool m_mediaMade = false;

    ExportTabContext &context() { return m_tab.context(); }
    exporting::NuendoExportModel &model() { return context().model(); }
    QString log() const { return m_tab.engine().log(); }
    QString folder() { return m_tab.service().folder(); }
    // Linear search over the markers the context shows now, by description; gives an empty string
    // when none matches, so a page marker is only found while page markers are shown, and by its
    // shown description "▸ Intro".
    QString idOf(const QString &name)
    {
        for (const NuendoMarker &marker : MarkerRows::visibleMarkers(context())) {
            if (marker.description == name)
                return marker.id();
        }
        return {};
    }
    // Opens the project in a folder that holds its media.
    void openWithMedia()
    {
        // The returned path is the file the service wrote into its folder, which openProject then
        // opens.
        const QString path = m_tab.service().project(u"Reel.npr"_s, project);
        // One media folder serves every test.
        if (!m_mediaMade)
            QVERIFY(!test::NprScenario(project).createMedia(folder()).isEmpty());
        m_mediaMade = true;
        // Opening completes before media matching ends, so the test waits for the scan's log line
        // and then for scanning to stop before it reads any row.
        await(openProject(context(), path));
        QTRY_VERIFY(log().contains(u"Matching local video files…"_s));
        QTRY_VERIFY(!model().isScanning());
    }

private Q_SLOTS:
    void init()
    {
        // Each test gets a started fixture; cleanup stops it again.
        QVERIFY(m_tab.start());
        m_choices.clear();
        m_chosen.reset();
        ExportTabContext::Choosers choosers;
        // The card asks through this hook instead of a real file panel, so no modal dialog ever
        // blocks the test.
        choosers.openFile = [this](QWidget *, const QString &message, const QString &filter) {
            m_choices << message + u" | "_s + filter;
            return m_chosen;
        };
        context().setChoosers(choosers);
    }
    void cleanup() { m_tab.stop(); }

    void tableShowsTheOpenProject();
    void aNewlyShownProjectStartsAtTheLeft();
    void ticksAndButtons();
    void detailLinesKeepTheButtonsInPlace();
    void cellClicksActOnTheMarker();
    void columnOrderFromTheTableAndTheSheet();
    void findMissingAudioWithoutFolder();
    void tracksCardChoosesTheMasterTrack();
    void tracksCardWithoutProject();
    void namesShowOnOneLineInTheirOrder();
};

void TestMarkersCard::tableShowsTheOpenProject()
{
    SplitRow row(context());
    MarkersCard &card = *row.markersCard();
    // Before any project is open the table has no rows and the detail line shows its hint.
    QVERIFY(card.table()->rows().isEmpty());
    QCOMPARE(labelText(card, "detailVideo"), u"Select a marker to see its files…");

    openWithMedia();

    // The card's rows are exactly what MarkerRows builds from the context; the page marker is not
    // among them yet.
    QCOMPARE(card.table()->rows(), MarkerRows::displayRows(context()));
    QStringList states;
    for (const MarkerRow &shown : card.table()->rows())
        states << shown.number + u' ' + shown.audio + u' ' + shown.video + u' ' + shown.state;
    // Scene 2 takes the Printmaster track's file: the project's best-scoring master track.
    QCOMPARE(states, (QStringList{"1 pm_1.wav reel1.mov Ready", "2 pm_2.wav reel1.mov Ready",
                                  "3 missing (click to link WAV) missing No media"}));

    // Turning page markers on only takes effect once listeners are notified; the table then
    // rebuilds and puts Intro first.
    context().state().showPageMarkers = true;
    context().notifyStateChanged();
    QCOMPARE(card.table()->rows().first().marker, u"01:00:00:00  ▸ Intro");

    // Emitting the table's selected signal stands for a user click: the card stores the marker as
    // the selection and fills both detail lines.
    card.table()->selected(idOf(u"Scene 1"_s));
    QCOMPARE(context().state().selectedMarkerID, idOf(u"Scene 1"_s));
    QCOMPARE(labelText(card, "detailVideo"), u"01:00:00:00  Scene 1");
    QCOMPARE(labelText(card, "detailAudio"),
             u"✓ Video: reel1.mov\n✓ Audio: pm_1.wav — track Printmaster");
}

// The table scrolled to its last column keeps nothing of that for the next project, opened
// over it or after a close: the tick boxes and the marker numbers show again.
void TestMarkersCard::aNewlyShownProjectStartsAtTheLeft()
{
    // At 1020 pixels the default column widths, 50 + 44 + 380 + 64 + 260 + 58 + 72 + 340 + 110 =
    // 1378, do not fit, so the table scrolls sideways.
    SplitRow row(context());
    row.resize(1020, SplitRow::minimumRowHeight);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    MarkerTableView *table = row.markersCard()->table();
    QScrollBar *sideways = table->horizontalScrollBar();
    // True only while the tick column is the first visual column and starts at the viewport's left
    // edge.
    const auto tickColumnShows = [table] {
        return table->columnViewportPosition(0) == 0 &&
               table->visualColumnIds().first() == MarkerTableModel::tickColumnId;
    };

    // Each step scrolls to the far right at its end, so the next step proves that a newly shown
    // project resets the scroll position.
    for (const QString &step : {u"first"_s, u"another over it"_s, u"after a close"_s}) {
        if (step == u"after a close")
            closeProject(context());
        // The first five characters give three distinct file names: "first", "anoth" and "after".
        const QString path = m_tab.service().project(step.left(5) + u".npr"_s, project);
        await(openProject(context(), path));
        // Three rows, because page markers are hidden here.
        QTRY_COMPARE(table->rows().size(), 3);
        QCOMPARE(sideways->value(), 0);
        QTRY_VERIFY(tickColumnShows());
        // The maximum comes with the layout, so it is waited for before scrolling to it.
        QTRY_COMPARE_GT(sideways->maximum(), 0);
        sideways->setValue(sideways->maximum());
        // Scrolled right, the tick column is out of view, which the next step must undo.
        QVERIFY(!tickColumnShows());
    }
}

// A click on a row fills the detail lines below the buttons, and a click below the rows brings
// back the hint: the buttons stay where the user aims the next click, the detail shows whole.
void TestMarkersCard::detailLinesKeepTheButtonsInPlace()
{
    SplitRow row(context());
    // Wide enough that the table's columns fit beside the rest of the row.
    row.resize(1400, SplitRow::minimumRowHeight);
    row.show();
    QVERIFY(QTest::qWaitForWindowExposed(&row));
    openWithMedia();
    MarkersCard &card = *row.markersCard();
    MarkerTableView *table = card.table();
    // Three rounds let layout requests posted by changed label texts, and the ones those cause,
    // run before anything is measured.
    const auto settle = [] {
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
    };
    // The Select All button's top, in the row's coordinates, is the position that must not move.
    const auto buttonsTop = [&] { return button(card, "selectAll")->mapTo(&row, QPoint()).y(); };
    // Whole means both detail labels are visible and at least as tall as their text needs at their
    // present width.
    const auto detailWhole = [&] {
        for (const char *name : {"detailVideo", "detailAudio"}) {
            const auto *label = card.findChild<QLabel *>(QLatin1String(name));
            if (!label->isVisible() || label->height() < label->heightForWidth(label->width()))
                return false;
        }
        return true;
    };
    settle();
    const int top = buttonsTop();
    QVERIFY(detailWhole());

    // Row 0 is Scene 1 while page markers are hidden; the click lands on its marker cell.
    const QModelIndex scene1 =
        table->model()->index(0, MarkerTableModel::logicalColumn(QStringLiteral("marker")));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(scene1).center());
    QCOMPARE(context().state().selectedMarkerID, idOf(u"Scene 1"_s));
    QCOMPARE(labelText(card, "detailAudio"),
             u"✓ Video: reel1.mov\n✓ Audio: pm_1.wav — track Printmaster");
    settle();
    QCOMPARE(buttonsTop(), top);
    QVERIFY(detailWhole());

    // Row 2 is the last of the three rows; 60 pixels right of and 20 below its bottom-left corner
    // is empty viewport, which clears the selection.
    const QRect last = table->visualRect(table->model()->index(2, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, last.bottomLeft() + QPoint(60, 20));
    QVERIFY(!context().state().selectedMarkerID);
    QCOMPARE(labelText(card, "detailVideo"), u"Select a marker to see its files…");
    settle();
    QCOMPARE(buttonsTop(), top);
}

void TestMarkersCard::ticksAndButtons()
{
    // The card alone, without a split row, is enough for its buttons.
    MarkersCard card(context());
    openWithMedia();
    context().state().showPageMarkers = true;
    context().notifyStateChanged();
    // Nothing is ticked yet, so Clear Ticks starts disabled.
    QVERIFY(!button(card, "clearTicks")->isEnabled());

    // A toggle adds the marker's key to the ticked set, and a second toggle removes it again.
    card.table()->toggled(idOf(u"Scene 2"_s));
    QCOMPARE(context().state().checkedKeys, QSet<QString>{idOf(u"Scene 2"_s)});
    QVERIFY(button(card, "clearTicks")->isEnabled());
    card.table()->toggled(idOf(u"Scene 2"_s));
    QVERIFY(context().state().checkedKeys.isEmpty());

    button(card, "selectAll")->click();
    // Page markers are shown, so Select All ticks all four markers, Intro included.
    QCOMPARE(context().state().checkedKeys.size(), 4); // the page marker too
    QVERIFY(context().state().checkedKeys.contains(idOf(u"▸ Intro"_s)));
    // The tick column of the first row, which is Intro now, reads back as checked from the model.
    QCOMPARE(card.table()
                 ->model()
                 ->data(card.table()->model()->index(0, 0), Qt::CheckStateRole)
                 .value<Qt::CheckState>(),
             Qt::Checked);
    button(card, "clearTicks")->click();
    QVERIFY(context().state().checkedKeys.isEmpty());
    button(card, "selectAll")->click();
    // Deselect All after Select All leaves no ticks, as Clear Ticks did.
    button(card, "deselectAll")->click();
    QVERIFY(context().state().checkedKeys.isEmpty());

    // The Columns button only sets the flag that shows the columns sheet.
    button(card, "columns")->click();
    QVERIFY(context().state().showColumns);
}

void TestMarkersCard::cellClicksActOnTheMarker()
{
    MarkersCard card(context());
    openWithMedia();
    context().state().showPageMarkers = true;
    context().notifyStateChanged();
    const QString scene3 = idOf(u"Scene 3"_s);

    // A page marker's cells do nothing.
    card.audioCellClicked(idOf(u"▸ Intro"_s));
    card.videoCellClicked(idOf(u"▸ Intro"_s));
    QVERIFY(!context().state().audioPickMarkerID);
    QVERIFY(m_choices.isEmpty());

    // A click in Scene 3's audio cell makes it both the marker whose suggestions show and the one
    // awaiting an audio pick.
    card.audioCellClicked(scene3);
    QCOMPARE(context().state().suggestionMarkerID, scene3);
    QCOMPARE(context().state().audioPickMarkerID, scene3);

    // A cancelled panel changes nothing; a chosen file is attached and logged.
    card.videoCellClicked(scene3);
    QCOMPARE(m_choices, QStringList{u"Choose the video file for this marker. | Video files "
                                    u"(*.mov *.mp4 *.m4v *.mkv *.webm *.avi *.mxf)"_s});
    QVERIFY(!model().hasManualVideo(scene3));
    // With a file to return, the same click attaches it to Scene 3 by hand, and the row's action
    // becomes "Clear".
    m_chosen = folder() + u"/reel1.mov"_s;
    card.videoCellClicked(scene3);
    QVERIFY(model().hasManualVideo(scene3));
    QTRY_VERIFY(log().contains(u"Attached video reel1.mov to marker "_s + scene3 + u'.'));
    QCOMPARE(card.table()->rows().last().action, u"Clear");

    // "Clear" forgets the hand-made choices; an empty action does nothing.
    card.actionCellClicked(scene3);
    QVERIFY(!model().hasManualVideo(scene3));
    QCOMPARE(card.table()->rows().last().action, u"");
    card.actionCellClicked(scene3);
    card.actionCellClicked(u"no such marker"_s);
    QCOMPARE(card.table()->rows().last().state, u"No media");
}

void TestMarkersCard::columnOrderFromTheTableAndTheSheet()
{
    MarkersCard card(context());
    openWithMedia();
    MarkerTableView &table = *card.table();

    // The user's drag in the table is stored at once.
    table.horizontalHeader()->moveSection(8, 1);
    const QStringList dragged = {"state", "num",  "marker", "dur",
                                 "audio", "conf", "action", "video"};
    // A drag in the header is stored both in the state and in the saved defaults at once.
    QCOMPARE(context().state().columnOrder, dragged);
    QCOMPARE(context().defaults().value(ExportKeys::markerColumnOrder).toStringList(), dragged);
    QCOMPARE(table.visualColumnIds().mid(0, 2), (QStringList{"#0", "state"}));

    ColumnsSheet sheet(context());
    // The sheet lists the columns by their titles, in the dragged order and without the tick
    // column.
    QCOMPARE(listRows(sheet.list()),
             (QStringList{"STATE", "N", "MARKER", "DURATION", "AUDIO", "CONF", "ACTION", "VIDEO"}));
    // A move in the list reorders the table behind it, without storing.
    QVERIFY(sheet.list()->model()->moveRow({}, 0, {}, 8));
    const QStringList moved = {"num", "marker", "dur", "audio", "conf", "action", "video", "state"};
    QCOMPARE(context().state().columnOrder, moved);
    QCOMPARE(table.visualColumnIds().mid(1), moved);
    // The saved defaults still hold the dragged order: the sheet stores only when it is closed.
    QCOMPARE(context().defaults().value(ExportKeys::markerColumnOrder).toStringList(), dragged);

    sheet.findChild<QPushButton *>(u"resetOrder"_s)->click();
    QCOMPARE(context().state().columnOrder, ColumnsSheet::resetOrder());
    // The reset order starts with N, MARKER, DURATION and STATE.
    QCOMPARE(listRows(sheet.list()).mid(0, 4), (QStringList{"N", "MARKER", "DURATION", "STATE"}));

    context().state().showColumns = true;
    // Done closes the sheet and only then stores the order it shows.
    sheet.findChild<QPushButton *>(u"done"_s)->click();
    QVERIFY(!context().state().showColumns);
    QCOMPARE(context().defaults().value(ExportKeys::markerColumnOrder).toStringList(),
             ColumnsSheet::resetOrder());
}

void TestMarkersCard::findMissingAudioWithoutFolder()
{
    MarkersCard card(context());
    // No project is open and no folder chosen, so the search only logs a hint and makes no
    // suggestions.
    button(card, "findMissingAudio")->click();
    QTRY_VERIFY(log().contains(u"Choose a media folder first (or open a project)."_s));
    QVERIFY(model().suggestions().isEmpty());
}

void TestMarkersCard::tracksCardChoosesTheMasterTrack()
{
    TracksCard card(context());
    openWithMedia();
    // The automatic row comes first, then each track with its event count; Printmaster has two
    // events in the project.
    QCOMPARE(listRows(card.list()),
             (QStringList{"Auto — name match", "Printmaster  (2)", "PRINT  (1)", "Dialog  (1)"}));
    // Printmaster is picked without the user's help, and the list shows it as current.
    QCOMPARE(context().state().selectedTrack, u"Printmaster");
    QCOMPARE(card.list()->currentRow(), 1);
    QCOMPARE(labelText(card, "masterTrackStatus"), u"Active: Printmaster (2 events)");

    // The automatic row: saved as empty, logged, the typed name kept.
    card.list()->setCurrentRow(0);
    QVERIFY(!context().state().selectedTrack);
    QCOMPARE(card.nameField()->text(), u"Printmaster");
    QCOMPARE(context().defaults().string(ExportKeys::masterTrack), u"");
    QCOMPARE(labelText(card, "masterTrackStatus"), u"No master track — matching by file name.");
    QTRY_VERIFY(log().contains(u"master audio track → auto (name match)"_s));
    const QString before = log();
    // Choosing the same row again logs nothing more.
    card.list()->setCurrentRow(0);
    QCOMPARE(m_tab.log(), before); // once a line it queued would have arrived

    // A typed name in another case becomes the project's spelling.
    card.nameField()->clear();
    // The raw input, spaces included, is kept as typed until Return applies it.
    QTest::keyClicks(card.nameField(), u" print "_s);
    QCOMPARE(context().state().masterTrackInput, u" print ");
    // Return matches the trimmed name regardless of case, so " print " becomes the project's track
    // PRINT, row 2 of the list.
    QTest::keyClick(card.nameField(), Qt::Key_Return);
    QCOMPARE(context().state().selectedTrack, u"PRINT");
    QCOMPARE(context().defaults().string(ExportKeys::masterTrack), u"PRINT");
    QCOMPARE(model().trackPreference(), u"PRINT");
    QCOMPARE(card.list()->currentRow(), 2);
    QCOMPARE(labelText(card, "masterTrackStatus"), u"Active: PRINT (1 events)");
    // A row of the list: the typed name follows, and the audio is matched on that track.
    card.list()->setCurrentRow(3);
    QCOMPARE(context().state().selectedTrack, u"Dialog");
    QCOMPARE(card.nameField()->text(), u"Dialog");
    QCOMPARE(context().defaults().string(ExportKeys::masterTrack), u"Dialog");
    QTRY_COMPARE(model().masterMatches().value(idOf(u"Scene 3"_s)), folder() + u"/dx.wav"_s);

    // A partial name stays as typed.
    card.nameField()->setText(u"prin"_s);
    card.nameField()->textEdited(u"prin"_s);
    QTest::keyClick(card.nameField(), Qt::Key_Return);
    QVERIFY(!context().state().selectedTrack);
    // "prin" matches both Printmaster and PRINT, so no single track is selected and the status
    // names both.
    QCOMPARE(labelText(card, "masterTrackStatus"), u"Active: \"prin\" → Printmaster, PRINT");
}

void TestMarkersCard::tracksCardWithoutProject()
{
    TracksCard card(context());
    // Without a project the list holds only the automatic row and a placeholder.
    QCOMPARE(listRows(card.list()), (QStringList{"Auto — name match", "No tracks yet"}));
    context().state().masterTrackInput = u"print"_s;
    TracksCard::applyMasterTrackInput(context());
    TracksCard::chooseTrack(context(), u"print"_s);
    // With no project, neither applying the typed name nor choosing a track stores anything or
    // sets a track preference.
    QVERIFY(!context().defaults().contains(ExportKeys::masterTrack));
    QVERIFY(model().trackPreference().isEmpty());
}

// A name that turns its line around or breaks it shows escaped, as in the log: in the table, the
// detail line, the tracks card and Preflight, each on one line.
void TestMarkersCard::namesShowOnOneLineInTheirOrder()
{
    // One marker name and the track name hold direction-control characters, and the other marker
    // name holds a line break.
    const QByteArray names = R"({
        "project": {"frame_rate": 25},
        "markers": [{"name": "Take \u202e4.vom EXPORT", "start": 3600000, "end": 3601000},
                    {"name": "Line\nbreak", "start": 3602000, "end": 3603000}],
        "audio": [{"track": "MSTR\u2066 x", "file": "m.wav", "start": 3602000, "end": 3603000}]})";
    SplitRow row(context());
    // The Preflight card is a separate window beside the split row.
    PreflightCard preflight(context());
    row.resize(1400, SplitRow::minimumRowHeight);
    row.show();
    preflight.resize(1400, preflight.sizeHint().height());
    preflight.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preflight));
    await(openProject(context(), m_tab.service().project(u"Names.npr"_s, names)));
    QTRY_COMPARE(row.markersCard()->table()->rows().size(), 2);
    // Every shown marker is ticked, so Preflight has both to list.
    for (const NuendoMarker &shownMarker : MarkerRows::visibleMarkers(context()))
        context().state().checkedKeys.insert(shownMarker.id());
    context().notifyStateChanged();

    // The expected texts carry a literal backslash and the escape, not the characters themselves.
    const QStringList shown{u"Take \\u202e4.vom EXPORT"_s, u"Line\\nbreak"_s};
    MarkerTableView *table = row.markersCard()->table();
    const int marker = MarkerTableModel::logicalColumn(u"marker"_s);
    // The markers start at 3600000 and 3602000, shown at 25 frames per second as 01:00:00:00 and
    // 01:00:02:00, the 2 * i seconds of the loop.
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(table->model()->data(table->model()->index(i, marker)).toString(),
                 u"01:00:0"_s + QString::number(2 * i) + u":00  "_s + shown[i]);
    }
    // Selection goes by the raw description; only what is shown is escaped.
    table->selected(idOf(u"Take \u202e4.vom EXPORT"_s));
    QCOMPARE(labelText(*row.markersCard(), "detailVideo"), u"01:00:00:00  "_s + shown[0]);
    QVERIFY(
        listRows(row.findChild<QListWidget *>(u"trackList"_s)).contains(u"MSTR\\u2066 x  (1)"_s));

    QStringList titles;
    // Only the problems Preflight shows count; hidden buttons are skipped.
    for (const auto *problem : preflight.findChildren<QPushButton *>(u"preflightProblem"_s)) {
        if (!problem->isVisibleTo(&preflight))
            continue;
        // fullText is the whole title even when the label shows it shortened.
        const auto *title = problem->findChild<ui::ElidedLabel *>();
        titles << title->fullText();
        // One line high, as tall as the reason beside it.
        for (const auto *label : problem->findChildren<QLabel *>()) {
            // The reason label is the one whose text starts with a dash and a space.
            if (label->text().startsWith(u"— "_s))
                QCOMPARE(title->sizeHint().height(), label->sizeHint().height());
        }
    }
    // Preflight puts a single space after the timecode, the table two.
    QCOMPARE(titles, (QStringList{u"01:00:00:00 "_s + shown[0], u"01:00:02:00 "_s + shown[1]}));
}

CADDORA_TEST_GUI_MAIN(TestMarkersCard)
#include "tst_markerscard.moc"
