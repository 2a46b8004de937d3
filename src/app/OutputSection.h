#pragma once

#include "PreferencesOptions.h"
#include "PreferencesSection.h"

class QButtonGroup;
class QLabel;
class QWidget;

namespace caddora::app {

class PreferencesPathLabel;

// The settings form's "Output" section: where converted files go ("exportLocation") and the
// chosen folder ("exportFolderPath").
class OutputSection : public PreferencesSection
{
    Q_OBJECT
public:
    explicit OutputSection(PreferencesOptions options, QWidget *parent = nullptr);

    // "Choose Folder…": stores the chosen folder; the location choice stays as it is.
    void chooseExportFolder();
    void render();

private:
    PreferencesOptions m_options;
    QButtonGroup *m_choices;
    QWidget *m_folderRow;
    PreferencesPathLabel *m_folder;
    QLabel *m_folderHelp;
    QLabel *m_besideHelp;
};

} // namespace caddora::app
