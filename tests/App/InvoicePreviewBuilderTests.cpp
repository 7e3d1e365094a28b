// Records to layout input: snapshot or live values, line amounts, titles,
// numbers and dates; and which template lays out an invoice.
#include <gtest/gtest.h>

#include "App/InvoicePreviewBuilder.hpp"
#include "App/LayoutTemplateChoice.hpp"
#include "Layout/BuiltInLayout.hpp"

namespace brevanto {
namespace {

// Quantity and price travel as whole numbers: 150 with 333 means 1.50 pieces at 3.33. The amount
// stays empty unless a case gives one, because only a "fixed" line takes its net from it.
InvoiceLineRecord lineRecord(std::string mode, std::optional<std::int64_t> quantity, std::optional<std::int64_t> price,
                             std::optional<std::int64_t> amount = std::nullopt,
                             std::optional<std::string> override = std::nullopt) {
    InvoiceLineRecord line;
    line.id = "l1";
    line.description = "Werk";
    line.lineMode = std::move(mode);
    line.quantityHundredths = quantity;
    line.unitPriceCents = price;
    line.amountCents = amount;
    line.vatTreatmentOverride = std::move(override);
    return line;
}

// Each test changes the detail, settings or template members and builds again. Nothing is cached
// between builds, so successive expectations within one test see the changes made so far, and a
// later step inherits the state of the earlier ones.
class InvoicePreviewBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        detail.invoice.status = "draft";
        detail.invoice.issueDate = "2026-03-31";
        detail.invoice.vatTreatment = "nl_21";
        detail.invoice.invoiceNumber = "2026-0007";
        // The live values differ from those in snapshotJSON, so an expectation on a field also
        // shows which of the two sources it came from.
        settings.orgName = "Live B.V.";
        settings.addressStreet = "Livestraat 1";
        settings.addressPostal = "1000 AA";
        settings.addressCity = "Utrecht";
        settings.vatNumber = "NL-LIVE";
        settings.kvkNumber = "KVK-LIVE";
        settings.iban = "NL00LIVE";
        settings.orgPhone = "+31 30";
        settings.footerText = "Voet";
        settings.currency = "EUR";
        // The postcode is left out on purpose: the draft test expects a missing live value to stay
        // missing rather than become an empty text.
        CustomerRecord customer;
        customer.companyName = "Klant Live";
        customer.street = "Klantweg";
        customer.houseNumber = "5";
        customer.city = "Delft";
        customer.country = "NL";
        customer.vatNumber = "NL-KLANT-LIVE";
        detail.customer = customer;
        templateRecord.id = "t1";
        templateRecord.config = std::string(defaultLayoutJSON);
    }
    // The result is dereferenced unchecked, so this helper may only be used while templateRecord
    // holds a readable layout. Tests that expect no document call the builder directly.
    InvoiceContent content() { return InvoicePreviewBuilder::buildInvoiceDocument(detail, templateRecord, settings)->content; }

    InvoiceDetail detail;
    OrgSettingsRecord settings;
    InvoiceTemplateRecord templateRecord;
    // The three structured organization fields are present but empty, which must count as absent.
    // The KvK number, phone, customer city, country and customer VAT number are missing
    // altogether, to show which of them fall back to the live record.
    const std::string snapshotJSON =
        R"({"orgName":"Bevroren B.V.","orgAddress":"Oude Gracht 9, Utrecht","orgStreet":"","orgPostcode":"","orgCity":"",)"
        R"("orgVatNumber":"NL-SNAP","customerCompanyName":"Klant Snap","customerAddress":"",)"
        R"("customerStreet":"Snapweg","customerHouseNumber":"7","bankIban":"NL00SNAP"})";
};

