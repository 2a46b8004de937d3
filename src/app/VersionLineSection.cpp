/*
 * Builds a settings section with no title that holds one dim label with the app name and its
 * version and build, set once at construction and never updated.
 */
#include "VersionLineSection.h"

#include "AppVersion.h"
#include "Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace caddora::app {

using ui::Caddora;
namespace AppVersion = ui::AppVersion;

VersionLineSection::VersionLineSection(QWidget *parent)
    : PreferencesSection(QString(), parent)
{
    QLabel *line = text(QStringLiteral("Caddora Desktop ") + AppVersion::versionWithBuild(), 10,
                        Caddora::disabled());
    line->setObjectName(QStringLiteral("versionLine"));
    body()->addWidget(line);
}

} // namespace caddora::app
