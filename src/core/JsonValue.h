#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace caddora::core {

// A JSON document read leniently where Qt's parser gives up: a number beyond the range of a
// double (1e999) is kept as an infinity for the decoder to judge, instead of failing the whole
// document, and an integer literal keeps its exact 64-bit value. Anything that is not JSON
// still fails.
class JsonValue
{
public:
    enum class Type { Null, Bool, Number, String, Array, Object };
    using Member = std::pair<QString, JsonValue>;

    // Throws APIError::decoding saying where the text stopped being JSON.
    [[nodiscard]] static JsonValue parse(QByteArrayView utf8);

    JsonValue() = default;
    explicit JsonValue(bool value);
    explicit JsonValue(QString text);
    JsonValue(double number, std::optional<qint64> integer);
    explicit JsonValue(std::vector<JsonValue> elements);
    explicit JsonValue(std::vector<Member> members);

    [[nodiscard]] Type type() const { return m_type; }
    [[nodiscard]] bool isNull() const { return m_type == Type::Null; }
    [[nodiscard]] bool toBool() const { return m_bool; }
    // Infinite when the literal lies beyond the range of a double.
    [[nodiscard]] double number() const { return m_number; }
    // The exact value of a literal without fraction or exponent that fits 64 bits.
    [[nodiscard]] std::optional<qint64> integer() const { return m_integer; }
    [[nodiscard]] const QString &string() const { return m_string; }
    [[nodiscard]] const std::vector<JsonValue> &elements() const { return m_elements; }
    // In document order; a repeated key appears as often as it was sent.
    [[nodiscard]] const std::vector<Member> &members() const { return m_members; }

    // "text", "the number 5", "a list" …, for decoding failures.
    [[nodiscard]] QString description() const;

private:
    Type m_type = Type::Null;
    bool m_bool = false;
    double m_number = 0;
    std::optional<qint64> m_integer;
    QString m_string;
    std::vector<JsonValue> m_elements;
    std::vector<Member> m_members;
};

} // namespace caddora::core
