// The Export tab's settings: the view state a new tab reads from the user defaults.

#include "ExportSettings.h"

#include "TestSupport.h"
#include "UserDefaults.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace caddora;
using namespace caddora::export_tab;

Q_DECLARE_METATYPE(caddora::export_tab::NameSource)

namespace {

const QStringList defaultOrder = {"num",  "marker", "dur",   "audio",
                                  "conf", "action", "video", "state"};

} // namespace

class ExportSettingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { test::resetUserDefaults(); }

    void defaultsWithoutKeys()
    {
        const ExportViewState state = readExportViewState(core::UserDefaults::standard());
        QCOMPARE(state, ExportViewState());
        QVERIFY(!state.outputDir);
        QVERIFY(state.checkedKeys.isEmpty());
        QCOMPARE(state.columnOrder, defaultOrder);
        QCOMPARE(state.nameSource, NameSource::masterWav);
        QVERIFY(state.namePrefix.isEmpty() && state.nameSuffix.isEmpty());
        QVERIFY(!state.showPageMarkers && !state.overwrite && !state.normalize);
        QVERIFY(state.removePlop);
        QCOMPARE(state.plopFrames, 48);
    }

    void columnOrderMerge_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("order");
        const QStringList &all = defaultOrder;
        QTest::newRow("absent") << QVariant() << all;
        QTest::newRow("bogus id dropped, missing appended")
            << QVariant(QStringList{"state", "bogus", "num"})
            << QStringList{"state", "num", "marker", "dur", "audio", "conf", "action", "video"};
        QTest::newRow("duplicates kept once")
            << QVariant(QStringList{"video", "video", "num"})
            << QStringList{"video", "num", "marker", "dur", "audio", "conf", "action", "state"};
        QTest::newRow("full reversed order kept")
            << QVariant(QStringList(all.rbegin(), all.rend())) << QStringList(all.rbegin(), all.rend());
        QTest::newRow("a number is no order") << QVariant(7) << all;
        QTest::newRow("a list holding a number is no order")
            << QVariant(QVariantList{QStringLiteral("state"), 3}) << all;
    }
    void columnOrderMerge()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, order);
        if (stored.isValid())
            core::UserDefaults::standard().setValue(ExportKeys::markerColumnOrder, stored);
        QCOMPARE(readExportViewState(core::UserDefaults::standard()).columnOrder, order);
        // The stored value is repaired only in memory.
        QCOMPARE(core::UserDefaults::standard().value(ExportKeys::markerColumnOrder).isValid(),
                 stored.isValid());
    }

    void plopAndNames_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<bool>("removePlop");
        QTest::addColumn<qint64>("plopFrames");
        QTest::addColumn<NameSource>("nameSource");
        const auto masterWav = NameSource::masterWav;
        QTest::newRow("frames 0") << QVariantMap{{"nprCustomPlopFrames", 0}} << true << qint64(48)
                                  << masterWav;
        QTest::newRow("frames -5") << QVariantMap{{"nprCustomPlopFrames", -5}} << true
                                   << qint64(48) << masterWav;
        QTest::newRow("frames 12") << QVariantMap{{"nprCustomPlopFrames", 12}} << true
                                   << qint64(12) << masterWav;
        QTest::newRow("frames not a number") << QVariantMap{{"nprCustomPlopFrames", "many"}}
                                             << true << qint64(48) << masterWav;
        QTest::newRow("plop off without a choice")
            << QVariantMap{{"nprRemovePlop", false}} << true << qint64(48) << masterWav;
        QTest::newRow("plop off, chosen")
            << QVariantMap{{"nprRemovePlop", false}, {"nprRemovePlopSet", true}} << false
            << qint64(48) << masterWav;
        QTest::newRow("chosen, cut absent")
            << QVariantMap{{"nprRemovePlopSet", true}} << false << qint64(48) << masterWav;
        QTest::newRow("marker") << QVariantMap{{"nprNameSource", "marker"}} << true << qint64(48)
                                << NameSource::marker;
        QTest::newRow("Marker") << QVariantMap{{"nprNameSource", "Marker"}} << true << qint64(48)
                                << masterWav;
        QTest::newRow("other word") << QVariantMap{{"nprNameSource", "clip"}} << true
                                    << qint64(48) << masterWav;
    }
    void plopAndNames()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(bool, removePlop);
        QFETCH(qint64, plopFrames);
        QFETCH(NameSource, nameSource);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            core::UserDefaults::standard().setValue(it.key(), it.value());
        const ExportViewState state = readExportViewState(core::UserDefaults::standard());
        QCOMPARE(state.removePlop, removePlop);
        QCOMPARE(state.plopFrames, plopFrames);
        QCOMPARE(state.nameSource, nameSource);
    }

    void switchesTextsAndFolder()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        auto &defaults = core::UserDefaults::standard();
        defaults.setValue(ExportKeys::outputDir, folder.path());
        defaults.setValue(ExportKeys::overwrite, true);
        defaults.setValue(ExportKeys::normalize, true);
        defaults.setValue(ExportKeys::showPageMarkers, true);
        defaults.setValue(ExportKeys::namePrefix, QStringLiteral(" EP01_"));
        defaults.setValue(ExportKeys::nameSuffix, QStringLiteral("_v2 "));
        ExportViewState state = readExportViewState(defaults);
        QCOMPARE(state.outputDir, folder.path());
        QVERIFY(state.overwrite && state.normalize && state.showPageMarkers);
        // Texts come back exactly as typed.
        QCOMPARE(state.namePrefix, QStringLiteral(" EP01_"));
        QCOMPARE(state.nameSuffix, QStringLiteral("_v2 "));

        // A deleted folder is dropped silently; its key stays.
        QVERIFY(folder.remove());
        state = readExportViewState(defaults);
        QVERIFY(!state.outputDir);
        QCOMPARE(defaults.string(ExportKeys::outputDir), folder.path());
    }

    void nameSourceRawValues()
    {
        for (NameSource source : allNameSources)
            QCOMPARE(nameSourceFromRawValue(rawValue(source)), source);
        QCOMPARE(nameSourceFromRawValue(QStringLiteral("MASTERWAV")), std::nullopt);
        QCOMPARE(label(NameSource::masterWav), QStringLiteral("Master WAV name"));
        QCOMPARE(label(NameSource::marker), QStringLiteral("Marker name"));
    }
};

CADDORA_TEST_MAIN(ExportSettingsTest)
#include "tst_exportsettings.moc"
