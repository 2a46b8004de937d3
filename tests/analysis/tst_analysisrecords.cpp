/*
 * Checks how JobInfo::decode turns a job's JSON answer into nested analysis records, and how it
 * fails. Loose fields such as nbStreams, sampleRateHz and tags stay present but empty when a value
 * cannot be read. Strict fields instead throw APIError, which aborts the whole decode and names
 * the converted path. The helpers wrap one member into a container or audio stream object, so data
 * rows only vary the value, and failureOf turns a throw into its message for comparison. Further
 * slots cover malformed JSON, absent and null reports, unknown keys and RecordReader's snake-case
 * key conversion.
 */
#include "APIError.h"
#include "JobInfo.h"
#include "RecordReader.h"
#include "TestSupport.h"

#include <cmath>

using namespace caddora;
using namespace Qt::StringLiterals;
using core::AnalysisPayload;
using core::APIError;
using core::JobInfo;

namespace {

// The job answer with `json` placed at the given spot of an otherwise empty report.
QByteArray inContainer(const QByteArray &member)
{
    // The raw string opens three objects and the appended text closes all three, so member must be
    // one `"key":value` fragment with no trailing comma; for example `"nb_streams":2` gives
    // {"status":"COMPLETED","analysis":{"container":{"nb_streams":2}}}.
    return R"({"status":"COMPLETED","analysis":{"container":{)" + member + "}}}";
}

// Places member in the only element of audio_streams, with no status, so a test reads it back
// through audioStreams->front().
QByteArray inStream(const QByteArray &member)
{
    return R"({"analysis":{"audio_streams":[{)" + member + "}]}}";
}

// The decoding failure's message, or empty when the body decodes.
QString failureOf(const QByteArray &body)
{
    // Only APIError is caught, so any other exception escapes and fails the test instead of
    // reading as a message; an empty return therefore means the decode succeeded.
    try {
        (void)JobInfo::decode(body);
    } catch (const APIError &error) {
        return error.message();
    }
    return {};
}

} // namespace

