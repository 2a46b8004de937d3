#pragma once

#include <QNetworkReply>

#include <memory>

namespace caddora::core {

// Aborts a reply still in flight (it may read from a device about to go) and deletes it later:
// it may be in the middle of emitting a signal.
struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const
    {
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
    }
};

// The one owner of a network reply for every HTTP client.
using ReplyPointer = std::unique_ptr<QNetworkReply, ReplyDeleter>;

} // namespace caddora::core
