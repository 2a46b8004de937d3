/*
 * Tests MarkerTableView on its own with rows made up here: how a column order and stored widths
 * turn into a layout, how widths the user sets are saved and read back, which signals drags,
 * clicks and rebuilds send, how cells look, and how a wheel turn is shared between the table and a
 * scrolling page around it. init clears the user defaults, so every test starts from fresh
 * settings with no stored widths. Reports records each signal the table emits, so a test can
 * compare the exact sequence of events and reported orders.
 */
#include "TestSupport.h"

#include "ScrollingPage.h"

#include "ExportSettings.h"
#include "MarkerTableModel.h"
#include "MarkerTableView.h"
#include "Theme.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QtTest/qtestspontaneevent.h>

using namespace caddora;
using namespace caddora::export_tab;
using namespace Qt::StringLiterals;
using ui::Caddora;

namespace {

// The defaults key under which the table keeps its column widths.
const QString widthsKey = ExportKeys::markerColumnWidths;
// The eight data columns; the tick column "#0" is not part of an order and comes first when shown.
const QStringList defaultOrder = {"num",  "marker", "dur",   "audio",
                                  "conf", "action", "video", "state"};

// Fields in order: id, number, marker, duration, audio, confidence, action, video and state; the
// marker text is the timecode, two spaces and the id.
MarkerRow row(const QString &id, const QString &audio = u"missing (click to link WAV)"_s,
              const QString &state = u"No media"_s)
{
    return MarkerRow{id,       u"1"_s,   u"01:00:00:00  "_s + id, u"0:02.0"_s, audio,
                     u"87%"_s, u"Use"_s, u"reel.mov"_s,           state};
}

// What the table reported, in order.
struct Reports
{
    // One text per click, toggle or selection signal, such as "select b".
    QStringList events;
    // Each column order the table reported, as a list of data-column ids.
    QList<QStringList> orders;

    // Connects all six reporting signals; an empty selection is recorded as "none".
    explicit Reports(MarkerTableView &table)
    {
        QObject::connect(&table, &MarkerTableView::toggled,
                         [this](const QString &id) { events << u"toggle "_s + id; });
        QObject::connect(&table, &MarkerTableView::selected,
                         [this](const std::optional<QString> &id) {
                             events << u"select "_s + id.value_or(u"none"_s);
                         });
        QObject::connect(&table, &MarkerTableView::audioClicked,
                         [this](const QString &id) { events << u"audio "_s + id; });
        QObject::connect(&table, &MarkerTableView::videoClicked,
                         [this](const QString &id) { events << u"video "_s + id; });
        QObject::connect(&table, &MarkerTableView::actionClicked,
                         [this](const QString &id) { events << u"action "_s + id; });
        QObject::connect(&table, &MarkerTableView::columnOrderChanged,
                         [this](const QStringList &order) { orders << order; });
    }
};

// The header titles in visual order, each looked up through the logical column of its id.
QStringList titles(const MarkerTableView &table)
{
    QStringList shown;
    for (const QString &id : table.visualColumnIds()) {
        const int logical = MarkerTableModel::logicalColumn(id);
        shown << table.model()->headerData(logical, Qt::Horizontal).toString();
    }
    return shown;
}

// Section widths in visual order, the tick column included.
QList<int> widths(const MarkerTableView &table)
{
    QList<int> shown;
    for (const QString &id : table.visualColumnIds())
        shown << table.horizontalHeader()->sectionSize(MarkerTableModel::logicalColumn(id));
    return shown;
}

// The centre of a cell, for mouse clicks in viewport coordinates.
QPoint cellCentre(const MarkerTableView &table, int row, const QString &column)
{
    return table.visualRect(table.model()->index(row, MarkerTableModel::logicalColumn(column)))
        .center();
}

} // namespace

class TestMarkerTableView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { test::resetUserDefaults(); }
    void defaultColumnsOnFreshSettings();
    void layouts_data();
    void layouts();
    void userResizeIsStoredAndRestored();
    void userDragReportsTheDataColumns();
    void rebuildReportsNothing();
    void clicksAreRoutedByColumn();
    void cellsLook();
    void wheelScrollsRowsThenThePage_data();
    void wheelScrollsRowsThenThePage();
};

