/*
 * Turns template settings into plain numbers for the layout: page size and content area, the lanes
 * of a two-column body, the columns inside one block, and the zone a page carries. The functions
 * keep no state, and defaults for unset options are filled in here. Both column splits hold a
 * given ratio to the same range through clampRatio.
 */
#include "Layout/PageGeometry.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace brevanto {

PageGeometry pageGeometry(const PageConfig& page) {
    double width = PageSizes::a4.width;
    double height = PageSizes::a4.height;
    // A custom page may give one side alone; the other stays A4. Names other than Custom and
    // Letter give A4 too.
    if (page.pageSize == "Custom") {
        width = page.width.value_or(PageSizes::a4.width);
        height = page.height.value_or(PageSizes::a4.height);
    } else if (page.pageSize == "Letter") {
        width = PageSizes::letter.width;
        height = PageSizes::letter.height;
    }
    if (page.orientation == "landscape") std::swap(width, height);
    double basis = width;
    // The fixed width is taken as configured, before the landscape swap: a custom 400 by 600 page
    // turned landscape is 600 wide, but its fixed content is 400 less the margins.
    if (page.contentWidthMode == "fixed" && page.width) basis = *page.width;
    PageGeometry geometry;
    geometry.pageWidth = width;
    geometry.pageHeight = height;
    geometry.contentX = page.marginLeft;
    geometry.contentWidth = basis - page.marginLeft - page.marginRight;
    geometry.bodyTop = page.marginTop;
    geometry.bodyBottom = height - page.marginBottom;
    return geometry;
}

namespace {
double clampRatio(double ratio) {
    // std::clamp would hand NaN back, as its comparisons are false, and the lane widths would
    // become NaN too.
    if (std::isnan(ratio)) return 0.2;
    return std::clamp(ratio, 0.2, 0.8);
}
}  // namespace

ColumnSplit columnSplit(std::optional<double> columnRatio, std::optional<double> columnGutter, double contentX,
                        double contentWidth) {
    ColumnSplit split;
    split.ratio = clampRatio(columnRatio.value_or(0.5));
    double gutter = columnGutter.value_or(12);
    split.gutter = (gutter < 0 || std::isnan(gutter)) ? 0 : gutter;
    double usable = contentWidth - split.gutter;
    split.leftX = contentX;
    split.leftWidth = usable * split.ratio;
    split.rightX = contentX + split.leftWidth + split.gutter;
    // Taking the rest makes lanes and gutter fill the content width: 512 with gutter 12 and ratio
    // 0.5 gives 250 each, the right lane starting 262 after contentX.
    split.rightWidth = usable - split.leftWidth;
    return split;
}

ColumnsBlockSplit columnsBlockSplit(const BlockConfig& block, double width) {
    ColumnsBlockSplit split;
    double paddingLeft = block.paddingLeft.value_or(0);
    double paddingRight = block.paddingRight.value_or(0);
    split.gutter = block.columnsGutter.value_or(12);
    split.ratio = block.columnsRatio ? clampRatio(*block.columnsRatio) : 0.5;
    split.innerWidth = width - paddingLeft - paddingRight - split.gutter;
    split.leftWidth = split.ratio * split.innerWidth;
    split.rightWidth = split.innerWidth - split.leftWidth;
    split.leftX = paddingLeft;
    split.rightX = paddingLeft + split.leftWidth + split.gutter;
    split.top = block.paddingTop.value_or(0);
    return split;
}

const ZonePanelConfig* zoneForPage(const InvoiceLayoutConfig& layout, int pageIndex, ZoneKind kind) {
    // Bound by reference because the returned pointer leads into the layout's own zone; the layout
    // must outlive it.
    const auto& first = kind == ZoneKind::header ? layout.headerZone : layout.footerZone;
    if (pageIndex == 0) return first ? &*first : nullptr;
    const auto& enabled = kind == ZoneKind::header ? layout.headerContinuationEnabled : layout.footerContinuationEnabled;
    if (enabled != true) return nullptr;
    const auto& continuation = kind == ZoneKind::header ? layout.headerContinuation : layout.footerContinuation;
    if (continuation) return &*continuation;
    return first ? &*first : nullptr;
}

}  // namespace brevanto
