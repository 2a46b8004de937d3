/*
 * Builds the settings form's Diagnostics section and keeps it in step with the "caddoraDiag" user
 * default. A click on the switch only writes the setting; onValueChange then calls switched, which
 * starts or stops the logger and sets a note. Each note change re-renders the switch, the log path
 * with its size, and the note. The export asks for a path in a save dialog, then reports the
 * outcome to the log, the printed output and the note.
 */
#include "DiagnosticsSection.h"

#include "DiagnosticsLogger.h"
#include "FileChooser.h"
#include "PreferencesPathLabel.h"
#include "Theme.h"
#include "UserDefaults.h"
#include "ValueChange.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace caddora::app {

using ui::Caddora;

namespace {

const QString switchKey = QStringLiteral("caddoraDiag");
const QString category = QStringLiteral("diagnostics");

core::DiagnosticsLogger &logger()
{
    return core::DiagnosticsLogger::shared();
}

bool diagnosticsEnabled()
{
    // Read afresh on every call; nothing is cached here.
    return core::UserDefaults::standard().boolValue(switchKey);
}

} // namespace

DiagnosticsSection::DiagnosticsSection(PreferencesOptions options, QWidget *parent)
    : PreferencesSection(QStringLiteral("Diagnostics"), parent)
    , m_options(std::move(options))
    , m_switch(new QCheckBox)
    , m_summary(new PreferencesPathLabel(10, Caddora::muted()))
    , m_noteText(text(QString(), 10, Caddora::muted()))
{
    auto *labels = new QVBoxLayout;
    labels->setSpacing(3);
    labels->addWidget(text(QStringLiteral("Logging"), 12, Caddora::ink(), true));
    labels->addWidget(text(QStringLiteral("Constantly records app activity to a local file — off "
                                          "by default. Switch on only when asked, then export "
                                          "the TXT and send it over."),
                           10, Caddora::muted()));
    m_switch->setObjectName(QStringLiteral("diagnosticsSwitch"));
    QHBoxLayout *switchRow = row(8);
    switchRow->addLayout(labels, 1);
    switchRow->addWidget(m_switch);

    m_summary->setObjectName(QStringLiteral("logPathSummary"));
    auto *open = new QPushButton(QStringLiteral("Open Folder"));
    auto *exporting = new QPushButton(QStringLiteral("Export…"));
    QHBoxLayout *fileRow = row(8);
    fileRow->addWidget(m_summary, 1);
    fileRow->addWidget(open);
    fileRow->addWidget(exporting);

    m_noteText->setObjectName(QStringLiteral("diagnosticsNote"));
    body()->addLayout(switchRow);
    body()->addLayout(fileRow);
    body()->addWidget(m_noteText);
    body()->addWidget(text(QStringLiteral("The log stays on this computer — it is never uploaded."),
                           10, Caddora::disabled()));

    // clicked, not toggled: it fires only on user clicks, so render's setChecked never writes the
    // setting back.
    connect(m_switch, &QCheckBox::clicked, this,
            [](bool on) { core::UserDefaults::standard().setValue(switchKey, on); });
    connect(open, &QPushButton::clicked, this, &DiagnosticsSection::openLogsFolder);
    connect(exporting, &QPushButton::clicked, this, &DiagnosticsSection::exportLogs);
    // Runs once the setting is written, whoever wrote it.
    ui::onValueChange(this, &core::UserDefaults::standard(), &core::UserDefaults::changed,
                      &diagnosticsEnabled, [this](bool on) { switched(on); });
    render();
}

QString DiagnosticsSection::logPathSummary()
{
    const QString path = logger().logFileURL();
    const QFileInfo file(path);
    // A log file that does not exist yet is shown as "0 B".
    return path + QStringLiteral(" (") + sizeText(file.exists() ? file.size() : 0) +
           QStringLiteral(")");
}

QString DiagnosticsSection::sizeText(qint64 bytes)
{
    // Traced: 1023 gives "1023 B"; 1024 has 0 megabytes and gives "1 KB"; 1048575 gives "1023 KB";
    // 2097152 gives "2 MB".
    if (bytes <= 1023)
        return QString::number(bytes) + QStringLiteral(" B");
    if (const qint64 megabytes = bytes / 1048576; megabytes != 0)
        return QString::number(megabytes) + QStringLiteral(" MB");
    return QString::number(bytes / 1024) + QStringLiteral(" KB");
}

QString DiagnosticsSection::proposedExportName(const QDateTime &now)
{
    return QStringLiteral("caddora-logs-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss")) +
           QStringLiteral(".txt");
}

void DiagnosticsSection::openLogsFolder()
{
    const QString folder = logger().logDirectoryURL();
    // A folder that cannot be made is still asked for: the file manager says what is wrong.
    (void)QDir().mkpath(folder);
    // The folder URL goes through the options' opener, not straight to the desktop.
    m_options.openUrl(QUrl::fromLocalFile(folder));
}

void DiagnosticsSection::exportLogs()
{
    QFileDialog panel(window());
    panel.setWindowTitle(QStringLiteral("Export Caddora Logs"));
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    panel.setNameFilter(QStringLiteral("Plain text (*.txt)"));
    panel.setDefaultSuffix(QStringLiteral("txt"));
    ui::FileChooser::prepare(panel);
    panel.selectFile(proposedExportName(QDateTime::currentDateTime()));
    // No path means no file is written, nothing is logged and the note stays as it was.
    const std::optional<QString> path = m_options.runPanel(panel);
    if (!path)
        return;

    const bool written = logger().exportTXT(*path);
    const QString outcome = written ? QStringLiteral("ok ") : QStringLiteral("failed ");
    // The outcome goes both into the log and onto the printed EXPORTLOG line, with the chosen
    // path.
    logger().log(category, QStringLiteral("export ") + outcome + *path);
    m_options.printLine(QStringLiteral("EXPORTLOG ") + outcome + *path);
    setNote(written ? QStringLiteral("Exported — attach ") + QFileInfo(*path).fileName() +
                          QStringLiteral(" to your report.")
                    : QStringLiteral("Export failed."));
}

void DiagnosticsSection::render()
{
    // setChecked emits no clicked signal, so rendering cannot change the setting.
    m_switch->setChecked(diagnosticsEnabled());
    m_summary->setFullText(logPathSummary());
    m_noteText->setVisible(m_note.has_value());
    m_noteText->setText(m_note.value_or(QString()));
}

void DiagnosticsSection::switched(bool on)
{
    if (on) {
        // The setting is already written when this runs, so the logger finds logging enabled.
        logger().startIfEnabled();
        logger().log(category, QStringLiteral("enabled from Preferences"));
        setNote(QStringLiteral("Logging on — everything the app does is now recorded."));
        return;
    }
    // The switch is already off: only the final line still reaches the file.
    logger().finalLog(category, QStringLiteral("disabled from Preferences"));
    logger().stop();
    setNote(QStringLiteral("Logging off."));
}

// Re-rendering here also refreshes the path summary, so its size reflects the latest log.
void DiagnosticsSection::setNote(const QString &note)
{
    m_note = note;
    render();
}

} // namespace caddora::app
