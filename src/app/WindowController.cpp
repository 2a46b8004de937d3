#include "WindowController.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>

namespace caddora::app {

WindowController::WindowController(QWidget *content, const QString &title, QSize contentSize)
    : m_window(new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                        Qt::WindowCloseButtonHint))
{
    m_window->setWindowTitle(title);
    // Closing an auxiliary window must not end the application, nor count as its last window.
    m_window->setAttribute(Qt::WA_QuitOnClose, false);
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    m_window->setFixedSize(contentSize);
    // Escape and Ctrl+W close it as they close a dialog; a popup or sheet open over it takes
    // its own keys first.
    auto *close = new QShortcut(m_window);
    close->setKeys({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
    QObject::connect(close, &QShortcut::activated, m_window, &QWidget::close);
    centre();
}

void WindowController::showCentered()
{
    centre();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void WindowController::centre()
{
    const QScreen *screen =
        m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = m_window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    m_window->move(frame.topLeft());
}

} // namespace caddora::app
