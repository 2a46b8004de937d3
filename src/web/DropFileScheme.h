#pragma once

#include "DroppedFiles.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

class QWebEngineProfile;

namespace caddora::web {

// Serves dropped files to the page they were dropped on. Each file gets one-time addresses under
// a random token: the file's parts can each be fetched once, and only by a page of the origin
// it was offered to; the page then tells the report address whether it took the file.
class DropFileScheme : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    static constexpr const char *schemeName = "caddora-drop";

    struct Offer
    {
        QString token;
        // The file's base64 text in parts, to be fetched side by side and joined in order.
        QList<QUrl> fileURLs;
        QUrl reportURL;
    };

    // Makes the scheme known to the web engine; must run before the application object exists.
    static void registerScheme();
    // The handler of the profile, installed on first use.
    static DropFileScheme &of(QWebEngineProfile &profile);

    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    // The length of the base64 text of `bytes` bytes, padding included.
    [[nodiscard]] static constexpr qint64 base64Length(qint64 bytes) { return (bytes + 2) / 3 * 4; }

    // Offers the identified file of `size` bytes; it is served only while its path still
    // names that file.
    [[nodiscard]] Offer offer(const QString &path, const DroppedFiles::FileIdentity &identity,
                              qint64 size, const QString &origin);
    // Forgets the offer and ends the parts being served; a later fetch or report under its
    // token is refused.
    void withdraw(const QString &token);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

Q_SIGNALS:
    // The page reported on the offer: it took the file (`error` empty) or failed with `error`.
    void reported(const QString &token, const QString &error);

private:
    class Base64File;

    struct Pending
    {
        QString path;
        DroppedFiles::FileIdentity identity;
        QString origin;
        qint64 size = 0;
        QList<bool> served; // one per part
        QList<QPointer<Base64File>> streams; // the parts being served
    };

    QHash<QString, Pending> m_offers;
};

} // namespace caddora::web
