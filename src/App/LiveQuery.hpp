#pragma once
// A live database query tied to a view: its values reach `deliver` on the
// main thread for as long as the owner object lives. Each refetch runs as a
// job of the process's pool; the query owns no thread. It stops when the
// LiveQuery is destroyed (with its owner), which only cancels: a fetch that
// runs ends on its job (joined at sign-out and at quit with the other jobs
// whose owner went), or when the sequence ends or fails; the last value stays
// where the owner put it.
#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "App/BackgroundCall.hpp"
#include "App/BackgroundWork.hpp"
#include "Persistence/DatabaseObservation.hpp"

namespace brevanto {

template <typename T>
class LiveQuery final : public QObject {
public:
    // `owner` is the parent; `deliver` runs on the main thread, and so does
    // `failed` (when given) once a fetch has failed and ended the query.
    LiveQuery(QObject* owner, DatabaseObservation<T> observation, std::function<void(T)> deliver,
              std::function<void()> failed = {})
        : LiveQuery(owner, std::move(observation), std::function<T(T)>{}, std::move(deliver), std::move(failed)) {}

    // The same, with each fetched value turned into what is delivered by
    // `prepare` on the fetch's job, before it is handed over: work on the
    // whole value that the main thread would otherwise do as it arrives.
    // What it returns is handed over and no longer touched by the job.
    // Without `prepare` (only where `Delivered` is `T`) the value itself is
    // delivered.
    template <typename Delivered>
    LiveQuery(QObject* owner, DatabaseObservation<T> observation, std::function<Delivered(T)> prepare,
              std::function<void(Delivered)> deliver, std::function<void()> failed = {})
        : QObject(owner), observation_(std::move(observation)), work_(std::make_shared<BackgroundWork>()) {
        const QPointer<QObject> guard(this);
        auto receive = std::make_shared<const std::function<void(Delivered)>>(std::move(deliver));
        std::weak_ptr<BackgroundWork> work = work_;
        observation_.deliverTo(
            [guard, receive, failed, prepare = std::move(prepare)](std::optional<T> value, std::exception_ptr error) {
                if (!error && value) {
                    try {
                        std::optional<Delivered> delivered;
                        if (prepare) {
                            delivered.emplace(prepare(std::move(*value)));
                        } else if constexpr (std::is_same_v<T, Delivered>) {
                            delivered.emplace(std::move(*value));
                        }
                        if (delivered)
                            postToReceiver(guard,
                                           [receive, v = std::move(*delivered)]() mutable { (*receive)(std::move(v)); });
                        return;
                    } catch (...) {
                        error = std::current_exception();
                    }
                }
                // A failed fetch ends the query; silently unless the owner asked.
                if (error && failed) postToReceiver(guard, failed);
            },
            [work](std::function<void()> job) {
                // Once the query has gone, nothing more is fetched for it.
                if (const auto group = work.lock()) group->start([job = std::move(job)](std::stop_token) { job(); });
            });
    }

    // Never waits: the query is stopped and its group hands a fetch that
    // still runs to the synchronizer.
    ~LiveQuery() override { observation_.stop(); }

private:
    DatabaseObservation<T> observation_;
    std::shared_ptr<BackgroundWork> work_;
};

// Starts a live query when `observation` could be made (a repository exists).
// `failed` (when given) runs on the main thread, once, when the query cannot
// be started or a fetch fails: the owner shows its failure state. With
// `prepare`, each fetched value is turned into what is delivered on the
// fetch's job (see LiveQuery's second constructor).
template <typename T, typename Delivered, typename Repository, typename Make>
LiveQuery<T>* startPreparedLiveQuery(QObject* owner, const std::optional<Repository>& repository, Make make,
                                     std::function<Delivered(T)> prepare, std::function<void(Delivered)> deliver,
                                     std::function<void()> failed = {}) {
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
        return new LiveQuery<T>(owner, make(*repository), std::move(prepare), std::move(deliver), failed);
    } catch (...) {
        report();
        return nullptr;
    }
}

template <typename T, typename Repository, typename Make>
LiveQuery<T>* startLiveQuery(QObject* owner, const std::optional<Repository>& repository, Make make,
                             std::function<void(T)> deliver, std::function<void()> failed = {}) {
    return startPreparedLiveQuery<T, T>(owner, repository, std::move(make), std::function<T(T)>{}, std::move(deliver),
                                        std::move(failed));
}

}  // namespace brevanto
