/*
 * Provides the single About window by handing a new About view, its title and a 340 × 300 size to
 * the window-controller base.
 */
#include "AboutWindowController.h"

#include "AboutView.h"

namespace caddora::app {

AboutWindowController &AboutWindowController::shared()
{
    static auto *instance = new AboutWindowController; // never destroyed, like its window
    return *instance;
}

AboutWindowController::AboutWindowController()
    : WindowController(new AboutView, QStringLiteral("About Caddora Desktop"), QSize(340, 300))
{}

} // namespace caddora::app
