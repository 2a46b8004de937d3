/*
 * Strict readers over Qt's JSON types for the service's records. parse turns a body into a root
 * value, object checks that it is an object, and the key readers take single fields out of it;
 * requiredString and requiredInt64 reuse their optional twins and turn absence into a missing-key
 * error. Every failure throws APIError::decoding naming the key, what was expected and what was
 * found.
 */
#include "JsonDecoding.h"

#include "APIError.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace caddora::core::JsonDecoding {

namespace {

// Describes a found value for mismatch messages; numbers show 17 significant digits, enough to
// tell any two doubles apart, so 3.5 gives "the number 3.5".
QString typeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("the number %1").arg(QString::number(value.toDouble(), 'g', 17));
    case QJsonValue::String:
        return QStringLiteral("text");
    case QJsonValue::Array:
        return QStringLiteral("a list");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    // Undefined, which QJsonObject::value gives for a missing key, falls through to "nothing".
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

[[noreturn]] void missing(const QString &key)
{
    throw APIError::decoding(QStringLiteral("No value for key \"%1\".").arg(key));
}

[[noreturn]] void mismatch(const QString &key, const QString &expected, const QJsonValue &found)
{
    throw APIError::decoding(QStringLiteral("Expected %1 for key \"%2\" but found %3.")
                                 .arg(expected, key, typeName(found)));
}

bool isAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

// toInteger returns its fallback unless the double is a whole number that fits qint64, so 7 gives
// 7 both times and is kept, while 3.5 gives 0 and then 1 and is refused.
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    // Two different fallbacks tell "not representable" apart from a real value.
    const qint64 first = value.toInteger(0);
    if (first != value.toInteger(1))
        return std::nullopt;
    return first;
}

} // namespace

QJsonValue parse(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        throw APIError::decoding(QStringLiteral("The data is not valid JSON (%1 at offset %2).")
                                     .arg(error.errorString(), QString::number(error.offset)));
    }
    // Any root other than an array is handed back as an object.
    if (document.isArray())
        return document.array();
    return document.object();
}

QJsonObject object(const QJsonValue &json)
{
    if (!json.isObject())
        throw APIError::decoding(
            QStringLiteral("Expected an object but found %1.").arg(typeName(json)));
    return json.toObject();
}

QString requiredString(const QJsonObject &object, const QString &key)
{
    if (auto text = optionalString(object, key))
        return *text;
    // missing is noreturn, so control never falls off the end here.
    missing(key);
}

std::optional<QString> optionalString(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!value.isString())
        mismatch(key, QStringLiteral("text"), value);
    return value.toString();
}

qint64 requiredInt64(const QJsonObject &object, const QString &key)
{
    if (auto number = optionalInt64(object, key))
        return *number;
    missing(key);
}

std::optional<qint64> optionalInt64(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    // A string such as "3" skips the number check and ends in the same mismatch as 3.5 or 1e30.
    const auto number = value.isDouble() ? wholeNumber(value) : std::nullopt;
    if (!number)
        mismatch(key, QStringLiteral("a 64-bit integer"), value);
    return number;
}

QJsonArray requiredArray(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    // A null or missing list is a missing-key error, never an empty list.
    if (isAbsent(value))
        missing(key);
    if (!value.isArray())
        mismatch(key, QStringLiteral("a list"), value);
    return value.toArray();
}

std::optional<QJsonObject> optionalObject(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (!value.isObject())
        mismatch(key, QStringLiteral("an object"), value);
    return value.toObject();
}

} // namespace caddora::core::JsonDecoding
