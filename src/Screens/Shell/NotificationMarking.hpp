#pragma once
// Marking in-app notifications read, as the bell's popover and the
// notifications list do it: the server first, then the same change on the
// local rows (no outbox entry), then one manual sync pass. A failure at a
// step ends the run there; `done(false)` reports it. Not tied to a view: the
// run goes on after the screen that started it has closed.
#include <QObject>
#include <functional>
#include <string>
#include <vector>

#include "Support/Clock.hpp"

namespace brevanto {
class AppEnvironment;
}

namespace brevanto::shell {

// A moment as ISO 8601 in UTC to the second ("2026-12-17T09:05:00Z").
std::string readMoment(TimePoint moment);

// `receiver` guards `done`; `done` may be empty.
void markNotificationsRead(AppEnvironment& environment, std::vector<std::string> ids, QObject* receiver,
                           std::function<void(bool)> done);
void markAllNotificationsRead(AppEnvironment& environment, QObject* receiver, std::function<void(bool)> done);

}  // namespace brevanto::shell