void TestMarkerTableView::defaultColumnsOnFreshSettings()
{
    MarkerTableView table;
    table.resize(500, 300);
    // setContent returns true when it rebuilt the table; the same rows, ticks and order a second
    // time change nothing and return false.
    QVERIFY(table.setContent({row("a")}, {}, defaultOrder));
    QVERIFY(!table.setContent({row("a")}, {}, defaultOrder));

    QCOMPARE(titles(table), (QStringList{"SELECT", "N", "MARKER", "DURATION", "AUDIO", "CONF",
                                         "ACTION", "VIDEO", "STATE"}));
    // The tick column is 50 pixels wide and the data columns keep their default widths.
    QCOMPARE(widths(table), (QList<int>{50, 44, 380, 64, 260, 58, 72, 340, 110}));
    QCOMPARE(table.verticalHeader()->sectionSize(0), 26);
    // Laying out by itself stores no widths: only a resize by the user does.
    QVERIFY(!core::UserDefaults::standard().contains(widthsKey));

    // A wide table stretches the last column over the rest.
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    // 1600 pixels is more than the 1378 the columns need, so the last column grows while the
    // others keep their widths.
    table.resize(1600, 300);
    QTRY_VERIFY(widths(table).last() > 110);
    QCOMPARE(widths(table).mid(0, 8), (QList<int>{50, 44, 380, 64, 260, 58, 72, 340}));
}

void TestMarkerTableView::layouts_data()
{
    // Each row gives an order, what is stored under the widths key, and the ids and widths the
    // layout should give.
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QList<double>>("widths");

    const QList<double> defaults = {44, 380, 64, 260, 58, 72, 340, 110};
    QTest::newRow("default") << defaultOrder << QVariant() << defaultOrder << defaults;
    // An order naming only some columns still yields all eight, each once, with each width going
    // with its column wherever it lands.
    QTest::newRow("marker, num") << QStringList{"marker", "num"} << QVariant()
                                 << QStringList{"marker", "num",  "dur",   "action",
                                                "audio",  "conf", "state", "video"}
                                 << QList<double>{380, 44, 64, 72, 260, 58, 110, 340};
    QTest::newRow("state, video") << QStringList{"state", "video"} << QVariant()
                                  << QStringList{"state", "dur",  "video",  "action",
                                                 "audio", "conf", "marker", "num"}
                                  << QList<double>{110, 64, 340, 72, 260, 58, 380, 44};
    // The unknown "x" and the second "video" are dropped.
    QTest::newRow("repeats and strangers")
        << QStringList{"video", "x", "video", "num", "dur"} << QVariant()
        << QStringList{"video", "num", "dur", "action", "audio", "conf", "marker", "state"}
        << QList<double>{340, 44, 64, 72, 260, 58, 380, 110};
    // Known ids in a stored map replace their defaults, an unknown key is ignored, and the stored
    // 12 for "dur" comes back as 40.
    QTest::newRow("stored width") << defaultOrder
                                  << QVariant(QVariantMap{
                                         {"marker", 500}, {"nothing", 900}, {"dur", 12.0}})
                                  << defaultOrder
                                  << QList<double>{44, 500, 40, 260, 58, 72, 340, 110};
    // A stored list instead of a map is ignored and every default width kept.
    QTest::newRow("stored list") << defaultOrder << QVariant(QVariantList{500, 600}) << defaultOrder
                                 << defaults;
    // One value that is not a number makes the whole map count for nothing, so even "marker" keeps
    // its default.
    QTest::newRow("stored text in the map")
        << defaultOrder << QVariant(QVariantMap{{"marker", 500}, {"num", "wide"}}) << defaultOrder
        << defaults;
}

void TestMarkerTableView::layouts()
{
    QFETCH(QStringList, order);
    QFETCH(QVariant, stored);
    QFETCH(QStringList, ids);
    QFETCH(QList<double>, widths);
    // Stored before savedWidths reads it; an invalid variant leaves the fresh settings empty.
    if (stored.isValid())
        core::UserDefaults::standard().setValue(widthsKey, stored);

    const QList<MarkerTableView::ColumnLayout> layout =
        MarkerTableView::layoutFor(order, MarkerTableView::savedWidths());

    QStringList gotIds;
    QList<double> gotWidths;
    for (const auto &column : layout) {
        gotIds << column.id;
        gotWidths << column.width;
    }
    QCOMPARE(gotIds, ids);
    QCOMPARE(gotWidths, widths);
}

