#pragma once

#include "UpdateManifest.h"

#include <QString>
#include <QUrl>

namespace caddora::update {

// The pure rules of the update check: which links may be downloaded, which manifests are
// sound, and what a manifest offers against the running version.
namespace UpdateRules {

// A link that parses, whose scheme is "https" as written, with a host equal to the manifest
// address's host or one of the two download hosts.
[[nodiscard]] bool isAllowedDownloadURL(const QString &link, const QUrl &manifestURL);
// A readable version, a build of 1 or more, 64 hexadecimal digits and an allowed link.
[[nodiscard]] bool isManifestWellFormed(const UpdateManifest &manifest, const QUrl &manifestURL);

struct Offer
{
    bool available = false;
    bool downgrade = false;
    friend bool operator==(const Offer &, const Offer &) = default;
};
// What a manifest of this version and build offers to a running version and build; nothing
// when either version text is unreadable. Older builds are offered only when allowDowngrade.
[[nodiscard]] std::optional<Offer> judge(const QString &manifestVersion, qint64 manifestBuild,
                                         const QString &runningVersion, qint64 runningBuild,
                                         bool allowDowngrade);

} // namespace UpdateRules

} // namespace caddora::update
