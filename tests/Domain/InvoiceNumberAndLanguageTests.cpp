/*
 * Checks how an invoice number is built from a local draft number, and how the language of a
 * document title and of a template is chosen. The functions get all they need as arguments, so the
 * table rows don't depend on each other and a new row can go anywhere. An empty optional and an
 * empty text are different inputs in these tables, and several rows are there to keep them apart.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "Domain/DraftInvoiceNumber.hpp"
#include "Domain/InvoiceLanguage.hpp"

namespace brevanto {
namespace {

using Text = std::optional<std::string_view>;

// An absent template means prefix, year and sequence joined by dashes, an absent prefix means BRV
// and an absent padding means 4 digits. Empty is not absent: an empty prefix leaves "-2026-0007"
// and an empty template gives an empty number, not a failure.
TEST(DraftInvoiceNumber, FormatTable) {
    struct Case {
        Text local, numberTemplate, prefix;
        std::optional<std::int64_t> padding;
        std::optional<std::string> expected;
    };
    const auto none = std::nullopt;
    // Year and sequence go through as numbers: 0042 becomes 42 and is then padded to 000042 for 6,
    // while 0026 prints as 26. Padding only widens, so 12345 stays whole at 4 digits. The local
    // text has to be a capital C, four digits, a dash and digits to the end.
    const Case cases[] = {
        {"C2026-0042", none, none, none, "BRV-2026-0042"},
        {"C2026-0042", none, none, 6, "BRV-2026-000042"},
        {"C2026-0042", none, none, 0, "BRV-2026-42"},
        {"C2026-0042", none, none, -3, "BRV-2026-42"},
        {"C2026-0042", "{YEAR}/{SEQ}", none, none, "2026/0042"},
        {"C2026-12345", none, none, none, "BRV-2026-12345"},
        {"C2026-7", none, "INV", 3, "INV-2026-007"},
        {"C2026-7", none, "", none, "-2026-0007"},
        {"C2026-7", "", none, none, ""},
        {"C2026-7", "Factuur", none, none, "Factuur"},
        {"C2026-7", "{SEQ}{SEQ}-{PREFIX}{YEAR}", none, 2, "0707-BRV2026"},
        {"C2026-7", "{PREFIX}", "{YEAR}-{SEQ}", none, "2026-0007"},  // placeholders in the prefix are replaced too
        {"C2026-7", "{prefix}-{SEQ}", none, none, "{prefix}-0007"},
        {"C0026-0001", none, none, none, "BRV-26-0001"},
        {"C2026-9223372036854775807", none, none, none, "BRV-2026-9223372036854775807"},
        {"C2026-9223372036854775808", none, none, none, none},  // beyond 64 bits
        {none, none, none, none, none},
        {"", none, none, none, none},
        {"2026-0042", none, none, none, none},
        {"c2026-0042", none, none, none, none},
        {"C26-0042", none, none, none, none},
        {"C20261-0042", none, none, none, none},
        {"C2026-", none, none, none, none},
        {"C2026-00a1", none, none, none, none},
        {"C2026", none, none, none, none},
        {"C2026-0042-1", none, none, none, none},
        {"C20a6-0042", none, none, none, none},
        {"C2026-+42", none, none, none, none},
        {"C2026- 42", none, none, none, none},
        {"C-2026-0042", none, none, none, none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DraftInvoiceNumber::format(c.local, c.numberTemplate, c.prefix, c.padding), c.expected)
            << (c.local ? std::string(*c.local) : "(none)") << " template " << c.numberTemplate.value_or("(none)");
    }
}

TEST(DraftInvoiceNumber, AbsurdPaddingIsCapped) {
    // The shift starts from a 64-bit 1 because shifting a 32-bit int by 40 is undefined. Uncapped,
    // this padding would ask for about a terabyte of zeros.
    const auto number = DraftInvoiceNumber::format("C2026-1", "{SEQ}", std::nullopt, std::int64_t{1} << 40);
    ASSERT_TRUE(number);
    EXPECT_EQ(number->size(), static_cast<std::size_t>(DraftInvoiceNumber::maxPadding));
    EXPECT_EQ(number->back(), '1');
}

// Only the first two letters count, in either case and without trimming: "Nl-be" is Dutch, " nl"
// and "n" are not.
TEST(InvoiceDocumentTitle, DutchWhenLanguageStartsWithNl) {
    struct Case {
        bool credit;
        const char* language;
        const char* expected;
    };
    for (const Case c : {Case{false, "nl", "Factuur"}, {false, "NL", "Factuur"}, {false, "nl-NL", "Factuur"},
                         {true, "Nl-be", "Credit factuur"}, {false, "EN", "Invoice"}, {false, "", "Invoice"},
                         {true, "en", "Credit note"}, {true, "n", "Credit note"}, {false, "de", "Invoice"},
                         {false, " nl", "Invoice"}}) {
        EXPECT_EQ(InvoiceDocumentTitle::title(c.credit, c.language), c.expected) << '"' << c.language << '"';
    }
}

// The customer's language decides only as exactly "en" or "nl". Next comes a country that is not
// empty, where NL gives Dutch and anything else English: "de" with "BE" ends as "en". Then the
// organisation default, and last Dutch.
TEST(InvoiceTemplateLanguage, ResolveCascade) {
    struct Case {
        Text customerLanguage, country, organizationDefault;
        const char* expected;
    };
    const auto none = std::nullopt;
    const Case cases[] = {
        {"en", "NL", none, "en"},   // rule 1 wins over the country
        {"nl", "DE", "en", "nl"},
        {"EN", "nl", none, "nl"},   // not taken in rule 1; the country is upper-cased
        {"EN", none, "en", "en"},
        {"de", "BE", none, "en"},
        {none, "Nl", "en", "nl"},
        {none, "NLD", none, "en"},
        {none, "", "en", "en"},     // an empty country does not decide
        {none, none, none, "nl"},
        {none, none, "EN", "nl"},   // the organisation default must be exactly "en"
        {none, none, "de", "nl"},
        {"", "", "", "nl"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InvoiceTemplateLanguage::resolve(c.customerLanguage, c.country, c.organizationDefault), c.expected)
            << c.customerLanguage.value_or("-") << '/' << c.country.value_or("-") << '/'
            << c.organizationDefault.value_or("-");
    }
}

}  // namespace
}  // namespace brevanto
