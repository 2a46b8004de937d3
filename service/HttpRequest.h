#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>

#include <memory>

namespace caddora::service {

// One request as the HTTP layer read it. A body larger than the spool threshold lives only in
// `spooledBody` (a temporary file removed when the last copy of the request is gone).
struct HttpRequest
{
    QByteArray method;
    QByteArray target;
    QByteArray path;
    QByteArray query;
    QByteArray version; // "HTTP/1.1" or "HTTP/1.0"
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    qint64 bodySize = 0;
    std::shared_ptr<QFile> spooledBody;

    // Case-insensitive lookup of the first header with this name; empty when absent.
    [[nodiscard]] QByteArray header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
};

} // namespace caddora::service
