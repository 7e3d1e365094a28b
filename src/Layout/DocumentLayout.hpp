#pragma once
// The layout run: one InvoiceDocument becomes laid-out pages of the template's
// size, paginated in one or two columns, with header and footer zones and the
// page numbers filled in. Synchronous, never fails, keeps no state apart from
// the font registry.
#include <map>
#include <string>
#include <vector>

#include "Layout/InvoiceDocument.hpp"
#include "Layout/LaidOutDocument.hpp"

namespace brevanto {

LaidOutDocument layoutDocument(const InvoiceDocument& document);

// One header or footer panel laid out for a page: its visible sub-blocks
// stacked from the panel's top (y relative to the panel, x page positions).
// kind is "header" or "footer".
LaidOutZone layoutZone(const ZonePanelConfig& panel, std::string_view kind, double contentX, double contentWidth,
                       const InvoiceDocument& document);

// ---- Page numbers ----

using BlockAlignments = std::map<std::string, std::string, std::less<>>;

// Block id → alignment of the template's blocks (columns children included, to
// any depth), then of the zones' sub-blocks; a later block wins.
void collectBlockAlignments(const std::vector<BlockConfig>* blocks, BlockAlignments& table);
BlockAlignments collectBlockAlignments(const InvoiceLayoutConfig& layout);

// The run with page number and count filled in; a changed run is measured
// again (letter spacing included) and kept anchored at its alignment.
TextRun applyPageNumbersToRun(const TextRun& run, int pageNumber, int pageCount, std::string_view alignment,
                              double letterSpacingEm = 0);

// Fills page numbers into every page's blocks, children, cells and zones.
void applyPageNumberPass(std::vector<LaidOutPage>& pages, const BlockAlignments& alignments);

}  // namespace brevanto
