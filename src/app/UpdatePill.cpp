/*
 * A flat, rounded button that mirrors the updater. render rewrites its label from latestVersion,
 * shows the button only while updateAvailable is true, and runs again on each changed signal. A
 * click asks the updater to show its sheet and then starts a new background check.
 */
#include "UpdatePill.h"

#include "Symbol.h"
#include "Theme.h"
#include "UpdateManager.h"

namespace caddora::app {

using ui::Caddora;

UpdatePill::UpdatePill(update::UpdateManager &updater, QWidget *parent)
    : QPushButton(parent)
    , m_updater(updater)
{
    setObjectName(QStringLiteral("updatePill"));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    // Drawn in the same accent colours as the style sheet below, so the icon blends into the pill.
    setIcon(QIcon(ui::symbolPixmap(ui::Symbol::DownloadCircle, Caddora::accentInk(), 12, ui::SymbolWeight::regular, Caddora::accentSoft())));
    setIconSize(QSize(12, 12));
    QFont bold = font();
    bold.setPixelSize(11);
    bold.setBold(true);
    setFont(bold);
    setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                                 " border-radius: 12px; padding: 6px 12px; }")
                      .arg(Caddora::css(Caddora::accentSoft()), Caddora::css(Caddora::accentInk())));
    // The first name is the inherited clicked signal; the second is the private handler of the
    // same name.
    connect(this, &QPushButton::clicked, this, &UpdatePill::clicked);
    connect(&m_updater, &update::UpdateManager::changed, this, &UpdatePill::render);
    render();
}

void UpdatePill::render()
{
    // For example, latest version "2.4" gives "Update v2.4".
    setText(QStringLiteral("Update v") + m_updater.latestVersion().value_or(QStringLiteral("new")));
    setVisible(m_updater.updateAvailable());
}

void UpdatePill::clicked()
{
    m_updater.setShowSheet(true);
    m_updater.checkInBackground(false);
}

} // namespace caddora::app
