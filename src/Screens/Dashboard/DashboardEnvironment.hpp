#pragma once
// What the dashboard and the BTW screen use of the application: the local
// figures, the REST client of the session, the sync engine, the displayed
// sync status and the end of each sync pass, a new database, the stored
// organisation, the clock and the minute tick, the navigator, and the
// session's workers for the changes the user asks for. The area's factories
// build it from the screen context; tests build it from their signed-in
// environment.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "App/SyncDisplayStatus.hpp"
#include "Persistence/DashboardChartsRepository.hpp"
#include "Persistence/DashboardRepository.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "Support/Clock.hpp"

namespace brevanto {

class BackgroundWork;
class MinuteTick;
class Navigator;
class SyncAPIClient;
class SyncEngine;
struct ScreenContext;

struct DashboardEnvironment {
    // Connects `changed` to each such event for as long as `owner` lives.
    using OnEvent = std::function<void(QObject* owner, std::function<void()> changed)>;

    // The local records; none without a database.
    std::function<std::optional<DashboardRepository>()> dashboard;
    std::function<std::optional<DashboardChartsRepository>()> dashboardCharts;
    std::function<std::optional<InvoiceRepository>()> invoices;
    // The client of the signed-in session; none while signed out.
    std::function<std::shared_ptr<const SyncAPIClient>()> client;
    std::function<std::shared_ptr<SyncEngine>()> syncEngine;
    // The refresh's pass, through the one way to start one; `done` on the main thread.
    std::function<void(std::function<void()> done)> refreshPass;
    // The displayed sync status, and its changes.
    std::function<SyncDisplayStatus()> syncStatus;
    OnEvent onSyncStatusChanged;
    // A sync pass ended.
    OnEvent onSyncPassFinished;
    // Another database (another organisation, a reset): live queries start again.
    OnEvent onRepositoriesChanged;
    // The organisation named by the stored sign-in; it reads the token store, so call it on a worker.
    std::function<std::optional<std::string>()> storedOrganizationId;
    // The session's clock.
    const Clock* clock = &SystemClock::shared();
    // The minute tick of the session (the part of the day, a screen shown again).
    const MinuteTick* minuteTick = nullptr;
    // Where rows and tiles open other screens.
    Navigator* navigator = nullptr;
    // The session's workers for changes that must outlive the screen (the
    // BTW filing), and the notice of a result no screen shows.
    BackgroundWork* work = nullptr;
    std::function<void(const QString&)> reportNotice;

    static DashboardEnvironment fromContext(ScreenContext& context);
};

}  // namespace brevanto
