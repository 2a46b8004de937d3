#include "StandInService.h"

#include "HttpServer.h"
#include "Journal.h"
#include "ServiceApi.h"
#include "WebPages.h"
#include "TestCertificateAuthority.h"

#include <QDir>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>

namespace caddora::service {

// A linear scan that returns the first match, so among repeated headers the earliest one sent
// wins.
QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// A QObject so that it can serve as the context of delayed scripted answers: a pending timer whose
// context is destroyed never fires.
class StandInService::Private : public QObject
{
public:
    Private(StandInService *owner, Options options);
    ~Private() override;

    void handle(HttpRequest request, HttpResponderPtr responder);
    bool answerScripted(const HttpRequest &request, const HttpResponderPtr &responder);

    StandInService *q;
    Options options;
    std::unique_ptr<QTemporaryDir> temporaryData; // only when no data folder was given
    QString dataDirectory;
    Journal journal;
    QList<RecordedRequest> recorded;
    // Keyed by method and path, so each pair holds at most one answer and inserting again replaces
    // it.
    QHash<QPair<QByteArray, QByteArray>, ScriptedAnswer> scripts;
    std::unique_ptr<ServiceApi> api;
    std::unique_ptr<NprEngine> engine;
    WebPages *pages; // a child of the service, so tests can find it
    UpdateReleases updates;
    QString caPath;
    std::unique_ptr<HttpServer> tlsServer;
    std::unique_ptr<HttpServer> server; // last: closes connections before the rest goes
};

// The initializers read the member options, which is declared before journal and updates, so it
// already holds the moved-in values.
StandInService::Private::Private(StandInService *owner, Options opts)
    : q(owner)
    , options(std::move(opts))
    , journal(options.journalPath)
    , updates(options.updateTree, options.updateRelease, options.betaRelease)
{
    if (options.dataDirectory.isEmpty()) {
        // The XXXXXX part becomes random characters, and QTemporaryDir removes the folder when it
        // is destroyed.
        temporaryData = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                        QStringLiteral("/caddora-service-XXXXXX"));
        dataDirectory = temporaryData->path();
    } else {
        dataDirectory = QDir(options.dataDirectory).absolutePath();
    }
    const QString spoolDirectory = dataDirectory + QStringLiteral("/spool");
    QDir().mkpath(spoolDirectory);

    ServiceApi::Config config;
    // With no keys given, only the development key is accepted.
    config.clientKeys =
        options.clientKeys.isEmpty() ? QStringList{developmentKey()} : options.clientKeys;
    config.tokenTtlMs = options.tokenTtlSeconds * 1000;
    config.uploadDirectory = dataDirectory + QStringLiteral("/uploads");
    config.jobStepMs = options.jobStepMs;
    api = std::make_unique<ServiceApi>(config);
    engine = std::make_unique<NprEngine>(options.engine);
    // Parented to the service rather than to Private, so tests can find it with findChildren, and
    // Qt deletes it after Private is gone.
    pages = new WebPages(owner);

    // Request bodies larger than the threshold (4 MiB by default) are written to the spool folder
    // instead of memory.
    HttpConnection::Limits limits{options.spoolThresholdBytes, spoolDirectory};
    server = std::make_unique<HttpServer>(limits,
                                          [this](HttpRequest request, HttpResponderPtr responder) {
                                              handle(std::move(request), std::move(responder));
                                          });
}

// The plain server is reset first, so its connections close before the engine and the API that
// requests reach are destroyed. The other members follow in reverse declaration order.
StandInService::Private::~Private()
{
    server.reset();
    engine.reset();
    tlsServer.reset();
    api.reset();
}

void StandInService::Private::handle(HttpRequest request, HttpResponderPtr responder)
{
    // Recorded before any answer, so dropped and scripted requests show up in requests() as well.
    recorded.append(RecordedRequest{request.method, request.target, request.path, request.query,
                                    request.headers, request.body, request.bodySize});
    Q_EMIT q->requestReceived(request.method, request.path);

    // The hook captures copies because the request itself is gone by the time a delayed or
    // asynchronous answer finishes.
    responder->setFinishedHook([this, method = request.method, path = request.path,
                                contentType = request.header("Content-Type"),
                                body = request.body](int status) {
        journal.write(method, path, status, contentType, body);
    });
    // Scripts come first, so they override every real route, including the pages.
    if (answerScripted(request, responder) || pages->handle(request, responder))
        return;
    if (NprEngine::handles(request))
        engine->handle(request, responder);
    else if (!updates.handle(request, responder))
        api->handle(request, responder);
}

