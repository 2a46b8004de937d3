/*
 * Decodes the scripts endpoint's JSON into Preset values and the PresetsPayload that lists them,
 * with one JsonDecoding helper per key. PresetsPayload::fromJson reads the header keys first, then
 * decodes each array element through Preset::fromJson.
 */
#include "Preset.h"

#include "APIError.h"
#include "JsonDecoding.h"

#include <QJsonArray>

namespace caddora::core {

Preset Preset::fromJson(const QJsonValue &json)
{
    using namespace JsonDecoding;
    const QJsonObject o = object(json);
    return Preset{
        .id = requiredString(o, QStringLiteral("id")),
        .name = requiredString(o, QStringLiteral("name")),
        .description = requiredString(o, QStringLiteral("description")),
        .suffix = requiredString(o, QStringLiteral("suffix")),
        .outputExt = requiredString(o, QStringLiteral("output_ext")),
        .kind = requiredString(o, QStringLiteral("kind")),
        .maxChannels = optionalInt64(o, QStringLiteral("max_channels")),
        .command = requiredString(o, QStringLiteral("command")),
        .hint = optionalString(o, QStringLiteral("hint")),
        .summary = optionalString(o, QStringLiteral("summary")),
    };
}

PresetsPayload PresetsPayload::fromJson(const QJsonValue &json)
{
    using namespace JsonDecoding;
    const QJsonObject o = object(json);
    PresetsPayload payload{
        .version = requiredInt64(o, QStringLiteral("version")),
        .generatedAt = requiredString(o, QStringLiteral("generated_at")),
        .note = requiredString(o, QStringLiteral("note")),
        .presets = {},
    };
    const QJsonArray presets = requiredArray(o, QStringLiteral("presets"));
    payload.presets.reserve(presets.size());
    // A failing element fails the whole payload, and its index is put into the message: a missing
    // "command" in the third element, for example, is reported under "presets[2]: ".
    for (qsizetype i = 0; i < presets.size(); ++i) {
        try {
            payload.presets.append(Preset::fromJson(presets.at(i)));
        } catch (const APIError &error) {
            // A decoding error passes on its own text; any other APIError passes on message().
            // Both then go out under the same index prefix.
            const QString text = error.asDecoding() ? error.asDecoding()->text : error.message();
            throw APIError::decoding(
                QStringLiteral("presets[%1]: %2").arg(QString::number(i), text));
        }
    }
    return payload;
}

} // namespace caddora::core