TEST_F(InvoicePreviewBuilderTest, DraftsPrintLiveRecordsIssuedInvoicesTheirSnapshot) {
    detail.invoice.snapshotData = snapshotJSON;
    // The snapshot is already set here, yet the status "draft" makes the builder pass over it.
    auto draft = content();
    EXPECT_EQ(draft.organizationSnapshot->name, "Live B.V.");
    EXPECT_EQ(draft.organizationSnapshot->street, "Livestraat 1");
    EXPECT_EQ(draft.customerSnapshot->companyName, "Klant Live");
    EXPECT_EQ(draft.customerSnapshot->postcode, std::nullopt);

    detail.invoice.status = "sent";
    auto issued = content();
    const auto& org = *issued.organizationSnapshot;
    EXPECT_EQ(org.name, "Bevroren B.V.");
    EXPECT_EQ(org.street, "Oude Gracht 9, Utrecht");  // the one-line address
    // The address is taken as a whole from one source: the live "1000 AA" and "Utrecht" must not
    // be mixed with the frozen street line.
    EXPECT_FALSE(org.postcode);
    EXPECT_FALSE(org.city);
    EXPECT_EQ(org.vatNumber, "NL-SNAP");
    EXPECT_EQ(org.kvkNumber, "KVK-LIVE");  // not frozen: the live value
    EXPECT_EQ(org.iban, "NL00SNAP");
    EXPECT_EQ(org.phone, "+31 30");
    const auto& customer = *issued.customerSnapshot;
    EXPECT_EQ(customer.companyName, "Klant Snap");
    EXPECT_EQ(customer.street, "Snapweg");
    EXPECT_EQ(customer.houseNumber, "7");
    // The live customer's city is Delft, but the snapshot has a structured address without a city,
    // so none is printed. Country and VAT number, in contrast, are filled in from the live record
    // one by one.
    EXPECT_FALSE(customer.city);
    EXPECT_EQ(customer.country, "NL");
    EXPECT_EQ(customer.vatNumber, "NL-KLANT-LIVE");

    // An incomplete snapshot is dropped as a whole, so even the "X" it does hold is not used.
    detail.invoice.snapshotData = R"({"orgName":"X"})";  // lacks required keys
    EXPECT_EQ(content().organizationSnapshot->name, "Live B.V.");
}

TEST_F(InvoicePreviewBuilderTest, SnapshotWithOnlyACityKeepsTheStructuredForm) {
    detail.invoice.status = "paid";
    // A city is enough to choose the structured organization address, and "Een regel" is then not
    // printed as the street. The customer has only a house number and an empty one-line address,
    // so nothing of that address remains.
    detail.invoice.snapshotData =
        R"({"orgName":"O","orgAddress":"Een regel","orgCity":"Leiden","customerCompanyName":"K","customerAddress":"","customerHouseNumber":"3"})";
    auto c = content();
    EXPECT_EQ(c.organizationSnapshot->city, "Leiden");
    EXPECT_FALSE(c.organizationSnapshot->street);
    EXPECT_FALSE(c.organizationSnapshot->postcode);
    // A house number alone does not select the structured form.
    EXPECT_FALSE(c.customerSnapshot->houseNumber);
    EXPECT_FALSE(c.customerSnapshot->street);
}

TEST_F(InvoicePreviewBuilderTest, LanguageTitlesAndNumbers) {
    // The language code is compared with its case: "EN" is not "en" and gets the Dutch locale and
    // title.
    templateRecord.language = "EN";
    auto document = InvoicePreviewBuilder::buildInvoiceDocument(detail, templateRecord, settings);
    EXPECT_EQ(document->locale, "nl-NL");
    EXPECT_EQ(document->content.title, "Factuur");
    templateRecord.language = "en";
    // A reference to a credited invoice is what turns the title into that of a credit note, in
    // either language.
    detail.invoice.creditedInvoiceId = "inv-1";
    document = InvoicePreviewBuilder::buildInvoiceDocument(detail, templateRecord, settings);
    EXPECT_EQ(document->locale, "en");
    EXPECT_EQ(document->content.title, "Credit note");
    templateRecord.language.reset();
    EXPECT_EQ(content().title, "Credit factuur");

    detail.invoice.invoiceNumber.reset();
    // Without a final number the draft number is shown. Its leading "C" gives way to the
    // configured prefix and a dash, so "C2026-0042" becomes "ABC-2026-0042"; a text of another
    // shape, such as "concept-7", passes unchanged.
    detail.invoice.localDraftNumber = "C2026-0042";
    settings.invoicePrefix = "ABC";
    EXPECT_EQ(content().invoiceNumber, "ABC-2026-0042");
    detail.invoice.localDraftNumber = "concept-7";
    EXPECT_EQ(content().invoiceNumber, "concept-7");
}

