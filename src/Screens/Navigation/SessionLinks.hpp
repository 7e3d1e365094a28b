#pragma once
// What the members of an area's environment are made of: calls to the
// session's environment (and its background services) that do nothing, and
// give an empty value, once it has gone. Every area's `fromContext` builds
// its environment from these, so a screen that outlives a sign-out or the
// environment asks and gets nothing.
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "App/AppEnvironment.hpp"
#include "App/BackgroundServices.hpp"
#include "Screens/Navigation/Navigator.hpp"

namespace brevanto {

class SessionLinks {
public:
    explicit SessionLinks(ScreenContext& context) : environment_(&context.environment), services_(&context.services) {}

    // `read(environment)`, or the empty value once the environment has gone
    // (a repository, a store: `links.source([](AppEnvironment& e) { return e.invoices(); })`).
    template <typename Read>
    auto source(Read read) const {
        using Value = std::decay_t<std::invoke_result_t<Read, AppEnvironment&>>;
        return [environment = environment_, read]() -> Value { return environment ? read(*environment) : Value{}; };
    }

    // The session's client; none while signed out.
    std::function<std::shared_ptr<const SyncAPIClient>()> client() const {
        return source([](AppEnvironment& e) { return std::shared_ptr<const SyncAPIClient>(e.apiClient()); });
    }
    // The displayed sync status is `offline`.
    std::function<bool()> isOffline() const {
        return [environment = environment_] {
            return environment && environment->syncStatus().kind() == SyncDisplayStatus::Case::offline;
        };
    }
    // Connects `changed` to each emission of the environment's `signal`, for as long as `owner` lives.
    template <typename Signal>
    std::function<void(QObject* owner, std::function<void()> changed)> on(Signal signal) const {
        return [environment = environment_, signal](QObject* owner, std::function<void()> changed) {
            if (environment) QObject::connect(environment.data(), signal, owner, changed);
        };
    }
    // Every change of the displayed sync status.
    std::function<void(QObject* owner, std::function<void()> changed)> onSyncStatusChanged() const {
        return on(&AppEnvironment::syncStatusChanged);
    }
    // Replays queued actions, then syncs, in the background.
    std::function<void()> syncNow() const {
        return [environment = environment_] {
            if (environment) environment->syncNow();
        };
    }
    // The same, for a refresh that waits for its pass: `done` runs on the main
    // thread when the request ended (at once without a session).
    std::function<void(std::function<void()> done)> syncNowThen() const {
        return [environment = environment_](std::function<void()> done) {
            if (environment) environment->syncNow(std::move(done));
            else if (done) done();
        };
    }
    // The outcome of a change whose screen has gone.
    std::function<void(const QString&)> reportNotice() const {
        return [environment = environment_](const QString& text) {
            if (environment) environment->reportWorkNotice(text);
        };
    }
    // Opens a page of the web application signed in; done(true) when the server gave an address.
    std::function<void(const std::string& path, std::function<void(bool)> done)> openWebSession() const {
        return [services = services_](const std::string& path, std::function<void(bool)> done) {
            if (!services) return done(false);
            services->openWebSession(path, std::move(done));
        };
    }

    QPointer<AppEnvironment> environment() const { return environment_; }
    QPointer<BackgroundServices> services() const { return services_; }

private:
    QPointer<AppEnvironment> environment_;
    QPointer<BackgroundServices> services_;
};

}  // namespace brevanto
