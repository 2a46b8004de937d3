/*
 * Carries the updater's HTTP GETs through the shared network manager, all built by request().
 * fetchManifest waits for a size-capped body and decodes it. download streams the body to disk
 * through ArchiveFile as readyRead fires. A write error is caught inside the slot and the reply is
 * aborted, so the coroutine rethrows the error once the reply finishes. Both fetches log the call;
 * sha256 hashes a finished file in chunks so an archive is never held in memory whole.
 */
#include "ReplyPointer.h"
#include "UpdateDownload.h"

#include "APIClient.h"
#include "CaddoraError.h"
#include "DiagnosticsLogger.h"
#include "FileError.h"
#include "NetworkError.h"
#include "NetworkPolicy.h"
#include "TemporaryRecord.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUuid>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>

namespace caddora::update::UpdateDownload {

namespace {

constexpr int idleTimeoutMs = 60 * 1000;
constexpr qint64 digestChunk = 1024 * 1024;

using ReplyPointer = core::ReplyPointer;

// Read once: the variable belongs to the environment the application was started in.
const QList<QSslCertificate> &developmentAuthorities()
{
    // The lambda runs only on the first call. An unset or empty variable gives an empty list,
    // which leaves every request with the default SSL configuration.
    static const QList<QSslCertificate> certificates = [] {
        const QString path = qEnvironmentVariable(developmentCAVariable);
        if (path.isEmpty())
            return QList<QSslCertificate>();
        return QSslCertificate::fromPath(path, QSsl::Pem);
    }();
    return certificates;
}

// Connection and proxy failures: the answer, if one began, did not arrive in full.
bool isTransportError(const QNetworkReply &reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An error with no HTTP status, or one below ContentAccessDenied in QNetworkReply's enum
    // (connection, proxy, timeout, cancel), counts as transport. An HTTP error such as 404 does
    // not, and is left to the callers' status checks.
    return reply.error() != QNetworkReply::NoError &&
           (!status.isValid() || reply.error() < QNetworkReply::ContentAccessDenied);
}

void logCall(const QUrl &url, const QNetworkReply &reply, const QElapsedTimer &timer)
{
    // Only the URL path is logged, not the query. A transport failure logs its error string;
    // anything else logs status and elapsed time, such as "GET /m -> 200 in 412ms".
    const QString call = QStringLiteral("GET ") + url.path();
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    core::DiagnosticsLogger::shared().log(
        QStringLiteral("api"),
        isTransportError(reply)
            ? call + QStringLiteral(" ERROR ") + reply.errorString()
            : QStringLiteral("%1 -> %2 in %3ms")
                  .arg(call, status.toString(), QString::number(timer.elapsed())));
}

// The body written to its file in blocks of blockSize, cut at the same byte counts whatever
// sizes the network hands over.
class ArchiveFile
{
public:
    // The path is only stored; open creates the file once the head has given the length.
    ArchiveFile(QString path, std::function<void(double)> progress)
        : m_file(std::move(path))
        , m_progress(std::move(progress))
    {
        m_buffer.reserve(blockSize);
    }

    [[nodiscard]] bool isOpen() const { return m_file.isOpen(); }
    [[nodiscard]] QString path() const { return m_file.fileName(); }

    // An expected length of 0 means unknown, and it turns off progress reports.
    void open(qint64 expected)
    {
        m_expected = expected;
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw core::FileError::from(m_file);
    }

    // With blockSize 262144 and an empty buffer, a 300000-byte delivery fills one block, writes
    // it, and leaves 37856 bytes buffered. Each pass copies at most the room left, so no write
    // exceeds blockSize.
    void take(const QByteArray &data)
    {
        qsizetype at = 0;
        while (at < data.size()) {
            const qsizetype room = qsizetype(blockSize) - m_buffer.size();
            const qsizetype n = std::min(room, data.size() - at);
            m_buffer.append(data.constData() + at, n);
            at += n;
            m_received += n;
            if (m_buffer.size() >= blockSize)
                flush();
        }
    }

    // Writes the last, shorter block. Reports 1.0 whenever a length was known, even if fewer bytes
    // arrived.
    void finish()
    {
        if (!m_buffer.isEmpty())
            flush();
        if (m_expected > 0)
            m_progress(1.0);
    }

private:
    void flush()
    {
        // A short write throws with the buffer still full. Progress is capped, so 524288 bytes
        // received of a stated 500000 reports 1.0.
        if (m_file.write(m_buffer) != m_buffer.size())
            throw core::FileError::from(m_file);
        m_buffer.clear();
        if (m_expected > 0)
            m_progress(std::min(1.0, double(m_received) / double(m_expected)));
    }

