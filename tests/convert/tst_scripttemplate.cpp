/*
 * Table-driven checks of ScriptTemplate. tokenize splits a script into words with shell-like
 * quoting, and buildArguments turns an ffmpeg script, an input path, an output base, an optional
 * gain and codec and a bext flag into the arguments that follow "ffmpeg". The expected lists show
 * "-map_metadata 0" and "-write_bext 1" added before a final output word, or after a final option,
 * unless the script already gives that option. failures expects a ConvertRunner::TemplateError
 * whose description and what() both carry one of the three messages below.
 */
#include "TestSupport.h"

#include "ConvertRunner.h"
#include "ScriptTemplate.h"

#include <QTest>

#include <optional>

using namespace caddora::convert;

using OptionalDouble = std::optional<double>;
using OptionalText = std::optional<QString>;
// The std::optional aliases are declared as metatypes so they can be used as QTest data columns.
Q_DECLARE_METATYPE(OptionalDouble)
Q_DECLARE_METATYPE(OptionalText)

namespace {

// %1 receives the offending word as the script wrote it, before any substitution.
const QString bad = QStringLiteral("The script uses an unsupported placeholder in '%1'.");
const QString notFFmpeg = QStringLiteral("The script does not start with an ffmpeg command.");
const QString control = QStringLiteral("The script contains unsupported control characters.");

} // namespace

class TestScriptTemplate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tokenize_data();
    void tokenize();
    void buildArguments_data();
    void buildArguments();
    void failures_data();
    void failures();
};

void TestScriptTemplate::tokenize_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("words");

    QTest::newRow("plain") << "ffmpeg -i in.wav out.wav"
                           << QStringList{"ffmpeg", "-i", "in.wav", "out.wav"};
    // A no-break space separates words too, and "\r\n" yields no empty word.
    QTest::newRow("blanks, tabs and line breaks make no empty words")
        << "  a \t\t b\n\nc\r\nd\u00a0e  " << QStringList{"a", "b", "c", "d", "e"};
    QTest::newRow("blank inside apostrophes") << "'a b'" << QStringList{"a b"};
    QTest::newRow("blank inside double quotes") << "\"a b\"" << QStringList{"a b"};
    QTest::newRow("blank after a backslash") << "a\\ b" << QStringList{"a b"};
    // Quotes only group text: "x", "a b" and "y" join into one word.
    QTest::newRow("quotes do not end words") << "x\"a b\"y" << QStringList{"xa by"};
    QTest::newRow("backslash and double quote inside double quotes")
        << "\"a\\\"b\"" << QStringList{"a\"b"};
    QTest::newRow("two backslashes inside double quotes") << "\"a\\\\b\"" << QStringList{"a\\b"};
    // Inside double quotes a backslash escapes only a double quote or a backslash. "\n" stays as a
    // backslash and an n.
    QTest::newRow("other backslash inside double quotes stays")
        << "\"a\\nb\"" << QStringList{"a\\nb"};
    QTest::newRow("backslash and double quote inside apostrophes stay")
        << "'\\\"'" << QStringList{"\\\""};
    QTest::newRow("backslash takes any next character") << "\\'a\\\\" << QStringList{"'a\\"};
    QTest::newRow("trailing backslash stays") << "ab \\" << QStringList{"ab", "\\"};
    // A word made only of empty quotes vanishes instead of becoming an empty argument.
    QTest::newRow("two apostrophes alone make no word") << "a '' b" << QStringList{"a", "b"};
    QTest::newRow("empty quotes inside a word") << "a''b\"\"c" << QStringList{"abc"};
    // An unclosed quote raises no error. The rest of the text becomes part of the word.
    QTest::newRow("unclosed quote runs to the end") << "a \"b c" << QStringList{"a", "b c"};
    QTest::newRow("line break inside quotes is kept") << "'a\nb'" << QStringList{"a\nb"};
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("all blank") << " \t\r\n " << QStringList{};
}

void TestScriptTemplate::tokenize()
{
    QFETCH(QString, script);
    QFETCH(QStringList, words);
    QCOMPARE(ScriptTemplate::tokenize(script), words);
}

