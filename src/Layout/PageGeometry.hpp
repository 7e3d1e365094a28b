#pragma once
// Geometry that follows from a template's settings alone: the page size and
// content area, the two-column split of the body, the split of a columns
// block, and which header and footer zone each page carries. In points.
#include <optional>

#include "Layout/InvoiceLayoutConfig.hpp"

namespace brevanto {

struct PageGeometry {
    double pageWidth = 0;     // after orientation
    double pageHeight = 0;
    double contentX = 0;      // the left margin
    double contentWidth = 0;  // not clamped: may be zero or negative
    double bodyTop = 0;       // marginTop
    double bodyBottom = 0;    // page height − marginBottom
};

PageGeometry pageGeometry(const PageConfig& page);

// The two lanes of a two-column body.
struct ColumnSplit {
    double ratio = 0.5;  // held to 0.2 ... 0.8
    double gutter = 12;  // never negative
    double leftX = 0;
    double leftWidth = 0;
    double rightX = 0;
    double rightWidth = 0;
};

// From `columnRatio` (unset 0.5, not a number 0.2) and `columnGutter` (unset 12,
// negative 0) across the content width starting at contentX.
ColumnSplit columnSplit(std::optional<double> columnRatio, std::optional<double> columnGutter, double contentX,
                        double contentWidth);

// The two columns of a columns block laid out at `width`, offsets relative to
// the block's top-left corner.
struct ColumnsBlockSplit {
    double gutter = 12;
    double ratio = 0.5;
    double innerWidth = 0;
    double leftX = 0;
    double leftWidth = 0;
    double rightX = 0;
    double rightWidth = 0;
    double top = 0;  // paddingTop
};

ColumnsBlockSplit columnsBlockSplit(const BlockConfig& block, double width);

enum class ZoneKind { header, footer };

// The zone of the page with this index (0 for the first page): the first page
// takes headerZone / footerZone; later pages only when the continuation flag is
// true, taking the continuation zone, else the first page's. Null for none.
const ZonePanelConfig* zoneForPage(const InvoiceLayoutConfig& layout, int pageIndex, ZoneKind kind);

}  // namespace brevanto
