/*
 * Checks the palette, the onValueChange helper, the version text, where the file chooser opens and
 * that the fonts in use hold a glyph for each non-ASCII character the application shows. Each
 * palette row compares a token's css text with a fixed hex string and requires full opacity. The
 * value-change tests drive a small Model whose set emits changed on every call, so any dropping of
 * repeats must come from onValueChange itself. The chooser test moves the process's working
 * directory into a temporary folder and moves it back at its end.
 */
#include "TestSupport.h"

#include "AppVersion.h"
#include "FileChooser.h"
#include "Theme.h"
#include "ValueChange.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using caddora::ui::Caddora;

namespace {

// A model with one observable value and the coarse change signal views listen to.
class Model : public QObject
{
    Q_OBJECT
public:
    // Returned by value, so a caller holds a copy that later calls to set do not change.
    [[nodiscard]] std::optional<QString> value() const { return m_value; }
    // Emits changed even when the new value equals the old one, so the tests can tell that repeats
    // are dropped by onValueChange and not by the model.
    void set(std::optional<QString> value)
    {
        m_value = std::move(value);
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    // No value (nullopt) counts as a value of its own: moving from a string to nullopt is a change
    // the test expects to be reported.
    std::optional<QString> m_value;
};

} // namespace

class TestTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void paletteTokens_data();
    void paletteTokens();
    void tokenIsTheSameObjectOnEveryRead();
    void valueChangeCallsOnlyOnRealChanges();
    void valueChangeEndsWithTheView();
    void versionWithBuild();
    void choosersOpenAtHomeOrTheLastFolder();
    void everyShownCharacterHasAGlyph_data();
    void everyShownCharacterHasAGlyph();
};

void TestTheme::paletteTokens_data()
{
    QTest::addColumn<QColor>("token");
    QTest::addColumn<QString>("hex");

    // The expected text is upper-case hex with a leading '#', so Caddora::css must produce exactly
    // that form for every token.
    QTest::newRow("bg") << Caddora::bg() << "#FAFAF7";
    QTest::newRow("card") << Caddora::card() << "#FFFFFF";
    QTest::newRow("ink") << Caddora::ink() << "#1A1A1A";
    QTest::newRow("muted") << Caddora::muted() << "#8C8678";
    QTest::newRow("accent") << Caddora::accent() << "#9B7B23";
    QTest::newRow("accentSoft") << Caddora::accentSoft() << "#F5ECD0";
    QTest::newRow("accentInk") << Caddora::accentInk() << "#6F5512";
    QTest::newRow("line") << Caddora::line() << "#E8E2D2";
    QTest::newRow("disabled") << Caddora::disabled() << "#BFB394";
    QTest::newRow("okTeal") << Caddora::okTeal() << "#0F766E";
    QTest::newRow("errRed") << Caddora::errRed() << "#B42318";
}

void TestTheme::paletteTokens()
{
    QFETCH(QColor, token);
    QFETCH(QString, hex);
    QCOMPARE(Caddora::css(token), hex);
    // The six-digit hex above has no alpha part, so full opacity is checked on its own.
    QCOMPARE(token.alphaF(), 1.0f);
}

void TestTheme::tokenIsTheSameObjectOnEveryRead()
{
    // Equal addresses mean each accessor returns a reference to one stored colour rather than
    // building a new one per call.
    QCOMPARE(&Caddora::accent(), &Caddora::accent());
    QCOMPARE(&Caddora::card(), &Caddora::card());
}

void TestTheme::valueChangeCallsOnlyOnRealChanges()
{
    // The model already holds "A" before the view subscribes, which is the starting value the
    // first check expects to go unreported.
    Model model;
    model.set(QStringLiteral("A"));
    QObject view;
    QList<std::optional<QString>> calls;
    // The arguments are the view that owns the subscription, the model, its coarse signal, a
    // getter for the current value and the callback that receives each new value.
    caddora::ui::onValueChange(
        &view, &model, &Model::changed, [&model] { return model.value(); },
        [&calls](const std::optional<QString> &value) { calls << value; });

    // Subscribing reads the starting value but does not pass it to the callback.
    QVERIFY2(calls.isEmpty(), "nothing for the value the view starts with");
    model.set(QStringLiteral("A"));
    QVERIFY2(calls.isEmpty(), "nothing when the value stays equal");
    // "B", then "A", then nullopt each differ from the value before, so three calls arrive in that
    // order; the repeated "A" above gave none.
    model.set(QStringLiteral("B"));
    model.set(QStringLiteral("A"));
    model.set(std::nullopt);
    QCOMPARE(calls, (QList<std::optional<QString>>{QStringLiteral("B"), QStringLiteral("A"),
                                                   std::nullopt}));
}

