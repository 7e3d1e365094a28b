#pragma once
// What the team pane and a member's page use of the application: the REST
// client of the session, the team worker of the session, the pictures behind
// the user's authorisation, the organisation's date format, the timers and
// the navigator. The pane's factory builds it from the screen context; tests
// fill it in against the stand-in server.
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "App/SingleShotTimer.hpp"
#include "UI/AvatarPicker.hpp"

namespace brevanto {

class Navigator;
class SyncAPIClient;
class TeamWork;
struct ScreenContext;

struct TeamEnvironment {
    std::function<std::shared_ptr<const SyncAPIClient>()> client;
    TimerFactory timers = qtTimerFactory();
    // The worker of the team actions, one per session: a removal or an
    // invitation outlives the pane that asked for it.
    TeamWork* work = nullptr;
    // Members' photos behind the user's authorisation; unset shows the initials only.
    ui::AvatarFetch avatarFetch;
    // The address of a member's photo path; none: the initials.
    std::function<std::optional<std::string>(const std::optional<std::string>& path)> avatarURL;
    // Delivers the organisation's date format (none: the default) on the
    // main thread, now and after each change, while `owner` lives. Unset: the default.
    std::function<void(QObject* owner, std::function<void(std::optional<std::string>)> deliver)> observeDateFormat;
    // Where a member's page opens.
    Navigator* navigator = nullptr;

    static TeamEnvironment fromContext(ScreenContext& context);
};

}  // namespace brevanto
