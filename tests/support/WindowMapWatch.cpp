/*
 * Opens its own X connection and asks for substructure notifications on the first screen's root,
 * so map events for top-level windows arrive, and interns _NET_WM_PID to learn which process owns
 * a window. mappedBy drains queued events without blocking; a caller can wait on fd() first. grab
 * copies a window's pixels with GetImage. XCB replies and events are malloc'd, so each is released
 * with free.
 */
#include "WindowMapWatch.h"

#include <cstdlib>

namespace caddora::test {

WindowMapWatch::WindowMapWatch(const char *display)
    : m_connection(xcb_connect(display, nullptr))
{
    if (xcb_connection_has_error(m_connection))
        return;
    // Without a window manager every top-level window is mapped straight onto the root.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, root, XCB_CW_EVENT_MASK, &mask);
    // The length excludes the terminating NUL; passing 0 for only_if_exists creates the atom if
    // absent.
    const char name[] = "_NET_WM_PID";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr);
    // Without a reply the atom stays XCB_ATOM_NONE and isValid() answers false.
    if (atom) {
        m_pidAtom = atom->atom;
        std::free(atom);
    }
    xcb_flush(m_connection);
}

WindowMapWatch::~WindowMapWatch()
{
    xcb_disconnect(m_connection);
}

bool WindowMapWatch::isValid() const
{
    return !xcb_connection_has_error(m_connection) && m_pidAtom != XCB_ATOM_NONE;
}

int WindowMapWatch::fd() const
{
    return xcb_get_file_descriptor(m_connection);
}

bool WindowMapWatch::mappedBy(qint64 pid)
{
    bool mapped = false;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        // The top bit marks events sent by SendEvent; masking it treats them alike. Once matched,
        // later events are still drained and dropped.
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY && pid >= 0 && !mapped) {
            const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
            mapped = windowPid(map->window) == pid;
            if (mapped)
                m_mapped = map->window;
        }
        std::free(event);
    }
    return mapped;
}

QImage WindowMapWatch::grab(xcb_window_t window)
{
    xcb_get_geometry_reply_t *geometry =
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
    if (!geometry)
        return {};
    const int width = geometry->width;
    const int height = geometry->height;
    // Only depth 24 is handled; any other depth yields a null image.
    const bool trueColour = geometry->depth == 24;
    std::free(geometry);
    if (!trueColour)
        return {};
    xcb_get_image_reply_t *reply =
        xcb_get_image_reply(m_connection,
                            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                          uint16_t(width), uint16_t(height), ~0u),
                            nullptr);
    if (!reply)
        return {};
    QImage image;
    // Depth 24 comes as 32 bits a pixel, blue first: Qt's RGB32 on a little-endian machine.
    if (xcb_get_image_data_length(reply) == width * height * 4)
        image = QImage(xcb_get_image_data(reply), width, height, width * 4, QImage::Format_RGB32)
                    .copy();
    std::free(reply);
    return image;
}

qint64 WindowMapWatch::windowPid(xcb_window_t window)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    qint64 pid = -1;
    // One 32-bit CARDINAL is expected; a missing property leaves -1, which never equals the
    // non-negative pid mappedBy requires.
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
        pid = *static_cast<const uint32_t *>(xcb_get_property_value(reply));
    std::free(reply);
    return pid;
}

} // namespace caddora::test
