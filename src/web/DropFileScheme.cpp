#include "DropFileScheme.h"

#include "WebAddresses.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace caddora::web {

namespace {

const QString filePath = QStringLiteral("/file/");
const QString reportPath = QStringLiteral("/report");

// 128 random bits, as one host label (at most 63 characters).
QString randomToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

// The engine takes a served stream in 64 KiB pieces with a round trip each; a large file goes
// out as a few parts the page fetches side by side. One part per 32 MiB, four at most.
int partCount(qint64 size)
{
    constexpr qint64 partBytes = 32 << 20;
    return int(std::clamp<qint64>(size / partBytes, 1, 4));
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

// A stretch of the file as base64, encoded a chunk at a time as the engine reads: the pages take
// files as base64 text, and encoding here is far quicker than in the page, without holding the
// whole file or its encoding in memory. A stretch that starts on a 3-byte group encodes to the
// matching stretch of the whole file's encoding.
class DropFileScheme::Base64File : public QIODevice
{
public:
    // A multiple of 3, so each chunk encodes without padding except the last.
    static constexpr qint64 chunkBytes = 3 * 256 * 1024;

    Base64File(const QString &path, const DroppedFiles::FileIdentity &identity, qint64 begin,
               qint64 length, QObject *parent)
        : QIODevice(parent)
        , m_path(path)
        , m_identity(identity)
        , m_begin(begin)
        , m_length(length)
    {}

    bool open(OpenMode mode) override
    {
        if (mode != ReadOnly)
            return false;
        const int descriptor = DroppedFiles::openIdentified(m_path, m_identity);
        if (descriptor < 0)
            return false;
        if (!m_file.open(descriptor, ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(descriptor);
            return false;
        }
        return QIODevice::open(ReadOnly | Unbuffered);
    }
    // The rest of the stretch is refused: the engine ends the fetch with an error.
    void withdraw() { m_withdrawn = true; }
    void close() override
    {
        m_file.close();
        m_chunk.clear();
        QIODevice::close();
    }
    qint64 size() const override { return DropFileScheme::base64Length(m_length); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_withdrawn)
            return -1;
        qint64 at = pos();
        qint64 copied = 0;
        while (copied < maxSize && at < size()) {
            if (at < m_chunkStart || at >= m_chunkStart + m_chunk.size()) {
                // Chunks start on 3-byte groups, which encode to 4 characters.
                const qint64 start = at / (chunkBytes / 3 * 4) * chunkBytes;
                if (!m_file.seek(m_begin + start))
                    return copied > 0 ? copied : -1;
                const QByteArray raw = m_file.read(std::min(chunkBytes, m_length - start));
                if (raw.isEmpty())
                    return copied > 0 ? copied : -1;
                m_chunk = raw.toBase64();
                m_chunkStart = start / 3 * 4;
            }
            const qint64 n = std::min(maxSize - copied, m_chunkStart + m_chunk.size() - at);
            std::memcpy(data + copied, m_chunk.constData() + (at - m_chunkStart), size_t(n));
            copied += n;
            at += n;
        }
        return copied;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QFile m_file;
    const QString m_path;
    const DroppedFiles::FileIdentity m_identity;
    qint64 m_begin;
    qint64 m_length;
    QByteArray m_chunk;
    qint64 m_chunkStart = 0;
    bool m_withdrawn = false;
};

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

DropFileScheme::Offer DropFileScheme::offer(const QString &path,
                                            const DroppedFiles::FileIdentity &identity, qint64 size,
                                            const QString &origin)
{
    const QString token = randomToken();
    const int parts = partCount(size);
    Offer offer{token, {}, addressOf(token, reportPath)};
    Pending pending{path, identity, origin, size, QList<bool>(parts, false), {}};
    for (int part = 0; part < parts; ++part)
        offer.fileURLs.append(addressOf(token, filePath + QString::number(part)));
    m_offers.insert(token, std::move(pending));
    return offer;
}

void DropFileScheme::withdraw(const QString &token)
{
    const auto found = m_offers.constFind(token);
    if (found == m_offers.cend())
        return;
    for (const QPointer<Base64File> &stream : found->streams) {
        if (stream)
            stream->withdraw();
    }
    m_offers.erase(found);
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
    if (url.path().startsWith(filePath)) {
        // Each part once, and only the parts there are.
        bool isNumber = false;
        const int part = url.path().mid(filePath.size()).toInt(&isNumber);
        const int parts = int(found->served.size());
        if (!isNumber || part < 0 || part >= parts || found->served.at(part) ||
            url.path() != filePath + QString::number(part)) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        // Parts split the file on 3-byte groups, so their encodings join into the whole one.
        const qint64 groups = (found->size + 2) / 3;
        const qint64 begin = groups * part / parts * 3;
        const qint64 end = std::min(found->size, groups * (part + 1) / parts * 3);
        auto *file = new Base64File(found->path, found->identity, begin, end - begin, job);
        if (!file->open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        found->served[part] = true;
        found->streams.append(file);
        job->reply("text/plain", file);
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
