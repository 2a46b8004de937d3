/*
 * Applies the update check's pure rules. A download link must be an https link to the manifest's
 * own host or to one of the configured download hosts. A sound manifest has a parseable version, a
 * build of at least 1, a 64-digit hexadecimal digest and such a link. isManifestWellFormed ends
 * with isAllowedDownloadURL. judge compares versions through Version's part-by-part ordering and
 * then compares builds.
 */
#include "UpdateRules.h"

#include "UpdateConfig.h"
#include "Version.h"

namespace caddora::update::UpdateRules {

bool isAllowedDownloadURL(const QString &link, const QUrl &manifestURL)
{
    // QUrl lower-cases the scheme, so it is compared in the text as written.
    const QUrl url(link, QUrl::StrictMode);
    // An invalid link, one not written starting "https:", or one with no host, such as
    // "https:/file", is refused before any host is compared.
    if (!url.isValid() || !link.startsWith(QLatin1String("https:")) || url.host().isEmpty())
        return false;
    const QString host = url.host();
    return host == manifestURL.host() || host == QLatin1String(config::downloadHosts[0]) ||
           host == QLatin1String(config::downloadHosts[1]);
}

bool isManifestWellFormed(const UpdateManifest &manifest, const QUrl &manifestURL)
{
    if (!Version::parse(manifest.version) || manifest.build < 1)
        return false;
    if (manifest.sha256.size() != 64)
        return false;
    // Each of the 64 characters must be a hexadecimal digit; upper and lower case letters are both
    // accepted.
    for (const QChar c : manifest.sha256) {
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') ||
                         (c >= u'A' && c <= u'F');
        if (!hex)
            return false;
    }
    return isAllowedDownloadURL(manifest.dmg, manifestURL);
}

std::optional<Offer> judge(const QString &manifestVersion, qint64 manifestBuild,
                           const QString &runningVersion, qint64 runningBuild,
                           bool allowDowngrade)
{
    const std::optional<Version> offered = Version::parse(manifestVersion);
    const std::optional<Version> running = Version::parse(runningVersion);
    if (!offered || !running)
        return std::nullopt;
    // Missing version parts count as 0, so a manifest "1.2" build 5 against a running "1.2.0"
    // build 4 compares equal on version and wins on build: an update.
    if (*offered > *running || (*offered == *running && manifestBuild > runningBuild))
        return Offer{true, false};
    // The same version and build offers nothing.
    if (*offered == *running && manifestBuild == runningBuild)
        return Offer{};
    // What remains is older, such as "1.1" against "1.2", or the same version with a lower build;
    // it is offered as a downgrade only when allowed.
    return allowDowngrade ? Offer{true, true} : Offer{};
}

} // namespace caddora::update::UpdateRules
