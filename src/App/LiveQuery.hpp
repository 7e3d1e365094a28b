#pragma once
// A live database query tied to a view: its values reach `deliver` on the
// main thread for as long as the owner object lives. The query stops when
// the LiveQuery is destroyed (with its owner) or when the sequence ends or
// fails; the last value stays where the owner put it.
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <thread>

#include "Persistence/DatabaseObservation.hpp"

namespace brevanto {

template <typename T>
class LiveQuery final : public QObject {
public:
    // `owner` is the parent; `deliver` runs on the main thread, and so does
    // `failed` (when given) once a fetch has failed and ended the query.
    LiveQuery(QObject* owner, DatabaseObservation<T> observation, std::function<void(T)> deliver,
              std::function<void()> failed = {})
        : QObject(owner), observation_(std::make_shared<DatabaseObservation<T>>(std::move(observation))) {
        QPointer<QObject> guard(this);
        auto receive = std::move(deliver);
        worker_ = std::jthread([observation = observation_, guard, receive, failed](std::stop_token stop) {
            while (!stop.stop_requested()) {
                std::optional<T> value;
                try {
                    value = observation->next(stop);
                } catch (...) {
                    // A failed fetch ends the query; silently unless the owner asked.
                    if (failed && !stop.stop_requested()) {
                        QMetaObject::invokeMethod(
                            guard.data(),
                            [guard, failed] {
                                if (guard) failed();
                            },
                            Qt::QueuedConnection);
                    }
                    return;
                }
                if (!value) return;
                QMetaObject::invokeMethod(
                    guard.data(),
                    [guard, receive, v = std::move(*value)]() mutable {
                        if (guard) receive(std::move(v));
                    },
                    Qt::QueuedConnection);
            }
        });
    }

    ~LiveQuery() override {
        worker_.request_stop();
        observation_->stop();
        if (worker_.joinable()) worker_.join();
    }

private:
    std::shared_ptr<DatabaseObservation<T>> observation_;
    std::jthread worker_;
};

// Starts a live query when `observation` could be made (a repository exists).
// `failed` (when given) runs on the main thread, once, when the query cannot
// be started or a fetch fails: the owner shows its failure state.
template <typename T, typename Repository, typename Make>
LiveQuery<T>* startLiveQuery(QObject* owner, const std::optional<Repository>& repository, Make make,
                             std::function<void(T)> deliver, std::function<void()> failed = {}) {
    const auto report = [owner, failed] {
        if (!failed) return;
        QPointer<QObject> guard(owner);
        QMetaObject::invokeMethod(
            owner, [guard, failed] { if (guard) failed(); }, Qt::QueuedConnection);
    };
    if (!repository) {
        report();
        return nullptr;
    }
    try {
        return new LiveQuery<T>(owner, make(*repository), std::move(deliver), failed);
    } catch (...) {
        report();
        return nullptr;
    }
}

}  // namespace brevanto
