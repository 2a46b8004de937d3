#pragma once

#include "PreferencesSection.h"
#include "UpdateChannel.h"

class QCheckBox;
class QLabel;
class QRadioButton;

namespace caddora::update {
class UpdateManager;
}

namespace caddora::app {

// The settings form's first "Updates" section: the update channel and whether Beta builds
// install themselves. Choosing a channel stores it, sets the automatic installation to match
// and tells the updater, which then checks the new channel.
class UpdateChannelSection : public PreferencesSection
{
    Q_OBJECT
public:
    explicit UpdateChannelSection(update::UpdateManager &updater, QWidget *parent = nullptr);

    // What choosing a channel does; choosing the current one does nothing at all.
    void setChannel(update::UpdateChannel channel);
    void setAutoInstall(bool on);
    // The help text for the current settings.
    [[nodiscard]] QString helpText() const;
    [[nodiscard]] QCheckBox *autoInstallSwitch() const { return m_autoInstall; }
    void render();

private:
    update::UpdateManager &m_updater;
    QRadioButton *m_normal;
    QRadioButton *m_beta;
    QCheckBox *m_autoInstall;
    QLabel *m_help;
};

} // namespace caddora::app
