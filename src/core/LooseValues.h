#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace caddora::core {

class JsonValue;

// The tolerant value types of the analysis answer. They never fail: what does not fit gives no
// value (or, for tags, the value's display text). The field that holds one is still absent
// when its key is missing or null.

// A count sent as a JSON integer, a whole number or decimal integer text.
struct LooseInt
{
    std::optional<qint64> value;

    bool operator==(const LooseInt &) const = default;
    [[nodiscard]] static LooseInt decode(const JsonValue &json);
};

// A measure sent as a JSON number or as numeric text; always finite when present.
struct LooseDouble
{
    std::optional<double> value;

    bool operator==(const LooseDouble &) const = default;
    [[nodiscard]] static LooseDouble decode(const JsonValue &json);
};

// The display text of one tag value of any JSON kind.
struct AnyDecodable
{
    QString displayString;

    bool operator==(const AnyDecodable &) const = default;
    [[nodiscard]] static AnyDecodable decode(const JsonValue &json);
};

// A metadata map; its keys stay exactly as sent.
struct LooseTags
{
    QMap<QString, QString> values;

    bool operator==(const LooseTags &) const = default;
    [[nodiscard]] static LooseTags decode(const JsonValue &json);
};

} // namespace caddora::core
