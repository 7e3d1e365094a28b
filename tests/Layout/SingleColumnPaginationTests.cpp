// One-column pagination and table splitting on hand-made measured blocks.
#include <gtest/gtest.h>

#include "Layout/BlockPlacement.hpp"
#include "Layout/SingleColumnPagination.hpp"
#include "LayoutFixtures.hpp"

namespace brevanto {
namespace {

using testing::measured;
using testing::measuredTable;

// A page of 1000 with margins 100 / 100: the flow runs from 100 to 900.
const SingleColumnGeometry kGeometry{600, 1000, 50, 100, 100, 500};

// Lists the ids in the order the page stores them, so the expectations check placement order as
// well as presence.
std::vector<std::string> ids(const LaidOutPage& page) {
    std::vector<std::string> out;
    for (const auto& block : page.blocks) out.push_back(block.id);
    return out;
}

// Dereferences the block's rows unchecked, so it may be called on table blocks only.
std::vector<std::string> rowIds(const LaidOutBlock& block) {
    std::vector<std::string> out;
    for (const auto& row : *block.rows) out.push_back(row.lineItemId);
    return out;
}

// An empty invoice still yields a page carrying the geometry's size, so the code after it can
// count on a first page.
TEST(SingleColumnPagination, NoBlocksGiveOneEmptyPage) {
    auto pages = paginateSingleColumn({}, kGeometry);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].pageIndex, 0);
    EXPECT_TRUE(pages[0].blocks.empty());
    EXPECT_EQ(pages[0].width, 600);
    EXPECT_EQ(pages[0].height, 1000);
}

TEST(SingleColumnPagination, FitAndBreakRules) {
    // Exactly the room left stays; spacingBefore counts, spacingAfter only pushes.
    auto pages = paginateSingleColumn({measured("a", 390, BlockType::textBlock, std::nullopt, 0, 50),
                                       measured("b", 350, BlockType::textBlock, std::nullopt, 10)},
                                      kGeometry);
    // a takes 100 to 490, then 50 after it and 10 before b put b at 550. Its 350 end at 900,
    // exactly the lower edge of the flow, so a strict comparison in the fit check would wrongly
    // give two pages.
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].blocks[1].y, 100 + 390 + 50 + 10);

    // Taller than a page on an empty page: placed, overflowing; the next block breaks.
    pages = paginateSingleColumn({measured("huge", 1200), measured("next", 10)}, kGeometry);
    // huge runs from 100 to 1300. Breaking before it would not help, since the new page would be
    // just as empty, so it is placed and next opens the second page.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].blocks[0].y, 100);
    EXPECT_EQ(ids(pages[1]), std::vector<std::string>{"next"});

    // Zero-height and unknown-visibility blocks are never placed or repeated.
    pages = paginateSingleColumn({measured("zero", 0, BlockType::textBlock, "all"),
                                  measured("odd", 20, BlockType::textBlock, "sometimes"), measured("x", 20)},
                                 kGeometry);
    // zero has the visibility "all" and odd a real height, yet x is the sole block and starts at
    // the top margin, so skipped blocks leave no gap either.
    EXPECT_EQ(ids(pages[0]), std::vector<std::string>{"x"});
    EXPECT_EQ(pages[0].blocks[0].y, 100);
}

