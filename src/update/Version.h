#pragma once

#include <QString>

#include <compare>
#include <optional>

namespace caddora::update {

// A release number of one to three non-negative parts, "1.2.74"; missing parts count as 0.
// Versions compare part by part, major first.
struct Version
{
    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;

    // Nothing for an empty piece, more than three pieces, or a piece that is not a decimal
    // whole number (one leading "+" allowed, no "-" anywhere).
    [[nodiscard]] static std::optional<Version> parse(const QString &text);

    auto operator<=>(const Version &) const = default;
};

} // namespace caddora::update
