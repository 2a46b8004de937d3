#pragma once

#include "PreferencesOptions.h"
#include "PreferencesSection.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace caddora::app {

class DetectedVersion;
class PreferencesPathLabel;

// The settings form's "Conversion tools" section: the ffmpeg that will run with its detected
// version, and the user's override path ("ffmpegPathOverride", written at each edit).
class ToolsSection : public PreferencesSection
{
    Q_OBJECT
public:
    ToolsSection(PreferencesOptions options, const DetectedVersion &version,
                 QWidget *parent = nullptr);

    // "Choose…": puts the chosen file's path into the override; the file is not checked here.
    void chooseFFmpeg();
    void render();

Q_SIGNALS:
    // "Install FFmpeg…".
    void installRequested();

private:
    PreferencesOptions m_options;
    const DetectedVersion &m_version;
    PreferencesPathLabel *m_binary;
    QPushButton *m_install;
    QLabel *m_versionText;
    QLineEdit *m_override;
};

} // namespace caddora::app
