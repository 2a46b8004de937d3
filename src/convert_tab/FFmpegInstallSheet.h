#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;

namespace caddora::ui {
class BusyIndicator;
class ElidedLabel;
} // namespace caddora::ui

namespace caddora::convert {
class FFmpegInstaller;
}

namespace caddora::convert_tab {

// The modal sheet through which the user gets an ffmpeg: the verified download, a binary chosen
// on disk, or the system's package. A view over FFmpegInstaller; it calls onInstalled (when given)
// once with the installed binary and closes itself at the same moment. Views that look ffmpeg up
// learn of the installation from FFmpegAdoptions.
class FFmpegInstallSheet : public QDialog
{
    Q_OBJECT
public:
    using InstalledCallback = std::function<void(const QString &)>;

    explicit FFmpegInstallSheet(InstalledCallback onInstalled = {}, QWidget *parent = nullptr);

    [[nodiscard]] convert::FFmpegInstaller &installer() const { return *m_installer; }

    // "Install FFmpeg".
    void installRecommended();
    // "Use…": asks for a binary, then adopts it.
    void pickExisting();
    // "Use…" once chosen, and "Add System FFmpeg".
    void adopt(const QString &binary);
    // "Cancel" (and Escape): stops the running task and closes the sheet in any phase.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildContent();
    QWidget *buildButtons();
    void render();
    void installed(const QString &binary);

    convert::FFmpegInstaller *m_installer = nullptr;
    InstalledCallback m_onInstalled;
    QWidget *m_busyRow = nullptr;
    ui::BusyIndicator *m_busy = nullptr;
    ui::ElidedLabel *m_busyLabel = nullptr;
    QLabel *m_failure = nullptr;
    QPushButton *m_install = nullptr;
    QPushButton *m_use = nullptr;
    QPushButton *m_system = nullptr; // only when the system has an ffmpeg
    QPushButton *m_cancel = nullptr;
};

} // namespace caddora::convert_tab
