// Values of the repositories without a database: the payload functions, the
// JSON form of an invoice list item and the list segments (kept apart from the
// record tests: the JSON coding tables and the record binding cannot share a
// file).
#include <gtest/gtest.h>

#include "Persistence/ChangePayload.hpp"
#include "Persistence/InvoiceListItem.hpp"
#include "Sync/JSONCoding.hpp"

namespace brevanto {
namespace {

// restrictToChangedFields picks entries by name and compactPayload then drops those without a
// value, so a field can fall out at either step. The table runs both together; the checks after it
// run the second alone.
TEST(ChangePayload, CompactAndRestrict) {
    // "city" has an entry without a value, which is how a cleared field looks; "avatarUrl" in the
    // cases below has no entry at all.
    const FieldMap fields{
        {"companyName", JSONValue("Jansen")},
        {"city", std::nullopt},
        {"archived", JSONValue(false)},
        {"paymentTermsOverride", JSONValue(14)},
    };
    using Names = std::vector<std::string>;
    struct Case {
        const char* name;
        Names changed;
        JSONValue::Object payload;
    } cases[] = {
        {"a cleared field has no key", {"city"}, {}},
        {"a name without an entry adds nothing", {"avatarUrl", "archived"}, {{"archived", false}}},
        {"no changed fields", {}, {}},
        {"letter case counts", {"CompanyName", "companyname"}, {}},
        {"a name twice selects once", {"paymentTermsOverride", "paymentTermsOverride"}, {{"paymentTermsOverride", 14}}},
        {"every key", {"companyName", "city", "archived", "paymentTermsOverride"},
         {{"companyName", "Jansen"}, {"archived", false}, {"paymentTermsOverride", 14}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compactPayload(restrictToChangedFields(fields, c.changed)), c.payload) << c.name;
    }
    // Four entries less the empty city leave three.
    EXPECT_EQ(compactPayload(fields).size(), 3u);
    EXPECT_TRUE(compactPayload({{"city", std::nullopt}, {"street", std::nullopt}}).empty());
    EXPECT_EQ(fields.size(), 4u);  // inputs stay as they are
}

TEST(InvoiceListItemCoding, LeavesAbsentFieldsOutAndReadsThemBack) {
    const InvoiceListItem item{"inv-1", std::nullopt, "D-3F9A", "draft", "2025-03-14", std::nullopt, 12'100,
                               "localOnly", "Bakkerij Jansen"};
    // The two std::nullopt members get no key, rather than a null; comparing the whole object
    // catches an extra key as well as a missing one.
    const JSONValue json = encodeJSON(item);
    EXPECT_EQ(json, JSONValue(JSONValue::Object{{"id", "inv-1"},
                                                {"localDraftNumber", "D-3F9A"},
                                                {"status", "draft"},
                                                {"issueDate", "2025-03-14"},
                                                {"totalCents", 12'100},
                                                {"syncState", "localOnly"},
                                                {"customerName", "Bakkerij Jansen"}}));
    EXPECT_EQ(decodeJSON<InvoiceListItem>(json), item);
    // An object with just the id is refused, so not every member may be left out.
    EXPECT_THROW(decodeJSON<InvoiceListItem>(JSONValue(JSONValue::Object{{"id", "inv-1"}})), DecodingError);
}

TEST(InvoiceSegment, RawValuesAndTitles) {
    // Two segments with the same raw text would fail here, since fromRaw could give back just one
    // of them.
    for (auto segment : allCases<InvoiceSegment>()) EXPECT_EQ(fromRaw<InvoiceSegment>(raw(segment)), segment);
    EXPECT_EQ(raw(InvoiceSegment::concept_), "concept");
    EXPECT_EQ(title(InvoiceSegment::achterstallig), "Achterstallig");
    // A text that is no raw value gives an empty result, not a default segment.
    EXPECT_FALSE(fromRaw<InvoiceSegment>("Alle"));
}

}  // namespace
}  // namespace brevanto
