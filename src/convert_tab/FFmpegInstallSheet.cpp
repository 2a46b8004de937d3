/*
 * Builds the modal install dialog and keeps it in step with an FFmpegInstaller that the dialog
 * owns. The constructor lays out the widgets once. After that, every changed signal from the
 * installer re-runs render, which shows the busy row or the failure text for the current phase and
 * disables the action buttons while a task runs. The buttons only forward to the installer through
 * installRecommended, adopt or cancel. A second watcher on the same signal passes
 * installer->installed() to a handler, and once that holds a binary, installed calls the callback
 * and accepts the dialog.
 */
#include "FFmpegInstallSheet.h"

#include "BusyIndicator.h"
#include "ButtonStyle.h"
#include "ElidedLabel.h"
#include "FFmpegInstaller.h"
#include "FFmpegLocator.h"
#include "FileChooser.h"
#include "FitHeight.h"
#include "Symbol.h"
#include "TextStyle.h"
#include "Theme.h"
#include "ValueChange.h"

#include <QDir>

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace caddora::convert_tab {

namespace {

using convert::FFmpegInstaller;
using ui::Caddora;

// The width is fixed, so the wrapped texts decide the dialog's height.
constexpr int sheetWidth = 460;
constexpr int margin = 24;
constexpr int itemSpacing = 14;
constexpr int buttonSpacing = 8;
constexpr int symbolSize = 34;

// Centred and word-wrapped, so a long text grows downward inside the fixed width instead of
// widening the sheet.
QLabel *centredText(const QString &text, int pixelSize, const QColor &color,
                    QFont::Weight weight = QFont::Normal)
{
    QLabel *label = ui::TextStyle::label(text, pixelSize, color, weight);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

// A 13 px push button for the secondary actions.
QPushButton *plainButton(const QString &text)
{
    auto *button = new QPushButton(text);
    ui::TextStyle::setFont(button, 13);
    return button;
}

// The tools folder as this computer has it, the home folder written as "~".
QString toolsFolderText()
{
    // Both paths use native separators, so the prefix test compares like with like. The separator
    // is appended so a sibling folder is not matched: with home "/Users/a", "/Users/a/Tools"
    // becomes "~/Tools", while "/Users/ab/Tools" is left unchanged. sliced(home.size()) keeps the
    // leading separator.
    const QString folder = QDir::toNativeSeparators(convert::FFmpegLocator::toolsDir());
    const QString home = QDir::toNativeSeparators(QDir::homePath());
    if (folder.startsWith(home + QDir::separator()))
        return u'~' + folder.sliced(home.size());
    return folder;
}

} // namespace

// The installer is parented to the dialog, so it is destroyed with it.
FFmpegInstallSheet::FFmpegInstallSheet(InstalledCallback onInstalled, QWidget *parent)
    : QDialog(parent)
    , m_installer(new FFmpegInstaller(this))
    , m_onInstalled(std::move(onInstalled))
{
    setWindowTitle(QStringLiteral("Install FFmpeg"));
    // WindowModal blocks only the parent window, not the whole application.
    setWindowModality(Qt::WindowModal);
    setFixedWidth(sheetWidth);
    setObjectName(QStringLiteral("ffmpegInstallSheet"));
    // The selector names this dialog's object name, so the card background does not cascade to its
    // child widgets.
    setStyleSheet(QStringLiteral("#ffmpegInstallSheet { background: %1; }")
                      .arg(Caddora::css(Caddora::card())));
    buildContent();
    // Each installer change redraws the sheet from the installer's current phase.
    connect(m_installer, &FFmpegInstaller::changed, this, &FFmpegInstallSheet::render);
    ui::onValueChange(
        this, m_installer, &FFmpegInstaller::changed, [this] { return m_installer->installed(); },
        [this](const std::optional<QString> &binary) {
            if (binary)
                installed(*binary);
        });
    // The first render makes the widgets match the installer's phase before any change signal
    // arrives.
    render();
}

void FFmpegInstallSheet::buildContent()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(itemSpacing);

    auto *symbol = new QLabel;
    symbol->setPixmap(ui::symbolPixmap(ui::Symbol::DownloadCircle, Caddora::accent(), symbolSize,
                                       ui::SymbolWeight::regular, Caddora::card()));
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    column->addWidget(
        centredText(QStringLiteral("FFmpeg is required"), 20, Caddora::ink(), QFont::Bold));
    column->addWidget(centredText(
        QStringLiteral("Caddora can't convert anything without FFmpeg. Click the button below to "
                       "download it from Caddora — the download is SHA-256 verified and installed "
                       "automatically."),
        13, Caddora::muted()));

    // The spinner and its label sit between two stretches, so they stay centred together. render
    // hides the whole row outside busy phases.
    m_busyRow = new QWidget;
    auto *busyLayout = new QHBoxLayout(m_busyRow);
    busyLayout->setContentsMargins(0, 0, 0, 0);
    m_busy = new ui::BusyIndicator(12);
    // A long tools folder is shortened in its middle: the sheet keeps its width.
    m_busyLabel = new ui::ElidedLabel(Qt::ElideMiddle);
    ui::TextStyle::setFont(m_busyLabel, 12);
    ui::TextStyle::setTextColor(m_busyLabel, Caddora::ink());
    m_busyLabel->setObjectName(QStringLiteral("phaseText"));
    m_busyLabel->setReadableMinimum(24);
    busyLayout->addStretch();
    busyLayout->addWidget(m_busy);
    busyLayout->addWidget(m_busyLabel);
    busyLayout->addStretch();
    column->addWidget(m_busyRow);

    // The label starts empty. render fills it from phase.message and shows it only in the failed
    // phase. It is selectable, so the message can be copied.
    m_failure = centredText(QString(), 12, Caddora::errRed());
    m_failure->setObjectName(QStringLiteral("failureText"));
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_failure);
    column->addWidget(buildButtons());
}

