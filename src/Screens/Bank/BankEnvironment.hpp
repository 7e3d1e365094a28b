#pragma once
// What the bank screens use of the application environment: the local
// records, the REST client, the sync engine, the displayed sync status and
// the sync-now request. The screens speak only to this, so that their tests
// give them a temporary database, the stand-in server and a status they set.
#include <QObject>
#include <QPointer>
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

class AppEnvironment;
class BackgroundWork;
class SyncAPIClient;
class SyncEngine;

class BankEnvironment : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~BankEnvironment() override = default;

    virtual std::optional<BankRepository> bank() const = 0;
    virtual std::optional<InvoiceRepository> invoices() const = 0;
    virtual std::optional<CustomerRepository> customers() const = 0;
    virtual std::optional<MiraboRepository> mirabo() const = 0;
    // The client of the signed-in session; none while signed out.
    virtual std::shared_ptr<const SyncAPIClient> apiClient() const = 0;
    virtual std::shared_ptr<SyncEngine> syncEngine() const = 0;
    virtual SyncDisplayStatus syncStatus() const = 0;
    // Replays queued actions, then syncs, in the background; returns at once.
    // `done` runs on the main thread once the request has ended.
    virtual void syncNow(std::function<void()> done = {}) = 0;

    // The session's workers: a change the user asked for runs there and ends
    // after its screen has gone. None: the screen's model keeps its own.
    virtual BackgroundWork* sessionWork() { return nullptr; }
    // The outcome of such a change once its screen has gone.
    virtual void reportNotice(const QString& text) { (void)text; }

    // Offline: the displayed status is the offline case, whatever its count.
    bool isOffline() const { return syncStatus().kind() == SyncDisplayStatus::Case::offline; }

signals:
    // The displayed status changed from `previous` to `current`.
    void syncStatusChanged(const brevanto::SyncDisplayStatus& previous, const brevanto::SyncDisplayStatus& current);
};

// What a bank change leaves behind once its screen has gone: a sync after a
// success, `failureText(error)` as the session's notice after a failure
// (nothing once the environment itself has gone). For runSessionApiCall.
template <typename FailureText>
auto bankChangeLanding(BankEnvironment& environment, FailureText failureText) {
    QPointer<BankEnvironment> shared(&environment);
    return landWithoutScreen(
        [shared] {
            if (shared) shared->syncNow();
        },
        [shared](const QString& text) {
            if (shared) shared->reportNotice(text);
        },
        std::move(failureText));
}

// The environment of the running program.
class AppBankEnvironment final : public BankEnvironment {
    Q_OBJECT
public:
    explicit AppBankEnvironment(AppEnvironment& environment, QObject* parent = nullptr);

    std::optional<BankRepository> bank() const override;
    std::optional<InvoiceRepository> invoices() const override;
    std::optional<CustomerRepository> customers() const override;
    std::optional<MiraboRepository> mirabo() const override;
    std::shared_ptr<const SyncAPIClient> apiClient() const override;
    std::shared_ptr<SyncEngine> syncEngine() const override;
    SyncDisplayStatus syncStatus() const override;
    void syncNow(std::function<void()> done = {}) override;
    BackgroundWork* sessionWork() override;
    void reportNotice(const QString& text) override;

private:
    AppEnvironment& environment_;
    SyncDisplayStatus last_;
};

}  // namespace brevanto