void TestScriptTemplate::buildArguments_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("input");
    QTest::addColumn<OptionalDouble>("gain");
    QTest::addColumn<OptionalText>("acodec");
    QTest::addColumn<bool>("writeBext");
    QTest::addColumn<QStringList>("arguments");

    const OptionalDouble noGain;
    const OptionalText noCodec;
    const QString in = QStringLiteral("/a/in.wav");

    // With output base "/b/.x", "{output_base}.wav" becomes "/b/.x.wav", and the extras go just
    // before it. The quotes around {input} are removed.
    QTest::newRow("extras go before the output")
        << "ffmpeg -y -i \"{input}\" -c:a pcm_s24le \"{output_base}.wav\"" << in << noGain
        << noCodec << true
        << QStringList{"-y", "-i",          "/a/in.wav", "-c:a",     "pcm_s24le", "-map_metadata",
                       "0",  "-write_bext", "1",         "/b/.x.wav"};
    QTest::newRow("no bext unless asked")
        << "ffmpeg -i {input} {output_base}.wav" << in << noGain << noCodec << false
        << QStringList{"-i", "/a/in.wav", "-map_metadata", "0", "/b/.x.wav"};
    // "ffmpeg" itself is never in the result, so only the extras remain.
    QTest::newRow("ffmpeg alone") << "ffmpeg" << in << noGain << noCodec << false
                                  << QStringList{"-map_metadata", "0"};
    QTest::newRow("ffmpeg alone with bext")
        << "ffmpeg" << in << noGain << noCodec << true
        << QStringList{"-map_metadata", "0", "-write_bext", "1"};
    // Only the option the script already gives is left out: "-map_metadata 0" is not added, but
    // "-write_bext 1" still is.
    QTest::newRow("the script's own -map_metadata is kept alone")
        << "ffmpeg -i {input} -map_metadata -1 {output_base}.wav" << in << noGain << noCodec << true
        << QStringList{"-i", "/a/in.wav", "-map_metadata", "-1", "-write_bext", "1", "/b/.x.wav"};
    QTest::newRow("the script's own -write_bext is kept alone")
        << "ffmpeg -i {input} -write_bext 0 {output_base}.wav" << in << noGain << noCodec << true
        << QStringList{"-i", "/a/in.wav", "-write_bext", "0", "-map_metadata", "0", "/b/.x.wav"};
    // When the last word is an option, the extras are appended after it instead of before it.
    QTest::newRow("a last option gets the extras after it")
        << "ffmpeg -i {input} {output_base}.wav -y" << in << noGain << noCodec << false
        << QStringList{"-i", "/a/in.wav", "/b/.x.wav", "-y", "-map_metadata", "0"};
    // Gain is printed with two decimals, -1.234 giving "-1.23", and every occurrence of the
    // placeholder is replaced.
    QTest::newRow("gain and codec")
        << "ffmpeg -af volume={gain}dB,volume={gain}dB -c:a {acodec} {output_base}.wav" << in
        << OptionalDouble(-1.234) << OptionalText("pcm_s16le") << false
        << QStringList{"-af",           "volume=-1.23dB,volume=-1.23dB",
                       "-c:a",          "pcm_s16le",
                       "-map_metadata", "0",
                       "/b/.x.wav"};
    // "0.00dB" is the last word and not an option, so the extras go before it.
    QTest::newRow("gain 0") << "ffmpeg {gain}dB" << in << OptionalDouble(0.0) << noCodec << false
                            << QStringList{"-map_metadata", "0", "0.00dB"};
    // -1.0 - -3.25 = 2.25, printed without a plus sign.
    QTest::newRow("gain of a -1.0 target over a -3.25 peak")
        << "ffmpeg {gain}" << in << OptionalDouble(-1.0 - -3.25) << noCodec << false
        << QStringList{"-map_metadata", "0", "2.25"};
    // 0.1 - -0.1 prints as "0.20".
    QTest::newRow("gain of a +0.1 target over a -0.1 peak")
        << "ffmpeg {gain}" << in << OptionalDouble(0.1 - -0.1) << noCodec << false
        << QStringList{"-map_metadata", "0", "0.20"};
    QTest::newRow("unquoted line break separates words")
        << "ffmpeg -i\n{input}\r\n{output_base}.wav" << in << noGain << noCodec << false
        << QStringList{"-i", "/a/in.wav", "-map_metadata", "0", "/b/.x.wav"};
    // The path is substituted after tokenizing, so its blanks, quotes and backslashes are never
    // read as quoting.
    QTest::newRow("path with blanks, quotes and backslashes stays one argument")
        << "ffmpeg -i \"{input}\" {output_base}.wav"
        << "/a/my \"take\" \\ 1.wav" << noGain << noCodec << false
        << QStringList{"-i", "/a/my \"take\" \\ 1.wav", "-map_metadata", "0", "/b/.x.wav"};
}

