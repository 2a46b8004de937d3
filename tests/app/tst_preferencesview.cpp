/*
 * Drives the preferences form against the real user defaults, diagnostics logger, keychain and
 * ffmpeg lookup, checking both the widgets and what ends up stored. Each test builds a fresh form
 * through shownView, using options() so that file panels, URL opening and printed lines go to
 * recording hooks and are never shown or performed. init puts the shared state back first: it
 * resets the defaults, stops and flushes the logger, removes the installed ffmpeg copy, makes a
 * new temporary folder and deletes any stored keychain item, so the tests can run in any order.
 * Fake ffmpeg binaries are small shell scripts written into that folder, and a script's exit,
 * answer time and printed line decide what the form shows.
 */
#include "AccountSection.h"
#include "AppTestSupport.h"
#include "BusyIndicator.h"
#include "DetectedVersion.h"
#include "DiagnosticsLogger.h"
#include "DiagnosticsSection.h"
#include "FFmpegInstallSheet.h"
#include "FFmpegLocator.h"
#include "FFmpegNoticeSection.h"
#include "KeychainStore.h"
#include "OutputSection.h"
#include "Preferences.h"
#include "PreferencesPathLabel.h"
#include "PreferencesView.h"
#include "TestSupport.h"
#include "ToolsSection.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <cerrno>
#include <csignal>

using namespace caddora;
using namespace caddora::app;
using convert::ExportLocation;

