#pragma once

#include "HttpRequest.h"
#include "HttpResponder.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace caddora::service {

class HttpServer;

// What a page reported to the stand-in about itself.
struct PageReport
{
    QString page;        // "correction", "cinema", "frame", ...
    QString event;       // "loaded", "signed-in", "signed-out", "session-updated", ...
    QJsonObject detail;  // the event's own members
    QByteArray userAgent; // of the request that reported it
};

// The service's web pages: the Correction and Cinema pages with their page-side behaviour
// (session in local storage, sign-in form, the "caddora:session-updated" listener) and what
// they link to. Pages report what they saw to "/pages/journal". A frame page is served from a
// second port, so the pages can embed another origin.
class WebPages : public QObject
{
    Q_OBJECT
public:
    explicit WebPages(QObject *parent = nullptr);
    ~WebPages() override;

    // Answers the request when it is one of the pages' routes; false leaves it to others.
    bool handle(const HttpRequest &request, const HttpResponderPtr &responder);

    [[nodiscard]] const QList<PageReport> &reports() const { return m_reports; }
    // The origin of the frame page on the second port.
    [[nodiscard]] QString frameOrigin() const;

Q_SIGNALS:
    void reported(const caddora::service::PageReport &report);

private:
    // The Correction and Cinema pages share one template.
    void serveToolPage(const QString &page, const QString &title, const QString &intro,
                       const HttpResponderPtr &responder) const;
    void servePage(const QString &name, const HttpResponderPtr &responder) const;
    void serveDownload(const QByteArray &name, const HttpResponderPtr &responder) const;
    void journal(const HttpRequest &request, const HttpResponderPtr &responder);

    QList<PageReport> m_reports;
    std::unique_ptr<HttpServer> m_frameServer;
};

} // namespace caddora::service