void TestMarkerTableView::userResizeIsStoredAndRestored()
{
    {
        MarkerTableView table;
        // At 2500 pixels the last column takes over 1000 pixels.
        table.resize(2500, 300); // the last column is stretched
        table.setContent({row("a")}, {}, defaultOrder);
        QVERIFY(widths(table).last() > 1000);
        // A section resize through the header stands for the user's drag and saves all eight
        // widths, keyed by column id.
        table.horizontalHeader()->resizeSection(MarkerTableModel::logicalColumn(u"marker"_s), 420);

        const QVariantMap stored = core::UserDefaults::standard().value(widthsKey).toMap();
        QCOMPARE(stored.keys(), (QStringList{"action", "audio", "conf", "dur", "marker", "num",
                                             "state", "video"}));
        QCOMPARE(stored.value("marker").toDouble(), 420.0);
        // The stretched last column keeps its own width.
        QCOMPARE(stored.value("state").toDouble(), 110.0);
        // The tick column cannot be resized.
        QCOMPARE(table.horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    }
    MarkerTableView again;
    again.resize(500, 300);
    again.setContent({row("a")}, {}, defaultOrder);
    // The new table reads the saved 420 for the marker column and the defaults elsewhere.
    QCOMPARE(widths(again), (QList<int>{50, 44, 420, 64, 260, 58, 72, 340, 110}));
}

void TestMarkerTableView::userDragReportsTheDataColumns()
{
    MarkerTableView table;
    table.resize(500, 300);
    table.setContent({row("a")}, {}, defaultOrder);
    Reports reports(table);

    // STATE dragged to the front of the data columns.
    table.horizontalHeader()->moveSection(8, 1);
    QCOMPARE(reports.orders, (QList<QStringList>{{"state", "num", "marker", "dur", "audio", "conf",
                                                  "action", "video"}}));

    // A data column dragged in front of the tick column: the tick column is never reported.
    table.horizontalHeader()->moveSection(1, 0);
    QCOMPARE(reports.orders.last(),
             (QStringList{"state", "num", "marker", "dur", "audio", "conf", "action", "video"}));
    // The owner's order is unchanged, so nothing is rebuilt; a new order puts SELECT back.
    QVERIFY(!table.setContent({row("a")}, {}, defaultOrder));
    QCOMPARE(table.visualColumnIds().first(), u"state");
    // Passing the reported order differs from the last one given, so the table rebuilds with the
    // tick column first.
    QVERIFY(table.setContent({row("a")}, {}, reports.orders.last()));
    QCOMPARE(table.visualColumnIds(), (QStringList{"#0", "state", "num", "marker", "dur", "audio",
                                                   "conf", "action", "video"}));
    // The rebuild itself sent no further report.
    QCOMPARE(reports.orders.size(), 2);
}

void TestMarkerTableView::rebuildReportsNothing()
{
    MarkerTableView table;
    table.resize(500, 300);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    Reports reports(table);
    // The second argument is the set of ticked ids; changing rows, ticks and order rebuilds the
    // table each time.
    table.setContent({row("a"), row("b")}, {"a"}, defaultOrder);
    table.setContent({row("a")}, {}, {"video", "state"});
    table.setContent({row("a")}, {}, defaultOrder);
    // The last column stretching with the window is no resize of the user's either.
    table.resize(1500, 300);
    QTRY_VERIFY(widths(table).last() > 110);

    // None of the rebuilds or the stretch reported an order, stored widths or sent an event.
    QVERIFY(reports.orders.isEmpty());
    QVERIFY(!core::UserDefaults::standard().contains(widthsKey));
    QCOMPARE(reports.events, QStringList());
}

void TestMarkerTableView::clicksAreRoutedByColumn()
{
    MarkerTableView table;
    // Wide enough that every column is on screen without scrolling, so each cell centre can be
    // clicked.
    table.resize(1600, 300);
    table.setContent({row("a"), row("b")}, {"b"}, defaultOrder);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    Reports reports(table);
    QWidget *viewport = table.viewport();
    // Clicks go to row 1, marker b, in this column order.
    const QStringList columns = {"audio", "conf",   "video", "action",
                                 "num",   "marker", "dur",   "state"};
    for (const QString &column : columns)
        QTest::mouseClick(viewport, Qt::LeftButton, {}, cellCentre(table, 1, column));

    // The first click selects the row; plain cells report it again.
    const QStringList expected = {"select b", "audio b",  "audio b",  "video b", "action b",
                                  "select b", "select b", "select b", "select b"};
    QCOMPARE(reports.events, expected);

    // The tick box ticks without selecting; beside it the row is selected.
    reports.events.clear();
    // The check box's own rectangle is asked of the style, so the click lands inside the box and
    // not elsewhere in the tick cell.
    const QRect tick = table.visualRect(table.model()->index(0, 0));
    QStyleOptionViewItem option;
    option.initFrom(&table);
    option.rect = tick;
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    const QRect box =
        table.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &table);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, box.center());
    QCOMPARE(reports.events, QStringList{"toggle a"});
    // Two pixels inside the tick cell's right edge lies beside the box; the events gain two
    // "select a" entries and no toggle.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(tick.right() - 2, tick.center().y()));
    QCOMPARE(reports.events, (QStringList{"toggle a", "select a", "select a"}));

    // Below the last row: no marker.
    reports.events.clear();
    // Five pixels above the viewport's bottom is below both 26-pixel rows, so the selection is
    // cleared.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(100, viewport->height() - 5));
    QCOMPARE(reports.events.last(), u"select none");
}

