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
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace caddora;
using namespace caddora::export_tab;
using Engine = exporting::NuendoEngineManager;

class NuendoExportViewTest : public QObject
{
    Q_OBJECT

    test::ExportActionFixture m_fixture;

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
        QVERIFY(!gate->signInButton()->isEnabled());
        QTest::keyClick(gate->keyField(), Qt::Key_Return);
        QCOMPARE(m_fixture.store().state().kind(), core::ConnectionState::Kind::Disconnected);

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
        QTest::qWait(0);
        QCOMPARE(healthRequests(), 1);
        QCOMPARE(m_fixture.engine().state(), Engine::State::ready());
    }

    void logCardShowsTheNewestLineFirst()
    {
        QCOMPARE(m_fixture.view().logCard()->text(), QStringLiteral("No activity yet."));
        m_fixture.engine().appendPublic(QStringLiteral("A"));
        m_fixture.engine().appendPublic(QStringLiteral("B"));
        QTRY_COMPARE(m_fixture.view().logCard()->text(), QStringLiteral("\nB\nA"));
        m_fixture.engine().reset();
        QCOMPARE(m_fixture.view().logCard()->text(), QStringLiteral("No activity yet."));
    }

    void newestFirstLog_data()
    {
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("two lines") << QStringLiteral("A\nB\n") << QStringLiteral("\nB\nA");
        QTest::newRow("blank line kept") << QStringLiteral("A\n\nB\n") << QStringLiteral("\nB\n\nA");
        QTest::newRow("cut first line") << QStringLiteral("tail of A\nB\n")
                                        << QStringLiteral("\nB\ntail of A");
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
        QTest::qWait(0);

        PaintCounter counter;
        counter.strip = strip;
        counter.clock.start();
        qApp->installEventFilter(&counter);
        QTRY_VERIFY_WITH_TIMEOUT(counter.stripFrames >= 16, 10000);
        qApp->removeEventFilter(&counter);
        m_fixture.engine().reset();
        test::await(std::move(parsing));

        QVERIFY2(counter.others.isEmpty(), qPrintable(counter.others.join(QStringLiteral(", "))));
        // From the first frame to the last, no two came closer than a thirtieth of a second.
        const qint64 spanMs = counter.lastMs - counter.firstMs;
        QVERIFY2((counter.stripFrames - 1) * 1000 <= spanMs * 30,
                 qPrintable(QStringLiteral("%1 frames in %2 ms").arg(counter.stripFrames).arg(spanMs)));
    }

    void footerOpensTheSiteThroughTheOpener()
    {
        QList<QUrl> opened;
        m_fixture.view().context().setURLOpener([&opened](const QUrl &url) { opened << url; });
        auto *footer = m_fixture.view().findChild<ExportFooter *>();
        QVERIFY(footer);
        QCOMPARE(footer->siteLink()->text(), QStringLiteral("caddora.app ↗"));
        footer->siteLink()->click();
        QCOMPARE(opened, QList<QUrl>{QUrl(ExportFooter::siteAddress())});
        bool versionShown = false;
        for (const QLabel *label : footer->findChildren<QLabel *>())
            versionShown = versionShown || label->text() == QStringLiteral("v1.2.74");
        QVERIFY(versionShown);
    }
};

CADDORA_TEST_GUI_MAIN(NuendoExportViewTest)
#include "tst_nuendoexportview.moc"
