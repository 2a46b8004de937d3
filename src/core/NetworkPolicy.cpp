/*
 * Sets up requests so redirects stay within the origin and cookies are never loaded or saved.
 * Replies can also be capped in size. The cap is kept as properties on the reply, so
 * throwIfRefused can later turn an abort or a refused redirect into a NetworkError with a readable
 * message.
 */
#include "NetworkPolicy.h"

#include "NetworkError.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace caddora::core::NetworkPolicy {

namespace {

// Kept on the reply itself so any client can ask after the fact, whoever made the reply.
constexpr const char *limitProperty = "caddoraReplyLimit";
// Set once the cap has fired; throwIfRefused reads it.
constexpr const char *overLimitProperty = "caddoraReplyOverLimit";

// Keeps scheme, host and port only. User info is dropped, so credentials never appear in error
// messages.
QString originOf(const QUrl &url)
{
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                        QUrl::RemoveUserInfo)
        .toString();
}

} // namespace

void apply(QNetworkRequest &request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
}

void limitSize(QNetworkReply *reply, qint64 maxBytes)
{
    reply->setProperty(limitProperty, maxBytes);
    // Using the reply as the context object ends the connection together with the reply.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, maxBytes](qint64 received, qint64 total) {
                         // An unknown total arrives as -1 and passes; then only the received count
                         // can trip the cap.
                         if (received <= maxBytes && total <= maxBytes)
                             return;
                         // Aborts only once, even if progress is reported again after the abort.
                         if (reply->property(overLimitProperty).toBool())
                             return;
                         reply->setProperty(overLimitProperty, true);
                         reply->abort();
                     });
}

void throwIfRefused(const QNetworkReply &reply)
{
    // Checked before the redirect case, so an aborted oversized reply reports its size rather than
    // a cancellation.
    if (reply.property(overLimitProperty).toBool()) {
        const qint64 limit = reply.property(limitProperty).toLongLong();
        throw NetworkError(QNetworkReply::UnknownContentError,
                           QStringLiteral("The answer from ") + originOf(reply.url()) +
                               QStringLiteral(" is larger than ") + sizeText(limit) +
                               QStringLiteral(" and was not read."));
    }
    // This is the error this code treats as a refused cross-origin redirect under
    // SameOriginRedirectPolicy.
    if (reply.error() == QNetworkReply::InsecureRedirectError) {
        const QUrl target = reply.attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        const QString where =
            target.isEmpty() ? QString() : QStringLiteral(" (") + originOf(target) + u')';
        throw NetworkError(reply.error(),
                           QStringLiteral("Redirect to another origin refused") + where +
                               QStringLiteral(": requests stay with ") + originOf(reply.url()) +
                               u'.');
    }
}

QString sizeText(qint64 bytes)
{
    // Uses the largest unit that divides evenly: 4194304 gives "4 MiB", 65536 gives "64 KiB", and
    // 1536 gives "1536 bytes".
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return QString::number(bytes / (1024 * 1024)) + QStringLiteral(" MiB");
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QString::number(bytes / 1024) + QStringLiteral(" KiB");
    return QString::number(bytes) + QStringLiteral(" bytes");
}

} // namespace caddora::core::NetworkPolicy
