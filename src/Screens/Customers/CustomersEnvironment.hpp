#pragma once
// What the customer screens use of the application, gathered in one value so
// that a test can hand in a temporary database in place of the environment:
// the repositories, the stored token pair, the sync request, the avatar
// upload and address, the invoice window and the worker that runs the
// blocking steps. The area's factories build it with `fromContext` and hand
// it down; the screens and models hold it by value. The worker (CustomerTasks) belongs to the environment, not
// to a window, so a save that a closed sheet started still runs to its end.
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>

#include "APIClient/TokenStore.hpp"
#include "App/BackgroundCall.hpp"
#include "App/BackgroundWork.hpp"
#include "App/SingleShotTimer.hpp"
#include "Persistence/CustomerRepository.hpp"
#include "Persistence/InboxRecords.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "Persistence/OrgRepository.hpp"
#include "Persistence/RefusedChangeRepository.hpp"
#include "Support/Clock.hpp"
#include "UI/AvatarPicker.hpp"

class QWidget;

namespace brevanto {

struct ScreenContext;
class SyncAPIClient;
class AuthorizedDataLoader;

// The avatars' fetch through a loader.
ui::AvatarFetch avatarFetchThrough(AuthorizedDataLoader& loader);

// Runs blocking steps on worker threads and hands their outcome back on the
// main thread, as long as this object lives.
class CustomerTasks final : public QObject {
    Q_OBJECT
public:
    // Changes run on `session` (the session's work) when given.
    explicit CustomerTasks(QObject* parent = nullptr, BackgroundWork* session = nullptr)
        : QObject(parent), session_(session) {}
    ~CustomerTasks() override { work_.cancelAll(); }

    // The one worker of an environment (made on first use, a child of it).
    static CustomerTasks& of(QObject& environment, BackgroundWork* session = nullptr);

    // `work(stop)` runs on a worker; `then(value, error)` on the main thread,
    // value being std::optional<R> (bool for void work).
    template <typename Work, typename Then>
    void run(Work work, Then then) {
        runInBackground(work_, this, std::move(work), std::move(then));
    }
    // The same for a change the user asked for: on the session's work and
    // marked as a change, so that quitting lands it or names it.
    template <typename Work, typename Then>
    void change(Work work, Then then) {
        runInBackground(session_ ? *session_ : work_, this, std::move(work), std::move(then))->markAsChange();
    }

private:
    BackgroundWork work_;
    BackgroundWork* session_;
};

struct CustomersEnvironment {
    std::function<std::optional<CustomerRepository>()> customers;
    std::function<std::optional<InvoiceRepository>()> invoices;
    std::function<std::optional<OrgRepository>()> org;
    // The local changes the server refused as conflicts.
    std::function<std::optional<RefusedChangeRepository>()> refusedChanges;
    // The stored token pair; blocking (the keychain), so called on a worker.
    std::function<std::optional<TokenPair>()> loadTokens;
    std::function<void()> syncNow;
    // The list's refresh: one sync pass straight on the engine, on `tasks`;
    // what it pulls arrives through the live queries.
    std::function<void()> refresh;
    // Uploads a picture and records its address in the local row; `done`
    // on the main thread with the failure or nothing.
    std::function<void(std::string entity, std::string entityId, std::string data, std::string mimeType,
                       std::function<void(std::exception_ptr)> done)>
        uploadAvatar;
    std::function<std::optional<std::string>(const std::optional<std::string>& path)> avatarURL;
    std::function<void(const std::string& invoiceId)> openInvoiceWindow;
    // The inbox detail of an incoming invoice in a sheet over `from`'s window, with "Sluiten".
    std::function<void(QWidget* from, const IncomingInvoiceRecord& record)> openIncomingInvoice;
    std::function<std::shared_ptr<const SyncAPIClient>()> client;
    // Pictures behind the user's authorisation, for the avatars.
    ui::AvatarFetch avatarFetch;
    ui::PickedFileRead pickedFileRead;
    TimerFactory timers;
    // The environment's clock (fromContext gives it; a test gives its own): what "today" is.
    const Clock* clock = nullptr;
    CustomerTasks* tasks = nullptr;

    // The organisation of the stored pair, or the empty text.
    std::string organizationId() const;

    // What the running application gives.
    static CustomersEnvironment fromContext(ScreenContext& context);
};

}  // namespace brevanto
