#include "WebPages.h"

#include "HttpServer.h"

#include <QFile>
#include <QJsonDocument>

namespace caddora::service {

namespace {

QByteArray resource(const QString &name)
{
    QFile file(QStringLiteral(":/caddora-service/pages/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The smallest PDF that readers accept: one empty page.
QByteArray reportPdf()
{
    return QByteArrayLiteral(
        "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
        "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
        "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\n"
        "trailer<</Root 1 0 R>>\n%%EOF\n");
}

} // namespace

WebPages::WebPages(QObject *parent)
    : QObject(parent)
    , m_frameServer(std::make_unique<HttpServer>(
          HttpConnection::Limits{},
          [this](HttpRequest request, HttpResponderPtr responder) {
              if (!handle(request, responder))
                  responder->respond(404, "not found", "text/plain");
          }))
{
    // Without the second port the pages' frame is simply missing.
    if (!m_frameServer->listen(0))
        qWarning("caddora-service: the frame page has no port");
}

WebPages::~WebPages() = default;

QString WebPages::frameOrigin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_frameServer->port());
}

bool WebPages::handle(const HttpRequest &request, const HttpResponderPtr &responder)
{
    const QByteArray &path = request.path;
    if (request.method == "POST" && path == "/pages/journal") {
        journal(request, responder);
        return true;
    }
    if (request.method != "GET")
        return false;
    if (path == "/correction") {
        serveToolPage(QStringLiteral("correction"), QStringLiteral("Correction"),
                      QStringLiteral("Loudness and phase correction of your stems."), responder);
    } else if (path == "/cinema") {
        serveToolPage(QStringLiteral("cinema"), QStringLiteral("Cinema"),
                      QStringLiteral("Cinema deliverables: picture and immersive audio."),
                      responder);
    } else if (path == "/pages/page.js") {
        responder->respond(200, resource(QStringLiteral("page.js")), "text/javascript");
    } else if (path == "/pages/frame") {
        servePage(QStringLiteral("frame"), responder);
    } else if (path == "/pages/script-redirect") {
        servePage(QStringLiteral("script-redirect"), responder);
    } else if (path == "/pages/report.pdf") {
        responder->respond(200, reportPdf(), "application/pdf");
    } else if (path.startsWith("/pages/")) {
        responder->respond(404, "<!doctype html><title>Not found</title><p>No such page.</p>",
                           "text/html; charset=utf-8");
    } else {
        return false;
    }
    return true;
}

void WebPages::servePage(const QString &name, const HttpResponderPtr &responder) const
{
    responder->respond(200, resource(name + QStringLiteral(".html")), "text/html; charset=utf-8");
}

void WebPages::serveToolPage(const QString &page, const QString &title, const QString &intro,
                             const HttpResponderPtr &responder) const
{
    QByteArray html = resource(QStringLiteral("page.html"));
    html.replace("{{PAGE}}", page.toUtf8());
    html.replace("{{TITLE}}", title.toUtf8());
    html.replace("{{INTRO}}", intro.toUtf8());
    html.replace("{{FRAME_ORIGIN}}", frameOrigin().toUtf8());
    responder->respond(200, html, "text/html; charset=utf-8");
}

void WebPages::journal(const HttpRequest &request, const HttpResponderPtr &responder)
{
    const QJsonDocument body = QJsonDocument::fromJson(request.body);
    if (!body.isObject()) {
        responder->respond(400, R"({"detail":"a JSON object is required"})");
        return;
    }
    const QJsonObject object = body.object();
    PageReport report{object.value(QLatin1String("page")).toString(),
                      object.value(QLatin1String("event")).toString(),
                      object.value(QLatin1String("detail")).toObject(),
                      request.header("User-Agent")};
    m_reports.append(report);
    responder->respond(204, {});
    Q_EMIT reported(report);
}

} // namespace caddora::service
