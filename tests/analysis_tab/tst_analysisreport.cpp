/*
 * Checks the analysis tab's static report builders against literal expectations. Each test decodes
 * a JSON report through the payload helper, passes it to an AnalysisView function and compares the
 * sections, rows or strings that come back. analysisSections turns a payload into titled sections
 * of label/value rows, where an empty optional value marks an absent field. fmt, fmtBytes and
 * channelLabel format single values, summaryLine condenses an item's report into one line, and
 * sectionWidgets builds labels that a test can find by object name. The full-section test and the
 * summary test share the same fixture report.
 */
#include "AnalysisView.h"
#include "JobInfo.h"
#include "TestSupport.h"

#include <QApplication>
#include <QLabel>

using namespace caddora;
using namespace Qt::StringLiterals;
using analysis::AnalysisRunner;
using analysis_tab::AnalysisView;
using Row = AnalysisView::Row;
using Section = AnalysisView::Section;

namespace {

// Wraps the given JSON under an "analysis" key, decodes it as a job response and dereferences the
// decoded analysis, so callers must pass a value that decode turns into a report; every caller
// here passes an object.
core::AnalysisPayload payload(const QByteArray &analysisJson)
{
    return *core::JobInfo::decode(R"({"analysis":)" + analysisJson + "}").analysis;
}

// An absent row value. Rows built from missing or unparseable fields compare equal to this and not
// to an empty string, which the "empty lists and tags" row shows to be a different result.
const std::optional<QString> none;

// A report with every section; ties such as 2.125 show C's rounding to even.
const QByteArray fixture = R"J({
    "workflow":"audio_info","file":{"name":"mix.wav"},
    "container":{"format_name":"wav","format_long_name":"WAV / WAVE (Waveform Audio)","display_name":"WAV",
        "duration_sec":"12.5","duration_hms":"00:00:12.500","bit_rate_bps":2304000,"size_bytes":3600044,
        "nb_streams":"3","probe_score":100,"tags":{"date":2024,"Artist":"A","album":"B"}},
    "audio_streams":[
        {"index":0,"codec_name":"pcm_s24le","codec_long_name":"PCM signed 24-bit little-endian",
         "sample_rate_hz":"48000","channels":2,"channel_layout":"stereo","sample_fmt":"s32","bit_depth":24,
         "bits_per_sample":32,"bit_rate_bps":2304000,"duration_sec":12.5,"language":"eng","title":"Mix"},
        {"codec_name":"aac","sample_rate_hz":44100.4,"channels":6,"channel_layout":"unknown",
         "bits_per_sample":16,"effective_bit_rate_bps":"320000","duration_sec":2.125}],
    "other_streams":[{"codec_type":"video","index":1,"codec_long_name":"Motion JPEG","codec_name":"mjpeg"},
        {"codec_name":"bin_data"}],
    "chapters":[{"id":3,"start_hms":"00:00:00.000","end_hms":"00:00:05.000","title":"Intro"},{}],
    "levels":{"peak_dbfs":-0.125,"rms_dbfs":-20,"noise_floor_dbfs":-90},
    "loudness":{"integrated_lufs":-23.456,"threshold_lufs":-33.5,"lra_lu":7,"true_peak_dbfs":-1.2,
        "max_short_term_lufs":-18.125,"max_momentary_lufs":-16}})J";

} // namespace

