// The token pair, its claims, and the two token stores; the keychain store
// runs against a real Secret Service on a private D-Bus session.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "APIClient/CurlHTTPTransport.hpp"
#include "APIClient/KeychainTokenStore.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TokenStore.hpp"
#include "SecretServiceSession.hpp"
#include "support/StandInServer.hpp"
#include "Support/Log.hpp"
#include "Support/UUID.hpp"

namespace brevanto::testing {
namespace {

// Covers the token pair and its claims, the two stores that keep a pair, and the origin text that
// ties a saved pair to one server. The claim tests build their own tokens with the helpers at the
// top. The keychain tests write through one store object and read through another, because a store
// caches its pair and would otherwise only prove its own memory. The last test runs in a child
// process without a reachable session bus, where the pair may live in the store object alone.
std::string base64URL(const std::string& bytes) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    unsigned value = 0;
    // Counts the unread bits minus six, so zero or more means that a full group of six is ready.
    // One byte takes it from -6 to 2, which emits the top six bits and leaves -4.
    int bits = -6;
    for (unsigned char c : bytes) {
        // Older bits may run off the top of the unsigned value, which is harmless because the
        // masks only read the lowest, not yet written bits.
        value = (value << 8) + c;
        bits += 8;
        while (bits >= 0) {
            out += alphabet[(value >> bits) & 0x3F];
            bits -= 6;
        }
    }
    // Pads the leftover bits with zeros on the right. After one byte bits is -4, so the shift is 4
    // and the last character holds the two remaining bits followed by four zeros. Input whose
    // length is a multiple of three ends at -6 and skips this. No "=" is written, so the decoder
    // has to cope without padding.
    if (bits > -6) out += alphabet[((value << 8) >> (bits + 8)) & 0x3F];
    return out;
}

// Only the middle part varies; the first and last parts are fixed text, since these tests read
// claims and check no signature.
std::string tokenWith(const std::string& payloadJSON) { return "eyJhbGciOiJIUzI1NiJ9." + base64URL(payloadJSON) + ".c2ln"; }

// Only a string under "org" in a JSON object counts. A number, null, a missing key, an array or
// text that is no JSON gives no organisation, and so does a token that does not have exactly three
// non-empty parts. None of these may throw.
TEST(TokenPairTest, OrganisationComesFromTheOrgClaim) {
    struct Case {
        std::string token;
        std::optional<std::string> org;
    };
    // Payload lengths 14, 15 and 16 characters of Base64url give the three
    // padding cases (two "=", one "=", none).
    const std::vector<Case> cases{
        {tokenWith(R"({"org":"o-1"})"), "o-1"},
        {tokenWith(R"({"org":"o-12"})"), "o-12"},
        {tokenWith(R"({"org":"o-123"})"), "o-123"},
        {tokenWith(R"({"org":"org-ü","did":"d"})"), "org-ü"},
        {tokenWith(R"({"org":42})"), std::nullopt},
        {tokenWith(R"({"org":null})"), std::nullopt},
        {tokenWith(R"({"did":"d"})"), std::nullopt},
        {tokenWith(R"(["org"])"), std::nullopt},
        {tokenWith("not json"), std::nullopt},
        {"a." + base64URL(R"({"org":"x"})"), std::nullopt},                // two parts
        {"a." + base64URL(R"({"org":"x"})") + ".b.c", std::nullopt},      // four parts
        {"a.." + base64URL(R"({"org":"x"})") + "..c.", "x"},              // empty parts drop out
        {"a.abcde.c", std::nullopt},                                       // 1 modulo 4 cannot decode
        {"a.ab!d.c", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        EXPECT_EQ((TokenPair{c.token, "r", 60}.organizationId()), c.org) << c.token;
    }
}

// The six bytes before the value put "?>?" at the start of a group of three, so it really encodes
// to "Pz4_" and the payload contains a character that differs between the alphabets.
TEST(TokenPairTest, ClaimsTakeUrlAndStandardAlphabets) {
    // "?>?" encodes to "Pz4/" in standard and "Pz4_" in url-safe Base64.
    const auto claims = TokenPair::jwtClaims("h." + base64URL(R"({"s":"?>?>"})") + ".s");
    ASSERT_TRUE(claims);
    EXPECT_EQ(*claims->at("s").stringValue(), "?>?>");
}

// An unknown extra key is ignored, so a server may add fields. A missing key, a null or a number
// written as a string is a DecodingError, with no default filled in.
TEST(TokenPairTest, JSONFormNeedsAllThreeKeys) {
    const TokenPair pair{"a", "r", 900};
    EXPECT_EQ(decodeJSONText<TokenPair>(encodeJSONText(pair)), pair);
    EXPECT_EQ(decodeJSONText<TokenPair>(R"({"accessToken":"a","refreshToken":"r","expiresIn":900,"x":1})"), pair);
    EXPECT_THROW((void)decodeJSONText<TokenPair>(R"({"accessToken":"a","refreshToken":"r"})"), DecodingError);
    EXPECT_THROW((void)decodeJSONText<TokenPair>(R"({"accessToken":"a","refreshToken":null,"expiresIn":1})"),
                 DecodingError);
    EXPECT_THROW((void)decodeJSONText<TokenPair>(R"({"accessToken":"a","refreshToken":"r","expiresIn":"1"})"),
                 DecodingError);
}

// A second save replaces the first pair. Clearing reports success even when the store is already
// empty, so callers can clear without looking first.
TEST(InMemoryTokenStoreTest, HoldsOnePair) {
    InMemoryTokenStore store;
    EXPECT_FALSE(store.load());
    store.save({"a", "r", 1});
    store.save({"b", "s", 2});
    EXPECT_EQ(store.load(), (TokenPair{"b", "s", 2}));
    EXPECT_TRUE(store.clear());
    EXPECT_FALSE(store.load());
    EXPECT_TRUE(store.clear());
}

// MARK: Keychain store on a real Secret Service

class KeychainTokenStoreTest : public ::testing::Test {
protected:
    // A skip in SetUp also keeps the test body from running, so machines without a Secret Service
    // report these tests as skipped with the reason. The fixture only borrows the session pointer
    // and does not free it.
    void SetUp() override {
        std::string whyNot;
        session_ = SecretServiceSession::shared(whyNot);
        if (session_ == nullptr) GTEST_SKIP() << "no Secret Service could be started here: " << whyNot;
    }
    // A service name of its own per test, so that tests never share an item.
    const std::string service = "nl.brevanto.app.tokens.test-" + makeUUID();
    // The refresh token is unique per test, so finding it in a file can only come from that test's
    // own save.
    const TokenPair pair{tokenWith(R"({"org":"org-1","did":"d"})"), "refresh-" + makeUUID(), 900};

    SecretServiceSession* session_ = nullptr;
};

// Separate store objects on one service name stand for separate runs of the program.
TEST_F(KeychainTokenStoreTest, APairSavedInOneRunIsLoadedInTheNext) {
    KeychainTokenStore(service).save(pair);

    KeychainTokenStore later(service);
    EXPECT_EQ(later.load(), pair);
    // Removing the item behind its back shows that the second load is served
    // from the cache.
    EXPECT_TRUE(KeychainTokenStore(service).clear());
    // The cached pair outlives the item, so a store object can still answer with a pair that
    // another object has removed.
    EXPECT_EQ(later.load(), pair);
    EXPECT_FALSE(KeychainTokenStore(service).load());
}

TEST_F(KeychainTokenStoreTest, ClearRemovesTheItemAndIsTrueWhenThereIsNone) {
    KeychainTokenStore store(service);
    store.save(pair);
    EXPECT_TRUE(store.clear());
    EXPECT_FALSE(store.load());
    // load() could be answered from the cache, so the keychain itself is read as well.
    EXPECT_FALSE(store.readKeychain());
    EXPECT_TRUE(store.clear());
}

TEST_F(KeychainTokenStoreTest, UsesItsOwnServiceAndTheFixedAccount) {
    KeychainTokenStore store(service);
    EXPECT_EQ(KeychainTokenStore().service(), "nl.brevanto.app.tokens");
    EXPECT_EQ(store.account(), "native-token-pair");
    store.save(pair);
    EXPECT_FALSE(KeychainTokenStore(service + ".other").load());
    // Without an origin, the stored secret is exactly the JSON text of the pair.
    EXPECT_EQ(store.readKeychain(), encodeJSONText(pair));
    (void)store.clear();
}

TEST_F(KeychainTokenStoreTest, APairIsTiedToTheOriginThatIssuedIt) {
    StandInServer first;
    StandInServer second;
    KeychainTokenStore(service, URLs::origin(first.baseURL())).save(pair);
    EXPECT_EQ(KeychainTokenStore(service, URLs::origin(first.baseURL() + "/")).load(), pair);

    // A start with another base address finds no pair, so sends none.
    auto other = std::make_shared<KeychainTokenStore>(service, URLs::origin(second.baseURL()));
    EXPECT_FALSE(other->load());
    const SyncAPIClient client(second.baseURL(), other, "d", std::make_shared<CurlHTTPTransport>());
    second.route("GET", "/api/probe", [](const RecordedRequest&) { return StandInReply::json(200, {{"name", "a"}}); });
    (void)client.perform(client.makeRequest("GET", "api/probe"));
    // The count is asserted before the request is indexed, because an empty list would make the
    // next line read out of bounds.
    ASSERT_EQ(second.requests().size(), 1u);
    EXPECT_FALSE(second.requests()[0].header("Authorization"));

    // Its own pair replaces the first server's: one pair per installation.
    other->save(pair);
    // Both origins share one item under the same service and account, so the second save
    // overwrites the first server's pair.
    EXPECT_FALSE(KeychainTokenStore(service, URLs::origin(first.baseURL())).load());
    EXPECT_EQ(KeychainTokenStore(service, URLs::origin(second.baseURL())).load(), pair);
    (void)other->clear();
}

// loadedWithoutWaiting() has three answers: an empty outer optional before any read, an outer
// optional holding an empty one after a read that found nothing, and one holding the pair. Callers
// must check both levels.
TEST_F(KeychainTokenStoreTest, AStoreForAServerReadsItsOriginWhenFirstUsedAndThenKnowsItsPair) {
    StandInServer first;
    StandInServer second;
    KeychainTokenStore(service, URLs::origin(first.baseURL())).save(pair);

    // The path "/api" plays no part in finding the pair, which was saved under the origin alone.
    auto own = KeychainTokenStore::forServer(service, first.baseURL() + "/api");
    EXPECT_FALSE(own->loadedWithoutWaiting()) << "nothing is known before the keychain was read";
    EXPECT_EQ(own->load(), pair);
    EXPECT_EQ(own->origin(), URLs::origin(first.baseURL()));
    EXPECT_EQ(own->loadedWithoutWaiting(), std::optional<std::optional<TokenPair>>(pair));

    auto other = KeychainTokenStore::forServer(service, second.baseURL());
    EXPECT_FALSE(other->load()) << "another server's store never reads the first server's pair";
    // std::in_place is needed here: passing std::nullopt alone would build an empty outer
    // optional, meaning "not read yet".
    EXPECT_EQ(other->loadedWithoutWaiting(), std::optional<std::optional<TokenPair>>(std::in_place, std::nullopt))
        << "a read that found nothing is known too";
    // A pair saved by a store for an address is found by the next store for
    // that address, and by a store for another address of the same origin.
    own->save(pair);
    EXPECT_EQ(KeychainTokenStore::forServer(service, first.baseURL() + "/api")->load(), pair);
    EXPECT_EQ(KeychainTokenStore::forServer(service, first.baseURL() + "/")->load(), pair);
    EXPECT_FALSE(KeychainTokenStore::forServer(service, second.baseURL() + "/api")->load());
    // An address with no origin reads no origin's pair (never every origin's).
    EXPECT_FALSE(KeychainTokenStore::forServer(service, "not an address")->load());
    (void)own->clear();
    // Either answer is accepted after a clear, unknown or known to be absent; only a remaining
    // pair would be wrong.
    const auto afterClear = own->loadedWithoutWaiting();
    EXPECT_TRUE(!afterClear || !*afterClear) << "a cleared store holds no pair";
}

// The host is lower-cased, the path dropped and the default port written out, so https without a
// port gains ":443". Two spellings of one server therefore compare equal as text.
TEST(OriginTest, SchemeHostAndPortAlwaysWritten) {
    EXPECT_EQ(URLs::origin("https://App.Brevanto.nl/api"), "https://app.brevanto.nl:443");
    EXPECT_EQ(URLs::origin("http://127.0.0.1:8080"), "http://127.0.0.1:8080");
    EXPECT_EQ(URLs::origin("not a url"), "");
}

TEST_F(KeychainTokenStoreTest, AnItemThatIsNoPairIsNotLoadedAndStays) {
    static const SecretSchema schema = {
        "nl.brevanto.app.TokenPair", SECRET_SCHEMA_NONE,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    // Writes the item directly through libsecret, under the service and account that the store
    // looks for. The JSON lacks "expiresIn", so it cannot decode to a pair. The attribute list is
    // variadic and must end with nullptr.
    ASSERT_TRUE(secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, "test",
                                           R"({"accessToken":"a","refreshToken":"r"})", nullptr, nullptr, "service",
                                           service.c_str(), "account", "native-token-pair", nullptr));
    KeychainTokenStore store(service);
    EXPECT_FALSE(store.load());
    EXPECT_TRUE(store.readKeychain()) << "the item is left in place";
    store.save(pair);
    // A fresh store object reads this, which proves that the save took the place of the unusable
    // item and did not just fill the cache.
    EXPECT_EQ(KeychainTokenStore(service).load(), pair);
    (void)store.clear();
}

TEST_F(KeychainTokenStoreTest, ThePairIsInNoPlainFileAndNoLog) {
    // Capturing has to start before the save, or lines logged by the save would be missed.
    ScopedLogCapture log;
    KeychainTokenStore(service).save(pair);
    (void)KeychainTokenStore(service).load();
    // The search runs before the item is cleared, so the keychain still holds the pair while the
    // files under the session's home are read.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(session_->home())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content.find(pair.refreshToken), std::string::npos) << entry.path();
    }
    EXPECT_FALSE(log.contains(pair.refreshToken));
    EXPECT_FALSE(log.contains(pair.accessToken));
    (void)KeychainTokenStore(service).clear();
}

// Without any Secret Service the pair lives in the store object only. Runs in
// a child process of its own, whose session bus points nowhere.
int keepsThePairInMemoryOnly() {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/brevanto-bus", 1);
    ScopedLogCapture log;
    const TokenPair secret{"acc-Q7XZ", "ref-Q7XZ", 60};
    KeychainTokenStore store("nl.brevanto.app.tokens.absent");
    store.save(secret);
    const bool servedFromMemory = store.load() == secret;
    // A new object on the same service finds nothing, so the pair served above came from the first
    // object's memory.
    const bool notPersisted = !KeychainTokenStore("nl.brevanto.app.tokens.absent").load();
    const bool lineWritten = log.contains("[KeychainTokenStore]") && log.contains("token alleen in-memory");
    // Both tokens contain "Q7XZ", so one search covers the two of them.
    const bool noSecretLogged = !log.contains("Q7XZ");
    // clear() reports false because no keychain could be reached, unlike an empty but working one,
    // yet it must still drop the pair from memory. The operands run left to right, so the load
    // comes after the clear.
    const bool clearedAll = !store.clear() && !store.load();
    return servedFromMemory && notPersisted && lineWritten && noSecretLogged && clearedAll ? 0 : 1;
}

TEST(KeychainWithoutServiceTest, ThePairLivesInMemoryOnly) {
    // In this style the child re-executes the test binary instead of continuing from a bare fork,
    // so it does not inherit a bus connection opened by earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The checks run in the child, where a failed expectation would not reach this process, so
    // their combined result travels back as the exit code.
    EXPECT_EXIT(std::exit(keepsThePairInMemoryOnly()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace brevanto::testing
