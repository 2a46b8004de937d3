#pragma once

#include <QImage>
#include <QtGlobal>

#include <xcb/xcb.h>

namespace caddora::test {

// Watches an X display for top-level windows being mapped, telling them apart by the process
// that made them (_NET_WM_PID): what a user sees as "the window has appeared".
class WindowMapWatch
{
public:
    // The display named by DISPLAY when empty.
    explicit WindowMapWatch(const char *display = nullptr);
    ~WindowMapWatch();
    WindowMapWatch(const WindowMapWatch &) = delete;
    WindowMapWatch &operator=(const WindowMapWatch &) = delete;

    [[nodiscard]] bool isValid() const;
    // Readable whenever events have arrived.
    [[nodiscard]] int fd() const;

    // Whether a window of the process was mapped since the last call (any negative pid: none;
    // the call then only forgets what arrived).
    [[nodiscard]] bool mappedBy(qint64 pid);
    // The window of the last call that answered true.
    [[nodiscard]] xcb_window_t mapped() const { return m_mapped; }
    // What the window shows now, as a user would see it; null when it cannot be read.
    [[nodiscard]] QImage grab(xcb_window_t window);

private:
    [[nodiscard]] qint64 windowPid(xcb_window_t window);

    xcb_connection_t *m_connection;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
    xcb_window_t m_mapped = XCB_WINDOW_NONE;
};

} // namespace caddora::test
