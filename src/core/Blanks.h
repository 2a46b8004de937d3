#pragma once

#include <QString>

namespace caddora::core {

// The text without the blanks (space separators) and tabs at either end.
[[nodiscard]] QString trimBlanksAndTabs(const QString &text);

} // namespace caddora::core
