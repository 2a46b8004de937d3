#pragma once

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QFileDialog;

namespace caddora::app {

// What the settings form asks of the desktop and of the ffmpeg lookup; tests replace them.
struct PreferencesOptions
{
    // Runs a prepared open or save panel modally; the chosen path, or none when cancelled.
    std::function<std::optional<QString>(QFileDialog &panel)> runPanel;
    // Shows a folder in the desktop's file manager.
    std::function<void(const QUrl &folder)> openUrl;
    // One line on standard output.
    std::function<void(const QString &line)> printLine;
    // The ffmpeg that will run, or none.
    std::function<std::optional<QString>()> effectiveFFmpeg;
    // How long typing in the ffmpeg path must pause before the path is probed.
    std::chrono::milliseconds versionProbePause{400};

    // These options with every empty member replaced by the application's own behaviour.
    [[nodiscard]] PreferencesOptions withDefaults() const;
};

} // namespace caddora::app
