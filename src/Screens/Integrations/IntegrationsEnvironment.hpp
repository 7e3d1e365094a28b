#pragma once
// What the integrations and Dropbox panes use of the application: the REST
// client of the session, the displayed sync status, a sync request,
// signed-in web pages, the timers and the clock, and the session's workers
// for the changes the user asks for. The panes' factories build it from the
// screen context; tests fill it in against the stand-in server.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "App/BackgroundWork.hpp"
#include "App/SingleShotTimer.hpp"
#include "Support/Clock.hpp"

namespace brevanto {

class SyncAPIClient;
struct ScreenContext;

struct IntegrationsEnvironment {
    std::function<std::shared_ptr<const SyncAPIClient>()> client;
    // The displayed sync status is `offline`.
    std::function<bool()> isOffline;
    // Connects `changed` to every change of the displayed sync status, for as long as `owner` lives.
    std::function<void(QObject* owner, std::function<void()> changed)> onSyncStatusChanged;
    std::function<void()> syncNow;
    // Opens a page of the web application signed in; done(true) when the server gave an address.
    std::function<void(const std::string& path, std::function<void(bool)> done)> openWebSession;
    // Unset: Qt's timers.
    TimerFactory timers;
    // The environment's clock; none: the system clock.
    const Clock* clock = nullptr;
    // The session's workers for the changes (bank link, payment key,
    // statement import, folder saves, a sync run, disconnecting): they finish
    // after the pane has gone, with a sync or `reportNotice`. Unset: the
    // model's own.
    BackgroundWork* work = nullptr;
    std::function<void(const QString&)> reportNotice;

    static IntegrationsEnvironment fromContext(ScreenContext& context);
};

}  // namespace brevanto
