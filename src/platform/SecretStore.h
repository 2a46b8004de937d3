#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace caddora::platform {

// One secret in the desktop's Secret Service (GNOME Keyring, KWallet), found by the attributes
// "service" and "account". Synchronous: call it off the main thread where a prompt may appear.
// There is deliberately no fallback store: without a Secret Service every call fails.
namespace SecretStore {

struct Status
{
    enum class Kind { Ok, NotFound, Failed };
    Kind kind = Kind::Ok;
    int code = 0;    // the Secret Service's error code when Failed
    QString message; // its message when Failed
};

// Stores the secret, replacing the data of an item with the same attributes.
Status store(const QString &service, const QString &account, const QString &label,
             const QByteArray &secret);
// The secret's bytes, or nothing when there is no such item; status says why.
std::optional<QByteArray> lookup(const QString &service, const QString &account,
                                 Status *status = nullptr);
// Removes the item; NotFound when there was none.
Status clear(const QString &service, const QString &account);

} // namespace SecretStore
} // namespace caddora::platform
