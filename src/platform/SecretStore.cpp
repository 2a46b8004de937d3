// Before any Qt header: glib names a struct field "signals", which Qt's keyword macro rewrites.
#include <libsecret/secret.h>

#include "SecretStore.h"

namespace caddora::platform::SecretStore {

namespace {

// Two string attributes; the nullptr entry ends the attribute list and the trailing zeros fill the
// reserved fields.
const SecretSchema *schema()
{
    // Matched by attributes only, so an item is found whatever program wrote it.
    static const SecretSchema s = {
        "com.caddora.desktop.Secret",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

// Turns a GError into a Failed status with its code and message and frees it, so the caller hands
// over the error; without one the code is -1 and the message "unknown error".
Status failed(GError *error)
{
    Status status{Status::Kind::Failed, error ? error->code : -1,
                  error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error")};
    if (error)
        g_error_free(error);
    return status;
}

} // namespace

Status store(const QString &service, const QString &account, const QString &label,
             const QByteArray &secret)
{
    const QByteArray svc = service.toUtf8();
    const QByteArray acct = account.toUtf8();
    const QByteArray lbl = label.toUtf8();
    SecretValue *value = secret_value_new(secret.constData(), secret.size(), "application/octet-stream");
    GError *error = nullptr;
    // Stores into the default collection; the attribute name-value pairs end with nullptr as
    // libsecret's variadic calls require.
    const gboolean ok = secret_password_store_binary_sync(
        schema(), SECRET_COLLECTION_DEFAULT, lbl.constData(), value, nullptr, &error, "service",
        svc.constData(), "account", acct.constData(), nullptr);
    secret_value_unref(value);
    // Either sign of failure counts: a false return or a set error.
    if (!ok || error)
        return failed(error);
    return {};
}

std::optional<QByteArray> lookup(const QString &service, const QString &account, Status *status)
{
    const QByteArray svc = service.toUtf8();
    const QByteArray acct = account.toUtf8();
    GError *error = nullptr;
    SecretValue *value = secret_password_lookup_binary_sync(
        schema(), nullptr, &error, "service", svc.constData(), "account", acct.constData(), nullptr);
    // The error is checked before the value so a lookup that failed reports Failed rather than
    // NotFound.
    if (error) {
        const Status s = failed(error);
        if (status)
            *status = s;
        return std::nullopt;
    }
    // With no error, a null value means no item matched both attributes.
    if (!value) {
        if (status)
            *status = {Status::Kind::NotFound, 0, {}};
        return std::nullopt;
    }
    gsize length = 0;
    const gchar *data = secret_value_get(value, &length);
    // Copied into the QByteArray before the value is released, since data points into it.
    QByteArray bytes(data, static_cast<qsizetype>(length));
    secret_value_unref(value);
    if (status)
        *status = {};
    return bytes;
}

Status clear(const QString &service, const QString &account)
{
    const QByteArray svc = service.toUtf8();
    const QByteArray acct = account.toUtf8();
    GError *error = nullptr;
    const gboolean removed = secret_password_clear_sync(
        schema(), nullptr, &error, "service", svc.constData(), "account", acct.constData(), nullptr);
    if (error)
        return failed(error);
    // A false return without an error means no item matched, reported as NotFound.
    if (!removed)
        return {Status::Kind::NotFound, 0, {}};
    return {};
}

} // namespace caddora::platform::SecretStore
