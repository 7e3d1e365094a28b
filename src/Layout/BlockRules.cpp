/*
 * Answers questions about a single template block, or a list of blocks or lines, from their
 * settings alone and keeps no state. Most answers start from an optional setting and fall back to
 * a fixed default when it is unset. Section filtering and the section heading trim the filter in
 * the same way, so a block that shows all lines for lack of a filter also gets no heading.
 */
#include "Layout/BlockRules.hpp"

#include <algorithm>

#include "Layout/UnicodeText.hpp"

namespace brevanto {

// Stability matters for equal `order` values: such blocks keep the sequence they had in the list.
void sortBlocksByOrder(std::vector<BlockConfig>& blocks) {
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const BlockConfig& a, const BlockConfig& b) { return a.order < b.order; });
}

bool isTableFlowBlockType(BlockType type) {
    return std::find(tableFlowBlockTypes.begin(), tableFlowBlockTypes.end(), type) != tableFlowBlockTypes.end();
}

// An explicit setting wins even for a footer block, and its text is passed on unchecked.
std::string effectivePageVisibility(const BlockConfig& block) {
    if (block.pageVisibility) return *block.pageVisibility;
    if (block.type == BlockType::footerBlock || block.asFooter == true) return "all";
    return "first-only";
}

// Without an `id` the result depends only on kind and zone, so two such blocks of one kind share
// an identifier.
std::string laidOutBlockId(const BlockConfig& block, std::optional<std::string_view> zoneName) {
    if (block.id) return *block.id;
    if (zoneName) return "zone-" + std::string(*zoneName) + "-" + std::string(raw(block.type));
    return "block-" + std::string(raw(block.type));
}

std::vector<InvoiceLineItem> filterLineItemsBySection(const std::vector<InvoiceLineItem>& lines,
                                                      const std::optional<std::string>& sectionFilter) {
    std::string_view filter = sectionFilter ? trimSpacesAndTabs(*sectionFilter) : std::string_view();
    if (filter.empty()) return lines;
    std::vector<InvoiceLineItem> out;
    for (const auto& line : lines) {
        std::string_view section = line.section ? trimSpacesAndTabs(*line.section) : std::string_view();
        // The comparison is exact after trimming: the filter " Design " takes a line in section
        // "Design" but not one in "design". Matching lines keep their order.
        if (section == filter) out.push_back(line);
    }
    return out;
}

bool isFieldVisible(std::string_view key, const BlockConfig& block) {
    if (!block.visibleFields) return true;
    auto found = block.visibleFields->find(std::string(key));
    // Only an entry that is explicitly false hides a field, so a newly introduced key is visible
    // in existing templates.
    return found == block.visibleFields->end() || found->second;
}

std::optional<std::string> sectionHeadingText(const BlockConfig& block) {
    std::string_view filter = block.sectionFilter ? trimSpacesAndTabs(*block.sectionFilter) : std::string_view();
    // An unset showSectionHeader does not equal false, so the heading shows by default. A label
    // alone, without a filter, gives none.
    if (filter.empty() || block.showSectionHeader == false) return std::nullopt;
    std::string_view label = block.sectionLabel ? trimSpacesAndTabs(*block.sectionLabel) : std::string_view();
    return std::string(label.empty() ? filter : label);
}

// The texts still hold their {{...}} placeholders, to be filled in elsewhere. The placeholder keys
// are the same in both languages; only the words around them differ.
std::optional<std::string> builtInBlockText(BlockType type, bool dutch) {
    switch (type) {
        case BlockType::organizationBlock:
            // The first piece is made a std::string because two string literals cannot be joined
            // with `+`.
            return std::string("{{org.naam}}\n{{org.straat}} {{org.huisnummer}}\n{{org.postcode}} {{org.stad}}\n"
                               "{{org.land}}\n{{org.email}}\n") +
                   (dutch ? "KVK: {{org.kvk}}\nBTW-ID: {{org.btw}}\n" : "CoC: {{org.kvk}}\nVAT: {{org.btw}}\n") +
                   "BIC: {{org.bic}}\nIBAN: {{org.iban}}";
        case BlockType::customerBlock:
            return "{{klant.bedrijf}}\n{{klant.straat}} {{klant.huisnummer}}\n{{klant.postcode}} {{klant.stad}}\n"
                   "{{klant.land}}";
        case BlockType::documentMetaBlock:
            return dutch ? "Factuurnummer: {{factuurnummer}}\nFactuurdatum: {{factuurdatum}}\n"
                           "Vervaldatum: {{vervaldatum}}\nReferentie: {{referentie}}"
                         : "Invoice number: {{factuurnummer}}\nInvoice date: {{factuurdatum}}\n"
                           "Due date: {{vervaldatum}}\nReference: {{referentie}}";
        case BlockType::paymentBlock:
            return dutch ? "Gelieve het factuurbedrag binnen {{betaaltermijn}} dagen over te maken naar IBAN "
                           "{{org.iban}} t.n.v. {{org.naam}} onder vermelding van het factuurnummer."
                         : "Please transfer the invoice amount within {{betaaltermijn}} days to IBAN {{org.iban}} "
                           "in the name of {{org.naam}}, mentioning the invoice number.";
        default:
            return std::nullopt;
    }
}

}  // namespace brevanto
