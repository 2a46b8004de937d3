#pragma once

#include <QString>

namespace caddora::core {

// Blanks are the tab and the space separators; a line break is not blank.
[[nodiscard]] bool isBlankOrTab(QChar c);

// True when the text holds nothing but blanks (empty text too).
[[nodiscard]] bool isBlank(const QString &text);

// The text without the blanks (space separators) and tabs at either end.
[[nodiscard]] QString trimBlanksAndTabs(const QString &text);

} // namespace caddora::core
