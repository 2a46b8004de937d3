/*
 * Resolves the addresses the web tabs load and compare against: the public host from the build
 * settings, the origin text used to match a page's claimed origin, the Correction page under the
 * API base, and the Cinema page taken from a user setting or the public host.
 */
#include "WebAddresses.h"

#include "APIClient.h"
#include "BuildConfig.h"
#include "DiagnosticsLogger.h"
#include "UserDefaults.h"

namespace caddora::web::WebAddresses {

QString servicePublicHost()
{
    return QString::fromUtf8(build::servicePublicHost);
}

QString serviceOriginText(const QUrl &base)
{
    QString text = base.scheme().isEmpty() ? QStringLiteral("https") : base.scheme();
    text += QStringLiteral("://") + base.host();
    if (base.port() != -1)
        text += u':' + QString::number(base.port());
    return text;
}

QUrl correctionPageURL()
{
    return core::APIClient::joinedURL(core::APIClient::baseURL(), QStringLiteral("correction"));
}

std::optional<QUrl> cinemaPageURL()
{
    const std::optional<QString> text =
        core::UserDefaults::standard().string(QStringLiteral("cinemaURL"));
    if (text && !text->isEmpty()) {
        if (const std::optional<QUrl> url = core::APIClient::acceptedBaseURL(*text))
            return url;
        core::DiagnosticsLogger::shared().log(
            QStringLiteral("web"),
            QStringLiteral("cinemaURL ignored: only https, or http on loopback, is accepted"));
    }
    const QUrl builtIn = core::APIClient::joinedURL(
        QUrl(QStringLiteral("https://") + servicePublicHost()), QStringLiteral("cinema"));
    // An empty or unreadable public host gives an invalid or hostless URL, so none is returned
    // instead of a page address.
    if (!builtIn.isValid() || builtIn.host().isEmpty())
        return std::nullopt;
    return builtIn;
}

} // namespace caddora::web::WebAddresses
