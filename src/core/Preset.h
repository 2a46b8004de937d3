#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace caddora::core {

// One conversion script served by the service; identified by its id.
struct Preset
{
    QString id;
    QString name;
    QString description;
    QString suffix;
    QString outputExt;
    QString kind;
    std::optional<qint64> maxChannels;
    QString command;
    std::optional<QString> hint;
    std::optional<QString> summary;

    bool operator==(const Preset &) const = default;

    // Strict; absent or null optional members give none. Throws APIError::decoding.
    [[nodiscard]] static Preset fromJson(const QJsonValue &json);
};

// The answer of the scripts endpoint.
struct PresetsPayload
{
    qint64 version = 0;
    QString generatedAt;
    QString note;
    QList<Preset> presets;

    bool operator==(const PresetsPayload &) const = default;

    // Fails as a whole when any preset does. Throws APIError::decoding.
    [[nodiscard]] static PresetsPayload fromJson(const QJsonValue &json);
};

} // namespace caddora::core