// On page 1 head stands at 105 to 135, totals at 142 to 152 and a at 152 to 852. b would need 40 +
// 200 more and so opens page 2, where the repeated blocks are laid first.
TEST(SingleColumnPagination, RepeatedBlocksOpenLaterPages) {
    auto pages = paginateSingleColumn(
        {measured("head", 30, BlockType::textBlock, "all", 5, 7), measured("cont", 20, BlockType::textBlock,
                                                                           "continuation-only"),
         measured("totals", 10, BlockType::totalsBlock, "all"), measured("a", 700),
         measured("b", 200, BlockType::textBlock, std::nullopt, 40)},
        kGeometry);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(ids(pages[0]), (std::vector<std::string>{"head", "totals", "a"}));
    // The flag is an optional, so this expects it to be unset; an optional holding false would
    // count as true here and fail.
    EXPECT_FALSE(pages[0].blocks[0].isContinuation);
    // totals is marked "all" too but is not repeated: a totals block belongs to one place in the
    // flow.
    EXPECT_EQ(ids(pages[1]), (std::vector<std::string>{"head", "cont", "b"}));
    EXPECT_EQ(pages[1].blocks[0].y, 105);
    EXPECT_EQ(pages[1].blocks[0].isContinuation, true);
    // cont was not on page 1, so it continues nothing and carries no flag, unlike head.
    EXPECT_FALSE(pages[1].blocks[1].isContinuation);
    // head's own spacing still counts on a later page: 105 + 30 + 7 = 142, and cont then ends at
    // 162.
    EXPECT_EQ(pages[1].blocks[1].y, 142);
    EXPECT_EQ(pages[1].blocks[2].y, 162);  // right beneath, without its spacingBefore
}

// The room a footer takes depends on the page: 60 + 40 = 100 on page 1, so the flow ends at 800,
// and 40 on later pages, so it ends at 860. f3 has no height and appears nowhere.
TEST(SingleColumnPagination, FooterReservesAndStacks) {
    std::vector<MeasuredBlock> blocks{measured("f1", 60, BlockType::footerBlock, "first-only"),
                                      measured("f2", 40, BlockType::footerBlock, "all"),
                                      measured("f3", 0, BlockType::footerBlock), measured("x", 10),
                                      measured("a", 701), measured("b", 700), measured("c", 5)};
    auto pages = paginateSingleColumn(blocks, kGeometry);
    ASSERT_EQ(pages.size(), 3u);
    // Page 1 keeps 100 free, later pages 40: a (701) does not fit below x above 800.
    EXPECT_EQ(ids(pages[0]), (std::vector<std::string>{"x", "f1", "f2"}));
    // a runs from 100 to 801. That passes the 800 of page 1 but stays within the 860 that apply
    // here, so reserving the first page's room everywhere would make it overflow.
    EXPECT_EQ(ids(pages[1]), (std::vector<std::string>{"a", "f2"}));
    // b ends at 800 and c at 805, which again needs the smaller reserve of later pages.
    EXPECT_EQ(ids(pages[2]), (std::vector<std::string>{"b", "c", "f2"}));
    // First-page footers stack on page 1, the last one ending on the bottom margin;
    // every later page, the middle one too, carries the continuation footers.
    EXPECT_EQ(pages[0].blocks[1].y, 800);
    EXPECT_EQ(pages[0].blocks[2].y, 860);
    EXPECT_EQ(pages[1].blocks[1].y, 860);
    // Footers repeated on later pages are not flagged as continuations, unlike flow blocks marked
    // "all".
    EXPECT_FALSE(pages[1].blocks[1].isContinuation);
    EXPECT_EQ(pages[2].blocks[2].y, 860);

    // With a single page there is no later page to carry late, so a continuation-only footer must
    // neither show nor be moved to page 1.
    auto single = paginateSingleColumn({measured("f1", 60, BlockType::footerBlock, "first-only"),
                                        measured("late", 30, BlockType::footerBlock, "continuation-only"),
                                        measured("a", 10)},
                                       kGeometry);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(ids(single[0]), (std::vector<std::string>{"a", "f1"}));
}

// The flag asFooter, not the block type, takes a block out of the flow: the columns block comes
// first in the input but is listed after a.
TEST(SingleColumnPagination, AsFooterBlocksLeaveTheFlowAndKeepTheirChildren) {
    auto footer = measured("cols", 50, BlockType::columnsBlock);
    footer.asFooter = true;
    LaidOutBlock::ChildBlock child;
    child.id = "kid";
    child.x = 10;
    footer.children = std::vector<LaidOutBlock::ChildBlock>{child};
    auto pages = paginateSingleColumn({footer, measured("a", 10)}, kGeometry);
    ASSERT_EQ(ids(pages[0]), (std::vector<std::string>{"a", "cols"}));
    ASSERT_TRUE(pages[0].blocks[1].children);
    // A child's x is relative to its block, so 10 becomes 50 + 10 = 60 once the left margin is
    // added.
    EXPECT_EQ(pages[0].blocks[1].children->front().x, 60);
}

