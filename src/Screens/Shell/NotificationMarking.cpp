/*
 * Sends read marks to the server and writes them to the local rows in one background run. Both
 * public functions supply a server call and a local write, and markThrough() runs the pair in that
 * order and reports through `done`. The API client and the repository are taken along into the
 * run, so it does not need the view that started it.
 */
#include "Screens/Shell/NotificationMarking.hpp"

#include <QPointer>

#include <QCoreApplication>

#include "APIClient/AuditModels.hpp"
#include "APIClient/NotificationAPI.hpp"
#include "App/AppEnvironment.hpp"
#include "App/BackgroundCall.hpp"
#include "Screens/Shell/ShellTasks.hpp"
#include "Support/Calendar.hpp"
#include "Support/Clock.hpp"
#include "Sync/SyncEngine.hpp"

namespace brevanto::shell {

// The first 19 characters hold the date and the time to the second: "2026-12-17T09:05:00" is
// exactly that long. What follows is cut off and "Z" put in its place, so formatMoment() has to
// write UTC.
std::string readMoment(TimePoint moment) { return formatMoment(moment).substr(0, 19) + "Z"; }

namespace {

template <typename ServerCall, typename LocalWrite>
void markThrough(AppEnvironment& environment, QObject* receiver, std::function<void(bool)> done, ServerCall server,
                 LocalWrite local) {
    auto client = environment.apiClient();
    auto repository = environment.notifications();
    // The environment and its clock outlive the session's work.
    const Clock* clock = &environment.clock();
    // Without a client or a repository nothing is started, and `done` hears false before this call
    // returns.
    if (!client || !repository) {
        if (done) done(false);
        return;
    }
    // Results come back through the application object when the receiver is
    // gone, so a started run always ends.
    QObject* guard = receiver != nullptr ? receiver : QCoreApplication::instance();
    runSessionApiCall(
        environment.sessionWork(), guard, std::move(client),
        [repository = *repository, clock, server, local](const SyncAPIClient& client, SessionWork session,
                                                                 std::stop_token stop) {
            server(client, session, stop);
            // Reached when the server call has returned without throwing; the time is that of the
            // local write, not of the click.
            local(repository, readMoment(clock->now()));
            return true;
        },
        [done, environment = QPointer<AppEnvironment>(&environment)](std::optional<bool> ok, std::exception_ptr) {
            // The marks reach the other devices with a pass, started the one way.
            if (ok && environment) environment->syncNow();
            // An empty result means that the run did not finish, and it counts as false.
            if (done) done(ok.value_or(false));
        });
}
}  // namespace

void markNotificationsRead(AppEnvironment& environment, std::vector<std::string> ids, QObject* receiver,
                           std::function<void(bool)> done) {
    // Nothing to mark counts as success: `done` is called directly, without a server call or a
    // sync pass.
    if (ids.empty()) {
        if (done) done(true);
        return;
    }
    markThrough(
        environment, receiver, std::move(done),
        [ids](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
            (void)client.notifications().markNotificationsRead(session, ids, stop);
        },
        [ids](const NotificationsRepository& repository, const std::string& at) { repository.markRead(ids, at); });
}

void markAllNotificationsRead(AppEnvironment& environment, QObject* receiver, std::function<void(bool)> done) {
    markThrough(
        environment, receiver, std::move(done),
        [](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
            client.notifications().markAllNotificationsRead(session, stop);
        },
        [](const NotificationsRepository& repository, const std::string& at) { repository.markAllRead(at); });
}

}  // namespace brevanto::shell
