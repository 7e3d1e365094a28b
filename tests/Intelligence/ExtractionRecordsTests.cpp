/*
 * Pins down the JSON form of extraction records and the equality rules of their types. Records are
 * encoded, decoded or both, and the outcome is compared by keys, by value or by the error thrown.
 * Optional values may be missing, while the lists must be there even when empty. The last cases
 * cover the errors themselves and a pipeline that reports itself unavailable.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Intelligence/DocumentExtractionPipeline.hpp"
#include "Intelligence/ExtractedInvoiceData.hpp"
#include "Intelligence/ExtractionError.hpp"
#include "Sync/JSONCoding.hpp"

namespace brevanto {
namespace {

// The value must be an object, since the result of objectValue() is dereferenced unchecked. Keys
// come out in alphabetical order, which is why the expected lists are sorted that way.
std::vector<std::string> keysOf(const JSONValue& value) {
    std::vector<std::string> keys;
    for (const auto& [key, member] : *value.objectValue()) keys.push_back(key);
    return keys;
}

TEST(ExtractionRecords, AbsentOptionalsAreLeftOutWhenEncoding) {
    ExtractedInvoiceData data;
    data.currency = "EUR";
    // isInvoice and the two empty lists are written although the test does not set them; the unset
    // optionals leave no key.
    EXPECT_EQ(keysOf(encodeJSON(data)), (std::vector<std::string>{"currency", "isInvoice", "lines", "vatBreakdown"}));

    const ExtractedInvoiceData::LineItem line{"Koffie", std::nullopt, std::nullopt, 3.5};
    EXPECT_EQ(keysOf(encodeJSON(line)), (std::vector<std::string>{"amount", "description"}));

    ExtractionSubmission submission{ExtractionSource::deviceFoundationModels, 0.9, std::nullopt, data};
    const auto encoded = encodeJSON(submission);
    EXPECT_EQ(keysOf(encoded), (std::vector<std::string>{"confidence", "result", "source"}));
    EXPECT_EQ(*encoded.find("source"), JSONValue("device-fm"));
}

TEST(ExtractionRecords, DecodingFollowsPresenceRules) {
    // senderCompany is null and quantity is missing; both decode to nullopt.
    const auto decoded = decodeJSONText<ExtractedInvoiceData>(
        R"({"isInvoice":true,"senderCompany":null,"totalAmountCents":7800,"currency":"EUR",)"
        R"("lines":[{"description":"Koffie","amount":3.5}],"vatBreakdown":[]})");
    EXPECT_EQ(decoded.senderCompany, std::nullopt);
    EXPECT_EQ(decoded.totalAmountCents, 7800);
    ASSERT_EQ(decoded.lines.size(), 1u);
    EXPECT_EQ(decoded.lines[0].quantity, std::nullopt);
    EXPECT_TRUE(decoded.vatBreakdown.empty());

    // Each text departs from a valid record in one point. The last two have all required keys but
    // a wrong value: cents must be whole, and "yes" is no boolean.
    const char* broken[] = {
        R"({"isInvoice":true,"currency":"EUR","vatBreakdown":[]})",             // no lines
        R"({"isInvoice":true,"currency":"EUR","lines":[]})",                    // no VAT breakdown
        R"({"currency":"EUR","lines":[],"vatBreakdown":[]})",                   // no isInvoice
        R"({"isInvoice":true,"currency":"EUR","lines":[],"vatBreakdown":[],"totalAmountCents":12.5})",
        R"({"isInvoice":"yes","currency":"EUR","lines":[],"vatBreakdown":[]})",
    };
    for (const char* text : broken) {
        EXPECT_THROW((void)decodeJSONText<ExtractedInvoiceData>(text), DecodingError) << text;
    }
}

TEST(ExtractionRecords, DerivedTotalSourceIsNotCoded) {
    ExtractedInvoiceData data;
    data.currency = "EUR";
    data.totalAmountCents = 1350;
    // This mark is not written, so decoding gives the default, extracted. Equality does compare
    // it, so the copy differs until the original is set back.
    data._totalSource = TotalAmountSource::derivedFromLines;
    const auto roundTrip = decodeJSON<ExtractedInvoiceData>(encodeJSON(data));
    EXPECT_EQ(roundTrip._totalSource, TotalAmountSource::extracted);
    EXPECT_NE(roundTrip, data);
    data._totalSource = TotalAmountSource::extracted;
    EXPECT_EQ(roundTrip, data);
}

TEST(ExtractionRecords, ExtractionSourceIsExactAndCaseSensitive) {
    EXPECT_EQ(fromRaw<ExtractionSource>("server-claude"), ExtractionSource::serverClaude);
    EXPECT_EQ(fromRaw<ExtractionSource>("device-fm"), ExtractionSource::deviceFoundationModels);
    for (const char* text : {"Server-Claude", "DEVICE-FM", " device-fm", "server"}) {
        EXPECT_EQ(fromRaw<ExtractionSource>(text), std::nullopt) << text;
    }
    // Inside a record an unknown source is an error, not an absent value. The rest of the record
    // is valid, so the spelling alone causes it.
    EXPECT_THROW((void)decodeJSONText<ExtractionSubmission>(
                     R"({"source":"Device-FM","confidence":1,"result":{"isInvoice":true,"currency":"EUR",)"
                     R"("lines":[],"vatBreakdown":[]}})"),
                 DecodingError);
}

TEST(ExtractionRecords, NaNAmountsAreNeverEqual) {
    // NaN is unequal to itself and the item compares its doubles, so an item holding one differs
    // even from itself.
    const ExtractedInvoiceData::VatItem item{21, std::numeric_limits<double>::quiet_NaN()};
    EXPECT_NE(item, item);
}

TEST(ExtractionRecords, ErrorEquality) {
    EXPECT_EQ(ExtractionError::lowConfidence(0.3), ExtractionError::lowConfidence(0.3));
    // The confidence counts in equality: 0.3 and 0.31 differ although the kind is the same.
    EXPECT_NE(ExtractionError::lowConfidence(0.3), ExtractionError::lowConfidence(0.31));
    EXPECT_NE(ExtractionError::lowConfidence(0.3), ExtractionError::modelUnavailable());
    EXPECT_NE(ExtractionError::modelUnavailable(), ExtractionError::unreadableDocument());
    EXPECT_EQ(ExtractionError::unreadableDocument(), ExtractionError::unreadableDocument());
}

TEST(ExtractionRecords, UnavailablePipelineNeverReads) {
    const UnavailableExtractionPipeline pipeline;
    EXPECT_FALSE(pipeline.isAvailable());
    const std::vector<std::uint8_t> pdf{'%', 'P', 'D', 'F'};
    // Empty input and a PDF header give the same error, so the bytes play no part.
    for (const auto& bytes : {std::vector<std::uint8_t>{}, pdf}) {
        try {
            (void)pipeline.extract(bytes);
            ADD_FAILURE() << "expected modelUnavailable";
        } catch (const ExtractionError& error) {
            EXPECT_EQ(error, ExtractionError::modelUnavailable());
        }
    }
}

}  // namespace
}  // namespace brevanto
