#pragma once
// What the bank screens use of the application: the local records, the REST
// client, the sync engine, the displayed sync status and the sync-now
// request, and the session's workers for the changes the user asks for. The
// list's factory builds it from the screen context; tests fill it in on a
// temporary database, the stand-in server and a status they set.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "App/BackgroundCall.hpp"
#include "App/SyncDisplayStatus.hpp"
#include "Persistence/BankRepository.hpp"
#include "Persistence/CustomerRepository.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "Persistence/MiraboRepository.hpp"

namespace brevanto {

class BackgroundWork;
class SyncAPIClient;
class SyncEngine;
struct ScreenContext;

struct BankEnvironment {
    template <typename T>
    using Source = std::function<T()>;
    using StatusChange = std::function<void(const SyncDisplayStatus& previous, const SyncDisplayStatus& current)>;

    // The local records; none without a database.
    Source<std::optional<BankRepository>> bank;
    Source<std::optional<InvoiceRepository>> invoices;
    Source<std::optional<CustomerRepository>> customers;
    Source<std::optional<MiraboRepository>> mirabo;
    // The client of the signed-in session; none while signed out.
    Source<std::shared_ptr<const SyncAPIClient>> client;
    Source<std::shared_ptr<SyncEngine>> syncEngine;
    // The refresh's pass, through the one way to start one; `done` on the main thread.
    std::function<void(std::function<void()> done)> refreshPass;
    // The displayed sync status.
    Source<SyncDisplayStatus> syncStatus;
    // Calls `changed(previous, current)` on each change of the displayed sync
    // status, for as long as `owner` lives.
    std::function<void(QObject* owner, StatusChange changed)> onSyncStatusChanged;
    // Replays queued actions, then syncs, in the background; returns at once.
    // `done` (may be empty) runs on the main thread once the request has ended.
    std::function<void(std::function<void()> done)> syncNow;
    // The session's workers: a change the user asked for runs there and ends
    // after its screen has gone. Null: the screen's model keeps its own.
    BackgroundWork* work = nullptr;
    // The outcome of such a change once its screen has gone.
    std::function<void(const QString&)> reportNotice;

    // Offline: the displayed status is the offline case, whatever its count.
    bool isOffline() const { return syncStatus && syncStatus().kind() == SyncDisplayStatus::Case::offline; }
    // A sync-now request with nothing to run when it ends.
    void requestSync() const {
        if (syncNow) syncNow({});
    }

    static BankEnvironment fromContext(ScreenContext& context);
};

// What a bank change leaves behind once its screen has gone: a sync after a
// success, `failureText(error)` as the session's notice after a failure. For
// runSessionApiCall.
template <typename FailureText>
auto bankChangeLanding(const BankEnvironment& environment, FailureText failureText) {
    return landWithoutScreen(
        [syncNow = environment.syncNow] {
            if (syncNow) syncNow({});
        },
        [notice = environment.reportNotice](const QString& text) {
            if (notice) notice(text);
        },
        std::move(failureText));
}

}  // namespace brevanto
