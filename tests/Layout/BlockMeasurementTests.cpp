// Measuring template blocks, the line-items table and the amount blocks with
// the fixed test fonts and the built-in template's typography.
#include <gtest/gtest.h>

#include "Layout/BlockMeasurement.hpp"
#include "Layout/TextWrapping.hpp"
#include "LayoutFixtures.hpp"
#include "LayoutTestFonts.hpp"

namespace brevanto {
namespace {

using testing::documentWith;
using testing::makeBlock;
using testing::makeLine;

// Tests here build a block with makeBlock, pass it to measureBlock with the document and a content
// width, and check the height, runs, rows or children that come back. GoogleTest creates a new
// fixture object for each test, so changes to document never reach another test. Within one test
// they do add up, and a measurement reflects the locale, content and layout set at that moment, so
// the order of statements matters. The two derived fixtures wrap the same call at a width of 515
// for the line-items table and the amount blocks.
class BlockMeasurementTest : public ::testing::Test {
protected:
    // Text widths and wrapping depend on the font metrics, so the test fonts have to be in place
    // before the first measurement.
    void SetUp() override { testing::useTestFonts(); }
    InvoiceDocument document = documentWith({});

    // Absent contentRuns and an empty list both give an empty vector here. Tests for which that
    // difference matters look at contentRuns themselves.
    std::vector<std::string> texts(const MeasuredBlock& block) const {
        std::vector<std::string> out;
        if (block.contentRuns)
            for (const auto& run : *block.contentRuns) out.push_back(run.text);
        return out;
    }
};

TEST_F(BlockMeasurementTest, IdentityAndLanguageOfBuiltInTexts) {
    // Without an id of its own a block is named after its type; a configured id is used unchanged.
    EXPECT_EQ(measureBlock(makeBlock(BlockType::dividerBlock), document, 500).id, "block-dividerBlock");
    EXPECT_EQ(measureBlock(makeBlock(BlockType::dividerBlock, "d1"), document, 500).id, "d1");
    // The title has to be absent for the locale to pick the built-in one.
    document.content.title.reset();
    // The language part decides, whatever its case or region: "nl-BE" and "NL" are Dutch. Other
    // languages, and an empty locale, get the English title.
    for (auto [locale, title] : std::vector<std::pair<std::string, std::string>>{
             {"nl-BE", "Factuur"}, {"NL", "Factuur"}, {"nl", "Factuur"}, {"en", "Invoice"}, {"de-DE", "Invoice"},
             {"", "Invoice"}}) {
        document.locale = locale;
        EXPECT_EQ(texts(measureBlock(makeBlock(BlockType::titleBlock), document, 500)),
                  std::vector<std::string>{title})
            << locale;
    }
    // An empty title still counts as present, so no built-in title replaces it and one run with
    // empty text remains.
    document.content.title = "";
    auto empty = measureBlock(makeBlock(BlockType::titleBlock), document, 500);
    EXPECT_EQ(texts(empty), std::vector<std::string>{""});
}

TEST_F(BlockMeasurementTest, TemplateTextsUseTheDefaultTextOrTheirContent) {
    auto organization = measureBlock(makeBlock(BlockType::organizationBlock), document, 500);
    auto lines = texts(organization);
    // ASSERT stops the test here if lines are missing, before the indexes below could read past
    // the end.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "Studio Voorbeeld B.V.");
    EXPECT_EQ(lines[5], "KVK: 12345678");
    EXPECT_EQ(lines[6], "BTW-ID: NL001234567B01");
    // Small print size with the body line height, paddings included.
    auto padded = makeBlock(BlockType::organizationBlock);
    padded.paddingTop = 3;
    padded.paddingBottom = 5;
    // Nine lines of 7 * 1.4 = 9.8 make 88.2, and the paddings of 3 and 5 bring the block to 96.2.
    EXPECT_DOUBLE_EQ(measureBlock(padded, document, 500).height, 3 + 5 + 9 * 7 * 1.4);

    document.locale = "en";
    EXPECT_EQ(texts(measureBlock(makeBlock(BlockType::organizationBlock), document, 500))[5], "CoC: 12345678");

    auto blank = makeBlock(BlockType::organizationBlock);
    // Empty content is a choice of its own and does not bring back the built-in text. The block
    // takes no height, yet its run list is present and empty.
    blank.content = "";
    auto measuredBlank = measureBlock(blank, document, 500);
    EXPECT_EQ(measuredBlank.height, 0);
    ASSERT_TRUE(measuredBlank.contentRuns);
    EXPECT_TRUE(measuredBlank.contentRuns->empty());
}

TEST_F(BlockMeasurementTest, ContentTextsAndTheirEmptyCases) {
    auto intro = makeBlock(BlockType::introBlock);
    // The paddings are set to show that they vanish too: without an intro text the height is 0,
    // not 20.
    intro.paddingTop = intro.paddingBottom = 10;
    document.content.introText.reset();
    EXPECT_EQ(measureBlock(intro, document, 500).height, 0);

    document.content.footerText = "Dank";
    auto footer = measureBlock(makeBlock(BlockType::footerBlock, std::nullopt, "left"), document, 500);
    ASSERT_EQ(footer.contentRuns->size(), 1u);
    const auto& run = footer.contentRuns->front();
    // The x follows from the 500 width alone, so a run 20 wide would start at 240. The configured
    // "left" does not move it, though the measured block still reports that alignment.
    EXPECT_NEAR(run.x, (500 - run.width) / 2, 1e-9);  // always centred
    EXPECT_EQ(footer.alignment, "left");
    EXPECT_EQ(run.fontSize, 7);

    auto text = makeBlock(BlockType::textBlock);
    text.paddingTop = 2;
    text.paddingBottom = 3;
    // Content that was never set is not the same as content that comes out empty. Here the block
    // keeps a height of 60 plus its paddings of 2 and 3, and has no run list.
    auto noContent = measureBlock(text, document, 500);
    EXPECT_EQ(noContent.height, 65);
    EXPECT_FALSE(noContent.contentRuns);
    // Content is present this time but has no text left once its variable is filled in, so the
    // height drops to 0, paddings included, and the run list exists but is empty.
    text.content = "{{klant.kvk}}";  // resolves to nothing
    auto resolvedEmpty = measureBlock(text, document, 500);
    EXPECT_EQ(resolvedEmpty.height, 0);
    ASSERT_TRUE(resolvedEmpty.contentRuns);
    EXPECT_TRUE(resolvedEmpty.contentRuns->empty());
}

TEST_F(BlockMeasurementTest, FixedHeightKinds) {
    auto image = makeBlock(BlockType::imageBlock, std::nullopt, "right");
    // With no maximum height set, the image takes 60, and the top padding makes it 64. With a
    // maximum of 30 the same padding gives 34.
    image.paddingTop = 4;
    image.imageUrl = "/logo.png";
    auto measuredImage = measureBlock(image, document, 500);
    EXPECT_EQ(measuredImage.height, 64);
    // The block's alignment comes back as the image position.
    EXPECT_EQ(measuredImage.imagePosition, "right");
    EXPECT_EQ(measuredImage.imageUrl, "/logo.png");
    image.imageMaxHeight = 30;
    EXPECT_EQ(measureBlock(image, document, 500).height, 34);

    EXPECT_EQ(measureBlock(makeBlock(BlockType::spacerBlock, std::nullopt, "left", 20), document, 500).height, 20);
    EXPECT_EQ(measureBlock(makeBlock(BlockType::dividerBlock), document, 500).height, 4);
}

TEST_F(BlockMeasurementTest, ColumnsBlockChildrenAndHeight) {
    auto columns = makeBlock(BlockType::columnsBlock);
    columns.paddingTop = 5;
    columns.paddingBottom = 7;
    // Without children the columns block still takes 24 between its paddings, 36 in total, and
    // children stays absent instead of being an empty list.
    EXPECT_EQ(measureBlock(columns, document, 500).height, 5 + 24 + 7);
    EXPECT_FALSE(measureBlock(columns, document, 500).children);

    auto left = testing::spacerOf(100, "left-child");
    // The spacing after the child counts towards the column height: 100 + 8 = 108, or 120 with the
    // block's paddings.
    left.spacingAfter = 8;
    // At 300 high this second child would dominate the height if it were measured. The expected
    // 108 and the single child show that the column takes just its first block.
    auto ignored = testing::spacerOf(300, "second");
    columns.columnsLeft = std::vector<BlockConfig>{left, ignored};
    // The ratio is capped at 0.8. Of the 512 width 12 goes to the gap, so the left child gets 0.8
    // * 500 = 400 instead of the 475 that 0.95 would give.
    columns.columnsRatio = 0.95;
    auto measuredColumns = measureBlock(columns, document, 512);
    EXPECT_EQ(measuredColumns.height, 5 + 108 + 7);
    ASSERT_EQ(measuredColumns.children->size(), 1u);
    const auto& child = measuredColumns.children->front();
    EXPECT_EQ(child.id, "left-child");
    EXPECT_DOUBLE_EQ(child.width, 0.8 * (512 - 12));
    // The child's y is counted from the top of the columns block, so it equals the top padding.
    EXPECT_EQ(child.y, 5);

    // Hiding the first child does not move the second one up; the block falls back to the height
    // it has without children.
    columns.columnsLeft->front().visible = false;
    EXPECT_EQ(measureBlock(columns, document, 512).height, 5 + 24 + 7);
}

TEST_F(BlockMeasurementTest, RunsTakeTheBlockColourWeightStyleAndLetterSpacing) {
    auto plain = measureBlock(makeBlock(BlockType::titleBlock), document, 500);
    const auto& run = plain.contentRuns->front();
    EXPECT_EQ(run.color, "#101114");
    // Weight and style stay unset on a run unless the block sets them, while the colour is filled
    // in even when the block has none.
    EXPECT_FALSE(run.fontWeight);
    EXPECT_FALSE(run.fontStyle);
    EXPECT_EQ(plain.blockColor, "#101114");

    auto styled = makeBlock(BlockType::titleBlock);
    styled.color = "#ff0000";
    styled.fontWeight = FontWeight{700};
    styled.fontStyle = "italic";
    styled.letterSpacing = 0.1;
    auto measuredStyled = measureBlock(styled, document, 500);
    const auto& styledRun = measuredStyled.contentRuns->front();
    EXPECT_EQ(styledRun.color, "#ff0000");
    EXPECT_EQ(styledRun.fontWeight, 700);
    EXPECT_EQ(styledRun.fontStyle, "italic");
    EXPECT_EQ(measuredStyled.letterSpacingEm, 0.1);
    // The width without letter spacing is measured separately, so that the next check isolates the
    // spacing: 0.1 em at size 20 is 2 per character, or 14 for the seven characters of "Factuur".
    double glyphs = measureTextPiece("Factuur", 20, 0, "Helvetica", 700, "italic");
    EXPECT_NEAR(styledRun.width, glyphs + 20 * 0.1 * 7, 1e-9);
}

// ---- Line-items table ----

class LineItemsTableTest : public BlockMeasurementTest {
protected:
    // The document is read at the time of the call, so a test can change the table settings and
    // call table() again to see their effect.
    MeasuredBlock table(const BlockConfig& block = makeBlock(BlockType::lineItemsBlock)) {
        return measureBlock(block, document, 515);
    }
    static std::vector<std::string> cellTexts(const LayoutTableRow& row) {
        std::vector<std::string> out;
        for (const auto& cell : row.cells) out.push_back(cell.text);
        return out;
    }
};

TEST_F(LineItemsTableTest, ColumnsWidthsAndLabels) {
    auto& t = document.layout.table;
    t.showQuantityColumn = false;
    t.showRateColumn = true;
    t.showLineTotalColumn = true;
    // Clearing the configured widths brings in the defaults of 65 for the rate and 80 for the
    // amount. The description takes what is left, 515 - 65 - 80 = 370.
    t.columnWidths.clear();
    auto measured = table();
    const auto& header = measured.rows->front();
    EXPECT_TRUE(header.isHeader);
    EXPECT_EQ(header.lineItemId, "__header__");
    EXPECT_EQ(cellTexts(header), (std::vector<std::string>{"Omschrijving", "Tarief", "Bedrag"}));
    EXPECT_EQ(header.cells[1].width, 65);
    EXPECT_EQ(header.cells[2].width, 80);
    EXPECT_EQ(header.cells[0].width, 515 - 65 - 80);
    // The last column ends at the right edge of the table, so it starts at 435.
    EXPECT_EQ(header.cells[2].x, 515 - 80);
    EXPECT_EQ(header.cells[2].alignment, "right");

    t.showQuantityColumn = true;
    // A configured width is not taken literally in each case: the quantity column gets its 40, but
    // the rate column comes out at 80 although 70 is asked for.
    t.columnWidths = {{"rate", 70}, {"qty", 40}};
    document.locale = "en";
    auto widened = table();
    EXPECT_EQ(cellTexts(widened.rows->front()), (std::vector<std::string>{"Description", "Qty", "Rate", "Amount"}));
    EXPECT_EQ(widened.rows->front().cells[1].width, 40);
    EXPECT_EQ(widened.rows->front().cells[2].width, 80);

    auto hidden = makeBlock(BlockType::lineItemsBlock);
    // A column needs both switches. Turning off "bedrag" hides the amount although the table shows
    // it, and "aantal" set to true cannot bring back the quantity column that the table turns off
    // below.
    hidden.visibleFields = std::map<std::string, bool>{{"bedrag", false}, {"aantal", true}};
    t.showQuantityColumn = false;
    EXPECT_EQ(cellTexts(table(hidden).rows->front()), (std::vector<std::string>{"Description", "Rate"}));
}

TEST_F(LineItemsTableTest, CellTextsAndRowHeights) {
    document.layout.table.showQuantityColumn = true;
    auto zeroQuantity = makeLine("a", "Nul stuks", 250, 1000);
    zeroQuantity.quantityHundredths = 0;
    document.content.lineItems = {zeroQuantity, makeLine("b", "Uren", 250, 12550), makeLine("c", "Vast", 100, 0)};
    auto measured = table();
    // The header takes index 0, so the three lines sit at 1 to 3.
    ASSERT_EQ(measured.rows->size(), 4u);
    // A present quantity of 0 shows an empty cell; it does not fall back to hours.
    EXPECT_EQ(cellTexts((*measured.rows)[1])[1], "");
    // A quantity of 2,50 times 125,50 gives 313,75. The literals are split after \xA0, the end of
    // a no-break space in UTF-8, because a hex escape would otherwise take the digits that follow
    // as part of itself.
    EXPECT_EQ(cellTexts((*measured.rows)[2]), (std::vector<std::string>{"Uren", "2,50", "€\xC2\xA0" "125,50", "€\xC2\xA0" "313,75"}));
    EXPECT_EQ(cellTexts((*measured.rows)[3])[2], "");  // no rate for 0 cents
    // One text line is 11.7 high, so a row with its 10 of padding is 21.7. The row at index 2
    // starts at 43.4, and four rows make 86.8.
    const double lh = 9 * 1.3;
    EXPECT_DOUBLE_EQ((*measured.rows)[0].height, 10 + lh);
    EXPECT_DOUBLE_EQ((*measured.rows)[2].y, 2 * (10 + lh));
    EXPECT_DOUBLE_EQ(measured.height, 4 * (10 + lh));
    // A table delivers its text through the cells of its rows and has no run list.
    EXPECT_FALSE(measured.contentRuns);
}

TEST_F(LineItemsTableTest, HeaderStyleBordersAndZebra) {
    auto& t = document.layout.table;
    document.content.lineItems = testing::numberedLines(3);
    t.headerStyle = "background";
    auto background = table();
    // The background style fills the header and draws no line under it.
    EXPECT_EQ(background.rows->front().backgroundColor, "#f0f0f0");
    EXPECT_FALSE(background.rows->front().borderBottom);

    t.headerStyle = "underline";
    // An explicit false removes the line even from the underline style; with the setting absent,
    // as after the reset, the style draws it.
    t.headerBorderBottom = false;
    EXPECT_FALSE(table().rows->front().borderBottom);
    t.headerBorderBottom.reset();
    // The row has to be copied, since the measured table is a temporary that is gone after this
    // statement.
    auto underlined = table().rows->front();
    ASSERT_TRUE(underlined.borderBottom);
    EXPECT_EQ(underlined.borderBottom->color, "#E4E6EA");
    EXPECT_EQ(underlined.borderBottom->weight, 0.5);
    EXPECT_FALSE(underlined.backgroundColor);

    // A solid table border puts a line under each row but the last, so it separates lines and does
    // not close the table.
    t.tableBorderStyle = "solid";
    auto separated = table();
    EXPECT_TRUE((*separated.rows)[1].borderBottom);
    EXPECT_TRUE((*separated.rows)[2].borderBottom);
    EXPECT_FALSE((*separated.rows)[3].borderBottom);  // the last line row
    // The row separator setting overrides the table border style, which is still "solid" here.
    t.rowSeparator = "none";
    EXPECT_FALSE((*table().rows)[1].borderBottom);

    t.zebraRows = true;
    auto striped = table();
    // Stripes start at the second line: index 1 stays plain and index 2 is filled.
    EXPECT_FALSE((*striped.rows)[1].backgroundColor);
    EXPECT_EQ((*striped.rows)[2].backgroundColor, "#f9f9f9");
    // An explicit zebra setting wins over zebraRows, which is still true.
    t.zebra = false;
    EXPECT_FALSE((*table().rows)[2].backgroundColor);
}

TEST_F(LineItemsTableTest, SectionFilterAndSectionRow) {
    document.content.lineItems = {makeLine("a", "Een", 100, 100, std::nullopt, "A"),
                                  makeLine("b", "Twee", 100, 100, std::nullopt, "B"),
                                  makeLine("c", "Drie", 100, 100, std::nullopt, "A ")};
    auto block = makeBlock(BlockType::lineItemsBlock);
    // A filter of spaces counts as no filter.
    block.sectionFilter = "  ";
    EXPECT_EQ(table(block).rows->size(), 4u);  // header and every line, no section row

    // Both sides are compared without surrounding spaces, so "A" also selects the line in "A ".
    // The count is four again, but now made up of the section row, the header and two lines.
    block.sectionFilter = "A";
    auto filtered = table(block);
    ASSERT_EQ(filtered.rows->size(), 4u);
    const auto& section = filtered.rows->front();
    EXPECT_EQ(section.lineItemId, "__section__");
    EXPECT_EQ(section.isSectionHeader, true);
    EXPECT_EQ(cellTexts(section), std::vector<std::string>{"A"});
    EXPECT_DOUBLE_EQ(section.height, 10 + 9 * 1.3 * 1.2);
    EXPECT_DOUBLE_EQ((*filtered.rows)[1].y, section.height);
    EXPECT_EQ((*filtered.rows)[2].lineItemId, "a");
    EXPECT_EQ((*filtered.rows)[3].lineItemId, "c");
}

TEST_F(LineItemsTableTest, LimitedDescriptionsAndRowsPerPage) {
    auto& t = document.layout.table;
    t.allowWrappedDescriptions = false;
    // The limit applies to the height alone: two lines give 10 + 23.4 = 33.4, while the cell keeps
    // its full text.
    t.maxDescriptionLines = 2;
    std::string longText;
    for (int i = 0; i < 60; ++i) longText += "omschrijving ";
    document.content.lineItems = {makeLine("a", longText, 100, 100)};
    auto measured = table();
    const auto& row = (*measured.rows)[1];
    EXPECT_DOUBLE_EQ(row.height, 10 + 2 * 9 * 1.3);
    EXPECT_EQ(row.cells[0].text, longText);

    // Once wrapping is allowed, the maximum of 2 no longer caps the row. It grows beyond three
    // lines, 45.1, and the cell text holds the line breaks.
    t.allowWrappedDescriptions = true;
    auto wrapped = (*table().rows)[1];
    EXPECT_GT(wrapped.height, 10 + 3 * 9 * 1.3);
    EXPECT_NE(wrapped.cells[0].text.find('\n'), std::string::npos);

    // Zero means no limit, so the measured table carries no value at all. A positive number is
    // passed on unchanged.
    t.rowsPerPage = 0;
    EXPECT_FALSE(table().rowsPerPage);
    t.rowsPerPage = 3;
    EXPECT_EQ(table().rowsPerPage, 3);
}

// ---- Subtotal, VAT and totals ----

class AmountBlocksTest : public BlockMeasurementTest {
protected:
    // When a custom block is given, type is ignored and the block's own type decides what is
    // measured.
    std::vector<std::string> measure(BlockType type, const BlockConfig* custom = nullptr) {
        BlockConfig block = custom ? *custom : makeBlock(type, std::nullopt, "right");
        return texts(measureBlock(block, document, 515));
    }
};

TEST_F(AmountBlocksTest, OneAndTwoTreatments) {
    document.content.lineItems = {makeLine("a", "A", 100, 10000)};
    // With a single VAT treatment the subtotal label needs no rate; a second treatment splits the
    // subtotal and adds one to each label.
    EXPECT_EQ(measure(BlockType::subtotalBlock), std::vector<std::string>{"Subtotaal  €\xC2\xA0" "100,00"});
    document.content.lineItems.push_back(makeLine("b", "B", 100, 5000, "nl_9"));
    EXPECT_EQ(measure(BlockType::subtotalBlock),
              (std::vector<std::string>{"Subtotaal 21%  €\xC2\xA0" "100,00", "Subtotaal 9%  €\xC2\xA0" "50,00"}));
    EXPECT_EQ(measure(BlockType::vatBlock), (std::vector<std::string>{"BTW 21%  €\xC2\xA0" "21,00", "BTW 9%  €\xC2\xA0" "4,50"}));
    // The totals block does not split by treatment: 100 + 50 = 150 before VAT, 21,00 + 4,50 =
    // 25,50 of VAT, and 175,50 together.
    EXPECT_EQ(measure(BlockType::totalsBlock),
              (std::vector<std::string>{"Subtotaal  €\xC2\xA0" "150,00", "BTW 21%  €\xC2\xA0" "25,50", "Totaal  €\xC2\xA0" "175,50"}));
}

// A group is named by its rate, never by its key, from the highest rate down.
TEST_F(AmountBlocksTest, SubtotalGroupsAreNamedByTheirRateInRateOrder) {
    // The lines are entered out of order, so the expected order cannot come from the input.
    // Reverse charge comes last, after 0%.
    document.content.lineItems = {makeLine("z", "Nul", 100, 27113, "nl_0"), makeLine("e", "Eenentwintig", 100, 66250),
                                  makeLine("n", "Negen", 100, 13749, "nl_9"), makeLine("v", "Verlegd", 100, 1000, "verlegd")};
    EXPECT_EQ(measure(BlockType::subtotalBlock),
              (std::vector<std::string>{"Subtotaal 21%  €\xC2\xA0" "662,50", "Subtotaal 9%  €\xC2\xA0" "137,49",
                                        "Subtotaal 0%  €\xC2\xA0" "271,13", "Subtotaal verlegd  €\xC2\xA0" "10,00"}));
    // 21% of 662,50 is 139,125, which rounds up to the cent.
    EXPECT_EQ(measure(BlockType::vatBlock).front(), "BTW 21%  €\xC2\xA0" "139,13");
    document.locale = "en";
    // English amounts have a decimal point and no space after the euro sign, so these literals
    // need no split.
    EXPECT_EQ(measure(BlockType::subtotalBlock),
              (std::vector<std::string>{"Subtotal 21%  €662.50", "Subtotal 9%  €137.49", "Subtotal 0%  €271.13",
                                        "Subtotal reverse-charge  €10.00"}));
}

// What the law asks of a reverse-charge invoice: the customer's VAT number and
// the organisation's note, added where the template does not show them.
TEST_F(AmountBlocksTest, AReverseChargeInvoiceCarriesTheCustomersVatNumberAndTheNote) {
    const std::string note = "VAT reverse-charged (art. 196 VAT Directive)";
    document.locale = "en";
    document.content.vatTreatment = "verlegd";
    document.content.customerSnapshot = CustomerSnapshot("Brouwerij Gent BV", "Veldstraat", "1", "9000", "Gent",
                                                         "BE", "BE0123456789");
    document.content.reverseChargeNote = note;
    document.content.lineItems = {makeLine("a", "A", 100, 10000)};
    // The bar after each run keeps a search from matching across two runs.
    const auto joined = [&](const BlockConfig& block) {
        std::string all;
        for (const auto& text : texts(measureBlock(block, document, 515))) all += text + "|";
        return all;
    };
    const BlockConfig customer = makeBlock(BlockType::customerBlock);
    const BlockConfig totals = makeBlock(BlockType::totalsBlock, std::nullopt, "right");
    EXPECT_NE(joined(customer).find("VAT number: BE0123456789"), std::string::npos) << joined(customer);
    // The final "d" matters: the VAT line of this block reads "VAT reverse-charge" without it, so
    // a shorter search text would also match that label.
    EXPECT_NE(joined(totals).find("VAT reverse-charged"), std::string::npos) << joined(totals);
    // Working on a copy keeps the note in document for the checks that follow.
    InvoiceDocument withoutNote = document;
    withoutNote.content.reverseChargeNote.reset();
    EXPECT_GT(measureBlock(totals, document, 515).height, measureBlock(totals, withoutNote, 515).height)
        << "the note takes its own room";

    // A template that places them itself gets neither twice.
    BlockConfig placed = customer;
    // The block writes its own "BTW:" label, so finding "VAT number:" would mean the number had
    // been added a second time.
    placed.content = "{{klant.bedrijf}}\nBTW: {{klant.btw}}";
    EXPECT_EQ(joined(placed).find("VAT number:"), std::string::npos);
    BlockConfig text = makeBlock(BlockType::textBlock);
    text.content = note;
    // The totals block is measured by itself, yet it leaves out the note because another block of
    // the document's layout already contains it.
    document.layout.blocks.push_back(text);
    EXPECT_EQ(joined(totals).find("VAT reverse-charged"), std::string::npos);
    // The text block has to go again, or it would hide the note in the last check whatever the VAT
    // treatment.
    document.layout.blocks.pop_back();

    // Not reverse charge: nothing is added.
    document.content.vatTreatment = "nl_21";
    EXPECT_EQ(joined(customer).find("BE0123456789"), std::string::npos);
    EXPECT_EQ(joined(totals).find("VAT reverse-charged"), std::string::npos);
}

TEST_F(AmountBlocksTest, VatLabelsFollowTheTreatments) {
    document.locale = "en";
    document.content.vatTreatment = "verlegd";
    // This line names no treatment of its own and follows the document's, so no VAT is charged on
    // its 100,00.
    document.content.lineItems = {makeLine("a", "A", 100, 10000)};
    EXPECT_EQ(measure(BlockType::vatBlock), std::vector<std::string>{"VAT reverse-charge  €0.00"});
    EXPECT_EQ(measure(BlockType::totalsBlock)[1], "VAT reverse-charge  €0.00");

    document.locale = "nl-NL";
    document.content.vatTreatment.reset();
    // The line's own treatment decides the amount: 9% of 100,00 is 9,00, with no treatment set on
    // the document.
    document.content.lineItems = {makeLine("a", "A", 100, 10000, "nl_9")};
    EXPECT_EQ(measure(BlockType::vatBlock), std::vector<std::string>{"BTW 9%  €\xC2\xA0" "9,00"});
    EXPECT_EQ(measure(BlockType::totalsBlock)[1], "BTW 21%  €\xC2\xA0" "9,00");
}

TEST_F(AmountBlocksTest, HiddenFieldsEmptySelectionsAndAlignment) {
    auto totals = makeBlock(BlockType::totalsBlock, std::nullopt, "right");
    totals.paddingTop = 4;
    totals.paddingBottom = 6;
    totals.visibleFields = std::map<std::string, bool>{{"subtotaal", false}, {"btw", false}, {"totaal", false}};
    auto hidden = measureBlock(totals, document, 515);
    EXPECT_TRUE(hidden.contentRuns->empty());
    // With all three fields hidden there are no runs, but the block still keeps the height of one
    // line: 4 + 6 + 12.6 = 22.6.
    EXPECT_DOUBLE_EQ(hidden.height, 4 + 6 + 9 * 1.4);

    auto subtotal = makeBlock(BlockType::subtotalBlock, std::nullopt, "right");
    // No line is in this section. The subtotal block then shrinks to its padding, while the totals
    // block below still prints its three lines with zero amounts.
    subtotal.sectionFilter = "nergens";
    subtotal.paddingTop = 4;
    EXPECT_EQ(measureBlock(subtotal, document, 515).height, 4);
    // The hidden fields from the first part must be cleared, otherwise there would be no lines to
    // compare.
    totals.visibleFields.reset();
    totals.sectionFilter = "nergens";
    EXPECT_EQ(measure(BlockType::totalsBlock, &totals),
              (std::vector<std::string>{"Subtotaal  €\xC2\xA0" "0,00", "BTW 21%  €\xC2\xA0" "0,00", "Totaal  €\xC2\xA0" "0,00"}));

    // A right-aligned line wider than the content width starts at the padding.
    auto narrow = makeBlock(BlockType::totalsBlock, std::nullopt, "right");
    narrow.paddingLeft = 3;
    // Of the 40 available, 3 goes to the left padding. The runs are limited to the remaining 37
    // instead of starting left of the padding.
    auto squeezed = measureBlock(narrow, document, 40);
    for (const auto& run : *squeezed.contentRuns) {
        EXPECT_EQ(run.x, 3);
        EXPECT_EQ(run.width, 37);
    }
}

}  // namespace
}  // namespace brevanto
