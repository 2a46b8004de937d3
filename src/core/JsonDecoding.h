#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace caddora::core {

// Strict readers for the service's JSON records. Each failure throws APIError::decoding with
// a short description of what did not fit; a missing key and null both count as absent.
namespace JsonDecoding {

[[nodiscard]] QJsonValue parse(const QByteArray &body);
[[nodiscard]] QJsonObject object(const QJsonValue &json);

[[nodiscard]] QString requiredString(const QJsonObject &object, const QString &key);
[[nodiscard]] std::optional<QString> optionalString(const QJsonObject &object, const QString &key);
// Whole numbers only; 3.5 or "3" do not fit.
[[nodiscard]] qint64 requiredInt64(const QJsonObject &object, const QString &key);
[[nodiscard]] std::optional<qint64> optionalInt64(const QJsonObject &object, const QString &key);
[[nodiscard]] QJsonArray requiredArray(const QJsonObject &object, const QString &key);
[[nodiscard]] std::optional<QJsonObject> optionalObject(const QJsonObject &object,
                                                        const QString &key);

} // namespace JsonDecoding

} // namespace caddora::core