void TestMarkerTableView::cellsLook()
{
    MarkerTableView table;
    // Row a keeps the missing-audio text, b and c have files, and d is a page row with empty
    // audio; only b is ticked.
    table.setContent({row("a"), row("b", u"take.wav"_s, u"Ready"_s),
                      row("c", u"x.wav"_s, u"Ready ⚠ pip"_s), row("d", u""_s, u"Page"_s)},
                     {"b"}, defaultOrder);
    const QAbstractItemModel *model = table.model();
    auto cell = [&](int r, const char *column, int role) {
        return model->data(model->index(r, MarkerTableModel::logicalColumn(column)), role);
    };

    QCOMPARE(cell(1, "#0", Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    QCOMPARE(cell(0, "#0", Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    // Missing audio is underlined and muted, as a link to click; a row with a file is not
    // underlined.
    QVERIFY(cell(0, "audio", Qt::FontRole).value<QFont>().underline());
    QVERIFY(!cell(1, "audio", Qt::FontRole).value<QFont>().underline());
    QCOMPARE(cell(0, "audio", Qt::ForegroundRole).value<QColor>(), Caddora::mutedNS());
    QCOMPARE(cell(0, "marker", Qt::ForegroundRole).value<QColor>(), Caddora::inkNS());
    QCOMPARE(cell(0, "num", Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::AlignRight | Qt::AlignVCenter);
    // Every data cell carries its text as the tooltip.
    for (const QString &column : defaultOrder)
        QCOMPARE(cell(0, qPrintable(column), Qt::ToolTipRole).toString(), row("a").text(column));
    QCOMPARE(cell(0, "state", Qt::ForegroundRole).value<QColor>(),
             MarkerTableView::stateColor(u"No media"_s));

    const QColor teal = MarkerTableView::stateColor(u"Ready"_s);
    const QColor amber = MarkerTableView::stateColor(u"No media"_s);
    QCOMPARE(teal, QColor::fromRgbF(0.06f, 0.46f, 0.43f));
    QCOMPARE(amber, QColor::fromRgbF(0.71f, 0.37f, 0.0f));
    // Any warning state and "No video" take the amber of "No media".
    for (const QString &state : {u"Ready ⚠"_s, u"Suggested ⚠"_s, u"No video"_s})
        QCOMPARE(MarkerTableView::stateColor(state), amber);
    // States that are neither ready nor missing media are muted.
    for (const QString &state : {u"Page"_s, u"Review timing"_s, u"Audio offline"_s})
        QCOMPARE(MarkerTableView::stateColor(state), Caddora::mutedNS());
}

void TestMarkerTableView::wheelScrollsRowsThenThePage_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QPoint>("turn");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("moved");
    // A negative vertical angle delta is a turn downwards; 120 is one wheel step.
    const QPoint down(0, -120);
    const QPoint up(0, 120);
    const Qt::KeyboardModifiers none;
    const Qt::KeyboardModifiers shift(Qt::ShiftModifier);
    const Qt::KeyboardModifiers ctrl(Qt::ControlModifier);
    // Three rows fit the table's 200 pixels, forty do not, so with three rows a plain downward
    // turn goes to the page.
    QTest::newRow("rows fit") << 3 << "left" << down << none << "page";
    QTest::newRow("more rows than fit") << 40 << "left" << down << none << "rows";
    QTest::newRow("sideways wheel") << 40 << "left" << QPoint(-120, 0) << none << "columns";
    QTest::newRow("shift") << 40 << "left" << down << shift << "columns";
    QTest::newRow("shift, rows fit") << 3 << "left" << down << shift << "columns";
    QTest::newRow("shift back") << 40 << "right" << up << shift << "columns";
    // At an edge the turn ends in the table: the page moves neither down nor up by a page step,
    // nor sideways.
    QTest::newRow("shift up at the left edge") << 40 << "left" << up << shift << "nothing";
    QTest::newRow("shift down at the right edge") << 40 << "right" << down << shift << "nothing";
    QTest::newRow("shift up at the left edge, rows fit") << 3 << "left" << up << shift << "nothing";
    QTest::newRow("sideways wheel at the left edge")
        << 40 << "left" << QPoint(120, 0) << none << "nothing";
    QTest::newRow("sideways wheel at the right edge")
        << 40 << "right" << QPoint(-120, 0) << none << "nothing";
    QTest::newRow("platform-turned shift at the right edge")
        << 40 << "right" << QPoint(-120, 0) << shift << "nothing";
    // With Control held nothing scrolls, not even the page.
    QTest::newRow("ctrl, rows fit") << 3 << "left" << down << ctrl << "nothing";
}

// A table wider than its page and shorter than its rows, on a page scrolled half-way that also
// scrolls sideways: the wheel turned over the rows moves at most one of the three, as the window
// system delivers it.
void TestMarkerTableView::wheelScrollsRowsThenThePage()
{
    QFETCH(int, rows);
    QFETCH(QString, start);
    QFETCH(QPoint, turn);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, moved);

    // A column 900 pixels wide in a 700-pixel page makes the page scroll sideways, and the
    // 600-pixel blocks above and below make it scroll down.
    auto *column = new QWidget;
    column->setMinimumWidth(900);
    auto *layout = new QVBoxLayout(column);
    auto *above = new QWidget;
    above->setFixedHeight(600);
    layout->addWidget(above);
    auto *table = new MarkerTableView;
    table->setFixedHeight(200);
    layout->addWidget(table);
    auto *below = new QWidget;
    below->setFixedHeight(600);
    layout->addWidget(below);
    // The unique_ptr deletes the page when the test ends.
    std::unique_ptr<QScrollArea> page(
        ui::scrollingPage(column, Qt::ScrollBarAsNeeded, ui::ColumnPlacement::leading));
    QList<MarkerRow> content;
    for (int i = 0; i < rows; ++i)
        content << row(QString::number(i));
    table->setContent(content, {}, defaultOrder);
    page->resize(700, 400);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    QScrollBar *pageDown = page->verticalScrollBar();
    QScrollBar *pageAcross = page->horizontalScrollBar();
    QScrollBar *rowsDown = table->verticalScrollBar();
    QScrollBar *columns = table->horizontalScrollBar();
    QCOMPARE_GT(columns->maximum(), 0);
    QCOMPARE_GT(pageAcross->maximum(), 0);
    // The table's rows scroll only when there are more than three.
    QCOMPARE(rowsDown->maximum() > 0, rows > 3);
    // Brings the table into view with a 50-pixel margin, leaving the page scrolled part-way down.
    page->ensureWidgetVisible(table, 0, 50);
    pageAcross->setValue(pageAcross->maximum() / 2);
    columns->setValue(start == u"left" ? columns->minimum() : columns->maximum());
    const int pageDownAt = pageDown->value();
    const int pageAcrossAt = pageAcross->value();
    const int columnsAt = columns->value();
    // The page is strictly between its ends, so a move of it in either direction would show.
    QCOMPARE_GT(pageDownAt, 0);
    QCOMPARE_LT(pageDownAt, pageDown->maximum());

    const QPoint at = table->viewport()->rect().center();
    // The wheel event carries the turn as its angle delta, marked spontaneous so it is handled as
    // the window system would deliver it.
    QWheelEvent wheel(at, table->viewport()->mapToGlobal(at), QPoint(), turn, Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    // Delivered through notify to the viewport, so the application's event filters see it first.
    QApplication::instance()->notify(table->viewport(), &wheel);

    // Exactly the expected scroll bar moves; the page's sideways bar never does.
    QCOMPARE(pageDown->value() != pageDownAt, moved == u"page");
    QCOMPARE(pageAcross->value(), pageAcrossAt);
    QCOMPARE(rowsDown->value() > 0, moved == u"rows");
    QCOMPARE(columns->value() != columnsAt, moved == u"columns");
    if (moved == u"page") // one wheel step of lines, never a page
        QCOMPARE_LT(std::abs(pageDown->value() - pageDownAt), pageDown->pageStep());
}

CADDORA_TEST_GUI_MAIN(TestMarkerTableView)
#include "tst_markertableview.moc"
