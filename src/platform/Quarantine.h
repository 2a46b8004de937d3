#pragma once

#include <QString>

namespace caddora::platform {

// Clears the download quarantine mark of a file so that it may run. Linux keeps no such mark on
// downloaded files, so there is nothing to clear: this does nothing and never fails.
void clearQuarantine(const QString &path);

} // namespace caddora::platform
