// Ordering, page visibility, identifiers, section filters, field switches and
// built-in texts of template blocks.
#include <gtest/gtest.h>

#include "Layout/BlockRules.hpp"

namespace brevanto {
namespace {

// Checks the rules that decide how a template block is ordered, named, filtered and shown, without
// measuring anything. Most tests build their blocks with this helper, which sets the type, order
// and id and leaves the other settings as they are by default, so a rule's fallback can be checked
// before a setting is filled in. The tests share no state. Inside a test the settings pile up on
// one block, so later checks depend on the earlier assignments.
BlockConfig block(BlockType type, std::int64_t order = 0, std::optional<std::string> id = std::nullopt) {
    BlockConfig b;
    b.type = type;
    b.order = order;
    b.id = std::move(id);
    return b;
}

TEST(BlockRules, SortIsStableByOrder) {
    // "A" and "B" share order 2 and must keep their input order, although "one" stands between
    // them. Negative orders are allowed and come first.
    std::vector<BlockConfig> blocks{block(BlockType::textBlock, 2, "A"), block(BlockType::textBlock, 1, "one"),
                                    block(BlockType::textBlock, 2, "B"), block(BlockType::textBlock, 0, "zero"),
                                    block(BlockType::textBlock, -5, "neg")};
    sortBlocksByOrder(blocks);
    std::vector<std::string> ids;
    for (const auto& b : blocks) ids.push_back(*b.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"neg", "zero", "one", "A", "B"}));
    std::vector<BlockConfig> none;
    sortBlocksByOrder(none);
    EXPECT_TRUE(none.empty());
}

TEST(BlockRules, TableFlowTypes) {
    // Going through all types means that a newly added one is expected to stay outside the table
    // flow until it is listed here.
    for (auto type : allCases<BlockType>()) {
        bool expected = type == BlockType::lineItemsBlock || type == BlockType::subtotalBlock ||
                        type == BlockType::vatBlock || type == BlockType::totalsBlock;
        EXPECT_EQ(isTableFlowBlockType(type), expected) << raw(type);
    }
}

TEST(BlockRules, BlockTypeNamesAreExact) {
    EXPECT_EQ(fromRaw<BlockType>("textBlock"), BlockType::textBlock);
    // Names are matched by exact case, so a template with a differently written type gets no value
    // instead of a near match.
    EXPECT_FALSE(fromRaw<BlockType>("textblock"));
    EXPECT_FALSE(fromRaw<BlockType>("TextBlock"));
    for (auto type : allCases<BlockType>()) EXPECT_EQ(fromRaw<BlockType>(raw(type)), type);
}

TEST(BlockRules, EffectivePageVisibility) {
    auto footer = block(BlockType::footerBlock);
    auto text = block(BlockType::textBlock);
    auto asFooter = block(BlockType::textBlock);
    asFooter.asFooter = true;
    auto notFooter = block(BlockType::textBlock);
    notFooter.asFooter = false;
    auto explicitFooter = block(BlockType::footerBlock);
    explicitFooter.pageVisibility = "First-only";
    // Without an explicit setting, a footer block or a block marked as footer shows on all pages
    // and other blocks on the first. Setting asFooter to false is the same as leaving it out for a
    // text block.
    EXPECT_EQ(effectivePageVisibility(footer), "all");
    EXPECT_EQ(effectivePageVisibility(asFooter), "all");
    EXPECT_EQ(effectivePageVisibility(text), "first-only");
    EXPECT_EQ(effectivePageVisibility(notFooter), "first-only");
    EXPECT_EQ(effectivePageVisibility(explicitFooter), "First-only");  // carried as written; matches no rule
}

TEST(BlockRules, LaidOutIdentifiers) {
    EXPECT_EQ(laidOutBlockId(block(BlockType::titleBlock)), "block-titleBlock");
    // The zone becomes part of the generated name, which keeps equal types in different zones
    // apart. A configured id wins even when a zone is given.
    EXPECT_EQ(laidOutBlockId(block(BlockType::titleBlock), "header"), "zone-header-titleBlock");
    EXPECT_EQ(laidOutBlockId(block(BlockType::titleBlock, 0, "t"), "footer"), "t");
}

