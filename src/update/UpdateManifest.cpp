/*
 * Decodes a channel's JSON update description into UpdateManifest, renaming every top-level key
 * from snake case before the fields are read.
 */
#include "UpdateManifest.h"

#include "JsonDecoding.h"
#include "RecordReader.h"

namespace caddora::update {

UpdateManifest UpdateManifest::decode(const QByteArray &body)
{
    namespace json = core::JsonDecoding;
    const QJsonObject wire = json::object(json::parse(body));
    QJsonObject fields;
    // insert replaces, so two wire keys that convert to the same name leave only the one iterated
    // last.
    for (auto it = wire.begin(); it != wire.end(); ++it)
        fields.insert(core::RecordReader::convertFromSnakeCase(it.key()), it.value());

    UpdateManifest manifest;
    manifest.version = json::requiredString(fields, QStringLiteral("version"));
    manifest.build = json::requiredInt64(fields, QStringLiteral("build"));
    manifest.dmg = json::requiredString(fields, QStringLiteral("dmg"));
    manifest.sha256 = json::requiredString(fields, QStringLiteral("sha256"));
    manifest.notes = json::optionalString(fields, QStringLiteral("notes"));
    manifest.minMacos = json::optionalString(fields, QStringLiteral("minMacos"));
    return manifest;
}

} // namespace caddora::update
