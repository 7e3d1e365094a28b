#pragma once
// Small templates, blocks and documents for the measurement, pagination and
// drawing tests. Built on the built-in template so every typography, spacing
// and colour value is a real one.
#include <string>
#include <vector>

#include "Layout/BuiltInLayout.hpp"
#include "Layout/InvoiceDocument.hpp"
#include "Layout/MeasuredBlock.hpp"

namespace brevanto::testing {

inline BlockConfig makeBlock(BlockType type, std::optional<std::string> id = std::nullopt, std::string alignment = "left",
                             double spacingBefore = 0, double spacingAfter = 0) {
    BlockConfig block;
    block.type = type;
    block.id = std::move(id);
    block.alignment = std::move(alignment);
    block.spacingBefore = spacingBefore;
    block.spacingAfter = spacingAfter;
    return block;
}

// A spacer that measures exactly `height` (its height is its top padding).
inline BlockConfig spacerOf(double height, std::string id, std::optional<std::string> column = std::nullopt) {
    auto block = makeBlock(BlockType::spacerBlock, std::move(id));
    block.paddingTop = height;
    block.column = std::move(column);
    return block;
}

inline InvoiceLineItem makeLine(std::string id, std::string description, std::optional<std::int64_t> hours,
                                std::int64_t priceCents, std::optional<std::string> treatment = std::nullopt,
                                std::optional<std::string> section = std::nullopt) {
    InvoiceLineItem line;
    line.id = std::move(id);
    line.description = std::move(description);
    line.hoursHundredths = hours;
    line.unitPriceCents = priceCents;
    line.vatTreatmentOverride = std::move(treatment);
    line.section = std::move(section);
    return line;
}

// The sample invoice on a template of the given blocks (built-in settings otherwise).
inline InvoiceDocument documentWith(std::vector<BlockConfig> blocks, std::string locale = "nl-NL") {
    InvoiceDocument document = sampleInvoiceDocument({}, std::nullopt);
    document.locale = std::move(locale);
    document.layout.blocks = std::move(blocks);
    return document;
}

inline std::vector<InvoiceLineItem> numberedLines(int count) {
    std::vector<InvoiceLineItem> lines;
    for (int i = 1; i <= count; ++i)
        lines.push_back(makeLine("line-" + std::to_string(i), "Werkzaamheden regel " + std::to_string(i), 100 + i,
                                 7500));
    return lines;
}

// A hand-made measured block, for the paginations.
inline MeasuredBlock measured(std::string id, double height, BlockType type = BlockType::textBlock,
                              std::optional<std::string> visibility = std::nullopt, double spacingBefore = 0,
                              double spacingAfter = 0) {
    MeasuredBlock block;
    block.id = std::move(id);
    block.type = type;
    block.height = height;
    block.pageVisibility = std::move(visibility);
    block.spacingBefore = spacingBefore;
    block.spacingAfter = spacingAfter;
    return block;
}

inline LayoutTableRow tableRow(std::string id, double height, bool header = false) {
    LayoutTableRow row;
    row.lineItemId = std::move(id);
    row.height = height;
    row.isHeader = header;
    row.cells.push_back({"cel", 0, 100, "left", std::nullopt});
    return row;
}

// A measured line-items table: an optional header row, then `bodyRows` rows.
inline MeasuredBlock measuredTable(std::string id, std::optional<double> headerHeight, int bodyRows,
                                   double rowHeight, std::optional<int> rowsPerPage = std::nullopt) {
    MeasuredBlock block = measured(std::move(id), 0, BlockType::lineItemsBlock);
    std::vector<LayoutTableRow> rows;
    double y = 0;
    if (headerHeight) {
        rows.push_back(tableRow("__header__", *headerHeight, true));
        y = *headerHeight;
    }
    for (int i = 0; i < bodyRows; ++i) {
        rows.push_back(tableRow("r" + std::to_string(i + 1), rowHeight));
        rows.back().y = y;
        y += rowHeight;
    }
    block.rows = std::move(rows);
    block.height = y;
    block.rowsPerPage = rowsPerPage;
    return block;
}

}  // namespace brevanto::testing