TEST_F(InvoicePreviewBuilderTest, LineAmountsPerMode) {
    // Net is quantity times price, rounded to whole cents: 1.50 x 333 = 499.5 becomes 500, with
    // 21% VAT of 105. A fixed line counts only its amount: 12345 gives 2592.45, so 2592 VAT, and
    // without an amount it is 0. An unknown override such as "nl_99" falls back to the treatment
    // passed in.
    struct Case {
        InvoiceLineRecord line;
        std::int64_t net, vat;
        std::optional<std::int64_t> quantity, hours;
        double rate;
    } cases[] = {
        {lineRecord("qty_price", 150, 333), 500, 105, 150, std::nullopt, 21},
        {lineRecord("hours_rate", 250, 10000), 25000, 5250, std::nullopt, 250, 21},
        {lineRecord("per_stuk", 100, 1000), 1000, 210, std::nullopt, 100, 21},  // unknown mode: hours
        {lineRecord("fixed", 100, 999), 0, 0, std::nullopt, std::nullopt, 21},
        {lineRecord("fixed", std::nullopt, std::nullopt, 12345), 12345, 2592, std::nullopt, std::nullopt, 21},
        {lineRecord("qty_price", 100, 10000, std::nullopt, "verlegd"), 10000, 0, 100, std::nullopt, 0},
        {lineRecord("qty_price", 100, 10000, std::nullopt, "nl_9"), 10000, 900, 100, std::nullopt, 9},
        {lineRecord("qty_price", 100, 10000, std::nullopt, "nl_99"), 10000, 2100, 100, std::nullopt, 21},
    };
    for (const auto& c : cases) {
        auto item = InvoicePreviewBuilder::makeLayoutLineItem(c.line, VatTreatment::nl21);
        SCOPED_TRACE(c.line.lineMode + " " + c.line.vatTreatmentOverride.value_or(""));
        EXPECT_EQ(item.subtotalExVatCents, c.net);
        EXPECT_EQ(item.vatAmountCents, c.vat);
        EXPECT_EQ(item.totalIncVatCents, c.net + c.vat);
        EXPECT_EQ(item.quantityHundredths, c.quantity);
        EXPECT_EQ(item.hoursHundredths, c.hours);
        EXPECT_EQ(item.vatRate, c.rate);
        // The unit price is passed on even where it plays no part in the sum, as in the fixed line
        // with price 999 and net 0.
        EXPECT_EQ(item.unitPriceCents, c.line.unitPriceCents);
    }
    // An unknown treatment is calculated at 21%, while the stored text itself reaches the content
    // unaltered.
    detail.invoice.vatTreatment = "onbekend";
    detail.lines = {lineRecord("qty_price", 100, 10000)};
    EXPECT_EQ(content().lineItems.front().vatAmountCents, 2100);  // falls back to nl_21
    EXPECT_EQ(content().vatTreatment, "onbekend");
}

TEST_F(InvoicePreviewBuilderTest, WithoutSettingsAndDueDates) {
    // Without settings the currency, date format and 30-day term come from defaults, and this
    // draft has no source for an organization block. 31 March plus 30 days is 30 April.
    auto document = InvoicePreviewBuilder::buildInvoiceDocument(detail, templateRecord, std::nullopt);
    EXPECT_EQ(document->currency, "EUR");
    EXPECT_EQ(document->dateFormat, "nl");
    EXPECT_EQ(document->content.paymentTermsDays, 30);
    EXPECT_FALSE(document->content.footerText);
    EXPECT_FALSE(document->content.paymentInstructions);
    EXPECT_FALSE(document->content.organizationSnapshot);
    EXPECT_FALSE(document->content.contactSnapshot);
    EXPECT_EQ(document->content.dueDate, "2026-04-30");

    // Only the day part of a timestamp is kept, and the term is counted from it: 31 March plus 14
    // days is 14 April.
    detail.invoice.issueDate = "2026-03-31T10:00:00Z";
    settings.paymentTermsDays = 14;
    EXPECT_EQ(content().issueDate, "2026-03-31");
    EXPECT_EQ(content().dueDate, "2026-04-14");
    EXPECT_EQ(content().paymentTermsDays, 14);
    // The due date is settled in order: a stored date first, then the invoice's own term (7 days,
    // so 7 April), then the term of the settings.
    detail.invoice.paymentTermsOverride = 7;
    EXPECT_EQ(content().dueDate, "2026-04-07");
    detail.invoice.dueDate = "2026-05-01";
    EXPECT_EQ(content().dueDate, "2026-05-01");
    // A stored due date needs no calculation, so an unreadable issue date does not affect it.
    detail.invoice.issueDate = "gisteren";
    EXPECT_EQ(content().dueDate, "2026-05-01");
}

