#pragma once

#include <QString>

class QWidget;

namespace caddora::ui {

// A widget and its ancestors as developer probes print them: "Name (hidden) [DROP] <- Parent
// <- ...", marking hidden widgets and those that take drops.
namespace WidgetChain {

enum class Names { Short, Qualified };

// At most `limit` entries (all when negative).
[[nodiscard]] QString describe(const QWidget *widget, Names names, int limit = -1);

} // namespace WidgetChain

} // namespace caddora::ui
