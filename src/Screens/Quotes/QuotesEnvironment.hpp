#pragma once
// What the quote screens use of the application: the local quotes, the REST
// client of the session, the displayed sync status, a sync request, the
// session's workers for the actions, the preferences and data folder of the
// PDF cache, and the clock. The area's factory builds it with `fromContext`
// and hands it down; the screens and models hold it by value.
#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "Persistence/ProposalRepository.hpp"
#include "Support/Clock.hpp"

namespace brevanto {

class BackgroundWork;
class Preferences;
class SyncAPIClient;
struct ScreenContext;

struct QuotesEnvironment {
    // The local quotes and their recipients; none while signed out.
    std::function<std::optional<ProposalRepository>()> proposals;
    // The client of the signed-in session; none while signed out.
    std::function<std::shared_ptr<const SyncAPIClient>()> client;
    // The displayed sync status is `offline`.
    std::function<bool()> isOffline;
    // Connects `changed` to every change of the displayed sync status, for as long as `owner` lives.
    std::function<void(QObject* owner, std::function<void()> changed)> onSyncStatusChanged;
    // A sync engine runs (someone is signed in): the list's refresh needs one.
    std::function<bool()> canSync;
    // Replays queued actions, then syncs, in the background; `done` runs on
    // the main thread once the request has ended.
    std::function<void(std::function<void()> done)> syncNow;
    // The session's workers: an action the user asked for runs there and
    // ends after its screen has gone. None: the model's own workers.
    BackgroundWork* work = nullptr;
    // The outcome of such an action once its screen has gone.
    std::function<void(const QString&)> reportNotice;
    // Where the PDF cache keeps the server's tag of each cached file; none keeps no tag.
    std::shared_ptr<Preferences> preferences;
    // The application's data folder, which holds the PDF cache.
    std::filesystem::path dataFolder;
    // What "now" is for the timeline and the dates.
    const Clock* clock = &SystemClock::shared();

    static QuotesEnvironment fromContext(ScreenContext& context);
};

}  // namespace brevanto