TEST_F(InvoicePreviewBuilderTest, NoDocumentWithoutAReadableTemplate) {
    EXPECT_FALSE(InvoicePreviewBuilder::buildInvoiceDocument(detail, std::nullopt, settings));
    // Missing, empty, cut-off JSON, and "{}", which parses but describes no layout: each must
    // yield no document instead of a partly filled one.
    for (std::optional<std::string> config : {std::optional<std::string>(), std::optional<std::string>(""),
                                              std::optional<std::string>("{"), std::optional<std::string>("{}")}) {
        templateRecord.config = config;
        EXPECT_FALSE(InvoicePreviewBuilder::buildInvoiceDocument(detail, templateRecord, settings));
    }
}

// ---- Template choice ----

InvoiceTemplateRecord templateOf(std::string id, std::optional<std::string> defaultFor,
                                 std::optional<std::string> language = std::nullopt) {
    InvoiceTemplateRecord record;
    record.id = std::move(id);
    record.defaultFor = std::move(defaultFor);
    record.language = std::move(language);
    return record;
}

// Reduces the choice to an id, with an empty result when no template fits, so that the cases below
// can compare plain values.
std::optional<std::string> pickedId(const DraftInvoiceRecord& invoice, const std::optional<CustomerRecord>& customer,
                                    const std::vector<InvoiceTemplateRecord>& templates) {
    auto picked = pickInvoiceTemplate(invoice, customer, templates, std::nullopt);
    if (picked) return picked->id;
    return std::nullopt;
}

TEST(LayoutTemplateChoice, NamedTemplateThenKindAndLanguage) {
    DraftInvoiceRecord invoice;
    std::vector<InvoiceTemplateRecord> templates{templateOf("credit", "creditnota"), templateOf("en", "factuur", "en"),
                                                 templateOf("nl", "factuur", "nl")};
    // A template named by the invoice wins even when its kind does not match: this is an ordinary
    // invoice, yet it gets the credit note template.
    invoice.templateId = "credit";
    EXPECT_EQ(pickedId(invoice, std::nullopt, templates), "credit");
    // No template has this id, so the choice goes on by kind and then by the customer's language.
    invoice.templateId = "weg";
    CustomerRecord dutch;
    dutch.language = "nl";
    CustomerRecord english;
    // Only a country is set here; BE without a language leads to the English template.
    english.country = "BE";
    EXPECT_EQ(pickedId(invoice, dutch, templates), "nl");
    EXPECT_EQ(pickedId(invoice, english, templates), "en");

    // When no template carries a language, the first of the right kind in list order is taken.
    std::vector<InvoiceTemplateRecord> unlabelled{templateOf("a", "factuur"), templateOf("b", "factuur")};
    EXPECT_EQ(pickedId(invoice, dutch, unlabelled), "a");

    // Being the default for new invoices does not make a template eligible. With an empty, absent
    // or different kind in defaultFor, nothing is picked.
    auto forNew = templateOf("new", "");
    forNew.isDefaultForNew = true;
    EXPECT_EQ(pickedId(invoice, dutch, {forNew, templateOf("none", std::nullopt), templateOf("r", "herinnering")}),
              std::nullopt);

    invoice.templateId.reset();
    // A credit note looks only among "creditnota" templates. The one without a language serves the
    // Dutch customer too, but invoice templates never stand in for it.
    invoice.isStandaloneCreditNote = true;
    EXPECT_EQ(pickedId(invoice, dutch, templates), "credit");
    EXPECT_EQ(pickedId(invoice, dutch, unlabelled), std::nullopt);
}

}  // namespace
}  // namespace brevanto
