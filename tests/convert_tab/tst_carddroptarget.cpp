/*
 * Tests CardDropTarget, the frame that wraps one card's content. It sizes itself from the
 * content's height, reports hover in and out through one callback and hands dropped file URLs to
 * another. shownTarget builds a visible target whose callbacks record into m_hover and m_drops and
 * answer with m_answer. init resets those three before every test function, so each test starts
 * with empty records and a handler that accepts.
 */
#include "../app/AppTestSupport.h"

#include "CardDropTarget.h"
#include "TestSupport.h"

#include <QApplication>
#include <QTemporaryDir>

using namespace caddora;
using namespace Qt::StringLiterals;
using convert_tab::CardDropTarget;

namespace {

// Content whose natural height is fixed.
class Content : public QWidget
{
public:
    // Content that reports a fixed size hint, so the target's height can be checked against a
    // known content height.
    explicit Content(int height)
        : m_height(height)
    {}
    QSize sizeHint() const override { return {300, m_height}; }

private:
    int m_height;
};

} // namespace

class TestCardDropTarget : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // One "in" or "out" per call of the hover callback, in call order.
    QStringList m_hover;
    // One entry per call of the drop handler, holding the URLs it was given.
    QList<QList<QUrl>> m_drops;
    // What the drop handler returns, so a test can make the handler refuse a drop.
    bool m_answer = true;

    // A shown target on its own window that records what it is told.
    std::unique_ptr<CardDropTarget> shownTarget()
    {
        auto target = std::make_unique<CardDropTarget>(new Content(300));
        target->setOnTargeted([this](bool over) { m_hover << (over ? u"in"_s : u"out"_s); });
        target->setOnDrop([this](const QList<QUrl> &urls) {
            m_drops << urls;
            return m_answer;
        });
        target->resize(400, 300);
        target->show();
        // qFatal stops the whole run, because QVERIFY cannot be used in a function that returns a
        // value.
        if (!QTest::qWaitForWindowExposed(target.get()))
            qFatal("the target was not shown");
        return target;
    }

private Q_SLOTS:
    void init()
    {
        m_hover.clear();
        m_drops.clear();
        m_answer = true;
    }

    // The rows expect the content height clamped to 255–600: 100 is raised to 255, 400 is kept,
    // 900 is capped at 600.
    void heightFollowsTheContentWithinLimits_data()
    {
        QTest::addColumn<int>("content");
        QTest::addColumn<int>("height");
        QTest::newRow("low content") << 100 << 255;
        QTest::newRow("in between") << 400 << 400;
        QTest::newRow("tall content") << 900 << 600;
    }
    void heightFollowsTheContentWithinLimits()
    {
        QFETCH(int, content);
        QFETCH(int, height);
        CardDropTarget target(new Content(content));
        QCOMPARE(target.sizeHint().height(), height);
        // The minimum hint equals the hint, so a layout cannot squeeze the target below its
        // clamped height.
        QCOMPARE(target.minimumSizeHint().height(), height);
    }

    void hoverThenDrop()
    {
        const auto target = shownTarget();
        QCOMPARE(target->content()->geometry(), target->rect()); // the content fills the target
        const QString a = m_dir.filePath(u"a.wav"_s);
        const QString b = m_dir.filePath(u"b.wav"_s);
        const auto mime = test::fileDrag({a, b, m_dir.path()});
        test::SyntheticDrag drag(target.get(), mime.get());
        QVERIFY(drag.enter({10, 10}));
        // Leaving ends the hover, so the first "out" comes before any drop.
        drag.leave();
        QCOMPARE(m_hover, QStringList({u"in"_s, u"out"_s}));
        QVERIFY(drag.enter({10, 10}));
        QVERIFY(drag.drop({10, 10}));
        // A drop also ends the hover, which is why a second "out" follows the second "in".
        QCOMPARE(m_hover, QStringList({u"in"_s, u"out"_s, u"in"_s, u"out"_s}));
        // Two files and a folder, in the order given.
        const QList<QList<QUrl>> expected{
            {QUrl::fromLocalFile(a), QUrl::fromLocalFile(b), QUrl::fromLocalFile(m_dir.path())}};
        QCOMPARE(m_drops, expected);
    }

    void refusedDrops_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("files");
        QTest::addColumn<bool>("entered");
        QTest::addColumn<int>("handled");
        // Only when the handler itself refuses has the drag been entered and the handler called
        // once; an inactive target or a drag without a file URL is refused at enter and the
        // handler is never called.
        QTest::newRow("handler says no") << true << false << true << true << 1;
        QTest::newRow("inactive target") << false << true << true << false << 0;
        QTest::newRow("no file URL") << true << true << false << false << 0;
    }
    void refusedDrops()
    {
        QFETCH(bool, active);
        QFETCH(bool, answer);
        QFETCH(bool, files);
        QFETCH(bool, entered);
        QFETCH(int, handled);
        const auto target = shownTarget();
        target->setActive(active);
        m_answer = answer;
        QMimeData web;
        web.setUrls({QUrl(u"https://example.com/a.wav"_s)});
        const auto local = test::fileDrag({m_dir.filePath(u"a.wav"_s)});
        test::SyntheticDrag drag(target.get(), files ? local.get() : &web);
        QCOMPARE(drag.enter({10, 10}), entered);
        // Every row ends in a refused drop, whatever happened at enter.
        QVERIFY(!drag.drop({10, 10}));
        QCOMPARE(m_drops.size(), handled);
        // A refused drop still ends the hover it began.
        QCOMPARE(m_hover, entered ? QStringList({u"in"_s, u"out"_s}) : QStringList());
    }
};

CADDORA_TEST_GUI_MAIN(TestCardDropTarget)
#include "tst_carddroptarget.moc"