namespace {

// When this variable is set, init and cleanupTestCase leave the keychain alone, and
// keychainFailuresShowTheirStatus runs its checks in this process instead of starting a child.
const char *const noServiceVariable = "CADDORA_TEST_WITHOUT_SECRET_SERVICE";

core::UserDefaults &defaults()
{
    return core::UserDefaults::standard();
}

core::DiagnosticsLogger &logger()
{
    return core::DiagnosticsLogger::shared();
}

// An unset key reads as "<absent>". In the Reset row the expected text is empty, so that check
// passes only if Reset stores an empty string rather than removing the key.
QString storedText(const char *key)
{
    return defaults().string(QString::fromLatin1(key)).value_or(QStringLiteral("<absent>"));
}

// Matches the exact visible text, ellipsis character included, and returns the first match in
// findChildren order. Searching under one section keeps same-named buttons in other sections out
// of the result.
QPushButton *button(const QWidget &parent, const QString &text)
{
    for (QPushButton *candidate : parent.findChildren<QPushButton *>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

// A file that cannot be opened reads as empty, so the startsWith and endsWith checks on it come
// out false instead of erroring.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// What the form asked of an open or save panel.
struct PanelSeen
{
    QString title;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    QString acceptLabel;
    // Only the file-name part of the panel's first selected file, which is what the form
    // prefilled; the folder is dropped.
    QString proposedName;
};

} // namespace

// Each slot shows a PreferencesView built from options() and checks it through widgets found by
// object name, plus the defaults, keychain and log files behind them.
class TestPreferencesView : public QObject
{
    Q_OBJECT

private:
    // Replaced in every init, which removes the previous test's scripts and files along with the
    // old folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    // What every recorded panel returns. An empty value acts as a cancelled panel:
    // chooseFFmpegStoresThePathUnchecked shows that the stored path then stays as it was.
    std::optional<QString> m_panelAnswer;
    QList<PanelSeen> m_panels;
    QList<QUrl> m_opened;
    QStringList m_printed;

    PreferencesView::Options options()
    {
        PreferencesView::Options options;
        // Records the panel's setup as the form left it and answers at once with m_panelAnswer, so
        // the dialog is never executed.
        options.runPanel = [this](QFileDialog &panel) {
            m_panels.append({panel.windowTitle(), panel.fileMode(), panel.acceptMode(),
                             panel.labelText(QFileDialog::Accept),
                             QFileInfo(panel.selectedFiles().value(0)).fileName()});
            return m_panelAnswer;
        };
        options.openUrl = [this](const QUrl &url) { m_opened.append(url); };
        options.printLine = [this](const QString &line) { m_printed.append(line); };
        options.versionProbePause = std::chrono::milliseconds(20);
        return options;
    }

    // A form that never gets exposed comes back as nullptr, and every caller stops on
    // QVERIFY(view) before using it.
    std::unique_ptr<PreferencesView> shownView(PreferencesView::Options viewOptions)
    {
        auto view = std::make_unique<PreferencesView>(std::move(viewOptions));
        view->resize(600, 420);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            return nullptr;
        return view;
    }

    std::unique_ptr<PreferencesView> shownView() { return shownView(options()); }

    // A stand-in ffmpeg whose "-version" prints the given line, after `delay` seconds.
    QString fakeFFmpeg(const QString &name, const QString &versionLine, const QString &delay = {})
    {
        const QString path = m_dir->filePath(name);
        QFile script(path);
        // An empty path comes back when the script cannot be written.
        if (!script.open(QIODevice::WriteOnly))
            return {};
        // For delay "1" and the line "ffmpeg version slow", the script is "#!/bin/sh", then "sleep
        // 1", then "echo 'ffmpeg version slow'". It prints that line whatever arguments it is
        // given.
        QByteArray body = "#!/bin/sh\n";
        if (!delay.isEmpty())
            body += "sleep " + delay.toUtf8() + "\n";
        body += "echo '" + versionLine.toUtf8() + "'\n";
        script.write(body);
        script.close();
        // Without the owner's execute bit the script would fall into the same case as the "not
        // executable" row of the override test.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // Written without any execute permission, so the path exists but cannot run. The path is
    // returned even if the write failed.
    QString plainFile(const QString &name)
    {
        const QString path = m_dir->filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("not a program\n");
        return path;
    }

    static QString binaryShown(const PreferencesView &view)
    {
        return view.findChild<PreferencesPathLabel *>(QStringLiteral("ffmpegBinary"))->fullText();
    }

    // init deletes this file before every test, so withoutFFmpegTheNoticeLeadsToTheInstallSheet
    // starts with no installed copy.
    static QString installedCopy()
    {
        return convert::FFmpegLocator::toolsDir() + QStringLiteral("/ffmpeg");
    }

    // The first line of Debian's ffmpeg, which the machine's lookup finds.
    static bool isRealVersion(const std::optional<QString> &version)
    {
        // Rejects any line containing "fake", so the fake-7 and fake-9 answers from the scripts
        // can never count as the machine's own binary.
        return version && version->startsWith(QStringLiteral("ffmpeg version ")) &&
               !version->contains(QStringLiteral("fake"));
    }

private Q_SLOTS:
    void init()
    {
        test::resetUserDefaults();
        // Stopping and flushing first means no log file stays open from an earlier test, and the
        // diagnostics tests start from a closed, settled file.
        logger().stop();
        logger().flush();
        QFile::remove(installedCopy());
        m_dir = std::make_unique<QTemporaryDir>();
        m_panelAnswer.reset();
        m_panels.clear();
        m_opened.clear();
        m_printed.clear();
        // Having nothing to delete is accepted here; only the Failure kind stops the test, since
        // it would leave a key behind for the next form to load.
        if (!qEnvironmentVariableIsSet(noServiceVariable))
            QVERIFY(core::KeychainStore::deleteItem().kind !=
                    core::KeychainStore::Result::Kind::Failure);
    }

    void cleanupTestCase()
    {
        // The result is ignored; this only keeps the test's key from remaining after the run.
        if (!qEnvironmentVariableIsSet(noServiceVariable))
            (void)core::KeychainStore::deleteItem();
    }

    void rememberAndClearAgainstTheSecretService()
    {
        // The key is saved before the form exists, so the QTRY on the field text below checks that
        // the form loads it on its own after being shown.
        QCOMPARE(core::KeychainStore::save(QStringLiteral("stored-key")).kind,
                 core::KeychainStore::Result::Kind::Success);
        const auto view = shownView();
        QVERIFY(view);
        AccountSection &account = view->account();
        auto *field = view->findChild<QLineEdit *>(QStringLiteral("clientKey"));
        auto *spinner = account.findChild<caddora::ui::BusyIndicator *>();
        QTRY_COMPARE(field->text(), QStringLiteral("stored-key"));
        QCOMPARE(account.keyNote(), std::nullopt);

        // Surrounding blanks and a newline: the keychain gets "key-7 ✓" trimmed, while the field
        // keeps exactly what was typed.
        const QString typed = QStringLiteral("  key-7 ✓\n");
        field->setText(typed);
        button(account, QStringLiteral("Remember"))->click();
        // The busy state, the spinner and the disabled Clear button all hold right after the
        // click, before the keychain has answered.
        QVERIFY(account.keychainBusy());
        QVERIFY(spinner->isVisibleTo(view.get()));
        QVERIFY(!button(account, QStringLiteral("Clear"))->isEnabled());
        QTRY_VERIFY(!account.keychainBusy());
        QCOMPARE(account.keyNote(),
                 QStringLiteral("Saved — the app connects with this key automatically on launch."));
        QCOMPARE(core::KeychainStore::load(), QStringLiteral("key-7 ✓"));
        QCOMPARE(field->text(), typed);
        QVERIFY(!spinner->isVisibleTo(view.get()));

        // A key made only of blanks is turned away at once: the form never goes busy, a note asks
        // for a key, and the stored key stays unchanged.
        field->setText(QStringLiteral(" \t "));
        button(account, QStringLiteral("Remember"))->click();
        QVERIFY(!account.keychainBusy());
        QVERIFY(!spinner->isVisibleTo(view.get()));
        QCOMPARE(account.keyNote(), QStringLiteral("Enter a client key first."));
        QVERIFY(view->findChild<QLabel *>(QStringLiteral("keyNote"))->isVisibleTo(view.get()));
        QCOMPARE(core::KeychainStore::load(), QStringLiteral("key-7 ✓"));

        // The second Clear finds nothing to remove and says the same.
        for (int round = 0; round < 2; ++round) {
            // The field is filled again each round. After the first round nothing is stored, yet
            // Clear still goes busy, reports the removal and empties the field.
            field->setText(QStringLiteral("typed again"));
            button(account, QStringLiteral("Clear"))->click();
            QVERIFY(account.keychainBusy());
            QTRY_VERIFY(!account.keychainBusy());
            QCOMPARE(account.keyNote(),
                     QStringLiteral("Removed — the app will no longer auto-connect."));
            QCOMPARE(field->text(), QString());
            QCOMPARE(core::KeychainStore::load(), std::nullopt);
        }
    }

    void keychainFailuresShowTheirStatus()
    {
        if (!qEnvironmentVariableIsSet(noServiceVariable)) {
            // libsecret keeps its connection for the life of the process: fail in a child whose
            // session bus leads nowhere.
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(noServiceVariable), QStringLiteral("1"));
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                               QStringLiteral("unix:path=/nonexistent/caddora-bus"));
            child.setProcessEnvironment(environment);
            // Reruns this test binary with only this slot's name as argument, so the child runs
            // just this check with the variable set and no reachable Secret Service. The child's
            // output becomes the failure message.
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("keychainFailuresShowTheirStatus")});
            QVERIFY(child.waitForFinished(30000));
            QVERIFY2(child.exitCode() == 0, child.readAllStandardOutput().constData());
            return;
        }
        // In the child the form is never shown; remember() and clear() are called directly instead
        // of clicking.
        PreferencesView view(options());
        AccountSection &account = view.account();
        auto *field = view.findChild<QLineEdit *>(QStringLiteral("clientKey"));
        field->setText(QStringLiteral("key-without-a-keychain"));
        account.remember();
        QTRY_VERIFY(!account.keychainBusy());
        // Accepts a note such as "Could not save: the keyring reported an error (-1).", with any
        // optional minus sign and digits inside the brackets.
        const QRegularExpression saveFailed(
            QStringLiteral(R"(^Could not save: the keyring reported an error \(-?\d+\)\.$)"));
        QVERIFY2(saveFailed.match(account.keyNote().value_or(QString())).hasMatch(),
                 qPrintable(account.keyNote().value_or(QStringLiteral("<none>"))));
        // A failed save keeps the typed key in the field, while the failed clear below still
        // empties it.
        QCOMPARE(field->text(), QStringLiteral("key-without-a-keychain"));

