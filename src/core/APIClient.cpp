/*
 * Speaks HTTP to the service. Each JSON call goes through request, which builds the URL from the
 * current base URL and applies NetworkPolicy. It sends on the calling thread's network manager,
 * ties an optional cancellation to the reply, awaits it, and returns a Response or throws. The
 * endpoint coroutines build a compact JSON body, call request, and check the status they expect
 * before decoding. uploadAudio writes its multipart body to a temporary file on a worker thread,
 * then streams that file as the POST body.
 */
#include "ReplyPointer.h"
#include "APIClient.h"

#include "APIError.h"
#include "BuildConfig.h"
#include "Cancellation.h"
#include "DiagnosticsLogger.h"
#include "FileError.h"
#include "JsonDecoding.h"
#include "NetworkError.h"
#include "NetworkPolicy.h"
#include "TemporaryRecord.h"
#include "UserDefaults.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QThreadStorage>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>

#include <memory>
#include <stdexcept>

namespace caddora::core::APIClient {

namespace {

// Transfer timeouts in milliseconds: a request is aborted after this long without data moving, 60
// s for ordinary calls and 30 minutes for an upload.
constexpr int requestTimeoutMs = 60 * 1000;
constexpr int uploadTimeoutMs = 1800 * 1000;
constexpr qint64 copyChunkSize = 1024 * 1024;
// An analysis report is a JSON document, often larger than other answers.
constexpr qint64 reportReplyLimit = 32 * 1024 * 1024;

void logAPI(const QString &message)
{
    DiagnosticsLogger::shared().log(QStringLiteral("api"), message);
}

QString messageOf(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// Strict UTF-8: any invalid or incomplete sequence gives empty text.
QString utf8OrEmpty(const QByteArray &bytes)
{
    // Stateless decoding with BOM conversion. hasError catches any malformed byte, so an error
    // body that is not UTF-8 becomes empty instead of garbled text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

bool isLoopbackHost(const QString &host)
{
    // The name localhost matches in any case. Anything else must parse as a loopback address, so a
    // host name that merely resolves to loopback does not count.
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           QHostAddress(host).isLoopback();
}

using core::ReplyPointer;

QNetworkRequest makeRequest(const QString &path, int timeoutMs)
{
    // The base URL is reread here, so a changed override applies from the next request on.
    QNetworkRequest request(joinedURL(baseURL(), path));
    request.setTransferTimeout(timeoutMs);
    NetworkPolicy::apply(request);
    return request;
}

// A cancelled call aborts its reply, at once when it was cancelled before the reply existed.
void abortOnCancel(QNetworkReply *reply, const QPointer<Cancellation> &cancellation)
{
    // A null cancellation leaves the request uncancellable.
    if (!cancellation)
        return;
    if (cancellation->isCancelled())
        reply->abort();
    else
        QObject::connect(cancellation, &Cancellation::cancelled, reply, &QNetworkReply::abort);
}

void setBearer(QNetworkRequest &request, const QString &bearer)
{
    request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
}

// Connection and proxy failures: the answer, if one began, did not arrive in full.
bool isTransportError(QNetworkReply::NetworkError error)
{
    // Relies on Qt's enum order: connection and proxy codes lie below ContentAccessDenied, while
    // content and protocol codes lie at or above it.
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// Judges a finished reply. Qt reports 4xx and 5xx as errors; any full answer with a status
// is an HTTP response here and the caller judges the status.
Response responseOf(QNetworkReply &reply)
{
    // Whatever NetworkPolicy refused is thrown first, ahead of any status check.
    NetworkPolicy::throwIfRefused(reply);
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A 404 carries both an error code and a status, so it returns as a Response. An error without
    // a status is thrown as a network failure. A clean finish without a status means no HTTP
    // answer came.
    if (isTransportError(reply.error()) ||
        (!status.isValid() && reply.error() != QNetworkReply::NoError))
        throw NetworkError(reply.error(), reply.errorString());
    if (!status.isValid())
        throw APIError::noData();
    return Response{reply.readAll(), status.toLongLong()};
}

void requireStatus(const Response &response, qint64 status)
{
    // The server's text goes into the error message; a body that is not valid UTF-8 contributes
    // nothing.
    if (response.status != status)
        throw APIError::badStatus(response.status, utf8OrEmpty(response.body));
}

QByteArray jsonBody(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The text member of the answered object, or the given decoding failure.
QString requiredIdMember(const QByteArray &body, const QString &key, const QString &failure)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue value = document.object().value(key);
    // A non-object document and a missing or non-text member all give the same decoding error,
    // carrying the caller's text.
    if (!document.isObject() || !value.isString())
        throw APIError::decoding(failure);
    return value.toString();
}

QString uuidText()
{
    // Fresh for each use, so boundaries and temporary file names do not repeat between uploads.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString sanitisedFileName(const QString &filePath)
{
    // Only the file name is sent. Quotes and line breaks are replaced so the name can neither
    // close the quoted filename nor start a new header line.
    QString name = QFileInfo(filePath).fileName();
    name.replace(u'"', u'_');
    name.replace(u'\r', u' ');
    name.replace(u'\n', u' ');
    return name;
}

bool writeAll(QFile &file, const char *data, qint64 size)
{
    // A short write counts as failure, as does -1.
    return file.write(data, size) == size;
}

bool writeAll(QFile &file, const QByteArray &bytes)
{
    return writeAll(file, bytes.constData(), bytes.size());
}

// Copies the audio file into the body file in 1 MiB chunks, never holding it whole.
std::optional<FileError> copyContent(QFile &body, const QString &audioPath)
{
    QFile audio(audioPath);
    if (!audio.open(QIODevice::ReadOnly))
        return FileError::from(audio);
    // One uninitialised buffer, allocated once and reused for every chunk.
    QByteArray chunk(copyChunkSize, Qt::Uninitialized);
    for (;;) {
        const qint64 read = audio.read(chunk.data(), chunk.size());
        // read gives -1 on error and 0 at end of file; any other count is written in full before
        // the next read.
        if (read < 0)
            return FileError::from(audio);
        if (read == 0)
            return std::nullopt;
        if (!writeAll(body, chunk.constData(), read))
            return FileError::from(body);
    }
}

// Writes the whole multipart body; runs off the calling thread.
std::optional<FileError> writeMultipartBody(const QString &bodyPath, const QString &boundary,
                                            const QString &audioPath)
{
    QFile body(bodyPath);
    // NewOnly fails if the path already exists, so an existing file is never overwritten.
    if (!body.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return FileError::from(body);
    const QByteArray head = "--" + boundary.toUtf8() + "\r\n" +
                            "Content-Disposition: form-data; name=\"file\"; filename=\"" +
                            sanitisedFileName(audioPath).toUtf8() + "\"\r\n" +
                            "Content-Type: application/octet-stream\r\n\r\n";
    if (!writeAll(body, head))
        return FileError::from(body);
    if (auto error = copyContent(body, audioPath))
        return error;
    // The leading CRLF ends the file part before the closing boundary. flush surfaces write errors
    // while they can still be reported.
    if (!writeAll(body, "\r\n--" + boundary.toUtf8() + "--\r\n") || !body.flush())
        return FileError::from(body);
    body.close();
    // Closing can still fail while writing buffered data, so the error is checked afterwards.
    if (body.error() != QFileDevice::NoError)
        return FileError::from(body);
    return std::nullopt;
}

} // namespace

QNetworkAccessManager &networkManager()
{
    // Qt deletes each thread's manager when the thread ends (the main thread's with the
    // application object).
    static QThreadStorage<QNetworkAccessManager *> managers;
    // The first call on each thread creates that thread's manager; later calls on the same thread
    // reuse it.
    if (!managers.hasLocalData()) {
        auto *manager = new QNetworkAccessManager;
        // Also for requests that never pass through NetworkPolicy::apply.
        manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
        managers.setLocalData(manager);
    }
    return *managers.localData();
}

std::optional<QUrl> acceptedBaseURL(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    // StrictMode rejects malformed text, and the host check rejects forms such as "https:" or a
    // bare path.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("https") ||
        (scheme == QLatin1String("http") && isLoopbackHost(url.host())))
        return url;
    return std::nullopt;
}

QUrl baseURL()
{
    const std::optional<QString> text = UserDefaults::standard().string(QStringLiteral("baseURL"));
    // An unset or empty override falls back silently; a rejected one is logged before falling
    // back.
    if (text && !text->isEmpty()) {
        if (auto url = acceptedBaseURL(*text))
            return *url;
        logAPI(QStringLiteral(
            "baseURL override ignored: only https, or http on loopback, is accepted"));
    }
    return QUrl(QString::fromUtf8(build::serviceRoot));
}

QUrl joinedURL(const QUrl &base, const QString &path)
{
    QString basePath = base.path(QUrl::FullyEncoded);
    while (basePath.endsWith(u'/'))
        basePath.chop(1);
    qsizetype start = 0;
    while (start < path.size() && path.at(start) == u'/')
        ++start;
    QUrl url = base;
    url.setPath(basePath + u'/' + path.mid(start), QUrl::TolerantMode);
    return url;
}

QString pathSegment(const QString &id)
{
    // Qt normalises the dot segments of every request path (decoding "%2E" back to "." first),
    // and Qt 6.4 also drops inner segments such as ".a": only an id that comes through that
    // unchanged, as one segment between two others, names what it should.
    const QString segment = QString::fromLatin1(QUrl::toPercentEncoding(id));
    // Dots are unreserved and stay unencoded, while "/" becomes %2F and so stays inside the
    // segment.
    const QString path = QStringLiteral("/a/") + segment + QStringLiteral("/b");
    QUrl probe(QStringLiteral("http://localhost"));
    probe.setPath(path, QUrl::TolerantMode);
    // The probe puts the segment between /a/ and /b and normalises it: ".." turns "/a/../b" into
    // "/b" and throws, while "abc" keeps "/a/abc/b" and passes.
    if (id.isEmpty() ||
        probe.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded) != path)
        throw std::invalid_argument("This id cannot be sent as one path segment: \"" +
                                    id.toStdString() + "\".");
    return segment;
}

QCoro::Task<Response> request(QString path, QString method, std::optional<QByteArray> body,
                              std::optional<QString> bearer, QPointer<Cancellation> cancellation,
                              qint64 maxReplyBytes)
{
    QNetworkRequest request = makeRequest(path, requestTimeoutMs);
    // Set on every call, bodiless GETs included.
    request.setRawHeader("Content-Type", "application/json");
    if (bearer)
        setBearer(request, *bearer);

    QElapsedTimer timer;
    timer.start();
    QNetworkAccessManager &manager = networkManager();
    const QByteArray verb = method.toLatin1();
    // sendCustomRequest with the verb serves GET and POST alike; the body is attached only when
    // given.
    ReplyPointer reply(body ? manager.sendCustomRequest(request, verb, *body)
                            : manager.sendCustomRequest(request, verb));
    // The size limit and the cancellation are wired before the await, so they cover the whole
    // transfer.
    NetworkPolicy::limitSize(reply.get(), maxReplyBytes);
    abortOnCancel(reply.get(), cancellation);
    co_await reply.get();

    const QString call = method + u' ' + path;
    try {
        // The logged time runs from just before sending to the judged reply.
        Response response = responseOf(*reply);
        logAPI(QStringLiteral("%1 -> %2 in %3ms")
                   .arg(call, QString::number(response.status), QString::number(timer.elapsed())));
        co_return response;
    } catch (const std::exception &error) {
        logAPI(call + QStringLiteral(" ERROR ") + messageOf(error));
        // The rethrow keeps the original exception type for the caller.
        throw;
    }
}

QCoro::Task<Session> activate(QString apiKey, std::optional<QString> installationId)
{
    QJsonObject body{
        {QStringLiteral("api_key"), apiKey},
        {QStringLiteral("installation_label"), QStringLiteral("Caddora Desktop")},
    };
    // Sent only when non-empty.
    if (installationId && !installationId->isEmpty())
        body.insert(QStringLiteral("installation_id"), *installationId);
    const Response response = co_await request(QStringLiteral("/v1/auth/activate"),
                                               QStringLiteral("POST"), jsonBody(body));
    // Any status other than 200 throws before decoding; JsonDecoding::parse handles the body after
    // that.
    requireStatus(response, 200);
    co_return Session::fromJson(JsonDecoding::parse(response.body));
}

QCoro::Task<Session> refresh(QString refreshToken)
{
    // Bodies are built before co_await: g++ 12 miscompiles braced lists inside it.
    const QByteArray body = jsonBody({{QStringLiteral("refresh_token"), refreshToken}});
    const Response response =
        co_await request(QStringLiteral("/v1/auth/refresh"), QStringLiteral("POST"), body);
    requireStatus(response, 200);
    co_return Session::fromJson(JsonDecoding::parse(response.body));
}

QCoro::Task<PresetsPayload> fetchPresets(QString bearer)
{
    const Response response = co_await request(QStringLiteral("/v1/presets"), QStringLiteral("GET"),
                                               std::nullopt, bearer);
    requireStatus(response, 200);
    co_return PresetsPayload::fromJson(JsonDecoding::parse(response.body));
}

QCoro::Task<bool> logout(QString bearer, QString refreshToken)
{
    const QByteArray body = jsonBody({{QStringLiteral("refresh_token"), refreshToken}});
    try {
        const Response response = co_await request(QStringLiteral("/v1/auth/logout"),
                                                   QStringLiteral("POST"), body, bearer);
        // 200, 401 and 404 all count as confirmed. Any other status gives false, and so does any
        // thrown error, caught below.
        co_return response.status == 200 || response.status == 401 || response.status == 404;
    } catch (const std::exception &error) {
        logAPI(QStringLiteral("logout request failed: ") + messageOf(error));
        co_return false;
    }
}

QCoro::Task<void> cancelJob(QString jobID, QString bearer)
{
    // pathSegment throws before any request is sent when the id cannot stay one segment.
    const Response response = co_await request(QStringLiteral("/v1/jobs/") + pathSegment(jobID) +
                                                   QStringLiteral("/cancel"),
                                               QStringLiteral("POST"), std::nullopt, bearer);
    // 200, 202 and 404 all count as success; any other status throws.
    if (response.status != 200 && response.status != 202 && response.status != 404)
        throw APIError::badStatus(response.status, QStringLiteral("Job cancel failed."));
}

QCoro::Task<QString> uploadAudio(QString filePath, QString bearer, QPointer<Cancellation> cancellation)
{
    // The boundary includes a random UUID, so the audio bytes are unlikely to contain it.
    const QString boundary = QStringLiteral("CaddoraBoundary-") + uuidText();
    // Declared first so it goes last: after the reply and the open body file.
    const TemporaryRecord::Entry bodyFile(QDir::tempPath() + QStringLiteral("/caddora-upload-") +
                                          uuidText() + QStringLiteral(".multipart"));
    // A separate statement: g++ 12 destroys a lambda's captures twice inside a co_await.
    QFuture<std::optional<FileError>> writing =
        QtConcurrent::run(writeMultipartBody, bodyFile.path(), boundary, filePath);
    // The body is written on a thread-pool thread and the coroutine resumes here once it finishes;
    // a write error is rethrown as the FileError.
    const std::optional<FileError> writeError = co_await writing;
    if (writeError)
        throw *writeError;

    // Reopened read-only here, because post streams from this device as the request goes out.
    auto body = std::make_unique<QFile>(bodyFile.path());
    if (!body->open(QIODevice::ReadOnly))
        throw FileError::from(*body);

    QNetworkRequest request = makeRequest(QStringLiteral("/v1/uploads"), uploadTimeoutMs);
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary.toUtf8());
    setBearer(request, bearer);
    ReplyPointer reply(networkManager().post(request, body.get()));
    // An aborted reply may still read its body until it is really deleted: it owns the file.
    body.release()->setParent(reply.get());
    NetworkPolicy::limitSize(reply.get(), NetworkPolicy::jsonReplyLimit);
    abortOnCancel(reply.get(), cancellation);
    co_await reply.get();

    // A cancelled upload surfaces here as the transport error from responseOf.
    const Response response = responseOf(*reply);
    requireStatus(response, 200);
    // The upload id is a string member of the JSON object answer; a missing or non-string member
    // throws a decoding error.
    co_return requiredIdMember(response.body, QStringLiteral("upload_id"),
                               QStringLiteral("Upload response missing upload_id."));
}

QCoro::Task<QString> processUpload(QString uploadID, QString workflow, QString bearer,
                                   QPointer<Cancellation> cancellation)
{
    const QByteArray body = jsonBody({{QStringLiteral("workflow"), workflow}});
    const Response response = co_await request(QStringLiteral("/v1/jobs/") + pathSegment(uploadID) +
                                                   QStringLiteral("/process"),
                                               QStringLiteral("POST"), body, bearer, cancellation);
    // Processing answers 202; any other status throws.
    requireStatus(response, 202);
    co_return requiredIdMember(response.body, QStringLiteral("job_id"),
                               QStringLiteral("Process response missing job_id."));
}

QCoro::Task<JobInfo> jobInfo(QString jobID, QString bearer, QPointer<Cancellation> cancellation)
{
    const Response response = co_await request(QStringLiteral("/v1/jobs/") + pathSegment(jobID),
                                               QStringLiteral("GET"), std::nullopt, bearer,
                                               cancellation);
    requireStatus(response, 200);
    co_return JobInfo::decode(response.body);
}

QCoro::Task<QByteArray> downloadReport(QString jobID, QString bearer)
{
    // Reports get no cancellation and the larger 32 MiB reply limit.
    const Response response = co_await request(QStringLiteral("/v1/jobs/") + pathSegment(jobID) +
                                                   QStringLiteral("/download/report"),
                                               QStringLiteral("GET"), std::nullopt, bearer, nullptr,
                                               reportReplyLimit);
    requireStatus(response, 200);
    co_return response.body;
}

} // namespace caddora::core::APIClient
