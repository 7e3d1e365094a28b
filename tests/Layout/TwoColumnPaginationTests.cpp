// Two-column rows, lanes, footers, repeats and the table split, on real
// measured blocks (spacers measure exactly their top padding).
#include <gtest/gtest.h>

#include <algorithm>

#include "Layout/BlockMeasurement.hpp"
#include "Layout/TwoColumnPagination.hpp"
#include "LayoutFixtures.hpp"
#include "LayoutTestFonts.hpp"

namespace brevanto {
namespace {

using testing::makeBlock;
using testing::spacerOf;

// 600 × 1000, margins 50: the flow runs from 50 to 950; lanes of 244 with a gutter of 12.
const TwoColumnGeometry kTwoColumnGeometry{600, 1000, 50, 50, 50, 500, 244, 244, 306};

// Runs the real measurement and pagination on blocks built by each test. GoogleTest makes a new
// fixture object per test, so line items, footer text or table settings put into the document do
// not leak into the next one.
class TwoColumnTest : public ::testing::Test {
protected:
    void SetUp() override { testing::useTestFonts(); }
    InvoiceDocument document = testing::documentWith({});

    // Reads the document as it stands at the call, so a test must set its content and table layout
    // before calling this.
    std::vector<LaidOutPage> paginate(const std::vector<BlockConfig>& blocks,
                                      const TwoColumnGeometry& geometry = kTwoColumnGeometry) {
        return paginateTwoColumns(document, blocks, geometry);
    }
    // Gives the first block with that id, or null when the page has none. The pointer refers into
    // the page, so the pages must outlive it.
    static const LaidOutBlock* find(const LaidOutPage& page, std::string_view id) {
        for (const auto& block : page.blocks)
            if (block.id == id) return &block;
        return nullptr;
    }
    static std::vector<std::string> ids(const LaidOutPage& page) {
        std::vector<std::string> out;
        for (const auto& block : page.blocks) out.push_back(block.id);
        return out;
    }
    // Takes the block by value and returns the changed copy, so calls can be nested around a
    // freshly made block.
    static BlockConfig lane(BlockConfig block, std::string column) {
        block.column = std::move(column);
        return block;
    }
    static BlockConfig visibility(BlockConfig block, std::string value) {
        block.pageVisibility = std::move(value);
        return block;
    }
};

// Writes the rows as text: [A] for a full-width row, (A,B) for a left and right pair, and - for an
// empty lane. It dereferences the id, so each block passed in must have one.
std::string describe(const std::vector<BlockRowGroup>& rows) {
    std::string out;
    auto name = [](const std::optional<BlockConfig>& b) { return b ? *b->id : std::string("-"); };
    for (const auto& row : rows)
        out += row.kind == BlockRowGroup::Kind::full ? "[" + name(row.block) + "]"
                                                     : "(" + name(row.left) + "," + name(row.right) + ")";
    return out;
}

// A row stays open until its free lane is filled, whichever side came first. A second block for a
// taken lane starts a new row, and a full-width block closes the open one, so B after F cannot
// join A. Totals stand alone even with a lane set, and an unknown lane name counts as full width.
TEST_F(TwoColumnTest, RowGrouping) {
    auto L = [](std::string id) { return lane(spacerOf(1, id), "left"); };
    auto R = [](std::string id) { return lane(spacerOf(1, id), "right"); };
    auto F = [](std::string id) { return spacerOf(1, id); };
    auto totals = lane(makeBlock(BlockType::totalsBlock, "T"), "left");
    struct Case {
        std::vector<BlockConfig> blocks;
        std::string rows;
    } cases[] = {
        {{L("A"), R("B"), L("C"), R("D")}, "(A,B)(C,D)"},
        {{L("A"), L("C")}, "(A,-)(C,-)"},
        {{R("B"), L("A")}, "(A,B)"},
        {{L("A"), F("F"), R("B")}, "(A,-)[F](-,B)"},
        {{L("A"), totals, R("B")}, "(A,-)[T](-,B)"},
        {{lane(spacerOf(1, "X"), "full"), lane(spacerOf(1, "Y"), "middle")}, "[X][Y]"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(buildRowGroups(c.blocks, true)), c.rows);
    // With false as the second argument lanes are ignored and each block gets a row of its own.
    EXPECT_EQ(describe(buildRowGroups({L("A"), R("B")}, false)), "[A][B]");
}

// The left lane ends at 50 + 100 + 10 = 160 and the right one at 50 + 40 + 10 = 100. Totals in the
// right lane start from that lane's own end, not from the lower of the two.
TEST_F(TwoColumnTest, LanesKeepTheirOwnCursors) {
    auto left = lane(spacerOf(100, "L1"), "left");
    left.spacingAfter = 10;
    auto right = lane(spacerOf(40, "R1"), "right");
    right.spacingAfter = 10;
    auto totals = lane(makeBlock(BlockType::totalsBlock, "T", "right"), "right");
    auto pages = paginate({left, right, totals});
    ASSERT_EQ(pages.size(), 1u);
    const auto* t = find(pages[0], "T");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->x, 306);
    EXPECT_EQ(t->width, 244);
    EXPECT_EQ(t->y, 100);  // below the right block only
    EXPECT_EQ(find(pages[0], "L1")->x, 50);

    auto pagesWithoutTotals = paginate({left, right, spacerOf(5, "F")});
    // A full-width block must clear both lanes, so it starts at the deeper end, 160.
    EXPECT_EQ(find(pagesWithoutTotals[0], "F")->y, 160);
}

// Totals and line items are held back until the rest of the first-page content is placed, so notes
// comes first although it is last in the input. The two keep their own order among themselves.
TEST_F(TwoColumnTest, TableFlowBlocksFollowAllOtherFirstPageContent) {
    document.content.lineItems = testing::numberedLines(2);
    auto pages = paginate({makeBlock(BlockType::totalsBlock, "totals"), makeBlock(BlockType::lineItemsBlock, "lines"),
                           spacerOf(30, "notes")});
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(ids(pages[0]), (std::vector<std::string>{"notes", "totals", "lines"}));
    EXPECT_LT(find(pages[0], "notes")->y, find(pages[0], "totals")->y);
}

// The flow of this page ends at 801.89. The left lane's footers take 20 + 30 and the full-width
// one 15, which makes a reserve of 65.
TEST_F(TwoColumnTest, FootersStackPerLaneAndReserveTheirRoom) {
    auto footer = [](double height, std::string id, std::optional<std::string> column) {
        auto block = spacerOf(height, std::move(id), std::move(column));
        block.asFooter = true;
        return block;
    };
    const TwoColumnGeometry a4{595.28, 841.89, 40, 40, 40, 515.28, 251.64, 251.64, 303.64};
    std::vector<BlockConfig> footers{footer(20, "fl1", "left"), footer(30, "fl2", "left"), footer(15, "ff", std::nullopt)};
    auto blocks = footers;
    // Fills the room above the footers exactly, from 40 to 736.89, so one more point of content
    // has to open a second page.
    blocks.push_back(spacerOf(841.89 - 40 - 65 - 40, "fill"));
    auto pages = paginate(blocks, a4);
    ASSERT_EQ(pages.size(), 1u);
    // Stacking goes upwards from the bottom margin: 801.89 − 30 for fl2, the last of its lane,
    // then 20 less for fl1.
    EXPECT_NEAR(find(pages[0], "fl2")->y, 771.89, 1e-9);
    EXPECT_NEAR(find(pages[0], "fl1")->y, 751.89, 1e-9);
    // The full-width footer stands above the lane stack, 15 over fl1, since it would otherwise
    // cross the left lane.
    EXPECT_NEAR(find(pages[0], "ff")->y, 736.89, 1e-9);
    EXPECT_EQ(ids(pages[0]), (std::vector<std::string>{"fill", "fl2", "fl1", "ff"}));

    blocks.push_back(spacerOf(1, "one-more"));
    auto two = paginate(blocks, a4);
    ASSERT_EQ(two.size(), 2u);  // the reserve of 65 is kept on page 1
    EXPECT_EQ(find(two[1], "one-more")->y, 40);
    EXPECT_TRUE(find(two[1], "ff"));  // "all" footers on every page

    // A footerBlock in a lane is an ordinary flow block, repeated as "all".
    document.content.footerText = "Voet";
    auto laneFooter = lane(makeBlock(BlockType::footerBlock, "lane-footer"), "left");
    // big fits beneath the lane footer but leaves too little for next, so next opens page 2 and
    // the lane footer is repeated there.
    auto flowing = paginate({laneFooter, spacerOf(850, "big"), spacerOf(100, "next")});
    ASSERT_EQ(flowing.size(), 2u);
    EXPECT_EQ(find(flowing[0], "lane-footer")->y, 50);
    ASSERT_TRUE(find(flowing[1], "lane-footer"));
    EXPECT_EQ(find(flowing[1], "lane-footer")->isContinuation, true);
}

// fill ends at 750. L would still fit, ending at 855, but R would end at 1057, past 950. The pair
// is one row, so both move on together.
TEST_F(TwoColumnTest, PairMovesWholeBeneathTheRepeatedBlocks) {
    auto head = visibility(spacerOf(20, "head"), "continuation-only");
    auto left = lane(spacerOf(100, "L"), "left");
    left.spacingBefore = 5;
    auto right = lane(spacerOf(300, "R"), "right");
    right.spacingBefore = 7;
    auto pages = paginate({head, spacerOf(700, "fill"), left, right});
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(ids(pages[1]), (std::vector<std::string>{"head", "L", "R"}));
    EXPECT_FALSE(find(pages[1], "head")->isContinuation);  // continuation-only is not marked
    // Both lanes start beneath head at 70 and keep their own spacingBefore, unlike a block moved
    // on in the one-column flow.
    EXPECT_EQ(find(pages[1], "L")->y, 50 + 20 + 5);
    EXPECT_EQ(find(pages[1], "R")->y, 50 + 20 + 7);
}

// A block without an id gets one made from its type, so the two dividers share an id and just one
// is placed. odd is dropped for its unknown visibility.
TEST_F(TwoColumnTest, VisibilityAndIdentityRules) {
    auto odd = visibility(spacerOf(10, "odd"), "sometimes");
    auto twin1 = makeBlock(BlockType::dividerBlock);
    auto twin2 = makeBlock(BlockType::dividerBlock);
    auto pages = paginate({odd, twin1, twin2, spacerOf(10, "x")});
    EXPECT_EQ(ids(pages[0]), (std::vector<std::string>{"block-dividerBlock", "x"}));
}

// The blocks that belong with the table wait for its last part and land on the last page, while
// notes, which is not one of them, is placed on the first page ahead of the table.
TEST_F(TwoColumnTest, TotalsFollowATableThatRunsOntoLaterPages) {
    document.content.lineItems = testing::numberedLines(80);
    auto pages = paginate({makeBlock(BlockType::lineItemsBlock, "lines"), makeBlock(BlockType::subtotalBlock, "sub"),
                           makeBlock(BlockType::vatBlock, "vat"), makeBlock(BlockType::totalsBlock, "totals"),
                           makeBlock(BlockType::notesBlock, "notes")});
    ASSERT_GE(pages.size(), 2u);
    std::size_t rows = 0;
    for (const auto& page : pages)
        for (const auto& block : page.blocks)
            if (block.id == "lines") {
                EXPECT_EQ(block.rows->front().lineItemId, "__header__");
                // Compares addresses to tell whether this is the first page, so the loop must run
                // over references. An unset flag counts as not continued.
                EXPECT_EQ(block.isContinuation == true, &page != &pages.front());
                // Leaves out the header that each part repeats, so the sum counts every line item
                // once.
                rows += block.rows->size() - 1;
                EXPECT_LE(block.y + block.height, 950 + 1e-9);
            }
    EXPECT_EQ(rows, 80u);
    for (const char* id : {"sub", "vat", "totals"}) EXPECT_TRUE(find(pages.back(), id)) << id;
    EXPECT_TRUE(find(pages.front(), "notes"));
}

// fill ends at 930 and leaves 20, too little for the table to start. It moves on undivided, header
// and both lines, and totals must follow it to page 2 rather than stay behind.
TEST_F(TwoColumnTest, TableMovedWholeToTheNextPageStays) {
    document.content.lineItems = testing::numberedLines(2);
    auto pages = paginate({spacerOf(880, "fill"), makeBlock(BlockType::lineItemsBlock, "lines"),
                           makeBlock(BlockType::totalsBlock, "totals")});
    ASSERT_EQ(pages.size(), 2u);
    ASSERT_TRUE(find(pages[1], "lines"));
    EXPECT_EQ(find(pages[1], "lines")->rows->size(), 3u);
    EXPECT_TRUE(find(pages[1], "totals"));
}

TEST_F(TwoColumnTest, PagesOfOnlyRepeatedBlocksForceOneRow) {
    document.content.lineItems = testing::numberedLines(3);
    document.layout.table.cellPadding = 500;  // every row taller than any page's room
    auto head = visibility(spacerOf(800, "head"), "continuation-only");
    auto pages = paginate({head, spacerOf(10, "a"), makeBlock(BlockType::lineItemsBlock, "lines")});
    // An upper bound rather than an exact count: it catches a split that keeps adding pages
    // holding nothing but head.
    ASSERT_LE(pages.size(), 12u);
    std::size_t rows = 0;
    // A page may hold repeated blocks alone, so the table can be missing from it. The sum shows
    // that each oversized row was placed once, none dropped or doubled.
    for (const auto& page : pages)
        if (const auto* lines = find(page, "lines")) rows += lines->rows->size() - 1;
    EXPECT_EQ(rows, 3u);
}

// The footer's 100 end the flow at 850. a takes 50 to 550, so b breaks to page 2 before any table
// content is reached, and t has to follow b there instead of going back to the free room on page
// 1.
TEST_F(TwoColumnTest, FirstPageBlocksBreakPagesToo) {
    auto footer = spacerOf(100, "foot");
    footer.asFooter = true;
    auto pages = paginate({footer, spacerOf(500, "a"), spacerOf(500, "b"), makeBlock(BlockType::totalsBlock, "t")});
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(ids(pages[0]), (std::vector<std::string>{"a", "foot"}));
    EXPECT_EQ(find(pages[1], "b")->y, 50);
    EXPECT_TRUE(find(pages[1], "t"));
}

// 25 lines at ten a part give 10, 10 and 5; the sizes are one higher because each part repeats the
// header.
TEST_F(TwoColumnTest, RowsPerPageLimitsEveryPart) {
    document.content.lineItems = testing::numberedLines(25);
    document.layout.table.rowsPerPage = 10;
    auto pages = paginate({makeBlock(BlockType::lineItemsBlock, "lines")});
    ASSERT_EQ(pages.size(), 3u);
    std::vector<std::size_t> sizes;
    for (const auto& page : pages) sizes.push_back(find(page, "lines")->rows->size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{11, 11, 6}));
    EXPECT_EQ(find(pages[1], "lines")->y, 50);
}

// Even without content the result holds a page, as in the one-column flow.
TEST_F(TwoColumnTest, NoBlocksGiveOnePage) {
    auto pages = paginate({});
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].blocks.empty());
}

}  // namespace
}  // namespace brevanto
