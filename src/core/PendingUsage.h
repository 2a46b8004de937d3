#pragma once

#include <QString>

namespace caddora::core {

// One usage report that the service has not accepted yet, kept for a later retry.
struct PendingUsage
{
    QString clientId;
    QString processKey;
    qint64 fileCount = 0;
    qint64 inputBytes = 0;
    QString filename;

    bool operator==(const PendingUsage &) const = default;
};

} // namespace caddora::core
