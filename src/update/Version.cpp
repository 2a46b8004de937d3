/*
 * Turns dotted release text into a Version. The text is split on dots into at most three pieces,
 * and piece reads each one as a decimal whole number. Parts that are not given stay 0, so "4"
 * reads as 4.0.0.
 */
#include "Version.h"

#include <QStringList>

#include <limits>

namespace caddora::update {

namespace {

std::optional<qint64> piece(const QString &text)
{
    qsizetype at = text.startsWith(u'+') ? 1 : 0;
    if (at == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Checked before multiplying, so value * 10 + digit cannot pass the qint64 maximum; a
        // longer number is refused.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

std::optional<Version> Version::parse(const QString &text)
{
    // Empty pieces are kept so that piece refuses them: "", "1..2" and "1." all fail, and so does
    // a lone "+".
    const QStringList pieces = text.split(u'.', Qt::KeepEmptyParts);
    if (pieces.size() > 3)
        return std::nullopt;
    qint64 parts[3] = {0, 0, 0};
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const std::optional<qint64> value = piece(pieces[i]);
        if (!value)
            return std::nullopt;
        parts[i] = *value;
    }
    return Version{parts[0], parts[1], parts[2]};
}

} // namespace caddora::update
