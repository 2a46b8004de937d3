/*
 * Exercises the analysis tab's view and its item cards against the scripted service of
 * test::AnalysisFixture. Before each test the fixture is started and a fresh view is built on its
 * store, with the files, folder and save dialogs replaced by lambdas that return preset answers.
 * After each test the view is destroyed before the fixture stops. Tests drive the view through
 * enqueue, synthetic drags, button clicks and launch arguments, then wait for the owned runner to
 * stop. They check labels, visibility, the runner's items and status line, and files written to
 * the fixture folder.
 */
#include "../analysis/AnalysisFixture.h"
#include "../app/AppTestSupport.h"

#include "AnalysisDropZone.h"
#include "AnalysisItemCard.h"
#include "AnalysisView.h"
#include "BusyIndicator.h"
#include "ElidedLabel.h"
#include "JobInfo.h"
#include "Theme.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>

using namespace caddora;
using namespace Qt::StringLiterals;
using analysis::AnalysisRunner;
using analysis_tab::AnalysisItemCard;
using analysis_tab::AnalysisView;
using core::ConnectionState;
using test::scripted;

namespace {

// A finished job response whose report has one 48 kHz stereo stream and an integrated loudness of
// -23. Tests script it as a job's answer so runs complete.
const QByteArray completed =
    R"({"status":"COMPLETED","analysis":{"audio_streams":[{"sample_rate_hz":48000,"channels":2}],
        "loudness":{"integrated_lufs":-23}}})";

QString textOf(QWidget *root, const QString &name)
{
    auto *label = root->findChild<QLabel *>(name);
    if (auto *elided = qobject_cast<ui::ElidedLabel *>(label))
        return elided->fullText();
    return label ? label->text() : u"<none>"_s;
}

// Shown means not hidden by the view; the window itself need not be on screen.
bool shown(QWidget *widget)
{
    // isHidden reports only widgets hidden explicitly, so this holds for a view never shown on
    // screen, where isVisible would be false; a null widget counts as not shown.
    return widget && !widget->isHidden();
}

} // namespace

class TestAnalysisView : public QObject
{
    Q_OBJECT

    test::AnalysisFixture m_fixture;
    std::unique_ptr<AnalysisView> m_view;
    // Every path offered to the save dialog, in order.
    QStringList m_proposedSaves;
    // What the save dialog returns; empty acts as a cancelled dialog.
    std::optional<QString> m_saveAnswer;
    // The files dialog's answer; an empty list acts as a cancelled dialog.
    QList<QUrl> m_filesAnswer;
    // The folder dialog's answer; empty acts as a cancelled dialog.
    std::optional<QUrl> m_folderAnswer;

    AnalysisView &view() { return *m_view; }
    // The view owns this runner, so the reference is only good while m_view lives.
    AnalysisRunner &runner() { return m_view->runner(); }
    QWidget *child(const QString &name) { return m_view->findChild<QWidget *>(name); }

    void makeView()
    {
        // The view is built on the fixture's store, which is why cleanup resets it before stopping
        // the fixture.
        m_view = std::make_unique<AnalysisView>(m_fixture.store());
        // Shortened runner timing and session waits keep runs quick enough for runToEnd's limit.
        runner().setTiming({std::chrono::milliseconds(20), std::chrono::seconds(10)});
        view().setSessionWait(std::chrono::milliseconds(10), 100);
        // The three dialogs, in the order files, folder and save, are replaced so that no test
        // opens a real dialog; the save lambda also records the path it was offered.
        view().setDialogs({
            [this](QWidget *) { return m_filesAnswer; },
            [this](QWidget *) { return m_folderAnswer; },
            [this](QWidget *, const QString &proposed) {
                m_proposedSaves << proposed;
                return m_saveAnswer;
            },
        });
    }

