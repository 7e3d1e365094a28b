#include "Screens/Bank/BankEnvironment.hpp"

#include "App/AppEnvironment.hpp"

namespace brevanto {

AppBankEnvironment::AppBankEnvironment(AppEnvironment& environment, QObject* parent)
    : BankEnvironment(parent), environment_(environment), last_(environment.syncStatus()) {
    connect(&environment_, &AppEnvironment::syncStatusChanged, this, [this] {
        const SyncDisplayStatus previous = last_;
        last_ = environment_.syncStatus();
        if (previous != last_) emit syncStatusChanged(previous, last_);
    });
}

std::optional<BankRepository> AppBankEnvironment::bank() const { return environment_.bank(); }
std::optional<InvoiceRepository> AppBankEnvironment::invoices() const { return environment_.invoices(); }
std::optional<CustomerRepository> AppBankEnvironment::customers() const { return environment_.customers(); }
std::optional<MiraboRepository> AppBankEnvironment::mirabo() const { return environment_.mirabo(); }
std::shared_ptr<const SyncAPIClient> AppBankEnvironment::apiClient() const { return environment_.apiClient(); }
std::shared_ptr<SyncEngine> AppBankEnvironment::syncEngine() const { return environment_.syncEngine(); }
SyncDisplayStatus AppBankEnvironment::syncStatus() const { return environment_.syncStatus(); }
void AppBankEnvironment::syncNow(std::function<void()> done) { environment_.syncNow(std::move(done)); }
BackgroundWork* AppBankEnvironment::sessionWork() { return &environment_.sessionWork(); }
void AppBankEnvironment::reportNotice(const QString& text) { environment_.reportWorkNotice(text); }

}  // namespace brevanto
