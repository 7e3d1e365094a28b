// "Wijzigingen opnieuw versturen" of a set-aside database file whose outbox
// holds more than an editor ever sends: an organisation of its own choosing
// and fields only the server or the sync writes. What is queued again is what
// an editor of the record could have sent, for the session's organisation.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <optional>
#include <string>

#include "Persistence/AppDatabase.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/DatabaseOwner.hpp"
#include "Persistence/SetAsideChanges.hpp"
#include "Support/Clock.hpp"
#include "Sync/JSONValue.hpp"

namespace brevanto {
namespace {

namespace fs = std::filesystem;

// Writes the outbox row with raw SQL, so a test can put in fields and an organisation at will. The
// second character of the key also sets the creation time: "k1" gives 2026-12-01T10:00:01.000Z.
// Use a letter and one digit; "k10" would get the same time as "k1".
void queueSetAside(DatabaseConnection& c, const std::string& key, const std::string& id, const std::string& operation,
                   const std::string& payload, const DatabaseValue& changedFields, const DatabaseValue& base) {
    // The bound values follow the column list, not the parameter order: base and changedFields go
    // in before payload.
    c.execute("INSERT INTO outbox_change (idempotency_key, entity_type, entity_id, operation, client_revision, "
              "base_server_revision, changed_fields, payload, client_timestamp, created_at) "
              "VALUES (?, 'customer', ?, ?, 2, ?, ?, ?, 't', ?)",
              {key, id, operation, base, changedFields, payload, "2026-12-01T10:00:0" + key.substr(1, 1) + ".000Z"});
}

// Builds a set-aside file with three changes, reads its outbox back, queues the changes in a
// second database and then checks both the outbox rows and the customer rows there.
TEST(SetAsideResend, OnlyTheFieldsAnEditorWritesGoOutAgainAndNeverAnotherOrganisation) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const fs::path aside = fs::path(folder.path().toStdString()) / "brevanto.sqlite.damaged-20261201T100000Z";
    {
        // The inner block ends the lifetime of this object, so it is destroyed before
        // readSetAsideOutbox reads the same path.
        auto file = AppDatabase::openOnDisk(aside);
        file.write([](DatabaseConnection& c) {
            // The owner is org-1, the same organisation that is handed to requeueSetAsideChanges
            // below; org-2 occurs in the payloads alone.
            recordDatabaseOwner(c, {"org-1", "user-1"});
            // An edit of the name that also moves the customer to another organisation and sets fields
            // no editor writes.
            queueSetAside(c, "k1", "c-1", "update",
                          R"({"companyName":"Nieuwe naam","organizationId":"org-2","avatarUrl":"file:///etc/passwd",)"
                          R"("emailTemplateId":"et-9","language":"en"})",
                          std::string(R"(["companyName","organizationId","avatarUrl","emailTemplateId","language"])"),
                          std::int64_t{1});
            // An update of nothing but the organisation.
            queueSetAside(c, "k2", "c-2", "update", R"({"organizationId":"org-2"})",
                          std::string(R"(["organizationId"])"), std::int64_t{1});
            // A create for another organisation.
            queueSetAside(c, "k3", "c-new", "create",
                          R"({"companyName":"Nieuw","city":"Delft","organizationId":"org-2","avatarUrl":"x"})", {}, {});
        });
    }
    const auto outbox = readSetAsideOutbox(aside);
    // Stops the test when no outbox could be read, since the lines below dereference the optional.
    ASSERT_TRUE(outbox.has_value());
    ASSERT_EQ(outbox->changes.size(), 3u);

    auto database = AppDatabase::openOnDisk(fs::path(folder.path().toStdString()) / "brevanto.sqlite");
    database.write([](DatabaseConnection& c) {
        // c-1 and c-2 exist at revision 1, the base revision their changes carry, and are synced.
        // c-new is left out because its change is a create.
        for (const char* id : {"c-1", "c-2"})
            c.execute("INSERT INTO customer (id, organization_id, company_name, created_at, updated_at, revision, "
                      "sync_state) VALUES (?, 'org-1', 'Oud', 't', 't', 1, 'synced')",
                      {std::string(id)});
    });
    const auto outcome = database.write([&](DatabaseConnection& c) {
        return requeueSetAsideChanges(c, outbox->changes, "org-1", SystemClock::shared());
    });
    // k1 and k3 are queued. k2 loses organizationId, its one field, and is counted under
    // alreadyThere, so three changes give 2 and 1.
    EXPECT_EQ(outcome.queued, 2);
    EXPECT_EQ(outcome.alreadyThere, 1) << "an update of nothing an editor writes sends nothing";

    database.read([](DatabaseConnection& c) {
        const auto update = c.fetchOne("SELECT changed_fields, payload FROM outbox_change WHERE entity_id = 'c-1'");
        ASSERT_TRUE(update.has_value());
        // Parsed before comparing, so spacing in the stored text does not matter; changed_fields
        // below is compared as exact text.
        EXPECT_EQ(JSONValue::parse(update->get<std::string>("payload")),
                  JSONValue::parse(R"({"companyName":"Nieuwe naam"})"));
        EXPECT_EQ(update->get<std::string>("changed_fields"), R"(["companyName"])");
        // coalesce is needed because in SQLite joining with NULL gives NULL, which would hide the
        // other columns. A dash thus means the column stayed empty.
        EXPECT_EQ(c.fetchValue<std::string>("SELECT organization_id || ' ' || company_name || ' ' || "
                                            "coalesce(avatar_url, '-') || ' ' || coalesce(email_template_id, '-') "
                                            "FROM customer WHERE id = 'c-1'"),
                  "org-1 Nieuwe naam - -");

        EXPECT_FALSE(c.fetchOne("SELECT 1 FROM outbox_change WHERE entity_id = 'c-2'").has_value());
        // The state is still synced, so the dropped update left no mark on the customer either.
        EXPECT_EQ(c.fetchValue<std::string>("SELECT organization_id || ' ' || sync_state FROM customer WHERE id = 'c-2'"),
                  "org-1 synced");

        const auto create = c.fetchOne("SELECT operation, payload FROM outbox_change WHERE entity_id = 'c-new'");
        ASSERT_TRUE(create.has_value());
        EXPECT_EQ(create->get<std::string>("operation"), "create");
        EXPECT_EQ(JSONValue::parse(create->get<std::string>("payload")),
                  JSONValue::parse(R"({"companyName":"Nieuw","city":"Delft"})"));
        // The row made for the create takes its organisation from the session, org-1, and not from
        // the payload's org-2.
        EXPECT_EQ(c.fetchValue<std::string>("SELECT organization_id || ' ' || coalesce(avatar_url, '-') FROM customer "
                                            "WHERE id = 'c-new'"),
                  "org-1 -");
    });
}

}  // namespace
}  // namespace brevanto
