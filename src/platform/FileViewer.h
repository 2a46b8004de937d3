#pragma once

#include <QString>

namespace caddora::platform::FileViewer {

// Shows the file selected in the desktop's file manager (the freedesktop FileManager1
// service); where there is none, opens the folder that holds it. Returns at once.
void reveal(const QString &path);

} // namespace caddora::platform::FileViewer