    bool runToEnd()
    {
        // Polls the event loop until the runner stops, for at most 15 seconds; returning false on
        // timeout lets QVERIFY fail instead of hanging.
        return QTest::qWaitFor([this] { return !runner().isRunning(); }, 15000);
    }

private Q_SLOTS:
    void init()
    {
        // The fixture is started and all answers are cleared before the view is made, so nothing
        // carries over from the previous test.
        QVERIFY(m_fixture.start());
        m_proposedSaves.clear();
        m_saveAnswer.reset();
        m_filesAnswer.clear();
        m_folderAnswer.reset();
        makeView();
    }
    void cleanup()
    {
        // The view goes first because it holds the fixture's store.
        m_view.reset();
        m_fixture.stop();
    }

    // Each connection state maps to its own label and theme colour; the failed state's message is
    // not part of the label.
    void connectionLabels_data()
    {
        QTest::addColumn<ConnectionState>("state");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("color");
        QTest::newRow("connected")
            << ConnectionState::connected(u"client"_s) << u"Connected"_s << ui::Caddora::okTeal();
        QTest::newRow("connecting")
            << ConnectionState::connecting() << u"Connecting…"_s << ui::Caddora::accent();
        QTest::newRow("disconnected")
            << ConnectionState::disconnected() << u"Offline"_s << ui::Caddora::muted();
        QTest::newRow("failed") << ConnectionState::failed(u"Bad key."_s) << u"Sign-in failed"_s
                                << ui::Caddora::errRed();
    }
    void connectionLabels()
    {
        QFETCH(ConnectionState, state);
        QFETCH(QString, label);
        QFETCH(QColor, color);
        QCOMPARE(AnalysisView::connectionLabel(state), label);
        QCOMPARE(AnalysisView::connectionColor(state), color);
    }

