#pragma once

#include "JsonValue.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace caddora::exporting {

// Reads one JSON object of the parse engine's answer strictly: keys are the wire names as
// written, a missing key and null both count as absent, and any present value of the wrong type
// throws APIError::decoding naming its path, which fails the whole answer. Integers may be
// written with a fraction or exponent as long as the value is whole (1000.0). Holds pointers
// into the object it reads, which must outlive it.
class NprRecordReader
{
public:
    // Throws APIError::decoding when json is not an object.
    NprRecordReader(const core::JsonValue &json, QString path);

    [[nodiscard]] QString requiredText(const QString &key) const;
    [[nodiscard]] std::optional<QString> text(const QString &key) const;
    [[nodiscard]] qint64 requiredInteger(const QString &key) const;
    [[nodiscard]] std::optional<qint64> integer(const QString &key) const;
    [[nodiscard]] double requiredDouble(const QString &key) const;
    [[nodiscard]] std::optional<double> number(const QString &key) const;
    [[nodiscard]] bool requiredBool(const QString &key) const;
    [[nodiscard]] std::optional<bool> boolean(const QString &key) const;
    [[nodiscard]] std::optional<QStringList> textList(const QString &key) const;

    // A nested object, read by Record::decode(const NprRecordReader &).
    template <typename Record> [[nodiscard]] std::optional<Record> record(const QString &key) const
    {
        const core::JsonValue *value = present(key);
        if (!value)
            return std::nullopt;
        return Record::decode(NprRecordReader(*value, pathOf(key)));
    }

    // A list of nested objects; one element that fails (null included) fails the list.
    template <typename Record>
    [[nodiscard]] std::optional<QList<Record>> list(const QString &key) const
    {
        const core::JsonValue *value = array(key);
        if (!value)
            return std::nullopt;
        QList<Record> records;
        records.reserve(qsizetype(value->elements().size()));
        for (const core::JsonValue &element : value->elements())
            records.append(Record::decode(NprRecordReader(element, elementPath(key, records.size()))));
        return records;
    }

private:
    [[nodiscard]] const core::JsonValue *present(const QString &key) const;
    [[nodiscard]] const core::JsonValue *array(const QString &key) const;
    [[nodiscard]] QString pathOf(const QString &key) const;
    [[nodiscard]] QString elementPath(const QString &key, qsizetype index) const;
    [[noreturn]] void missing(const QString &key) const;
    [[noreturn]] void mismatch(const QString &path, const QString &expected,
                               const core::JsonValue &found) const;

    QHash<QString, const core::JsonValue *> m_fields;
    QString m_path;
};

} // namespace caddora::exporting
