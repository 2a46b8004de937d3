/*
 * Reads the version and build number from build constants; versionWithBuild joins them, so
 * "1.2.74" and 82 give "1.2.74 (82)".
 */
#include "AppVersion.h"

#include "BuildConfig.h"

namespace caddora::ui::AppVersion {

QString version()
{
    return QString::fromUtf8(caddora::build::appVersion);
}

int build()
{
    return caddora::build::appBuild;
}

QString versionWithBuild()
{
    return version() + QStringLiteral(" (") + QString::number(build()) + u')';
}

} // namespace caddora::ui::AppVersion
