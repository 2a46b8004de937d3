/*
 * A recursive-descent JSON parser building JsonValue trees. parse decodes the bytes as UTF-8 and
 * refuses invalid sequences, then a Parser walks the text with one cursor, dispatching on each
 * value's first character to the object, array, string, literal or number reader; each reader
 * consumes its own text and leaves the cursor just after it. Numbers keep a double and, for whole
 * literals that fit, the exact 64-bit integer. Every error throws APIError::decoding with the
 * offset, in UTF-16 units, where parsing stopped.
 */
#include "JsonValue.h"

#include "APIError.h"
#include "NumberText.h"

#include <QStringDecoder>

#include <charconv>
#include <cmath>

namespace caddora::core {

namespace {

// Deeper documents are refused rather than risking the stack.
constexpr int maxDepth = 512;

// document() starts from wherever m_at stands and nothing resets it, so parse builds a fresh
// Parser for each body.
class Parser
{
public:
    explicit Parser(QString text)
        : m_text(std::move(text))
    {}

    // One value, then only whitespace may follow: "1 2" reads 1, skips to offset 2 and fails there
    // with text after the value.
    JsonValue document()
    {
        JsonValue value = this->value(0);
        skipWhitespace();
        if (m_at != m_text.size())
            fail(QStringLiteral("Unexpected text after the value"));
        return value;
    }

private:
    [[noreturn]] void fail(const QString &what) const
    {
        throw APIError::decoding(
            QStringLiteral("The data is not valid JSON (%1 at offset %2).").arg(what).arg(m_at));
    }

    [[nodiscard]] bool atEnd() const { return m_at >= m_text.size(); }
    // At the end peek gives a null QChar, which no reader accepts, so running out of input lands
    // in each reader's failure branch.
    [[nodiscard]] QChar peek() const { return atEnd() ? QChar() : m_text.at(m_at); }

    // Only these four characters count; a no-break space, for one, is an unexpected character.
    void skipWhitespace()
    {
        while (!atEnd()) {
            const char16_t c = m_text.at(m_at).unicode();
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
                return;
            ++m_at;
        }
    }

    // Only the word's own letters are checked, so "trueish" reads true and then fails on "ish" as
    // text after the value.
    void expectWord(QLatin1StringView word)
    {
        if (!QStringView(m_text).mid(m_at).startsWith(word))
            fail(QStringLiteral("Invalid literal"));
        m_at += word.size();
    }

    // depth is the number of enclosing containers: the root is 0 and each object or array passes
    // depth + 1, so a value inside 513 containers fails, while 513 nested empty lists pass because
    // an empty list reads no value.
    JsonValue value(int depth)
    {
        if (depth > maxDepth)
            fail(QStringLiteral("Too deeply nested"));
        skipWhitespace();
        const QChar c = peek();
        if (c == u'{')
            return object(depth);
        if (c == u'[')
            return array(depth);
        if (c == u'"')
            return JsonValue(string());
        if (c == u't') {
            expectWord(QLatin1StringView("true"));
            return JsonValue(true);
        }
        if (c == u'f') {
            expectWord(QLatin1StringView("false"));
            return JsonValue(false);
        }
        if (c == u'n') {
            expectWord(QLatin1StringView("null"));
            return {};
        }
        if (c == u'-' || (c >= u'0' && c <= u'9'))
            return number();
        fail(atEnd() ? QStringLiteral("Unexpected end") : QStringLiteral("Unexpected character"));
    }

    // Entered on the opening brace. The character after a member is consumed before it is checked,
    // so a bad separator is reported one past it; a trailing comma, as in {"a":1,}, fails as a
    // missing key. Repeated keys are all kept, in order.
    JsonValue object(int depth)
    {
        ++m_at;
        std::vector<JsonValue::Member> members;
        skipWhitespace();
        if (peek() == u'}') {
            ++m_at;
            return JsonValue(std::move(members));
        }
        for (;;) {
            skipWhitespace();
            if (peek() != u'"')
                fail(QStringLiteral("Expected a key"));
            QString key = string();
            skipWhitespace();
            if (peek() != u':')
                fail(QStringLiteral("Expected a colon"));
            ++m_at;
            members.emplace_back(std::move(key), value(depth + 1));
            skipWhitespace();
            const QChar next = peek();
            ++m_at;
            if (next == u'}')
                return JsonValue(std::move(members));
            if (next != u',')
                fail(QStringLiteral("Expected a comma or the end of the object"));
        }
    }

    // Works like object: [1,] fails on the ] as an unexpected character, since another value is
    // required after each comma.
    JsonValue array(int depth)
    {
        ++m_at;
        std::vector<JsonValue> elements;
        skipWhitespace();
        if (peek() == u']') {
            ++m_at;
            return JsonValue(std::move(elements));
        }
        for (;;) {
            elements.push_back(value(depth + 1));
            skipWhitespace();
            const QChar next = peek();
            ++m_at;
            if (next == u']')
                return JsonValue(std::move(elements));
            if (next != u',')
                fail(QStringLiteral("Expected a comma or the end of the list"));
        }
    }

    // Reads exactly four hex digits of either case into one UTF-16 unit, so 00e9 gives 0xE9; fewer
    // than four characters left fails before any is read.
    char16_t hexUnit()
    {
        if (m_at + 4 > m_text.size())
            fail(QStringLiteral("Invalid escape"));
        char16_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char16_t c = m_text.at(m_at + i).unicode();
            int digit = 0;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (c >= u'a' && c <= u'f')
                digit = c - u'a' + 10;
            else if (c >= u'A' && c <= u'F')
                digit = c - u'A' + 10;
            else
                fail(QStringLiteral("Invalid escape"));
            unit = char16_t(unit * 16 + digit);
        }
        m_at += 4;
        return unit;
    }

