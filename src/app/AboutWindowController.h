#pragma once

#include "WindowController.h"

namespace caddora::app {

// The one About window of the process.
class AboutWindowController : public WindowController
{
public:
    // Created, with its window, on the first call; kept until the process ends.
    [[nodiscard]] static AboutWindowController &shared();

private:
    AboutWindowController();
};

} // namespace caddora::app
