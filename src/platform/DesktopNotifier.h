#pragma once

#include <QString>

namespace caddora::platform {

// One notification for the user, shown at once.
struct DesktopNotification
{
    QString identifier; // ours, to tell notifications apart in logs and tests
    QString title;
    QString body;
};

// Shows desktop notifications. The application neither asks for permission nor waits for the
// answer: where the desktop shows none, nothing is shown.
class DesktopNotifier
{
public:
    virtual ~DesktopNotifier() = default;
    virtual void post(const DesktopNotification &notification) = 0;

    // The desktop's notification service unless a test has set another.
    static DesktopNotifier &shared();
    // Tests put a fake in place; nullptr restores the desktop's.
    static void setShared(DesktopNotifier *notifier);
};

// Over the freedesktop notification service on the session bus; the service gives each
// notification its own number, which is not needed.
class FreedesktopNotifier : public DesktopNotifier
{
public:
    void post(const DesktopNotification &notification) override;
};

} // namespace caddora::platform