// Each name_data slot fills the QtTest table that the slot of the same name then runs once per
// row.
class TestAnalysisRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Accepted forms are integral JSON numbers, text with blanks around it (including a no-break
    // space), a leading plus, and the full qint64 range. Rejected forms are fractional text even
    // when it is whole ("2.0"), real fractions, values past qint64, line breaks inside text,
    // doubled signs and non-text kinds.
    void looseInt_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<std::optional<qint64>>("expected");
        const std::optional<qint64> none;

        QTest::newRow("number") << QByteArray("2") << std::optional<qint64>(2);
        QTest::newRow("text") << QByteArray(R"("2")") << std::optional<qint64>(2);
        QTest::newRow("text with blanks")
            << QByteArray(R"(" 2\t\u00a0")") << std::optional<qint64>(2);
        QTest::newRow("text with plus") << QByteArray(R"("+2")") << std::optional<qint64>(2);
        QTest::newRow("text -0") << QByteArray(R"("-0")") << std::optional<qint64>(0);
        QTest::newRow("number 2.0") << QByteArray("2.0") << std::optional<qint64>(2);
        // The largest qint64 must round-trip exactly as a JSON number; one more
        // (9223372036854775808) is rejected both as number and as text below.
        QTest::newRow("largest integer")
            << QByteArray("9223372036854775807") << std::optional<qint64>(9223372036854775807);
        QTest::newRow("smallest integer text")
            << QByteArray(R"("-9223372036854775808")")
            << std::optional<qint64>(std::numeric_limits<qint64>::min());
        QTest::newRow("text 2.0") << QByteArray(R"("2.0")") << none;
        QTest::newRow("number 2.5") << QByteArray("2.5") << none;
        // 1e19 is whole but exceeds the qint64 maximum of about 9.22e18, so it yields no value
        // rather than a clamped one.
        QTest::newRow("number 1e19") << QByteArray("1e19") << none;
        QTest::newRow("number 1e999") << QByteArray("1e999") << none;
        QTest::newRow("text one above the range") << QByteArray(R"("9223372036854775808")") << none;
        QTest::newRow("number one above the range") << QByteArray("9223372036854775808") << none;
        QTest::newRow("text with a line break") << QByteArray(R"("2\n")") << none;
        QTest::newRow("two signs") << QByteArray(R"("+-2")") << none;
        QTest::newRow("empty text") << QByteArray(R"("")") << none;
        QTest::newRow("abc") << QByteArray(R"("abc")") << none;
        QTest::newRow("true") << QByteArray("true") << none;
        QTest::newRow("array") << QByteArray("[1]") << none;
    }
    // The loose field is an optional record whose value member holds the number, so an unreadable
    // entry leaves the record in place with an empty value instead of failing the answer.
    void looseInt()
    {
        QFETCH(QByteArray, sent);
        QFETCH(std::optional<qint64>, expected);
        const JobInfo info = JobInfo::decode(inContainer(R"("nb_streams":)" + sent));
        const auto &field = info.analysis->container->nbStreams;
        QVERIFY(field); // present even without a value
        QCOMPARE(field->value, expected);
    }

    // Text may use exponent and hexadecimal float forms and surrounding spaces, but not line
    // feeds. Any non-finite result (inf, nan, or overflow to plus or minus infinity) is rejected
    // whether sent as text or as a number.
    void looseDouble_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<std::optional<double>>("expected");
        const std::optional<double> none;

        QTest::newRow("number") << QByteArray("48000") << std::optional<double>(48000.0);
        QTest::newRow("text") << QByteArray(R"("44100.5")") << std::optional<double>(44100.5);
        QTest::newRow("text with blanks")
            << QByteArray(R"(" 44100.5 ")") << std::optional<double>(44100.5);
        QTest::newRow("exponent text") << QByteArray(R"("1e3")") << std::optional<double>(1000.0);
        QTest::newRow("hexadecimal text") << QByteArray(R"("0x1p3")") << std::optional<double>(8.0);
        QTest::newRow("inf") << QByteArray(R"("inf")") << none;
        QTest::newRow("nan") << QByteArray(R"("nan")") << none;
        QTest::newRow("text 1e999") << QByteArray(R"("1e999")") << none;
        QTest::newRow("number 1e999") << QByteArray("1e999") << none;
        QTest::newRow("number -1e999") << QByteArray("-1e999") << none;
        QTest::newRow("empty text") << QByteArray(R"("")") << none;
        QTest::newRow("trailing line feed") << QByteArray(R"("3.5\n")") << none;
        QTest::newRow("leading line feed") << QByteArray(R"("\n3.5")") << none;
        QTest::newRow("true") << QByteArray("true") << none;
    }
    void looseDouble()
    {
        QFETCH(QByteArray, sent);
        QFETCH(std::optional<double>, expected);
        // The sample rate lives on a stream record, so this slot uses inStream while looseInt uses
        // inContainer.
        const JobInfo info = JobInfo::decode(inStream(R"("sample_rate_hz":)" + sent));
        const auto &field = info.analysis->audioStreams->front().sampleRateHz;
        QVERIFY(field);
        QCOMPARE(field->value, expected);
    }

    // An out-of-range number fails nothing but its own value: the rest is decoded.
    void outOfRangeNumberLeavesTheRestDecoded()
    {
        const JobInfo info = JobInfo::decode(
            R"({"status":"COMPLETED","analysis":{"container":{"duration_sec":1e999,"tags":{"x":1e999}},
                "loudness":{"integrated_lufs":-23.5}}})");
        QCOMPARE(info.status, std::optional<QString>(u"COMPLETED"_s));
        QCOMPARE(info.analysis->container->durationSec->value, std::optional<double>());
        // The default "?" would come back if the key were dropped; empty text shows the tag is
        // kept with no value.
        QCOMPARE(info.analysis->container->tags->values.value(u"x"_s, u"?"_s), QString());
        // integratedLufs is a plain optional<double>, a strict field, yet it still decodes beside
        // the unreadable loose values.
        QCOMPARE(info.analysis->loudness->integratedLufs, std::optional<double>(-23.5));
    }

    void tags()
    {
        // Tag values become text: numbers in shortest form (3, -1.5, 1e+19), booleans as "true",
        // and null, arrays and objects as empty text. -0.0 reads as "0", and tag keys keep their
        // spelling, since Sample_Name is not case-converted.
        const JobInfo info = JobInfo::decode(inContainer(
            R"("tags":{"encoder":"x","track":3,"gain":-1.5,"big":1e19,"live":true,"n":null,"a":[1],
                "o":{"k":1},"neg_zero":-0.0,"Sample_Name":"kept"})"));
        const QMap<QString, QString> expected{
            {u"encoder"_s, u"x"_s}, {u"track"_s, u"3"_s},    {u"gain"_s, u"-1.5"_s},
            {u"live"_s, u"true"_s}, {u"n"_s, QString()},     {u"a"_s, QString()},
            {u"o"_s, QString()},    {u"neg_zero"_s, u"0"_s}, {u"Sample_Name"_s, u"kept"_s},
            {u"big"_s, u"1e+19"_s},
        };
        // Comparing whole maps proves that no tag key is dropped or added, whatever the order of
        // insertion.
        QCOMPARE(info.analysis->container->tags->values, expected);
        // Any shortest form of 1e19 would do; this one must read back as the same float.
        QCOMPARE(expected.value(u"big"_s).toDouble(), 1e19);
    }

    // A tags value that is not an object still gives a present but empty map; only null leaves
    // tags absent.
    void tagsOfOtherKinds_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<bool>("present");
        QTest::newRow("array") << QByteArray("[1]") << true;
        QTest::newRow("text") << QByteArray(R"("a=b")") << true;
        QTest::newRow("number") << QByteArray("3") << true;
        QTest::newRow("null") << QByteArray("null") << false;
    }
    void tagsOfOtherKinds()
    {
        QFETCH(QByteArray, sent);
        QFETCH(bool, present);
        const auto tags =
            JobInfo::decode(inContainer(R"("tags":)" + sent)).analysis->container->tags;
        QCOMPARE(tags.has_value(), present);
        if (present)
            QVERIFY(tags->values.isEmpty());
    }

    // A strict field of the wrong kind fails the whole answer, saying where.
    void strictFieldsFailTheWholeAnswer_data()
    {
        // Messages name the path with camelCase keys and list indices and describe what was found,
        // such as "the number 5"; codec_name in the first stream becomes
        // analysis.audioStreams[0].codecName.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        const QString prefix = u"Unexpected response: "_s;

        QTest::newRow("codec name a number")
            << inStream(R"("codec_name":5)")
            << prefix +
                   u"Expected text at analysis.audioStreams[0].codecName but found the number 5."_s;
        QTest::newRow("loudness as text")
            << QByteArray(R"({"analysis":{"loudness":{"integrated_lufs":"-23.0"}}})")
            << prefix + u"Expected a number at analysis.loudness.integratedLufs but found text."_s;
        // A strict double that overflows is reported as beyond the 64-bit float range rather than
        // being kept as infinity.
        QTest::newRow("level beyond the float range")
            << QByteArray(R"({"analysis":{"levels":{"peak_dbfs":-1e999}}})")
            << prefix +
                   u"Expected a number at analysis.levels.peakDbfs but found a number beyond the range of a 64-bit float."_s;
        QTest::newRow("list not an array")
            << QByteArray(R"({"analysis":{"chapters":{}}})")
            << prefix + u"Expected a list at analysis.chapters but found an object."_s;
        QTest::newRow("list element not a record")
            << QByteArray(R"({"analysis":{"other_streams":[{},3]}})")
            << prefix + u"Expected an object at analysis.otherStreams[1] but found the number 3."_s;
        QTest::newRow("status a boolean")
            << QByteArray(R"({"status":true})")
            << prefix + u"Expected text at status but found a boolean."_s;
        // The top level must be an object; an array fails before any field is looked at.
        QTest::newRow("answer a list")
            << QByteArray("[]")
            << prefix + u"Expected an object at the top level but found a list."_s;
    }
    void strictFieldsFailTheWholeAnswer()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QCOMPARE(failureOf(body), message);
    }

    // Each row is input the JSON reader refuses, from an empty body to 600 nested arrays, which
    // the row name treats as too deep.
    void documentsThatAreNotJson_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("trailing comma") << QByteArray(R"({"status":"x",})");
        QTest::newRow("text after the value") << QByteArray(R"({} {})");
        QTest::newRow("bare word") << QByteArray("COMPLETED");
        QTest::newRow("leading zero") << QByteArray(R"({"status":01})");
        QTest::newRow("control character") << QByteArray("{\"status\":\"a\nb\"}");
        QTest::newRow("unpaired surrogate") << QByteArray(R"({"status":"\ud800"})");
        QTest::newRow("invalid UTF-8") << QByteArray("{\"status\":\"\xc3\x28\"}");
        QTest::newRow("too deep") << QByteArray(600, '[') + QByteArray(600, ']');
    }
    void documentsThatAreNotJson()
    {
        QFETCH(QByteArray, body);
        // Only the shared prefix is compared, because the detail after "not valid" differs from
        // row to row.
        QVERIFY(failureOf(body).startsWith(u"Unexpected response: The data is not valid"_s));
    }

    // A bare status equals a default JobInfo with only status set. An empty analysis object gives
    // a present but default payload, which differs from JobInfo(). Explicit nulls read the same as
    // absent keys.
    void absentAndEmptyReports()
    {
        const JobInfo onlyStatus = JobInfo::decode(R"({"status":"COMPLETED"})");
        JobInfo expected;
        expected.status = u"COMPLETED"_s;
        QCOMPARE(onlyStatus, expected);

        const JobInfo emptyReport = JobInfo::decode(R"({"analysis":{}})");
        QVERIFY(emptyReport.analysis);
        QCOMPARE(*emptyReport.analysis, AnalysisPayload());
        QVERIFY(emptyReport != JobInfo());

        QCOMPARE(JobInfo::decode(R"({"status":null,"analysis":null})"), JobInfo());
    }

    // Keys at every record level are converted; unknown keys are ignored; escapes and
    // both spellings of a key are read.
    void keysAndExtras()
    {
        // The extra key and its nested content are skipped without error. "FILE" has no inner
        // underscore, so it stays as is and never matches file. Generated_At and
        // measurement__backend become generatedAt and measurementBackend. start_hms and startHms
        // both map to startHms, so the later one in the object is kept.
        const JobInfo info = JobInfo::decode(R"({"status":"done","extra":{"deep":[1,{"x":null}]},
            "analysis":{"FILE":{"name":"x","unknown":1},"Generated_At":"g",
              "engine":{"measurement__backend":"ebur128"},
              "chapters":[{"id":"1","start_hms":"00:00:00.000","startHms":"later wins"}]}})");
        QCOMPARE(info.status, std::optional<QString>(u"done"_s));
        QCOMPARE(info.analysis->generatedAt, std::optional<QString>(u"g"_s));
        QCOMPARE(info.analysis->file,
                 std::optional<core::AnalysisFileInfo>()); // "FILE" is not "file"
        QCOMPARE(info.analysis->engine->measurementBackend, std::optional<QString>(u"ebur128"_s));
        const core::AnalysisChapter &chapter = info.analysis->chapters->front();
        // The chapter id is a loose integer, so the text "1" reads as 1.
        QCOMPARE(chapter.id->value, std::optional<qint64>(1));
        QCOMPARE(chapter.startHms, std::optional<QString>(u"later wins"_s));

        // Not a raw string: moc misreads a backslash inside one.
        const JobInfo named =
            JobInfo::decode("{\"analysis\":{\"file\":{\"name\":\"a\\u00e9\\\"b.wav\"}}}");
        // The JSON escapes for é and the double quote are decoded into the file name.
        QCOMPARE(named.analysis->file->name, std::optional<QString>(u"a\u00e9\"b.wav"_s));
    }

    // Inner underscores split words, and each word is lowercased, with words after the first
    // capitalised; LUFS_Integrated_VALUE gives lufs + Integrated + Value. Leading and trailing
    // underscores stay, repeated inner ones collapse, and keys without an inner underscore (FILE,
    // _private_, ___) come back unchanged.
    void snakeCaseKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("converted");
        QTest::newRow("three words") << u"one_two_three"_s << u"oneTwoThree"_s;
        QTest::newRow("no underscore") << u"sampleRate"_s << u"sampleRate"_s;
        QTest::newRow("capitals without underscore") << u"FILE"_s << u"FILE"_s;
        QTest::newRow("only outer underscores") << u"_private_"_s << u"_private_"_s;
        QTest::newRow("outer underscores stay") << u"__sample_rate__"_s << u"__sampleRate__"_s;
        QTest::newRow("repeated underscores") << u"peak__dbfs"_s << u"peakDbfs"_s;
        QTest::newRow("letter case of words")
            << u"LUFS_Integrated_VALUE"_s << u"lufsIntegratedValue"_s;
        QTest::newRow("only underscores") << u"___"_s << u"___"_s;
    }
    void snakeCaseKeys()
    {
        QFETCH(QString, key);
        QFETCH(QString, converted);
        QCOMPARE(core::RecordReader::convertFromSnakeCase(key), converted);
    }
};

CADDORA_TEST_MAIN(TestAnalysisRecords)
#include "tst_analysisrecords.moc"
