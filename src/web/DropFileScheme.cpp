#include "DropFileScheme.h"

#include "WebAddresses.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace caddora::web {

namespace {

const QString filePath = QStringLiteral("/file");
const QString reportPath = QStringLiteral("/report");

// 128 random bits, as one host label (at most 63 characters).
QString randomToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

QUrl addressOf(const QString &token, const QString &path)
{
    QUrl url;
    url.setScheme(QString::fromLatin1(DropFileScheme::schemeName));
    url.setHost(token);
    url.setPath(path);
    return url;
}

} // namespace

void DropFileScheme::registerScheme()
{
    QWebEngineUrlScheme scheme(schemeName);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Fetched from the service's pages by our own helper, whatever the page's own policy.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                    QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    QWebEngineUrlScheme::registerScheme(scheme);
}

DropFileScheme &DropFileScheme::of(QWebEngineProfile &profile)
{
    const QByteArray name(schemeName);
    if (auto *installed = const_cast<DropFileScheme *>(
            qobject_cast<const DropFileScheme *>(profile.urlSchemeHandler(name))))
        return *installed;
    auto *handler = new DropFileScheme(&profile);
    profile.installUrlSchemeHandler(name, handler);
    return *handler;
}

DropFileScheme::Offer DropFileScheme::offer(const QString &path, const QString &origin)
{
    const QString token = randomToken();
    m_offers.insert(token, Pending{path, origin});
    return Offer{token, addressOf(token, filePath), addressOf(token, reportPath)};
}

void DropFileScheme::withdraw(const QString &token)
{
    m_offers.remove(token);
}

void DropFileScheme::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    const QString token = url.host();
    const auto found = m_offers.find(token);
    // Only the page the files were offered to may ask, and only with the token it was given.
    if (found == m_offers.end() || job->requestMethod() != "GET" ||
        WebAddresses::serviceOriginText(job->initiator()) != found->origin) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    if (url.path() == filePath) {
        auto *file = new QFile(found->path, job);
        if (found->served || !file->open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        found->served = true;
        job->reply("application/octet-stream", file);
    } else if (url.path() == reportPath) {
        const QUrlQuery query(url);
        QString error;
        if (!query.hasQueryItem(QStringLiteral("ok"))) {
            error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
            if (error.isEmpty())
                error = QStringLiteral("the page gave no reason");
        }
        m_offers.erase(found);
        auto *empty = new QBuffer(job);
        empty->open(QIODevice::ReadOnly);
        job->reply("text/plain", empty);
        Q_EMIT reported(token, error);
    } else {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    }
}

} // namespace caddora::web
