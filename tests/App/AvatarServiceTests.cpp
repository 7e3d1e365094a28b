// Avatar upload against the stand-in server and a real database, and the
// addresses of uploaded pictures.
#include "App/AvatarUploader.hpp"
#include "ServiceTestSupport.hpp"
#include "Sync/JSONCoding.hpp"

namespace brevanto::testing {
namespace {

// The two rows differ in what matters to an upload: customer c1 is pendingPush at revision 3,
// while contact person p1 is localOnly at revision 2. The second state is what makes the uploader
// run sync passes first.
struct AvatarTest : ServiceTest {
    AvatarTest() {
        database.write([](DatabaseConnection& db) {
            db.execute("INSERT INTO customer (id, organization_id, company_name, created_at, updated_at, revision, sync_state) "
                       "VALUES ('c1', 'org-1', 'Bakkerij', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', 3, 'pendingPush')");
            db.execute("INSERT INTO contact_person (id, contact_id, name, created_at, revision, sync_state) "
                       "VALUES ('p1', 'c1', 'Anna', '2026-01-01T00:00:00.000Z', 2, 'localOnly')");
        });
    }
    // The sync pass is replaced by a counter that touches no row, so a localOnly record stays
    // localOnly however many passes run. Requests for a later sync are counted separately in
    // syncRequests.
    AvatarUploader uploader() {
        return AvatarUploader({database, client, [this](std::stop_token) { passes.fetch_add(1); }, countingSyncNow()});
    }
    std::string text(const std::string& sql) {
        return database.read([&](DatabaseConnection& db) { return db.fetchValue<std::string>(sql); }).value_or("<null>");
    }
    std::atomic<int> passes{0};
};

TEST_F(AvatarTest, TheServersAnswerIsWrittenWithoutAnOutboxChange) {
    // Compared with the count before the upload rather than with zero, so rows left by the set-up
    // do not matter.
    const auto outboxBefore = count("SELECT COUNT(*) FROM outbox_change");
    server.enqueue("POST", "/api/native/v1/avatars",
                   StandInReply::json(200, {{"avatarUrl", "avatars/u.png"}, {"serverRevision", 7}}));

    uploader().uploadAvatar("contactPerson", "p1", "PNGDATA", "image/png");

    EXPECT_EQ(text("SELECT avatar_url FROM contact_person WHERE id = 'p1'"), "avatars/u.png");
    // The revision goes from 2 to the server's 7, while sync_state keeps its value: the answer is
    // stored without marking the row as synced.
    EXPECT_EQ(count("SELECT revision FROM contact_person WHERE id = 'p1'"), 7);
    EXPECT_EQ(text("SELECT sync_state FROM contact_person WHERE id = 'p1'"), "localOnly");
    EXPECT_EQ(count("SELECT COUNT(*) FROM outbox_change"), outboxBefore);
    EXPECT_EQ(passes.load(), 2);  // still local-only after both passes: uploaded anyway
    EXPECT_EQ(syncRequests.load(), 1);
    const auto sent = server.requests("POST", "/api/native/v1/avatars");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(formField(sent[0], "entity"), "contactPerson");
    EXPECT_EQ(formField(sent[0], "entityId"), "p1");
    // The two fields above and the file make three parts. The file name is derived from the
    // content type, image/png giving avatar.png.
    ASSERT_EQ(sent[0].formParts.size(), 3u);
    for (const auto& part : sent[0].formParts) {
        if (part.name == "file") {
            EXPECT_EQ(part.filename, "avatar.png");
        }
    }
}

TEST_F(AvatarTest, AnyOtherEntityWritesTheCustomerAndARefusalChangesNothing) {
    server.enqueue("POST", "/api/native/v1/avatars",
                   StandInReply::json(200, {{"avatarUrl", "https://cdn.example/a.jpg"}, {"serverRevision", 9}}));
    // "klant" is not "contactPerson", so the customer row is written and its revision goes from 3
    // to 9.
    uploader().uploadAvatar("klant", "c1", "JPEG", "image/jpeg");
    EXPECT_EQ(text("SELECT avatar_url FROM customer WHERE id = 'c1'"), "https://cdn.example/a.jpg");
    EXPECT_EQ(passes.load(), 0);  // not local-only

    // A refusal is a conflict with the server's own text; a 404 too, as the
    // API client has it.
    for (const auto& [status, message] : {std::pair{413, "Te groot."}, std::pair{404, "Klant bestaat niet."}}) {
        server.enqueue("POST", "/api/native/v1/avatars", StandInReply::json(status, {{"error", message}}));
        try {
            uploader().uploadAvatar("contact", "c1", "JPEG", "image/webp");
            // Reached only if no exception came; without it a silently accepted refusal would
            // pass.
            ADD_FAILURE() << "expected conflict for " << status;
        } catch (const SyncAPIClient::APIError& error) {
            EXPECT_EQ(error, SyncAPIClient::APIError::conflict(message)) << status;
        }
        // Still the 9 of the successful upload, checked after each refusal.
        EXPECT_EQ(count("SELECT revision FROM customer WHERE id = 'c1'"), 9);
    }
}

TEST_F(AvatarTest, AnUndecodableAnswerChangesNothing) {
    // A success status whose body lacks avatarUrl must fail before anything is written.
    server.enqueue("POST", "/api/native/v1/avatars", StandInReply::json(200, {{"avatar", "x"}}));
    EXPECT_THROW(uploader().uploadAvatar("contact", "c1", "JPEG", "image/jpeg"), DecodingError);
    // COALESCE turns the untouched NULL column into text that can be compared.
    EXPECT_EQ(text("SELECT COALESCE(avatar_url, '<null>') FROM customer WHERE id = 'c1'"), "<null>");
}

TEST(AvatarURLTest, PathsResolveOnTheServersHost) {
    const std::string base = "https://app.brevanto.nl";
    // A bare path goes below /api/uploads/, one with a leading slash sits directly on the host,
    // and a full https address is kept. Empty and absent give no address, and neither does a path
    // starting with two slashes, since a URL of that form names a host of its own.
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> table{
        {"avatars/x.png", "https://app.brevanto.nl/api/uploads/avatars/x.png"},
        {"/files/x.png", "https://app.brevanto.nl/files/x.png"},
        {"https://cdn.example/x.png", "https://cdn.example/x.png"},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        {"//evil.example/x.png", std::nullopt},
    };
    for (const auto& [path, expected] : table) {
        EXPECT_EQ(AvatarUploader::avatarURL(path, base), expected) << path.value_or("<absent>");
    }
}

}  // namespace
}  // namespace brevanto::testing
