#pragma once
// Work the shell starts that is not tied to a view (marking notifications
// read, a sign-out): it runs on a worker thread and its result comes back to
// the main thread, to `then` only while `guard` still lives. The application
// cancels and awaits the jobs before it ends.
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

#include "App/BackgroundWork.hpp"

namespace brevanto::shell {

BackgroundWork& shellWork();

// Runs `work(stop)` on a worker; `then(result, error)` on the main thread.
template <typename Work, typename Then>
void runInBackground(QObject* guard, Work work, Then then) {
    using Result = decltype(work(std::declval<std::stop_token>()));
    QPointer<QObject> alive(guard);
    shellWork().start([work = std::move(work), then = std::move(then), alive](std::stop_token stop) mutable {
        std::optional<Result> result;
        std::exception_ptr error;
        try {
            result.emplace(work(stop));
        } catch (...) {
            error = std::current_exception();
        }
        if (stop.stop_requested() || !alive) return;
        QMetaObject::invokeMethod(
            alive.data(),
            [alive, then = std::move(then), result = std::move(result), error]() mutable {
                if (alive) then(std::move(result), error);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace brevanto::shell
