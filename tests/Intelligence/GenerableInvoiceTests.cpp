/*
 * Checks the types that a language model's answers are decoded into: the schemas they describe,
 * the decoding of generated content, and the way back. Small helpers build content by hand, so
 * that a test can leave out a property or break a limit at one spot. Absent optionals are
 * accepted, while a missing required property, a wrong type or a broken limit ends in a
 * GenerationError of kind decodingFailure. Property order is checked as well, in the schema and in
 * generated content.
 */
#include <gtest/gtest.h>

#include "Intelligence/GenerableInvoice.hpp"
#include "Intelligence/LanguageModel.hpp"

namespace brevanto {
namespace {

using Properties = std::vector<std::pair<std::string, GeneratedContent>>;

GeneratedContent record(Properties properties) { return GeneratedContent::structure(std::move(properties)); }
GeneratedContent text(std::string value) { return GeneratedContent::string(std::move(value)); }
GeneratedContent number(double value) { return GeneratedContent::number(value); }

// Holds the two required properties and no others, so it decodes; the cases that need a broken
// line build their own.
GeneratedContent lineContent() { return record({{"description", text("Koffie")}, {"amount", number(3.5)}}); }

// Repeats one valid line lineCount times, so the count alone decides whether the limit of 50 is
// kept. vatBreakdown is present even when no rows are given.
GeneratedContent linesContent(std::size_t lineCount, std::vector<GeneratedContent> vat = {}) {
    return record({{"lines", GeneratedContent::array(std::vector<GeneratedContent>(lineCount, lineContent()))},
                   {"vatBreakdown", GeneratedContent::array(std::move(vat))}});
}

// The rate is the value under test; the amount is there because a VAT item without it does not
// decode.
GeneratedContent vatContent(double rate) { return record({{"rate", number(rate)}, {"amount", number(1)}}); }

std::vector<std::string> namesOf(const GenerationSchema& schema) {
    std::vector<std::string> names;
    for (const auto& property : schema.properties) names.push_back(property.name);
    return names;
}

TEST(GenerableInvoice, SchemasListPropertiesInOrderWithGuides) {
    // Compared as an ordered list, so moving a property fails the test just as removing one does.
    EXPECT_EQ(namesOf(GenerableInvoiceBase::generationSchema()),
              (std::vector<std::string>{"isInvoice", "senderCompany", "senderAddress", "senderCountry",
                                        "senderVatNumber", "senderKvkNumber", "totalAmount", "currency",
                                        "invoiceDate", "invoiceNumber"}));
    const auto& base = GenerableInvoiceBase::generationSchema();
    EXPECT_FALSE(base.description);
    EXPECT_FALSE(base.property("isInvoice")->isOptional);
    EXPECT_FALSE(base.property("currency")->isOptional);
    EXPECT_TRUE(base.property("totalAmount")->isOptional);
    // The escapes spell "€78,00 → 78.00": the description must carry an example that turns a
    // decimal comma into a point.
    EXPECT_NE(base.property("totalAmount")->description.find("\u20AC78,00 \u2192 78.00"), std::string::npos);

    const auto& lines = GenerableInvoiceLines::generationSchema();
    EXPECT_EQ(lines.property("lines")->guides, std::vector{GenerationGuide::maximumCount(50)});
    EXPECT_EQ(lines.property("vatBreakdown")->guides, std::vector{GenerationGuide::maximumCount(5)});
    // Compares addresses: the element schema must be the one object that generationSchema()
    // returns by reference, so an equal copy would fail.
    EXPECT_EQ(lines.property("lines")->elementSchema, &GenerableLineItem::generationSchema());
    EXPECT_EQ(GenerableVatItem::generationSchema().property("rate")->guides,
              std::vector{GenerationGuide::range(0, 100)});
    EXPECT_TRUE(GenerableInvoiceTotal::generationSchema().property("totalAmount")->isOptional);
}

TEST(GenerableInvoice, MissingOptionalsDecodeAbsent) {
    // senderKvkNumber is present with empty content and totalAmount is missing; both decode to
    // nullopt.
    const auto base = GenerableInvoiceBase::fromGeneratedContent(
        record({{"isInvoice", GeneratedContent::boolean(true)},
                {"senderCompany", text("Drukkerij Noord")},
                {"senderKvkNumber", GeneratedContent()},
                {"currency", text("EUR")}}));
    EXPECT_EQ(base.senderCompany, "Drukkerij Noord");
    EXPECT_EQ(base.senderKvkNumber, std::nullopt);
    EXPECT_EQ(base.totalAmount, std::nullopt);
    EXPECT_EQ(GenerableInvoiceTotal::fromGeneratedContent(record({})).totalAmount, std::nullopt);
}

TEST(GenerableInvoice, AnswersOutsideTheSchemaDoNotDecode) {
    // Each case holds a single defect, so a failure points to one rule. Rates of 101 and -1 fall
    // just outside the range of 0 to 100, 6 VAT rows pass the limit of 5, and 60 lines pass the
    // limit of 50.
    const struct {
        const char* name;
        std::function<void()> decode;
    } cases[] = {
        {"base without currency",
         [] { (void)GenerableInvoiceBase::fromGeneratedContent(record({{"isInvoice", GeneratedContent::boolean(true)}})); }},
        {"base without isInvoice",
         [] { (void)GenerableInvoiceBase::fromGeneratedContent(record({{"currency", text("EUR")}})); }},
        {"isInvoice as text",
         [] {
             (void)GenerableInvoiceBase::fromGeneratedContent(
                 record({{"isInvoice", text("true")}, {"currency", text("EUR")}}));
         }},
        {"line without description",
         [] { (void)GenerableLineItem::fromGeneratedContent(record({{"amount", number(1)}})); }},
        {"line without amount",
         [] { (void)GenerableLineItem::fromGeneratedContent(record({{"description", text("x")}})); }},
        {"VAT item without rate",
         [] { (void)GenerableVatItem::fromGeneratedContent(record({{"amount", number(1)}})); }},
        {"VAT item without amount",
         [] { (void)GenerableVatItem::fromGeneratedContent(record({{"rate", number(21)}})); }},
        {"VAT rate above 100", [] { (void)GenerableInvoiceLines::fromGeneratedContent(linesContent(1, {vatContent(101)})); }},
        {"negative VAT rate", [] { (void)GenerableInvoiceLines::fromGeneratedContent(linesContent(1, {vatContent(-1)})); }},
        {"60 lines", [] { (void)GenerableInvoiceLines::fromGeneratedContent(linesContent(60)); }},
        {"6 VAT rows",
         [] { (void)GenerableInvoiceLines::fromGeneratedContent(linesContent(1, std::vector(6, vatContent(21)))); }},
        {"a broken line inside the list",
         [] {
             (void)GenerableInvoiceLines::fromGeneratedContent(
                 record({{"lines", GeneratedContent::array({record({{"amount", number(1)}})})},
                         {"vatBreakdown", GeneratedContent::array({})}}));
         }},
        {"not a record", [] { (void)GenerableInvoiceTotal::fromGeneratedContent(number(78)); }},
    };
    for (const auto& c : cases) {
        try {
            // This has to throw. An exception other than GenerationError would leave the loop,
            // fail the test and skip the remaining cases.
            c.decode();
            ADD_FAILURE() << c.name << " decoded";
        } catch (const GenerationError& error) {
            EXPECT_EQ(error.kind(), GenerationError::Kind::decodingFailure) << c.name;
        }
    }
    // The limits themselves are fine.
    const auto full = GenerableInvoiceLines::fromGeneratedContent(
        linesContent(50, {vatContent(0), vatContent(100), vatContent(9), vatContent(21), vatContent(21)}));
    // 50 lines, 5 rows and rates of 0 and 100 are accepted, so the limits are inclusive. The rate
    // 21 occurs twice, so repeated rates are allowed.
    EXPECT_EQ(full.lines.size(), 50u);
    EXPECT_EQ(full.vatBreakdown.size(), 5u);
}

TEST(GenerableInvoice, GeneratedContentKeepsSchemaOrderAndLeavesOutAbsentValues) {
    // The absent second value leaves no property. The other three keep their order, and decoding
    // them restores an equal line.
    const GenerableLineItem line{"Koffie", std::nullopt, 1.75, 3.5};
    EXPECT_EQ(line.generatedContent().propertyNames(), (std::vector<std::string>{"description", "unitPrice", "amount"}));
    EXPECT_EQ(GenerableLineItem::fromGeneratedContent(line.generatedContent()), line);

    GenerableInvoiceBase base;
    base.currency = "EUR";
    base.invoiceNumber = "F-1";
    // isInvoice was not set but is listed, because a required value is written even at its
    // default.
    EXPECT_EQ(base.generatedContent().propertyNames(),
              (std::vector<std::string>{"isInvoice", "currency", "invoiceNumber"}));
    EXPECT_EQ(GenerableInvoiceBase::fromGeneratedContent(base.generatedContent()), base);
}

}  // namespace
}  // namespace brevanto
