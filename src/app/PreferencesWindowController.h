#pragma once

#include "WindowController.h"

namespace caddora::app {

// The one Settings window of the process, hosting the settings form.
class PreferencesWindowController : public WindowController
{
public:
    // Created, with its window, on the first call; kept until the process ends.
    [[nodiscard]] static PreferencesWindowController &shared();

private:
    PreferencesWindowController();
};

} // namespace caddora::app
