#pragma once

#include "Cancellation.h"
#include "JobInfo.h"
#include "NetworkPolicy.h"
#include "Preset.h"
#include "Session.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

class QNetworkAccessManager;

namespace caddora::core {

// The one place that speaks HTTP to the service's JSON API. Failures are thrown: APIError for
// answers the client cannot use, NetworkError for transport failures, FileError for the
// upload's body file.
namespace APIClient {

struct Response
{
    QByteArray body;
    qint64 status = 0;
};

// The calling thread's network access manager, created on first use.
[[nodiscard]] QNetworkAccessManager &networkManager();

// The text as a base URL when it is acceptable: https with a host, or http on a loopback
// host (127.0.0.0/8, ::1, localhost). Base-URL overrides use this rule.
[[nodiscard]] std::optional<QUrl> acceptedBaseURL(const QString &text);

// The service root: the "baseURL" override when accepted, else the built-in root. Read afresh
// on every call.
[[nodiscard]] QUrl baseURL();

// base with path appended below its path, joined by exactly one slash. path is taken as
// already encoded.
[[nodiscard]] QUrl joinedURL(const QUrl &base, const QString &path);

// An id as one encoded path segment: nothing but unreserved characters stays as it is.
// Throws std::invalid_argument for an id that Qt's path normalisation would alter or drop
// ("", ".", "..", ".a"): no encoding keeps those from moving the target.
[[nodiscard]] QString pathSegment(const QString &id);

// One call of the service, under NetworkPolicy (same-origin redirects, a reply of at most
// maxReplyBytes). Never fails because of the status: callers judge it. A call given a
// cancellation aborts its request when that fires (at once when it already has): it then fails
// with the transport error "Operation canceled".
[[nodiscard]] QCoro::Task<Response> request(QString path, QString method,
                                            std::optional<QByteArray> body = std::nullopt,
                                            std::optional<QString> bearer = std::nullopt,
                                            QPointer<Cancellation> cancellation = nullptr,
                                            qint64 maxReplyBytes = NetworkPolicy::jsonReplyLimit);

[[nodiscard]] QCoro::Task<Session> activate(QString apiKey, std::optional<QString> installationId);
[[nodiscard]] QCoro::Task<Session> refresh(QString refreshToken);
[[nodiscard]] QCoro::Task<PresetsPayload> fetchPresets(QString bearer);
// Never fails: false when the sign-out was not confirmed.
[[nodiscard]] QCoro::Task<bool> logout(QString bearer, QString refreshToken);
[[nodiscard]] QCoro::Task<void> cancelJob(QString jobID, QString bearer);

// Streams the file (an absolute path) as a multipart form; returns the upload id.
[[nodiscard]] QCoro::Task<QString> uploadAudio(QString filePath, QString bearer,
                                               QPointer<Cancellation> cancellation = nullptr);
// Returns the job id.
[[nodiscard]] QCoro::Task<QString> processUpload(QString uploadID, QString workflow,
                                                 QString bearer,
                                                 QPointer<Cancellation> cancellation = nullptr);
[[nodiscard]] QCoro::Task<JobInfo> jobInfo(QString jobID, QString bearer,
                                           QPointer<Cancellation> cancellation = nullptr);
[[nodiscard]] QCoro::Task<QByteArray> downloadReport(QString jobID, QString bearer);

} // namespace APIClient

} // namespace caddora::core
