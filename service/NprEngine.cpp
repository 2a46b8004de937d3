/*
 * Answers requests under /private/npr-engine/ the way an engine behind a web server would: unknown
 * endpoints, wrong methods, oversized parse bodies and missing credentials get HTML error pages,
 * checked in that order, before health or parse gives its configured answer. Parse answers come
 * from NprFixture for the raw body, and either kind may be sent after a delay by a single-shot
 * timer tied to this object.
 */
#include "NprEngine.h"

#include "NprFixture.h"

#include <QCryptographicHash>
#include <QTimer>

namespace caddora::service {

namespace {

constexpr QByteArrayView prefix = "/private/npr-engine/";

// What the web server in front of the engine answers for its own refusals.
QByteArray htmlPage(int status, const QByteArray &title)
{
    // Status 404 with "Not Found" gives a page whose title and heading both read "404 Not Found",
    // with CRLF line ends.
    const QByteArray heading = QByteArray::number(status) + ' ' + title;
    return "<html>\r\n<head><title>" + heading + "</title></head>\r\n<body>\r\n<center><h1>" +
           heading + "</h1></center>\r\n</body>\r\n</html>\r\n";
}

void respondLater(const HttpResponderPtr &responder, QObject *context, int delayMs, int status,
                  const QByteArray &body, const QByteArray &contentType,
                  const HttpResponder::HeaderList &headers = {})
{
    const auto send = [=] { responder->respond(status, body, contentType, headers); };
    // With a zero or negative delay the answer goes out before handle returns. The timer lambda
    // holds a copy of the shared responder, keeping it alive until the answer is sent.
    if (delayMs > 0)
        QTimer::singleShot(delayMs, context, send);
    else
        send();
}

QByteArray bodyOf(const HttpRequest &request)
{
    // A spooled body is read from the start of its file, so earlier reads do not shorten it; the
    // whole body is loaded into memory.
    if (!request.spooledBody)
        return request.body;
    request.spooledBody->seek(0);
    return request.spooledBody->readAll();
}

} // namespace

NprEngine::NprEngine(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    // An empty user or password falls back to the compiled-in default.
    if (m_options.user.isEmpty())
        m_options.user = defaultUser();
    if (m_options.password.isEmpty())
        m_options.password = defaultPassword();
}

QString NprEngine::defaultUser()
{
    return QStringLiteral(CADDORA_ENGINE_USER);
}

QString NprEngine::defaultPassword()
{
    return QStringLiteral(CADDORA_ENGINE_PASSWORD);
}

bool NprEngine::handles(const HttpRequest &request)
{
    return request.path.startsWith(prefix);
}

void NprEngine::handle(const HttpRequest &request, const HttpResponderPtr &responder)
{
    // The endpoint is the rest of the path after the prefix: "/private/npr-engine/health" gives
    // "health", while a deeper path such as "health/x" gets 404.
    const QByteArray endpoint = request.path.mid(prefix.size());
    const bool isHealth = endpoint == "health";
    const bool isParse = endpoint == "parse";
    if (!isHealth && !isParse) {
        responder->respond(404, htmlPage(404, "Not Found"), "text/html");
        return;
    }
    if ((isHealth && request.method != "GET") || (isParse && request.method != "POST")) {
        responder->respond(405, htmlPage(405, "Not Allowed"), "text/html",
                           {{"Allow", isHealth ? "GET" : "POST"}});
        return;
    }
    // The front server refuses an oversized body before it asks for credentials.
    if (isParse && request.bodySize > m_options.uploadLimitBytes) {
        responder->respond(413, htmlPage(413, "Request Entity Too Large"), "text/html");
        return;
    }
    if (!authorized(request)) {
        responder->respond(401, htmlPage(401, "Authorization Required"), "text/html",
                           {{"WWW-Authenticate", "Basic realm=\"npr-engine\""}});
        return;
    }
    if (isHealth)
        health(responder);
    else
        parse(request, responder);
}

bool NprEngine::authorized(const HttpRequest &request) const
{
    // The header must equal "Basic " plus the base64 of the UTF-8 "user:password" byte for byte,
    // so a lowercase scheme or extra spaces fail.
    const QByteArray expected =
        "Basic " + (m_options.user + u':' + m_options.password).toUtf8().toBase64();
    // Compared as digests, so the time taken says nothing about how much of it matched.
    const auto digest = [](const QByteArray &text) {
        return QCryptographicHash::hash(text, QCryptographicHash::Sha256);
    };
    return digest(request.header("Authorization")) == digest(expected);
}

void NprEngine::health(const HttpResponderPtr &responder)
{
    const int status = m_options.healthStatus;
    // Any status other than 200 gets the unavailable text, sent with that configured status.
    const QByteArray body = status == 200 ? QByteArray("npr-engine stand-in ready")
                                          : QByteArray("engine unavailable (stand-in)");
    respondLater(responder, this, m_options.healthDelayMs, status, body, "text/plain");
}

void NprEngine::parse(const HttpRequest &request, const HttpResponderPtr &responder)
{
    const NprFixture::Answer answer = NprFixture::answer(bodyOf(request));
    respondLater(responder, this, answer.delayMs, answer.status, answer.body, answer.contentType);
}

} // namespace caddora::service
