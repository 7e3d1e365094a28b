#pragma once
// Work the shell starts that is not tied to a view (marking notifications
// read, a sign-out): it runs on a worker thread and its result comes back to
// the main thread, to `then` only while `guard` still lives. The application
// cancels the jobs when it ends and the environment joins what still runs.
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

#include "App/BackgroundCall.hpp"
#include "App/BackgroundWork.hpp"

namespace brevanto::shell {

BackgroundWork& shellWork();

// Runs `work(stop)` on a worker; `then(result, error)` on the main thread.
template <typename Work, typename Then>
void runInBackground(QObject* guard, Work work, Then then) {
    brevanto::runInBackground(shellWork(), guard, std::move(work), std::move(then));
}

}  // namespace brevanto::shell
