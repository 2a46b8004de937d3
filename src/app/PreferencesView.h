#pragma once

#include "PreferencesOptions.h"
#include "UpdateSheet.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace caddora::convert_tab {
class FFmpegInstallSheet;
}

namespace caddora::app {

class AccountSection;
class DetectedVersion;
class DiagnosticsSection;
class FFmpegNoticeSection;
class OutputSection;
class ToolsSection;
class UpdateChannelSection;
class UpdateStatusSection;

// The settings form of the Settings window: one scrolling column of sections over the stored
// settings. Each time it is shown it reads the stored client key and probes the effective
// ffmpeg; a change of the ffmpeg override is probed again once typing pauses.
class PreferencesView : public QWidget
{
    Q_OBJECT
public:
    using Options = PreferencesOptions;

    explicit PreferencesView(QWidget *parent = nullptr);
    explicit PreferencesView(Options options, QWidget *parent = nullptr);

    [[nodiscard]] FFmpegNoticeSection &ffmpegNotice() const { return *m_notice; }
    [[nodiscard]] AccountSection &account() const { return *m_account; }
    [[nodiscard]] ToolsSection &tools() const { return *m_tools; }
    [[nodiscard]] OutputSection &output() const { return *m_output; }
    [[nodiscard]] DiagnosticsSection &diagnostics() const { return *m_diagnostics; }
    [[nodiscard]] UpdateChannelSection &updateChannel() const { return *m_updateChannel; }
    [[nodiscard]] UpdateStatusSection &updateStatus() const { return *m_updateStatus; }
    // The update sheet shown over the Settings window, if any.
    [[nodiscard]] UpdateSheet *updateSheet() const { return m_updateSheet; }

    [[nodiscard]] const std::optional<QString> &detectedVersion() const;
    [[nodiscard]] const DetectedVersion &versionProbe() const { return *m_version; }
    // Whether the ffmpeg install sheet is shown.
    [[nodiscard]] bool showInstallSheet() const;
    [[nodiscard]] convert_tab::FFmpegInstallSheet *installSheet() const;

    // Probes the effective ffmpeg again; the newest probe's answer is the one shown.
    void refreshVersion();
    // Shows the ffmpeg install sheet over the Settings window.
    void presentInstallSheet();
    // Shows the update sheet over the Settings window.
    void presentUpdateSheet();

protected:
    void showEvent(QShowEvent *event) override;

private:
    [[nodiscard]] QWidget *buildForm();
    void render();

    Options m_options;
    DetectedVersion *m_version;
    FFmpegNoticeSection *m_notice;
    AccountSection *m_account;
    ToolsSection *m_tools;
    OutputSection *m_output;
    DiagnosticsSection *m_diagnostics;
    UpdateChannelSection *m_updateChannel;
    UpdateStatusSection *m_updateStatus;
    QPointer<UpdateSheet> m_updateSheet;
    QPointer<convert_tab::FFmpegInstallSheet> m_installSheet;
};

} // namespace caddora::app
