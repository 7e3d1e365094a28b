#pragma once
// Block measurement: one template block and the document become a
// MeasuredBlock at a given content width. Pure apart from the font caches;
// never fails (missing content gives empty or zero-height blocks).
#include <optional>
#include <string>
#include <string_view>

#include "Layout/InvoiceDocument.hpp"
#include "Layout/MeasuredBlock.hpp"

namespace brevanto {

// The block's `visible` flag is not consulted: callers pass visible blocks.
MeasuredBlock measureBlock(const BlockConfig& block, const InvoiceDocument& document, double width);

// The run with the block colour, and the block's weight and italic style when
// the block sets them.
TextRun restyleRun(TextRun run, const std::string& color, std::optional<double> weight,
                   std::optional<std::string> style);

// The values measurement resolves once per block.
struct BlockSettings {
    bool dutch = false;
    double paddingTop = 0, paddingRight = 0, paddingBottom = 0, paddingLeft = 0;
    double contentWidth = 1;
    std::string headingFamily, bodyFamily;
    double headingSize = 0, bodySize = 0, smallSize = 0;
    double letterSpacing = 0;
    double weight = 400;
    bool italic = false;
    std::string style;  // "italic" or "normal"
    std::string color;
};
BlockSettings resolveBlockSettings(const BlockConfig& block, const InvoiceDocument& document, double width);

// The line-items table: columns, optional section row, header row and one row
// per line, with final cell texts and row heights.
MeasuredBlock measureLineItemsTable(const BlockConfig& block, const InvoiceDocument& document, MeasuredBlock base,
                                    const BlockSettings& settings, double width);

// The subtotal, VAT and totals blocks: one aligned line per amount.
MeasuredBlock measureAmountBlock(const BlockConfig& block, const InvoiceDocument& document, MeasuredBlock base,
                                 const BlockSettings& settings);

// The quantity cell of a line: quantity when present (0 gives an empty cell),
// else hours; empty when neither.
std::string quantityCellText(const InvoiceLineItem& line, std::string_view locale);

}  // namespace brevanto
