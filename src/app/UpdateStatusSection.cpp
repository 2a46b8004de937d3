/*
 * Shows the running version, a one-line update status and a check button. The status text comes
 * only from the updater's phase, through the static statusText, and is refreshed on each changed
 * signal. The button emits sheetRequested before it starts the background check, so the form is
 * asked to show the sheet before the check's phase changes arrive.
 */
#include "UpdateStatusSection.h"

#include "AppVersion.h"
#include "Theme.h"
#include "UpdateManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace caddora::app {

using ui::Caddora;
namespace AppVersion = ui::AppVersion;

using Kind = update::UpdatePhase::Kind;

UpdateStatusSection::UpdateStatusSection(update::UpdateManager &updater, QWidget *parent)
    : PreferencesSection(QStringLiteral("Updates"), parent)
    , m_updater(updater)
    , m_status(text(QString(), 11, Caddora::muted()))
{
    setObjectName(QStringLiteral("updateStatusSection"));
    m_status->setObjectName(QStringLiteral("updateStatus"));
    // At most two lines.
    m_status->setMaximumHeight(m_status->fontMetrics().lineSpacing() * 2);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(text(QStringLiteral("Caddora Desktop ") + AppVersion::versionWithBuild(), 12,
                          Caddora::ink(), true));
    texts->addWidget(m_status);
    QPushButton *check = tintedButton(QStringLiteral("Check for Updates…"), false);
    check->setObjectName(QStringLiteral("checkForUpdates"));
    QHBoxLayout *line = row(8);
    line->addLayout(texts, 1);
    line->addWidget(check);
    body()->addLayout(line);

    connect(check, &QPushButton::clicked, this, &UpdateStatusSection::checkForUpdates);
    connect(&m_updater, &update::UpdateManager::changed, this, &UpdateStatusSection::render);
    render();
}

QString UpdateStatusSection::statusText(const update::UpdatePhase &phase)
{
    switch (phase.kind) {
    case Kind::available:
        return QStringLiteral("Version ") + phase.manifest.version + QStringLiteral(" (build ") +
               QString::number(phase.manifest.build) + QStringLiteral(") is available.");
    case Kind::downloading:
        return QStringLiteral("Downloading the update…");
    case Kind::downloaded:
        return QStringLiteral("Version ") + phase.manifest.version +
               QStringLiteral(" is downloaded and verified.");
    case Kind::error:
        return phase.message;
    case Kind::upToDate:
        return QStringLiteral("You're up to date.");
    // These phases have no status of their own and fall through to the default line after the
    // switch.
    case Kind::idle:
    case Kind::checking:
    case Kind::installing:
        break;
    }
    // Also the text shown before any check has run, when the phase is idle.
    return QStringLiteral("Checks the Caddora VPS for a newer version.");
}

QString UpdateStatusSection::shownStatus() const
{
    return m_status->text();
}

void UpdateStatusSection::checkForUpdates()
{
    // Emitted first, so the sheet is requested before the check begins.
    Q_EMIT sheetRequested();
    m_updater.checkInBackground(false);
}

void UpdateStatusSection::render()
{
    m_status->setText(statusText(m_updater.phase()));
}

} // namespace caddora::app
