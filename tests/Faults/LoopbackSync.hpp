/*
 * Builds one device's sync setup for a test to inherit or hold: constructing LoopbackSync opens
 * the database, signs the device in and leaves an engine ready to run. Edits written to the
 * database go out through the engine and client to the server, and pulled changes come back
 * through the store into the same database. The two readers query that database directly, so a
 * test sees what was really stored.
 */
#pragma once
// The whole sync stack on loopback: the stand-in server, a database file, the
// database-backed store, the API client over curl with a signed-in device of
// "org-1", and an engine for customers.
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "APIClient/CurlHTTPTransport.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TokenStore.hpp"
#include "FaultsSupport.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Support/Clock.hpp"
#include "Sync/SyncEngine.hpp"
#include "support/StandInServer.hpp"

namespace brevanto::testing {

inline constexpr const char* kPush = "/api/sync/push";
inline constexpr const char* kPull = "/api/sync/pull";

// A customer as the server holds it: every column the table needs.
inline nlohmann::json serverCustomer(const std::string& id, const std::string& name) {
    // The times are fixed, so putting the same id twice gives versions that differ in name but not
    // in updatedAt.
    return {{"id", id},
            {"organizationId", "org-1"},
            {"companyName", name},
            {"city", "Zwolle"},
            {"createdAt", "2026-01-01T00:00:00.000Z"},
            {"updatedAt", "2026-02-01T00:00:00.000Z"}};
}

struct LoopbackSync {
    static constexpr const char* kDeviceId = "5f0e4a6b-8c2d-4e1f-9a3b-7c6d5e4f3a2b";

    explicit LoopbackSync(SessionConfiguration configuration = SessionConfiguration::clientDefault(),
                          SleepFunction sleep = sleepFor,
                          std::vector<SyncEntityType> entityTypes = {SyncEntityType::customer})
        : database(AppDatabase::openOnDisk(folder.file("brevanto.sqlite"))),
          store(std::make_shared<DatabaseSyncStore>(database)) {
        // The token, client and engine all get the same device id, and the organization matches
        // the one in serverCustomer.
        const auto tokens = server.issueTokens("org-1", kDeviceId);
        tokenStore->save(TokenPair{tokens.accessToken, tokens.refreshToken, tokens.expiresIn});
        client = std::make_shared<SyncAPIClient>(server.baseURL(), tokenStore, kDeviceId,
                                                 std::make_shared<CurlHTTPTransport>(configuration));
        engine = std::make_unique<SyncEngine>(kDeviceId, store, client, std::move(entityTypes), SystemClock::shared(),
                                              std::move(sleep));
    }

    // What the outbox holds: idempotency key -> entity id.
    std::map<std::string, std::string> outbox() const {
        return database.read([](DatabaseConnection& db) {
            std::map<std::string, std::string> keys;
            // The map sorts by key, so its order says nothing about the order in which changes
            // were queued.
            for (const Row& row : db.fetchAll("SELECT idempotency_key, entity_id FROM outbox_change"))
                keys.emplace(decodeDatabaseValue<std::string>(row[0], "key", "idempotency_key"),
                             decodeDatabaseValue<std::string>(row[1], "id", "entity_id"));
            return keys;
        });
    }
    // Empty when no row has this id, which is how a test sees that a deleted customer is gone.
    std::optional<std::string> localName(const std::string& id) const {
        return database.read([&](DatabaseConnection& db) {
            return db.fetchValue<std::string>("SELECT company_name FROM customer WHERE id = ?", {id});
        });
    }

    // Members are built in this order and destroyed in reverse: the database needs the folder's
    // path first, and the engine goes before the client, store and server it works with.
    StandInServer server;
    FaultFolder folder;
    AppDatabase database;
    std::shared_ptr<DatabaseSyncStore> store;
    std::shared_ptr<InMemoryTokenStore> tokenStore = std::make_shared<InMemoryTokenStore>();
    std::shared_ptr<SyncAPIClient> client;
    std::unique_ptr<SyncEngine> engine;
};

}  // namespace brevanto::testing
