#pragma once
// Runs submitted tasks one after another on its own thread: the home of a
// service whose state is touched only from that thread.
#include <functional>
#include <future>
#include <thread>

#include "Support/Channel.hpp"

namespace brevanto {

class SerialExecutor {
public:
    SerialExecutor();
    ~SerialExecutor();  // finishes the queued tasks, then joins
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    void post(std::function<void()> task);

    // Runs `fn` on the executor and returns its result (or rethrows its error).
    template <typename Fn>
    auto submit(Fn fn) -> std::future<decltype(fn())> {
        using R = decltype(fn());
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
        auto future = task->get_future();
        post([task] { (*task)(); });
        return future;
    }

    bool isCurrentThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    Channel<std::function<void()>> tasks_;
    std::jthread thread_;
};

}  // namespace brevanto
