#pragma once

#include "ConnectionState.h"

#include <QFrame>

class QLabel;
class QLineEdit;
class QPushButton;

namespace caddora::ui {
class BusyIndicator;
} // namespace caddora::ui

namespace caddora::app {

// The sign-in popover under the connection pill: a masked client-key field, the message of a
// failed sign-in and the "Connect" button. It closes itself when the user clicks elsewhere.
class SignInPopover : public QFrame
{
    Q_OBJECT
public:
    explicit SignInPopover(QWidget *parent = nullptr);

    [[nodiscard]] QString key() const;
    void clearKey();
    // Shows the failure message and the busy state of the session store's state.
    void render(const core::ConnectionState &state);

Q_SIGNALS:
    // Return in the key field or a click on "Connect".
    void submitted();

private:
    QLineEdit *m_key;
    QLabel *m_message;
    QPushButton *m_connect;
    ui::BusyIndicator *m_spinner;
};

} // namespace caddora::app
