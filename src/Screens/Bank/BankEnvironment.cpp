/*
 * Turns a screen context into a set of functions that the bank screens copy and call later. The
 * status and sync-now functions hold a QPointer to the application environment, which does not
 * keep it alive and turns null when it is destroyed.
 */
#include "Screens/Bank/BankEnvironment.hpp"

#include <QPointer>

#include "App/AppEnvironment.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Screens/Navigation/SessionLinks.hpp"

namespace brevanto {

BankEnvironment BankEnvironment::fromContext(ScreenContext& context) {
    // Pushed screens may outlive the list that opened them, and a change's
    // landing may outlive the session's environment: every call checks it.
    const SessionLinks links(context);
    QPointer<AppEnvironment> environment = links.environment();
    BankEnvironment made;
    made.bank = links.source([](AppEnvironment& e) { return e.bank(); });
    made.invoices = links.source([](AppEnvironment& e) { return e.invoices(); });
    made.customers = links.source([](AppEnvironment& e) { return e.customers(); });
    made.mirabo = links.source([](AppEnvironment& e) { return e.mirabo(); });
    made.client = links.client();
    made.syncEngine = links.source([](AppEnvironment& e) { return e.syncEngine(); });
    made.refreshPass = links.syncNowThen();
    // Without an environment the status reads as synced, so a screen that remains does not report
    // itself offline.
    made.syncStatus = [environment] { return environment ? environment->syncStatus() : SyncDisplayStatus::synced(); };
    made.onSyncStatusChanged = [environment](QObject* owner, StatusChange changed) {
        if (!environment) return;
        // Each owner hears a change once, with the status it saw before.
        auto last = std::make_shared<SyncDisplayStatus>(environment->syncStatus());
        // The connection ends with `owner` or with the environment, whichever goes first. `last`
        // is shared, so it lives on in the connected function after this call returns.
        QObject::connect(environment.data(), &AppEnvironment::syncStatusChanged, owner,
                         [environment, last, changed = std::move(changed)] {
                             if (!environment) return;
                             const SyncDisplayStatus previous = *last;
                             *last = environment->syncStatus();
                             // A signal that brings an equal status is dropped. For A, A, B the
                             // owner gets one call, with A as previous and B as current.
                             if (previous != *last) changed(previous, *last);
                         });
    };
    made.syncNow = [environment](std::function<void()> done) {
        if (environment) environment->syncNow(std::move(done));
    };
    made.work = &context.environment.sessionWork();
    made.reportNotice = links.reportNotice();
    return made;
}

}  // namespace brevanto
