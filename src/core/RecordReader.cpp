/*
 * Reads lenient service records. The constructor indexes an object's members by pointer under
 * their camel-case spelling. Each typed accessor looks a field up and treats null like a missing
 * key. It then returns the value, passes it to a Loose* decoder, or throws a decoding error that
 * names the field's dotted path. Nested readers extend that path, so an error inside a list
 * element points at that exact element.
 */
#include "RecordReader.h"

#include "APIError.h"

#include <cmath>

namespace caddora::core {

namespace {

// The word with its first character (a whole surrogate pair) upper-cased and the rest lower.
QString capitalised(QStringView word)
{
    // A character outside the Basic Multilingual Plane takes two UTF-16 units, so both units are
    // upper-cased together instead of only the high half of the pair.
    const qsizetype head = word.size() > 1 && word.front().isHighSurrogate() ? 2 : 1;
    return word.left(head).toString().toUpper() + word.mid(head).toString().toLower();
}

} // namespace

RecordReader::RecordReader(const JsonValue &json, QString path)
    : m_path(std::move(path))
{
    // An empty path marks the reader for the top-level value, and the message then says "the top
    // level" instead of an empty path.
    if (json.type() != JsonValue::Type::Object) {
        throw APIError::decoding(
            QStringLiteral("Expected an object at %1 but found %2.")
                .arg(m_path.isEmpty() ? QStringLiteral("the top level") : m_path,
                     json.description()));
    }
    // A key sent twice, or in both spellings, counts with its last value.
    for (const auto &[key, value] : json.members())
        m_fields.insert(convertFromSnakeCase(key), &value);
}

QString RecordReader::convertFromSnakeCase(const QString &key)
{
    // Leading and trailing underscores are set aside and copied back around the converted core.
    // For example, "_sample__rate_" gives start 1 and end 13, so the core is "sample__rate". Split
    // without empty parts, that is "sample" and "rate", and the result is "_sampleRate_".
    qsizetype start = 0;
    while (start < key.size() && key.at(start) == u'_')
        ++start;
    qsizetype end = key.size();
    while (end > start && key.at(end - 1) == u'_')
        --end;
    const QStringView core = QStringView(key).mid(start, end - start);
    // With no inner underscore the key is returned unchanged, case included: "Name" stays "Name",
    // while "NAME_ID" becomes "nameId". A key made only of underscores also ends up here, because
    // its core is empty.
    if (!core.contains(u'_'))
        return key;

    // The core begins and ends with a non-underscore and holds an inner underscore, so the split
    // yields at least two words and front() always exists.
    const auto words = core.split(u'_', Qt::SkipEmptyParts);
    QString converted = key.left(start) + words.front().toString().toLower();
    for (qsizetype i = 1; i < words.size(); ++i)
        converted += capitalised(words.at(i));
    return converted + key.mid(end);
}

std::optional<QString> RecordReader::text(const QString &field) const
{
    // Lookups use the converted spelling, so callers ask for "sampleRateHz", not "sample_rate_hz".
    const JsonValue *value = present(field);
    if (!value)
        return std::nullopt;
    // mismatch never returns, so a value that is not a string never reaches string().
    if (value->type() != JsonValue::Type::String)
        mismatch(field, QStringLiteral("text"), *value);
    return value->string();
}

std::optional<double> RecordReader::number(const QString &field) const
{
    const JsonValue *value = present(field);
    if (!value)
        return std::nullopt;
    // NaN and infinity are rejected along with every non-number, so callers only ever get a finite
    // double.
    if (value->type() != JsonValue::Type::Number || !std::isfinite(value->number()))
        mismatch(field, QStringLiteral("a number"), *value);
    return value->number();
}

std::optional<LooseInt> RecordReader::looseInt(const QString &field) const
{
    const JsonValue *value = present(field);
    // Loose fields get no kind check here; whatever the value is goes to LooseInt::decode.
    return value ? std::optional(LooseInt::decode(*value)) : std::nullopt;
}

std::optional<LooseDouble> RecordReader::looseDouble(const QString &field) const
{
    const JsonValue *value = present(field);
    return value ? std::optional(LooseDouble::decode(*value)) : std::nullopt;
}

std::optional<LooseTags> RecordReader::tags(const QString &field) const
{
    const JsonValue *value = present(field);
    return value ? std::optional(LooseTags::decode(*value)) : std::nullopt;
}

const JsonValue *RecordReader::present(const QString &field) const
{
    // QHash::value gives nullptr for an unknown field, so a missing key and a JSON null both come
    // out as nullptr.
    const JsonValue *value = m_fields.value(field);
    return value && !value->isNull() ? value : nullptr;
}

QString RecordReader::pathOf(const QString &field) const
{
    // For example, path "items[2]" and field "gain" give "items[2].gain"; at the top level the
    // field stands alone.
    return m_path.isEmpty() ? field : m_path + u'.' + field;
}

void RecordReader::mismatch(const QString &field, const QString &expected,
                            const JsonValue &found) const
{
    throw APIError::decoding(QStringLiteral("Expected %1 at %2 but found %3.")
                                 .arg(expected, pathOf(field), found.description()));
}

} // namespace caddora::core
