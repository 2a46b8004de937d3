/*
 * Checks DropCatcher, which takes file drops on the parts of a window's content that no nested
 * target claims. Each Fixture wraps a content widget holding a NestedTarget in a catcher, records
 * every targeted callback and every list of dropped URLs, and returns a settable answer from the
 * drop callback. Drags are synthesised with test::SyntheticDrag, either on the catcher or on the
 * nested target, and the drop log lines written since the drag began are compared.
 */
#include "AppTestSupport.h"
#include "DropCatcher.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QtTest>

using namespace caddora;
using namespace caddora::app;

namespace {

// A nested drop target inside the wrapped content, as a Convert card is.
class NestedTarget : public QWidget
{
public:
    // Counts drops that reach this widget, so a test can tell they went here and not to the
    // catcher.
    int drops = 0;

    NestedTarget() { setAcceptDrops(true); }

protected:
    // Accepting the enter is what makes this widget the target for drops over its own area.
    void dragEnterEvent(QDragEnterEvent *event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent *event) override
    {
        ++drops;
        event->acceptProposedAction();
    }
};

// A window whose content is wrapped in a DropCatcher that records what it reports.
struct Fixture
{
    QWidget window;
    // The layouts place nested and catcher under the window, so the window is the last owner of
    // these widgets.
    QWidget *content = new QWidget;
    NestedTarget *nested = new NestedTarget;
    // Declared after content because it is constructed from it.
    DropCatcher *catcher = new DropCatcher(content);
    QList<bool> targeted;
    QList<QList<QUrl>> dropped;
    // The value the drop callback returns. A test sets it before the drop to check that the
    // catcher passes the action's answer back as the drop's result.
    bool answer = true;

    Fixture()
    {
        auto *inner = new QVBoxLayout(content);
        inner->addStretch();
        inner->addWidget(nested);
        // The nested target sits 40 pixels tall at the bottom, under a stretch, so the upper part
        // of the content is empty.
        nested->setFixedHeight(40);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(catcher);
        window.resize(300, 200);
        catcher->setOnTargeted([this](bool value) { targeted.append(value); });
        catcher->setOnDrop([this](const QList<QUrl> &urls) {
            dropped.append(urls);
            return answer;
        });
    }

    // In the 300 by 200 window, y 20 lies in the stretch, well above the 40-pixel nested target at
    // the bottom.
    QPoint emptyArea() const { return QPoint(150, 20); }
};

} // namespace

class TestDropCatcher : public QObject
{
    Q_OBJECT

private:
    void show(Fixture &fixture)
    {
        fixture.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.window));
    }

private Q_SLOTS:
    void init()
    {
        test::resetUserDefaults();
        core::UserDefaults::standard().setValue(QStringLiteral("caddoraDiag"), true);
    }

    void filesDroppedOnAnEmptyAreaReachTheDropAction_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("taken") << true;
        QTest::newRow("refused by the action") << false;
    }

    void filesDroppedOnAnEmptyAreaReachTheDropAction()
    {
        QFETCH(bool, answer);
        Fixture fixture;
        fixture.answer = answer;
        show(fixture);
        const qsizetype since = test::logSize();
        const auto mime = test::fileDrag({"/tmp/one.wav", "/tmp/two.mov"});
        // A web address among the files is not a file and is left out.
        QList<QUrl> urls = mime->urls();
        urls.insert(1, QUrl(QStringLiteral("https://example.org/page")));
        mime->setUrls(urls);

        test::SyntheticDrag drag(fixture.catcher, mime.get());
        QVERIFY(drag.enter(fixture.emptyArea()));
        QCOMPARE(drag.drop(fixture.emptyArea()), answer);

        // targeted is true when the drag enters and false when the drop ends it, whether or not
        // the action takes the files.
        QCOMPARE(fixture.targeted, QList<bool>({true, false}));
        // Only the two local files reach the action, in their order; the web address between them
        // is left out, and the log line counts files=2.
        QCOMPARE(fixture.dropped, QList<QList<QUrl>>({{QUrl::fromLocalFile("/tmp/one.wav"),
                                                       QUrl::fromLocalFile("/tmp/two.mov")}}));
        QCOMPARE(test::logMessages(since, QStringLiteral("drop")),
                 QStringList({"drag entered window", "window-level drop files=2"}));
    }

    void dragInAndOutLogsEachEntry()
    {
        Fixture fixture;
        show(fixture);
        const qsizetype since = test::logSize();
        const auto mime = test::fileDrag({"/tmp/one.wav"});
        test::SyntheticDrag drag(fixture.catcher, mime.get());
        // Two rounds of entering and leaving. Each leave reports false and each enter writes its
        // own log line, with no drop line.
        for (int entry = 0; entry < 2; ++entry) {
            QVERIFY(drag.enter(fixture.emptyArea()));
            drag.leave();
        }
        QCOMPARE(fixture.targeted, QList<bool>({true, false, true, false}));
        QVERIFY(fixture.dropped.isEmpty());
        QCOMPARE(test::logMessages(since, QStringLiteral("drop")),
                 QStringList({"drag entered window", "drag entered window"}));
    }

    void dragsWithoutFilesAreNotForIt()
    {
        Fixture fixture;
        show(fixture);
        const qsizetype since = test::logSize();
        QMimeData mime;
        mime.setText(QStringLiteral("/tmp/one.wav"));
        mime.setUrls({QUrl(QStringLiteral("https://example.org/a.wav"))});
        test::SyntheticDrag drag(fixture.catcher, &mime);
        // Text and a web address but no local file: the enter is refused, no callback fires and
        // nothing is logged.
        QVERIFY(!drag.enter(fixture.emptyArea()));
        drag.leave();
        QVERIFY(fixture.targeted.isEmpty());
        QCOMPARE(test::logMessages(since, QStringLiteral("drop")), QStringList());
    }

    void aDropWithoutActionIsRefusedSilently()
    {
        Fixture fixture;
        // With no drop action set, the drop is refused. targeted still reports true then false,
        // and only the enter is logged.
        fixture.catcher->setOnDrop({});
        show(fixture);
        const qsizetype since = test::logSize();
        const auto mime = test::fileDrag({"/tmp/one.wav"});
        test::SyntheticDrag drag(fixture.catcher, mime.get());
        QVERIFY(drag.enter(fixture.emptyArea()));
        QVERIFY(!drag.drop(fixture.emptyArea()));
        QCOMPARE(fixture.targeted, QList<bool>({true, false}));
        QCOMPARE(test::logMessages(since, QStringLiteral("drop")),
                 QStringList({"drag entered window"}));
    }

    void aNestedDropTargetTakesItsOwnArea()
    {
        Fixture fixture;
        show(fixture);
        const qsizetype since = test::logSize();
        const auto mime = test::fileDrag({"/tmp/one.wav"});
        // The drag goes to the nested widget itself, so the catcher sees nothing and its callbacks
        // and the drop log stay empty.
        test::SyntheticDrag drag(fixture.nested, mime.get());
        const QPoint onNested = fixture.nested->rect().center();
        QVERIFY(drag.enter(onNested));
        QVERIFY(drag.drop(onNested));
        QCOMPARE(fixture.nested->drops, 1);
        QVERIFY(fixture.dropped.isEmpty());
        QVERIFY(fixture.targeted.isEmpty());
        QCOMPARE(test::logMessages(since, QStringLiteral("drop")), QStringList());
    }
};

CADDORA_TEST_GUI_MAIN(TestDropCatcher)
#include "tst_dropcatcher.moc"
