/*
 * Serves the tool pages, helper pages, a PDF and canned downloads, built from resources and
 * literals, and records what pages send to the journal route. handle routes by method and path.
 * Tool pages fill the placeholders of one page.html template with the page name, texts, the frame
 * server's origin, an inject kind and a drop section. A second HttpServer on a free port feeds
 * every request into the same handle, so the same routes answer on both origins. Each report is
 * kept in m_reports and announced through the reported signal.
 */
#include "WebPages.h"

#include "HttpServer.h"

#include <QFile>
#include <QJsonDocument>

namespace caddora::service {

namespace {

// Reads a page file from the compiled-in resources; a missing name gives an empty body, which
// callers still send with status 200.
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

// The shared tail of every drop section: a status line and an empty queue table.
const QByteArray fileList = R"(
    <p id="status">Ready</p>
    <table id="queue"></table>)";

// The drop areas of the pages: the Correction page's file label, the Cinema page's two zones,
// and the variants the application must cope with.
QByteArray dropSection(const QString &page)
{
    // Each page name picks one layout, and "drop-none" or any unknown name falls to the no-files
    // paragraph. The result always ends with fileList inside one section, e.g. for "cinema" both
    // zones come before the status line.
    QByteArray area;
    if (page == QLatin1String("correction")) {
        area = R"(
    <div class="file-input-area">Drop audio files here, or
      <label for="files">Choose files</label>
      <label for="folder">Choose a folder</label>
    </div>
    <input id="files" type="file" multiple data-zone="correction">
    <input id="folder" type="file" webkitdirectory data-zone="correction">)";
    } else if (page == QLatin1String("drop-nolabel")) {
        area = R"(
    <div class="file-input-area">Drop audio files here
      <input id="files" type="file" multiple data-zone="correction">
    </div>)";
    } else if (page == QLatin1String("cinema") || page == QLatin1String("drop-zone")) {
        area = R"(
    <div id="dropZone" class="zone">Picture and stereo audio: drop here or click to choose</div>
    <input id="dropFiles" type="file" multiple data-zone="dropZone">)";
        // The drop-zone variant has the first zone but not the immersive one.
        if (page == QLatin1String("cinema"))
            area += R"(
    <div id="immDropZone" class="zone">Immersive audio (MXF): drop here or click to choose</div>
    <input id="immFiles" type="file" multiple data-zone="immDropZone">)";
    } else {
        area = R"(
    <p>This page takes no files.</p>)";
    }
    return "  <section>\n    <h2>Files</h2>" + area + fileList + "\n  </section>";
}

// Tells the template which kind of file input the page has: "files" for the label and plain-input
// pages, "zones" for the zone pages, and empty for the rest. The names must agree with those in
// dropSection.
QByteArray injectKind(const QString &page)
{
    if (page == QLatin1String("correction") || page == QLatin1String("drop-nolabel"))
        return "files";
    if (page == QLatin1String("cinema") || page == QLatin1String("drop-zone"))
        return "zones";
    return "";
}

} // namespace

// The frame server gets a lambda that captures this, so frame-origin requests run through this
// object's routes, and requests no route claims get a plain-text 404.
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

// Defined here, where HttpServer is a complete type, as the unique_ptr member needs for its
// deleter.
WebPages::~WebPages() = default;

QString WebPages::frameOrigin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_frameServer->port());
}

bool WebPages::handle(const HttpRequest &request, const HttpResponderPtr &responder)
{
    const QByteArray &path = request.path;
    // The journal is the only POST route, so it is checked before the GET filter.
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
    } else if (path == "/pages/drop-nolabel" || path == "/pages/drop-zone" ||
               path == "/pages/drop-none") {
        // mid(7) drops "/pages/", so "/pages/drop-zone" becomes the page name "drop-zone" for the
        // template and injectKind.
        serveToolPage(QString::fromLatin1(path.mid(7)), QStringLiteral("Drop variant"),
                      QStringLiteral("A page with other drop targets."), responder);
    } else if (path == "/pages/report.pdf") {
        responder->respond(200, reportPdf(), "application/pdf");
    } else if (path.startsWith("/pages/download/")) {
        // mid(16) drops "/pages/download/" and leaves the download's name.
        serveDownload(path.mid(16), responder);
    } else if (path.startsWith("/pages/")) {
        // Any other path under /pages/ is claimed with an HTML 404, so it never reaches later
        // handlers.
        responder->respond(404, "<!doctype html><title>Not found</title><p>No such page.</p>",
                           "text/html; charset=utf-8");
    } else {
        // Paths outside these routes go back to the caller unanswered.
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
    // Each placeholder is replaced at every occurrence. The page name and texts go in as raw UTF-8
    // with no escaping, so they must stay plain HTML-safe text.
    QByteArray html = resource(QStringLiteral("page.html"));
    html.replace("{{PAGE}}", page.toUtf8());
    html.replace("{{TITLE}}", title.toUtf8());
    html.replace("{{INTRO}}", intro.toUtf8());
    html.replace("{{FRAME_ORIGIN}}", frameOrigin().toUtf8());
    html.replace("{{INJECT}}", injectKind(page));
    html.replace("{{DROP}}", dropSection(page));
    responder->respond(200, html, "text/html; charset=utf-8");
}

void WebPages::serveDownload(const QByteArray &name, const HttpResponderPtr &responder) const
{
    // Builds the one header that makes a browser save the body under the given name; the name is
    // quoted but not escaped.
    const auto attachment = [](const QByteArray &file) {
        return HttpResponder::HeaderList{
            {"Content-Disposition", "attachment; filename=\"" + file + '"'}};
    };
    if (name == "notes") {
        responder->respond(200, "Notes of the session.\n", "application/octet-stream",
                           attachment("notes"));
    } else if (name == "mix.tar.gz") {
        // The body is 512 zero bytes, whatever its content type says.
        responder->respond(200, QByteArray(512, '\0'), "application/gzip",
                           attachment("mix.tar.gz"));
    } else if (name == "nested") {
        // The suggested name holds slashes, a folder path rather than a plain file name.
        responder->respond(200, "A report in a folder.\n", "application/octet-stream",
                           attachment("reports/2026/summary.txt"));
    } else if (name == "broken") {
        // The answer promises more than it sends, then the connection ends.
        responder->respondTruncated(200, QByteArray(4096, 'x'), 1 << 20,
                                    "application/octet-stream", attachment("broken.bin"));
    } else {
        responder->respond(404, "not found", "text/plain");
    }
}

void WebPages::journal(const HttpRequest &request, const HttpResponderPtr &responder)
{
    // A body that is not valid JSON, or is a JSON array, is refused with 400 and is not recorded.
    const QJsonDocument body = QJsonDocument::fromJson(request.body);
    if (!body.isObject()) {
        responder->respond(400, R"({"detail":"a JSON object is required"})");
        return;
    }
    const QJsonObject object = body.object();
    // A missing or wrongly typed member becomes an empty string or object; it does not fail the
    // report.
    PageReport report{object.value(QLatin1String("page")).toString(),
                      object.value(QLatin1String("event")).toString(),
                      object.value(QLatin1String("detail")).toObject(),
                      request.header("User-Agent")};
    // The report is stored and answered with 204 before the signal goes out, so slots already find
    // it in reports().
    m_reports.append(report);
    responder->respond(204, {});
    Q_EMIT reported(report);
}

} // namespace caddora::service
