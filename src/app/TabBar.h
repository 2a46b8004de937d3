#pragma once

#include "AppTab.h"

#include <QHash>
#include <QWidget>

class QPushButton;

namespace caddora::core {
class SessionStore;
}

namespace caddora::ui {
class ElidedLabel;
} // namespace caddora::ui

namespace caddora::app {

class ConnectionPill;
class UpdatePill;

// The top row of the main window: one button per tab, the build tag with the application's
// and the service's build, and the connection pill. The tab buttons, "Sign out" and the update
// pill are always whole; when the row is short of space the build tag is shortened first, then
// the connection text, then the usage pending, each with "…" and its full text as tooltip.
class TabBar : public QWidget
{
    Q_OBJECT
public:
    explicit TabBar(core::SessionStore &store, QWidget *parent = nullptr);

    void setSelected(AppTab tab);
    // Shows "· SERVER <build>" beside the application's build from now on.
    void setServerBuild(const QString &build);

    [[nodiscard]] QPushButton *tabButton(AppTab tab) const { return m_buttons.value(tab); }
    [[nodiscard]] ConnectionPill *connectionPill() const { return m_pill; }
    [[nodiscard]] UpdatePill *updatePill() const { return m_updatePill; }
    // The build tag's texts as shown, joined by blanks.
    [[nodiscard]] QString buildTagText() const;

Q_SIGNALS:
    void tabClicked(AppTab tab);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void shareWidth();

    QHash<AppTab, QPushButton *> m_buttons;
    ui::ElidedLabel *m_buildTag;
    ConnectionPill *m_pill;
    UpdatePill *m_updatePill;
};

} // namespace caddora::app
