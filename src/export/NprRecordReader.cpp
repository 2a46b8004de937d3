/*
 * Implements the strict reader described in NprRecordReader.h. The constructor indexes an object's
 * members by key once. Each typed accessor then looks its key up through present(), where null
 * counts as absent, checks the JSON type, and either returns the value, returns nothing, or
 * throws. The required variants wrap the optional ones and call missing() when nothing came back.
 * Every error names a path such as project.frame_rate or markers[2], built by pathOf() and
 * elementPath() from the path given at construction.
 */
#include "NprRecordReader.h"

#include "APIError.h"

#include <cmath>

namespace caddora::exporting {

using core::APIError;
using core::JsonValue;

namespace {

// The exact value of a whole number within 64 bits, however it was written.
std::optional<qint64> wholeNumber(const JsonValue &value)
{
    if (value.type() != JsonValue::Type::Number)
        return std::nullopt;
    // When the JSON layer already holds an exact integer for the value, it is returned unchanged,
    // and only other numbers go through the double checks below.
    if (value.integer())
        return value.integer();
    const double number = value.number();
    // 2^63 itself does not fit; every double below it that is whole does.
    if (!std::isfinite(number) || std::trunc(number) != number || number < -9223372036854775808.0 ||
        number >= 9223372036854775808.0)
        return std::nullopt;
    // The checks above keep this cast defined: 1e3 and 1000.0 become 1000, while 2.5, NaN or 2^63
    // were already refused.
    return static_cast<qint64>(number);
}

} // namespace

NprRecordReader::NprRecordReader(const JsonValue &json, QString path)
    : m_path(std::move(path))
{
    // The reader for the whole answer is built with an empty path, so its error says "the top
    // level" rather than naming no place.
    if (json.type() != JsonValue::Type::Object)
        mismatch(m_path.isEmpty() ? QStringLiteral("the top level") : m_path,
                 QStringLiteral("an object"), json);
    // A key sent twice counts with its last value.
    for (const auto &[key, value] : json.members())
        m_fields.insert(key, &value);
}

QString NprRecordReader::requiredText(const QString &key) const
{
    if (auto value = text(key))
        return *value;
    // missing() is [[noreturn]], so no return is needed after it; the other required accessors
    // rely on the same thing.
    missing(key);
}

std::optional<QString> NprRecordReader::text(const QString &key) const
{
    const JsonValue *value = present(key);
    if (!value)
        return std::nullopt;
    if (value->type() != JsonValue::Type::String)
        mismatch(pathOf(key), QStringLiteral("text"), *value);
    return value->string();
}

qint64 NprRecordReader::requiredInteger(const QString &key) const
{
    if (auto value = integer(key))
        return *value;
    missing(key);
}

std::optional<qint64> NprRecordReader::integer(const QString &key) const
{
    const JsonValue *value = present(key);
    if (!value)
        return std::nullopt;
    const std::optional<qint64> whole = wholeNumber(*value);
    if (!whole)
        mismatch(pathOf(key), QStringLiteral("a 64-bit integer"), *value);
    return whole;
}

double NprRecordReader::requiredDouble(const QString &key) const
{
    if (auto value = number(key))
        return *value;
    missing(key);
}

std::optional<double> NprRecordReader::number(const QString &key) const
{
    const JsonValue *value = present(key);
    if (!value)
        return std::nullopt;
    // A non-finite number is refused like a wrong type, so callers only ever receive finite
    // doubles.
    if (value->type() != JsonValue::Type::Number || !std::isfinite(value->number()))
        mismatch(pathOf(key), QStringLiteral("a number"), *value);
    return value->number();
}

bool NprRecordReader::requiredBool(const QString &key) const
{
    if (auto value = boolean(key))
        return *value;
    missing(key);
}

std::optional<bool> NprRecordReader::boolean(const QString &key) const
{
    const JsonValue *value = present(key);
    if (!value)
        return std::nullopt;
    // Numbers such as 0 or 1 are not accepted as false or true.
    if (value->type() != JsonValue::Type::Bool)
        mismatch(pathOf(key), QStringLiteral("true or false"), *value);
    return value->toBool();
}

std::optional<QStringList> NprRecordReader::textList(const QString &key) const
{
    const JsonValue *value = array(key);
    if (!value)
        return std::nullopt;
    QStringList texts;
    for (const JsonValue &element : value->elements()) {
        if (element.type() != JsonValue::Type::String)
            mismatch(elementPath(key, texts.size()), QStringLiteral("text"), element);
        texts.append(element.string());
    }
    return texts;
}

const JsonValue *NprRecordReader::present(const QString &key) const
{
    const JsonValue *value = m_fields.value(key);
    // QHash::value gives nullptr for a key that is not there, so an absent key and a null value
    // both end up as nullptr here, which every accessor relies on.
    return value && !value->isNull() ? value : nullptr;
}

const JsonValue *NprRecordReader::array(const QString &key) const
{
    const JsonValue *value = present(key);
    // Null passes through as absent; only a present value that is not a list throws.
    if (value && value->type() != JsonValue::Type::Array)
        mismatch(pathOf(key), QStringLiteral("a list"), *value);
    return value;
}

QString NprRecordReader::pathOf(const QString &key) const
{
    // Path "project" with key "frame_rate" gives "project.frame_rate"; the top-level reader gives
    // just the key.
    return m_path.isEmpty() ? key : m_path + u'.' + key;
}

QString NprRecordReader::elementPath(const QString &key, qsizetype index) const
{
    return pathOf(key) + u'[' + QString::number(index) + u']';
}

void NprRecordReader::missing(const QString &key) const
{
    throw APIError::decoding(QStringLiteral("No value for %1.").arg(pathOf(key)));
}

void NprRecordReader::mismatch(const QString &path, const QString &expected,
                               const JsonValue &found) const
{
    throw APIError::decoding(
        QStringLiteral("Expected %1 at %2 but found %3.").arg(expected, path, found.description()));
}

} // namespace caddora::exporting
