#pragma once

#include <QObject>

#include <memory>
#include <type_traits>
#include <utility>

namespace caddora::ui {

// Calls perform with the new value whenever model's change signal leaves value() different
// from what it was at the previous signal. Not called for the value present when attached,
// nor when a signal leaves the value equal. The call is made on view's thread and ends with
// view.
template <typename Model, typename Signal, typename Getter, typename Action>
void onValueChange(QObject *view, const Model *model, Signal changed, Getter value, Action perform)
{
    using Value = std::decay_t<std::invoke_result_t<Getter &>>;
    auto last = std::make_shared<Value>(value());
    QObject::connect(model, changed, view,
                     [last, value = std::move(value), perform = std::move(perform)]() mutable {
                         Value now = value();
                         if (now == *last)
                             return;
                         *last = now;
                         perform(std::as_const(now));
                     });
}

} // namespace caddora::ui
