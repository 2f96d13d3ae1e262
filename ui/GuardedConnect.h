// Signal connections whose handler runs inside the general error guard, so no connection can let an
// error escape into Qt or forget to report it.
#pragma once
#include "ui/ErrorHandler.h"

#include <QObject>

#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

namespace tellary {

// Connects `signal` of `sender` to `handler`, living as long as `context`. The handler is any callable
// taking the signal's leading arguments (or none), or a member function of `context`'s class.
template <class Sender, class Signal, class Context, class Handler>
QMetaObject::Connection GuardedConnect(Sender* sender, Signal signal, Context* context, Handler handler) {
    if constexpr (std::is_member_function_pointer_v<Handler>) {
        return QObject::connect(
            sender, signal, context,
            [ context, handler ]<class... A>(A && ... args) requires std::invocable<Handler, Context*, A...> {
                Guarded([&] { std::invoke(handler, context, std::forward<A>(args)...); });
            });
    } else {
        return QObject::connect(
            sender, signal, context,
            [h = std::move(handler)]<class... A>(A &&
                                                 ... args) requires std::invocable<const Handler&, A...> {
                Guarded([&] { h(std::forward<A>(args)...); });
            });
    }
}

} // namespace tellary