// 1200 blocks of height 1 would fit on two pages of 800, so the missing 200 are due to the step
// limit and not to a lack of room.
TEST(SingleColumnPagination, StepLimitEndsTheLoop) {
    std::vector<MeasuredBlock> blocks;
    for (int i = 0; i < 1200; ++i) blocks.push_back(measured("b" + std::to_string(i), 1));
    auto pages = paginateSingleColumn(blocks, kGeometry);
    std::size_t placed = 0;
    for (const auto& page : pages) placed += page.blocks.size();
    EXPECT_EQ(placed, 1000u);
}

// The splitter puts the header first whatever the measured order, and stacks the rows afresh from
// the top of the part instead of using their measured y.
TEST(TableSplitting, WholeTableAndSectionRowOrder) {
    auto table = measuredTable("lines", 20, 3, 10);
    // Measurement put a section row above the header; a padding gap above the rows.
    LayoutTableRow section = testing::tableRow("__section__", 15);
    table.rows->insert(table.rows->begin(), section);
    for (auto& row : *table.rows) row.y += 4;
    // Adds 25 for a new row of 15; the other 10 are padding. The height of 65 expected below is 20
    // + 15 + 3 × 10, so the padding is not carried into the part.
    table.height += 4 + 15 + 6;
    auto pages = paginateSingleColumn({table}, kGeometry);
    ASSERT_EQ(pages.size(), 1u);
    const auto& part = pages[0].blocks[0];
    EXPECT_EQ(rowIds(part), (std::vector<std::string>{"__header__", "__section__", "r1", "r2", "r3"}));
    EXPECT_EQ((*part.rows)[0].y, 100);
    EXPECT_EQ((*part.rows)[1].y, 120);
    EXPECT_EQ((*part.rows)[2].y, 135);
    EXPECT_EQ(part.height, 65);  // exactly its rows
}

// Seven rows with at most three a page give parts of 3, 3 and 1. The limit forces a new page
// although the page has plenty of room, and the repeated header does not count towards it.
TEST(TableSplitting, PartsRepeatTheHeaderAndHonourRowsPerPage) {
    auto pages = paginateSingleColumn({measuredTable("lines", 20, 7, 10, 3), measured("after", 10)}, kGeometry);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(rowIds(pages[0].blocks[0]), (std::vector<std::string>{"__header__", "r1", "r2", "r3"}));
    EXPECT_EQ(rowIds(pages[1].blocks[0]), (std::vector<std::string>{"__header__", "r4", "r5", "r6"}));
    EXPECT_EQ(rowIds(pages[2].blocks[0]), (std::vector<std::string>{"__header__", "r7"}));
    EXPECT_FALSE(pages[0].blocks[0].isContinuation);
    EXPECT_EQ(pages[1].blocks[0].isContinuation, true);
    // The flow goes on beneath the last part, so after shares its page.
    EXPECT_EQ(ids(pages[2]), (std::vector<std::string>{"lines", "after"}));

    // By height: 800 of room, header 20, rows of 100 → 7 rows on the first page.
    auto tall = paginateSingleColumn({measured("top", 0), measuredTable("lines", 20, 10, 100)}, kGeometry);
    ASSERT_EQ(tall.size(), 2u);
    // Header and seven rows take 720; an eighth row would make 820. The count of 8 includes the
    // header, and top is missing because it has no height.
    EXPECT_EQ(tall[0].blocks[0].rows->size(), 8u);
    // The three remaining rows and the repeated header.
    EXPECT_EQ(tall[1].blocks[0].rows->size(), 4u);
    EXPECT_EQ(tall[1].blocks[0].y, 100);  // no spacingBefore on a continuation part
}

