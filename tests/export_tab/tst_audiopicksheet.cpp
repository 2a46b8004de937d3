// The audio pick sheet against the export model: the search it starts, its list, and what Use,
// Choose file…, Rescan and Dismiss do.

#include "ExportActionFixture.h"

#include "AudioPickSheet.h"
#include "WavBuilder.h"

#include "NuendoExportModel.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

using namespace caddora;
using export_tab::AudioPickSheet;
namespace WavBuilder = test::WavBuilder;

namespace {

// Scene 1 gets a WAV of its own from the scenario builder; two more takes lie beside it.
const QByteArray scenario = R"({
    "project": {"sample_rate": 48000, "frame_rate": 25},
    "markers": [{"name": "Scene 1", "start": 3600000, "end": 3602000},
                {"name": "Scene 2", "start": 3603000}],
    "picture": [{"file": "reel1.mov", "start": 3599000, "end": 3604000}]})";

// Collects the text of each label that would show with the sheet, so placeholders the sheet has
// hidden (such as the searching text once the search ends) drop out of the list.
QStringList labelTexts(const QWidget &root)
{
    QStringList texts;
    for (const QLabel *label : root.findChildren<QLabel *>()) {
        if (label->isVisibleTo(&root))
            texts << label->text();
    }
    return texts;
}

// Only the visible buttons named "useSuggestion" count; the tests expect exactly one per
// suggestion the model holds for the marker.
QList<QPushButton *> useButtons(const QWidget &root)
{
    QList<QPushButton *> buttons;
    for (QPushButton *button : root.findChildren<QPushButton *>("useSuggestion")) {
        if (button->isVisibleTo(&root))
            buttons << button;
    }
    return buttons;
}

} // namespace

class TestAudioPickSheet : public QObject
{
    Q_OBJECT

    test::ExportActionFixture m_fixture;
    // The first visible marker's id, set in init; the tests' labels show it is Scene 1.
    QString m_id;

    exporting::NuendoExportModel &model() { return m_fixture.context().model(); }
    // Opens the sheet for the marker as the tab does and waits for its search.
    std::unique_ptr<AudioPickSheet> openSheet(const QString &id)
    {
        // Set before the sheet is built, as the tab does, so the tests can check that Use, Dismiss
        // and Choose file… clear it again. The search is not awaited here; callers use
        // waitForSearch.
        m_fixture.context().state().audioPickMarkerID = id;
        auto sheet = std::make_unique<AudioPickSheet>(m_fixture.context(), id);
        sheet->show();
        return sheet;
    }
    void waitForSearch()
    {
        // Waits on this marker's entry alone, up to 20 s; a search for any other id is not waited
        // for.
        QTRY_VERIFY_WITH_TIMEOUT(!model().suggestionLoading().contains(m_id), 20000);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_fixture.start());
        QVERIFY(!m_fixture.openScenario(scenario).isEmpty());
        const QDir dir(m_fixture.projectFolder());
        // Two more takes beside Scene 1's own WAV; their 3600 × 48000 = 172,800,000 at 48 kHz is
        // the 01:00:00 where Scene 1 starts, so the search should list them.
        for (const char *name : {"Scene 1 take2.wav", "Scene 1 take3.wav"})
            QVERIFY(WavBuilder::writeBroadcastWave(dir.filePath(name), 48000, quint64(3600) * 48000,
                                                   48000 * 6 * 2));
        m_id = m_fixture.visibleMarkers().constFirst().id();
    }
    void cleanup() { m_fixture.stop(); }

    void listsCandidatesAndUsesOne();
    void dismissThenRescan();
    void chooseFileAttachesAndLogs();
    void unknownMarkerShowsItsID();
    void theTabPresentsAndClearsTheSheet();
};

