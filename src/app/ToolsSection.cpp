/*
 * Shows which ffmpeg binary will run, its detected version and an editable override path kept in
 * user defaults under the Preferences override key. The field, Choose… and Reset all write through
 * setOverride, so every path to the stored value uses the same key. render pulls the effective
 * binary from the options, the version from the shared DetectedVersion and the stored override,
 * and runs at construction and on each version change.
 */
#include "ToolsSection.h"

#include "DetectedVersion.h"
#include "FileChooser.h"
#include "Preferences.h"
#include "PreferencesPathLabel.h"
#include "TextStyle.h"
#include "Theme.h"
#include "UserDefaults.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace caddora::app {

using ui::Caddora;

namespace {

QString overrideKey()
{
    // Rebuilt from the Latin-1 constant on each call, so reads and writes use the same key.
    return QString::fromLatin1(convert::Preferences::ffmpegPathOverrideKey);
}

void setOverride(const QString &path)
{
    // Reset passes an empty string here, which is the blank state the help text describes.
    core::UserDefaults::standard().setValue(overrideKey(), path);
}

} // namespace

ToolsSection::ToolsSection(PreferencesOptions options, const DetectedVersion &version,
                           QWidget *parent)
    : PreferencesSection(QStringLiteral("Conversion tools"), parent)
    , m_options(std::move(options))
    , m_version(version)
    , m_binary(new PreferencesPathLabel(11, Caddora::muted()))
    , m_install(tintedButton(QStringLiteral("Install FFmpeg…"), false, 11))
    , m_versionText(text(QString(), 11, Caddora::okTeal()))
    , m_override(new QLineEdit)
{
    m_binary->setObjectName(QStringLiteral("ffmpegBinary"));
    m_versionText->setObjectName(QStringLiteral("ffmpegVersion"));
    // Keeps the version on a single line instead of wrapping under the binary row.
    m_versionText->setWordWrap(false);
    m_override->setObjectName(QStringLiteral("ffmpegOverride"));
    m_override->setPlaceholderText(QStringLiteral("Path to an ffmpeg binary (optional override)"));
    ui::TextStyle::setMonospaceFont(m_override, 11);

    QHBoxLayout *binaryRow = row(8);
    binaryRow->addWidget(new QLabel(QStringLiteral("Binary:")));
    binaryRow->addWidget(m_binary, 1);
    binaryRow->addWidget(m_install);

    auto *choose = new QPushButton(QStringLiteral("Choose…"));
    auto *reset = new QPushButton(QStringLiteral("Reset"));
    QHBoxLayout *overrideRow = row(8);
    overrideRow->addWidget(m_override, 1);
    overrideRow->addWidget(choose);
    overrideRow->addWidget(reset);

    body()->addLayout(binaryRow);
    body()->addWidget(m_versionText);
    body()->addLayout(overrideRow);
    body()->addWidget(text(QStringLiteral("Leave blank to use the managed copy in "
                                          "~/.local/share/Caddora/FFmpegTools, then the "
                                          "system's ffmpeg."),
                           10, Caddora::muted()));

    connect(m_install, &QPushButton::clicked, this, &ToolsSection::installRequested);
    // textEdited fires only for the user's own typing, not for render's setText, so syncing the
    // field from defaults never writes back.
    connect(m_override, &QLineEdit::textEdited, this, &setOverride);
    connect(choose, &QPushButton::clicked, this, &ToolsSection::chooseFFmpeg);
    // Stores an empty override, the blank field that falls back to the managed copy and then the
    // system ffmpeg.
    connect(reset, &QPushButton::clicked, this, [] { setOverride(QString()); });
    // m_version is held by reference, so the DetectedVersion passed in must outlive this section.
    connect(&m_version, &DetectedVersion::changed, this, &ToolsSection::render);
    render();
}

void ToolsSection::chooseFFmpeg()
{
    QFileDialog panel(window(), QStringLiteral("Choose an ffmpeg binary. Leave the field blank to "
                                               "use the managed copy."));
    // Qt's own dialog is requested so the custom "Use" label on the accept button applies.
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Use"));
    ui::FileChooser::prepare(panel);
    // A path is stored only when runPanel returns one; otherwise the stored override stays as it
    // was.
    if (const std::optional<QString> path = m_options.runPanel(panel))
        setOverride(*path);
}

void ToolsSection::render()
{
    const std::optional<QString> binary = m_options.effectiveFFmpeg();
    m_binary->setFullText(
        binary.value_or(QStringLiteral("(not found — use Install FFmpeg on the Convert page)")));
    // The install button appears only when no effective binary was found.
    m_install->setVisible(!binary);

    const std::optional<QString> &version = m_version.version();
    // With no detected version the label is hidden rather than left empty.
    m_versionText->setVisible(version.has_value());
    m_versionText->setText(version.value_or(QString()));

    const QString stored = core::UserDefaults::standard().string(overrideKey()).value_or(QString());
    // The text is compared first, because setText would move the cursor even when nothing changed.
    if (m_override->text() != stored)
        m_override->setText(stored);
}

} // namespace caddora::app
