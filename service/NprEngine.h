#pragma once

#include "HttpRequest.h"
#include "HttpResponder.h"

#include <QObject>
#include <QString>

namespace caddora::service {

// The stand-in of the project-parse engine under "/private/npr-engine/": GET "health" and POST
// "parse" behind HTTP Basic authentication. Uploaded fixture projects are answered as they ask
// (see NprFixture); anything else as an engine that cannot read it.
class NprEngine : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QString user;     // empty: the application's default credential
        QString password; // empty: the application's default credential
        qint64 uploadLimitBytes = 64 * 1024 * 1024; // larger uploads get 413
        int healthStatus = 200;
        int healthDelayMs = 0;
    };

    explicit NprEngine(Options options, QObject *parent = nullptr);

    [[nodiscard]] static bool handles(const HttpRequest &request);
    void handle(const HttpRequest &request, const HttpResponderPtr &responder);

    [[nodiscard]] static QString defaultUser();
    [[nodiscard]] static QString defaultPassword();

private:
    [[nodiscard]] bool authorized(const HttpRequest &request) const;
    void health(const HttpResponderPtr &responder);
    void parse(const HttpRequest &request, const HttpResponderPtr &responder);

    Options m_options;
};

} // namespace caddora::service
