// The Export tab's frame against the stand-in: the sign-in gate, the health check when the tab
// comes on screen, the log card and the footer.

#include "NuendoExportView.h"

#include "ExportActionFixture.h"
#include "ExportFooter.h"
#include "ExportTabContext.h"
#include "LogCard.h"
#include "NuendoEngineManager.h"
#include "ProgressStrip.h"
#include "SessionStore.h"
#include "SignInGate.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QtTest>

using namespace caddora;
using namespace caddora::export_tab;
using Engine = exporting::NuendoEngineManager;

// Each test gets a freshly started fixture from init and a stopped one from cleanup, so no
// sign-in, engine state, log line or recorded request carries over from one test to the next.
class NuendoExportViewTest : public QObject
{
    Q_OBJECT

    test::ExportActionFixture m_fixture;

    // Walks every request the fixture has recorded and counts those whose path ends in "/health".
    // The health tests compare this count, so a second check would show up as 2.
    qsizetype healthRequests() const
    {
        qsizetype count = 0;
        for (const service::RecordedRequest &request : m_fixture.engineRequests())
            count += request.path.endsWith("/health") ? 1 : 0;
        return count;
    }

private Q_SLOTS:
    void init()
    {
        // If the fixture cannot start, the test stops here instead of failing later on a view that
        // is not there. The size 1020x640 gives the wide-tab layout that the gate width test
        // compares against.
        QVERIFY(m_fixture.start());
        m_fixture.view().resize(1020, 640);
    }
    void cleanup() { m_fixture.stop(); }

    void gateSignsInWithTheTrimmedKey()
    {
        QVERIFY(m_fixture.view().showsGate());
        SignInGate *gate = m_fixture.view().gate();
        QVERIFY(gate->failureLine()->isHidden());

        // Blanks and tabs only: nothing to send.
        gate->keyField()->setText(QStringLiteral(" \t "));
        // A key made only of blanks and tabs disables the button. Return in the field must not try
        // either, so the store stays Disconnected instead of moving to Failed.
        QVERIFY(!gate->signInButton()->isEnabled());
        QTest::keyClick(gate->keyField(), Qt::Key_Return);
        QCOMPARE(m_fixture.store().state().kind(), core::ConnectionState::Kind::Disconnected);

        // The key is wrapped in a tab, a blank and two trailing blanks. Sign-in only succeeds if
        // they are trimmed before sending, while the context still keeps the text exactly as
        // typed.
        const QString typed = QStringLiteral("\t ") + service::StandInService::developmentKey() +
                              QStringLiteral("  ");
        gate->keyField()->setText(typed);
        QVERIFY(gate->signInButton()->isEnabled());
        gate->signInButton()->click();
        QTRY_VERIFY(m_fixture.store().state().isConnected());
        QVERIFY(!m_fixture.view().showsGate());
        // The typed text stays as typed.
        QCOMPARE(m_fixture.view().context().state().signInKey, typed);

        // Signing out shows the gate again with the same key.
        m_fixture.store().disconnect();
        QVERIFY(m_fixture.view().showsGate());
        QCOMPARE(gate->keyField()->text(), typed);
    }

