#pragma once

#include <QString>

class QNetworkReply;
class QNetworkRequest;

namespace caddora::core {

// The rules every HTTP client of the application follows, applied to its requests and replies:
// redirects stay within the request's origin (scheme, host and port), so a request never moves
// from https to http and its Authorization header and body never reach another host; and a
// reply's body is read only up to a size that fits what it carries.
namespace NetworkPolicy {

// JSON answers of the service.
inline constexpr qint64 jsonReplyLimit = 4 * 1024 * 1024;

// Same-origin redirects only; no cookies in either direction.
void apply(QNetworkRequest &request);

// Aborts the reply as soon as its declared or received body passes maxBytes. throwIfRefused
// then reports the size instead of the abort.
void limitSize(QNetworkReply *reply, qint64 maxBytes);

// Throws NetworkError with a clear message when the policy stopped the finished reply: a body
// over its limit or a redirect to another origin. Call before judging the reply.
void throwIfRefused(const QNetworkReply &reply);

// "4 MiB", "512 MiB", "64 KiB": a limit as the errors name it.
[[nodiscard]] QString sizeText(qint64 bytes);

} // namespace NetworkPolicy

} // namespace caddora::core