void TestTheme::valueChangeEndsWithTheView()
{
    Model model;
    int calls = 0;
    {
        // The view lives only in this block, so it is destroyed before the change to "C" below.
        QObject view;
        caddora::ui::onValueChange(
            &view, &model, &Model::changed, [&model] { return model.value(); },
            [&calls](const std::optional<QString> &) { ++calls; });
        model.set(QStringLiteral("B"));
    }
    model.set(QStringLiteral("C"));
    // Only the change to "B", made while the view lived, reaches the callback: the subscription
    // ends when the view is destroyed.
    QCOMPARE(calls, 1);
}

void TestTheme::versionWithBuild()
{
    // Fixed literals: these comparisons hold only for the version and build the build declares.
    QCOMPARE(caddora::ui::AppVersion::version(), QStringLiteral("1.2.74"));
    QCOMPARE(caddora::ui::AppVersion::build(), 82);
    QCOMPARE(caddora::ui::AppVersion::versionWithBuild(), QStringLiteral("1.2.74 (82)"));
}

void TestTheme::choosersOpenAtHomeOrTheLastFolder()
{
    namespace FileChooser = caddora::ui::FileChooser;
    QTemporaryDir work;
    QVERIFY(work.isValid());
    // The working directory is never where a chooser opens.
    const QString cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    // The working directory was just moved into the temporary folder, yet with this start the
    // chooser still opens at home.
    QCOMPARE(FileChooser::startFolder(), QDir::homePath());

    // The folder name holds a space, so paths with spaces must survive remember and startFolder
    // unchanged.
    QVERIFY(QDir(work.path()).mkpath(QStringLiteral("takes/day 1")));
    const QString folder = work.filePath(QStringLiteral("takes/day 1"));
    // Remembering a file stores its folder: the start folder becomes "takes/day 1", the file's
    // parent.
    FileChooser::remember(folder + QStringLiteral("/Mix final.wav"));
    QCOMPARE(FileChooser::startFolder(), folder);
    QFileDialog panel;
    // prepare points a real dialog at the same folder startFolder reports.
    FileChooser::prepare(panel);
    QCOMPARE(panel.directory().absolutePath(), folder);

    // A chosen folder is itself the last folder; one that has gone sends the chooser home.
    FileChooser::remember(work.filePath(QStringLiteral("takes")));
    // A remembered path that is a folder is kept as it is, not replaced by its parent.
    QCOMPARE(FileChooser::startFolder(), work.filePath(QStringLiteral("takes")));
    QVERIFY(QDir(work.filePath(QStringLiteral("takes"))).removeRecursively());
    // Once the remembered folder no longer exists, startFolder falls back to home instead of a
    // missing path.
    QCOMPARE(FileChooser::startFolder(), QDir::homePath());
    QVERIFY(QDir::setCurrent(cwd));
}

// Every character beyond ASCII that the application's texts, logs and tables show. A character
// that no installed font has is drawn as an empty box.
void TestTheme::everyShownCharacterHasAGlyph_data()
{
    QTest::addColumn<char32_t>("character");
    QTest::addColumn<bool>("drawn");

    const char32_t shown[] = {
        U'·', U'×', U'—', U'’', U'“', U'”', U'…', U'→',      U'↗',
        U'−', U'≤', U'⏱', U'▸', U'⚠', U'✓', U'✗', U'\u2002',
    };
    for (const char32_t character : shown)
        QTest::addRow("U+%04X", unsigned(character)) << character << true;
    // A private-use character no font draws: the check can tell a missing glyph.
    QTest::newRow("unassigned") << char32_t(0x10FFFD) << false;
}

void TestTheme::everyShownCharacterHasAGlyph()
{
    QFETCH(char32_t, character);
    QFETCH(bool, drawn);

    // Every character must be present in all three fonts: the application font, its bold form and
    // the system's fixed-width font.
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFont fonts[] = {QApplication::font(), bold,
                           QFontDatabase::systemFont(QFontDatabase::FixedFont)};
    for (const QFont &font : fonts)
        QVERIFY2(QFontMetrics(font).inFontUcs4(character) == drawn, qPrintable(font.family()));
}

CADDORA_TEST_GUI_MAIN(TestTheme)
#include "tst_theme.moc"
