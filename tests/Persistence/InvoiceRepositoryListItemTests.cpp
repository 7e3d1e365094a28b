// The JSON form of an invoice list item (kept apart: the JSON coding tables
// and the record binding cannot share a file).
#include <gtest/gtest.h>

#include "Persistence/InvoiceListItem.hpp"
#include "Sync/JSONCoding.hpp"

namespace brevanto {
namespace {

TEST(InvoiceListItemCoding, LeavesAbsentFieldsOutAndReadsThemBack) {
    // The two empty optionals are the invoice number and the due date; the JSON below has no key
    // for either, rather than a null.
    const InvoiceListItem item{"inv-1", std::nullopt, "D-3F9A", "draft", "2025-03-14", std::nullopt, 12'100,
                               "localOnly", "Bakkerij Jansen"};
    const JSONValue json = encodeJSON(item);
    EXPECT_EQ(json, JSONValue(JSONValue::Object{{"id", "inv-1"},
                                                {"localDraftNumber", "D-3F9A"},
                                                {"status", "draft"},
                                                {"issueDate", "2025-03-14"},
                                                {"totalCents", 12'100},
                                                {"syncState", "localOnly"},
                                                {"customerName", "Bakkerij Jansen"}}));
    EXPECT_EQ(decodeJSON<InvoiceListItem>(json), item);
    // Only optional fields may be missing: an object with nothing but an id is refused and does
    // not get defaults for the rest.
    EXPECT_THROW(decodeJSON<InvoiceListItem>(JSONValue(JSONValue::Object{{"id", "inv-1"}})), DecodingError);
}

TEST(InvoiceSegment, RawValuesAndTitles) {
    for (auto segment : allCases<InvoiceSegment>()) EXPECT_EQ(fromRaw<InvoiceSegment>(raw(segment)), segment);
    // The underscore is there because concept is a C++ keyword; the raw value goes without it.
    EXPECT_EQ(raw(InvoiceSegment::concept_), "concept");
    EXPECT_EQ(title(InvoiceSegment::achterstallig), "Achterstallig");
    // Raw values match by case, so the capitalised form is no segment.
    EXPECT_FALSE(fromRaw<InvoiceSegment>("Alle"));
}

}  // namespace
}  // namespace brevanto
