/*
 * Checks how pull pages, push requests and push responses are decoded from JSON fixtures and
 * encoded again. The good fixtures are compared field by field and then as re-encoded JSON values.
 * For the bad input, a helper makes a copy of a fixture with one spot changed, and the decoder
 * must name the kind of error and the path to it. Payloads stay plain JSON values throughout, so
 * numbers, lists and null must pass through unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "Sync/SyncWire.hpp"
#include "WireFixtures.hpp"

using namespace brevanto;
using brevanto::testing::loadWireFixture;

namespace {

// The fixture with one member of the object at `path` (keys and indices) replaced,
// or removed when `valueText` is nullptr.
JSONValue edited(const JSONValue& value, std::vector<CodingKey> path, const char* valueText) {
    // The path is used up, so this spot gets the new value. A removal never arrives here as long
    // as its path ends in a key, because null text is only handled in the key branch below.
    if (path.empty()) return JSONValue::parse(valueText);
    const auto step = path.front();
    path.erase(path.begin());
    if (const auto* key = std::get_if<std::string>(&step)) {
        // Works on a copy at each level, so the caller's fixture stays as loaded and can serve the
        // next case.
        auto members = *value.objectValue();
        if (path.empty() && valueText == nullptr) {
            members.erase(*key);
        } else {
            // The key has to exist already, since its old value is looked up first: an edit
            // replaces members and does not add them.
            members.insert_or_assign(*key, edited(members.at(*key), path, valueText));
        }
        return JSONValue(std::move(members));
    }
    auto elements = *value.arrayValue();
    const auto index = std::get<std::size_t>(step);
    elements[index] = edited(elements[index], path, valueText);
    return JSONValue(std::move(elements));
}

// Drops the keys no envelope record declares, to compare a re-encoded fixture.
JSONValue withoutKey(const JSONValue& value, const std::string& key) {
    // Only the outermost object loses the key; the same name deeper down would stay.
    auto members = *value.objectValue();
    members.erase(key);
    return JSONValue(std::move(members));
}

}  // namespace

TEST(WireEnvelope, PullPageDecodesWithPayloadsAsTheyCame) {
    const auto fixture = loadWireFixture("pull_response.json");
    const auto page = decodeJSON<PullResponse>(fixture);
    EXPECT_EQ(page.nextCursor, "c-000184");
    EXPECT_EQ(page.serverTime, "2026-03-02T09:15:00.120Z");
    EXPECT_TRUE(page.hasMore);
    ASSERT_EQ(page.changes.size(), 5u);

    EXPECT_EQ(page.changes[0].entityType, SyncEntityType::customer);
    EXPECT_EQ(page.changes[0].operation, SyncOperation::update);
    EXPECT_EQ(page.changes[0].serverRevision, 12);
    EXPECT_EQ(*page.changes[0].payload.find("archived"), JSONValue(false));
    // Moments are carried as text, never reformatted.
    EXPECT_EQ(page.changes[1].changedAt, "2026-03-02T09:15:00+01:00");
    // This is 2^53 + 1, the first whole number a double cannot hold. Read through a double it
    // would become 9007199254740992.
    EXPECT_EQ(page.changes[1].payload.find("bunqTransactionId")->integerValue(), 9007199254740993);
    EXPECT_EQ(page.changes[2].operation, SyncOperation::delete_);
    EXPECT_TRUE(page.changes[2].payload.isNull());
    EXPECT_EQ(page.changes[3].payload, JSONValue(42));
    EXPECT_TRUE(page.changes[4].payload.isArray());

    // Re-encoding gives the same keys and values, less the undeclared key.
    EXPECT_EQ(encodeJSON(page), withoutKey(fixture, "addedByANewerServer"));
    // Looks at the written text as well, so the digits are known to survive serializing and not
    // just decoding.
    EXPECT_NE(encodeJSON(page).serialize().find("9007199254740993"), std::string::npos);
}

TEST(WireEnvelope, PushResponseDecodesAbsentMessagesAndIgnoresExtraKeys) {
    const auto response = decodeJSON<PushResponse>(loadWireFixture("push_response.json"));
    ASSERT_EQ(response.accepted.size(), 2u);
    EXPECT_EQ(response.accepted[1].entityType, SyncEntityType::invoiceLine);
    EXPECT_EQ(response.accepted[0].serverRevision, 5);
    ASSERT_EQ(response.conflicts.size(), 3u);
    EXPECT_EQ(response.conflicts[0].message, "Gewijzigd op een ander apparaat");
    EXPECT_FALSE(response.conflicts[1].message);  // null
    EXPECT_FALSE(response.conflicts[2].message);  // missing
    // A null message is left out when encoded, so null and missing become the same on the way
    // back.
    EXPECT_EQ(encodeJSON(response.conflicts[1]).find("message"), nullptr);
    ASSERT_EQ(response.errors.size(), 1u);
    EXPECT_EQ(response.errors[0].entityId, "s1");
    EXPECT_EQ(response.errors[0].error, "invalid billingDay");

    // Empty lists are fine, but the lists themselves are required: the last test expects an error
    // when "errors" is missing.
    const auto empty =
        decodeJSON<PushResponse>(JSONValue::parse(R"({"accepted":[],"conflicts":[],"errors":[]})"));
    EXPECT_TRUE(empty.accepted.empty() && empty.conflicts.empty() && empty.errors.empty());
}

TEST(WireEnvelope, PushRequestRoundTripsAndLeavesAbsentOptionalsOut) {
    const auto fixture = loadWireFixture("push_request.json");
    const auto request = decodeJSON<PushRequest>(fixture);
    ASSERT_EQ(request.changes.size(), 2u);
    EXPECT_EQ(request.changes[0].baseServerRevision, 2);
    ASSERT_TRUE(request.changes[0].changedFields);
    EXPECT_EQ(request.changes[0].changedFields->size(), 2u);
    // Full equality, with nothing stripped first, so an absent optional written as null would show
    // up here.
    EXPECT_EQ(encodeJSON(request), fixture);

    // A change without base revision and changed fields has exactly seven keys.
    const auto second = encodeJSON(request.changes[1]);
    EXPECT_EQ(second.objectValue()->size(), 7u);
    EXPECT_EQ(second.find("baseServerRevision"), nullptr);
    EXPECT_EQ(second.find("changedFields"), nullptr);
    // The payload is written in place, as an object.
    EXPECT_TRUE(second.find("payload")->isObject());

    const PushRequest bare{"device", std::nullopt, {}};
    const auto encoded = encodeJSON(bare);
    EXPECT_EQ(encoded.find("baseCursor"), nullptr);
    // An empty list is still written, as [], unlike the absent cursor. Asserted because the next
    // line dereferences the result.
    ASSERT_NE(encoded.find("changes"), nullptr);
    EXPECT_EQ(*encoded.find("changes"), JSONValue(JSONValue::Array{}));
    EXPECT_EQ(PushRequest::batchSize, 200u);
}

TEST(WireEnvelope, OneBadItemFailsTheWholeRecordWithItsPath) {
    using K = DecodingError::Kind;
    const auto pull = loadWireFixture("pull_response.json");
    const auto push = loadWireFixture("push_response.json");
    struct Case {
        const char* name;
        bool isPull;
        // Keys and indices from the root down: "changes", 2, "entityType" is reported as
        // changes[2].entityType.
        std::vector<CodingKey> path;
        const char* value;
        K kind;
        const char* errorPath;
    };
    using S = std::string;
    using I = std::size_t;
    // The kinds follow one scheme. A wrong JSON type is typeMismatch, as with the text "4" for a
    // revision; the right type with an unacceptable value is dataCorrupted, as with 4.5. A missing
    // required key is keyNotFound, and null in a required place is valueNotFound.
    const Case cases[] = {
        {"unknown entity type", true, {S("changes"), I(2), S("entityType")}, R"("invoice")",
         K::dataCorrupted, "changes[2].entityType"},
        {"entity type with capital", true, {S("changes"), I(0), S("entityType")}, R"("Customer")",
         K::dataCorrupted, "changes[0].entityType"},
        {"unknown operation", true, {S("changes"), I(1), S("operation")}, R"("upsert")",
         K::dataCorrupted, "changes[1].operation"},
        {"revision as text", true, {S("changes"), I(4), S("serverRevision")}, R"("4")",
         K::typeMismatch, "changes[4].serverRevision"},
        {"fractional revision", true, {S("changes"), I(4), S("serverRevision")}, "4.5",
         K::dataCorrupted, "changes[4].serverRevision"},
        {"missing payload", true, {S("changes"), I(3), S("payload")}, nullptr, K::keyNotFound,
         "changes[3].payload"},
        {"null cursor", true, {S("nextCursor")}, "null", K::valueNotFound, "nextCursor"},
        {"hasMore as number", true, {S("hasMore")}, "0", K::typeMismatch, "hasMore"},
        {"changes not a list", true, {S("changes")}, "{}", K::typeMismatch, "changes"},
        {"missing errors", false, {S("errors")}, nullptr, K::keyNotFound, "errors"},
        {"conflict message as number", false, {S("conflicts"), I(0), S("message")}, "3",
         K::typeMismatch, "conflicts[0].message"},
        {"error item without text", false, {S("errors"), I(0), S("error")}, nullptr,
         K::keyNotFound, "errors[0].error"},
    };
    for (const auto& c : cases) {
        // Each case starts from the untouched fixture, so exactly one thing is wrong with the
        // input.
        const auto input = edited(c.isPull ? pull : push, c.path, c.value);
        try {
            if (c.isPull) {
                (void)decodeJSON<PullResponse>(input);
            } else {
                (void)decodeJSON<PushResponse>(input);
            }
            // Reached only when decoding did not throw. The loop goes on, so one bad case does not
            // hide the others.
            ADD_FAILURE() << c.name << " decoded";
        } catch (const DecodingError& error) {
            // Only DecodingError is caught; an exception of another type leaves the loop and fails
            // the test.
            EXPECT_EQ(error.kind(), c.kind) << c.name << ": " << error.what();
            EXPECT_EQ(error.pathString(), c.errorPath) << c.name;
        }
    }
}
