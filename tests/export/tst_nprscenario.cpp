/*
 * Checks that NprScenario turns a JSON fixture into media files whose lengths and Broadcast Wave
 * time references match the fixture's timeline, and that it writes a project file that carries the
 * fixture after a header line. The probe helper reads each file back by running ffprobe, so
 * ffprobe must be on the path. Timeline values in the fixture are given either as timecode strings
 * or as milliseconds.
 */
#include "ConvertTestSupport.h"
#include "NprScenario.h"
#include "TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using caddora::test::NprScenario;

namespace {

// Duration in milliseconds and the Broadcast Wave time reference (absent: -1) of a media file.
std::pair<qint64, qint64> probe(const QString &path)
{
    // Runs ffprobe with JSON output, asking only for the container duration and the time_reference
    // tag.
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-show_entries", "format=duration:format_tags=time_reference",
                   "-of", "json", path});
    // If ffprobe fails to start or runs past 30 s, both values come back as -1.
    if (!ffprobe.waitForFinished(30000))
        return {-1, -1};
    const QJsonObject format =
        QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object().value("format").toObject();
    // ffprobe gives the duration as a string of seconds, so "2.750000" becomes 2750 ms.
    const qint64 duration = qRound64(format.value("duration").toString().toDouble() * 1000);
    const QJsonValue reference = format.value("tags").toObject().value("time_reference");
    // time_reference is a sample count written as a string. When the tag is absent, the second
    // value is -1.
    return {duration, reference.isString() ? reference.toString().toLongLong() : -1};
}

} // namespace

class TestNprScenario : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void mediaFitsTheProject();
    void projectFileCarriesTheFixture();
};

void TestNprScenario::mediaFitsTheProject()
{
    // At 25 fps, "01:00:00:00" is 3600000 ms, so Scene 1 spans 3600000–3602000. Page is a point
    // marker with no end.
    const NprScenario scenario(R"({
        "project": {"sample_rate": 48000, "frame_rate": 25},
        "markers": [{"name": "Scene 1", "start": "01:00:00:00", "end": "01:00:02:00"},
                    {"name": "Scene/2", "start": 3602000, "end": 3603500},
                    {"name": "Page", "type": "marker", "start": 3600000}],
        "picture": [{"file": "reel1.mov", "start": 3599500, "end": 3603500, "in": 500}],
        "audio": [{"track": "MSTR", "file": "scene_1.wav", "start": 3599000, "end": 3601500,
                   "in": 250}]})");
    QTemporaryDir dir;
    const QString media = dir.filePath(QStringLiteral("Media"));

    const QStringList made = scenario.createMedia(media);

    // Scene 1 overlaps the MSTR event, so it gets no file of its own, and the point marker gets
    // none either. The slash in "Scene/2" becomes a hyphen, and the names come back in
    // case-insensitive order.
    QCOMPARE(made, (QStringList{"reel1.mov", "Scene-2.wav", "scene_1.wav"}));
    // The picture holds its in point plus the event's length.
    const auto picture = probe(media + QStringLiteral("/reel1.mov"));
    // 500 ms in point plus 3603500 − 3599500 = 4000 ms gives 4500. The 40 ms tolerance is one
    // frame at 25 fps.
    QVERIFY2(qAbs(picture.first - 4500) <= 40, qPrintable(QString::number(picture.first)));
    // The event's file starts `in` before the event on the timeline.
    const auto event = probe(media + QStringLiteral("/scene_1.wav"));
    // 3601500 − 3599000 = 2500 ms, plus the 250 ms in point, gives 2750.
    QCOMPARE(event.first, qint64(2750));
    // The file starts at 3599000 − 250 = 3598750 ms, and at 48 kHz that is 48 samples per
    // millisecond.
    QCOMPARE(event.second, qint64(3598750) * 48);
    // A range marker without an event gets a WAV of its own, stamped at its start.
    const auto marker = probe(media + QStringLiteral("/Scene-2.wav"));
    // 3603500 − 3602000 = 1500 ms.
    QCOMPARE(marker.first, qint64(1500));
    QCOMPARE(marker.second, qint64(3602000) * 48);
}

void TestNprScenario::projectFileCarriesTheFixture()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.npr"));
    // The JSON is written unchanged after the header line "#caddora-npr-fixture 1".
    QVERIFY(NprScenario::writeProject(path, R"({"answer": {"ok": true}})"));
    QCOMPARE(caddora::test::readAll(path),
             QByteArray("#caddora-npr-fixture 1\n{\"answer\": {\"ok\": true}}"));
    // "1:2" is not a full timecode, so constructing the scenario throws NprFixture::Invalid.
    QVERIFY_THROWS_EXCEPTION(caddora::service::NprFixture::Invalid,
                             NprScenario(R"({"markers": [{"name": "x", "start": "1:2"}]})"));
}

CADDORA_TEST_MAIN(TestNprScenario)
#include "tst_nprscenario.moc"
