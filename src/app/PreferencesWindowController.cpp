/*
 * Keeps one Settings window controller for the process, built on the first shared() call around a
 * new PreferencesView sized 600×420.
 */
#include "PreferencesWindowController.h"

#include "PreferencesView.h"

namespace caddora::app {

PreferencesWindowController &PreferencesWindowController::shared()
{
    static auto *instance = new PreferencesWindowController; // never destroyed, like its window
    return *instance;
}

PreferencesWindowController::PreferencesWindowController()
    : WindowController(new PreferencesView, QStringLiteral("Caddora Desktop Settings"),
                       QSize(600, 420))
{}

} // namespace caddora::app
