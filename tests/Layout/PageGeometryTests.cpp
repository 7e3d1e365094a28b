// Page size and content area, the two-column split, columns blocks and zones.
#include <gtest/gtest.h>

#include <cmath>

#include "Layout/PageGeometry.hpp"

namespace brevanto {
namespace {

// Uses margins of 40 on the four sides and leaves width and height unset, so a case that needs
// them sets them itself. The strings are passed on unchecked, which lets the tests try other
// spellings.
PageConfig page(std::string size, std::string orientation = "portrait", std::string mode = "fullWithinMargins") {
    PageConfig p;
    p.pageSize = std::move(size);
    p.orientation = std::move(orientation);
    p.contentWidthMode = std::move(mode);
    p.marginLeft = p.marginRight = p.marginTop = p.marginBottom = 40;
    return p;
}

// Sizes are in points. The content width is the page width less both side margins: 595.28 − 80 =
// 515.28 for A4.
TEST(PageGeometry, SizesOrientationAndContentWidth) {
    struct Case {
        const char* what;
        PageConfig config;
        double width, height, contentWidth;
    };
    auto custom = page("Custom");
    auto customWidth = page("Custom");
    customWidth.width = 400;
    // A width on A4 must have no effect, because the page size reads it for "Custom" only.
    auto a4Width = page("A4");
    a4Width.width = 300;
    auto letterLower = page("letter");
    letterLower.width = 300;
    // In "fixed" mode the width is the basis for the content and not for the paper: 500 − 80 =
    // 420, while the page stays 595.28 wide.
    auto fixed = page("A4", "portrait", "fixed");
    fixed.width = 500;
    auto fixedLetterLandscape = page("Letter", "landscape", "fixed");
    fixedLetterLandscape.width = 500;
    const std::vector<Case> cases{
        {"A4", page("A4"), 595.28, 841.89, 515.28},
        {"Letter landscape", page("Letter", "landscape"), 792, 612, 712},
        {"Custom without sizes", custom, 595.28, 841.89, 515.28},
        {"Custom with width only", customWidth, 400, 841.89, 320},
        {"A4 ignores width", a4Width, 595.28, 841.89, 515.28},
        {"lower-case letter is A4", letterLower, 595.28, 841.89, 515.28},
        {"Landscape in other case stays upright", page("A4", "Landscape"), 595.28, 841.89, 515.28},
        {"A4 landscape", page("A4", "landscape"), 841.89, 595.28, 761.89},
        {"fixed width basis", fixed, 595.28, 841.89, 420},
        {"fixed without width", page("A4", "portrait", "fixed"), 595.28, 841.89, 515.28},
        {"fixed basis ignores orientation", fixedLetterLandscape, 792, 612, 420},
    };
    for (const auto& c : cases) {
        auto g = pageGeometry(c.config);
        EXPECT_DOUBLE_EQ(g.pageWidth, c.width) << c.what;
        EXPECT_DOUBLE_EQ(g.pageHeight, c.height) << c.what;
        // Compared with a tolerance because the subtraction of the margins can leave a rounding
        // error in the last digits.
        EXPECT_NEAR(g.contentWidth, c.contentWidth, 1e-9) << c.what;
        EXPECT_EQ(g.contentX, 40) << c.what;
    }
    auto g = pageGeometry(page("A4"));
    EXPECT_DOUBLE_EQ(g.bodyTop, 40);
    EXPECT_DOUBLE_EQ(g.bodyBottom, 801.89);
    // 50 − 40 − 40 = −30: margins wider than the page give a negative width, which callers must be
    // ready for.
    auto narrow = page("Custom");
    narrow.width = 50;
    EXPECT_DOUBLE_EQ(pageGeometry(narrow).contentWidth, -30);  // passed on unclamped
}

// Without settings the columns are equal with 12 between them: (515.28 − 12) / 2 = 251.64, and the
// right one starts at 40 + 251.64 + 12 = 303.64.
TEST(PageGeometry, TwoColumnSplit) {
    auto even = columnSplit(std::nullopt, std::nullopt, 40, 515.28);
    EXPECT_NEAR(even.leftWidth, 251.64, 1e-9);
    EXPECT_NEAR(even.rightWidth, 251.64, 1e-9);
    EXPECT_DOUBLE_EQ(even.leftX, 40);
    EXPECT_NEAR(even.rightX, 303.64, 1e-9);

    struct Case {
        std::optional<double> ratio, gutter;
        double leftWidth, rightX, rightWidth;
    };
    // The gutter comes off before the ratio is applied. In the last row 500 − 20 = 480, of which
    // 0.3 is 144; the right column starts at 40 + 144 + 20 = 204 and gets the remaining 336.
    const std::vector<Case> cases{
        {0.1, 0, 100, 140, 400},        // below 0.2 holds at 0.2
        {0.95, 0, 400, 440, 100},       // above 0.8 holds at 0.8
        {0.2, 0, 100, 140, 400},        // the bounds themselves stay
        {0.5, -5, 250, 290, 250},       // negative gutter: columns touch
        {std::nan(""), 0, 100, 140, 400},  // not a number: 0.2
        {0.3, 20, 144, 204, 336},
    };
    for (const auto& c : cases) {
        auto split = columnSplit(c.ratio, c.gutter, 40, 500);
        EXPECT_NEAR(split.leftWidth, c.leftWidth, 1e-9);
        EXPECT_NEAR(split.rightX, c.rightX, 1e-9);
        EXPECT_NEAR(split.rightWidth, c.rightWidth, 1e-9);
    }
}

TEST(PageGeometry, ColumnsBlockSplit) {
    BlockConfig block;
    block.type = BlockType::columnsBlock;
    // With nothing set, 12 of the 212 points are not shared out: each column gets 100 and the
    // right one starts at 112.
    auto plain = columnsBlockSplit(block, 212);
    EXPECT_DOUBLE_EQ(plain.innerWidth, 200);
    EXPECT_DOUBLE_EQ(plain.leftWidth, 100);
    EXPECT_DOUBLE_EQ(plain.rightX, 112);
    block.paddingLeft = 10;
    block.paddingRight = 10;
    block.paddingTop = 4;
    // With no gutter and 10 of padding at either side, 220 leaves 200 to divide. The ratio is held
    // between 0.2 and 0.8, so 0.1 gives 40 and 0.95 gives 160, while 0.25 stays and gives 50.
    block.columnsGutter = 0;
    for (auto [ratio, left] : {std::pair{0.1, 40.0}, {0.95, 160.0}, {0.25, 50.0}}) {
        block.columnsRatio = ratio;
        auto split = columnsBlockSplit(block, 220);
        EXPECT_DOUBLE_EQ(split.leftWidth, left);
        EXPECT_DOUBLE_EQ(split.rightWidth, 200 - left);
        // Positions count from the block's own corner: the left column starts after the left
        // padding.
        EXPECT_DOUBLE_EQ(split.leftX, 10);
        EXPECT_DOUBLE_EQ(split.rightX, 10 + left);
        EXPECT_DOUBLE_EQ(split.top, 4);
    }
}

TEST(PageGeometry, ZonesFollowTheContinuationFlags) {
    ZonePanelConfig header{60, std::nullopt, std::nullopt};
    ZonePanelConfig later{30, std::string("#eeeeee"), std::nullopt};
    // Lists the zone heights of the first three pages, with −1 for a page without a zone. Page 0
    // is the first page; the later ones are continuation pages.
    auto heights = [](const InvoiceLayoutConfig& layout, ZoneKind kind) {
        std::vector<double> out;
        for (int page = 0; page < 3; ++page) {
            const auto* zone = zoneForPage(layout, page, kind);
            out.push_back(zone ? zone->height : -1);
        }
        return out;
    };
    // The steps below build on one another in the same layout, so their order matters.
    InvoiceLayoutConfig layout;
    layout.headerZone = header;
    EXPECT_EQ(heights(layout, ZoneKind::header), (std::vector<double>{60, -1, -1}));
    // Without a continuation zone of its own, an enabled continuation repeats the first page's
    // zone.
    layout.headerContinuationEnabled = true;
    EXPECT_EQ(heights(layout, ZoneKind::header), (std::vector<double>{60, 60, 60}));
    // The first page doesn't borrow the continuation zone: it has none now, while the later pages
    // use the one of 30.
    layout.headerZone.reset();
    layout.headerContinuation = later;
    EXPECT_EQ(heights(layout, ZoneKind::header), (std::vector<double>{-1, 30, 30}));

    InvoiceLayoutConfig footers;
    footers.footerZone = header;
    footers.footerContinuation = later;
    // The flag decides: when it is off, a continuation zone that has been filled in is still not
    // shown.
    footers.footerContinuationEnabled = false;
    EXPECT_EQ(heights(footers, ZoneKind::footer), (std::vector<double>{60, -1, -1}));
    // Footer settings must not show up when the header is asked for.
    EXPECT_EQ(heights(footers, ZoneKind::header), (std::vector<double>{-1, -1, -1}));
}

}  // namespace
}  // namespace brevanto