    QFile m_file;
    std::function<void(double)> m_progress;
    QByteArray m_buffer;
    qint64 m_expected = 0;
    qint64 m_received = 0;
};

// A missing, unparsable, zero or negative Content-Length gives 0.
qint64 expectedLength(const QNetworkReply &reply)
{
    bool ok = false;
    const qint64 length = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    return ok && length > 0 ? length : 0;
}

} // namespace

QNetworkRequest request(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(idleTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    core::NetworkPolicy::apply(request);
    // Only a non-empty authority list gives the request its own SSL configuration: the defaults
    // plus those certificates.
    if (!developmentAuthorities().isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(developmentAuthorities());
        request.setSslConfiguration(ssl);
    }
    return request;
}

QCoro::Task<UpdateManifest> fetchManifest(QUrl url)
{
    QElapsedTimer timer;
    timer.start();
    ReplyPointer reply(core::APIClient::networkManager().get(request(url)));
    QNetworkReply *raw = reply.get();
    core::NetworkPolicy::limitSize(raw, maxManifestBytes);
    co_await qCoro(raw).waitForFinished();
    // Logged before any check, so failed calls are logged too.
    logCall(url, *reply, timer);
    core::NetworkPolicy::throwIfRefused(*reply);
    if (isTransportError(*reply))
        throw core::NetworkError(reply->error(), reply->errorString());
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Any status other than 200, including other 2xx codes, throws before the body is read.
    if (!status.isValid() || status.toInt() != 200)
        throw core::CaddoraError(3, QStringLiteral("The update server is unavailable."));
    co_return UpdateManifest::decode(reply->readAll());
}

QCoro::Task<QString> download(QUrl url, std::function<void(double)> progress)
{
    QElapsedTimer timer;
    timer.start();
    const QString path = QDir::tempPath() + QStringLiteral("/caddora-update-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                         QStringLiteral(".tar.gz");
    // Recorded for good: a kill mid-way, or a run that ends without installing, leaves it for
    // the next start to sweep.
    core::TemporaryRecord::add(path);
    // The file and failure live in the coroutine frame, so the lambda's references to them stay
    // valid across the await.
    ArchiveFile file(path, std::move(progress));
    std::exception_ptr failure;
    ReplyPointer reply(core::APIClient::networkManager().get(request(url)));
    QNetworkReply *raw = reply.get();
    core::NetworkPolicy::limitSize(raw, maxArchiveBytes);
    // The head arrives first; the file is made once it has.
    const auto takeAvailable = [raw, &file, &failure] {
        // Once a failure is stored, later deliveries are ignored and the first error is kept.
        if (failure)
            return;
        try {
            if (!file.isOpen())
                file.open(expectedLength(*raw));
            file.take(raw->readAll());
        } catch (...) {
            // Exceptions must not leave a Qt slot. Storing the error and aborting makes
            // waitForFinished return, so the error is rethrown below.
            failure = std::current_exception();
            raw->abort();
        }
    };
    // With raw as the context object, the connection ends with the reply.
    QObject::connect(raw, &QNetworkReply::readyRead, raw, takeAvailable);
    co_await qCoro(raw).waitForFinished();
    logCall(url, *reply, timer);
    // A write failure is reported in preference to the abort error it caused.
    if (failure)
        std::rethrow_exception(failure);
    core::NetworkPolicy::throwIfRefused(*reply);
    if (isTransportError(*reply))
        throw core::NetworkError(reply->error(), reply->errorString());
    // A last drain takes any bytes left unread. For an empty body, where readyRead never fired, it
    // also creates the file, so the returned path exists.
    takeAvailable();
    if (failure)
        std::rethrow_exception(failure);
    file.finish();
    co_return file.path();
}

QString sha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw core::FileError::from(file);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (;;) {
        const QByteArray chunk = file.read(digestChunk);
        // read gives an empty chunk both at end of file and on error; the error state tells them
        // apart.
        if (chunk.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                throw core::FileError::from(file);
            break;
        }
        hash.addData(chunk);
    }
    // toHex gives lower-case digits, 64 of them for the 32-byte digest.
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace caddora::update::UpdateDownload