// a ends at 890 and leaves 10, too little for the header of 20. The whole table moves on, so page
// 1 does not end in a header without rows.
TEST(TableSplitting, HeaderThatDoesNotFitMovesTheTable) {
    auto pages = paginateSingleColumn({measured("a", 790), measuredTable("lines", 20, 2, 10)}, kGeometry);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(ids(pages[0]), std::vector<std::string>{"a"});
    EXPECT_EQ(rowIds(pages[1].blocks[0]), (std::vector<std::string>{"__header__", "r1", "r2"}));

    // On an empty page a header and a first row that do not fit are placed anyway.
    auto forced = paginateSingleColumn({measuredTable("lines", 500, 2, 400)}, kGeometry);
    // Header and one row need 900 of the 800 there are. Placing one row per page regardless is
    // what lets the split advance; r2 is left for the second page.
    ASSERT_EQ(forced.size(), 2u);
    EXPECT_EQ(rowIds(forced[0].blocks[0]), (std::vector<std::string>{"__header__", "r1"}));
}

TEST(TableSplitting, PagesOfOnlyRepeatedBlocksBreakFiveTimesThenForce) {
    // The repeated block fills every later page, so no table row ever fits.
    auto pages = paginateSingleColumn(
        {measured("head", 850, BlockType::textBlock, "continuation-only"), measured("a", 10),
         measuredTable("lines", 20, 1, 900)},
        kGeometry);
    // The page with a plus five breaks. The cap on breaks is needed because head comes back on
    // each new page, so waiting for an emptier one would add pages without end.
    ASSERT_EQ(pages.size(), 6u);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(ids(pages[std::size_t(i)]), std::vector<std::string>{"head"}) << i;
    EXPECT_EQ(ids(pages[5]), (std::vector<std::string>{"head", "lines"}));
}

// A table without line items still shows its header. Without a header, all 800 go to rows: 80 of
// height 10 on the first page, and the second part opens directly with r81.
TEST(TableSplitting, HeaderOnlyAndHeaderlessTables) {
    auto headerOnly = paginateSingleColumn({measuredTable("lines", 20, 0, 10)}, kGeometry);
    EXPECT_EQ(rowIds(headerOnly[0].blocks[0]), std::vector<std::string>{"__header__"});
    EXPECT_EQ(headerOnly[0].blocks[0].height, 20);

    auto headerless = paginateSingleColumn({measuredTable("lines", std::nullopt, 90, 10)}, kGeometry);
    ASSERT_EQ(headerless.size(), 2u);
    EXPECT_EQ(headerless[0].blocks[0].rows->size(), 80u);
    EXPECT_EQ(rowIds(headerless[1].blocks[0]).front(), "r81");
}

// A row of lines wrapped beforehand, cut between pages: each part keeps the
// paragraph directions of the lines it holds.
TEST(TableSplitting, ARowCutBetweenPagesKeepsEachLinesDirection) {
    // The row is 34 high: 4 that are not text and three lines of 10. The room of 24 holds those 4
    // and two lines, so the cut falls after the second line feed-separated line, and the direction
    // flags must be cut at the same place.
    LayoutTableRow row;
    row.lineItemId = "l1";
    row.lineHeightPt = 10;
    row.height = 4 + 30;
    row.cells.push_back({"een\ntwee\ndrie", 0, 100, "left", std::vector<bool>{false, true, false}});
    row.cells.push_back({"5", 100, 50, "right", std::nullopt});
    auto parts = splitTableRow(row, 4 + 20);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->first.cells[0].text, "een\ntwee");
    EXPECT_EQ(parts->first.cells[0].rightToLeftLines, (std::vector<bool>{false, true}));
    EXPECT_EQ(parts->second.cells[0].text, "drie");
    EXPECT_EQ(parts->second.cells[0].rightToLeftLines, (std::vector<bool>{false}));
    // A cell that came without direction flags stays without them in both parts; an empty list
    // would count as set and fail here.
    EXPECT_FALSE(parts->second.cells[1].rightToLeftLines);
}

