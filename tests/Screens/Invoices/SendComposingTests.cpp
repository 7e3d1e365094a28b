// The pure rules of composing an invoice e-mail: kinds of e-mail and their
// titles, the twelve filled values, placeholder filling, date reading, the
// default recipient, which templates are offered and which one is chosen.
#include <gtest/gtest.h>

#include "Screens/Invoices/EmailVariables.hpp"
#include "Screens/Invoices/SendComposing.hpp"
#include "Screens/Invoices/SendInvoiceModel.hpp"
#include "Support/Calendar.hpp"
#include "support/Days.hpp"
#include "UI/BrevantoFormat.hpp"

namespace brevanto::email {
namespace {

// The invoice has no e-mail address of its own, which makes it the "no address" case in
// RecipientPrecedence.
DraftInvoiceRecord invoiceRecord() {
    DraftInvoiceRecord invoice;
    invoice.id = "inv-1";
    invoice.invoiceNumber = "2025-0007";
    invoice.issueDate = "2025-03-07T23:30:00Z";  // already 8 March in Amsterdam
    invoice.dueDate = "2025-04-30";
    invoice.totalCents = 123456;
    return invoice;
}

// The braces in the name look like a placeholder and must come through unchanged, both as a value
// and in the greeting of defaultBody. Language, country and billing address stay unset, so tests
// can add just the one they are about.
CustomerRecord customerRecord() {
    CustomerRecord customer;
    customer.id = "c-1";
    customer.companyName = "Bakkerij {Noord}";
    return customer;
}

// The term of 14 days differs from the 30 that is used when no term is set, so a test can tell
// which of the two was taken.
OrgSettingsRecord settingsRecord() {
    OrgSettingsRecord settings;
    settings.id = "s-1";
    settings.orgName = "Studio Noord";
    settings.iban = "NL91 ABNA 0417 1643 00";
    settings.bic = "ABNANL2A";
    settings.paymentTermsDays = 14;
    return settings;
}

// The id doubles as the name, so templateLabel can be tested with a readable id. The id is copied
// and not moved because the subject still needs it at the end.
EmailTemplateRecord templateRecord(std::string id, std::optional<std::string> type, std::optional<std::string> language,
                                   bool isDefault = false) {
    EmailTemplateRecord t;
    t.id = id;
    t.name = id;
    t.type = std::move(type);
    t.language = std::move(language);
    t.isDefault = isDefault;
    t.subject = "Onderwerp " + id;
    return t;
}

TEST(SendModeTest, TitlesTemplateTypesAndSections) {
    struct Case {
        SendMode mode;
        const char* title;
        const char* type;
        bool attachments;
        bool schedule;
    };
    // A reminder level is compared exactly. Any other level, such as "" or "Reminder_1", gets the
    // title of the last reminder, yet templateType returns the level as given. A resend uses the
    // invoice templates and keeps attachments, but cannot be scheduled.
    const Case cases[] = {
        {SendMode::invoice(), "Factuur versturen", "invoice", true, true},
        {SendMode::creditnote(), "Creditnota versturen", "credit_note", true, true},
        {SendMode::resend(), "Opnieuw versturen", "invoice", true, false},
        {SendMode::reminder("reminder_1"), "1e herinnering versturen", "reminder_1", false, false},
        {SendMode::reminder("reminder_2"), "2e herinnering versturen", "reminder_2", false, false},
        {SendMode::reminder("reminder_final"), "Laatste herinnering versturen", "reminder_final", false, false},
        {SendMode::reminder(""), "Laatste herinnering versturen", "", false, false},
        {SendMode::reminder("Reminder_1"), "Laatste herinnering versturen", "Reminder_1", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.mode.title(), c.title) << c.mode.level();
        EXPECT_EQ(c.mode.templateType(), c.type) << c.title;
        EXPECT_EQ(c.mode.showsAttachments(), c.attachments) << c.title;
        EXPECT_EQ(c.mode.showsSchedule(), c.schedule) << c.title;
    }
    // The level counts in the comparison: two reminders of different levels are different modes.
    EXPECT_NE(SendMode::reminder("reminder_1"), SendMode::reminder("reminder_2"));
    EXPECT_EQ(SendMode::resend(), SendMode::resend());
    EXPECT_NE(SendMode::invoice(), SendMode::creditnote());
}

TEST(EmailVariablesTest, WithoutAnySourceEveryKeyIsThereWithItsEmptyValue) {
    // A missing source leaves no key out. The amount becomes a formatted zero and the term 30; the
    // rest are empty strings, which fillTemplateVariables treats as "leave the placeholder".
    const auto variables = invoiceEmailVariables(std::nullopt, std::nullopt, std::nullopt);
    ASSERT_EQ(variables.size(), 13u);
    for (const auto& [key, value] : variables) {
        if (key == "bedrag") EXPECT_EQ(value, ui::BrevantoFormat::euro(0).toStdString());
        else if (key == "betaaltermijn") EXPECT_EQ(value, "30");
        else EXPECT_EQ(value, "") << key;
    }
}

TEST(EmailVariablesTest, ValuesOfInvoiceCustomerAndOrganisation) {
    const auto variables = invoiceEmailVariables(invoiceRecord(), customerRecord(), settingsRecord());
    // The company name fills both customer keys and the organisation's name both of its keys. The
    // issue moment of 23:30 UTC on 7 March prints as 8 March, its Amsterdam day. The payment link
    // is always expected to be empty here, so its placeholder stays in the text.
    const EmailVariables expected{
        {"klant_naam", "Bakkerij {Noord}"},
        {"klant_bedrijf", "Bakkerij {Noord}"},
        {"factuurnummer", "2025-0007"},
        {"bedrag", ui::BrevantoFormat::euro(123456).toStdString()},
        {"vervaldatum", "30-04-2025"},
        {"factuur_datum", "08-03-2025"},
        {"org_naam", "Studio Noord"},
        {"bedrijfsnaam", "Studio Noord"},
        {"iban", "NL91 ABNA 0417 1643 00"},
        {"bic", "ABNANL2A"},
        {"betaaltermijn", "14"},
        {"betaallink", ""},
        {"contactpersoon", ""},
    };
    EXPECT_EQ(variables, expected);

    // Three things are taken away at once: a readable due date, the invoice number and, in the
    // settings, the payment term. Each must fall back without disturbing the others.
    DraftInvoiceRecord unreadable = invoiceRecord();
    unreadable.dueDate = "30 april";
    unreadable.invoiceNumber.reset();
    OrgSettingsRecord noTerm = settingsRecord();
    noTerm.paymentTermsDays.reset();
    // With no term set, 30 days count. The expected 6 April is 7 March, the day as written in the
    // issue date, plus those 30 days.
    const auto partial = invoiceEmailVariables(unreadable, std::nullopt, noTerm);
    // An unreadable due date counts as none: the issue date plus the term, as the page prints it.
    EXPECT_EQ(partial.at("vervaldatum"), "06-04-2025");
    EXPECT_EQ(partial.at("factuurnummer"), "");
    EXPECT_EQ(partial.at("betaaltermijn"), "30");
}

TEST(EmailVariablesTest, FillingReplacesBothBraceFormsAndLeavesTheRest) {
    const auto variables = invoiceEmailVariables(invoiceRecord(), customerRecord(), settingsRecord());
    // Names match exactly, so inner spaces, capitals and unknown names leave the text alone. The
    // double form has to be handled before the single one: replacing {bic} first would turn
    // "{{bic}}" into "{ABNANL2A}". In "{{{bic}}}" the inner pair of braces is used up and one
    // brace remains on each side.
    const std::pair<const char*, const char*> cases[] = {
        {"Factuur {{factuurnummer}} ({factuurnummer})", "Factuur 2025-0007 (2025-0007)"},
        {"{{ klant_naam }}", "{{ klant_naam }}"},
        {"{{KLANT_NAAM}}", "{{KLANT_NAAM}}"},
        {"{{betaal_factuur}} {onbekend}", "{{betaal_factuur}} {onbekend}"},
        {"Link: {{betaallink}}.", "Link: {{betaallink}}."},  // an empty value leaves the placeholder
        {"Geen accolades hier", "Geen accolades hier"},
        {"", ""},
        {"{{{bic}}}", "{ABNANL2A}"},
    };
    for (const auto& [text, filled] : cases) EXPECT_EQ(fillTemplateVariables(text, variables), filled) << text;
}

TEST(EmailVariablesTest, InvoiceDatesAreReadTolerantlyInAmsterdam) {
    // A date without a time means midnight in Amsterdam, here 23:00 UTC on 6 March, and text after
    // the date is ignored.
    const TimePoint march7 = amsterdamMidnight(2025, 3, 7);
    EXPECT_EQ(parseInvoiceDate("2025-03-07"), march7);
    EXPECT_EQ(parseInvoiceDate("2025-03-07 extra"), march7);
    EXPECT_EQ(parseInvoiceDate("2025-03-07T23:30:00Z"), parseMoment("2025-03-07T23:30:00Z"));
    // The offset is applied and the fraction kept: 23:30 at +01:00 is 22:30 UTC, with its 250
    // milliseconds.
    EXPECT_EQ(parseInvoiceDate("2025-03-07T23:30:00.250+01:00"), parseMoment("2025-03-07T22:30:00.250Z"));
    // The date has to be year first and has to exist: 30 February is refused and does not roll
    // over into March.
    for (const char* unreadable : {"07-03-2025", "", "30 april", "2025-02-30"})
        EXPECT_EQ(parseInvoiceDate(std::string(unreadable)), std::nullopt) << unreadable;
    EXPECT_EQ(parseInvoiceDate(std::nullopt), std::nullopt);
}

TEST(SendComposingTest, RecipientPrecedence) {
    // An empty address is tested next to a missing one, because both must make way for the next
    // source.
    DraftInvoiceRecord withAddress = invoiceRecord();
    withAddress.invoiceEmail = "factuur@klant.nl";
    DraftInvoiceRecord emptyAddress = invoiceRecord();
    emptyAddress.invoiceEmail = "";
    CustomerRecord billing = customerRecord();
    billing.billingEmail = "boekhouding@klant.nl";
    CustomerRecord emptyBilling = customerRecord();
    emptyBilling.billingEmail = "";
    struct Case {
        std::optional<DraftInvoiceRecord> invoice;
        std::optional<CustomerRecord> customer;
        const char* recipient;
    };
    // The invoice's own address comes first, then the customer's billing address, then an empty
    // recipient. Either record may be missing altogether.
    const Case cases[] = {
        {withAddress, billing, "factuur@klant.nl"},
        {emptyAddress, billing, "boekhouding@klant.nl"},
        {invoiceRecord(), billing, "boekhouding@klant.nl"},
        {std::nullopt, billing, "boekhouding@klant.nl"},
        {emptyAddress, emptyBilling, ""},
        {invoiceRecord(), customerRecord(), ""},
        {std::nullopt, std::nullopt, ""},
        {withAddress, std::nullopt, "factuur@klant.nl"},
    };
    for (const auto& c : cases) EXPECT_EQ(defaultRecipient(c.invoice, c.customer), c.recipient);
}

TEST(SendComposingTest, OfferedTemplatesFollowTheTypeAndFallBackToAll) {
    // The list mixes types, languages and an untyped template, which shows that the language plays
    // no part in what is offered: "a" and "d" are both invoice templates.
    const std::vector<EmailTemplateRecord> all{
        templateRecord("a", "invoice", "nl"), templateRecord("b", std::nullopt, "nl"),
        templateRecord("c", "reminder_1", "nl"), templateRecord("d", "invoice", "en")};
    // Comparing ids in sequence also checks that the order of the list is kept.
    auto ids = [](const std::vector<EmailTemplateRecord>& list) {
        std::vector<std::string> out;
        for (const auto& t : list) out.push_back(t.id);
        return out;
    };
    EXPECT_EQ(ids(offeredTemplates(all, SendMode::invoice())), (std::vector<std::string>{"a", "d"}));
    EXPECT_EQ(ids(offeredTemplates(all, SendMode::resend())), (std::vector<std::string>{"a", "d"}));
    EXPECT_EQ(ids(offeredTemplates(all, SendMode::reminder("reminder_1"))), (std::vector<std::string>{"c"}));
    // No credit-note template: every template is offered, the untyped one included.
    EXPECT_EQ(ids(offeredTemplates(all, SendMode::creditnote())), (std::vector<std::string>{"a", "b", "c", "d"}));
    // The type is compared with regard to case, so this level finds no template and gets the full
    // list, just as the credit note does.
    EXPECT_EQ(ids(offeredTemplates(all, SendMode::reminder("REMINDER_1"))), ids(all));
    EXPECT_TRUE(offeredTemplates({}, SendMode::invoice()).empty());
}

TEST(SendComposingTest, TemplateChoiceOrder) {
    // The templates are laid out so that the rules lead to different answers. The default one is
    // English and not Dutch, and the French one can be reached only through the layout template
    // that names it.
    const std::vector<EmailTemplateRecord> offered{
        templateRecord("en-default", "invoice", "en", true), templateRecord("nl", "invoice", "nl"),
        templateRecord("de", "invoice", "de"), templateRecord("layout-mail", "invoice", "fr")};
    // This layout names an e-mail template by id, which must win over any rule about language.
    InvoiceTemplateRecord layout;
    layout.id = "layout-1";
    layout.name = "Klassiek";
    layout.defaultFor = "factuur";
    layout.emailTemplateId = "layout-mail";
    // Without the e-mail template id the layout's language gets its turn, and German points to
    // "de".
    InvoiceTemplateRecord germanLayout = layout;
    germanLayout.emailTemplateId.reset();
    germanLayout.language = "de";

    CustomerRecord namesTemplate = customerRecord();
    namesTemplate.emailTemplateId = "de";
    // This customer names a template that is not in the offered list; it has to be passed over
    // without ending the search.
    CustomerRecord namesOtherType = customerRecord();
    namesOtherType.emailTemplateId = "reminder-template";
    CustomerRecord english = customerRecord();
    english.language = "en";
    // Only the country is set here. With no language of its own, a customer outside the
    // Netherlands is expected to get English.
    CustomerRecord spanish = customerRecord();
    spanish.country = "ES";

    struct Case {
        const char* why;
        std::vector<EmailTemplateRecord> offered;
        std::optional<CustomerRecord> customer;
        std::vector<InvoiceTemplateRecord> layouts;
        const char* chosen;
    };
    // Neither template matches the language, and the default stands second, so choosing "y" shows
    // that the flag counts before the position.
    const std::vector<EmailTemplateRecord> noLanguageMatch{templateRecord("x", "invoice", "fr"),
                                                           templateRecord("y", "invoice", "fr", true)};
    // The rows follow the order of the rules, each dropping what decided the one before. The plain
    // customer has neither language nor country and gets Dutch, so "nl" wins although "en-default"
    // carries the default flag.
    const Case cases[] = {
        {"the customer's template first", offered, namesTemplate, {layout}, "de"},
        {"a customer's template that is not offered is passed over", offered, namesOtherType, {layout}, "layout-mail"},
        {"then the layout template's e-mail template", offered, customerRecord(), {layout}, "layout-mail"},
        {"then the layout template's language", offered, customerRecord(), {germanLayout}, "de"},
        {"the language rule comes before the default rule", offered, customerRecord(), {}, "nl"},
        {"the customer's own language", offered, english, {}, "en-default"},
        {"a foreign country gives English", offered, spanish, {}, "en-default"},
        {"then the first default", noLanguageMatch, customerRecord(), {}, "y"},
        {"then the first", {templateRecord("x", "invoice", "fr"), templateRecord("z", "invoice", "fr")},
         std::nullopt, {}, "x"},
    };
    const OrgSettingsRecord settings = settingsRecord();
    for (const auto& c : cases) {
        const auto chosen = chooseTemplate(c.offered, invoiceRecord(), c.customer, c.layouts, settings);
        // The result is an optional, so it is asserted before it is read below.
        ASSERT_TRUE(chosen) << c.why;
        EXPECT_EQ(chosen->id, c.chosen) << c.why;
    }
    // With nothing offered there is no choice at all, even when a layout names a template.
    EXPECT_FALSE(chooseTemplate({}, invoiceRecord(), customerRecord(), {layout}, settings));
    // Without an invoice there is no layout template: its e-mail template plays no part.
    EXPECT_EQ(chooseTemplate(offered, std::nullopt, customerRecord(), {layout}, settings)->id, "nl");
}

TEST(SendComposingTest, TextsWithoutTemplatesAndPickerLabels) {
    EXPECT_EQ(defaultBody(customerRecord()),
              "Beste Bakkerij {Noord},\n\nHierbij ontvang je de factuur.\n\nMet vriendelijke groet");
    EXPECT_EQ(defaultBody(std::nullopt), "Beste klant,\n\nHierbij ontvang je de factuur.\n\nMet vriendelijke groet");
    EXPECT_EQ(templateLabel(templateRecord("Standaard NL", "invoice", "nl", true)), "Standaard NL (standaard)");
    EXPECT_EQ(templateLabel(templateRecord("Kort", "invoice", "nl")), "Kort");
}

TEST(SendAttachmentRulesTest, SizeTextsAndContentTypes) {
    // Kilobytes are cut off with a minimum of 1, so 1536 bytes (1.5 KB) and 0 both give "1 KB".
    // Megabytes start at a tenth of 1048576, which is 104857.6: 104857 bytes are still 102 KB and
    // 104858 are 0.1 MB.
    const std::pair<std::int64_t, const char*> sizes[] = {
        {0, "1 KB"}, {1023, "1 KB"}, {1536, "1 KB"}, {104857, "102 KB"}, {104858, "0.1 MB"},
        {1572864, "1.5 MB"}, {10485760, "10.0 MB"}};
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(SendInvoiceModel::attachmentSizeText(bytes).toStdString(), text) << bytes;
    // The last extension decides, whatever its case: "archief.pdf.zip" counts as a zip and not as
    // a PDF. A name without an extension, or with one that is not known, gets the general binary
    // type.
    const std::pair<const char*, const char*> types[] = {
        {"offerte.pdf", "application/pdf"}, {"FOTO.JPG", "image/jpeg"}, {"scan.Jpeg", "image/jpeg"},
        {"logo.PNG", "image/png"}, {"anim.gif", "image/gif"}, {"notes.txt", "application/octet-stream"},
        {"LEESMIJ", "application/octet-stream"}, {"archief.pdf.zip", "application/octet-stream"}};
    for (const auto& [name, type] : types)
        EXPECT_EQ(SendInvoiceModel::contentTypeFor(QString::fromUtf8(name)), type) << name;
}

}  // namespace
}  // namespace brevanto::email
