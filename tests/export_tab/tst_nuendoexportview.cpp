// The Export tab's frame against the stand-in: the sign-in gate, the health check when the tab
// comes on screen, the log card and the footer.

#include "NuendoExportView.h"

#include "EngineFixture.h"
#include "ExportFooter.h"
#include "ExportTabContext.h"
#include "LogCard.h"
#include "NuendoEngineManager.h"
#include "SessionStore.h"
#include "SignInGate.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace caddora;
using namespace caddora::export_tab;
using Engine = exporting::NuendoEngineManager;

class NuendoExportViewTest : public QObject
{
    Q_OBJECT

    test::EngineFixture m_fixture;
    std::unique_ptr<core::SessionStore> m_store;
    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<NuendoExportView> m_view;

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
        QVERIFY(m_fixture.startEngine());
        m_store = std::make_unique<core::SessionStore>();
        m_engine = std::make_unique<Engine>();
        m_view = std::make_unique<NuendoExportView>(*m_store, *m_engine);
        m_view->resize(1020, 640);
    }
    void cleanup()
    {
        m_view.reset();
        m_engine.reset();
        m_store.reset();
        m_fixture.stopService();
    }

    void gateSignsInWithTheTrimmedKey()
    {
        QVERIFY(m_view->showsGate());
        SignInGate *gate = m_view->gate();
        QVERIFY(gate->failureLine()->isHidden());

        // Blanks and tabs only: nothing to send.
        gate->keyField()->setText(QStringLiteral(" \t "));
        QVERIFY(!gate->signInButton()->isEnabled());
        QTest::keyClick(gate->keyField(), Qt::Key_Return);
        QCOMPARE(m_store->state().kind(), core::ConnectionState::Kind::Disconnected);

        const QString typed = QStringLiteral("\t ") + service::StandInService::developmentKey() +
                              QStringLiteral("  ");
        gate->keyField()->setText(typed);
        QVERIFY(gate->signInButton()->isEnabled());
        gate->signInButton()->click();
        QTRY_VERIFY(m_store->state().isConnected());
        QVERIFY(!m_view->showsGate());
        // The typed text stays as typed.
        QCOMPARE(m_view->context().state().signInKey, typed);

        // Signing out shows the gate again with the same key.
        m_store->disconnect();
        QVERIFY(m_view->showsGate());
        QCOMPARE(gate->keyField()->text(), typed);
    }

    void refusedKeyShowsTheFixedFailureLine()
    {
        SignInGate *gate = m_view->gate();
        gate->keyField()->setText(QStringLiteral("not-a-key"));
        QTest::keyClick(gate->keyField(), Qt::Key_Return);
        QTRY_COMPARE(m_store->state().kind(), core::ConnectionState::Kind::Failed);
        QVERIFY(m_view->showsGate());
        QVERIFY(!gate->failureLine()->isHidden());
        QCOMPARE(gate->failureLine()->text(),
                 QStringLiteral("Sign in failed — check the key and try again."));
    }

    void healthIsCheckedOncePerFirstShowing()
    {
        // Built inactive and not yet on screen: nothing is asked.
        m_view->setActive(true);
        QCOMPARE(m_engine->state(), Engine::State::idle());
        m_view->setActive(false);

        // The window opens on another tab: still nothing.
        m_view->appear();
        QCOMPARE(m_engine->state(), Engine::State::idle());

        // The tab is selected: one check, which ends ready.
        m_view->setActive(true);
        QTRY_COMPARE(m_engine->state(), Engine::State::ready());
        QCOMPARE(healthRequests(), 1);

        // Leaving and coming back does not ask again.
        m_view->setActive(false);
        m_view->setActive(true);
        m_view->appear();
        QTest::qWait(0);
        QCOMPARE(healthRequests(), 1);
        QCOMPARE(m_engine->state(), Engine::State::ready());
    }

    void logCardShowsTheNewestLineFirst()
    {
        QCOMPARE(m_view->logCard()->text(), QStringLiteral("No activity yet."));
        m_engine->appendPublic(QStringLiteral("A"));
        m_engine->appendPublic(QStringLiteral("B"));
        QTRY_COMPARE(m_view->logCard()->text(), QStringLiteral("\nB\nA"));
        m_engine->reset();
        QCOMPARE(m_view->logCard()->text(), QStringLiteral("No activity yet."));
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

    void footerOpensTheSiteThroughTheOpener()
    {
        QList<QUrl> opened;
        m_view->context().setURLOpener([&opened](const QUrl &url) { opened << url; });
        auto *footer = m_view->findChild<ExportFooter *>();
        QVERIFY(footer);
        QCOMPARE(footer->siteLink()->text(),
                 QUrl(ExportFooter::siteAddress()).host() + QStringLiteral(" ↗"));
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
