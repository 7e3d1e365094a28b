// Placeholder values of a document, their substitution and the page numbers.
#include <gtest/gtest.h>

#include "Layout/BlockRules.hpp"
#include "Layout/Variables.hpp"
#include "PrintedTexts.hpp"

namespace brevanto {
namespace {

using namespace std::chrono;

using printed::kEuro;
using printed::kNbsp;

// Net and VAT are in cents and the gross is their sum, so a caller must keep that sum within 64
// bits: INT64_MAX - 5 with no VAT still fits.
InvoiceLineItem line(std::int64_t net, std::int64_t vat) {
    return InvoiceLineItem("l", 0, "Werk", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 21,
                           std::nullopt, net, vat, net + vat, std::nullopt);
}

// The two lines add up to 100050 net and 21011 VAT, so 121061 cents gross; the amounts expected
// below all come from these. No payment term is set, which leaves it to be worked out from the two
// dates.
InvoiceDocument document() {
    InvoiceDocument doc;
    doc.locale = "nl-NL";
    doc.currency = "EUR";
    doc.dateFormat = "nl";
    auto& c = doc.content;
    c.invoiceNumber = "2026-001";
    c.issueDate = "2026-06-01";
    c.dueDate = "2026-07-01";
    c.organizationSnapshot = OrganizationSnapshot("Studio", std::nullopt, "Prinsengracht", "1", "1017 KH",
                                                  "Amsterdam", "Nederland", "020", "a@b.nl", "NL0B01", std::nullopt,
                                                  "NL91ABNA0417164300", std::nullopt);
    c.customerSnapshot = CustomerSnapshot("Klant BV", "Kalverstraat", "100", std::nullopt, "Amsterdam",
                                          std::nullopt, std::nullopt);
    c.lineItems = {line(100000, 21000), line(50, 11)};
    return doc;
}

// A fixed day ten days after the fixture's due date, so the overdue count does not depend on the
// day the tests run.
constexpr CalendarDay kToday = 2026y / July / 11;

TEST(Variables, EveryKnownKeyIsDefinedAndNothingElse) {
    auto values = buildVariableValues(InvoiceDocument{}, kToday);
    // Equal sizes plus the lookup of each known key show that both lists hold the same keys. A new
    // placeholder has to be added to both, and to these two counts.
    EXPECT_EQ(values.size(), 65u);
    EXPECT_EQ(knownVariableKeys().size(), 65u);
    for (auto key : knownVariableKeys()) EXPECT_TRUE(values.count(key)) << key;
    // Page numbers differ per page, so the table holds markers that applyPageNumbers replaces
    // later. They are the two values that are not empty for an empty document.
    EXPECT_EQ(values.at("{{paginanummer}}"), pageNumberMarker);
    EXPECT_EQ(values.at("{{totaalpaginas}}"), pageCountMarker);
    for (const auto& [key, value] : values) {
        if (key != "{{paginanummer}}" && key != "{{totaalpaginas}}") {
            EXPECT_EQ(value, "") << key;
        }
    }
}

TEST(Variables, DocumentValues) {
    auto values = buildVariableValues(document(), kToday);
    EXPECT_EQ(values.at("{{factuurnummer}}"), "2026-001");
    EXPECT_EQ(values.at("{{factuurdatum}}"), "01-06-2026");
    EXPECT_EQ(values.at("{{datum}}"), "01-06-2026");
    EXPECT_EQ(values.at("{{originele_factuurdatum}}"), "01-06-2026");
    EXPECT_EQ(values.at("{{vervaldatum}}"), "01-07-2026");
    // Fourteen days after the due date of 1 July.
    EXPECT_EQ(values.at("{{nieuwe_vervaldatum}}"), "15-07-2026");
    // With no term set, the days from issue to due date count: 1 June to 1 July is 30.
    EXPECT_EQ(values.at("{{betaaltermijn}}"), "30");
    EXPECT_EQ(values.at("{{dagen_vervallen}}"), "10");
    EXPECT_EQ(values.at("{{org.iban}}"), "NL91ABNA0417164300");
    EXPECT_EQ(values.at("{{org.bic}}"), "");
    EXPECT_EQ(values.at("{{klant.naam}}"), "Klant BV");
    EXPECT_EQ(values.at("{{klant.email}}"), "");
    EXPECT_EQ(values.at("{{subtotaal}}"), kEuro + kNbsp + "1.000,50");
    EXPECT_EQ(values.at("{{totaal_excl}}"), values.at("{{subtotaal}}"));
    EXPECT_EQ(values.at("{{btw}}"), kEuro + kNbsp + "210,11");
    EXPECT_EQ(values.at("{{totaal_incl}}"), kEuro + kNbsp + "1.210,61");
    EXPECT_EQ(values.at("{{openstaand_bedrag}}"), values.at("{{totaal_incl}}"));
    // 181.5915 euros rounds down to 181.59.
    EXPECT_EQ(values.at("{{incassokosten}}"), kEuro + kNbsp + "181,59");  // 15 % of 1210.61
    EXPECT_EQ(values.at("{{klant.kvk}}"), "");
}

TEST(Variables, TermOverdueDaysAndAmountsEdgeCases) {
    auto doc = document();
    // A term that is set wins over the 30 days between the dates.
    doc.content.paymentTermsDays = 14;
    EXPECT_EQ(buildVariableValues(doc, kToday).at("{{betaaltermijn}}"), "14");
    doc.content.paymentTermsDays.reset();
    // The due date lies 31 days before the issue date; the term stops at 0 and does not become
    // -31.
    doc.content.dueDate = "2026-05-01";  // before the issue date
    auto values = buildVariableValues(doc, kToday);
    EXPECT_EQ(values.at("{{betaaltermijn}}"), "0");
    doc.content.dueDate = "2026-08-01";  // in the future
    EXPECT_EQ(buildVariableValues(doc, kToday).at("{{dagen_vervallen}}"), "0");
    // A due date that cannot be read leaves both day counts empty, while the date itself prints as
    // it was typed.
    doc.content.dueDate = "later";
    values = buildVariableValues(doc, kToday);
    EXPECT_EQ(values.at("{{betaaltermijn}}"), "");
    EXPECT_EQ(values.at("{{dagen_vervallen}}"), "");
    EXPECT_EQ(values.at("{{vervaldatum}}"), "later");

    // A credit note: the negative gross shows, the outstanding amount and costs do not.
    doc.content.lineItems = {line(-1000, -210)};
    values = buildVariableValues(doc, kToday);
    EXPECT_EQ(values.at("{{totaal_incl}}"), kEuro + kNbsp + "-12,10");
    EXPECT_EQ(values.at("{{openstaand_bedrag}}"), "");
    EXPECT_EQ(values.at("{{incassokosten}}"), "");
    // Sums beyond 64 bits print nothing.
    doc.content.lineItems = {line(INT64_MAX - 5, 0), line(10, 0)};
    EXPECT_EQ(buildVariableValues(doc, kToday).at("{{subtotaal}}"), "");
}

TEST(Variables, OverdueDaysCountInAmsterdamWhateverTheMachineZone) {
    auto doc = document();
    doc.content.dueDate = "2026-07-01";
    // 23:30 in New York on 10 July is already 11 July in Amsterdam.
    ManualClock clock(sys_days(2026y / July / 11) + 3h + 30min);
    EXPECT_EQ(buildVariableValues(doc, clock).at("{{dagen_vervallen}}"), "10");
}

TEST(Variables, CustomerNameFromContactElseCompany) {
    auto doc = document();
    doc.content.contactSnapshot = ContactSnapshot("Anna", std::nullopt, "anna@klant.nl", std::nullopt);
    auto values = buildVariableValues(doc, kToday);
    EXPECT_EQ(values.at("{{klant.naam}}"), "Anna");
    EXPECT_EQ(values.at("{{klant.email}}"), "anna@klant.nl");
    // An empty or absent part of the name adds no stray space; only when both parts are empty does
    // the company name take over.
    doc.content.contactSnapshot = ContactSnapshot("", "de Vries", std::nullopt, std::nullopt);
    EXPECT_EQ(buildVariableValues(doc, kToday).at("{{klant.naam}}"), "de Vries");
    doc.content.contactSnapshot = ContactSnapshot("Anna", "de Vries", std::nullopt, std::nullopt);
    EXPECT_EQ(buildVariableValues(doc, kToday).at("{{klant.naam}}"), "Anna de Vries");
    doc.content.contactSnapshot = ContactSnapshot("", "", std::nullopt, std::nullopt);
    EXPECT_EQ(buildVariableValues(doc, kToday).at("{{klant.naam}}"), "Klant BV");
}

TEST(Variables, SubstitutionTable) {
    // An empty value and an unknown key are different cases: the first can drop its whole line,
    // the second leaves the placeholder standing.
    VariableValues values{{"{{factuurnummer}}", "2026-001"}, {"{{klant.kvk}}", ""}, {"{{org.iban}}", "NL91"},
                          {"{{org.bic}}", ""}, {"{{klant.bedrijf}}", "Caf\xC3\xA9 \xF0\x9F\x98\x80"},
                          {"{{referentie}}", "{{factuurnummer}}"}};
    struct Case {
        const char* text;
        const char* expected;
    };
    // Spaces and tabs inside the braces are ignored, but the key's case counts. A line that ends
    // up as a bare label is dropped, also when it never held a placeholder, and a no-break space
    // after the colon does not save it. Lines that were blank from the start stay.
    // "Nummer:2026-001:" stays too, although it ends in a colon.
    const std::vector<Case> cases{
        {"Factuur {{factuurnummer}}", "Factuur 2026-001"},
        {"Factuur {{ factuurnummer\t}}", "Factuur 2026-001"},
        {"Factuur {{Factuurnummer}}", "Factuur {{Factuurnummer}}"},
        {"{{onbekend}} blijft", "{{onbekend}} blijft"},
        {"KvK: {{klant.kvk}}", ""},
        {"Referentie:", ""},
        {"Tel: 020", "Tel: 020"},
        {"IBAN: {{org.iban}}\nBIC: {{org.bic}}", "IBAN: NL91"},
        {"a\n\nb", "a\n\nb"},
        {"  \nb", "  \nb"},
        {"Ref {{referentie}}", "Ref {{factuurnummer}}"},  // values are not searched again
        {"{{klant.bedrijf}} / {{factuurnummer}}", "Caf\xC3\xA9 \xF0\x9F\x98\x80 / 2026-001"},
        {"{{{factuurnummer}}}", "{{{factuurnummer}}}"},  // key "{factuurnummer" has no value
        {"{{}} en {{factuurnummer}", "{{}} en {{factuurnummer}"},
        {"Nummer:{{factuurnummer}}:", "Nummer:2026-001:"},
        {"Label: \xC2\xA0", ""},
        {"  Label:  ", ""},
        {"a\r\nKvK:", ""},  // CR LF is one character and no line break: the whole text ends as a label
        {"a\nKvK:", "a"},
    };
    for (const auto& c : cases) EXPECT_EQ(substituteVariables(c.text, values), c.expected) << c.text;
    // With no values at all the placeholder is an unknown key, so the text comes back whole.
    EXPECT_EQ(substituteVariables("Factuur {{factuurnummer}}", {}), "Factuur {{factuurnummer}}");
}

TEST(Variables, BuiltInTextsDropLinesOfAbsentFields) {
    auto values = buildVariableValues(document(), kToday);
    auto org = substituteVariables(*builtInBlockText(BlockType::organizationBlock, true), values);
    // The fixture has no BIC, and no line or label for it is left behind.
    EXPECT_EQ(org, "Studio\nPrinsengracht 1\n1017 KH Amsterdam\nNederland\na@b.nl\nBTW-ID: NL0B01\nIBAN: NL91ABNA0417164300");
    // The false asks for the English labels; the dates still follow the document's own nl format.
    auto meta = substituteVariables(*builtInBlockText(BlockType::documentMetaBlock, false), values);
    EXPECT_EQ(meta, "Invoice number: 2026-001\nInvoice date: 01-06-2026\nDue date: 01-07-2026");
}

TEST(Variables, PageNumbers) {
    auto values = buildVariableValues(document(), kToday);
    auto text = substituteVariables("Pagina {{paginanummer}} van {{totaalpaginas}}", values);
    EXPECT_EQ(text, "Pagina " + std::string(pageNumberMarker) + " van " + std::string(pageCountMarker));
    EXPECT_EQ(applyPageNumbers(text, 2, 5), "Pagina 2 van 5");
    // Placeholders that were never substituted are filled as well, so text can come here without
    // passing through substituteVariables first.
    EXPECT_EQ(applyPageNumbers("{{paginanummer}} / {{totaalpaginas}}", 1, 3), "1 / 3");
    EXPECT_EQ(applyPageNumbers("geen", 1, 3), "geen");
}

}  // namespace
}  // namespace brevanto