// Slots that have a _data companion are table-driven: QTest runs them once per newRow, and QFETCH
// pulls that row's columns by name.
class TestAnalysisReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Stream 1 has no index, no bit_depth and a layout of "unknown", so it is titled by its
    // position. Its Bit depth and Sample format rows remain but hold no value, and its 16
    // bits_per_sample is not used. Its channel count shows without a layout, its bit rate comes
    // from effective_bit_rate_bps, and its Language and Title rows are left out entirely. Tags are
    // listed Artist, album, date, which is ordinal key order with capitals first, not the JSON's
    // order. noise_floor_dbfs and threshold_lufs appear in no row.
    void sectionsOfAFullReport()
    {
        // Numbers arrive both as JSON strings and as numbers, and all of them are expected parsed.
        // "12.5" seconds gives a stream Duration of "12.50 s", 44100.4 Hz shows as "44100 Hz", and
        // 3600044 bytes is 3600044 / 1048576 ≈ 3.43, shown as "3.4 MB". The container Duration
        // takes duration_hms as given rather than formatting duration_sec. Stream 1's 2.125 s is a
        // tie and rounds to even, giving "2.12 s"; -0.125 and -18.125 likewise become -0.12 and
        // -18.12.
        const QList<Section> expected{
            {u"Container"_s,
             {{u"Type"_s, u"WAV"_s},
              {u"Duration"_s, u"00:00:12.500"_s},
              {u"Size"_s, u"3.4 MB"_s},
              {u"Overall bit rate"_s, u"2304000 b/s"_s},
              {u"Streams"_s, u"3"_s}}},
            {u"Audio Stream #0"_s,
             {{u"Codec"_s, u"PCM signed 24-bit little-endian"_s},
              {u"Sample rate"_s, u"48000 Hz"_s},
              {u"Bit depth"_s, u"24 bits"_s},
              {u"Channels"_s, u"2 (stereo)"_s},
              {u"Sample format"_s, u"s32"_s},
              {u"Bit rate"_s, u"2304000 b/s"_s},
              {u"Duration"_s, u"12.50 s"_s},
              {u"Language"_s, u"eng"_s},
              {u"Title"_s, u"Mix"_s}}},
            {u"Audio Stream #1"_s,
             {{u"Codec"_s, u"aac"_s},
              {u"Sample rate"_s, u"44100 Hz"_s},
              {u"Bit depth"_s, none},
              {u"Channels"_s, u"6"_s},
              {u"Sample format"_s, none},
              {u"Bit rate"_s, u"320000 b/s"_s},
              {u"Duration"_s, u"2.12 s"_s}}},
            {u"Other Streams"_s,
             {{u"video 1"_s, u"Motion JPEG · mjpeg"_s}, {u"stream ?"_s, u"bin_data"_s}}},
            {u"Metadata"_s, {{u"Artist"_s, u"A"_s}, {u"album"_s, u"B"_s}, {u"date"_s, u"2024"_s}}},
            {u"Chapters"_s,
             {{u"Chapter 3"_s, u"00:00:00.000 → 00:00:05.000  Intro"_s},
              {u"Chapter 1"_s, u"— → —  "_s}}},
            {u"Levels"_s, {{u"Peak level"_s, u"-0.12 dBFS"_s}, {u"RMS level"_s, u"-20.00 dBFS"_s}}},
            {u"Loudness (EBU R128 / ITU-R BS.1770)"_s,
             {{u"Integrated"_s, u"-23.46 LUFS"_s},
              {u"LRA"_s, u"7.0 LU"_s},
              {u"True peak"_s, u"-1.20 dBFS"_s},
              {u"Max short-term"_s, u"-18.12 LUFS"_s},
              {u"Max momentary"_s, u"-16.00 LUFS"_s}}},
        };
        // Other Streams labels a stream by codec_type and index, and falls back to "stream ?". Its
        // value joins the long and short codec names with " · ". Chapters are named by id, or by
        // list position when the id is missing, and a missing time is drawn as "—".
        const QList<Section> sections = AnalysisView::analysisSections(payload(fixture));
        // Comparing section by section and row by row, rather than comparing the two lists whole,
        // makes a failure name the first differing title, row count, label or value.
        QCOMPARE(sections.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(sections[i].title, expected[i].title);
            QCOMPARE(sections[i].rows.size(), expected[i].rows.size());
            for (qsizetype r = 0; r < expected[i].rows.size(); ++r) {
                QCOMPARE(sections[i].rows[r].label, expected[i].rows[r].label);
                QCOMPARE(sections[i].rows[r].value, expected[i].rows[r].value);
            }
        }
    }

    // Sections whose condition fails are left out; present-but-empty shows empty, absent "—".
    void sparseReports_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QList<Section>>("expected");

        QTest::newRow("empty report") << QByteArray("{}") << QList<Section>{};
        // Empty lists and an empty tags object add no Audio, Other Streams, Chapters or Metadata
        // section. An empty container object still gives a Container section, whose Type is an
        // empty string rather than absent while its other four rows are absent.
        QTest::newRow("empty lists and tags")
            << QByteArray(
                   R"({"audio_streams":[],"other_streams":[],"chapters":[],"container":{"tags":{}}})")
            << QList<Section>{{u"Container"_s,
                               {{u"Type"_s, QString()},
                                {u"Duration"_s, none},
                                {u"Size"_s, none},
                                {u"Overall bit rate"_s, none},
                                {u"Streams"_s, none}}}};
        // Without display_name, Type joins the long and short format names with " · ". Without
        // duration_hms, Duration formats duration_sec to two places. A non-numeric nb_streams
        // leaves Streams absent.
        QTest::newRow("format names without display name")
            << QByteArray(
                   R"({"container":{"format_name":"wav","format_long_name":"WAV","duration_sec":1.5,
                              "nb_streams":"x"}})")
            << QList<Section>{{u"Container"_s,
                               {{u"Type"_s, u"WAV · wav"_s},
                                {u"Duration"_s, u"1.50 s"_s},
                                {u"Size"_s, none},
                                {u"Overall bit rate"_s, none},
                                {u"Streams"_s, none}}}};
        // A missing or non-numeric index makes the title use the stream's position in the list. A
        // stream with no fields still gets all seven fixed rows, each of them absent.
        QTest::newRow("streams without index")
            << QByteArray(R"({"audio_streams":[{},{"index":"x"}]})")
            << QList<Section>{{u"Audio Stream #0"_s,
                               {{u"Codec"_s, none},
                                {u"Sample rate"_s, none},
                                {u"Bit depth"_s, none},
                                {u"Channels"_s, none},
                                {u"Sample format"_s, none},
                                {u"Bit rate"_s, none},
                                {u"Duration"_s, none}}},
                              {u"Audio Stream #1"_s,
                               {{u"Codec"_s, none},
                                {u"Sample rate"_s, none},
                                {u"Bit depth"_s, none},
                                {u"Channels"_s, none},
                                {u"Sample format"_s, none},
                                {u"Bit rate"_s, none},
                                {u"Duration"_s, none}}}};
        // An empty levels object still yields a Levels section, with both rows absent.
        QTest::newRow("levels without values")
            << QByteArray(R"({"levels":{}})")
            << QList<Section>{{u"Levels"_s, {{u"Peak level"_s, none}, {u"RMS level"_s, none}}}};
    }
    void sparseReports()
    {
        QFETCH(QByteArray, json);
        QFETCH(QList<Section>, expected);
        QCOMPARE(AnalysisView::analysisSections(payload(json)), expected);
    }

    // lra_lu wins whenever it is present, even beside lra_low_lufs. Otherwise a low bound alone is
    // enough and prints as "low … high LU" with the missing high left empty, while a high bound
    // alone gives no value. The bounds print -30 as -30.0 and keep both places of -30.25.
    void loudnessRange_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<std::optional<QString>>("lra");
        QTest::newRow("range") << QByteArray(R"({"lra_lu":7.2,"lra_low_lufs":-30})")
                               << std::optional(u"7.2 LU"_s);
        QTest::newRow("whole range") << QByteArray(R"({"lra_lu":7})") << std::optional(u"7.0 LU"_s);
        QTest::newRow("low and high")
            << QByteArray(R"({"lra_low_lufs":-30.25,"lra_high_lufs":-20})")
            << std::optional(u"-30.25 … -20.0 LU"_s);
        QTest::newRow("low only") << QByteArray(R"({"lra_low_lufs":-30})")
                                  << std::optional(u"-30.0 …  LU"_s);
        QTest::newRow("high only") << QByteArray(R"({"lra_high_lufs":-20})") << none;
    }
    void loudnessRange()
    {
        QFETCH(QByteArray, json);
        QFETCH(std::optional<QString>, lra);
        const auto sections =
            AnalysisView::analysisSections(payload(R"({"loudness":)" + json + "}"));
        // Loudness is the only section here, and LRA is its second row, after Integrated, which is
        // absent.
        QCOMPARE(sections.front().rows.at(1), (Row{u"LRA"_s, lra}));
    }

    // fmt prints the value with the given number of decimals, followed by the unit exactly as
    // passed, leading space included. Ties round to even, so 0.125 at two places is 0.12 and 2.5
    // at none is 2. The percent row checks that a % in the unit comes through unchanged.
    void fmt_data()
    {
        QTest::addColumn<std::optional<double>>("value");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("digits");
        QTest::addColumn<std::optional<QString>>("text");
        QTest::newRow("absent") << std::optional<double>() << u" LUFS"_s << 2 << none;
        QTest::newRow("-23.456") << std::optional(-23.456) << u" LUFS"_s << 2
                                 << std::optional(u"-23.46 LUFS"_s);
        QTest::newRow("-23") << std::optional(-23.0) << u" LUFS"_s << 2
                             << std::optional(u"-23.00 LUFS"_s);
        QTest::newRow("320") << std::optional(320.0) << u" b/s"_s << 0
                             << std::optional(u"320 b/s"_s);
        QTest::newRow("tie to even")
            << std::optional(0.125) << u" s"_s << 2 << std::optional(u"0.12 s"_s);
        QTest::newRow("whole tie to even")
            << std::optional(2.5) << u" Hz"_s << 0 << std::optional(u"2 Hz"_s);
        QTest::newRow("unit with percent")
            << std::optional(1.0) << u" %"_s << 1 << std::optional(u"1.0 %"_s);
    }
    void fmt()
    {
        QFETCH(std::optional<double>, value);
        QFETCH(QString, unit);
        QFETCH(int, digits);
        QFETCH(std::optional<QString>, text);
        QCOMPARE(AnalysisView::fmt(value, unit, digits), text);
    }

    // Values below 1024 stay in bytes and are rounded to whole numbers, so 1023.6 shows as "1024
    // bytes" because the unit is chosen before rounding; negatives also stay in bytes. Larger
    // values are divided by 1024 per step, up to GB as the largest unit, and shown with one
    // decimal. So 1048575 bytes is 1023.999 KB, printed "1024.0 KB", and 1 TiB is "1024.0 GB".
    void fmtBytes_data()
    {
        QTest::addColumn<std::optional<double>>("bytes");
        QTest::addColumn<std::optional<QString>>("text");
        const double kib = 1024;
        QTest::newRow("absent") << std::optional<double>() << none;
        QTest::newRow("0") << std::optional(0.0) << std::optional(u"0 bytes"_s);
        QTest::newRow("1023") << std::optional(1023.0) << std::optional(u"1023 bytes"_s);
        QTest::newRow("1023.6") << std::optional(1023.6) << std::optional(u"1024 bytes"_s);
        QTest::newRow("negative") << std::optional(-5000.0) << std::optional(u"-5000 bytes"_s);
        QTest::newRow("1024") << std::optional(kib) << std::optional(u"1.0 KB"_s);
        QTest::newRow("1536") << std::optional(1536.0) << std::optional(u"1.5 KB"_s);
        QTest::newRow("1 MiB less one")
            << std::optional(kib * kib - 1) << std::optional(u"1024.0 KB"_s);
        QTest::newRow("1 MiB") << std::optional(kib * kib) << std::optional(u"1.0 MB"_s);
        QTest::newRow("1 GiB") << std::optional(kib * kib * kib) << std::optional(u"1.0 GB"_s);
        QTest::newRow("1 TiB") << std::optional(kib * kib * kib * kib)
                               << std::optional(u"1024.0 GB"_s);
    }
    void fmtBytes()
    {
        QFETCH(std::optional<double>, bytes);
        QFETCH(std::optional<QString>, text);
        QCOMPARE(AnalysisView::fmtBytes(bytes), text);
    }

    // The layout is appended in brackets unless it is empty or exactly "unknown"; the match is
    // case-sensitive, so "Unknown" is kept. The count may be a number or a numeric string. Without
    // a usable count there is no label at all, whatever the layout.
    void channelLabel_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<std::optional<QString>>("label");
        QTest::newRow("stereo") << QByteArray(R"({"channels":2,"channel_layout":"stereo"})")
                                << std::optional(u"2 (stereo)"_s);
        QTest::newRow("unknown") << QByteArray(R"({"channels":2,"channel_layout":"unknown"})")
                                 << std::optional(u"2"_s);
        QTest::newRow("Unknown") << QByteArray(R"({"channels":2,"channel_layout":"Unknown"})")
                                 << std::optional(u"2 (Unknown)"_s);
        QTest::newRow("empty layout")
            << QByteArray(R"({"channels":"2","channel_layout":""})") << std::optional(u"2"_s);
        QTest::newRow("no layout") << QByteArray(R"({"channels":6})") << std::optional(u"6"_s);
        QTest::newRow("no count") << QByteArray(R"({"channel_layout":"stereo"})") << none;
        QTest::newRow("count without value")
            << QByteArray(R"({"channels":"two","channel_layout":"stereo"})") << none;
    }
    void channelLabel()
    {
        QFETCH(QByteArray, stream);
        QFETCH(std::optional<QString>, label);
        const auto p = payload(R"({"audio_streams":[)" + stream + "]}");
        QCOMPARE(AnalysisView::channelLabel(p.audioStreams->front()), label);
    }

    // The summary joins the first audio stream's sample rate, channel count and bit_depth with the
    // integrated loudness at one decimal (-23.456 becomes -23.5), putting " · " between whichever
    // parts exist. An item with no report, or a report with none of these fields, yields no
    // summary.
    void summaryLine_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("json");
        QTest::addColumn<std::optional<QString>>("summary");
        QTest::newRow("no report") << std::optional<QByteArray>() << none;
        QTest::newRow("full") << std::optional(fixture)
                              << std::optional(u"48000 Hz · 2 ch · 24-bit · -23.5 LUFS"_s);
        QTest::newRow("nothing to say") << std::optional<QByteArray>(R"({"container":{}})") << none;
        QTest::newRow("loudness only")
            << std::optional<QByteArray>(R"({"loudness":{"integrated_lufs":-16}})")
            << std::optional(u"-16.0 LUFS"_s);
        QTest::newRow("empty stream list")
            << std::optional<QByteArray>(
                   R"({"audio_streams":[],"loudness":{"integrated_lufs":-16}})")
            << std::optional(u"-16.0 LUFS"_s);
        QTest::newRow("bit depth only, never bits per sample")
            << std::optional<QByteArray>(
                   R"({"audio_streams":[{"bits_per_sample":16,"channels":1}]})")
            << std::optional(u"1 ch"_s);
    }
    void summaryLine()
    {
        QFETCH(std::optional<QByteArray>, json);
        QFETCH(std::optional<QString>, summary);
        AnalysisRunner::Item item;
        if (json)
            item.analysis = payload(*json);
        QCOMPARE(AnalysisView::summaryLine(item), summary);
    }

    // What a section and its rows show: the title in capitals, "—" for an absent value.
    void sectionWidgets()
    {
        // Only the container and levels are given, so exactly two section widgets come back. The
        // caller owns them and deletes them at the end.
        const QList<QWidget *> widgets = AnalysisView::sectionWidgets(
            payload(R"({"container":{"format_name":"wav"},"levels":{}})"));
        QCOMPARE(widgets.size(), 2);
        // Collects the text of every label under a section that has the given object name, in
        // findChildren order.
        const auto texts = [](QWidget *section, const QString &name) {
            QStringList found;
            for (QLabel *label : section->findChildren<QLabel *>(name))
                found << label->text();
            return found;
        };
        QCOMPARE(texts(widgets[0], u"sectionTitle"_s), QStringList{u"CONTAINER"_s});
        QCOMPARE(texts(widgets[0], u"rowLabel"_s),
                 QStringList(
                     {u"Type"_s, u"Duration"_s, u"Size"_s, u"Overall bit rate"_s, u"Streams"_s}));
        QCOMPARE(texts(widgets[0], u"rowValue"_s),
                 QStringList({u"wav"_s, u"—"_s, u"—"_s, u"—"_s, u"—"_s}));
        QCOMPARE(texts(widgets[1], u"rowValue"_s), QStringList({u"—"_s, u"—"_s}));
        // Only the first value label is checked for being selectable with the mouse.
        QVERIFY(widgets[0]->findChild<QLabel *>(u"rowValue"_s)->textInteractionFlags() &
                Qt::TextSelectableByMouse);
        qDeleteAll(widgets);
    }
};

CADDORA_TEST_GUI_MAIN(TestAnalysisReport)
#include "tst_analysisreport.moc"
