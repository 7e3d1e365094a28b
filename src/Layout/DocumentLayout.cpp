/*
 * Turns an invoice document into finished pages: the visible blocks are sorted, measured and
 * paginated, pages then get their header and footer panels, and a final pass writes the page
 * numbers. That pass has to run last, because the page count is known only after pagination. It
 * looks up block alignments by id in a table built from the template, so that a run whose text
 * changes width can be moved to stay in place.
 */
#include "Layout/DocumentLayout.hpp"

#include "Layout/BlockMeasurement.hpp"
#include "Layout/BlockRules.hpp"
#include "Layout/FontMetrics.hpp"
#include "Layout/PageGeometry.hpp"
#include "Layout/SingleColumnPagination.hpp"
#include "Layout/TwoColumnPagination.hpp"
#include "Layout/UnicodeText.hpp"
#include "Layout/Variables.hpp"

namespace brevanto {

// The zone keeps the panel's configured height whatever its blocks add up to; nothing is stretched
// or cut to fit.
LaidOutZone layoutZone(const ZonePanelConfig& panel, std::string_view kind, double contentX, double contentWidth,
                       const InvoiceDocument& document) {
    LaidOutZone zone;
    zone.height = panel.height;
    zone.backgroundColor = panel.backgroundColor;
    if (!panel.subBlocks) return zone;
    double offset = 0;
    for (const auto& block : *panel.subBlocks) {
        if (!block.visible) continue;
        auto measured = measureBlock(block, document, contentWidth);
        LaidOutBlock placed;
        placed.id = laidOutBlockId(block, kind);
        placed.type = block.type;
        placed.x = contentX;
        placed.y = offset;
        placed.width = contentWidth;
        placed.height = measured.height;
        // Runs were measured with the block's letter spacing; drawing and the
        // page-number pass need it too to keep them where they were put.
        placed.letterSpacingEm = measured.letterSpacingEm;
        placed.contentRuns = std::move(measured.contentRuns);
        // Runs come back positioned relative to their block. With contentX 50 and offset 40, a run
        // at x 5, y 3 ends up at x 55, y 43.
        if (placed.contentRuns)
            for (auto& run : *placed.contentRuns) {
                run.x += contentX;
                run.y += offset;
            }
        placed.rows = std::move(measured.rows);
        if (placed.rows)
            for (auto& row : *placed.rows) {
                // Rows carry the vertical position and cells the horizontal one, so each takes
                // only its own shift.
                row.y += offset;
                for (auto& cell : row.cells) cell.x += contentX;
            }
        zone.subBlocks.push_back(std::move(placed));
        // The next block starts below this one and its spacing: after a block of height 20 with
        // spacing 5 at offset 0, it starts at 25.
        offset += measured.height + block.spacingAfter;
    }
    return zone;
}

void collectBlockAlignments(const std::vector<BlockConfig>* blocks, BlockAlignments& table) {
    if (!blocks) return;
    for (const auto& block : *blocks) {
        // A block without an id gets no entry, but its column children are still visited.
        if (block.id) table.insert_or_assign(*block.id, block.alignment);
        collectBlockAlignments(block.columnsLeft ? &*block.columnsLeft : nullptr, table);
        collectBlockAlignments(block.columnsRight ? &*block.columnsRight : nullptr, table);
    }
}

// Visibility is not checked, so hidden blocks enter the table too.
BlockAlignments collectBlockAlignments(const InvoiceLayoutConfig& layout) {
    BlockAlignments table;
    collectBlockAlignments(&layout.blocks, table);
    for (const auto* zone : {&layout.headerZone, &layout.footerZone, &layout.headerContinuation,
                             &layout.footerContinuation})
        if (*zone && (*zone)->subBlocks) collectBlockAlignments(&*(*zone)->subBlocks, table);
    return table;
}

TextRun applyPageNumbersToRun(const TextRun& run, int pageNumber, int pageCount, std::string_view alignment,
                              double letterSpacingEm) {
    std::string text = applyPageNumbers(run.text, pageNumber, pageCount);
    // An unchanged run keeps its measured width and position and costs no second measurement.
    if (text == run.text) return run;
    double width = 0;
    if (!text.empty()) {
        auto resolution = FontMetrics::resolveFont(run.fontFamily, run.fontWeight.value_or(400),
                                                   run.fontStyle == "italic" ? "italic" : "normal");
        // measureTextWidth answers for a size of 1 point, hence the multiplication by the font
        // size.
        width = run.fontSize * FontMetrics::measureTextWidth(text, resolution.postscriptName());
        // The run was measured with its block's letter spacing: keep it in the new width.
        width += run.fontSize * letterSpacingEm * static_cast<double>(graphemeCount(text));
    }
    TextRun out = run;
    // For a run at x 100 whose width goes from 40 to 30, delta is -10. Right aligned it moves to x
    // 110 and its right edge stays at 140; centred it moves to 105 and its middle stays at 120.
    // Other alignments keep x.
    const double delta = width - run.width;
    if (alignment == "right")
        out.x = run.x - delta;
    else if (alignment == "center")
        out.x = run.x - delta * 0.5;
    out.text = std::move(text);
    out.width = width;
    return out;
}

namespace {

// An id that is not in the table counts as left aligned, which leaves x unchanged.
std::string alignmentOf(const BlockAlignments& table, const std::string& id) {
    auto found = table.find(id);
    return found == table.end() ? std::string("left") : found->second;
}

// Cells only take the new text; their positions are not recalculated here.
void fillCells(std::optional<std::vector<LayoutTableRow>>& rows, int number, int count) {
    if (!rows) return;
    for (auto& row : *rows)
        for (auto& cell : row.cells) cell.text = applyPageNumbers(cell.text, number, count);
}

void fillRuns(std::optional<std::vector<TextRun>>& runs, int number, int count, std::string_view alignment,
              std::optional<double> letterSpacing) {
    if (!runs) return;
    for (auto& run : *runs) run = applyPageNumbersToRun(run, number, count, alignment, letterSpacing.value_or(0));
}

// Children are filled with their own alignment and letter spacing, not with those of the enclosing
// block.
void fillBlocks(std::vector<LaidOutBlock>& blocks, int number, int count, const BlockAlignments& table) {
    for (auto& block : blocks) {
        fillRuns(block.contentRuns, number, count, alignmentOf(table, block.id), block.letterSpacingEm);
        fillCells(block.rows, number, count);
        if (block.children)
            for (auto& child : *block.children) {
                fillRuns(child.contentRuns, number, count, alignmentOf(table, child.id), child.letterSpacingEm);
                fillCells(child.rows, number, count);
            }
    }
}

}  // namespace

// Numbers follow the position in the vector, starting at 1, so the pages must be complete and in
// final order.
void applyPageNumberPass(std::vector<LaidOutPage>& pages, const BlockAlignments& alignments) {
    const int count = static_cast<int>(pages.size());
    for (int i = 0; i < count; ++i) {
        auto& page = pages[static_cast<std::size_t>(i)];
        fillBlocks(page.blocks, i + 1, count, alignments);
        if (page.headerZone) fillBlocks(page.headerZone->subBlocks, i + 1, count, alignments);
        if (page.footerZone) fillBlocks(page.footerZone->subBlocks, i + 1, count, alignments);
    }
}

LaidOutDocument layoutDocument(const InvoiceDocument& document) {
    FontMetrics::registerBundledFont();
    const auto& layout = document.layout;
    const PageGeometry geometry = pageGeometry(layout.page);

    // Works on copies, which leaves the document's template as it was while hidden blocks are
    // dropped and the rest sorted.
    std::vector<BlockConfig> blocks;
    for (const auto& block : layout.blocks)
        if (block.visible) blocks.push_back(block);
    sortBlocksByOrder(blocks);

    std::vector<LaidOutPage> pages;
    if (layout.twoColumnEnabled == true) {
        auto split = columnSplit(layout.columnRatio, layout.columnGutter, geometry.contentX, geometry.contentWidth);
        TwoColumnGeometry g{geometry.pageWidth,   geometry.pageHeight,  geometry.contentX,
                            layout.page.marginTop, layout.page.marginBottom, geometry.contentWidth,
                            split.leftWidth,      split.rightWidth,     split.rightX};
        pages = paginateTwoColumns(document, blocks, g);
    } else {
        // With one column the blocks have a single possible width and are measured up front; the
        // two-column paginator gets them unmeasured, together with the three widths.
        std::vector<MeasuredBlock> measured;
        measured.reserve(blocks.size());
        for (const auto& block : blocks) measured.push_back(measureBlock(block, document, geometry.contentWidth));
        pages = paginateSingleColumn(measured, {geometry.pageWidth, geometry.pageHeight, geometry.contentX,
                                                layout.page.marginTop, layout.page.marginBottom,
                                                geometry.contentWidth});
    }
    // When pagination yields nothing, one blank page still gives the header and footer a place and
    // keeps the page count at 1.
    if (pages.empty()) {
        LaidOutPage page;
        page.width = geometry.pageWidth;
        page.height = geometry.pageHeight;
        pages.push_back(std::move(page));
    }

    // Zones are laid out anew for each page, because the number pass writes that page's number
    // into its own copy.
    for (auto& page : pages) {
        if (const auto* header = zoneForPage(layout, page.pageIndex, ZoneKind::header))
            page.headerZone = layoutZone(*header, "header", geometry.contentX, geometry.contentWidth, document);
        if (const auto* footer = zoneForPage(layout, page.pageIndex, ZoneKind::footer))
            page.footerZone = layoutZone(*footer, "footer", geometry.contentX, geometry.contentWidth, document);
    }

    applyPageNumberPass(pages, collectBlockAlignments(layout));

    LaidOutDocument out;
    out.pages = std::move(pages);
    out.pageBackgroundColor = layout.pageBackgroundColor;
    return out;
}

}  // namespace brevanto
