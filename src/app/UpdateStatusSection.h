#pragma once

#include "PreferencesSection.h"
#include "UpdatePhase.h"

class QLabel;

namespace caddora::update {
class UpdateManager;
}

namespace caddora::app {

// The settings form's second "Updates" section: the running version, the update state in a
// line and "Check for Updates…", which asks the form to show the update sheet and then checks.
class UpdateStatusSection : public PreferencesSection
{
    Q_OBJECT
public:
    explicit UpdateStatusSection(update::UpdateManager &updater, QWidget *parent = nullptr);

    // The state line for a phase.
    [[nodiscard]] static QString statusText(const update::UpdatePhase &phase);
    [[nodiscard]] QString shownStatus() const;
    // "Check for Updates…"
    void checkForUpdates();

Q_SIGNALS:
    // The form shows the update sheet.
    void sheetRequested();

private:
    void render();

    update::UpdateManager &m_updater;
    QLabel *m_status;
};

} // namespace caddora::app