TEST(BlockRules, SectionFilterTrimsBothSides) {
    auto line = [](std::string id, std::optional<std::string> section) {
        InvoiceLineItem l;
        l.id = std::move(id);
        l.section = std::move(section);
        return l;
    };
    // The filter ignores spaces and tabs around a name but not its case, so "design" is not
    // selected, nor is the line without a section.
    std::vector<InvoiceLineItem> lines{line("a", "Design"), line("b", "  Design\t"), line("c", "Bouw"),
                                       line("d", std::nullopt), line("e", "design")};
    // Joining the ids checks both the selection and its order in one comparison.
    auto ids = [](const std::vector<InvoiceLineItem>& selected) {
        std::string out;
        for (const auto& l : selected) out += l.id;
        return out;
    };
    EXPECT_EQ(ids(filterLineItemsBySection(lines, std::string(" Design "))), "ab");
    EXPECT_EQ(ids(filterLineItemsBySection(lines, std::nullopt)), "abcde");
    EXPECT_EQ(ids(filterLineItemsBySection(lines, std::string(" \t"))), "abcde");

    auto table = block(BlockType::lineItemsBlock);
    // The heading comes from the filter, so without one there is none.
    EXPECT_FALSE(sectionHeadingText(table));
    table.sectionFilter = " Design ";
    EXPECT_EQ(sectionHeadingText(table), "Design");
    // A label replaces the filter text and is trimmed as well; a blank label, set further down,
    // falls back to the filter.
    table.sectionLabel = "  Ontwerp ";
    EXPECT_EQ(sectionHeadingText(table), "Ontwerp");
    table.sectionLabel = " ";
    EXPECT_EQ(sectionHeadingText(table), "Design");
    // Switching the header off wins over both the label and the filter, which are still set.
    table.showSectionHeader = false;
    EXPECT_FALSE(sectionHeadingText(table));
}

TEST(BlockRules, FieldSwitches) {
    auto table = block(BlockType::lineItemsBlock);
    EXPECT_TRUE(isFieldVisible("bedrag", table));
    table.visibleFields = std::map<std::string, bool>{{"bedrag", false}, {"aantal", true}};
    EXPECT_FALSE(isFieldVisible("bedrag", table));
    EXPECT_TRUE(isFieldVisible("aantal", table));
    // A field missing from the map stays visible; it takes an explicit false to hide one.
    EXPECT_TRUE(isFieldVisible("tarief", table));
}

TEST(BlockRules, BuiltInTextsByLanguage) {
    auto org = *builtInBlockText(BlockType::organizationBlock, true);
    // The line breaks at both ends make the search cover two complete, adjacent lines, so extra
    // text on either would fail the test.
    EXPECT_NE(org.find("\nKVK: {{org.kvk}}\nBTW-ID: {{org.btw}}\n"), std::string::npos);
    EXPECT_TRUE(org.starts_with("{{org.naam}}\n{{org.straat}} {{org.huisnummer}}\n"));
    EXPECT_TRUE(org.ends_with("BIC: {{org.bic}}\nIBAN: {{org.iban}}"));
    EXPECT_NE(builtInBlockText(BlockType::organizationBlock, false)->find("\nCoC: {{org.kvk}}\nVAT: {{org.btw}}\n"),
              std::string::npos);
    // The customer text has nothing that differs by language, unlike the registration and VAT
    // labels of the organisation.
    EXPECT_EQ(builtInBlockText(BlockType::customerBlock, true), builtInBlockText(BlockType::customerBlock, false));
    EXPECT_TRUE(builtInBlockText(BlockType::documentMetaBlock, false)->starts_with("Invoice number: {{factuurnummer}}\n"));
    // Finding no line break shows that the payment text is a single line.
    EXPECT_EQ(builtInBlockText(BlockType::paymentBlock, true)->find('\n'), std::string::npos);
    // Text and notes blocks have no built-in text, so the result is empty and must not be
    // dereferenced as it is above.
    EXPECT_FALSE(builtInBlockText(BlockType::textBlock, true));
    EXPECT_FALSE(builtInBlockText(BlockType::notesBlock, true));
}

}  // namespace
}  // namespace brevanto
