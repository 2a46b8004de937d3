// The Options card and the output names: every control saved the moment it changes, the
// output folder panel, and the file stem of an exported clip.

#include "OptionsCard.h"

#include "ElidedLabel.h"
#include "ExportTabContext.h"
#include "ExportTabFixture.h"
#include "NuendoEngineManager.h"
#include "NuendoExportModel.h"
#include "NuendoMarker.h"
#include "ExportNaming.h"
#include "SessionStore.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace caddora;
using namespace caddora::export_tab;
using Engine = exporting::NuendoEngineManager;

Q_DECLARE_METATYPE(caddora::export_tab::NameSource)

class ExportOptionsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<core::SessionStore> m_store;
    // The fields are declared in dependency order: the context is built from references to the
    // store and the engine, and the card from a reference to the context.
    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<ExportTabContext> m_context;
    std::unique_ptr<OptionsCard> m_card;

    // Every test reads the shared standard defaults, which init() resets first so no earlier
    // test's saved value leaks in.
    core::UserDefaults &defaults() { return core::UserDefaults::standard(); }

private Q_SLOTS:
    void init()
    {
        // The defaults are reset before the card is built, so the card starts from an empty store
        // rather than from values another test saved.
        test::resetUserDefaults();
        m_store = std::make_unique<core::SessionStore>();
        m_engine = std::make_unique<Engine>();
        m_context = std::make_unique<ExportTabContext>(*m_store, *m_engine);
        m_card = std::make_unique<OptionsCard>(*m_context);
        // The card is shown because QWidget::isVisible() stays false until its window is shown,
        // and the plop test depends on isVisible() to see fields appear and disappear.
        m_card->resize(1000, 120);
        m_card->show();
    }
    void cleanup()
    {
        // Teardown runs in reverse construction order, so the card never outlives the context it
        // refers to, nor the context the store and engine.
        m_card.reset();
        m_context.reset();
        m_engine.reset();
        m_store.reset();
    }

    void outputStem_data()
    {
        QTest::addColumn<NameSource>("source");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("audio"); // empty: no audio
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("stem");
        const auto wav = NameSource::masterWav;
        const auto marker = NameSource::marker;
        // In the first row the stem is the WAV's file name without ".wav", with the prefix in
        // front and no use of the description.
        QTest::newRow("master WAV with prefix")
            << wav << "Scene 1" << "/media/Reel 1 Final.wav" << "EP01_" << "" << "EP01_Reel 1 Final";
        // The marker's description is used here: ":" and "/" both become "-", so "Scene 4: Car /
        // Night" gives "Scene 4- Car - Night".
        QTest::newRow("marker name with separators")
            << marker << "Scene 4: Car / Night" << "/media/a.wav" << "" << "" << "Scene 4- Car - Night";
        // With no audio, the master-WAV source falls back to the description, and the suffix is
        // appended: "Scene 2" + "_v2".
        QTest::newRow("master WAV without audio")
            << wav << "Scene 2" << "" << "" << "_v2" << "Scene 2_v2";
        QTest::newRow("only the last extension goes")
            << wav << "x" << "/m/mix.v3.wav" << "" << "" << "mix.v3";
        // The prefix is joined to the description first, giving ".  ..take.  ". Then leading and
        // trailing full stops and spaces are trimmed, leaving "take".
        QTest::newRow("full stops and spaces trimmed")
            << marker << "  ..take.  " << "" << "." << "" << "take";
        // Here ". " + " . " + " ." trims to nothing, so the untouched description " . " is
        // returned rather than an empty stem.
        QTest::newRow("nothing left: the description as it is")
            << marker << " . " << "" << ". " << " ." << " . ";
        // For "/m/.wav" the whole name ".wav" is kept as the stem, and trimming its leading full
        // stop leaves "wav".
        QTest::newRow("a leading dot starts no extension")
            << wav << "Scene 3" << "/m/.wav" << "" << "" << "wav";
    }
    void outputStem()
    {
        QFETCH(NameSource, source);
        QFETCH(QString, description);
        QFETCH(QString, audio);
        QFETCH(QString, prefix);
        QFETCH(QString, suffix);
        QFETCH(QString, stem);
        exporting::NuendoMarker marker;
        marker.description = description;
        // An empty audio column becomes nullopt, which is what outputStem treats as "no audio".
        const std::optional<QString> audioURL =
            audio.isEmpty() ? std::nullopt : std::optional<QString>(audio);
        QCOMPARE(export_tab::outputStem(marker, audioURL, source, prefix, suffix), stem);
        ExportViewState state;
        state.nameSource = source;
        state.namePrefix = prefix;
        state.nameSuffix = suffix;
        // The overload that reads source, prefix and suffix from an ExportViewState must give the
        // same stem as the one taking them as separate arguments.
        QCOMPARE(export_tab::outputStem(state, marker, audioURL), stem);
    }

    void everyControlIsSavedWhenItChanges()
    {
        // The spy counts stateChanged across every change below; the final check is only a lower
        // bound, not an exact count per edit.
        QSignalSpy changed(m_context.get(), &ExportTabContext::stateChanged);
        m_card->overwriteBox()->click();
        m_card->normalizeBox()->click();
        m_card->pageMarkersBox()->click();
        QCOMPARE(defaults().optionalBool(ExportKeys::overwrite), true);
        QCOMPARE(defaults().optionalBool(ExportKeys::normalize), true);
        QCOMPARE(defaults().optionalBool(ExportKeys::showPageMarkers), true);
        QVERIFY(m_context->state().overwrite && m_context->state().normalize &&
                m_context->state().showPageMarkers);
        // A second click proves that turning a box off is saved too, not only turning it on.
        m_card->overwriteBox()->click();
        QCOMPARE(defaults().optionalBool(ExportKeys::overwrite), false);

        // Texts on every edit, untrimmed.
        QTest::keyClicks(m_card->prefixField(), QStringLiteral(" E"));
        QCOMPARE(defaults().string(ExportKeys::namePrefix), QStringLiteral(" E"));
        QTest::keyClicks(m_card->suffixField(), QStringLiteral("_v2 "));
        QCOMPARE(defaults().string(ExportKeys::nameSuffix), QStringLiteral("_v2 "));
        QCOMPARE(m_context->state().nameSuffix, QStringLiteral("_v2 "));

        // QComboBox emits activated only on user interaction, not on setCurrentIndex, so the test
        // emits it itself to stand for a user's pick of index 1, which maps to "marker".
        m_card->nameSourcePicker()->setCurrentIndex(1);
        Q_EMIT m_card->nameSourcePicker()->activated(1);
        QCOMPARE(defaults().string(ExportKeys::nameSource), QStringLiteral("marker"));
        QCOMPARE(m_context->state().nameSource, NameSource::marker);
        QVERIFY(changed.size() >= 7);

        // A new tab reads back what was saved.
        const ExportViewState reread = readExportViewState(defaults());
        QCOMPARE(reread.namePrefix, QStringLiteral(" E"));
        QCOMPARE(reread.nameSource, NameSource::marker);
        QVERIFY(reread.normalize && reread.showPageMarkers && !reread.overwrite);
    }

    void plopControlsDriveTheModel()
    {
        m_context->model().setFrameRate(24);
        QLineEdit *frames = m_card->framesField();
        QVERIFY(frames->isVisible());
        // At 24 fps the field starts at 48 frames, which is 2 s.
        QCOMPARE(frames->text(), QStringLiteral("48"));
        frames->selectAll();
        // selectAll makes the typed text replace the field's contents; without it, "12" would be
        // appended to "48".
        QTest::keyClicks(frames, QStringLiteral("12"));
        QCOMPARE(m_context->state().plopFrames, 12);
        QCOMPARE(m_context->model().headPlopFrames(), 12);
        QCOMPARE(defaults().integer(ExportKeys::customPlopFrames), 12);
        QVERIFY(m_card->cutText()->isVisible());
        // The cut text is frames divided by the frame rate: 12 / 24 = 0.50 s.
        QCOMPARE(m_card->cutText()->text(), QStringLiteral("= 0.50 s cut from audio + marker"));
        // Frames alone are no choice of the cut.
        QVERIFY(!defaults().contains(ExportKeys::removePlopSet));

        frames->selectAll();
        // Zero frames hides the cut text but keeps the field, because removing the plop is still
        // switched on.
        QTest::keyClicks(frames, QStringLiteral("0"));
        QCOMPARE(m_context->model().headPlopFrames(), 0);
        QVERIFY(frames->isVisible());
        QVERIFY(!m_card->cutText()->isVisible());

        // The box starts ticked, so this click turns plop removal off. That hides the frames field
        // and records both that a choice was made and what the choice was.
        m_card->removePlopBox()->click();
        QVERIFY(!m_context->state().removePlop);
        QVERIFY(!frames->isVisible());
        QCOMPARE(defaults().optionalBool(ExportKeys::removePlopSet), true);
        QCOMPARE(defaults().optionalBool(ExportKeys::removePlop), false);
    }

    void frameRateCaption()
    {
        QCOMPARE(m_card->frameRate()->text(), QStringLiteral("—"));
        // Writing state directly sends no signal, so notifyStateChanged is needed before the
        // caption reflects the project.
        m_context->state().projectURL = QStringLiteral("/p.npr");
        m_context->notifyStateChanged();
        QCOMPARE(m_card->frameRate()->text(), QStringLiteral("23.98 fps (project)"));
    }

    void outputFolderIsTheFolderNavigatedInto()
    {
        QCOMPARE(m_card->outputFolder()->fullText(), QStringLiteral("(next to project / EXPORTS)"));
        std::optional<QString> answer;
        ExportTabContext::Choosers::SaveRequest asked;
        // Only the third chooser, the save panel, is set; it records each request and returns
        // whatever answer holds at that moment, with nullopt standing for Cancel.
        m_context->setChoosers(
            {{}, {}, [&](QWidget *, const ExportTabContext::Choosers::SaveRequest &request) {
                 asked = request;
                 return answer;
             }});
        // Cancelled: nothing changes.
        chooseOutput(*m_context, nullptr);
        QVERIFY(!m_context->state().outputDir);
        QVERIFY(!defaults().contains(ExportKeys::outputDir));
        QCOMPARE(asked.name, QStringLiteral("Caddora Exports"));
        QCOMPARE(asked.prompt, QStringLiteral("Choose"));

        // The panel hands back a path ending in the suggested "Caddora Exports" name; its parent
        // folder, the one navigated into, is what gets stored, shown and logged.
        answer = QStringLiteral("/srv/deliveries/Caddora Exports");
        chooseOutput(*m_context, nullptr);
        QCOMPARE(m_context->state().outputDir, QStringLiteral("/srv/deliveries"));
        QCOMPARE(defaults().string(ExportKeys::outputDir), QStringLiteral("/srv/deliveries"));
        QCOMPARE(m_card->outputFolder()->fullText(), QStringLiteral("/srv/deliveries"));
        QCOMPARE(test::settledLog(*m_engine), QStringLiteral("Output folder → /srv/deliveries\n"));

        // The next panel opens in the chosen folder.
        chooseOutput(*m_context, nullptr);
        QCOMPARE(asked.startFolder, QStringLiteral("/srv/deliveries"));
    }
};

// CADDORA_TEST_GUI_MAIN supplies main() for this suite, which creates, shows and clicks widgets.
CADDORA_TEST_GUI_MAIN(ExportOptionsTest)
#include "tst_exportoptions.moc"
