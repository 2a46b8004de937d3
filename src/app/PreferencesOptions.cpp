/*
 * Fills in the real desktop behaviour for each PreferencesOptions member left empty, so callers
 * such as tests set only what they replace.
 */
#include "PreferencesOptions.h"

#include "Preferences.h"
#include "StandardOutput.h"

#include <QDesktopServices>
#include <QFileDialog>

namespace caddora::app {

namespace {

std::optional<QString> runModally(QFileDialog &panel)
{
    // A cancelled dialog and an accepted one with no selection both give none; otherwise the
    // answer is the first selected path.
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return std::nullopt;
    return panel.selectedFiles().constFirst();
}

// Without a file manager the request simply fails; there is nothing to tell the user.
void openInFileManager(const QUrl &folder)
{
    (void)QDesktopServices::openUrl(folder);
}

} // namespace

PreferencesOptions PreferencesOptions::withDefaults() const
{
    // Works on a copy, so members already set and versionProbePause pass through unchanged.
    PreferencesOptions options = *this;
    if (!options.runPanel)
        options.runPanel = &runModally;
    if (!options.openUrl)
        options.openUrl = &openInFileManager;
    if (!options.printLine)
        options.printLine = &core::StandardOutput::printLine;
    if (!options.effectiveFFmpeg)
        options.effectiveFFmpeg = &convert::Preferences::effectiveFFmpeg;
    return options;
}

} // namespace caddora::app