bool StandInService::Private::answerScripted(const HttpRequest &request,
                                             const HttpResponderPtr &responder)
{
    const auto it = scripts.find({request.method, request.path});
    if (it == scripts.end())
        return false;
    // Copied before a possible erase, which would invalidate the iterator.
    const ScriptedAnswer answer = *it;
    // A negative count never runs down. With times = 2, the first request leaves 1, the second
    // reaches 0 and erases the script, and the third goes to the real route.
    if (it->times > 0 && --it->times == 0)
        scripts.erase(it);
    const auto send = [answer, responder] {
        if (answer.dropConnection)
            responder->drop();
        else
            responder->respond(answer.status, answer.body, answer.contentType, answer.headers);
    };
    // The delay applies to drops too, and the timer is bound to this, so it never fires after
    // Private is destroyed.
    if (answer.delayMs > 0)
        QTimer::singleShot(answer.delayMs, this, send);
    else
        send();
    return true;
}

StandInService::StandInService(QObject *parent)
    : StandInService(Options{}, parent)
{}

StandInService::StandInService(Options options, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>(this, std::move(options)))
{}

// Defined here, where Private is a complete type, as std::unique_ptr requires for its deleter.
StandInService::~StandInService() = default;

bool StandInService::listen(quint16 port)
{
    return d->server->listen(port);
}

quint16 StandInService::port() const
{
    return d->server->port();
}

QUrl StandInService::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

bool StandInService::listenTls(quint16 port, QString *error)
{
    // Each call makes a new authority in the tls subfolder of the data folder.
    const auto authority =
        TestCertificateAuthority::create(d->dataDirectory + QStringLiteral("/tls"), error);
    if (!authority)
        return false;
    HttpConnection::Limits limits{d->options.spoolThresholdBytes,
                                  d->dataDirectory + QStringLiteral("/spool")};
    d->tlsServer = std::make_unique<HttpServer>(
        limits,
        [this](HttpRequest request, HttpResponderPtr responder) {
            d->handle(std::move(request), std::move(responder));
        },
        authority->serverConfiguration());
    // On failure the server is discarded, so tlsBaseUrl stays empty, and the CA path and archive
    // base remain unchanged.
    if (!d->tlsServer->listen(port)) {
        d->tlsServer.reset();
        if (error)
            *error = QStringLiteral("cannot listen on 127.0.0.1:%1").arg(port);
        return false;
    }
    d->caPath = authority->caCertificatePath();
    // Update archives are then advertised under the https address.
    d->updates.setArchiveBase(tlsBaseUrl());
    return true;
}

QUrl StandInService::tlsBaseUrl() const
{
    return d->tlsServer ? QUrl(QStringLiteral("https://127.0.0.1:%1").arg(d->tlsServer->port()))
                        : QUrl();
}

QString StandInService::certificateAuthorityPath() const
{
    return d->caPath;
}

void StandInService::script(const QByteArray &method, const QByteArray &path, ScriptedAnswer answer)
{
    // An answer for zero requests is dropped, and any script already set for the same method and
    // path stays as it was.
    if (answer.times == 0)
        return;
    d->scripts.insert({method, path}, std::move(answer));
}

void StandInService::clearScripts()
{
    d->scripts.clear();
}

QList<RecordedRequest> StandInService::requests() const
{
    return d->recorded;
}

void StandInService::clearRequests()
{
    d->recorded.clear();
}

QList<UsageReport> StandInService::usageReports() const
{
    return d->api->usageReports();
}

QString StandInService::dataDirectory() const
{
    return d->dataDirectory;
}

QString StandInService::developmentKey()
{
    return QStringLiteral("caddora-dev-key-0001");
}

QString StandInService::version()
{
    return QStringLiteral("1.0.0-local");
}

} // namespace caddora::service
