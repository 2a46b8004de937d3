// The palette's scroll bars, drawn by the window style into real scroll areas: a page, a table
// scrolled sideways and a text area, each inside views with style sheets of their own.

#include "TestSupport.h"

#include "ScrollBarStyle.h"
#include "Theme.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using caddora::ui::Caddora;
using caddora::ui::ScrollBarStyle;

namespace {

// A window holding one scroll area with more to show than fits, in the given direction.
std::unique_ptr<QWidget> scrollingWindow(const QString &kind)
{
    auto window = std::make_unique<QWidget>();
    window->setObjectName(QStringLiteral("card"));
    window->setStyleSheet(
        QStringLiteral("#card { background: %1; }").arg(Caddora::css(Caddora::card())));
    auto *layout = new QVBoxLayout(window.get());
    if (kind == u"page") {
        auto *page = new QScrollArea;
        page->setObjectName(QStringLiteral("area"));
        auto *tall = new QLabel(QStringLiteral("tall"));
        tall->setFixedSize(200, 2000);
        page->setWidget(tall);
        layout->addWidget(page);
    } else if (kind == u"table") {
        auto *table = new QTableView;
        table->setObjectName(QStringLiteral("area"));
        table->setStyleSheet(QStringLiteral("QTableView { background: %1; border: none; }")
                                 .arg(Caddora::css(Caddora::bgNS())));
        auto *model = new QStandardItemModel(3, 12, table);
        table->setModel(model);
        layout->addWidget(table);
    } else {
        auto *text = new QPlainTextEdit;
        text->setObjectName(QStringLiteral("area"));
        text->setStyleSheet(
            QStringLiteral("QPlainTextEdit { color: %1; background: %2; }")
                .arg(Caddora::css(Caddora::muted()), Caddora::css(Caddora::card())));
        QStringList lines;
        for (int i = 0; i < 200; ++i)
            lines << QString::number(i);
        text->setPlainText(lines.join(u'\n'));
        layout->addWidget(text);
    }
    window->resize(400, 300);
    return window;
}

QScrollBar *barOf(QWidget &window, const QString &kind)
{
    auto *area = window.findChild<QAbstractScrollArea *>(QStringLiteral("area"));
    return kind == u"table" ? area->horizontalScrollBar() : area->verticalScrollBar();
}

QRect handleRect(const QScrollBar *bar)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                        bar);
}

// Distance between two colours, summed over the channels.
int difference(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

} // namespace

class TestScrollBarStyle : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QApplication::setStyle(new ScrollBarStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
    }

    void handleStandsOutFromItsTrack_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("page") << "page";
        QTest::newRow("table, sideways") << "table";
        QTest::newRow("text") << "text";
    }

    // Grabbed as shown: the handle in its colour, the track in another, far apart; the handle
    // reaches both ends of the bar (no arrow buttons); held, it darkens.
    void handleStandsOutFromItsTrack()
    {
        QFETCH(QString, kind);
        std::unique_ptr<QWidget> window = scrollingWindow(kind);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QScrollBar *bar = barOf(*window, kind);
        QTRY_COMPARE_GT(bar->maximum(), 0);
        QVERIFY(bar->isVisible());
        const bool sideways = bar->orientation() == Qt::Horizontal;
        // A point on the bar's middle line, `along` pixels from its start.
        const auto at = [&](int along) {
            return sideways ? QPoint(along, bar->height() / 2) : QPoint(bar->width() / 2, along);
        };
        const int length = sideways ? bar->width() : bar->height();
        const auto colour = [&](QPoint point) { return bar->grab().toImage().pixelColor(point); };

        bar->setValue(bar->maximum() / 2);
        const QRect handle = handleRect(bar);
        const QPoint middle = handle.center();
        QCOMPARE(colour(middle), ScrollBarStyle::handle());
        QCOMPARE(colour(at(2)), ScrollBarStyle::track());
        QCOMPARE(colour(at(length - 3)), ScrollBarStyle::track());
        QCOMPARE_GE(difference(ScrollBarStyle::handle(), ScrollBarStyle::track()), 150);

        bar->setValue(bar->minimum());
        QCOMPARE(colour(at(4)), ScrollBarStyle::handle());
        bar->setValue(bar->maximum());
        QCOMPARE(colour(at(length - 5)), ScrollBarStyle::handle());

        const QPoint held = handleRect(bar).center();
        QTest::mousePress(bar, Qt::LeftButton, {}, held);
        QCOMPARE(colour(held), ScrollBarStyle::activeHandle());
        QTest::mouseRelease(bar, Qt::LeftButton, {}, held);
        QCOMPARE(bar->value(), bar->maximum());
    }

    // Nothing to scroll: the track alone, no handle to suggest otherwise.
    void barWithNothingToScrollShowsItsTrack()
    {
        QScrollArea page;
        page.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        page.setWidget(new QLabel(QStringLiteral("short")));
        page.resize(300, 300);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QScrollBar *bar = page.verticalScrollBar();
        QCOMPARE(bar->maximum(), 0);
        const QImage shown = bar->grab().toImage();
        for (int y = 0; y < shown.height(); ++y)
            QCOMPARE(shown.pixelColor(shown.width() / 2, y), ScrollBarStyle::track());
    }
};

CADDORA_TEST_GUI_MAIN(TestScrollBarStyle)
#include "tst_scrollbarstyle.moc"
