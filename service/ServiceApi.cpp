/*
 * Serves a JSON HTTP API by matching each request's method and path segments against a route table
 * built in the constructor; a "*" segment captures the id passed to its handler. The handlers
 * share authorize() and jsonBody(), which write the error reply themselves and return nullopt, so
 * a handler only has to return. Uploads are extracted by MultipartReader into an "<id>.part" file,
 * renamed under a name derived from the id, and registered with m_jobs, where the process, state,
 * report and cancel routes find them. Large spooled bodies are extracted on m_pool, and the
 * destructor waits for that pool.
 */
#include "ServiceApi.h"

#include "MultipartReader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSysInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace caddora::service {

namespace {

QJsonObject detail(const QString &text)
{
    return QJsonObject{{"detail", text}};
}

QJsonObject tokensJson(const AuthRegistry::Tokens &tokens)
{
    return QJsonObject{
        {"access_token", tokens.accessToken},       {"refresh_token", tokens.refreshToken},
        {"installation_id", tokens.installationId}, {"client_id", tokens.clientId},
        {"session_id", tokens.sessionId},           {"token_type", "bearer"},
    };
}

// A JSON number that is a whole count of zero or more.
std::optional<qint64> count(const QJsonValue &value)
{
    // Accepts only whole, non-negative numbers up to 9e15, which is below 2^53, the limit up to
    // which doubles hold every integer exactly: 3.0 is accepted, 3.5 and -1 are not.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number < 0 || number > 9e15 || std::trunc(number) != number)
        return std::nullopt;
    return static_cast<qint64>(number);
}

// Gives empty bytes when the resource cannot be opened; presets() then answers 500.
QByteArray loadPresets()
{
    QFile file(QStringLiteral(":/caddora-service/presets.json"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct StoredPart
{
    bool ok = false;
    MultipartReader::Part part;
    QString error;
};

// Bundles the result, the part and the error into one value so that it can come back through a
// QFuture from the pool.
StoredPart storePart(QIODevice &body, const QByteArray &boundary, const QString &partPath)
{
    StoredPart stored;
    stored.ok =
        MultipartReader::extract(body, boundary, "file", partPath, &stored.part, &stored.error);
    return stored;
}

// The stored file keeps the client's extension when it is a plain one, as some formats are
// recognised by it; nothing else of the client's name reaches the file system.
QString storedName(const QString &uploadId, const QString &clientName)
{
    // The suffix must be 1 to 8 letters or digits and is lowercased: "Mix.NPR" is stored as
    // "<id>.npr", while a suffix with other characters leaves the bare id.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
    const QString suffix = QFileInfo(clientName).suffix();
    return plain.match(suffix).hasMatch() ? uploadId + QLatin1Char('.') + suffix.toLower()
                                          : uploadId;
}

} // namespace

ServiceApi::ServiceApi(Config config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_auth(m_config.clientKeys, m_config.tokenTtlMs)
    , m_jobs(m_config.jobStepMs)
{
    // The system and processor names fill the fallback download route, so it matches only the path
    // for this machine.
    const QString os = QSysInfo::kernelType();
    const QString cpu = QSysInfo::currentCpuArchitecture();
    m_routes = {
        {"GET", {"health"}, &ServiceApi::health},
        {"POST", {"v1", "auth", "activate"}, &ServiceApi::activate},
        {"POST", {"v1", "auth", "refresh"}, &ServiceApi::refresh},
        {"POST", {"v1", "auth", "logout"}, &ServiceApi::logout},
        {"GET", {"v1", "presets"}, &ServiceApi::presets},
        {"POST", {"v1", "usage", "convert"}, &ServiceApi::usage},
        {"POST", {"v1", "uploads"}, &ServiceApi::upload},
        {"POST", {"v1", "jobs", "*", "process"}, &ServiceApi::process},
        {"GET", {"v1", "jobs", "*"}, &ServiceApi::jobState},
        {"GET", {"v1", "jobs", "*", "download", "report"}, &ServiceApi::jobReport},
        {"POST", {"v1", "jobs", "*", "cancel"}, &ServiceApi::jobCancel},
        // The ffmpeg download and its fallback location (the build for this system and
        // processor), both served from here.
        {"GET", {"tools", "ffmpeg", "ffmpeg.zip"}, &ServiceApi::ffmpegZip},
        {"GET", {"tools", "ffmpeg", "SHA256SUMS"}, &ServiceApi::ffmpegSums},
        {"GET", {"download", os, cpu, "1787073674_9.0.1", "ffmpeg.zip"}, &ServiceApi::ffmpegZip},
        {"GET",
         {"download", os, cpu, "1787073674_9.0.1", "ffmpeg.zip.sha256"},
         &ServiceApi::ffmpegSums},
    };
    QDir().mkpath(m_config.uploadDirectory);
}

ServiceApi::~ServiceApi()
{
    // Waits for pending body extractions so that pool threads are finished before the members they
    // touch are destroyed.
    m_pool.waitForDone();
}

void ServiceApi::handle(const HttpRequest &request, const HttpResponderPtr &responder)
{
    // Splitting "/v1/jobs/x/process" gives an empty first element, which is skipped. A trailing
    // slash leaves an empty last segment, so "/health/" does not match. Each segment is decoded
    // after the split, so "%2F" stays inside its own segment.
    const QList<QByteArray> raw = request.path.split('/');
    QStringList segments;
    for (qsizetype i = 1; i < raw.size(); ++i)
        segments << QString::fromUtf8(QByteArray::fromPercentEncoding(raw[i]));

    QByteArrayList allowed;
    for (const Route &route : std::as_const(m_routes)) {
        if (route.pattern.size() != segments.size())
            continue;
        QString id;
        bool matches = true;
        for (qsizetype i = 0; i < segments.size() && matches; ++i) {
            if (route.pattern[i] == u"*")
                id = segments[i];
            else
                matches = route.pattern[i] == segments[i];
        }
        if (!matches)
            continue;
        // The first route matching both path and method handles the request; routes that match the
        // path with other methods are collected for the Allow header.
        if (route.method == request.method) {
            (this->*route.handler)(request, id, responder);
            return;
        }
        allowed << route.method;
    }
    if (allowed.isEmpty())
        responder->respondJson(404, detail(QStringLiteral("not found")));
    else
        responder->respondJson(405, detail(QStringLiteral("method not allowed")),
                               {{"Allow", allowed.join(", ")}});
}

std::optional<QString> ServiceApi::authorize(const HttpRequest &request,
                                             const HttpResponderPtr &responder)
{
    const QByteArray header = request.header("Authorization");
    // The scheme is compared case-insensitively and the token is trimmed, so "bearer  abc " is
    // checked as "abc".
    const bool bearer = header.left(7).compare("Bearer ", Qt::CaseInsensitive) == 0;
    QString clientId;
    const auto check = bearer ? m_auth.check(QString::fromUtf8(header.mid(7).trimmed()), &clientId)
                              : AuthRegistry::BearerCheck::Unknown;
    if (check == AuthRegistry::BearerCheck::Valid)
        return clientId;
    const QString reason = !bearer ? QStringLiteral("missing bearer token")
                           : check == AuthRegistry::BearerCheck::Expired
                               ? QStringLiteral("access token expired")
                               : QStringLiteral("invalid access token");
    responder->respondJson(401, detail(reason), {{"WWW-Authenticate", "Bearer"}});
    return std::nullopt;
}

std::optional<QJsonObject> ServiceApi::jsonBody(const HttpRequest &request,
                                                const HttpResponderPtr &responder)
{
    // Unparseable text gives a null document, and a JSON array is not an object, so both get 400.
    const QJsonDocument document = QJsonDocument::fromJson(request.body);
    if (!document.isObject()) {
        responder->respondJson(400, detail(QStringLiteral("expected a JSON object")));
        return std::nullopt;
    }
    return document.object();
}

void ServiceApi::health(const HttpRequest &, const QString &, const HttpResponderPtr &responder)
{
    responder->respondJson(200, {{"status", "ok"}, {"version", StandInService::version()}});
}

void ServiceApi::activate(const HttpRequest &request, const QString &,
                          const HttpResponderPtr &responder)
{
    const auto body = jsonBody(request, responder);
    if (!body)
        return;
    const QJsonValue key = body->value("api_key");
    const QJsonValue installation = body->value("installation_id");
    // installation_id may be missing or text; null or a number is refused. Empty text is then
    // treated as if it were missing.
    if (!key.isString() || !(installation.isUndefined() || installation.isString())) {
        responder->respondJson(400, detail(QStringLiteral("api_key is required")));
        return;
    }
    std::optional<QString> installationId;
    if (!installation.toString().isEmpty())
        installationId = installation.toString();
    const auto result = m_auth.activate(key.toString(), installationId);
    if (const auto *tokens = std::get_if<AuthRegistry::Tokens>(&result)) {
        responder->respondJson(200, tokensJson(*tokens));
    } else if (std::get<AuthRegistry::Refusal>(result) == AuthRegistry::Refusal::UnknownKey) {
        responder->respondJson(401, detail(QStringLiteral("invalid client key")));
    } else {
        responder->respondJson(409, detail(QStringLiteral("unknown installation id")));
    }
}

void ServiceApi::refresh(const HttpRequest &request, const QString &,
                         const HttpResponderPtr &responder)
{
    const auto body = jsonBody(request, responder);
    if (!body)
        return;
    const QJsonValue token = body->value("refresh_token");
    if (!token.isString()) {
        responder->respondJson(400, detail(QStringLiteral("refresh_token is required")));
        return;
    }
    if (const auto tokens = m_auth.refresh(token.toString()))
        responder->respondJson(200, tokensJson(*tokens));
    else
        responder->respondJson(401, detail(QStringLiteral("invalid refresh token")));
}

void ServiceApi::logout(const HttpRequest &request, const QString &,
                        const HttpResponderPtr &responder)
{
    if (!authorize(request, responder))
        return;
    // authorize() has already confirmed the "Bearer " prefix, so the token starts at byte 7.
    const QByteArray header = request.header("Authorization");
    m_auth.logout(QString::fromUtf8(header.mid(7).trimmed()));
    responder->respondJson(200, {{"status", "signed_out"}});
}

void ServiceApi::presets(const HttpRequest &request, const QString &,
                         const HttpResponderPtr &responder)
{
    if (!authorize(request, responder))
        return;
    // Loaded once on the first call and kept for the life of the process; an empty load is kept
    // too, so every later call also answers 500.
    static const QByteArray payload = loadPresets();
    if (payload.isEmpty())
        responder->respondJson(500, detail(QStringLiteral("scripts unavailable")));
    else
        responder->respond(200, payload);
}

void ServiceApi::usage(const HttpRequest &request, const QString &,
                       const HttpResponderPtr &responder)
{
    const auto clientId = authorize(request, responder);
    if (!clientId)
        return;
    const auto body = jsonBody(request, responder);
    if (!body)
        return;
    const QJsonValue processKey = body->value("process_key");
    const QJsonValue filename = body->value("filename");
    const auto fileCount = count(body->value("file_count"));
    const auto inputBytes = count(body->value("input_bytes"));
    if (!processKey.isString() || processKey.toString().isEmpty() || !filename.isString() ||
        !fileCount || !inputBytes) {
        responder->respondJson(
            400, detail(QStringLiteral("expected process_key, file_count, input_bytes, filename")));
        return;
    }
    // Usage reports are only appended to the in-memory list.
    m_usage.append(UsageReport{*clientId, processKey.toString(), *fileCount, *inputBytes,
                               filename.toString()});
    responder->respondJson(200, {{"status", "recorded"}});
}

void ServiceApi::upload(const HttpRequest &request, const QString &,
                        const HttpResponderPtr &responder)
{
    if (!authorize(request, responder))
        return;
    const QByteArray boundary = MultipartReader::boundary(request.header("Content-Type"));
    if (boundary.isEmpty()) {
        responder->respondJson(400, detail(QStringLiteral("expected multipart/form-data")));
        return;
    }
    const QString uploadId = AuthRegistry::randomHex(16);
    const QString partPath =
        m_config.uploadDirectory + QLatin1Char('/') + uploadId + QStringLiteral(".part");
    // An in-memory body is wrapped in a QBuffer so it takes the same extraction path as a spooled
    // one, synchronously.
    if (!request.spooledBody) {
        QBuffer body;
        body.setData(request.body);
        body.open(QIODevice::ReadOnly);
        const StoredPart stored = storePart(body, boundary, partPath);
        uploadStored(uploadId, partPath, stored.ok, stored.part.fileName, stored.part.size,
                     stored.error, responder);
        return;
    }
    // A large body is copied off the event loop; the spool file lives until the copy is done.
    auto *watcher = new QFutureWatcher<StoredPart>(this);
    connect(watcher, &QFutureWatcher<StoredPart>::finished, this,
            [=, this, spool = request.spooledBody] {
                const StoredPart stored = watcher->result();
                // deleteLater is used because this runs inside the watcher's own signal.
                watcher->deleteLater();
                uploadStored(uploadId, partPath, stored.ok, stored.part.fileName, stored.part.size,
                             stored.error, responder);
            });
    // Runs on m_pool rather than the global pool so that the destructor can wait for exactly these
    // tasks.
    watcher->setFuture(QtConcurrent::run(
        &m_pool, [spoolPath = request.spooledBody->fileName(), boundary, partPath] {
            QFile body(spoolPath);
            if (!body.open(QIODevice::ReadOnly))
                return StoredPart{false, {}, QStringLiteral("cannot read the request body")};
            return storePart(body, boundary, partPath);
        }));
}

void ServiceApi::uploadStored(const QString &uploadId, const QString &partPath, bool ok,
                              const QString &fileName, qint64 size, const QString &error,
                              const HttpResponderPtr &responder)
{
    // A failed extraction removes the partial file and reports the reader's error as 400.
    if (!ok) {
        QFile::remove(partPath);
        responder->respondJson(400, detail(error));
        return;
    }
    const QString path =
        m_config.uploadDirectory + QLatin1Char('/') + storedName(uploadId, fileName);
    // If the rename fails the part file is removed and nothing is registered.
    if (!QFile::rename(partPath, path)) {
        QFile::remove(partPath);
        responder->respondJson(500, detail(QStringLiteral("cannot store the upload")));
        return;
    }
    m_jobs.addUpload({uploadId, path, fileName, size});
    responder->respondJson(200, {{"upload_id", uploadId}, {"filename", fileName}, {"size", size}});
}

void ServiceApi::process(const HttpRequest &request, const QString &uploadId,
                         const HttpResponderPtr &responder)
{
    if (!authorize(request, responder))
        return;
    const auto body = jsonBody(request, responder);
    if (!body)
        return;
    // Only the "audio_info" workflow is accepted; a missing workflow reads as empty text and is
    // refused.
    if (body->value("workflow").toString() != u"audio_info") {
        responder->respondJson(400, detail(QStringLiteral("unsupported workflow")));
        return;
    }
    // The upload id comes from the "*" path segment; a job is answered 202 "queued", and an
    // unknown upload 404.
    if (const auto jobId = m_jobs.startJob(uploadId))
        responder->respondJson(202, {{"job_id", *jobId}, {"status", "queued"}});
    else
        responder->respondJson(404, detail(QStringLiteral("unknown upload")));
}

void ServiceApi::jobState(const HttpRequest &request, const QString &jobId,
                          const HttpResponderPtr &responder)
{
    if (!authorize(request, responder))
        return;
    if (const auto *job = m_jobs.job(jobId))
        responder->respondJson(200, AnalysisJobs::toJson(*job));
    else
        responder->respondJson(404, detail(QStringLiteral("unknown job")));
}

void ServiceApi::jobReport(const HttpRequest &request, const QString &jobId,
                           const HttpResponderPtr &responder)
{
    if (!authorize(request, responder))
        return;
    const auto *job = m_jobs.job(jobId);
    // A report exists only for completed jobs; an unknown job and an unfinished one both get 404,
    // with different messages.
    if (!job || job->status != AnalysisJobs::Status::Completed) {
        responder->respondJson(
            404, detail(job ? QStringLiteral("report not ready") : QStringLiteral("unknown job")));
        return;
    }
    responder->respond(200, job->report.toUtf8(), "text/plain; charset=utf-8");
}

void ServiceApi::jobCancel(const HttpRequest &request, const QString &jobId,
                           const HttpResponderPtr &responder)
{
    if (!authorize(request, responder))
        return;
    // Cancelling maps to 200, to 409 for a job that has already finished, and to 404 for an
    // unknown id.
    switch (m_jobs.cancel(jobId)) {
    case AnalysisJobs::CancelResult::Cancelled:
        responder->respondJson(200, {{"job_id", jobId}, {"status", "cancelled"}});
        break;
    case AnalysisJobs::CancelResult::AlreadyFinished:
        responder->respondJson(409, detail(QStringLiteral("job already finished")));
        break;
    case AnalysisJobs::CancelResult::Unknown:
        responder->respondJson(404, detail(QStringLiteral("unknown job")));
        break;
    }
}

// The ffmpeg routes require no token; both paths serve the same archive from m_tools.
void ServiceApi::ffmpegZip(const HttpRequest &, const QString &, const HttpResponderPtr &responder)
{
    if (const auto &archive = m_tools.ffmpegArchive())
        responder->respond(200, archive->zip, "application/zip");
    else
        responder->respondJson(404, detail(QStringLiteral("no ffmpeg on this machine")));
}

void ServiceApi::ffmpegSums(const HttpRequest &, const QString &, const HttpResponderPtr &responder)
{
    // The checksum line always names the file "ffmpeg.zip", whichever of the two routes was used.
    if (const auto &archive = m_tools.ffmpegArchive())
        responder->respond(200, ToolDownloads::checksumLine(*archive, QStringLiteral("ffmpeg.zip")),
                           "text/plain");
    else
        responder->respondJson(404, detail(QStringLiteral("no ffmpeg on this machine")));
}

} // namespace caddora::service