QWidget *FFmpegInstallSheet::buildButtons()
{
    auto *buttons = new QWidget;
    auto *layout = new QVBoxLayout(buttons);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(buttonSpacing);

    m_install = ui::ButtonStyle::prominent(QStringLiteral("Install FFmpeg"), Caddora::accent(), 13,
                                           QFont::Bold);
    // As the default button, Install FFmpeg is triggered by Enter.
    m_install->setDefault(true);
    connect(m_install, &QPushButton::clicked, this, &FFmpegInstallSheet::installRecommended);
    layout->addWidget(m_install, 0, Qt::AlignHCenter);

    m_use = plainButton(QStringLiteral("Use…"));
    connect(m_use, &QPushButton::clicked, this, &FFmpegInstallSheet::pickExisting);
    layout->addWidget(m_use, 0, Qt::AlignHCenter);

    // The system button is created only if that path is an executable file when the sheet is
    // built. Otherwise m_system stays null, and render skips it.
    const QString systemFFmpeg = QString::fromLatin1(convert::FFmpegLocator::systemFFmpegPath);
    if (convert::FFmpegLocator::isExecutableFile(systemFFmpeg)) {
        m_system = plainButton(QStringLiteral("Add System FFmpeg"));
        // The path is captured by value, so the lambda does not depend on this local string.
        connect(m_system, &QPushButton::clicked, this,
                [this, systemFFmpeg] { adopt(systemFFmpeg); });
        layout->addWidget(m_system, 0, Qt::AlignHCenter);
    }

    m_cancel = plainButton(QStringLiteral("Cancel"));
    // Cancel goes through the overridden reject, so the running task is stopped too.
    connect(m_cancel, &QPushButton::clicked, this, &FFmpegInstallSheet::reject);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    return buttons;
}

void FFmpegInstallSheet::render()
{
    const FFmpegInstaller::Phase phase = m_installer->phase();
    using Kind = FFmpegInstaller::Phase::Kind;
    // The busy label's text is replaced only for downloading and extracting. Any other busy phase
    // keeps the last text set.
    m_busyRow->setVisible(phase.isBusy());
    if (phase.kind == Kind::downloading)
        m_busyLabel->setFullText(QStringLiteral("Downloading ffmpeg…"));
    else if (phase.kind == Kind::extracting)
        m_busyLabel->setFullText(QStringLiteral("Installing into ") + toolsFolderText() + u'…');
    m_failure->setVisible(phase.kind == Kind::failed);
    m_failure->setText(phase.message);
    // The height follows the texts wrapped to the sheet's width (and grows for a long failure).
    ui::fitHeightToWidth(this);

    // Cancel is left out of this loop, so it stays enabled while busy and can stop the task.
    // m_system may be null when no system ffmpeg was found.
    for (QPushButton *button : {m_install, m_use, m_system}) {
        if (button)
            button->setEnabled(!phase.isBusy());
    }
}

void FFmpegInstallSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Refit once the dialog is shown, so its height matches the wrapped texts at the width it
    // actually has.
    ui::fitHeightToWidth(this);
}

void FFmpegInstallSheet::installRecommended()
{
    m_installer->installRecommended();
}

void FFmpegInstallSheet::pickExisting()
{
    // The title names the folder the chosen binary will be copied into.
    QFileDialog panel(this, QStringLiteral("Choose an ffmpeg binary to copy into ") +
                                toolsFolderText() + u'.');
    // Qt's own dialog is used so the filter and the "Use" button label below take effect.
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setFileMode(QFileDialog::ExistingFile);
    // Folders stay listed for navigation, while only executable files are offered as choices.
    panel.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Use"));
    ui::FileChooser::prepare(panel);
    // Nothing is adopted if the dialog is cancelled or returns no file.
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return;
    adopt(panel.selectedFiles().constFirst());
}

void FFmpegInstallSheet::adopt(const QString &binary)
{
    m_installer->adopt(binary);
}

void FFmpegInstallSheet::reject()
{
    // The installer is cancelled before the dialog closes, in whatever phase it is in.
    m_installer->cancel();
    QDialog::reject();
}

void FFmpegInstallSheet::installed(const QString &binary)
{
    // The callback is optional, so an empty std::function is skipped. The dialog still closes with
    // Accepted.
    if (m_onInstalled)
        m_onInstalled(binary);
    accept();
}

} // namespace caddora::convert_tab
