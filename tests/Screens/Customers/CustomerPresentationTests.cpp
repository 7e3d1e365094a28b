// The display rules of customers: letter sections, subtitles, the invoicing
// values against the organisation's standards and the contact-person row.
#include <gtest/gtest.h>

#include "Screens/Customers/CustomerPresentation.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto::customers {
namespace {

// Checks the texts and groupings that customer screens show, as plain functions on records built
// in memory, without a database or waiting. This helper makes a customer with just an id and a
// name, and tests set the further fields they need. Several tests change one record step by step,
// so a check depends on the assignments above it and cannot be moved freely.
CustomerRecord customer(std::string id, std::string name) {
    CustomerRecord c;
    c.id = std::move(id);
    c.companyName = std::move(name);
    return c;
}

// Reduces groups to letters and customer ids, so a whole grouping can be compared with one ==. The
// order of the groups and of the customers in them is kept, and so is tested too.
std::vector<std::pair<QString, std::vector<std::string>>> shape(const std::vector<LetterGroup>& groups) {
    std::vector<std::pair<QString, std::vector<std::string>>> out;
    for (const auto& g : groups) {
        std::vector<std::string> ids;
        for (const auto& c : g.customers) ids.push_back(c.id);
        out.emplace_back(g.letter, ids);
    }
    return out;
}

TEST(LetterGroups, KeysOfFirstCharacters) {
    struct Case {
        std::string name;
        QString key;
    };
    // The first character is upper-cased, then composed, and gives '#' when it is not a letter; a
    // leading space is not skipped. The literals are split after an escape because C++ reads on as
    // long as hex digits follow: in "\x89clair" the c would become part of the number.
    const Case cases[] = {
        {"acme", "A"},
        {"Acme", "A"},
        {"3M", "#"},
        {" Acme", "#"},
        {"(Haakjes)", "#"},
        {"\xF0\x9F\x8D\x95 Pizza", "#"},                    // emoji
        {"", "#"},
        {"\xC3\x89" "clair", QString::fromUtf8("\xC3\x89")},  // É precomposed
        {"e\xCC\x81" "clair", QString::fromUtf8("\xC3\x89")}, // e + combining acute, composed after upper-casing
        {"\xCE\xA9mega", QString::fromUtf8("\xCE\xA9")},     // Ω
        {"\xC3\x9F" "traat", "SS"},                          // ß upper-cases to SS
        {"\xF0\x90\x90\xA8" "x", QString::fromUtf8("\xF0\x90\x90\x80")},  // Deseret small to capital
    };
    // Prints the name with a failure, as the line number is the same for all cases.
    for (const auto& c : cases) EXPECT_EQ(letterKey(c.name), c.key) << c.name;
}

TEST(LetterGroups, SectionsInCodePointOrderWithDeliveredOrderInside) {
    // The delivered (NOCASE) order; the screen does not sort customers itself.
    const std::vector<CustomerRecord> delivered = {
        customer("1", "3M"),          customer("2", "acme"),          customer("3", "Acme"),
        customer("4", "Stork"),       customer("5", "\xC3\x9F" "x"),   customer("6", "Zeeman"),
        customer("7", "\xC3\x89" "en"), customer("8", "e\xCC\x81" "tw"), customer("9", "\xC3\x98rsted"),
        customer("10", "\xCE\xA9"),   customer("11", "\xEF\xA4\x80"),  // U+F900, a CJK compatibility letter
        customer("12", "\xF0\x90\x90\xA8"),                              // U+10428 → U+10400
        customer("13", "\xF0\x9F\x98\x80"),                              // emoji sorts last in the query
    };
    // Customers 7 and 8 start with different bytes but share É, and 13 joins 1 under '#' although
    // it was delivered last. Inside a group the delivered order stays, so "acme" comes before
    // "Acme".
    const auto groups = shape(letterGroups(delivered));
    // Letters follow their code points and not the alphabet: É (U+00C9) and Ø (U+00D8) come after
    // Z, then Ω (U+03A9). "SS" is a group of its own, right after "S".
    const std::vector<std::pair<QString, std::vector<std::string>>> expected = {
        {"#", {"1", "13"}},
        {"A", {"2", "3"}},
        {"S", {"4"}},
        {"SS", {"5"}},
        {"Z", {"6"}},
        {QString::fromUtf8("\xC3\x89"), {"7", "8"}},
        {QString::fromUtf8("\xC3\x98"), {"9"}},
        {QString::fromUtf8("\xCE\xA9"), {"10"}},
        // U+F900 normalises to U+8C48 under NFC, which still sorts below the supplementary plane.
        {QString::fromUtf8("\xE8\xB1\x88"), {"11"}},
        {QString::fromUtf8("\xF0\x90\x90\x80"), {"12"}},
    };
    EXPECT_EQ(groups, expected);
    EXPECT_TRUE(letterGroups({}).empty());
}

TEST(RowSubtitle, CityAndContactPersons) {
    // Delivered in any order: the lookup sorts them.
    const auto map = contactPersonsByCustomer({
        {"c", 1, std::nullopt}, {"a", 2, "Jan"}, {"b", 3, std::nullopt}, {"d", 0, std::nullopt},
    });
    // The entries above hold an id, a number of persons and possibly a name. A name goes before
    // the number, so "a" with two persons shows Jan, while "b" without a name shows "3
    // contactpersonen".
    auto withCity = [](std::string id, std::optional<std::string> city) {
        CustomerRecord c = customer(std::move(id), "C");
        c.city = std::move(city);
        return c;
    };
    // The middle dot stands between city and person when both are there; with one part missing,
    // the other stands alone.
    EXPECT_EQ(rowSubtitle(withCity("a", "Utrecht"), map), QString::fromUtf8("Utrecht \xC2\xB7 Jan"));
    EXPECT_EQ(rowSubtitle(withCity("b", std::nullopt), map), QStringLiteral("3 contactpersonen"));
    EXPECT_EQ(rowSubtitle(withCity("c", "Delft"), map), QString::fromUtf8("Delft \xC2\xB7 1 contactpersoon"));
    EXPECT_EQ(rowSubtitle(withCity("d", ""), map), std::nullopt);  // no person, empty city
    // Customer "e" is not in the lookup at all, which counts as having no contact persons.
    EXPECT_EQ(rowSubtitle(withCity("e", "Ede"), map), QStringLiteral("Ede"));
}

TEST(InvoicingTexts, VatRateReadsOnlyWholeNumbers) {
    OrgSettingsRecord org;
    // Differs from the 21 used without an organisation, so the text shows which of the two
    // standards was taken.
    org.vatRateDefault = 9;
    const struct {
        std::optional<std::string> value;
        QString withoutOrg;
    } cases[] = {
        {"9", "9%"}, {"+9", "9%"}, {"009", "9%"}, {"-0", "0%"},
        {"9.0", "Org standaard (21%)"}, {"9,0", "Org standaard (21%)"}, {"9a", "Org standaard (21%)"},
        {"", "Org standaard (21%)"}, {"+", "Org standaard (21%)"}, {"+-9", "Org standaard (21%)"},
        {"99999999999999999999", "Org standaard (21%)"}, {std::nullopt, "Org standaard (21%)"},
    };
    // Accepted are digits with at most one sign, shown as the number they make: "009" gives 9% and
    // "-0" gives 0%. Anything else, including a number too large to hold, falls back to the
    // standard as if no rate were set.
    for (const auto& c : cases) EXPECT_EQ(vatRateText(c.value, std::nullopt), c.withoutOrg) << c.value.value_or("<absent>");
    EXPECT_EQ(vatRateText("x", org), QStringLiteral("Org standaard (9%)"));
    // Without a customer's term or an organisation the standard is 30 days. The organisation's 14
    // replaces that, and the customer's own 45 replaces both and loses the "Org standaard"
    // wording.
    EXPECT_EQ(paymentTermsText(std::nullopt, std::nullopt), QStringLiteral("Org standaard (30 dagen)"));
    org.paymentTermsDays = 14;
    EXPECT_EQ(paymentTermsText(std::nullopt, org), QStringLiteral("Org standaard (14 dagen)"));
    EXPECT_EQ(paymentTermsText(45, org), QStringLiteral("45 dagen"));
}

TEST(InvoicingTexts, OnOffStandardsDifferWhenNothingIsKnown) {
    // With no organisation known, iDEAL counts as off and the portal as on, so the two defaults
    // cannot share one fallback.
    EXPECT_EQ(overrideText(std::nullopt, organisationIdealDefault(std::nullopt)), QStringLiteral("Standaard (org: Uit)"));
    EXPECT_EQ(overrideText(std::nullopt, organisationPortalDefault(std::nullopt)), QStringLiteral("Standaard (org: Aan)"));
    OrgSettingsRecord org;
    org.idealEnabledDefault = true;
    // A stored false is a choice of its own and wins over the organisation's true; only an absent
    // value shows the standard.
    EXPECT_EQ(overrideText(false, organisationIdealDefault(org)), QStringLiteral("Uit"));
    EXPECT_EQ(overrideText(std::nullopt, organisationIdealDefault(org)), QStringLiteral("Standaard (org: Aan)"));
}

TEST(InvoicingTexts, OverridesDecideTheBlock) {
    CustomerRecord c = customer("c", "C");
    c.emailTemplateId = "t1";
    EXPECT_FALSE(hasInvoicingOverrides(c));  // a template alone
    // An empty billing address counts as absent, unlike the empty rate below. Treating both fields
    // the same way would change when the block is shown.
    c.billingEmail = "";
    EXPECT_FALSE(hasInvoicingOverrides(c));
    c.vatRateOverride = "";
    EXPECT_TRUE(hasInvoicingOverrides(c));  // an empty rate counts as present
    CustomerRecord address = customer("a", "A");
    address.street = "";
    EXPECT_FALSE(hasAddress(address));
    address.houseNumber = "12";
    EXPECT_TRUE(hasAddress(address));
    // Without a street the number stands alone, with no space in front of it.
    EXPECT_EQ(streetLine(address), QStringLiteral("12"));
    address.street = "Markt";
    EXPECT_EQ(streetLine(address), QStringLiteral("Markt 12"));
}

TEST(InvoicingTexts, TemplateFallsBackByLanguage) {
    auto tpl = [](std::string id, std::string name, std::optional<std::string> type, std::optional<std::string> lang,
                  std::optional<bool> isDefault) {
        EmailTemplateRecord t;
        t.id = std::move(id);
        t.name = std::move(name);
        t.type = std::move(type);
        t.language = std::move(lang);
        t.isDefault = isDefault;
        return t;
    };
    // "Offerte NL" is a default in Dutch as well, but for proposals, and it comes first: a lookup
    // that ignored the type would return it. "Extra" is no default, so it can appear only when it
    // is chosen.
    const std::vector<EmailTemplateRecord> templates = {
        tpl("q", "Offerte NL", "proposal", "nl", true), tpl("n", "Factuur NL", "invoice", "nl", true),
        tpl("e", "Invoice EN", "invoice", "en", true), tpl("x", "Extra", "invoice", "en", std::nullopt)};
    OrgSettingsRecord org;
    CustomerRecord c = customer("c", "C");
    struct Case {
        std::optional<std::string> chosen, customerLanguage, orgLanguage;
        bool withOrg;
        QString expected;
    };
    const Case cases[] = {
        {"x", std::nullopt, std::nullopt, false, "Extra"},                                 // chosen and present
        {"gone", std::nullopt, std::nullopt, false, "Org standaard (Factuur NL)"},        // deleted: "nl" default
        {std::nullopt, "en", "nl", true, "Org standaard (Invoice EN)"},                    // customer's language wins
        {std::nullopt, "", "en", true, "Org standaard (Invoice EN)"},                      // empty: the org's
        {std::nullopt, std::nullopt, "", true, "Nog geen sjabloon ingesteld"},             // org's empty language
        {std::nullopt, "de", std::nullopt, false, "Nog geen sjabloon ingesteld"},
    };
    // The chosen template goes first, then the default for the customer's language, then for the
    // organisation's, and "nl" when neither is set. An empty language of the customer is passed
    // over, but an empty one of the organisation is used as it is and matches no template.
    for (const auto& k : cases) {
        c.emailTemplateId = k.chosen;
        c.language = k.customerLanguage;
        org.defaultLanguage = k.orgLanguage;
        EXPECT_EQ(emailTemplateText(c, templates, k.withOrg ? std::optional(org) : std::nullopt), k.expected);
    }
    EXPECT_EQ(emailTemplateText(c, {}, std::nullopt), QStringLiteral("Nog geen sjabloon ingesteld"));
}

TEST(InvoicingTexts, CountryNamesInDutch) {
    EXPECT_EQ(countryName("NL"), QStringLiteral("Nederland"));
    EXPECT_EQ(countryName("DE"), QStringLiteral("Duitsland"));
    // A code without a known name is shown as the code itself.
    EXPECT_EQ(countryName("XQ"), QStringLiteral("XQ"));
}

TEST(OutgoingRows, OverdueOnlyForSentBeforeToday) {
    DraftInvoiceRecord invoice;
    invoice.status = "sent";
    invoice.dueDate = "2025-03-09";
    invoice.totalCents = 12100;
    EXPECT_EQ(displayedInvoiceStatus(invoice, "2025-03-10"), "overdue");
    // Due today is not late yet: the due date has to lie before today.
    EXPECT_EQ(displayedInvoiceStatus(invoice, "2025-03-09"), "sent");
    // A credit note (a negative total) is never late.
    invoice.totalCents = -36300;
    EXPECT_EQ(displayedInvoiceStatus(invoice, "2025-03-10"), "sent");
    invoice.totalCents = 12100;
    invoice.status = "viewed";
    // The date has passed here too, but a viewed invoice keeps its own status.
    EXPECT_EQ(displayedInvoiceStatus(invoice, "2025-03-10"), "viewed");
    invoice.status = "sent";
    invoice.dueDate.reset();
    EXPECT_EQ(displayedInvoiceStatus(invoice, "2025-03-10"), "sent");
    // Without a draft number the title is the fixed word; a local number takes its place as soon
    // as there is one.
    EXPECT_EQ(invoiceTitle(invoice), QStringLiteral("CONCEPT"));
    invoice.localDraftNumber = "C-3";
    EXPECT_EQ(invoiceTitle(invoice), QStringLiteral("C-3"));
}

TEST(ContactPersonRowTexts, NameLineAndBadges) {
    ContactPersonRecord p;
    p.name = " \t ";
    // Spaces and tabs alone count as no name.
    EXPECT_EQ(contactDisplayName(p), QStringLiteral("Naamloos"));
    p.name = "\n";
    EXPECT_EQ(contactDisplayName(p), QStringLiteral("\n"));  // a line break is no space
    p.phone = "";
    // An empty phone counts as absent, and with no e-mail either there is no line at all, rather
    // than an empty one.
    EXPECT_EQ(contactLine(p), std::nullopt);
    p.email = "jan@example.nl";
    p.phone = "06 1234";
    EXPECT_EQ(contactLine(p), QString::fromUtf8("jan@example.nl \xC2\xB7 06 1234"));
    // With neither role set, one muted badge takes their place. It disappears once a role is
    // there, and the primary role stands before the invoice role.
    EXPECT_EQ(roleBadges(p), (std::vector<RoleBadge>{{"Contactpersoon", ui::SemanticTone::muted}}));
    p.isPrimary = true;
    p.isInvoiceContact = true;
    EXPECT_EQ(roleBadges(p), (std::vector<RoleBadge>{{"Primair contact", ui::SemanticTone::info},
                                                     {"Factuurcontact", ui::SemanticTone::info}}));
}

}  // namespace
}  // namespace brevanto::customers