void TestScriptTemplate::buildArguments()
{
    QFETCH(QString, script);
    QFETCH(QString, input);
    QFETCH(OptionalDouble, gain);
    QFETCH(OptionalText, acodec);
    QFETCH(bool, writeBext);
    QFETCH(QStringList, arguments);
    // Every row uses the same output base, "/b/.x".
    QCOMPARE(ScriptTemplate::buildArguments(script, input, QStringLiteral("/b/.x"), gain, acodec,
                                            writeBext),
             arguments);
}

void TestScriptTemplate::failures_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("input");
    QTest::addColumn<OptionalDouble>("gain");
    QTest::addColumn<QString>("description");

    const OptionalDouble noGain;
    const OptionalDouble gain(1.5);
    const QString in = QStringLiteral("/a/in.wav");
    const QString plain = QStringLiteral("ffmpeg -i \"{input}\" {output_base}.wav");

    // An empty or blank script has no first word, so it cannot start with ffmpeg.
    QTest::newRow("empty") << "" << in << noGain << notFFmpeg;
    QTest::newRow("all blank") << " \t\n" << in << noGain << notFFmpeg;
    // The first word must be exactly "ffmpeg": no path, no other letter case and no ".exe".
    QTest::newRow("a path to ffmpeg") << "/usr/bin/ffmpeg -i {input}" << in << noGain << notFFmpeg;
    QTest::newRow("other letter case") << "FFmpeg -i {input}" << in << noGain << notFFmpeg;
    QTest::newRow("ffmpeg.exe") << "ffmpeg.exe -i {input}" << in << noGain << notFFmpeg;
    // {gain} with no gain value counts as unsupported, and the message quotes the whole word,
    // "volume={gain}dB".
    QTest::newRow("gain not given")
        << "ffmpeg -af volume={gain}dB" << in << noGain << bad.arg("volume={gain}dB");
    // The codec is always std::nullopt in failures, so any {acodec} fails here.
    QTest::newRow("codec not given") << "ffmpeg -c:a {acodec}" << in << gain << bad.arg("{acodec}");
    QTest::newRow("placeholder the language lacks")
        << "ffmpeg -b:a {bitrate} {output_base}.wav" << in << gain << bad.arg("{bitrate}");
    QTest::newRow("stray brace") << "ffmpeg -filter a} {output_base}.wav" << in << gain
                                 << bad.arg("a}");
    // Words are checked in order and the first failure is reported, even though a later word holds
    // a line break.
    QTest::newRow("first failing word wins")
        << "ffmpeg {x} \"a\nb\" {y}" << in << gain << bad.arg("{x}");
    // A brace coming from the path fails the word "{input}", and the message names the script's
    // word, not the path.
    QTest::newRow("brace in the input path")
        << plain << "/a/{take}.wav" << gain << bad.arg("{input}");
    // A path is copied as it stands, never read as a template.
    QTest::newRow("path holding {output_base} is not rewritten")
        << plain << "/a/{output_base}.wav" << gain << bad.arg("{input}");
    QTest::newRow("path holding {gain} is not rewritten")
        << plain << "/a/{gain}.wav" << gain << bad.arg("{input}");
    QTest::newRow("line break in the input path") << plain << "/a/x\ny.wav" << gain << control;
    QTest::newRow("carriage return in the input path") << plain << "/a/x\ry.wav" << gain << control;
    // tokenize keeps a quoted line break, but buildArguments rejects it.
    QTest::newRow("quoted line break")
        << "ffmpeg \"-metadata\ncomment=x\"" << in << gain << control;
}

void TestScriptTemplate::failures()
{
    QFETCH(QString, script);
    QFETCH(QString, input);
    QFETCH(OptionalDouble, gain);
    QFETCH(QString, description);
    try {
        const QStringList arguments = ScriptTemplate::buildArguments(
            script, input, QStringLiteral("/b/.x"), gain, std::nullopt, true);
        // Any script that is accepted fails the row and prints the arguments it produced.
        QFAIL(qPrintable(QStringLiteral("accepted: ") + arguments.join(u' ')));
    } catch (const ConvertRunner::TemplateError &error) {
        QCOMPARE(error.description(), description);
        // what() carries the same text, encoded as UTF-8.
        QCOMPARE(QString::fromUtf8(error.what()), description);
    }
}

CADDORA_TEST_MAIN(TestScriptTemplate)
#include "tst_scripttemplate.moc"
