/*
 * Decodes the tolerant value types from JSON. Integers and doubles are accepted as JSON numbers or
 * as numeric text, and tag values of any scalar kind become display text. Text is trimmed of
 * blanks and tabs only and must then be wholly a number. A double must also be finite, and an
 * integer must fit 64 bits exactly. Anything else decodes to an empty value, never an error.
 */
#include "LooseValues.h"

#include "Blanks.h"
#include "JsonValue.h"
#include "NumberText.h"

#include <cmath>
#include <limits>

namespace caddora::core {

namespace {

// 2^63: the first double beyond the signed 64-bit range.
constexpr double int64Limit = 9223372036854775808.0;

// Returns a narrowed view, so nothing is copied. Other whitespace stays in place and later makes
// the number fail.
QStringView trimmedOfBlanks(QStringView text)
{
    while (!text.isEmpty() && isBlankOrTab(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isBlankOrTab(text.back()))
        text.chop(1);
    return text;
}

// Accepts only finite, fractionless doubles in [-2^63, 2^63): 3.0 gives 3, 3.5 and 1e19 give none.
// -2^63 is exact as a double, so it converts without overflow.
std::optional<qint64> wholeInt64(double number)
{
    if (!std::isfinite(number) || std::trunc(number) != number || number < -int64Limit ||
        number >= int64Limit)
        return std::nullopt;
    return qint64(number);
}

// An optional sign, then ASCII digits only, within 64 bits.
std::optional<qint64> decimalInteger(QStringView text)
{
    // Inner or surrounding blanks are not allowed here; callers trim first.
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    quint64 magnitude = 0;
    constexpr quint64 limit = quint64(1) << 63;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const quint64 digit = c.unicode() - u'0';
        // Lets magnitude reach at most 2^63 without wrapping. For example, with magnitude
        // 922337203685477580 and digit 8, (limit - 8) / 10 equals magnitude, so 2^63 is reached.
        if (magnitude > (limit - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // Only a negative sign may reach 2^63: "-9223372036854775808" gives the minimum, while
    // "9223372036854775808" gives none.
    if (magnitude == limit)
        return negative ? std::optional<qint64>(std::numeric_limits<qint64>::min()) : std::nullopt;
    return negative ? -qint64(magnitude) : qint64(magnitude);
}

std::optional<double> finiteDouble(QStringView text)
{
    text = trimmedOfBlanks(text);
    // strtod would skip these itself.
    if (text.isEmpty() || text.front() == u'\n' || text.front() == u'\v' || text.front() == u'\f' ||
        text.front() == u'\r')
        return std::nullopt;
    // Trailing newlines and similar characters fail here too, because readDouble needs the whole
    // text read.
    const std::optional<double> value = NumberText::readDouble(text.toUtf8());
    // Rejects "inf", "nan" and overflows such as "1e999", which read as infinities.
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

} // namespace

LooseInt LooseInt::decode(const JsonValue &json)
{
    switch (json.type()) {
    case JsonValue::Type::Number:
        // Prefers the exact integer form when the JSON value has one, so large counts keep every
        // digit.
        if (json.integer())
            return {json.integer()};
        return {wholeInt64(json.number())};
    case JsonValue::Type::String:
        return {decimalInteger(trimmedOfBlanks(json.string()))};
    default:
        return {};
    }
}

LooseDouble LooseDouble::decode(const JsonValue &json)
{
    switch (json.type()) {
    case JsonValue::Type::Number:
        // An infinity or not-a-number gives no value, keeping the header's promise of finiteness.
        if (!std::isfinite(json.number()))
            return {};
        return {json.number()};
    case JsonValue::Type::String:
        return {finiteDouble(json.string())};
    default:
        return {};
    }
}

AnyDecodable AnyDecodable::decode(const JsonValue &json)
{
    switch (json.type()) {
    case JsonValue::Type::String:
        return {json.string()};
    case JsonValue::Type::Number: {
        if (json.integer())
            return {QString::number(*json.integer())};
        // A whole double becomes integer text, so 2.0 shows as "2" rather than "2.0".
        if (const auto whole = wholeInt64(json.number()))
            return {QString::number(*whole)}; // also turns -0 into 0
        // Non-finite numbers give an empty display string, as null, arrays and objects do.
        if (!std::isfinite(json.number()))
            return {};
        return {NumberText::shortest(json.number())};
    }
    case JsonValue::Type::Bool:
        return {json.toBool() ? QStringLiteral("true") : QStringLiteral("false")};
    default:
        return {};
    }
}

LooseTags LooseTags::decode(const JsonValue &json)
{
    LooseTags tags;
    // Any non-object, null included, gives an empty map.
    if (json.type() != JsonValue::Type::Object)
        return tags;
    for (const auto &[key, value] : json.members())
        tags.values.insert(key, AnyDecodable::decode(value).displayString);
    return tags;
}

} // namespace caddora::core
