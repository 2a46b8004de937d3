#pragma once

#include <QSize>
#include <QString>

class QWidget;

namespace caddora::app {

// Owns one auxiliary window (titled, closable, fixed size) that is hidden, never destroyed, when
// the user closes it, so the next show brings back the same window with the same content.
class WindowController
{
public:
    WindowController(const WindowController &) = delete;
    WindowController &operator=(const WindowController &) = delete;

    [[nodiscard]] QWidget *window() const { return m_window; }

    // Centres the window on its screen (also after the user moved it), shows it in front as the
    // active window.
    void showCentered();

protected:
    WindowController(QWidget *content, const QString &title, QSize contentSize);
    ~WindowController() = default;

private:
    void centre();

    QWidget *m_window;
};

} // namespace caddora::app
