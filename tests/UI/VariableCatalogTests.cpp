// The e-mail variable catalogue, its merge and the split of a plain text into
// text and chip runs. Plain values: nothing here needs a widget.
#include <gtest/gtest.h>

#include "UI/VariableCatalog.hpp"
#include "UI/VariableText.hpp"

namespace brevanto::ui {
namespace {

using Cat = VariableCategory;

// Reduces a group to its keys in order, so that a comparison checks content and position together.
std::vector<std::string> keys(const VariableGroup& group) {
    std::vector<std::string> out;
    for (const auto& item : group.items) out.push_back(item.key);
    return out;
}

std::vector<Cat> categories(const std::vector<VariableGroup>& groups) {
    std::vector<Cat> out;
    for (const auto& group : groups) out.push_back(group.category);
    return out;
}

VariableDefinition def(std::string key, Cat category) { return {key, key + " label", category}; }

// fromRaw accepts the exact display name and nothing near it: another case, a space for the
// hyphen, the enumerator's own name and the empty text all give nullopt.
TEST(VariableCatalog, CategoriesConvertOnlyFromTheirExactNames) {
    EXPECT_EQ(fromRaw<Cat>("Concept-facturen"), Cat::conceptFacturen);
    EXPECT_EQ(fromRaw<Cat>("Acties"), Cat::acties);
    for (auto text : {"concept-facturen", "Concept facturen", "acties", "conceptFacturen", ""})
        EXPECT_EQ(fromRaw<Cat>(text), std::nullopt) << text;
    auto all = allCases<Cat>();
    std::vector<std::string_view> names;
    for (auto c : all) names.push_back(raw(c));
    // The order counts as well: allCases must list the categories in this sequence.
    EXPECT_EQ(names, (std::vector<std::string_view>{"Acties", "Klant", "Factuur", "Organisatie", "Offerte", "Reactie",
                                                    "Concept-facturen"}));
}

TEST(VariableCatalog, BuiltInLists) {
    const auto& invoice = VariableCatalog::invoiceGroups();
    EXPECT_EQ(categories(invoice), (std::vector<Cat>{Cat::acties, Cat::klant, Cat::factuur, Cat::organisatie}));
    // flatten joins the items of the groups in group order, which is why the first item is an
    // action, the last belongs to organisatie, and fixed indexes such as 8 and 5 can be used
    // below.
    auto flat = VariableCatalog::flatten(invoice);
    ASSERT_EQ(flat.size(), 13u);
    EXPECT_EQ(flat.front(), (VariableDefinition{"betaal_factuur", "Betaal factuur", Cat::acties}));
    EXPECT_EQ(flat[8], (VariableDefinition{"betaaltermijn", "Betaaltermijn (dagen)", Cat::factuur}));
    EXPECT_EQ(flat.back(), (VariableDefinition{"bic", "BIC", Cat::organisatie}));

    const auto& proposal = VariableCatalog::proposalGroups();
    EXPECT_EQ(categories(proposal),
              (std::vector<Cat>{Cat::acties, Cat::offerte, Cat::reactie, Cat::conceptFacturen, Cat::organisatie}));
    EXPECT_EQ(VariableCatalog::flatten(proposal).size(), 14u);
    EXPECT_EQ(keys(proposal[3]), (std::vector<std::string>{"aantal_concepten", "concepten_woord", "concepten_link"}));

    // An item carries its own category next to that of its group. The two must agree, since
    // flatten keeps the items but drops the groups.
    for (const auto* list : {&invoice, &proposal})
        for (const auto& group : *list)
            for (const auto& item : group.items) EXPECT_EQ(item.category, group.category) << item.key;
    EXPECT_EQ(flat[5].token(), "{{bedrag}}");
    EXPECT_TRUE(VariableCatalog::flatten({}).empty());
}

TEST(VariableCatalog, MergeKeepsFirstKeyAndFirstPosition) {
    EXPECT_TRUE(VariableCatalog::merged({}).empty());
    EXPECT_TRUE(VariableCatalog::merged({{}, {}}).empty());

    // Categories appear in the order in which they are first met. The four invoice groups keep
    // places 0 to 3, and the proposal list adds its three new ones behind them, although it has
    // organisatie last.
    auto both = VariableCatalog::merged({VariableCatalog::invoiceGroups(), VariableCatalog::proposalGroups()});
    EXPECT_EQ(categories(both), (std::vector<Cat>{Cat::acties, Cat::klant, Cat::factuur, Cat::organisatie, Cat::offerte,
                                                Cat::reactie, Cat::conceptFacturen}));
    EXPECT_EQ(keys(both[0]), (std::vector<std::string>{"betaal_factuur", "bekijk_factuur", "bekijk_offerte"}));
    EXPECT_EQ(keys(both[3]), (std::vector<std::string>{"org_naam", "bedrijfsnaam", "iban", "bic"}));
    EXPECT_EQ(both[4].items.size(), 6u);

    // A key taken under one category is dropped from a later one; the later
    // group stays, empty. An empty input group keeps its place.
    auto taken = VariableCatalog::merged({{{Cat::acties, {def("intro", Cat::acties)}},
                                           {Cat::reactie, {}},
                                           {Cat::offerte, {def("intro", Cat::offerte)}},
                                           {Cat::acties, {def("extra", Cat::acties), def("intro", Cat::acties)}}}});
    // Four input groups become three. The second acties group joins the one at place 0, where
    // "extra" is added and the repeated "intro" is dropped.
    EXPECT_EQ(categories(taken), (std::vector<Cat>{Cat::acties, Cat::reactie, Cat::offerte}));
    EXPECT_EQ(keys(taken[0]), (std::vector<std::string>{"intro", "extra"}));
    EXPECT_EQ(taken[0].items[0].category, Cat::acties);
    EXPECT_TRUE(taken[1].items.empty());
    EXPECT_TRUE(taken[2].items.empty());

    // Keys compare exactly.
    auto cased = VariableCatalog::merged({{{Cat::klant, {def("naam", Cat::klant), def("Naam", Cat::klant)}}}});
    EXPECT_EQ(keys(cased[0]), (std::vector<std::string>{"naam", "Naam"}));
}

// A run copied out as plain values, so that an expected list can be written down and compared as a
// whole. For a chip, text holds the placeholder with its braces.
struct Piece {
    std::string text;
    std::string chip;  // key of the chip, empty for text
    bool operator==(const Piece&) const = default;
};

// GoogleTest finds this function by its name and the namespace of Piece, and uses it to show
// readable runs when a comparison fails.
void PrintTo(const Piece& run, std::ostream* out) { *out << (run.chip.empty() ? "text:" + run.text : "chip:" + run.chip); }

Piece text(std::string t) { return {std::move(t), {}}; }
// Braced initialisers are evaluated from left to right, so the placeholder is built before key is
// moved from. Swapping the two members would break this.
Piece chip(std::string key) { return {"{{" + key + "}}", std::move(key)}; }

// Turns the offsets and lengths of the runs back into text. On the way it checks that a chip run
// covers exactly the token of its definition, and that the UTF-16 form gives the same number of
// runs.
std::vector<Piece> split(std::string_view input, const std::vector<VariableGroup>& groups) {
    VariableLookup lookup(groups);
    std::vector<Piece> out;
    for (const auto& run : splitVariableText(input, lookup)) {
        Piece r{std::string(input.substr(run.offset, run.length)), run.definition ? run.definition->key : ""};
        if (run.definition) {
            EXPECT_EQ(r.text, run.definition->token());
        }
        out.push_back(std::move(r));
    }
    // The UTF-16 form finds the same runs.
    std::u16string wide;
    // Going through unsigned char keeps a byte such as 0xC2 at 0x00C2; a signed char would be
    // sign-extended to 0xFFC2.
    for (unsigned char c : input) wide.push_back(c);  // byte for unit: offsets then match
    auto wideRuns = splitVariableText(std::u16string_view(wide), lookup);
    EXPECT_EQ(wideRuns.size(), out.size()) << input;
    return out;
}

TEST(VariableText, SplitTable) {
    const auto& invoice = VariableCatalog::invoiceGroups();
    struct Case {
        std::string input;
        std::vector<Piece> runs;
    };
    // Runs cover the input without gaps. "Beste {{klant_naam}}, dank" splits into text at 0 with
    // length 6, a chip at 6 with length 14 and text at 20 with length 6. Unknown or malformed
    // placeholders melt into the text around them, so "{{onbekend}} en " is one run. Of surplus
    // braces, the innermost pairs belong to the chip. An object replacement character in the input
    // is ordinary text.
    const std::vector<Case> cases{
        {"", {}},
        {"Beste {{klant_naam}}, dank", {text("Beste "), chip("klant_naam"), text(", dank")}},
        {"{{klant_naam}}", {chip("klant_naam")}},
        {"{{bedrag}}{{bedrag}}", {chip("bedrag"), chip("bedrag")}},
        {"{{bedrag}}{{factuurnummer}}", {chip("bedrag"), chip("factuurnummer")}},
        {"{{{bedrag}}}", {text("{"), chip("bedrag"), text("}")}},
        {"{{{{bedrag}}}}", {text("{{"), chip("bedrag"), text("}}")}},
        {"{{onbekend}} en {{bedrag}}", {text("{{onbekend}} en "), chip("bedrag")}},
        {"{{Bedrag}} {{BEDRAG}}", {text("{{Bedrag}} {{BEDRAG}}")}},
        {"{{ bedrag }} {{bed-rag}} {{}} {bedrag} {{bedrag}", {text("{{ bedrag }} {{bed-rag}} {{}} {bedrag} {{bedrag}")}},
        {"{{bedrag", {text("{{bedrag")}},
        {"Tot\xC2\xA0{{vervaldatum}} \xF0\x9F\x91\x8D\r\n{{iban}}\n",
         {text("Tot\xC2\xA0"), chip("vervaldatum"), text(" \xF0\x9F\x91\x8D\r\n"), chip("iban"), text("\n")}},
        {"\xEF\xBF\xBC{{bic}}\xEF\xBF\xBC", {text("\xEF\xBF\xBC"), chip("bic"), text("\xEF\xBF\xBC")}},
    };
    for (const auto& c : cases) EXPECT_EQ(split(c.input, invoice), c.runs) << c.input;

    // No variables at all: every placeholder stays text.
    EXPECT_EQ(split("a {{bedrag}} b", {}), (std::vector<Piece>{text("a {{bedrag}} b")}));
}

// Both groups offer "naam", and the one that comes first wins, as in merged. The lookup is by
// exact case, and a key it does not know gives a null pointer.
TEST(VariableText, DuplicateKeysTakeTheFirstDefinition) {
    std::vector<VariableGroup> groups{{Cat::klant, {{"naam", "Klant", Cat::klant}}},
                                      {Cat::organisatie, {{"naam", "Organisatie", Cat::organisatie}}}};
    VariableLookup lookup(groups);
    auto runs = splitVariableText(std::string_view("{{naam}}"), lookup);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_NE(runs[0].definition, nullptr);
    EXPECT_EQ(runs[0].definition->label, "Klant");
    VariableLookup copy = lookup;  // a copy holds its own definitions
    EXPECT_EQ(copy.find("naam")->label, "Klant");
    EXPECT_EQ(copy.find("Naam"), nullptr);
}

}  // namespace
}  // namespace brevanto::ui
