#pragma once
// One way for screen models to run a blocking step (a server call, a
// database read) off the main thread: `work(stop)` runs as a job of the
// model's BackgroundWork group, and `then(result, error)` runs afterwards on
// the thread of `receiver` (the model), unless the job was cancelled or the
// receiver is gone. Exactly one of result and error is set. The receiver's
// thread is the main thread. `work` must own what it touches (copies, shared
// state): the job may still run after the receiver and its group are gone.
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

#include "APIClient/SyncAPIClient.hpp"
#include "App/BackgroundWork.hpp"

namespace brevanto {

// What a job returns; a void step reports std::monostate-like `true`.
template <typename Work>
using BackgroundResult = std::conditional_t<std::is_void_v<std::invoke_result_t<Work&, std::stop_token>>, bool,
                                            std::invoke_result_t<Work&, std::stop_token>>;

// Runs `step()` on the main thread unless `receiver` is gone by then. The
// receiver is looked at on the main thread only: a worker never touches an
// object that may be deleted under it.
template <typename Step>
void postToReceiver(const QPointer<QObject>& receiver, Step step) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    QMetaObject::invokeMethod(
        app,
        [receiver, step = std::move(step)]() mutable {
            if (receiver) step();
        },
        Qt::QueuedConnection);
}

template <typename Work, typename Then>
BackgroundWork::JobHandle runInBackground(BackgroundWork& group, QObject* receiver, Work work, Then then) {
    using Result = BackgroundResult<Work>;
    QPointer<QObject> guard(receiver);
    return group.start([guard, work = std::move(work), then = std::move(then)](std::stop_token stop) mutable {
        std::optional<Result> result;
        std::exception_ptr error;
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Work&, std::stop_token>>) {
                work(stop);
                result.emplace(true);
            } else {
                result.emplace(work(stop));
            }
        } catch (...) {
            error = std::current_exception();
        }
        if (stop.stop_requested()) return;
        postToReceiver(guard, [then = std::move(then), result = std::move(result), error]() mutable {
            then(std::move(result), error);
        });
    });
}

// The same for a server call: `work(client, stop)` with the client taken at
// the moment of the call; without a client (signed out) the error is
// APIError::unauthorized.
template <typename Work, typename Then>
BackgroundWork::JobHandle runApiCall(BackgroundWork& group, QObject* receiver,
                                     std::shared_ptr<const SyncAPIClient> client, Work work, Then then) {
    return runInBackground(
        group, receiver,
        [client = std::move(client), work = std::move(work)](std::stop_token stop) mutable {
            if (!client) throw SyncAPIClient::APIError::unauthorized();
            return work(*client, stop);
        },
        std::move(then));
}

// Makes the proof that a call runs as session work (APIClient/SessionWork.hpp).
// Only runSessionStep below asks for one.
class SessionWorkIssuer {
    template <typename Work, typename Then>
    friend BackgroundWork::JobHandle runSessionStep(BackgroundWork& session, QObject* receiver, Work work, Then then);
    static SessionWork issue() { return SessionWork(); }
};

// A change the user asked for that runs its own calls (a state that holds
// its client, a run of files): `work(session, stop)` runs on `session` and
// is marked as a change, so that quit gives it a while to land; `then`
// as with runInBackground.
template <typename Work, typename Then>
BackgroundWork::JobHandle runSessionStep(BackgroundWork& session, QObject* receiver, Work work, Then then) {
    const SessionWork token = SessionWorkIssuer::issue();
    auto job = runInBackground(
        session, receiver,
        [work = std::move(work), token](std::stop_token stop) mutable {
            return work(token, stop);
        },
        std::move(then));
    job->markAsChange();
    return job;
}

// A change the user asked for whose result step belongs to a receiver that
// outlives every screen (the environment, a window's commands that land
// either way): `work(client, session, stop)`, or `work(client, stop)` for a
// step that changes nothing itself, on `session` (see runSessionStep) with
// the client taken now; without a client (signed out) the error is
// APIError::unauthorized.
template <typename Work, typename Then>
BackgroundWork::JobHandle runSessionApiCall(BackgroundWork& session, QObject* receiver,
                                            std::shared_ptr<const SyncAPIClient> client, Work work, Then then) {
    return runSessionStep(
        session, receiver,
        [client = std::move(client), work = std::move(work)](SessionWork token, std::stop_token stop) mutable {
            if (!client) throw SyncAPIClient::APIError::unauthorized();
            if constexpr (std::is_invocable_v<Work&, const SyncAPIClient&, SessionWork, std::stop_token>)
                return work(*client, token, stop);
            else
                return work(*client, stop);
        },
        std::move(then));
}

// A change the user asked for, as session work: `work(client, session, stop)`
// runs on `session` (the environment's group, ended only with the session)
// and its result reaches `then` while `screen` still exists; once the screen
// has gone `orphaned(result, error)` takes it instead (a sync, a notice), so
// that the outcome lands either way. Both run on the main thread. Without a
// session (a screen tested on its own) the call runs on the screen's `own`
// group, whose results end with the screen.
template <typename Work, typename Then, typename Orphaned>
BackgroundWork::JobHandle runSessionApiCall(BackgroundWork* session, BackgroundWork& own, QObject* screen,
                                            std::shared_ptr<const SyncAPIClient> client, Work work, Then then,
                                            Orphaned orphaned) {
    if (session == nullptr) return runSessionApiCall(own, screen, std::move(client), std::move(work), std::move(then));
    QPointer<QObject> guard(screen);
    return runSessionApiCall(*session, QCoreApplication::instance(), std::move(client), std::move(work),
                             [guard, then = std::move(then), orphaned = std::move(orphaned)](
                                 auto result, std::exception_ptr error) mutable {
                                 if (guard) then(std::move(result), error);
                                 else orphaned(std::move(result), error);
                             });
}

// What a change whose screen has gone leaves behind: a sync when it
// succeeded, `failureText(error)` as a notice when it failed. The one
// "sync on success, notice on failure" step: the `orphaned` step of
// runSessionApiCall, and any result step that has nothing else to do.
template <typename FailureText>
auto landWithoutScreen(std::function<void()> syncNow, std::function<void(const QString&)> notice,
                       FailureText failureText) {
    return [syncNow = std::move(syncNow), notice = std::move(notice),
            failureText = std::move(failureText)](const auto& result, std::exception_ptr error) {
        if (result) {
            if (syncNow) syncNow();
        } else if (notice) {
            notice(failureText(error));
        }
    };
}

// The client a model's dependency hands out at the moment of a call; none
// when there is no such dependency or no one is signed in.
template <typename Provider>
std::shared_ptr<const SyncAPIClient> clientFrom(const Provider& provider) {
    if (!provider) return nullptr;
    return provider();
}

}  // namespace brevanto
