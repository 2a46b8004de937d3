#pragma once

#include <QString>

namespace caddora::core::Graphemes {

// Texts are counted in user-perceived characters (grapheme clusters), not UTF-16 units.

// How many characters text holds.
[[nodiscard]] qsizetype count(const QString &text);
// The first count characters of text (all of it when it is shorter).
[[nodiscard]] QString left(const QString &text, qsizetype count);
// The last count characters of text (all of it when it is shorter).
[[nodiscard]] QString right(const QString &text, qsizetype count);

} // namespace caddora::core::Graphemes
