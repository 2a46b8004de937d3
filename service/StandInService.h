#pragma once

#include "NprEngine.h"
#include "UpdateReleases.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace caddora::service {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as the stand-in received it.
struct RecordedRequest
{
    QByteArray method;
    QByteArray target;   // the request target exactly as sent (path and query, still encoded)
    QByteArray path;     // the target's path part, still percent-encoded
    QByteArray query;    // the part after "?", without it
    HeaderList headers;  // in the order sent, names as sent
    QByteArray body;     // the whole body, unless it was spooled to disk (see bodySize)
    qint64 bodySize = 0; // the body's length in bytes, also when it was not kept in memory

    // Case-insensitive header lookup; empty when absent.
    [[nodiscard]] QByteArray header(const QByteArray &name) const;
};

// One usage report as the stand-in accepted it.
struct UsageReport
{
    QString clientId; // of the access token that sent it
    QString processKey;
    qint64 fileCount = 0;
    qint64 inputBytes = 0;
    QString filename;

    friend bool operator==(const UsageReport &, const UsageReport &) = default;
};

// A canned answer that replaces a route's own behaviour in tests. Every member has an
// initializer, so an answer may list only its first ones.
struct ScriptedAnswer
{
    int status = 200;
    QByteArray body{};
    QByteArray contentType = "application/json";
    HeaderList headers{};        // further headers of the answer
    int delayMs = 0;             // wait this long before answering (or dropping)
    bool dropConnection = false; // close the connection without answering
    int times = -1; // how many requests it answers before the real route is back; -1: all
};

// The local stand-in of the Caddora service: an HTTP server on 127.0.0.1 that implements the
// requests, answers and pages the application relies on, with real checks of keys and tokens.
class StandInService : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QStringList clientKeys;        // accepted client keys; the development key when empty
        qint64 tokenTtlSeconds = 3600; // lifetime of access tokens
        QString dataDirectory; // where uploads and state are kept; a temporary folder when empty
        QString journalPath;   // one JSON object per request; none when empty
        int jobStepMs = 1000;  // least time between an analysis job's states
        qint64 spoolThresholdBytes = 4 * 1024 * 1024; // larger request bodies go to disk
        NprEngine::Options engine; // the project-parse engine
        // Update archives are built from this installed program folder; none when empty.
        QString updateTree;
        UpdateRelease updateRelease; // the Normal channel's announcement
        UpdateRelease betaRelease;   // the Beta channel's
    };

    explicit StandInService(QObject *parent = nullptr);
    explicit StandInService(Options options, QObject *parent = nullptr);
    ~StandInService() override;

    // Listens on 127.0.0.1; port 0 picks a free one. False when the port cannot be bound.
    bool listen(quint16 port = 0);
    [[nodiscard]] quint16 port() const;
    // "http://127.0.0.1:<port>"
    [[nodiscard]] QUrl baseUrl() const;
    // Also answers over https on 127.0.0.1 with a certificate of a test authority made for
    // this run. False when the port cannot be bound or the certificates cannot be made.
    bool listenTls(quint16 port = 0, QString *error = nullptr);
    // "https://127.0.0.1:<port>"; empty before listenTls.
    [[nodiscard]] QUrl tlsBaseUrl() const;
    // The test authority's certificate (PEM); empty before listenTls.
    [[nodiscard]] QString certificateAuthorityPath() const;

    // Answers requests with this method and path (as sent, without the query) the scripted way.
    void script(const QByteArray &method, const QByteArray &path, ScriptedAnswer answer);
    void clearScripts();

    [[nodiscard]] QList<RecordedRequest> requests() const;
    void clearRequests();

    // Usage reports accepted so far, in the order received.
    [[nodiscard]] QList<UsageReport> usageReports() const;
    // Where uploads and spooled bodies are kept.
    [[nodiscard]] QString dataDirectory() const;

    [[nodiscard]] static QString developmentKey();
    [[nodiscard]] static QString version();

Q_SIGNALS:
    // Emitted once a request has been read in full (before it is answered).
    void requestReceived(const QByteArray &method, const QByteArray &path);

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace caddora::service
