/*
 * Builds the Output section of the settings form and keeps it in step with the stored export
 * settings. Clicking a radio button writes that location's raw value, and the folder button runs a
 * directory panel and stores the chosen path. render reads both values back, checks the matching
 * button and shows either the folder row with its help or the beside-the-source help. Clicks only
 * write settings; what the widgets show comes from render.
 */
#include "OutputSection.h"

#include "ExportLocation.h"
#include "FileChooser.h"
#include "Preferences.h"
#include "PreferencesPathLabel.h"
#include "Theme.h"
#include "UserDefaults.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace caddora::app {

using ui::Caddora;

namespace {

using convert::ExportLocation;

core::UserDefaults &defaults()
{
    return core::UserDefaults::standard();
}

QString locationKey()
{
    return QString::fromLatin1(convert::Preferences::exportLocationKey);
}

QString folderKey()
{
    return QString::fromLatin1(convert::Preferences::exportFolderPathKey);
}

// Only sameAsSource has its own text; customFolder breaks out to the folder text, which any other
// value would also get.
QString label(ExportLocation location)
{
    switch (location) {
    case ExportLocation::sameAsSource:
        return QStringLiteral("Same folder as the source file");
    case ExportLocation::customFolder:
        break;
    }
    return QStringLiteral("Chosen folder…");
}

} // namespace

OutputSection::OutputSection(PreferencesOptions options, QWidget *parent)
    : PreferencesSection(QStringLiteral("Output"), parent)
    , m_options(std::move(options))
    , m_choices(new QButtonGroup(this))
    , m_folderRow(new QWidget)
    , m_folder(new PreferencesPathLabel(11, Caddora::muted()))
    , m_folderHelp(text(QStringLiteral("Converted files are written into this folder (unique "
                                       "names are used to avoid overwriting)."),
                        10, Caddora::muted()))
    , m_besideHelp(text(QStringLiteral("Converted files are written next to each source file."), 10,
                        Caddora::muted()))
{
    body()->addWidget(new QLabel(QStringLiteral("Where outputs go")));
    for (const ExportLocation location : convert::allExportLocations) {
        auto *choice = new QRadioButton(label(location));
        // The button's object name is its raw value, so render finds the button for the stored
        // string by comparing names.
        choice->setObjectName(convert::rawValue(location));
        m_choices->addButton(choice);
        body()->addWidget(choice);
        connect(choice, &QRadioButton::clicked, this,
                [location] { defaults().setValue(locationKey(), convert::rawValue(location)); });
    }

    m_folder->setObjectName(QStringLiteral("exportFolder"));
    auto *choose = new QPushButton(QStringLiteral("Choose Folder…"));
    QHBoxLayout *folderLayout = row(8);
    folderLayout->addWidget(m_folder, 1);
    folderLayout->addWidget(choose);
    m_folderRow->setLayout(folderLayout);
    body()->addWidget(m_folderRow);
    body()->addWidget(m_folderHelp);
    body()->addWidget(m_besideHelp);

    connect(choose, &QPushButton::clicked, this, &OutputSection::chooseExportFolder);
    render();
}

void OutputSection::chooseExportFolder()
{
    QFileDialog panel(window(), QStringLiteral("Choose where converted files are written."));
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly);
    ui::FileChooser::prepare(panel);
    // runPanel gives none on cancel, and the stored folder then stays as it was.
    if (const std::optional<QString> folder = m_options.runPanel(panel))
        defaults().setValue(folderKey(), *folder);
}

void OutputSection::render()
{
    // A stored value that is neither raw value marks neither choice.
    const QString raw = defaults().string(locationKey()).value_or(QStringLiteral("sameAsSource"));
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while
    // each button is set and restored afterwards.
    m_choices->setExclusive(false);
    for (QAbstractButton *choice : m_choices->buttons())
        choice->setChecked(choice->objectName() == raw);
    m_choices->setExclusive(true);

    // An unknown stored value counts as not custom and shows the beside-the-source help; an unset
    // value reads as sameAsSource.
    const bool custom = raw == convert::rawValue(ExportLocation::customFolder);
    const QString folder = defaults().string(folderKey()).value_or(QString());
    m_folder->setFullText(folder.isEmpty() ? QStringLiteral("No folder chosen") : folder);
    m_folderRow->setVisible(custom);
    m_folderHelp->setVisible(custom);
    m_besideHelp->setVisible(!custom);
}

} // namespace caddora::app