    // The drop card and file buttons only while connected; the cards stay in every state.
    void signedOutAndSignedIn()
    {
        // A fresh view is signed out: the hint shows, the drop card is hidden and the count starts
        // at zero.
        QVERIFY(shown(child(u"signInHint"_s)));
        QVERIFY(!shown(child(u"dropCard"_s)));
        QCOMPARE(textOf(&view(), u"connectionLabel"_s), u"Offline"_s);
        QCOMPARE(textOf(&view(), u"statusText"_s),
                 u"Sign in from the top-right connection menu to start."_s);
        QCOMPARE(textOf(&view(), u"analysedCount"_s), u"Files analysed this session: 0"_s);
        const auto labels = view().findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.begin(), labels.end(),
                            [](QLabel *l) { return l->text() == u"· Caddora Desktop 1.2.74"_s; }));

        // Queued while signed out: nothing starts.
        view().enqueue({QUrl::fromLocalFile(m_fixture.file(u"a.wav"_s))});
        // Enqueuing while signed out still adds the item and its card, but no run starts.
        QCOMPARE(runner().items().size(), 1);
        QVERIFY(!runner().isRunning());
        QVERIFY(shown(view().findChild<AnalysisItemCard *>()));

        QVERIFY(m_fixture.signIn());
        QVERIFY(!shown(child(u"signInHint"_s)));
        QVERIFY(shown(child(u"dropCard"_s)));
        QCOMPARE(textOf(&view(), u"connectionLabel"_s), u"Connected"_s);
        QCOMPARE(textOf(&view(), u"statusText"_s),
                 u"1 file queued — analysis runs on the Caddora VPS."_s);
        // With the status line cleared, the view falls back to its drop hint.
        runner().setStatusLine({});
        QCOMPARE(textOf(&view(), u"statusText"_s),
                 u"Drop audio files to analyse them on the VPS."_s);

        // A later enqueue starts the run for what waited.
        m_fixture.scriptJob({scripted(200, completed)});
        // An empty list adds nothing but still starts the run. The scripted completed job then
        // finishes the waiting item and raises the count to 1.
        view().enqueue({});
        QVERIFY(runner().isRunning());
        QVERIFY(runToEnd());
        QCOMPARE(textOf(&view(), u"analysedCount"_s), u"Files analysed this session: 1"_s);
    }

    void dropsOnlyWhileActive_data()
    {
        QTest::addColumn<bool>("active");
        QTest::newRow("shown tab") << true;
        QTest::newRow("hidden tab") << false;
    }
    void dropsOnlyWhileActive()
    {
        QFETCH(bool, active);
        QVERIFY(m_fixture.signIn());
        // A folder holding two audio files and a text file; dropping the folder is expected to
        // queue only the two audio files.
        QDir(m_fixture.folder()).mkdir(u"drop"_s);
        m_fixture.file(u"drop/one.wav"_s);
        m_fixture.file(u"drop/two.mp3"_s);
        m_fixture.file(u"drop/notes.txt"_s);
        // setActive decides whether the drop zone takes drops. The window is shown and exposed
        // before the synthetic drag targets the zone.
        view().setActive(active);
        view().resize(900, 700);
        view().show();
        QVERIFY(QTest::qWaitForWindowExposed(&view()));

        auto *zone = view().findChild<analysis_tab::AnalysisDropZone *>();
        const auto mime = test::fileDrag({m_fixture.folder() + u"/drop"_s});
        test::SyntheticDrag drag(zone, mime.get());
        // When inactive, the enter is refused, the zone never enters its dropping state and the
        // drop queues nothing; in both cases the drop leaves the zone not dropping.
        QCOMPARE(drag.enter(zone->rect().center()), active);
        QCOMPARE(zone->isDropping(), active);
        QCOMPARE(drag.drop(zone->rect().center()), active);
        QVERIFY(!zone->isDropping());
        QCOMPARE(runner().items().size(), active ? 2 : 0);
        QCOMPARE(runner().isRunning(), active); // connected and idle: the run starts at once
    }

    void dropWithoutAudioIsStillAccepted()
    {
        QVERIFY(m_fixture.signIn());
        view().setActive(true);
        view().show();
        QVERIFY(QTest::qWaitForWindowExposed(&view()));
        auto *zone = view().findChild<analysis_tab::AnalysisDropZone *>();
        // A single text file: entering with it is accepted, and leaving clears the dropping state
        // before the second entry.
        const auto mime = test::fileDrag({m_fixture.file(u"notes.txt"_s)});
        test::SyntheticDrag drag(zone, mime.get());
        QVERIFY(drag.enter(zone->rect().center()));
        drag.leave();
        QVERIFY(!zone->isDropping());
        QVERIFY(drag.enter(zone->rect().center()));
        QVERIFY(drag.drop(zone->rect().center()));
        // The accepted drop queues nothing and gives the reason in the status line.
        QCOMPARE(runner().statusLine(),
                 u"No audio files found (wav, aiff, flac, mp3, m4a, aac, ogg…)."_s);
    }

    void panelsHandTheirChoiceToTheQueue()
    {
        QVERIFY(m_fixture.signIn());
        m_fixture.scriptJob({scripted(200, completed)});
        const QString a = m_fixture.file(u"a.wav"_s);
        QDir(m_fixture.folder()).mkpath(u"folder/sub"_s);
        m_fixture.file(u"folder/sub/b.flac"_s);

        // Both dialogs return their empty defaults, which count as cancelled and queue nothing.
        view().chooseFiles();  // cancelled
        view().chooseFolder(); // cancelled
        QVERIFY(runner().items().isEmpty());

        m_filesAnswer = {QUrl::fromLocalFile(a)};
        // The panel's button goes through the same files dialog as chooseFiles.
        qobject_cast<QPushButton *>(child(u"chooseFiles"_s))->click();
        QCOMPARE(runner().items().size(), 1);
        // The first run finishes before the folder is chosen. The folder is searched into its
        // subfolder, so b.flac becomes the second item.
        QVERIFY(runToEnd());
        m_folderAnswer = QUrl::fromLocalFile(m_fixture.folder() + u"/folder"_s);
        qobject_cast<QPushButton *>(child(u"chooseFolder"_s))->click();
        QCOMPARE(runner().items().size(), 2);
        QCOMPARE(runner().items().back().name(), u"b.flac"_s);
    }

    // The card's header and buttons for each state of its item.
    void itemCardByState_data()
    {
        QTest::addColumn<std::optional<bool>>("succeeded");
        QTest::addColumn<bool>("hasReport");
        QTest::addColumn<bool>("hasJob");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<bool>("spinner");
        QTest::addColumn<QString>("summary");

        // The rows pair the item's outcome with whether it holds a report and a job id. A pending
        // item shows only the spinner, Save Report needs both success and a job id, a report alone
        // gives the summary, and a failure offers Retry.
        QTest::newRow("pending") << std::optional<bool>() << false << false << QStringList() << true
                                 << QString();
        QTest::newRow("pending with a job")
            << std::optional<bool>() << false << true << QStringList() << true << QString();
        QTest::newRow("analysed") << std::optional(true) << true << true
                                  << QStringList({u"saveReport"_s, u"clear"_s}) << false
                                  << u"-23.0 LUFS"_s;
        QTest::newRow("analysed without job")
            << std::optional(true) << true << false << QStringList({u"clear"_s}) << false
            << u"-23.0 LUFS"_s;
        QTest::newRow("analysed without report") << std::optional(true) << false << true
                                                 << QStringList({u"clear"_s}) << false << QString();
        QTest::newRow("failed") << std::optional(false) << false << true
                                << QStringList({u"retry"_s, u"clear"_s}) << false << QString();
    }
    void itemCardByState()
    {
        QFETCH(std::optional<bool>, succeeded);
        QFETCH(bool, hasReport);
        QFETCH(bool, hasJob);
        QFETCH(QStringList, buttons);
        QFETCH(bool, spinner);
        QFETCH(QString, summary);
        AnalysisRunner::Item item;
        // A fresh id and a long input path; the card is expected to show only the file name part.
        item.id = QUuid::createUuid();
        item.input = u"/music/a very long name.wav"_s;
        item.status = u"Some status"_s;
        item.succeeded = succeeded;
        if (hasReport)
            item.analysis =
                core::JobInfo::decode(R"({"analysis":{"loudness":{"integrated_lufs":-23}}})")
                    .analysis;
        if (hasJob)
            item.jobID = u"job-1"_s;

        AnalysisItemCard card;
        // The second render argument opens the card's report and the third marks a run in
        // progress, as the later renders here and in openedCardShowsReportOrFailure use them.
        card.render(item, false, false);
        QStringList visible;
        for (const QString &name : {u"saveReport"_s, u"retry"_s, u"clear"_s}) {
            if (shown(card.findChild<QPushButton *>(name)))
                visible << name;
        }
        QCOMPARE(visible, buttons);
        QCOMPARE(shown(card.findChild<ui::BusyIndicator *>()), spinner);
        QCOMPARE(textOf(&card, u"fileName"_s), u"a very long name.wav"_s);
        QCOMPARE(textOf(&card, u"status"_s), u"Some status"_s);
        // The summary label is shown only when there is summary text.
        QCOMPARE(shown(card.findChild<QLabel *>(u"summary"_s)), !summary.isEmpty());
        QCOMPARE(textOf(&card, u"summary"_s), summary);

        // While a run goes on, Retry and Clear wait; Save Report does not.
        card.render(item, false, true);
        for (const QString &name : {u"retry"_s, u"clear"_s})
            QVERIFY(!card.findChild<QPushButton *>(name)->isEnabled());
        QVERIFY(card.findChild<QPushButton *>(u"saveReport"_s)->isEnabled());
    }

    // At the window's minimum width a finished file with a long name keeps a readable part of
    // its name and of its status in the card's header, side by side, and nothing runs off it.
    void longNamesStayReadableAtTheMinimumWidth()
    {
        QVERIFY(m_fixture.signIn());
        m_fixture.scriptJob({scripted(200, completed)});
        // The window is sized to its minimum width and given a file name long enough that both
        // header labels must elide.
        view().resize(1020, 680);
        view().show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
        const QString name = u"Final mix of the programme for delivery to the broadcaster.wav"_s;
        view().enqueue({QUrl::fromLocalFile(m_fixture.file(name))});
        QVERIFY(runToEnd());
        QCOMPARE(runner().items().front().succeeded, std::optional(true));
        // A zero wait processes pending events, so the card's final layout is in place before
        // anything is measured.
        QTest::qWait(0);

        auto *card = view().findChild<AnalysisItemCard *>();
        QVERIFY(card);
        // A null QRect has right() of -1, so the first label only needs a left edge at 0 or more.
        QRect previous;
        // fileName must sit left of status. Each label must begin with its expected text, keep at
        // least 10 characters besides the ellipsis and end inside the card.
        for (const auto &[label, begin] :
             {std::pair{u"fileName"_s, u"Final"_s}, std::pair{u"status"_s, u"✓ Final"_s}}) {
            const auto *shownLabel = card->findChild<ui::ElidedLabel *>(label);
            QVERIFY(shownLabel && shownLabel->isVisible());
            const QString text = shownLabel->text();
            QVERIFY2(text.startsWith(begin) && QString(text).remove(u'…').size() >= 10,
                     qPrintable(text));
            const QRect box(shownLabel->mapTo(card, QPoint(0, 0)), shownLabel->size());
            QVERIFY2(box.left() > previous.right() && box.right() < card->width(),
                     qPrintable(label));
            previous = box;
        }
    }

    void openedCardShowsReportOrFailure_data()
    {
        QTest::addColumn<std::optional<bool>>("succeeded");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("message");
        // Opened, a pending item shows no section. A failed one shows an ERROR section with its
        // message, or "Unknown error." when it has none. An analysed one shows its report
        // sections.
        QTest::newRow("pending") << std::optional<bool>() << std::optional<QString>()
                                 << QStringList() << QString();
        QTest::newRow("failed") << std::optional(false)
                                << std::optional(u"Server error 500: boom"_s)
                                << QStringList{u"ERROR"_s} << u"Server error 500: boom"_s;
        QTest::newRow("failed without message") << std::optional(false) << std::optional<QString>()
                                                << QStringList{u"ERROR"_s} << u"Unknown error."_s;
        QTest::newRow("analysed") << std::optional(true) << std::optional<QString>()
                                  << QStringList{u"LEVELS"_s} << QString();
    }
    void openedCardShowsReportOrFailure()
    {
        QFETCH(std::optional<bool>, succeeded);
        QFETCH(std::optional<QString>, error);
        QFETCH(QStringList, titles);
        QFETCH(QString, message);
        AnalysisRunner::Item item;
        item.id = QUuid::createUuid();
        item.input = u"/a.wav"_s;
        item.succeeded = succeeded;
        item.errorMessage = error;
        // Only a successful item gets a report, and its empty levels object yields just the LEVELS
        // section.
        if (succeeded == true)
            item.analysis = core::JobInfo::decode(R"({"analysis":{"levels":{}}})").analysis;

        AnalysisItemCard card;
        card.render(item, true, false);
        QStringList shownTitles;
        for (QLabel *title : card.findChildren<QLabel *>(u"sectionTitle"_s))
            shownTitles << title->text();
        QCOMPARE(shownTitles, titles);
        if (!message.isEmpty())
            QCOMPARE(textOf(&card, u"errorMessage"_s), message);

        card.render(item, false, false);
        // Closed again, the sections go; QTRY polls so that removal done through the event loop
        // can finish.
        QTRY_VERIFY(card.findChildren<QLabel *>(u"sectionTitle"_s).isEmpty());
    }

    // Through the view: toggle, the header's Clear and Stop, Retry.
    void queueControls()
    {
        QVERIFY(m_fixture.signIn());
        // The first job fails with "no audio", which becomes the item's error message.
        m_fixture.scriptJob({scripted(200, R"({"status":"FAILED","error_summary":"no audio"})")});
        view().enqueue({QUrl::fromLocalFile(m_fixture.file(u"a.wav"_s))});
        QVERIFY(runToEnd());
        auto *clearFinished = qobject_cast<QPushButton *>(child(u"clearFinished"_s));
        QVERIFY(shown(clearFinished) && clearFinished->isEnabled());
        QVERIFY(!shown(child(u"stop"_s)));

        auto *card = view().findChild<AnalysisItemCard *>();
        // Toggling records the item's id in the view's expanded set, and the opened card then
        // shows the failure.
        card->findChild<QPushButton *>(u"toggle"_s)->click();
        QVERIFY(view().expanded().contains(runner().items().front().id));
        QCOMPARE(textOf(card, u"errorMessage"_s), u"no audio"_s);

        // Retry resumes the job at once; a second file waits in a stalled upload.
        m_fixture.scriptInTurn("GET", "/v1/jobs/job-1", {scripted(200, completed)});
        // The second file's upload answers only after a long delay, holding the run in its upload
        // step so Stop can be pressed mid-run.
        m_fixture.scriptInTurn("POST", "/v1/uploads",
                               {scripted(200, R"({"upload_id":"up-1"})", 10000)});
        view().enqueue({QUrl::fromLocalFile(m_fixture.file(u"b.wav"_s))});
        QVERIFY(runner().isRunning());
        QTRY_COMPARE(runner().items().at(1).status, u"Uploading b.wav…"_s);
        QVERIFY(shown(child(u"stop"_s)));
        // While the run goes on, Clear Finished is disabled.
        QVERIFY(!clearFinished->isEnabled());
        // Stopping ends the run and marks the waiting item Stopped.
        qobject_cast<QPushButton *>(child(u"stop"_s))->click();
        QVERIFY(runToEnd());
        QCOMPARE(runner().items().at(1).status, u"Stopped"_s);

        // Retry on the first card asks for job-1 again, and its scripted completion turns the
        // status into a check mark and the name.
        card->findChild<QPushButton *>(u"retry"_s)->click();
        QVERIFY(runner().isRunning());
        QTRY_COMPARE(runner().items().front().status, u"✓ a.wav"_s);
        // Clear is disabled while a run goes on, so the run is cancelled and waited out before
        // clicking it.
        runner().cancel();
        QVERIFY(runToEnd());

        // Clearing removes the first item; its card goes through the event loop, hence the QTRY.
        card->findChild<QPushButton *>(u"clear"_s)->click();
        QCOMPARE(runner().items().size(), 1);
        QTRY_COMPARE(view().findChildren<AnalysisItemCard *>().size(), 1);
    }

    void saveReport_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("location"); // relative to the test folder; empty: cancelled
        QTest::addColumn<QString>("statusLine");

        QTest::newRow("saved") << true << 200 << u"a_report.txt"_s
                               << u"Report saved → a_report.txt"_s;
        QTest::newRow("replaces a file")
            << true << 200 << u"existing.txt"_s << u"Report saved → existing.txt"_s;
        QTest::newRow("cancelled")
            << true << 200 << QString() << u"Queue finished — 1 file analysed."_s;
        QTest::newRow("signed out")
            << false << 200 << u"a_report.txt"_s << u"Could not save report: No data received."_s;
        QTest::newRow("not ready")
            << true << 404 << u"a_report.txt"_s
            << u"Could not save report: Server error 404: report not ready"_s;
        QTest::newRow("unwritable")
            << true << 200 << u"missing/folder/a_report.txt"_s << u"Could not save report: "_s;
    }
    void saveReport()
    {
        QFETCH(bool, signedIn);
        QFETCH(int, status);
        QFETCH(QString, location);
        QFETCH(QString, statusLine);
        QVERIFY(m_fixture.signIn());
        // The first job completes; the download of job-1's report then answers with the row's
        // status, sending the report text on 200 and an error body otherwise.
        m_fixture.scriptJob({scripted(200, completed)});
        const QByteArray report = "Caddora audio analysis\nFile: a.wav\n";
        m_fixture.scriptInTurn("GET", "/v1/jobs/job-1/download/report",
                               {scripted(status, status == 200 ? report : "report not ready")});
        // The existing file is longer than the report, so replacing it must leave exactly the
        // report's bytes and no tail of the old content.
        m_fixture.file(u"existing.txt"_s,
                       "old content that is longer than the report itself, to be replaced");
        view().enqueue({QUrl::fromLocalFile(m_fixture.file(u"a.wav"_s))});
        QVERIFY(runToEnd());
        // Signing out after the run keeps the card's Save Report button but makes the download
        // fail.
        if (!signedIn)
            m_fixture.store().disconnect();
        // An empty location leaves m_saveAnswer unset, so the save dialog answers as cancelled.
        if (!location.isEmpty())
            m_saveAnswer = m_fixture.folder() + u'/' + location;

        auto *card = view().findChild<AnalysisItemCard *>();
        card->findChild<QPushButton *>(u"saveReport"_s)->click();
        // The proposed path is the input's base name with _report.txt appended, in the input's
        // folder.
        QCOMPARE(m_proposedSaves, QStringList{m_fixture.folder() + u"/a_report.txt"_s});
        if (location.isEmpty()) {
            QCOMPARE(runner().statusLine(), statusLine);
            // A cancelled save leaves the finish message in place and makes no download request at
            // all.
            QVERIFY(m_fixture.requestsTo("GET", "/v1/jobs/job-1/download").isEmpty());
            return;
        }
        // startsWith also covers the unwritable row, whose message continues after the prefix.
        QTRY_VERIFY(runner().statusLine().startsWith(statusLine));
        QFile saved(*m_saveAnswer);
        if (statusLine.startsWith(u"Report saved"_s)) {
            QVERIFY(saved.open(QIODevice::ReadOnly));
            QCOMPARE(saved.readAll(), report);
        } else if (location == u"a_report.txt"_s) {
            QVERIFY(!saved.exists());
        }
    }

    void launchHooks_data()
    {
        QTest::addColumn<QString>("connectKey");
        QTest::addColumn<QString>("autoAnalyze");
        QTest::addColumn<QStringList>("queued");
        // -autoAnalyze takes a comma-separated list whose %1 is filled with the test folder. Empty
        // entries are skipped, so exactly two files are queued.
        QTest::newRow("sign in, then two files")
            << service::StandInService::developmentKey() << u"%1/a.wav,,%1/b.wav,"_s
            << QStringList{u"a.wav"_s, u"b.wav"_s};
        // Entries made only of a space, a tab or a no-break space are skipped too, so nothing is
        // queued.
        QTest::newRow("only blanks")
            << service::StandInService::developmentKey() << u" \t\u00a0"_s << QStringList();
    }
    void launchHooks()
    {
        QFETCH(QString, connectKey);
        QFETCH(QString, autoAnalyze);
        QFETCH(QStringList, queued);
        m_fixture.file(u"a.wav"_s);
        m_fixture.file(u"b.wav"_s);
        m_fixture.scriptJob({scripted(200, completed)});
        // The launch arguments are stored before appear(), which signs in with -connectKey and
        // queues the -autoAnalyze files.
        core::UserDefaults::standard().setLaunchArguments({u"app"_s, u"-connectKey"_s, connectKey,
                                                           u"-autoAnalyze"_s,
                                                           autoAnalyze.arg(m_fixture.folder())});

        view().appear();
        // Sign-in is awaited by polling before the queue is checked.
        QTRY_VERIFY(m_fixture.store().state().isConnected());
        if (queued.isEmpty()) {
            QVERIFY(runner().items().isEmpty());
            return;
        }
        QTRY_COMPARE(runner().items().size(), queued.size());
        QCOMPARE(runner().items().at(0).name(), queued.at(0));
        QCOMPARE(runner().items().at(1).name(), queued.at(1));
        QVERIFY(runToEnd());
        // Both queued files are counted as analysed once the run ends.
        QCOMPARE(runner().analyzedCount(), 2);
    }
};

CADDORA_TEST_GUI_MAIN(TestAnalysisView)
#include "tst_analysisview.moc"
