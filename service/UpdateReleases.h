#pragma once

#include "HttpRequest.h"
#include "HttpResponder.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>

namespace caddora::service {

// What one update channel announces; a build of 0 announces nothing.
struct UpdateRelease
{
    QString version;
    qint64 build = 0;
    QString notes;
};

// The update manifests of both channels and the archives they name, built from an installed
// program folder (a `cmake --install` tree) with the announced version and build written into
// its Info.json, packed as "Caddora Desktop/…" in a .tar.gz. The links name the https listener;
// each archive is built once, on first request.
class UpdateReleases
{
public:
    UpdateReleases(QString installTree, UpdateRelease normal, UpdateRelease beta);

    // Where the manifests point their links; links are made only once this is set.
    void setArchiveBase(const QUrl &httpsBase) { m_archiveBase = httpsBase; }

    // Answers the request when it asks for a manifest or an archive; false otherwise.
    bool handle(const HttpRequest &request, const HttpResponderPtr &responder);

private:
    struct Archive
    {
        QByteArray bytes;
        QByteArray sha256Hex;
    };

    [[nodiscard]] const UpdateRelease *releaseFor(const QByteArray &channel) const;
    [[nodiscard]] const Archive *archive(const QByteArray &channel);
    void answerManifest(const QByteArray &channel, const HttpResponderPtr &responder);

    QString m_installTree;
    UpdateRelease m_normal;
    UpdateRelease m_beta;
    QUrl m_archiveBase;
    QHash<QByteArray, Archive> m_archives;
};

} // namespace caddora::service
