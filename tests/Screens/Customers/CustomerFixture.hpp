#pragma once
// The customer screens on a real database file in a temporary folder: the
// repositories, an in-memory token store, hand-fired timers, a recorded
// sync request and invoice window, and the customers' worker.
#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "APIClient/CurlHTTPTransport.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "App/AuthorizedDataLoader.hpp"
#include "App/AvatarUploader.hpp"
#include "App/BackgroundWork.hpp"
#include "AppTestSupport.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Screens/Customers/CustomersEnvironment.hpp"
#include "Support/Calendar.hpp"
#include "UI/support/ScreenTest.hpp"
#include "support/ManualTimers.hpp"

namespace brevanto::testing {

// One queued change as read from outbox_change. A change without a field list has an empty
// changedFields, so NULL and an empty text look the same here.
struct OutboxEntry {
    std::string entityType, entityId, operation;
    std::string changedFields;  // the JSON list as stored
    std::string payload;
};

// The order of the members matters: the folder comes before the database file in it, and the
// server and token store before the client that is built from them.
class CustomerTest : public ui::test::ScreenTest {
protected:
    CustomerTest() : database(AppDatabase::openOnDisk(folder.path() / "brevanto.sqlite")) {}
    ~CustomerTest() override {
        // Tasks and loader are let go by hand, before the wait at the end. Left to the normal
        // order of destruction they would still be there during that wait.
        tasks.reset();
        loader.reset();
        // What the screens and their tasks left running ends while the clock
        // and the database it reads are still there.
        WorkSynchronizer::process().waitAll();
    }

    // Each call makes a new environment over the same shared state, so two screens in one test see
    // each other's changes. The clock, tasks and loader are passed as they are now and must still
    // exist when it is used.
    CustomersEnvironment customersEnvironment() {
        CustomersEnvironment s;
        AppDatabase db = database;
        const Clock* c = &clock;
        s.customers = [db, c]() { return std::optional<CustomerRepository>(CustomerRepository(db, *c)); };
        // The flag is read at each call, so a test can make the invoices unavailable after the
        // screen has been built.
        s.invoices = [this, db, c]() -> std::optional<InvoiceRepository> {
            if (invoicesFail) return std::nullopt;
            return InvoiceRepository(db, *c);
        };
        s.org = [db]() { return std::optional<OrgRepository>(OrgRepository(db)); };
        s.refusedChanges = [db, c]() { return std::optional<RefusedChangeRepository>(RefusedChangeRepository(db, *c)); };
        s.loadTokens = [store = tokenStore]() { return store->load(); };
        s.syncNow = [this] { ++syncRequests; };
        s.openInvoiceWindow = [this](const std::string& id) { windows.push_back(id); };
        // An absent and an empty path both mean no picture; any other path is put behind the
        // uploads address unchanged.
        s.avatarURL = [](const std::optional<std::string>& path) -> std::optional<std::string> {
            if (!path || path->empty()) return std::nullopt;
            return "http://127.0.0.1:1/api/uploads/" + *path;
        };
        // The environment's upload path against the stand-in server; the sync
        // passes before the upload of a local-only row are counted.
        s.uploadAvatar = [this, db](std::string entity, std::string id, std::string data, std::string mime,
                                    std::function<void(std::exception_ptr)> done) {
            // Built anew for each upload and copied into the task, so the task does not depend on
            // this call's local variables. A pass and a request for a sync are counted separately.
            AvatarUploader uploader({db, apiClient, [this](std::stop_token) { ++syncPasses; }, [this] { ++syncRequests; }});
            tasks->run([uploader, entity, id, data, mime](std::stop_token stop) {
                uploader.uploadAvatar(entity, id, data, mime, stop);
            },
                       [done](std::optional<bool>, std::exception_ptr error) { done(error); });
        };
        s.client = [this]() -> std::shared_ptr<const SyncAPIClient> { return apiClient; };
        s.avatarFetch = avatarFetchThrough(*loader);
        s.timers = timers.factory();
        s.clock = &clock;
        s.tasks = tasks.get();
        return s;
    }