        account.clear();
        QTRY_VERIFY(!account.keychainBusy());
        const QRegularExpression removeFailed(
            QStringLiteral(R"(^Could not remove: the keyring reported an error \(-?\d+\)\.$)"));
        QVERIFY(removeFailed.match(account.keyNote().value_or(QString())).hasMatch());
        QCOMPARE(field->text(), QString());
    }

    void overrideFieldChoosesTheBinaryAndItsVersion_data()
    {
        QTest::addColumn<QString>("edit"); // FAKE, PLAIN and FOLDER stand for their paths
        QTest::addColumn<bool>("usesFake");

        QTest::newRow("blanks around a working path") << QStringLiteral("  FAKE\t") << true;
        QTest::newRow("not executable") << QStringLiteral("PLAIN") << false;
        QTest::newRow("a folder") << QStringLiteral("FOLDER") << false;
        // An empty edit means clicking Reset instead of typing into the field.
        QTest::newRow("Reset") << QString() << false;
    }

    void overrideFieldChoosesTheBinaryAndItsVersion()
    {
        QFETCH(QString, edit);
        QFETCH(bool, usesFake);
        const QString fake = fakeFFmpeg(QStringLiteral("ffmpeg-fake"),
                                        QStringLiteral("ffmpeg version fake-7 Copyright"));
        // Every row depends on the machine's lookup finding an ffmpeg, because three of the rows
        // expect to fall back to it.
        const std::optional<QString> located = convert::FFmpegLocator::locatedFFmpeg();
        QVERIFY(located);
        // Start from the other binary, so that the version shown at the end is a new answer.
        if (!usesFake)
            defaults().setValue(QString::fromLatin1(convert::Preferences::ffmpegPathOverrideKey),
                                fake);
        const auto view = shownView();
        QVERIFY(view);
        if (usesFake)
            QTRY_VERIFY(isRealVersion(view->detectedVersion()));
        else
            QTRY_COMPARE(view->detectedVersion(),
                         QStringLiteral("ffmpeg version fake-7 Copyright"));

        auto *field = view->findChild<QLineEdit *>(QStringLiteral("ffmpegOverride"));
        // Swaps each placeholder for its real path. "  FAKE\t" becomes the fake's path with the
        // blanks kept, which tests that the stored text is verbatim while the binary in use is the
        // trimmed path.
        const QString typed =
            QString(edit)
                .replace(QStringLiteral("FAKE"), fake)
                .replace(QStringLiteral("PLAIN"), plainFile(QStringLiteral("plain")))
                .replace(QStringLiteral("FOLDER"), m_dir->path());
        // Reset leaves the field and the stored key empty, and that is what `typed` holds in that
        // row.
        if (edit.isEmpty()) {
            button(view->tools(), QStringLiteral("Reset"))->click();
        } else {
            field->selectAll();
            field->insert(typed);
        }
        QCOMPARE(storedText(convert::Preferences::ffmpegPathOverrideKey), typed);
        QCOMPARE(field->text(), typed);

        // Only the FAKE row runs the fake. The plain file, the folder and an empty override all
        // fall back to the located binary, with no error shown.
        const QString expected = usesFake ? fake : *located;
        QCOMPARE(convert::Preferences::effectiveFFmpeg(), expected);
        QCOMPARE(binaryShown(*view), expected);
        if (usesFake)
            QTRY_COMPARE(view->detectedVersion(),
                         QStringLiteral("ffmpeg version fake-7 Copyright"));
        else
            QTRY_VERIFY(isRealVersion(view->detectedVersion()));
        auto *versionText = view->findChild<QLabel *>(QStringLiteral("ffmpegVersion"));
        // The label shows the detected line itself, and once a binary is in use the missing-ffmpeg
        // notice and its install button stay hidden.
        QCOMPARE(versionText->text(), *view->detectedVersion());
        QVERIFY(versionText->isVisibleTo(view.get()));
        QVERIFY(!view->ffmpegNotice().isVisibleTo(view.get()));
        QVERIFY(!button(view->tools(), QStringLiteral("Install FFmpeg…"))->isVisibleTo(view.get()));
    }

    void chooseFFmpegStoresThePathUnchecked()
    {
        const auto view = shownView();
        QVERIFY(view);
        // A file that cannot run is still stored as chosen, while the binary shown stays the
        // located one because the override is not usable.
        const QString plain = plainFile(QStringLiteral("chosen"));
        m_panelAnswer = plain;
        button(view->tools(), QStringLiteral("Choose…"))->click();
        QCOMPARE(m_panels.size(), 1);
        QCOMPARE(m_panels[0].title,
                 QStringLiteral("Choose an ffmpeg binary. Leave the field blank to use the managed "
                                "copy."));
        QCOMPARE(m_panels[0].fileMode, QFileDialog::ExistingFile);
        QCOMPARE(m_panels[0].acceptLabel, QStringLiteral("Use"));
        QCOMPARE(storedText(convert::Preferences::ffmpegPathOverrideKey), plain);
        QCOMPARE(view->findChild<QLineEdit *>(QStringLiteral("ffmpegOverride"))->text(), plain);
        QCOMPARE(binaryShown(*view), *convert::FFmpegLocator::locatedFFmpeg());

        // A cancelled panel changes nothing: the earlier choice remains stored.
        m_panelAnswer.reset();
        button(view->tools(), QStringLiteral("Choose…"))->click();
        QCOMPARE(storedText(convert::Preferences::ffmpegPathOverrideKey), plain);
    }

    void withoutFFmpegTheNoticeLeadsToTheInstallSheet()
    {
        // A machine without ffmpeg until the sheet installs one.
        PreferencesView::Options noFFmpeg = options();
        // Reports no ffmpeg until the installed copy exists, so the notice and the install path
        // are exercised against a real file appearing.
        noFFmpeg.effectiveFFmpeg = []() -> std::optional<QString> {
            if (QFile::exists(installedCopy()))
                return installedCopy();
            return std::nullopt;
        };
        const auto view = shownView(noFFmpeg);
        QVERIFY(view);
        QVERIFY(view->ffmpegNotice().isVisibleTo(view.get()));
        QCOMPARE(binaryShown(*view),
                 QStringLiteral("(not found — use Install FFmpeg on the Convert page)"));
        QVERIFY(button(view->tools(), QStringLiteral("Install FFmpeg…"))->isVisibleTo(view.get()));
        QCOMPARE(view->detectedVersion(), std::nullopt);
        // With no binary there is nothing to probe, so no probe is started.
        QCOMPARE(view->versionProbe().probesRunning(), 0);

        button(view->ffmpegNotice(), QStringLiteral("Install FFmpeg"))->click();
        QVERIFY(view->showInstallSheet());
        // adopt is handed the downloaded script. The sheet is expected to close, and the version
        // is then read from the copy at installedCopy().
        view->installSheet()->adopt(
            fakeFFmpeg(QStringLiteral("downloaded"), QStringLiteral("ffmpeg version fake-9")));
        QTRY_VERIFY(!view->showInstallSheet());
        QTRY_COMPARE(view->detectedVersion(), QStringLiteral("ffmpeg version fake-9"));
        QVERIFY(!view->ffmpegNotice().isVisibleTo(view.get()));
        QCOMPARE(binaryShown(*view), installedCopy());
        QVERIFY(!button(view->tools(), QStringLiteral("Install FFmpeg…"))->isVisibleTo(view.get()));
    }

    void closingTheFormEndsItsVersionProbe()
    {
        // A probe that never answers by itself; exec keeps the pid the one the form started.
        const QString pidFile = m_dir->filePath(QStringLiteral("probe.pid"));
        const QString hanging = m_dir->filePath(QStringLiteral("hanging"));
        QFile script(hanging);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script writes its own pid and then execs sleep, so that pid is the very process the
        // form started, and it never exits on its own within the test.
        script.write("#!/bin/sh\necho $$ > '" + QFile::encodeName(pidFile) + "'\nexec sleep 60\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        auto view = shownView();
        QVERIFY(view);
        view->findChild<QLineEdit *>(QStringLiteral("ffmpegOverride"))->insert(hanging);
        // Reads 0 until the script has written its pid, which is what the QTRY below waits on.
        const auto startedProbe = [&pidFile] {
            QFile pid(pidFile);
            return pid.open(QIODevice::ReadOnly) ? pid_t(pid.readAll().trimmed().toLongLong())
                                                 : pid_t(0);
        };
        QTRY_VERIFY(startedProbe() > 0);
        const pid_t probe = startedProbe();
        QVERIFY(view->versionProbe().probesRunning() > 0);

        // Destroying the form is the only step between the running probe and the check.
        view.reset();
        // Gone and reaped, not left running (or a zombie) after the form.
        QCOMPARE(::kill(probe, 0), -1);
        QCOMPARE(errno, ESRCH);
    }

    void aSlowerEarlierProbeIsDropped()
    {
        // The slow script sleeps for one second before answering, which leaves the fast one time
        // to finish first.
        const QString slow = fakeFFmpeg(QStringLiteral("slow"),
                                        QStringLiteral("ffmpeg version slow"), QStringLiteral("1"));
        const QString fast =
            fakeFFmpeg(QStringLiteral("fast"), QStringLiteral("ffmpeg version fast"));
        const auto view = shownView();
        QVERIFY(view);
        const DetectedVersion &probe = view->versionProbe();
        QTRY_VERIFY(isRealVersion(view->detectedVersion()));
        // The first probe of the located binary has to finish, so the counts below cover only the
        // two override probes.
        QTRY_COMPARE(probe.probesRunning(), 0);

        auto *field = view->findChild<QLineEdit *>(QStringLiteral("ffmpegOverride"));
        field->insert(slow);
        // One probe means the slow script is running when the field is replaced.
        QTRY_COMPARE(probe.probesRunning(), 1);
        field->selectAll();
        field->insert(fast);
        // The fast answer is shown while the slow probe has not yet finished, and its late answer
        // must not overwrite it.
        QTRY_COMPARE(view->detectedVersion(), QStringLiteral("ffmpeg version fast"));
        QCOMPARE(probe.probesRunning(), 1); // the slow one is still running
        QTRY_COMPARE(probe.probesRunning(), 0);
        QCOMPARE(view->detectedVersion(), QStringLiteral("ffmpeg version fast"));
    }

    void outputLocationRoundTripsThroughTheSettings()
    {
        const auto view = shownView();
        QVERIFY(view);
        auto *same = view->findChild<QRadioButton *>(QStringLiteral("sameAsSource"));
        auto *custom = view->findChild<QRadioButton *>(QStringLiteral("customFolder"));
        auto *folder = view->findChild<PreferencesPathLabel *>(QStringLiteral("exportFolder"));
        // Looks for the first label with exactly this text and reports whether it is visible, or
        // false if there is none.
        const auto shown = [&view](const QString &text) {
            for (const QLabel *label : view->findChildren<QLabel *>()) {
                if (label->text() == text)
                    return label->isVisibleTo(view.get());
            }
            return false;
        };
        const QString beside =
            QStringLiteral("Converted files are written next to each source file.");
        const QString into = QStringLiteral("Converted files are written into this folder (unique "
                                            "names are used to avoid overwriting).");
        QCOMPARE(same->text(), QStringLiteral("Same folder as the source file"));
        QCOMPARE(custom->text(), QStringLiteral("Chosen folder…"));
        QVERIFY(same->isChecked());
        QVERIFY(shown(beside));

        // Choosing the custom folder with no folder set stores the choice anyway and shows "No
        // folder chosen".
        custom->click();
        QCOMPARE(storedText(convert::Preferences::exportLocationKey),
                 QStringLiteral("customFolder"));
        QCOMPARE(convert::Preferences::exportLocation(), ExportLocation::customFolder);
        QVERIFY(folder->isVisibleTo(view.get()));
        QCOMPARE(folder->fullText(), QStringLiteral("No folder chosen"));
        QVERIFY(shown(into) && !shown(beside));

        m_panelAnswer = m_dir->path();
        button(view->output(), QStringLiteral("Choose Folder…"))->click();
        QCOMPARE(m_panels.size(), 1);
        QCOMPARE(m_panels[0].title, QStringLiteral("Choose where converted files are written."));
        QCOMPARE(m_panels[0].fileMode, QFileDialog::Directory);
        QCOMPARE(storedText(convert::Preferences::exportFolderPathKey), m_dir->path());
        QCOMPARE(folder->fullText(), m_dir->path());
        QVERIFY(custom->isChecked());

        same->click();
        QCOMPARE(storedText(convert::Preferences::exportLocationKey),
                 QStringLiteral("sameAsSource"));
        QCOMPARE(convert::Preferences::exportLocation(), ExportLocation::sameAsSource);
        QVERIFY(!folder->isVisibleTo(view.get()));
        QVERIFY(shown(beside));

        // Written elsewhere: a value of neither case marks neither choice.
        defaults().setValue(QString::fromLatin1(convert::Preferences::exportLocationKey),
                            QStringLiteral("CustomFolder"));
        // "CustomFolder" differs only in case. Neither button is checked, the "beside" text shows,
        // and exportLocation falls back to sameAsSource.
        QTRY_VERIFY(!same->isChecked() && !custom->isChecked());
        QVERIFY(shown(beside));
        QCOMPARE(convert::Preferences::exportLocation(), ExportLocation::sameAsSource);
        defaults().setValue(QString::fromLatin1(convert::Preferences::exportLocationKey),
                            QStringLiteral("customFolder"));
        // Restoring the exact value checks the custom button again, and the folder chosen earlier
        // is still stored and shown.
        QTRY_VERIFY(custom->isChecked());
        QCOMPARE(folder->fullText(), m_dir->path());
    }

    void diagnosticsSwitchStartsAndStopsTheLogFile()
    {
        const QString logFile = logger().logFileURL();
        QFile::remove(logFile);
        const auto view = shownView();
        QVERIFY(view);
        auto *toggle = view->findChild<QCheckBox *>(QStringLiteral("diagnosticsSwitch"));
        auto *summary = view->findChild<PreferencesPathLabel *>(QStringLiteral("logPathSummary"));
        // The log file was just removed, so its size reads "0 B".
        QCOMPARE(summary->fullText(), logFile + QStringLiteral(" (0 B)"));
        QVERIFY(!toggle->isChecked());

        toggle->click();
        QCOMPARE(defaults().optionalBool(QStringLiteral("caddoraDiag")), true);
        QCOMPARE(view->diagnostics().diagnosticsNote(),
                 QStringLiteral("Logging on — everything the app does is now recorded."));
        logger().flush();
        const QString started = readAll(logFile);
        // The session header must come first, and the "enabled from Preferences" line must follow
        // it in the same file.
        const qsizetype sessionLine =
            started.indexOf(QStringLiteral(" [diagnostics] session started — app=Caddora Desktop"));
        QVERIFY2(sessionLine >= 0, qPrintable(started));
        QVERIFY(started.indexOf(QStringLiteral(" [diagnostics] enabled from Preferences\n")) >
                sessionLine);

        toggle->click();
        QCOMPARE(defaults().optionalBool(QStringLiteral("caddoraDiag")), false);
        QCOMPARE(view->diagnostics().diagnosticsNote(), QStringLiteral("Logging off."));
        // A line offered to the file after the switch-off must find it closed.
        logger().finalLog(QStringLiteral("diagnostics"), QStringLiteral("after the stop"));
        logger().flush();
        const QString stopped = readAll(logFile);
        QVERIFY2(stopped.endsWith(QStringLiteral(" [diagnostics] disabled from Preferences\n")),
                 qPrintable(stopped));
        QVERIFY(!stopped.contains(QStringLiteral("after the stop")));

        // Switching on and straight off again must leave the file closed, with the disabled line
        // last and the later line dropped.
        toggle->click();
        toggle->click();
        logger().finalLog(QStringLiteral("diagnostics"), QStringLiteral("after a quick toggle"));
        logger().flush();
        QVERIFY(readAll(logFile).endsWith(
            QStringLiteral(" [diagnostics] disabled from Preferences\n")));
        QCOMPARE(view->diagnostics().diagnosticsNote(), QStringLiteral("Logging off."));
    }

    void sizeTexts_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << qint64(0) << QStringLiteral("0 B");
        QTest::newRow("largest byte count") << qint64(1023) << QStringLiteral("1023 B");
        // Sizes use steps of 1024 and round down: 1536 is 1.5 KB and shows "1 KB", and 2500000 is
        // about 2.38 MB and shows "2 MB".
        QTest::newRow("one kilobyte") << qint64(1024) << QStringLiteral("1 KB");
        QTest::newRow("rounded down") << qint64(1536) << QStringLiteral("1 KB");
        QTest::newRow("largest kilobyte count") << qint64(1048575) << QStringLiteral("1023 KB");
        QTest::newRow("one megabyte") << qint64(1048576) << QStringLiteral("1 MB");
        QTest::newRow("2.5 million bytes") << qint64(2500000) << QStringLiteral("2 MB");
    }

    void sizeTexts()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(DiagnosticsSection::sizeText(bytes), text);
    }

    void exportLogs_data()
    {
        QTest::addColumn<QString>("target"); // inside the test folder; empty: cancelled
        QTest::addColumn<bool>("written");
        QTest::newRow("writable folder") << QStringLiteral("support.txt") << true;
        // The folders on the way do not exist, so the write fails instead of creating them.
        QTest::newRow("missing folder") << QStringLiteral("missing/deeper/support.txt") << false;
        QTest::newRow("cancelled") << QString() << false;
    }

    void exportLogs()
    {
        QFETCH(QString, target);
        QFETCH(bool, written);
        // Logging is switched on before the form is built, so there is a log to export.
        defaults().setValue(QStringLiteral("caddoraDiag"), true);
        const auto view = shownView();
        QVERIFY(view);
        // Only log lines after this mark count, so earlier messages cannot satisfy the check
        // below.
        const qsizetype since = test::logSize();
        const QString path = m_dir->filePath(target);
        if (!target.isEmpty())
            m_panelAnswer = path;

        // The proposed name has to carry a time taken during the click. Being zero-padded and of
        // fixed width, "caddora-logs-20240305-070809.txt" sorts as text in time order, which makes
        // the string comparison valid.
        const QString before = DiagnosticsSection::proposedExportName(QDateTime::currentDateTime());
        button(view->diagnostics(), QStringLiteral("Export…"))->click();
        const QString after = DiagnosticsSection::proposedExportName(QDateTime::currentDateTime());
        QCOMPARE(m_panels.size(), 1);
        QCOMPARE(m_panels[0].title, QStringLiteral("Export Caddora Logs"));
        QCOMPARE(m_panels[0].acceptMode, QFileDialog::AcceptSave);
        QVERIFY2(m_panels[0].proposedName >= before && m_panels[0].proposedName <= after,
                 qPrintable(m_panels[0].proposedName));

        // A cancelled panel prints nothing, logs nothing checked here, and leaves no note.
        if (target.isEmpty()) {
            QCOMPARE(m_printed, QStringList());
            QCOMPARE(view->diagnostics().diagnosticsNote(), std::nullopt);
            return;
        }
        const QString outcome = written ? QStringLiteral("ok ") : QStringLiteral("failed ");
        QCOMPARE(m_printed, QStringList(QStringLiteral("EXPORTLOG ") + outcome + path));
        QCOMPARE(test::logMessages(since, QStringLiteral("diagnostics")),
                 QStringList(QStringLiteral("export ") + outcome + path));
        QCOMPARE(view->diagnostics().diagnosticsNote(),
                 written ? QStringLiteral("Exported — attach support.txt to your report.")
                         : QStringLiteral("Export failed."));
        // The file starts with the log header only when the export succeeded; in the
        // missing-folder case no file exists at all.
        QCOMPARE(readAll(path).startsWith(QStringLiteral("Caddora Log — ")), written);
    }

    void proposedExportNameIsZeroPaddedOnTheDayClock()
    {
        // Single-digit month, day, hour, minute and second are each padded to two digits.
        QCOMPARE(
            DiagnosticsSection::proposedExportName(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9))),
            QStringLiteral("caddora-logs-20240305-070809.txt"));
        QCOMPARE(DiagnosticsSection::proposedExportName(
                     QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59))),
                 QStringLiteral("caddora-logs-20231231-235959.txt"));
    }

    void openFolderCreatesTheLogFolder()
    {
        const QString folder = logger().logDirectoryURL();
        QVERIFY(QDir(folder).removeRecursively());
        const auto view = shownView();
        QVERIFY(view);
        // The click has to create the removed folder before the URL is handed to the openUrl hook.
        button(view->diagnostics(), QStringLiteral("Open Folder"))->click();
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
    }
};

CADDORA_TEST_GUI_MAIN(TestPreferencesView)
#include "tst_preferencesview.moc"
