#pragma once

#include <QPushButton>

namespace caddora::update {
class UpdateManager;
}

namespace caddora::app {

// The tab bar's update pill: present while the updater has an update to offer, "Update
// v<latest version>" ("new" when the version is unknown). A click opens the update sheet at once
// and then checks again.
class UpdatePill : public QPushButton
{
    Q_OBJECT
public:
    explicit UpdatePill(update::UpdateManager &updater, QWidget *parent = nullptr);

private:
    void render();
    void clicked();

    update::UpdateManager &m_updater;
};

} // namespace caddora::app
