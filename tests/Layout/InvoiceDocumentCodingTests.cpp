// JSON form of the layout input's content records.
#include <gtest/gtest.h>

#include "Layout/InvoiceDocumentCoding.hpp"

namespace brevanto {
namespace {

// A line with its required members and no optional ones. The tests below change one or two members
// of it at a time.
constexpr std::string_view kLine = R"({"id": "l1", "sortOrder": 0, "description": "Werk", "vatRate": 21,
  "subtotalExVatCents": 1000, "vatAmountCents": 210, "totalIncVatCents": 1210})";

TEST(InvoiceDocumentCoding, EmptyContactIsTheEmptyObjectBothWays) {
    EXPECT_EQ(encodeJSON(ContactSnapshot{}).serialize(), "{}");
    EXPECT_EQ(decodeJSONText<ContactSnapshot>("{}"), ContactSnapshot{});
}

// Unknown members are skipped, and absent optional ones are not written back as null.
TEST(InvoiceDocumentCoding, ContentNeedsItsLineListAndNothingElse) {
    EXPECT_THROW(decodeJSONText<InvoiceContent>("{}"), DecodingError);
    auto content = decodeJSONText<InvoiceContent>(R"({"lineItems": [], "unknown": 1})");
    EXPECT_EQ(content, InvoiceContent{});
    EXPECT_EQ(encodeJSON(content).serialize(), R"({"lineItems":[]})");
}

// An absent value leaves no key in the output. A rate may be written as 21 or 9.5, as it is read
// as a fraction.
TEST(InvoiceDocumentCoding, LineOptionalsReadNullAsAbsentAndRatesKeepTheirFraction) {
    auto json = JSONValue::parse(kLine);
    auto members = *json.objectValue();
    members["quantityHundredths"] = JSONValue();
    members["vatRate"] = JSONValue(9.5);
    auto line = decodeJSON<InvoiceLineItem>(JSONValue(members));
    EXPECT_FALSE(line.quantityHundredths);
    EXPECT_EQ(line.vatRate, 9.5);
    auto written = encodeJSON(line);
    EXPECT_EQ(written.find("quantityHundredths"), nullptr);
    EXPECT_EQ(decodeJSON<InvoiceLineItem>(written), line);
    EXPECT_EQ(decodeJSONText<InvoiceLineItem>(kLine).vatRate, 21);
}

TEST(InvoiceDocumentCoding, LinesWithAMissingOrMistypedRequiredFieldFail) {
    auto json = *JSONValue::parse(kLine).objectValue();
    // An empty optional removes the member, while JSONValue() sets it to null; both fail for a
    // required one. An optional member such as unitPriceCents may be left out, but fails with the
    // wrong type.
    const std::vector<std::pair<std::string, std::optional<JSONValue>>> cases{
        {"sortOrder", JSONValue("0")},
        {"subtotalExVatCents", JSONValue(10.5)},
        {"vatRate", std::nullopt},
        {"description", JSONValue()},
        {"unitPriceCents", JSONValue("12")},
    };
    for (const auto& [key, value] : cases) {
        auto members = json;
        if (value)
            members[key] = *value;
        else
            members.erase(key);
        EXPECT_THROW(decodeJSON<InvoiceLineItem>(JSONValue(members)), DecodingError) << key;
    }
    // A contact may be empty, but one with just a city fails, and the error passes up through the
    // content.
    EXPECT_THROW(decodeJSONText<InvoiceContent>(R"({"lineItems": [], "customerSnapshot": {"city": "A"}})"),
                 DecodingError);
}

}  // namespace
}  // namespace brevanto