void TestAudioPickSheet::listsCandidatesAndUsesOne()
{
    std::unique_ptr<AudioPickSheet> sheet = openSheet(m_id);
    // The sheet has only just been shown, so the search is still running and its placeholder is
    // visible.
    QVERIFY2(labelTexts(*sheet).contains("Searching for candidate WAVs…"), qPrintable(labelTexts(*sheet).join("|")));
    waitForSearch();
    const QList<exporting::AudioSuggestion> suggestions = model().suggestions().value(m_id);
    QVERIFY(suggestions.size() >= 2);
    QCOMPARE(useButtons(*sheet).size(), suggestions.size());
    const QStringList texts = labelTexts(*sheet);
    QVERIFY(texts.contains("Scene 1"));
    QVERIFY(texts.contains("⏱ Marker"));
    // Scene 1 starts at 3600000 ms, which is 01:00:00:00 at 25 fps, and runs 3602000 − 3600000 =
    // 2000 ms, shown as 0:02.0.
    QVERIFY(texts.contains("01:00:00:00 · 0:02.0"));
    QVERIFY(texts.contains(QString::number(suggestions.at(0).confidencePct) + "% — " +
                           suggestions.at(0).reasons.join(" · ")));
    QVERIFY(texts.contains("Nothing is applied yet — pick one, or go find the file yourself."));
    const QString log = m_fixture.log();
    QVERIFY(log.contains(QString::number(suggestions.size()) + " suggestion(s) for Scene 1.\n"));

    // A second opening shows the stored list without a new search.
    auto again = std::make_unique<AudioPickSheet>(m_fixture.context(), m_id);
    again->show();
    QVERIFY(!model().suggestionLoading().contains(m_id));
    QCOMPARE(useButtons(*again).size(), suggestions.size());
    again.reset();

    // Uses the second suggestion rather than the first, so the attachment must match that row's
    // url and not merely the top one.
    useButtons(*sheet).at(1)->click();
    QCOMPARE(model().attachments().value(m_id), suggestions.at(1).url);
    QVERIFY(!m_fixture.context().state().audioPickMarkerID);
    QVERIFY(!sheet->isVisible());
}

void TestAudioPickSheet::dismissThenRescan()
{
    std::unique_ptr<AudioPickSheet> sheet = openSheet(m_id);
    waitForSearch();
    sheet->dismiss();
    QVERIFY(model().dismissed().contains(m_id));
    QVERIFY(!model().suggestions().contains(m_id));
    QVERIFY(!m_fixture.context().state().audioPickMarkerID);
    QVERIFY(!sheet->isVisible());

    // Reopened, its search lands nothing while the marker stays dismissed.
    sheet = openSheet(m_id);
    waitForSearch();
    QVERIFY(labelTexts(*sheet).contains("No suggestions — use Choose file… to browse."));
    // Rescan clears the dismissal first and then searches again, so suggestions come back and the
    // sheet stays open.
    sheet->rescan();
    QVERIFY(!model().dismissed().contains(m_id));
    waitForSearch();
    QVERIFY(!useButtons(*sheet).isEmpty());
    QVERIFY(sheet->isVisible());
}

void TestAudioPickSheet::chooseFileAttachesAndLogs()
{
    const QString take = QDir(m_fixture.projectFolder()).filePath("Scene 1 take3.wav");
    std::unique_ptr<AudioPickSheet> sheet = openSheet(m_id);
    // The fixture's file chooser returns this path and records the message and filter it was
    // offered.
    m_fixture.fileAnswer = take;
    sheet->chooseFile();
    QVERIFY(!sheet->isVisible());
    QVERIFY(!m_fixture.context().state().audioPickMarkerID);
    QCOMPARE(m_fixture.offered,
             QStringList{"Choose the master WAV for this marker.|Audio files (*.wav *.aif *.aiff)"});
    QCOMPARE(model().attachments().value(m_id), take);
    QVERIFY(m_fixture.log().contains("Attached Scene 1 take3.wav to marker " + m_id + ".\n"));

    // A cancelled panel changes nothing.
    model().clearAttachment(m_id);
    m_fixture.fileAnswer.reset();
    // With no answer set, the chooser returns an empty optional; a null parent is passed because
    // the sheet is not needed for this.
    export_tab::pickAudioFile(m_fixture.context(), m_id, nullptr);
    QVERIFY(!model().attachments().contains(m_id));
}

void TestAudioPickSheet::unknownMarkerShowsItsID()
{
    // An id that matches no marker: the sheet shows the raw id where the name would be and leaves
    // out the marker row.
    std::unique_ptr<AudioPickSheet> sheet = openSheet("gone|x|0");
    const QStringList texts = labelTexts(*sheet);
    QVERIFY(texts.contains("gone|x|0"));
    QVERIFY(!texts.contains("⏱ Marker"));
    QVERIFY(texts.contains("No suggestions — use Choose file… to browse."));
}

void TestAudioPickSheet::theTabPresentsAndClearsTheSheet()
{
    export_tab::ExportTabContext &context = m_fixture.context();
    context.state().audioPickMarkerID = m_id;
    // Notifying the change is what makes the view present its sheet; setting the field alone does
    // not.
    context.notifyStateChanged();
    QPointer<QDialog> sheet = m_fixture.view().audioPickSheet();
    QVERIFY(sheet);
    QCOMPARE(qobject_cast<AudioPickSheet *>(sheet.data())->markerID(), m_id);
    // Closed from outside, the field is cleared.
    sheet->reject();
    QVERIFY(!context.state().audioPickMarkerID);
    // Lets the search started by the presented sheet finish before cleanup stops the fixture.
    waitForSearch();
}

CADDORA_TEST_GUI_MAIN(TestAudioPickSheet)
#include "tst_audiopicksheet.moc"
