#pragma once

#include <QString>

#include <array>
#include <optional>

namespace caddora::app {

// The five tabs of the main window, in tab-bar order. `Analysis` is the Correction web page;
// the Analysis tab (audio reports) is `AudioInfo`.
enum class AppTab { Analysis, Cinema, Convert, Export, AudioInfo };

inline constexpr std::array<AppTab, 5> allAppTabs = {
    AppTab::Analysis, AppTab::Cinema, AppTab::Convert, AppTab::Export, AppTab::AudioInfo};

// The tab's title in the tab bar and in the log: "Correction", "Cinema", "Convert", "Export",
// "Analysis".
[[nodiscard]] QString rawValue(AppTab tab);
// Exactly one of the five raw values (case-sensitive); none for anything else.
[[nodiscard]] std::optional<AppTab> appTabFromRawValue(const QString &text);
// The first tab for the "tab" launch setting (absent counts as empty).
[[nodiscard]] AppTab firstTab(const std::optional<QString> &setting);
[[nodiscard]] bool isWebTab(AppTab tab);

} // namespace caddora::app
