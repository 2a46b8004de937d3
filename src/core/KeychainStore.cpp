#include "KeychainStore.h"

#include "BuildConfig.h"
#include "SecretStore.h"

#include <QStringDecoder>

namespace caddora::core::KeychainStore {

namespace {

namespace secrets = platform::SecretStore;

QString service()
{
    return QString::fromUtf8(build::appId);
}

QString accountName()
{
    return QString::fromLatin1(account);
}

Result resultOf(const secrets::Status &status)
{
    switch (status.kind) {
    case secrets::Status::Kind::Ok:
        return Result::success();
    case secrets::Status::Kind::NotFound:
        return Result::alreadyAbsent();
    case secrets::Status::Kind::Failed:
        break;
    }
    return Result::failure(status.code);
}

} // namespace

Result save(const QString &key)
{
    const QString label = QString::fromUtf8(build::appName) + QStringLiteral(" client key");
    return resultOf(secrets::store(service(), accountName(), label, key.toUtf8()));
}

std::optional<QString> load()
{
    const std::optional<QByteArray> bytes = secrets::lookup(service(), accountName());
    if (!bytes)
        return std::nullopt;
    // Strict: a key that is not valid UTF-8 is no key at all, rather than one with U+FFFD in it.
    // The bytes are kept as they are, a leading byte-order mark included.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

Result deleteItem()
{
    return resultOf(secrets::clear(service(), accountName()));
}

} // namespace caddora::core::KeychainStore