// top leaves room for 75 rows on page 1. Of the other 4925, 63 full pages take 4914, and the last
// 11 leave room for after on the 65th page.
TEST(TableSplitting, ALongTableKeepsEveryRowOnceInOrderAndTheStepLimit) {
    // 5,000 rows of 10 over pages of 800: 78 rows a page after the header.
    auto pages = paginateSingleColumn({measured("top", 30), measuredTable("lines", 20, 5000, 10), measured("after", 10)},
                                      kGeometry);
    std::vector<std::string> seen;
    std::size_t parts = 0;
    for (const auto& page : pages) {
        for (const auto& block : page.blocks) {
            if (block.id != "lines") continue;
            ASSERT_TRUE(block.rows);
            // Unset counts as false, so the first part must be unflagged and each later one
            // flagged.
            EXPECT_EQ(block.isContinuation.value_or(false), parts > 0) << parts;
            EXPECT_EQ(block.rows->front().lineItemId, "__header__");
            // Follows the rows down from the top of the part: each must start exactly where the
            // one before it ended, and the last may not pass 900, the lower edge of the flow.
            double y = block.y;
            for (const auto& row : *block.rows) {
                EXPECT_EQ(row.y, y) << row.lineItemId;
                y += row.height;
                if (!row.isHeader) seen.push_back(row.lineItemId);
            }
            EXPECT_LE(y, 900);
            ++parts;
        }
    }
    ASSERT_EQ(seen.size(), 5000u);
    // Checking the ids by position finds lost, doubled and swapped rows alike. The assertion stops
    // at the first mismatch, since one lost row would shift thousands after it.
    for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], "r" + std::to_string(i + 1));
    // One part a page: a page without the table, or with two parts of it, would break the
    // equality.
    EXPECT_EQ(parts, pages.size());
    EXPECT_EQ(pages.back().blocks.back().id, "after");

    // Each part after the first is a step of the flow: the step limit still ends it.
    auto limited = paginateSingleColumn({measuredTable("lines", 20, 1200, 10, 1)}, kGeometry);
    // With one row a page each part is a step, so 1200 rows stop after 1000 parts. last is
    // overwritten by each part and ends as the rows of the final one.
    std::vector<std::string> last;
    std::size_t placed = 0;
    for (const auto& page : limited) {
        for (const auto& block : page.blocks) {
            ++placed;
            last = rowIds(block);
        }
    }
    EXPECT_EQ(placed, 1000u);
    EXPECT_EQ(last, (std::vector<std::string>{"__header__", "r1000"}));
}

// Positions within a block are relative to its corner and are moved by the given top of 100 and
// left of 40: the run at 5, 10 lands on 45, 110, and the row at 20 on 120.
TEST(BlockPlacement, MovesContentIntoPageCoordinates) {
    MeasuredBlock block = measured("b", 50);
    TextRun run;
    run.x = 5;
    run.y = 10;
    block.contentRuns = std::vector<TextRun>{run};
    LayoutTableRow row = testing::tableRow("r", 10);
    row.y = 20;
    block.rows = std::vector<LayoutTableRow>{row};
    LaidOutBlock::ChildBlock child;
    child.x = 200;
    child.contentRuns = std::vector<TextRun>{TextRun{"t", 3, 4, 0, 9, "Helvetica", {}, {}, {}, {}}};
    block.children = std::vector<LaidOutBlock::ChildBlock>{child};
    block.blockColor = "#123456";
    block.letterSpacingEm = 0.05;
    auto placed = placeMeasuredBlock(block, 100, 40, 300);
    EXPECT_EQ(placed.contentRuns->front().x, 45);
    EXPECT_EQ(placed.contentRuns->front().y, 110);
    EXPECT_EQ(placed.rows->front().y, 120);
    EXPECT_EQ(placed.rows->front().cells.front().x, 40);
    EXPECT_EQ(placed.children->front().x, 240);
    EXPECT_EQ(placed.children->front().y, 100);
    // Runs inside a child are relative to the child, so both offsets add up: 40 + 200 + 3. Adding
    // the block's offset alone would give 43.
    EXPECT_EQ(placed.children->front().contentRuns->front().x, 243);
    EXPECT_EQ(placed.children->front().contentRuns->front().y, 104);
    EXPECT_EQ(placed.width, 300);
    EXPECT_EQ(placed.blockColor, "#123456");
    EXPECT_EQ(placed.letterSpacingEm, 0.05);
}

}  // namespace
}  // namespace brevanto
