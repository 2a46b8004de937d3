#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace caddora::core {

// Numbers to and from text the way the C library does it in the C locale, whatever locale the
// user runs: Qt sets the C library's locale from the environment, and QString::number rounds
// ties away from zero where printf rounds them to even.
namespace NumberText {

// Fixed-point with exactly `digits` decimals, rounded as printf("%.*f") rounds.
[[nodiscard]] QString fixed(double value, int digits);
// The shortest text that reads back as the same double ("0.5", "1e+19").
[[nodiscard]] QString shortest(double value);
// The whole text read as strtod reads it in the C locale (sign, exponent, hexadecimal form,
// infinity and not-a-number included); none when strtod leaves part of it unread or reads
// nothing. An overflow gives an infinity.
[[nodiscard]] std::optional<double> readDouble(QByteArrayView text);

} // namespace NumberText

} // namespace caddora::core
