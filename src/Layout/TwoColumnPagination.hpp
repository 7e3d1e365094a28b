#pragma once
// Two-column pagination: blocks in rows, either one block across the content
// width or a pair side by side in a left and a right lane with their own
// cursors. Footer blocks are stacked at the bottom of every page they show on,
// "all" and "continuation-only" blocks repeat at the top of later pages, and
// the line-items table is split across pages with its header row repeated.
// The table-flow blocks follow all other first-page content.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Layout/InvoiceDocument.hpp"
#include "Layout/LaidOutDocument.hpp"

namespace brevanto {

struct BlockRowGroup {
    enum class Kind { full, paired };
    Kind kind = Kind::full;
    std::optional<BlockConfig> block;  // full
    std::optional<BlockConfig> left;   // paired
    std::optional<BlockConfig> right;  // paired
};

struct TwoColumnGeometry {
    double pageWidth = 0;
    double pageHeight = 0;
    double marginLeft = 0;
    double marginTop = 0;
    double marginBottom = 0;
    double contentWidth = 0;
    double leftWidth = 0;
    double rightWidth = 0;
    double rightX = 0;
};

struct TwoColumnPagingState {
    std::vector<LaidOutPage> pages;
    std::vector<LaidOutBlock> blocks;
    double yLeft = 0;
    double yRight = 0;
    int pageIndex = 0;
    std::set<std::string> placedIds;
};

// With twoColumn false every block is a full row; with true a left and a right
// block pair up (in either order), everything else (table-flow kinds always)
// is a full row.
std::vector<BlockRowGroup> buildRowGroups(const std::vector<BlockConfig>& blocks, bool twoColumn);

// Room kept free at the page bottom for these footers: the full-width sum plus
// the taller lane sum.
double columnFooterReserve(const std::vector<BlockConfig>& footers, const InvoiceDocument& document,
                           const TwoColumnGeometry& geometry);

void finishTwoColumnPage(TwoColumnPagingState& state, double pageWidth, double pageHeight, double marginTop);

// Stacks the footers upwards from the bottom margin: left lane, right lane,
// then full width above the taller lane.
void placePageFooters(LaidOutPage& page, const std::vector<BlockConfig>& footers, const InvoiceDocument& document,
                      const TwoColumnGeometry& geometry);

// Always at least one page; pages come without zones.
std::vector<LaidOutPage> paginateTwoColumns(const InvoiceDocument& document, const std::vector<BlockConfig>& blocks,
                                            const TwoColumnGeometry& geometry);

}  // namespace brevanto
