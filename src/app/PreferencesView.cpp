/*
 * Assembles the settings form from its sections and keeps them current. The options are completed
 * with defaults before any section receives them, and the sections are stacked in a fixed-width,
 * centred column inside a scroll area. render asks each section to reread the stored settings. It
 * runs on construction, on every stored-setting change, after an ffmpeg adoption, when the install
 * sheet finishes and on each show, which also reloads the stored key and probes ffmpeg again. The
 * install and update sheets are held in guarded pointers, so each is shown at most once at a time.
 */
#include "PreferencesView.h"

#include "AccountSection.h"
#include "DetectedVersion.h"
#include "DiagnosticsSection.h"
#include "FFmpegAdoptions.h"
#include "FFmpegInstallSheet.h"
#include "FFmpegNoticeSection.h"
#include "OutputSection.h"
#include "Preferences.h"
#include "Theme.h"
#include "ToolsSection.h"
#include "UpdateChannelSection.h"
#include "UpdateManager.h"
#include "UpdateSheet.h"
#include "UpdateStatusSection.h"
#include "VersionLineSection.h"
#include "UserDefaults.h"
#include "ValueChange.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace caddora::app {

using ui::Caddora;

namespace {

constexpr int formWidth = 560;

core::UserDefaults &defaults()
{
    return core::UserDefaults::standard();
}

QString ffmpegOverride()
{
    return defaults()
        .string(QString::fromLatin1(convert::Preferences::ffmpegPathOverrideKey))
        .value_or(QString());
}

} // namespace

PreferencesView::PreferencesView(QWidget *parent)
    : PreferencesView(Options{}, parent)
{}

PreferencesView::PreferencesView(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(options.withDefaults())
    , m_version(new DetectedVersion(m_options.effectiveFFmpeg, m_options.versionProbePause, this))
    , m_notice(new FFmpegNoticeSection)
    , m_account(new AccountSection)
    , m_tools(new ToolsSection(m_options, *m_version))
    , m_output(new OutputSection(m_options))
    , m_diagnostics(new DiagnosticsSection(m_options))
    , m_updateChannel(new UpdateChannelSection(update::UpdateManager::shared()))
    , m_updateStatus(new UpdateStatusSection(update::UpdateManager::shared()))
{
    setObjectName(QStringLiteral("PreferencesView"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("#PreferencesView { background: %1; }").arg(Caddora::css(Caddora::bg())));

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidget(buildForm());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    connect(m_notice, &FFmpegNoticeSection::installRequested, this,
            &PreferencesView::presentInstallSheet);
    connect(m_tools, &ToolsSection::installRequested, this, &PreferencesView::presentInstallSheet);
    connect(m_updateStatus, &UpdateStatusSection::sheetRequested, this,
            &PreferencesView::presentUpdateSheet);
    // An adoption changes what the lookup returns, so the version is probed again before the
    // sections are redrawn.
    connect(&convert::FFmpegAdoptions::shared(), &convert::FFmpegAdoptions::adopted, this, [this] {
        refreshVersion();
        render();
    });
    // A stored setting changed, here or elsewhere.
    connect(&defaults(), &core::UserDefaults::changed, this, &PreferencesView::render);
    // Each keystroke in the path rewrites it; probe only once typing pauses.
    ui::onValueChange(this, &defaults(), &core::UserDefaults::changed, &ffmpegOverride,
                      [this](const QString &) { m_version->refreshAfterPause(); });
    render();
}

QWidget *PreferencesView::buildForm()
{
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("preferencesForm"));
    form->setStyleSheet(
        QStringLiteral("#preferencesForm { background: %1; }").arg(Caddora::css(Caddora::bg())));
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 8, 0, 12);
    column->setSpacing(14);
    column->addWidget(m_notice);
    column->addWidget(m_account);
    column->addWidget(m_updateChannel);
    column->addWidget(m_tools);
    column->addWidget(m_output);
    column->addWidget(m_diagnostics);
    column->addWidget(m_updateStatus);
    column->addWidget(new VersionLineSection);
    column->addStretch();

    auto *centred = new QHBoxLayout(form);
    centred->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    // A column fixed at 560 pixels between two stretches stays centred as the window widens.
    content->setFixedWidth(formWidth);
    content->setLayout(column);
    centred->addStretch();
    centred->addWidget(content);
    centred->addStretch();
    return form;
}

const std::optional<QString> &PreferencesView::detectedVersion() const
{
    return m_version->version();
}

bool PreferencesView::showInstallSheet() const
{
    return m_installSheet != nullptr;
}

convert_tab::FFmpegInstallSheet *PreferencesView::installSheet() const
{
    return m_installSheet;
}

void PreferencesView::refreshVersion()
{
    m_version->refresh();
}

void PreferencesView::presentInstallSheet()
{
    // A sheet already open is not opened twice; the QPointer becomes null once the sheet, deleted
    // on close, is gone, which lets the next request through.
    if (m_installSheet)
        return;
    // The sheet's binary is ignored: the lookup decides what runs, and the probe shows it once
    // the adoption is announced (as it is for an install from the Convert tab).
    m_installSheet = new convert_tab::FFmpegInstallSheet({}, window());
    m_installSheet->setAttribute(Qt::WA_DeleteOnClose);
    // When the sheet ends, a render runs so the notice and the tools section reflect whatever
    // ffmpeg the lookup now finds.
    connect(m_installSheet, &QDialog::finished, this, &PreferencesView::render);
    // open shows the sheet window-modal over the Settings window instead of blocking in a local
    // loop, as exec would.
    m_installSheet->open();
}

void PreferencesView::presentUpdateSheet()
{
    if (m_updateSheet)
        return;
    // Closing clears the presentation; the hidden sheet deletes itself.
    m_updateSheet = new UpdateSheet(
        update::UpdateManager::shared(), [this] { m_updateSheet.clear(); }, window());
    // Once deleted on close, the sheet also leaves the QPointer null.
    m_updateSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_updateSheet->open();
}

void PreferencesView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The base showEvent runs first; then the stored key is reloaded and ffmpeg is probed again,
    // so changes made while the window was hidden appear.
    m_account->loadStoredKey();
    refreshVersion();
    render();
}

void PreferencesView::render()
{
    // The notice shows only while the lookup finds no ffmpeg, and every render calls the lookup
    // again.
    m_notice->setVisible(!m_options.effectiveFFmpeg());
    m_tools->render();
    m_output->render();
    m_diagnostics->render();
    m_updateChannel->render();
}

} // namespace caddora::app
