/*
 * Drives FFmpegInstallSheet the way a user would, finding its buttons by their exact text and
 * reading the labels that are visible. The sheet installs through FFmpegInstaller from a
 * StandInService whose address is stored as the "baseURL" default. Every path the sheet reports as
 * installed through its callback is collected in m_installed. main sets up an IsolatedHome and a
 * QApplication before the tests run, since the sheet is a widget.
 */
#include "ConvertTestSupport.h"
#include "TestSupport.h"

#include "FFmpegInstallSheet.h"
#include "FFmpegInstaller.h"
#include "FFmpegLocator.h"

#include "ElidedLabel.h"

#include "StandInService.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTest>

#include <memory>

using namespace caddora::convert;
using caddora::convert_tab::FFmpegInstallSheet;
using caddora::service::ScriptedAnswer;
using caddora::service::StandInService;

namespace {

// Returns the first push button whose text matches exactly, or nullptr. Callers dereference the
// result, so the texts used here must match the sheet's.
QPushButton *button(const QWidget &sheet, const QString &text)
{
    for (QPushButton *candidate : sheet.findChildren<QPushButton *>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

// The texts of the labels the user can see now.
QStringList visibleTexts(const QWidget &sheet)
{
    QStringList texts;
    for (const QLabel *label : sheet.findChildren<QLabel *>()) {
        const auto *elided = qobject_cast<const caddora::ui::ElidedLabel *>(label);
        const QString text = elided ? elided->fullText() : label->text();
        // An ElidedLabel may show a shortened text, so its full text is compared. isVisibleTo
        // makes the check relative to the sheet.
        if (label->isVisibleTo(&sheet) && !text.isEmpty())
            texts << text;
    }
    return texts;
}

} // namespace

class TestFFmpegInstallSheet : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<StandInService> m_service;
    QStringList m_installed;
    std::unique_ptr<FFmpegInstallSheet> makeSheet();
    [[nodiscard]] bool actionsEnabled(const QWidget &sheet) const;

private Q_SLOTS:
    void init();
    void cleanup();

    void actionsAreDisabledWhileDownloadingAndBackAfterFailure();
    void systemFFmpegIsAdoptedAndTheSheetCloses();
    void cancelDuringDownloadClosesAndLeavesToolsFolderAlone();
    void longFailureIsShownWhole();
};

std::unique_ptr<FFmpegInstallSheet> TestFFmpegInstallSheet::makeSheet()
{
    auto sheet =
        std::make_unique<FFmpegInstallSheet>([this](const QString &path) { m_installed << path; });
    // open() shows the dialog and returns at once, so the test keeps control while the sheet
    // works.
    sheet->open();
    return sheet;
}

bool TestFFmpegInstallSheet::actionsEnabled(const QWidget &sheet) const
{
    return button(sheet, QStringLiteral("Install FFmpeg"))->isEnabled() &&
           button(sheet, QStringLiteral("Use…"))->isEnabled() &&
           button(sheet, QStringLiteral("Add System FFmpeg"))->isEnabled();
}

void TestFFmpegInstallSheet::init()
{
    caddora::test::resetUserDefaults();
    caddora::test::failWhenProcessDestroyedRunning();
    m_installed.clear();
    m_service = std::make_unique<StandInService>();
    QVERIFY(m_service->listen());
    caddora::core::UserDefaults::standard().setValue(QStringLiteral("baseURL"),
                                                     m_service->baseUrl().toString());
}

void TestFFmpegInstallSheet::cleanup()
{
    m_service.reset();
    QDir(FFmpegLocator::toolsDir()).removeRecursively();
}

void TestFFmpegInstallSheet::actionsAreDisabledWhileDownloadingAndBackAfterFailure()
{
    // Both the primary and the fallback archive answer 404, so the install must end in failure.
    for (const QByteArray &path :
         {QByteArray("/tools/ffmpeg/ffmpeg.zip"),
          "/download/" + QSysInfo::kernelType().toUtf8() + '/' +
              QSysInfo::currentCpuArchitecture().toUtf8() + "/1787073674_9.0.1/ffmpeg.zip"})
        m_service->script("GET", path, ScriptedAnswer{404, "missing", "text/plain", {}, 100});
    auto sheet = makeSheet();
    QVERIFY(actionsEnabled(*sheet));
    QVERIFY(!visibleTexts(*sheet).contains(QStringLiteral("Downloading ffmpeg…")));

    button(*sheet, QStringLiteral("Install FFmpeg"))->click();

    // Right after the click, every action except Cancel is disabled and the downloading text is
    // shown.
    QVERIFY(!button(*sheet, QStringLiteral("Install FFmpeg"))->isEnabled());
    QVERIFY(!button(*sheet, QStringLiteral("Use…"))->isEnabled());
    QVERIFY(!button(*sheet, QStringLiteral("Add System FFmpeg"))->isEnabled());
    QVERIFY(button(*sheet, QStringLiteral("Cancel"))->isEnabled());
    QVERIFY(visibleTexts(*sheet).contains(QStringLiteral("Downloading ffmpeg…")));

    const QString failure =
        QStringLiteral("Could not install ffmpeg: Download failed (ffmpeg.zip).");
    // The failure names the fallback's archive; the sheet stays open and usable again, and no path
    // is reported.
    QTRY_VERIFY_WITH_TIMEOUT(visibleTexts(*sheet).contains(failure), 20000);
    QVERIFY(actionsEnabled(*sheet));
    QVERIFY(!visibleTexts(*sheet).contains(QStringLiteral("Downloading ffmpeg…")));
    QVERIFY(sheet->isVisible());
    QVERIFY(m_installed.isEmpty());
}

void TestFFmpegInstallSheet::systemFFmpegIsAdoptedAndTheSheetCloses()
{
    auto sheet = makeSheet();
    QSignalSpy finished(sheet.get(), &QDialog::finished);

    button(*sheet, QStringLiteral("Add System FFmpeg"))->click();

    // The folder as it is on this computer, under the home folder written as "~".
    QVERIFY(visibleTexts(*sheet).contains(QStringLiteral("Installing into ~/") +
                                          QDir::home().relativeFilePath(FFmpegLocator::toolsDir()) +
                                          QStringLiteral("…")));
    QVERIFY(!actionsEnabled(*sheet));
    QVERIFY(finished.wait(20000));
    // Adopting the system binary ends the dialog as accepted and reports the installed path once.
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    QCOMPARE(m_installed, QStringList{FFmpegLocator::toolsDir() + QStringLiteral("/ffmpeg")});
    QVERIFY(!sheet->isVisible());
}

void TestFFmpegInstallSheet::cancelDuringDownloadClosesAndLeavesToolsFolderAlone()
{
    m_service->script("GET", "/tools/ffmpeg/ffmpeg.zip",
                      ScriptedAnswer{200, "zip", "application/zip", {}, 10000});
    QSignalSpy received(m_service.get(), &StandInService::requestReceived);
    auto sheet = makeSheet();
    button(*sheet, QStringLiteral("Install FFmpeg"))->click();
    QVERIFY(received.wait(10000));

    // Cancel hides the sheet at once with a rejected result; the installer goes back to idle
    // afterwards.
    button(*sheet, QStringLiteral("Cancel"))->click();

    QVERIFY(!sheet->isVisible());
    QCOMPARE(sheet->result(), int(QDialog::Rejected));
    QTRY_COMPARE(sheet->installer().phase(), FFmpegInstaller::Phase::idle());
    QVERIFY(!QFileInfo::exists(FFmpegLocator::toolsDir()));
    // Only the primary archive was ever requested, and the tools folder was never created.
    QCOMPARE(m_service->requests().size(), 1);
    QVERIFY(m_installed.isEmpty());
}

// A failure of many lines is shown whole: the sheet keeps its width and grows. Its texts are in
// pixel sizes like every other view, and it has a title of its own.
void TestFFmpegInstallSheet::longFailureIsShownWhole()
{
    auto sheet = makeSheet();
    QCOMPARE(sheet->windowTitle(), QStringLiteral("Install FFmpeg"));
    QTRY_VERIFY(sheet->isVisible());
    const int idleHeight = sheet->height();
    // Each run of words is 38 characters, so "words" is 190 characters and the missing path holds
    // it twice.
    const QString words = QStringLiteral("no ffmpeg was ever put in this folder ").repeated(5);
    const QString missing =
        QDir::tempPath() + u'/' + words + u'/' + words + QStringLiteral("/ffmpeg");

    // The path does not exist, so adopting it fails with a message that quotes the path whole.
    sheet->adopt(missing);

    auto *failure = sheet->findChild<QLabel *>(QStringLiteral("failureText"));
    QTRY_VERIFY(failure->isVisibleTo(sheet.get()));
    QVERIFY2(failure->text().startsWith(QStringLiteral("Could not install ffmpeg: ")) &&
                 failure->text().contains(missing),
             qPrintable(failure->text()));
    // The label is at least as tall as its wrapped text needs at its current width.
    QTRY_COMPARE_GE(failure->height(), failure->heightForWidth(failure->width()));
    QCOMPARE_GT(failure->height(), 4 * failure->fontMetrics().height());
    // The sheet grows by more than three lines of text while its width stays fixed at 460.
    QCOMPARE_GT(sheet->height(), idleHeight + 3 * failure->fontMetrics().height());
    QCOMPARE(sheet->width(), 460);
    // The whole failure label lies inside the sheet.
    QVERIFY(
        sheet->rect().contains(QRect(failure->mapTo(sheet.get(), QPoint(0, 0)), failure->size())));
    // pixelSize() is -1 for a font sized in points, so a positive value shows each label and
    // button uses pixel sizes.
    for (const QLabel *label : sheet->findChildren<QLabel *>()) {
        if (!label->text().isEmpty())
            QVERIFY2(label->font().pixelSize() > 0, qPrintable(label->text()));
    }
    for (const QPushButton *button : sheet->findChildren<QPushButton *>())
        QVERIFY2(button->font().pixelSize() > 0, qPrintable(button->text()));
    QVERIFY(m_installed.isEmpty());
}

int main(int argc, char *argv[])
{
    // The isolated home exists before the application and lives until the tests have finished.
    caddora::test::IsolatedHome home;
    QApplication app(argc, argv);
    caddora::test::resetUserDefaults();
    TestFFmpegInstallSheet test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ffmpeginstallsheet.moc"
