// The whole layout run: page size, zones, page numbers, and long invoices in
// one and two columns, in Dutch and English.
#include <gtest/gtest.h>

#include <algorithm>

#include "Layout/DocumentLayout.hpp"
#include "Layout/TextWrapping.hpp"
#include "Layout/Variables.hpp"
#include "LayoutFixtures.hpp"
#include "LayoutTestFonts.hpp"

namespace brevanto {
namespace {

using testing::makeBlock;
using testing::spacerOf;

// Lays out whole documents and compares the resulting pages with positions worked out by hand. The
// fixture's tests change the sample document, in its template, content or locale, call
// layoutDocument and read widths, blocks, zones and text runs from the pages it returns.
// GoogleTest builds a new fixture object per test, so changes to document never reach the next
// one. SetUp has to put the test fonts in place first, because expected run widths are measured
// with those same fonts. LongInvoiceTest reuses this fixture with a column mode and a locale as
// parameters.
class DocumentLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { testing::useTestFonts(); }
    InvoiceDocument document = sampleInvoiceDocument({}, std::nullopt);

    // Gives the first block with this id as a pointer into page, or nullptr when there is none.
    // The page must outlive the result.
    static const LaidOutBlock* find(const LaidOutPage& page, std::string_view id) {
        for (const auto& block : page.blocks)
            if (block.id == id) return &block;
        return nullptr;
    }
    static BlockConfig textBlock(std::string id, std::string content, std::string alignment = "left") {
        auto block = makeBlock(BlockType::textBlock, std::move(id), std::move(alignment));
        block.content = std::move(content);
        return block;
    }
};

// In the "Custom" rows width and height set the paper, and a missing one falls back to A4 by
// itself. In the "fixed" rows width is the content box including its margins instead: Letter with
// 500 stays 612 wide and its content is 500 - 2 * 40 = 420. Size names are matched by exact case,
// so "letter" comes out as A4, and landscape swaps the two sides.
TEST_F(DocumentLayoutTest, PageSizeFromTheTemplate) {
    struct Case {
        std::string size, orientation, widthMode;
        std::optional<double> width, height;
        double pageWidth, pageHeight, contentWidth;
    } cases[] = {
        {"Custom", "portrait", "", std::nullopt, std::nullopt, 595.28, 841.89, 515.28},
        {"Custom", "portrait", "", std::nullopt, 500, 595.28, 500, 515.28},
        {"Custom", "portrait", "", 300, 400, 300, 400, 220},
        {"Letter", "portrait", "fixed", 500, 900, 612, 792, 420},
        {"letter", "portrait", "", std::nullopt, std::nullopt, 595.28, 841.89, 515.28},
        {"A4", "landscape", "", std::nullopt, std::nullopt, 841.89, 595.28, 761.89},
        {"A4", "landscape", "fixed", 600, std::nullopt, 841.89, 595.28, 520},
    };
    // A divider takes the full content width, so its own width shows the outcome: 595.28 - 2 * 40
    // = 515.28.
    document.layout.blocks = {makeBlock(BlockType::dividerBlock, "d")};
    for (const auto& c : cases) {
        auto& page = document.layout.page;
        page.pageSize = c.size;
        page.orientation = c.orientation;
        page.contentWidthMode = c.widthMode;
        page.width = c.width;
        page.height = c.height;
        auto laid = layoutDocument(document);
        ASSERT_EQ(laid.pages.size(), 1u);
        EXPECT_DOUBLE_EQ(laid.pages[0].width, c.pageWidth) << c.size;
        EXPECT_DOUBLE_EQ(laid.pages[0].height, c.pageHeight) << c.size;
        EXPECT_DOUBLE_EQ(laid.pages[0].blocks[0].width, c.contentWidth) << c.size;
    }
}

// "first" and "second" share order 1 and must keep their template order, so the sort has to be
// stable. "zeroth" stands last in the list and still comes out on top.
TEST_F(DocumentLayoutTest, OrderVisibilityAndBackground) {
    auto hidden = spacerOf(10, "hidden");
    hidden.visible = false;
    auto first = spacerOf(10, "first");
    first.order = 1;
    auto second = spacerOf(10, "second");
    second.order = 1;
    auto zeroth = spacerOf(10, "zeroth");
    zeroth.order = 0;
    document.layout.blocks = {first, hidden, second, zeroth};
    document.layout.pageBackgroundColor = "#f8f8f8";
    auto laid = layoutDocument(document);
    ASSERT_EQ(laid.pages[0].blocks.size(), 3u);
    EXPECT_EQ(laid.pages[0].blocks[0].id, "zeroth");
    EXPECT_EQ(laid.pages[0].blocks[1].id, "first");
    EXPECT_EQ(laid.pages[0].blocks[2].id, "second");
    EXPECT_EQ(laid.pageBackgroundColor, "#f8f8f8");

    // With no visible block left the run still gives one page, so that the header zone has
    // somewhere to print.
    for (auto& block : document.layout.blocks) block.visible = false;
    document.layout.headerZone = ZonePanelConfig{30, std::string("#eeeeee"), std::nullopt};
    auto empty = layoutDocument(document);
    ASSERT_EQ(empty.pages.size(), 1u);
    EXPECT_TRUE(empty.pages[0].blocks.empty());
    ASSERT_TRUE(empty.pages[0].headerZone);
    EXPECT_EQ(empty.pages[0].headerZone->backgroundColor, "#eeeeee");
}

// Sub-blocks stack from y 0 at the top of the zone, with only the spacingAfter of the one above
// between them: the second starts at the first one's height + 8, not + 58.
TEST_F(DocumentLayoutTest, ZonesStackTheirSubBlocksPerPage) {
    auto a = textBlock("", "Kop");
    // A sub-block without an id is named after its zone and type. Both text blocks therefore get
    // the same id below and can be told apart by index only.
    a.id.reset();
    a.spacingAfter = 8;
    auto b = textBlock("", "Tweede");
    b.id.reset();
    b.spacingBefore = 50;  // not applied inside a zone
    auto hidden = textBlock("hidden", "Niet");
    hidden.visible = false;
    auto image = makeBlock(BlockType::imageBlock, "zone-image");
    image.imageUrl = "/api/uploads/logo.png";
    document.layout.headerZone = ZonePanelConfig{10, std::nullopt, std::vector<BlockConfig>{a, hidden, b, image}};
    // 900 points do not fit in the 841.89 - 2 * 40 = 761.89 between the margins, which forces the
    // second page that the continuation checks need.
    document.layout.blocks = {spacerOf(900, "big"), spacerOf(10, "next")};
    auto laid = layoutDocument(document);
    ASSERT_EQ(laid.pages.size(), 2u);
    const auto& zone = *laid.pages[0].headerZone;
    ASSERT_EQ(zone.subBlocks.size(), 3u);
    EXPECT_EQ(zone.subBlocks[0].id, "zone-header-textBlock");
    EXPECT_EQ(zone.subBlocks[1].id, "zone-header-textBlock");
    EXPECT_EQ(zone.subBlocks[0].y, 0);
    EXPECT_DOUBLE_EQ(zone.subBlocks[1].y, zone.subBlocks[0].height + 8);
    EXPECT_EQ(zone.subBlocks[0].x, 40);
    EXPECT_EQ(zone.subBlocks[0].contentRuns->front().x, 40);
    EXPECT_GT(zone.subBlocks[2].y + zone.subBlocks[2].height, zone.height);  // reaches past the panel
    // The image block keeps its place in the stack, but the laid-out zone carries no imageUrl for
    // it.
    EXPECT_FALSE(zone.subBlocks[2].imageUrl);
    EXPECT_FALSE(laid.pages[1].headerZone);  // no continuation flag

    // With the flag on and no headerContinuation set, later pages repeat the ordinary header zone,
    // again without its hidden sub-block.
    document.layout.headerContinuationEnabled = true;
    EXPECT_EQ(layoutDocument(document).pages[1].headerZone->subBlocks.size(), 3u);
    // A continuation panel of its own replaces the header zone from the second page on; the first
    // page keeps its height of 10.
    document.layout.headerContinuation = ZonePanelConfig{20, std::nullopt, std::nullopt};
    auto continued = layoutDocument(document);
    EXPECT_EQ(continued.pages[1].headerZone->height, 20);
    EXPECT_EQ(continued.pages[0].headerZone->height, 10);
}

// The run starts at x 500 and is 10 wide, so its right edge is 510 and its centre 505. Once the
// marker bytes have become "2" the text is measured anew, and x moves so that the edge or centre
// named by the alignment stays where it was.
TEST(PageNumberRun, ReanchorsChangedRuns) {
    testing::useTestFonts();
    TextRun run{"Pagina \xEE\x80\x81", 500, 10, 10, 9, "Helvetica", {}, {}, {}, {}};
    const double fresh = measureTextPiece("Pagina 2", 9, 0, "Helvetica", 400, "normal");
    auto right = applyPageNumbersToRun(run, 2, 3, "right");
    EXPECT_EQ(right.text, "Pagina 2");
    EXPECT_DOUBLE_EQ(right.width, fresh);
    EXPECT_DOUBLE_EQ(right.x + right.width, 510);
    auto centred = applyPageNumbersToRun(run, 2, 3, "center");
    EXPECT_DOUBLE_EQ(centred.x + centred.width / 2, 505);
    EXPECT_EQ(applyPageNumbersToRun(run, 2, 3, "left").x, 500);

    // The made-up width of 10 survives, which shows that a run without a marker is neither
    // measured again nor moved.
    TextRun plain{"Geen nummer", 500, 10, 10, 9, "Helvetica", {}, {}, {}, {}};
    auto same = applyPageNumbersToRun(plain, 2, 3, "right");
    EXPECT_EQ(same.x, 500);
    EXPECT_EQ(same.width, 10);

    // This marker ends in 82 instead of 81 and stands for the page total, so page 1 of 12 gives
    // "12".
    TextRun count{"\xEE\x80\x82", 500, 10, 10, 9, "Helvetica", {}, {}, {}, {}};
    EXPECT_EQ(applyPageNumbersToRun(count, 1, 12, "left").text, "12");
    EXPECT_DOUBLE_EQ(applyPageNumbersToRun(count, 1, 12, "left").width,
                     measureTextPiece("12", 9, 0, "Helvetica", 400, "normal"));

    // Letter spacing stays in the new width, so a right edge stays put.
    const double spacing = 0.2;
    auto spaced = applyPageNumbersToRun(run, 2, 3, "right", spacing);
    EXPECT_DOUBLE_EQ(spaced.width, measureTextPiece("Pagina 2", 9, spacing, "Helvetica", 400, "normal"));
    EXPECT_DOUBLE_EQ(spaced.x + spaced.width, 510);
}

TEST_F(DocumentLayoutTest, PageNumbersFillBlocksZonesAndCells) {
    auto number = textBlock("nr", "{{paginanummer}} / {{totaalpaginas}}", "right");
    // The spacing has to reach the second measurement as well, or the width and right edge checked
    // below would not agree with the drawn text.
    number.letterSpacing = 0.1;
    auto zoneNumber = textBlock("", "Pagina {{paginanummer}}");
    zoneNumber.id.reset();  // known as zone-footer-textBlock
    auto lender = textBlock("zone-footer-textBlock", "", "center");  // invisible, but lends its alignment
    lender.visible = false;
    document.layout.footerZone = ZonePanelConfig{30, std::nullopt, std::vector<BlockConfig>{zoneNumber}};
    document.layout.footerContinuationEnabled = true;
    // The tall spacer stretches the document to three pages, so "1 / 3" can tell the page number
    // from the total.
    document.layout.blocks = {number, lender, spacerOf(1700, "tall"), spacerOf(10, "after")};
    auto laid = layoutDocument(document);
    ASSERT_EQ(laid.pages.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& page = laid.pages[i];
        const auto& zoneRun = page.footerZone->subBlocks.at(0).contentRuns->front();
        EXPECT_EQ(zoneRun.text, "Pagina " + std::to_string(i + 1));
        // "nr" is looked up on the first page alone; the footer zone, with its continuation on, is
        // checked on all three.
        if (i == 0) {
            const auto& run = find(page, "nr")->contentRuns->front();
            EXPECT_EQ(run.text, "1 / 3");
            EXPECT_NEAR(run.x + run.width, 40 + 515.28, 1e-9);  // right edge of the content width
            EXPECT_DOUBLE_EQ(run.width, measureTextPiece("1 / 3", 9, 0.1, "Helvetica", 400, "normal"));
        }
    }
    // The zone block takes "center" from the invisible template block: its centre stays.
    auto marker = layoutZone(document.layout.footerZone.value(), "footer", 40, 515.28, document);
    // Calling layoutZone directly gives the zone with its marker still in the text, so this is the
    // position before numbering. With the block's own "left" alignment the x would stay and the
    // centre would shift with the new width.
    const auto& before = marker.subBlocks[0].contentRuns->front();
    const auto& after = laid.pages[0].footerZone->subBlocks[0].contentRuns->front();
    EXPECT_NEAR(after.x + after.width / 2, before.x + before.width / 2, 1e-9);
}

// Row 0 is the table's header, so the invoice line is row 1. Its text is replaced in place and x
// stays at the left margin of 40.
TEST_F(DocumentLayoutTest, TableCellsGetPageNumbersWithoutMoving) {
    document.content.lineItems = {testing::makeLine("a", "Blad {{paginanummer}} van {{totaalpaginas}}", 100, 100)};
    document.layout.blocks = {makeBlock(BlockType::lineItemsBlock, "lines")};
    auto laid = layoutDocument(document);
    const auto& cell = find(laid.pages[0], "lines")->rows->at(1).cells[0];
    EXPECT_EQ(cell.text, "Blad 1 van 1");
    EXPECT_EQ(cell.x, 40);
}

// A long invoice on the built-in template: every page repeats the header row,
// every total is on the last page, page numbers read "n / total".
class LongInvoiceTest : public DocumentLayoutTest, public ::testing::WithParamInterface<std::tuple<bool, std::string>> {};

TEST_P(LongInvoiceTest, PaginatesWithHeaderRowsAndTotalsOnTheLastPage) {
    const auto [twoColumns, locale] = GetParam();
    document.locale = locale;
    document.content.lineItems = testing::numberedLines(120);
    document.layout.twoColumnEnabled = twoColumns;
    // Two-column mode puts the customer and the document details side by side; the other blocks
    // keep the column setting they have.
    if (twoColumns) {
        for (auto& block : document.layout.blocks) {
            if (block.type == BlockType::customerBlock) block.column = "left";
            if (block.type == BlockType::documentMetaBlock) block.column = "right";
        }
    }
    document.layout.footerZone =
        ZonePanelConfig{24, std::nullopt, std::vector<BlockConfig>{textBlock("pagenr", "{{paginanummer}} / {{totaalpaginas}}", "right")}};
    document.layout.footerContinuationEnabled = true;
    auto laid = layoutDocument(document);
    ASSERT_GE(laid.pages.size(), 3u);
    const bool dutch = locale.starts_with("nl");
    std::size_t bodyRows = 0;
    for (std::size_t i = 0; i < laid.pages.size(); ++i) {
        const auto& page = laid.pages[i];
        EXPECT_EQ(page.pageIndex, int(i));
        // Each part of a table that is cut over pages keeps the table's id, so this finds the part
        // on the current page.
        const auto* lines = find(page, "lines");
        ASSERT_TRUE(lines) << "page " << i;
        EXPECT_EQ(lines->rows->front().lineItemId, "__header__");
        EXPECT_EQ(lines->rows->front().cells[0].text, dutch ? "Omschrijving" : "Description");
        // Leaves out the repeated header row. The sum must come to 120 at the end, so a lost row
        // or one printed twice shows up.
        bodyRows += lines->rows->size() - 1;
        for (const auto& block : page.blocks) {
            // Other blocks must end above the bottom margin, at 801.89; the "footer" block is
            // exempt from that limit.
            if (block.id != "footer") {
                EXPECT_LE(block.y + block.height, 841.89 - 40 + 1e-6) << block.id;
            }
        }
        EXPECT_TRUE(find(page, "footer")) << "footer on page " << i;
        const auto& number = page.footerZone->subBlocks[0].contentRuns->front();
        EXPECT_EQ(number.text, std::to_string(i + 1) + " / " + std::to_string(laid.pages.size()));
        EXPECT_NEAR(number.x + number.width, 40 + 515.28, 1e-6);
    }
    EXPECT_EQ(bodyRows, 120u);
    const auto& last = laid.pages.back();
    // The totals may not show up on the first page, where the table is still running.
    for (const char* id : {"subtotal", "vat", "totals"}) {
        ASSERT_TRUE(find(last, id)) << id;
        EXPECT_FALSE(find(laid.pages.front(), id)) << id;
    }
    const auto& total = find(last, "totals")->contentRuns->back().text;
    // Line i: (1 + i/100) hours at 75 euros, VAT 21 % rounded per line.
    std::int64_t totalCents = 0;
    for (std::int64_t i = 1; i <= 120; ++i) {
        std::int64_t excl = (100 + i) * 75;
        totalCents += excl + (excl * 21 + 50) / 100;
    }
    EXPECT_EQ(total, std::string(dutch ? "Totaal  " : "Total  ") + formatMoney(totalCents, locale, "EUR"));
    EXPECT_TRUE(find(laid.pages.front(), "org"));
    EXPECT_FALSE(find(laid.pages[1], "org"));
}

// A line whose description is longer than a page: its row is cut at line
// boundaries, starts on the first page (which is not left empty below the
// title) and no part of it runs over the footer or the bottom margin.
TEST_F(DocumentLayoutTest, ARowTallerThanAPageIsCutAtItsLinesAndKeepsAboveTheFooter) {
    // The sentence is 45 characters long, so the loop stops at 112 copies or 5040 characters.
    std::string description;
    while (description.size() < 5000) description += "Ontwerp en bouw van de webwinkel, fase twee. ";
    document.content.lineItems = {testing::makeLine("long", description, 100, 7500),
                                  testing::makeLine("after", "Hosting", 100, 1000)};
    for (const bool twoColumns : {false, true}) {
        SCOPED_TRACE(twoColumns ? "two columns" : "one column");
        document.layout.twoColumnEnabled = twoColumns;
        auto laid = layoutDocument(document);
        ASSERT_GE(laid.pages.size(), 2u);
        const auto* first = find(laid.pages.front(), "lines");
        ASSERT_TRUE(first) << "the table starts on the first page";
        ASSERT_GE(first->rows->size(), 2u);
        EXPECT_EQ((*first->rows)[1].lineItemId, "long");
        // Wrapping puts line breaks into the text, so the printed pieces are not compared with the
        // description directly. Each sentence has one capital O, so counting those gives 112 on
        // both sides if nothing is lost or repeated.
        std::string printed;
        std::size_t pagesWithTheLine = 0;
        for (const auto& page : laid.pages) {
            // The lowest allowed edge is the bottom margin, or the top of the footer block where
            // that lies higher.
            double footerTop = page.height - 40;
            for (const auto& block : page.blocks)
                if (block.id == "footer") footerTop = std::min(footerTop, block.y);
            const auto* lines = find(page, "lines");
            if (!lines) continue;
            EXPECT_LE(lines->y + lines->height, footerTop + 1e-6) << "page " << page.pageIndex;
            for (const auto& row : *lines->rows) {
                if (row.lineItemId != "long") continue;
                ++pagesWithTheLine;
                // Pieces are cut between lines, so a line break joins them again.
                if (!printed.empty()) printed += '\n';
                printed += row.cells.front().text;
            }
        }
        EXPECT_GE(pagesWithTheLine, 2u);
        // The cut loses no line and repeats none.
        EXPECT_EQ(std::count(printed.begin(), printed.end(), 'O'),
                  std::count(description.begin(), description.end(), 'O'));
    }
}

INSTANTIATE_TEST_SUITE_P(OneAndTwoColumns, LongInvoiceTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Values("nl-NL", "en")),
                         [](const auto& info) {
                             // GoogleTest does not accept a hyphen in a test name, so "nl-NL" is
                             // written as nl_NL, as in TwoColumns_nl_NL.
                             return std::string(std::get<0>(info.param) ? "TwoColumns_" : "OneColumn_") +
                                    (std::get<1>(info.param) == "en" ? "en" : "nl_NL");
                         });

}  // namespace
}  // namespace brevanto
