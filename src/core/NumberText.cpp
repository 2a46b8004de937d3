#include "NumberText.h"

#include <QByteArray>

#include <array>
#include <charconv>
#include <cstdlib>
#include <locale.h>

namespace caddora::core::NumberText {

namespace {

locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

template <typename... Format> QString charsOf(double value, Format... format)
{
    // Large enough for any fixed-point double with the few decimals asked for here.
    std::array<char, 400> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format...);
    if (result.ec != std::errc())
        return {};
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

} // namespace

QString fixed(double value, int digits)
{
    return charsOf(value, std::chars_format::fixed, digits);
}

QString shortest(double value)
{
    return charsOf(value);
}

std::optional<double> readDouble(QByteArrayView text)
{
    // strtod needs a terminated string; text may hold a NUL of its own, which stops the read.
    const QByteArray terminated = text.toByteArray();
    const char *begin = terminated.constData();
    char *end = nullptr;
    const double value = strtod_l(begin, &end, cLocale());
    if (end == begin || end != begin + terminated.size())
        return std::nullopt;
    return value;
}

} // namespace caddora::core::NumberText
