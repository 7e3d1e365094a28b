#include "Screens/Bank/BankEnvironment.hpp"

#include <QPointer>

#include "App/AppEnvironment.hpp"
#include "Screens/Navigation/Navigator.hpp"

namespace brevanto {

BankEnvironment BankEnvironment::fromContext(ScreenContext& context) {
    // Pushed screens may outlive the list that opened them, and a change's
    // landing may outlive the session's environment: every call checks it.
    QPointer<AppEnvironment> environment(&context.environment);
    BankEnvironment made;
    made.bank = [environment]() -> std::optional<BankRepository> {
        return environment ? environment->bank() : std::nullopt;
    };
    made.invoices = [environment]() -> std::optional<InvoiceRepository> {
        return environment ? environment->invoices() : std::nullopt;
    };
    made.customers = [environment]() -> std::optional<CustomerRepository> {
        return environment ? environment->customers() : std::nullopt;
    };
    made.mirabo = [environment]() -> std::optional<MiraboRepository> {
        return environment ? environment->mirabo() : std::nullopt;
    };
    made.client = [environment]() -> std::shared_ptr<const SyncAPIClient> {
        return environment ? environment->apiClient() : nullptr;
    };
    made.syncEngine = [environment]() -> std::shared_ptr<SyncEngine> {
        return environment ? environment->syncEngine() : nullptr;
    };
    made.syncStatus = [environment] { return environment ? environment->syncStatus() : SyncDisplayStatus::synced(); };
    made.onSyncStatusChanged = [environment](QObject* owner, StatusChange changed) {
        if (!environment) return;
        // Each owner hears a change once, with the status it saw before.
        auto last = std::make_shared<SyncDisplayStatus>(environment->syncStatus());
        QObject::connect(environment.data(), &AppEnvironment::syncStatusChanged, owner,
                         [environment, last, changed = std::move(changed)] {
                             if (!environment) return;
                             const SyncDisplayStatus previous = *last;
                             *last = environment->syncStatus();
                             if (previous != *last) changed(previous, *last);
                         });
    };
    made.syncNow = [environment](std::function<void()> done) {
        if (environment) environment->syncNow(std::move(done));
    };
    made.work = &context.environment.sessionWork();
    made.reportNotice = [environment](const QString& text) {
        if (environment) environment->reportWorkNotice(text);
    };
    return made;
}

}  // namespace brevanto
