#pragma once

#include "JsonValue.h"
#include "LooseValues.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace caddora::core {

// Reads the fields of one JSON object of the service's lenient records. Wire keys are matched
// after their snake-case conversion; a missing key and null both leave a field absent; a value
// of the wrong kind in a strict field throws APIError::decoding naming the field's path.
// Holds pointers into the object it reads, which must outlive it.
class RecordReader
{
public:
    // Throws APIError::decoding when json is not an object.
    RecordReader(const JsonValue &json, QString path);

    [[nodiscard]] std::optional<QString> text(const QString &field) const;
    // A finite JSON number; numeric text does not count.
    [[nodiscard]] std::optional<double> number(const QString &field) const;
    [[nodiscard]] std::optional<LooseInt> looseInt(const QString &field) const;
    [[nodiscard]] std::optional<LooseDouble> looseDouble(const QString &field) const;
    [[nodiscard]] std::optional<LooseTags> tags(const QString &field) const;

    // A nested object, read by Record::decode(const RecordReader &).
    template <typename Record>
    [[nodiscard]] std::optional<Record> record(const QString &field) const
    {
        const JsonValue *value = present(field);
        if (!value)
            return std::nullopt;
        return Record::decode(RecordReader(*value, pathOf(field)));
    }

    // A list of nested objects; any element that fails fails the whole list.
    template <typename Record>
    [[nodiscard]] std::optional<QList<Record>> list(const QString &field) const
    {
        const JsonValue *value = present(field);
        if (!value)
            return std::nullopt;
        if (value->type() != JsonValue::Type::Array)
            mismatch(field, QStringLiteral("a list"), *value);
        QList<Record> records;
        for (const JsonValue &element : value->elements()) {
            const QString path = pathOf(field) + u'[' + QString::number(records.size()) + u']';
            records.append(Record::decode(RecordReader(element, path)));
        }
        return records;
    }

    // "sample_rate_hz" → "sampleRateHz": split at underscores (runs count as one), the first
    // word lower-cased, each further word capitalised; outer underscores stay, and a key
    // without an inner underscore is kept as it is.
    [[nodiscard]] static QString convertFromSnakeCase(const QString &key);

private:
    [[nodiscard]] const JsonValue *present(const QString &field) const;
    [[nodiscard]] QString pathOf(const QString &field) const;
    [[noreturn]] void mismatch(const QString &field, const QString &expected,
                               const JsonValue &found) const;

    QHash<QString, const JsonValue *> m_fields;
    QString m_path;
};

} // namespace caddora::core
