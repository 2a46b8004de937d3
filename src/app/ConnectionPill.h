#pragma once

#include "ConnectionState.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

class QLabel;
class QPushButton;

namespace caddora::core {
class SessionStore;
}

namespace caddora::ui {
class BusyIndicator;
class ElidedLabel;
} // namespace caddora::ui

namespace caddora::app {

class SignInPopover;

// The tab bar's sign-in state: a pill showing the session store's state and the usage reports
// still waiting, which opens the sign-in popover while not connected, and the "Sign out"
// button while connected.
class ConnectionPill : public QWidget
{
    Q_OBJECT
public:
    explicit ConnectionPill(core::SessionStore &store, QWidget *parent = nullptr);

    // Whether the sign-in popover is open.
    [[nodiscard]] bool showSignIn() const;
    [[nodiscard]] SignInPopover *popover() const { return m_popover; }
    // The pill's two texts, which the tab bar shortens when it is short of space.
    [[nodiscard]] ui::ElidedLabel *connectionText() const { return m_text; }
    [[nodiscard]] ui::ElidedLabel *pendingText() const { return m_pending; }

    // The pill's text for a state ("Connected — <first 8 characters of the client id>", …).
    [[nodiscard]] static QString stateText(const core::ConnectionState &state);
    // "· <n> usage pending", or empty text for 0.
    [[nodiscard]] static QString pendingText(qint64 pendingUsageCount);

private:
    void render();
    void togglePopover();
    void placePopover();
    QCoro::Task<> signIn();
    QCoro::Task<> signOut();

    QPointer<core::SessionStore> m_store;
    QPushButton *m_pill;
    QLabel *m_dot;
    ui::BusyIndicator *m_spinner;
    ui::ElidedLabel *m_text;
    ui::ElidedLabel *m_pending;
    QPushButton *m_signOut;
    SignInPopover *m_popover;
};

} // namespace caddora::app