    void escape(QString &out)
    {
        const QChar c = peek();
        ++m_at;
        switch (c.unicode()) {
        case u'"':
        case u'\\':
        case u'/':
            out += c;
            return;
        case u'b':
            out += u'\b';
            return;
        case u'f':
            out += u'\f';
            return;
        case u'n':
            out += u'\n';
            return;
        case u'r':
            out += u'\r';
            return;
        case u't':
            out += u'\t';
            return;
        case u'u':
            break;
        default:
            fail(QStringLiteral("Invalid escape"));
        }
        const char16_t unit = hexUnit();
        if (QChar::isLowSurrogate(unit))
            fail(QStringLiteral("Unpaired surrogate"));
        out += QChar(unit);
        if (!QChar::isHighSurrogate(unit))
            return;
        if (!QStringView(m_text).mid(m_at).startsWith(u"\\u"))
            fail(QStringLiteral("Unpaired surrogate"));
        m_at += 2;
        const char16_t low = hexUnit();
        if (!QChar::isLowSurrogate(low))
            fail(QStringLiteral("Unpaired surrogate"));
        out += QChar(low);
    }

    // Entered on the opening quote; returns with the cursor past the closing one. Raw units below
    // U+0020, such as a literal tab, are refused and must be escaped.
    QString string()
    {
        ++m_at;
        QString out;
        for (;;) {
            if (atEnd())
                fail(QStringLiteral("Unterminated text"));
            const QChar c = m_text.at(m_at);
            if (c == u'"') {
                ++m_at;
                return out;
            }
            if (c.unicode() < 0x20)
                fail(QStringLiteral("Control character in text"));
            ++m_at;
            if (c == u'\\')
                escape(out);
            else
                out += c;
        }
    }

    qsizetype digits()
    {
        const qsizetype start = m_at;
        while (!atEnd() && peek() >= u'0' && peek() <= u'9')
            ++m_at;
        return m_at - start;
    }

    // Follows the JSON number grammar; a leading 0 ends the integer part, so a root of "012" reads
    // 0 and then fails on the 1 as text after the value, and a bare "-" fails for lack of digits.
    JsonValue number()
    {
        const qsizetype start = m_at;
        if (peek() == u'-')
            ++m_at;
        if (peek() == u'0')
            ++m_at;
        else if (digits() == 0)
            fail(QStringLiteral("Invalid number"));
        bool whole = true;
        if (peek() == u'.') {
            ++m_at;
            whole = false;
            if (digits() == 0)
                fail(QStringLiteral("Invalid number"));
        }
        if (peek() == u'e' || peek() == u'E') {
            ++m_at;
            whole = false;
            if (peek() == u'+' || peek() == u'-')
                ++m_at;
            if (digits() == 0)
                fail(QStringLiteral("Invalid number"));
        }
        const QByteArray literal = QStringView(m_text).mid(start, m_at - start).toLatin1();
        std::optional<qint64> integer;
        // Only literals without fraction or exponent try the 64-bit read, and from_chars fails on
        // overflow, so 9223372036854775808 keeps only its double while 1e2 never gets an integer.
        if (whole) {
            qint64 parsed = 0;
            const auto result = std::from_chars(literal.begin(), literal.end(), parsed);
            if (result.ec == std::errc() && result.ptr == literal.end())
                integer = parsed;
        }
        // A JSON number literal is always one strtod reads whole.
        return JsonValue(NumberText::readDouble(literal).value_or(0), integer);
    }

    // Offsets in error messages index this decoded text, not the bytes of the body.
    QString m_text;
    qsizetype m_at = 0;
};

} // namespace

// Stateless decoding treats the view as complete input, so a multi-byte sequence cut off at the
// end counts as an error.
JsonValue JsonValue::parse(QByteArrayView utf8)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(utf8);
    if (decoder.hasError())
        throw APIError::decoding(QStringLiteral("The data is not valid UTF-8."));
    return Parser(std::move(text)).document();
}

// Each constructor sets the type and only its own payload; the other fields keep their defaults,
// so toBool() on a number is false.
JsonValue::JsonValue(bool value)
    : m_type(Type::Bool)
    , m_bool(value)
{}

JsonValue::JsonValue(QString text)
    : m_type(Type::String)
    , m_string(std::move(text))
{}

JsonValue::JsonValue(double number, std::optional<qint64> integer)
    : m_type(Type::Number)
    , m_number(number)
    , m_integer(integer)
{}

JsonValue::JsonValue(std::vector<JsonValue> elements)
    : m_type(Type::Array)
    , m_elements(std::move(elements))
{}

JsonValue::JsonValue(std::vector<Member> members)
    : m_type(Type::Object)
    , m_members(std::move(members))
{}

// The exact integer wins, so 9007199254740993 prints all its digits rather than the nearest
// double; a number with neither an integer nor a finite value is described as out of range.
QString JsonValue::description() const
{
    switch (m_type) {
    case Type::Null:
        return QStringLiteral("null");
    case Type::Bool:
        return QStringLiteral("a boolean");
    case Type::Number:
        if (m_integer)
            return QStringLiteral("the number ") + QString::number(*m_integer);
        if (!std::isfinite(m_number))
            return QStringLiteral("a number beyond the range of a 64-bit float");
        return QStringLiteral("the number ") + NumberText::shortest(m_number);
    case Type::String:
        return QStringLiteral("text");
    case Type::Array:
        return QStringLiteral("a list");
    case Type::Object:
        return QStringLiteral("an object");
    }
    return {};
}

} // namespace caddora::core