    // Changes the database directly, past the repositories, so nothing is added to the outbox
    // unless the SQL does so.
    std::int64_t exec(const std::string& sql, const StatementArguments& arguments = {}) {
        return database.write([&](DatabaseConnection& db) { return db.execute(sql, arguments); });
    }
    template <typename T>
    std::optional<T> value(const std::string& sql, const StatementArguments& arguments = {}) {
        return database.read([&](DatabaseConnection& db) { return db.fetchValue<T>(sql, arguments); });
    }
    // Sorted by rowid, so changes come back in the order they were queued.
    std::vector<OutboxEntry> outbox() {
        return database.read([](DatabaseConnection& db) {
            std::vector<OutboxEntry> rows;
            for (const Row& row : db.fetchAll("SELECT entity_type, entity_id, operation, changed_fields, payload "
                                              "FROM outbox_change ORDER BY rowid")) {
                rows.push_back({row.get<std::string>("entity_type"), row.get<std::string>("entity_id"),
                                row.get<std::string>("operation"),
                                row.get<std::optional<std::string>>("changed_fields").value_or(""),
                                row.get<std::string>("payload")});
            }
            return rows;
        });
    }
    // Adds a customer that counts as synced, at revision 3. The extra texts are pasted into the
    // SQL as they are, so each must start with a comma and the two must match in number: ", city"
    // goes with ", 'Ede'".
    void insertCustomer(const std::string& id, const std::string& name, const std::string& extraColumns = "",
                        const std::string& extraValues = "") {
        exec("INSERT INTO customer (id, organization_id, company_name, created_at, updated_at, revision, sync_state" +
                 extraColumns + ") VALUES (?, 'org-1', ?, '2025-01-01T00:00:00.000Z', '2025-01-01T00:00:00.000Z', "
                 "3, 'synced'" + extraValues + ")",
             {id, name});
    }
    void insertPerson(const std::string& id, const std::string& customerId, const std::string& name,
                      std::optional<bool> primary = std::nullopt, std::optional<bool> invoice = std::nullopt) {
        exec("INSERT INTO contact_person (id, contact_id, name, is_primary, is_invoice_contact, created_at, revision, "
             "sync_state) VALUES (?, ?, ?, ?, ?, '2025-01-01T00:00:00.000Z', 2, 'synced')",
             {id, customerId, name, primary, invoice});
    }
    // Ten seconds is the upper limit, not the time spent: the wait ends as soon as the condition
    // holds.
    static bool waitFor(const std::function<bool()>& done) { return waitUntil(done, std::chrono::seconds(10)); }


    void signIn() {
        // This id must stay the same as the one apiClient is built with below, so that the tokens
        // belong to the client that sends them.
        const auto tokens = server.issueTokens("org-1", "7d1c2a9e-5b0f-4c3e-8a11-3f2d6e9b0c44");
        tokenStore->save(TokenPair{tokens.accessToken, tokens.refreshToken, tokens.expiresIn});
    }

    StandInServer server;
    TemporaryFolder folder;
    ManualClock clock{*parseMoment("2025-03-10T12:00:00.000Z")};
    AppDatabase database;
    std::shared_ptr<InMemoryTokenStore> tokenStore = std::make_shared<InMemoryTokenStore>();
    test::ManualTimers timers;
    std::unique_ptr<CustomerTasks> tasks = std::make_unique<CustomerTasks>();
    // apiClient is declared further down, so the lambda looks it up when called and must not run
    // before the fixture is complete.
    std::unique_ptr<AuthorizedDataLoader> loader = std::make_unique<AuthorizedDataLoader>(
        [this]() -> std::shared_ptr<const SyncAPIClient> { return apiClient; });
    std::vector<std::string> windows;
    std::shared_ptr<SyncAPIClient> apiClient = std::make_shared<SyncAPIClient>(
        server.baseURL(), tokenStore, "7d1c2a9e-5b0f-4c3e-8a11-3f2d6e9b0c44", std::make_shared<CurlHTTPTransport>());
    // Atomic because the upload task may raise the counters from a worker while the test reads
    // them.
    std::atomic<int> syncRequests{0};
    std::atomic<int> syncPasses{0};
    bool invoicesFail = false;
};

}  // namespace brevanto::testing
