#pragma once
// One-column pagination: measured blocks distributed over pages, with footer
// blocks stacked at the bottom, "all" and "continuation-only" blocks repeated
// at the top of later pages, and the line-items table split across pages with
// its header row repeated. Pages come without zones.
#include <string>
#include <vector>

#include "Layout/MeasuredBlock.hpp"

namespace brevanto {

struct SingleColumnGeometry {
    double pageWidth = 0;
    double pageHeight = 0;
    double contentX = 0;
    double flowTop = 0;
    double marginBottom = 0;
    double contentWidth = 0;
};

// `pageVisibility` when set; else "all" for a footer block or asFooter; else "first-only".
std::string effectivePageVisibility(const MeasuredBlock& block);

// Always at least one page. Footers: the first-page footers stack on page 1,
// the continuation footers on every later page.
std::vector<LaidOutPage> paginateSingleColumn(const std::vector<MeasuredBlock>& blocks,
                                              const SingleColumnGeometry& geometry);

}  // namespace brevanto
