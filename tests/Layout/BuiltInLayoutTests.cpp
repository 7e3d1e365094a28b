// The sample document template previews are filled with.
#include <gtest/gtest.h>

#include "Layout/BuiltInLayout.hpp"
#include "Layout/LineAmounts.hpp"
#include "Layout/Variables.hpp"

namespace brevanto {
namespace {

// Checks the document that sampleInvoiceDocument fills from a template and optional organisation
// settings. The template supplies the layout text, a language and the kind of document it is the
// default for; whatever is missing or unreadable falls back to built-in values. The tests look at
// the language and title, then at the sample data and its amounts, and last at how settings are
// laid over that data.
TEST(SampleDocument, LanguageKindAndTitle) {
    struct Case {
        std::optional<std::string> language, defaultFor;
        const char *locale, *title;
    };
    // Only the credit note has its own title here; the two other kinds keep the invoice title. The
    // language is matched by exact case, so "EN" falls back to Dutch.
    for (const auto& c : {Case{"en", "creditnota", "en", "Credit note"}, Case{"nl", "creditnota", "nl-NL", "Credit factuur"},
                          Case{"en", "herinnering", "en", "Invoice"}, Case{std::nullopt, "aanmaning", "nl-NL", "Factuur"},
                          Case{"EN", std::nullopt, "nl-NL", "Factuur"}}) {
        auto doc = sampleInvoiceDocument({std::nullopt, c.language, c.defaultFor}, std::nullopt);
        EXPECT_EQ(doc.locale, c.locale);
        EXPECT_EQ(doc.content.title, c.title);
    }
}

TEST(SampleDocument, WithoutSettingsUsesTheSampleOrganisationAndBuiltInTemplate) {
    auto doc = sampleInvoiceDocument({}, std::nullopt);
    EXPECT_EQ(doc.currency, "EUR");
    EXPECT_EQ(doc.dateFormat, "nl");
    EXPECT_EQ(doc.layout.preset, "classic");
    EXPECT_EQ(doc.content.footerText, "Betaling binnen 30 dagen. IBAN: NL91ABNA0417164300");
    EXPECT_EQ(doc.content.organizationSnapshot->street, "Prinsengracht");
    EXPECT_FALSE(doc.content.contactSnapshot);
    EXPECT_FALSE(doc.content.paymentTermsDays);
    // The payment term variable still gives 30 although the document sets no number of days. The
    // fixed day keeps the result independent of the current date.
    EXPECT_EQ(buildVariableValues(doc, CalendarDay(std::chrono::year(2026) / 6 / 1)).at("{{betaaltermijn}}"), "30");

    std::int64_t net = 0, vat = 0, gross = 0;
    for (const auto& line : doc.content.lineItems) {
        // Each line must add up by itself, and its stored net amount must equal what lineAmounts
        // works out, so previews and calculated totals agree.
        EXPECT_EQ(line.subtotalExVatCents + line.vatAmountCents, line.totalIncVatCents) << line.id;
        EXPECT_EQ(lineAmounts(line, LayoutVatTreatment::nl21).exclCents, line.subtotalExVatCents) << line.id;
        net += line.subtotalExVatCents;
        vat += line.vatAmountCents;
        gross += line.totalIncVatCents;
    }
    EXPECT_EQ(doc.content.lineItems.size(), 3u);
    // Amounts are in cents: 21% of 5090.00 is 1068.90, which makes 6158.90 in total.
    EXPECT_EQ(net, 509000);
    EXPECT_EQ(vat, 106890);
    EXPECT_EQ(gross, 615890);
    EXPECT_EQ(doc.content.lineItems[0].description, "Strategie & advies \xE2\x80\x94 kickoff sessie");
}

TEST(SampleDocument, SettingsReplaceOnlyTheFieldsTheyHave) {
    SampleOrgSettings settings;
    settings.orgName = "Bakkerij Jansen";
    settings.iban = "NL02RABO0123456789";
    settings.currency = "USD";
    // Broken template text must not fail the call, and the settings must still be applied.
    auto doc = sampleInvoiceDocument({std::string("{ not json"), std::nullopt, std::nullopt}, settings);
    const auto& org = *doc.content.organizationSnapshot;
    EXPECT_EQ(org.name, "Bakkerij Jansen");
    EXPECT_EQ(org.iban, "NL02RABO0123456789");
    // The payment instructions take over the IBAN from the settings.
    EXPECT_EQ(doc.content.paymentInstructions, "NL02RABO0123456789");
    // City and phone are not in the settings, so the sample organisation's values stay.
    EXPECT_EQ(org.city, "Amsterdam");
    EXPECT_EQ(org.phone, "+31 20 123 4567");
    EXPECT_EQ(doc.content.footerText, "Betaling binnen 30 dagen. IBAN: NL91ABNA0417164300");
    EXPECT_EQ(doc.currency, "USD");
    EXPECT_EQ(doc.layout.preset, "classic");  // unreadable template text: the built-in template
}

}  // namespace
}  // namespace brevanto