    // The gate's explanation is 420 wide in a wide tab and narrower, wrapped whole, in a
    // narrow one.
    void gateExplanationIsAtMost420Wide()
    {
        // A separate gate on the view's context is laid out and measured on its own, apart from
        // the fixture's view.
        SignInGate gate(m_fixture.view().context());
        auto *explanation = gate.findChild<QLabel *>(QStringLiteral("gateExplanation"));
        QVERIFY(explanation);
        gate.resize(1020, 640);
        gate.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gate));
        QTRY_COMPARE(explanation->width(), 420);
        // At the minimum width hint the label must shrink below 420. It must also be at least as
        // tall as heightForWidth asks, so the wrapped text is not clipped, and its right edge must
        // stay inside the gate.
        gate.resize(gate.minimumSizeHint().width(), 640);
        QTRY_COMPARE_LT(explanation->width(), 420);
        QCOMPARE_GE(explanation->height(), explanation->heightForWidth(explanation->width()));
        QCOMPARE_LE(explanation->geometry().right(), gate.width());
    }

    void refusedKeyShowsTheFixedFailureLine()
    {
        SignInGate *gate = m_fixture.view().gate();
        gate->keyField()->setText(QStringLiteral("not-a-key"));
        QTest::keyClick(gate->keyField(), Qt::Key_Return);
        QTRY_COMPARE(m_fixture.store().state().kind(), core::ConnectionState::Kind::Failed);
        QVERIFY(m_fixture.view().showsGate());
        QVERIFY(!gate->failureLine()->isHidden());
        QCOMPARE(gate->failureLine()->text(),
                 QStringLiteral("Sign in failed — check the key and try again."));
    }

    void healthIsCheckedOncePerFirstShowing()
    {
        // Built inactive and not yet on screen: nothing is asked.
        m_fixture.view().setActive(true);
        // Activation alone before the view has appeared asks nothing; the check needs both the
        // view shown and the tab active.
        QCOMPARE(m_fixture.engine().state(), Engine::State::idle());
        m_fixture.view().setActive(false);

        // The window opens on another tab: still nothing.
        m_fixture.view().appear();
        QCOMPARE(m_fixture.engine().state(), Engine::State::idle());

        // The tab is selected: one check, which ends ready.
        m_fixture.view().setActive(true);
        QTRY_COMPARE(m_fixture.engine().state(), Engine::State::ready());
        QCOMPARE(healthRequests(), 1);

        // Leaving and coming back does not ask again.
        m_fixture.view().setActive(false);
        m_fixture.view().setActive(true);
        m_fixture.view().appear();
        // Letting queued events run means a second health request, had one been sent, is recorded
        // before the count is read.
        QTest::qWait(0);
        QCOMPARE(healthRequests(), 1);
        QCOMPARE(m_fixture.engine().state(), Engine::State::ready());
    }

    void logCardShowsTheNewestLineFirst()
    {
        QCOMPARE(m_fixture.view().logCard()->text(), QStringLiteral("No activity yet."));
        m_fixture.engine().appendPublic(QStringLiteral("A"));
        m_fixture.engine().appendPublic(QStringLiteral("B"));
        // The card puts lines in reverse order of arrival, so "B" comes first.
        QTRY_COMPARE(m_fixture.view().logCard()->text(), QStringLiteral("B\nA"));
        m_fixture.engine().reset();
        // A plain compare, not a polled one: reset brings the placeholder back at once.
        QCOMPARE(m_fixture.view().logCard()->text(), QStringLiteral("No activity yet."));
    }

    // The newest line is drawn at the top of the text area, no blank band above it.
    void newestLineStandsAtTheTop()
    {
        LogCard card(m_fixture.view().context());
        card.resize(600, 200);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        auto *log = card.findChild<QPlainTextEdit *>(QStringLiteral("logText"));
        QVERIFY(log);
        // Grabs the viewport and scans rows from the top, left to right. It returns the first row
        // holding a pixel that differs from the bottom-right one, which is taken as empty
        // background, or -1 if nothing is drawn.
        const auto firstInkedRow = [log] {
            const QImage shown = log->viewport()->grab().toImage();
            const QRgb background = shown.pixel(shown.width() - 1, shown.height() - 1);
            for (int y = 0; y < shown.height(); ++y) {
                for (int x = 0; x < shown.width(); ++x) {
                    if (shown.pixel(x, y) != background)
                        return y;
                }
            }
            return -1;
        };
        // The placeholder's first inked row is the reference that the real log lines must match.
        const int emptyLogTop = firstInkedRow(); // "No activity yet."
        QCOMPARE_GE(emptyLogTop, 0);

        m_fixture.engine().appendPublic(QStringLiteral("Alpha"));
        m_fixture.engine().appendPublic(QStringLiteral("Beta"));
        QTRY_COMPARE(card.text(), QStringLiteral("Beta\nAlpha"));
        QCOMPARE(log->document()->firstBlock().text(), QStringLiteral("Beta"));
        // With lines shown, the top line's ink starts on the same row as the placeholder's. That
        // row lies within one line spacing of the top, so there is no blank band above the newest
        // line.
        QTRY_COMPARE(firstInkedRow(), emptyLogTop);
        QCOMPARE_LT(emptyLogTop, log->fontMetrics().lineSpacing());
    }

    // A click in the log shows no text caret; a word picked with the mouse still copies.
    void logIsSelectableWithoutACaret()
    {
        LogCard card(m_fixture.view().context());
        card.resize(600, 200);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        m_fixture.engine().appendPublic(QStringLiteral("Alpha"));
        // The empty string becomes a blank line between the other two, giving block 1 to click on.
        m_fixture.engine().appendPublic(QString());
        m_fixture.engine().appendPublic(QStringLiteral("Beta"));
        QTRY_COMPARE(card.text(), QStringLiteral("Beta\n\nAlpha"));
        auto *log = card.findChild<QPlainTextEdit *>(QStringLiteral("logText"));
        QVERIFY(log);

        // A click on the empty line: whatever is drawn where the cursor stands would be a caret.
        const QTextBlock empty = log->document()->findBlockByNumber(1);
        // The click lands at x=40 on the blank line's vertical centre. The cursor must then sit at
        // that block's start and the log must have focus, which is when a caret would be drawn.
        QTest::mouseClick(log->viewport(), Qt::LeftButton, {},
                          QPoint(40, log->cursorRect(QTextCursor(empty)).center().y()));
        QCOMPARE(log->textCursor().position(), empty.position());
        QVERIFY(log->hasFocus());
        const QImage shown = log->viewport()->grab().toImage();
        // The cursor rectangle is widened by one pixel on each side and clipped to the image.
        // Every pixel in it must match the background sampled at the right edge of the same row,
        // so no caret is drawn.
        const QRect caret = log->cursorRect().adjusted(-1, 0, 1, 0) & shown.rect();
        QVERIFY(!caret.isEmpty());
        const QRgb background = shown.pixel(shown.width() - 1, caret.center().y());
        for (int y = caret.top(); y <= caret.bottom(); ++y) {
            for (int x = caret.left(); x <= caret.right(); ++x)
                QCOMPARE(shown.pixel(x, y), background);
        }

        QTextCursor inBeta(log->document());
        // Position 1 lies inside "Beta", the first block. A double-click there selects the whole
        // word, and Ctrl+C puts it on the clipboard.
        inBeta.setPosition(1);
        QTest::mouseDClick(log->viewport(), Qt::LeftButton, {}, log->cursorRect(inBeta).center());
        QCOMPARE(log->textCursor().selectedText(), QStringLiteral("Beta"));
        QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Beta"));
    }

    void newestFirstLog_data()
    {
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("shown");
        // Each row gives log text oldest-first and the expected newest-first text. A final newline
        // ends the last line rather than adding an empty one, so "A\n\n" is the lines "A" and "",
        // shown as "\nA". Blank lines in the middle are kept, and text without a final newline
        // gives the same result.
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("two lines") << QStringLiteral("A\nB\n") << QStringLiteral("B\nA");
        QTest::newRow("blank line kept") << QStringLiteral("A\n\nB\n") << QStringLiteral("B\n\nA");
        QTest::newRow("blank line last") << QStringLiteral("A\n\n") << QStringLiteral("\nA");
        QTest::newRow("cut first line")
            << QStringLiteral("tail of A\nB\n") << QStringLiteral("B\ntail of A");
        QTest::newRow("no final newline") << QStringLiteral("A\nB") << QStringLiteral("B\nA");
    }
    void newestFirstLog()
    {
        QFETCH(QString, log);
        QFETCH(QString, shown);
        QCOMPARE(export_tab::newestFirstLog(log), shown);
    }

    // A moving strip repaints itself alone, at most 30 times a second: neither the page beneath
    // it nor the rest of the window (a tall one, as large parse uploads showed it).
    void progressStripRepaintsOnlyItself()
    {
        // Watches paint events across the whole application. For the strip it counts frames and
        // stamps the first and last with the elapsed clock. Any other painted object is recorded
        // by class and object name, and false is always returned so painting goes on.
        struct PaintCounter : QObject
        {
            QObject *strip = nullptr;
            qsizetype stripFrames = 0;
            qint64 firstMs = -1;
            qint64 lastMs = -1;
            QStringList others;
            QElapsedTimer clock;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() != QEvent::Paint)
                    return false;
                if (watched != strip) {
                    others << watched->metaObject()->className() + (u' ' + watched->objectName());
                    return false;
                }
                ++stripFrames;
                lastMs = clock.elapsed();
                if (firstMs < 0)
                    firstMs = lastMs;
                return false;
            }
        };

        QVERIFY(m_fixture.signIn());
        QWidget &view = m_fixture.view();
        // A tall window makes any repaint beyond the strip more likely to show up as a foreign
        // paint.
        view.resize(1400, 1900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *strip = view.findChild<ProgressStrip *>();
        QVERIFY(strip);
        // A parse that takes its time keeps the strip moving.
        const QString project = m_fixture.project(
            QStringLiteral("slow.npr"), R"({"respond": {"delay_ms": 2500}, "answer": {"ok": true}})");
        QSignalSpy received(&m_fixture.service(), &service::StandInService::requestReceived);
        auto parsing = m_fixture.engine().parse(QUrl::fromLocalFile(project));
        QVERIFY(received.wait(5000));
        QVERIFY(strip->isActive());
        // The status row and the log card have shown the upload by now.
        QTRY_VERIFY(m_fixture.view().logCard()->text().contains(QStringLiteral("Uploading")));
        // Pending repaints from the status row and the log card are drained here, before the
        // filter goes in, so they are not counted as other paints.
        QTest::qWait(0);

        PaintCounter counter;
        counter.strip = strip;
        counter.clock.start();
        qApp->installEventFilter(&counter);
        // Counting stops at 16 strip frames or after 10 seconds. The filter is then removed, and
        // the parse is reset and awaited so it does not outlive the test.
        QTRY_VERIFY_WITH_TIMEOUT(counter.stripFrames >= 16, 10000);
        qApp->removeEventFilter(&counter);
        m_fixture.engine().reset();
        test::await(std::move(parsing));

        QVERIFY2(counter.others.isEmpty(), qPrintable(counter.others.join(QStringLiteral(", "))));
        // From the first frame to the last, no two came closer than a thirtieth of a second.
        const qint64 spanMs = counter.lastMs - counter.firstMs;
        // Sixteen frames have fifteen gaps. The check (frames-1)*1000 <= span*30 requires the mean
        // gap to be at least 1/30 s, so 16 frames need a span of at least 500 ms.
        QVERIFY2((counter.stripFrames - 1) * 1000 <= spanMs * 30,
                 qPrintable(QStringLiteral("%1 frames in %2 ms").arg(counter.stripFrames).arg(spanMs)));
    }

    void footerOpensTheSiteThroughTheOpener()
    {
        QList<QUrl> opened;
        // The opener is replaced with a lambda that only records the URL, so the click can be
        // checked without anything being opened.
        m_fixture.view().context().setURLOpener([&opened](const QUrl &url) { opened << url; });
        auto *footer = m_fixture.view().findChild<ExportFooter *>();
        QVERIFY(footer);
        QCOMPARE(footer->siteLink()->text(), QStringLiteral("caddora.app ↗"));
        footer->siteLink()->click();
        QCOMPARE(opened, QList<QUrl>{QUrl(ExportFooter::siteAddress())});
        bool versionShown = false;
        // The version may sit in any of the footer's labels, so every label is checked.
        for (const QLabel *label : footer->findChildren<QLabel *>())
            versionShown = versionShown || label->text() == QStringLiteral("v1.2.74");
        QVERIFY(versionShown);
    }
};

CADDORA_TEST_GUI_MAIN(NuendoExportViewTest)
#include "tst_nuendoexportview.moc"
