#pragma once

#include "DroppedFiles.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

namespace caddora::web {

class CaddoraWebView;
class DropDelivery;
class DropFileScheme;

// One run of dropped files through the page bridge: strictly one file after the other, each
// offered to the page under its own one-time address and handed to the page function of the
// target; the next file starts once the page has answered for the previous one. A navigation
// the view accepts ends it. It deletes itself when the run is over.
class BridgeDelivery : public QObject
{
    Q_OBJECT
public:
    using Identities = QHash<QString, DroppedFiles::FileIdentity>;

    // Starts at once; `pageURL` is the page the files were dropped on. Only files that still
    // are what `identities` says are sent.
    static void start(const QList<QUrl> &files, const Identities &identities, const QString &target,
                      CaddoraWebView *webView, const QUrl &pageURL, DropDelivery *owner);

    // The page function for a target: "immDropZone", "dropZone", anything else.
    [[nodiscard]] static QString functionFor(const QString &target);

private:
    BridgeDelivery(const QList<QUrl> &files, const Identities &identities, const QString &target,
                   CaddoraWebView *webView, const QUrl &pageURL, DropDelivery *owner);

    void sendNext();
    void sent(const QString &token, const QVariant &answer);
    void answered(const QString &token, const QString &error);
    void pageLeft();
    void fail(const QString &error);
    void finish();

    const QList<QUrl> m_files;
    const Identities m_identities;
    const QString m_target;
    QPointer<CaddoraWebView> m_webView;
    const QUrl m_pageURL;
    QPointer<DropFileScheme> m_scheme;
    int m_index = 0;
    QString m_name;
    QString m_token; // of the file the page has now; empty between files
};

} // namespace caddora::web
