// The preview canvas: page geometry, the redraw rule, and the interaction
// layer (hover, select, edit) with the inline text editor.
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>
#include <memory>

#include "Layout/TextWrapping.hpp"
#include "Layout/BuiltInLayout.hpp"
#include "Layout/DocumentLayout.hpp"
#include "Screens/Invoices/InvoicePreviewCanvas.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto {
namespace {

using ui::test::ScreenTest;

// A4 in points (210 by 297 mm). Block positions in these tests are in the same unit, and the
// canvas multiplies them by the page's scale to get widget pixels.
constexpr double kA4Width = 595.28;
constexpr double kA4Height = 841.89;

// Sets the id, the type and the rectangle and leaves the other fields at their defaults, so a test
// that needs a colour or text runs adds them to the result itself.
LaidOutBlock block(std::string id, BlockType type, double x, double y, double width, double height) {
    LaidOutBlock b;
    b.id = std::move(id);
    b.type = type;
    b.x = x;
    b.y = y;
    b.width = width;
    b.height = height;
    return b;
}

LaidOutPage a4(std::vector<LaidOutBlock> blocks = {}) {
    LaidOutPage page;
    page.width = kA4Width;
    page.height = kA4Height;
    page.blocks = std::move(blocks);
    return page;
}

// Leaves the document's page background colour at its default; the redraw test sets one to show
// that it counts.
LaidOutDocument documentOf(std::vector<LaidOutPage> pages) {
    LaidOutDocument document;
    document.pages = std::move(pages);
    return document;
}

// Makes a new image object on each call, so two calls give equal pixels behind different pointers.
// The redraw test uses this to replace an image without changing its address in the map.
std::shared_ptr<const LayoutImage> pixel() {
    auto image = std::make_shared<LayoutImage>();
    image->width = 1;
    image->height = 1;
    image->pixels = {0xFF336699u};
    return image;
}

TEST(CanvasGeometryTest, FollowsTheContainerWidth) {
    // The width less 32, so 600 gives 568. The result never drops below 1: 20 - 32 would be -12,
    // and a negative container width is held at 1 too.
    EXPECT_DOUBLE_EQ(CanvasGeometry::availableWidth(600), 568);
    EXPECT_DOUBLE_EQ(CanvasGeometry::availableWidth(20), 1);
    EXPECT_DOUBLE_EQ(CanvasGeometry::availableWidth(-5), 1);

    const LaidOutPage page = a4();
    // The scale is the available width over the page width: 568 / 595.28 = 0.9542. The sheet is
    // then 841.89 * 0.9542 = 803.31 high, and two sheets with a gap of 24 between them make 2 *
    // 803.31 + 24 = 1630.62.
    EXPECT_NEAR(CanvasGeometry::pageScale(page, 568), 0.9542, 1e-4);
    EXPECT_NEAR(CanvasGeometry::sheetSize(page, 568).height(), 803.31, 0.01);
    EXPECT_NEAR(CanvasGeometry::contentHeight({page, page}, 568), 1630.62, 0.01);
    EXPECT_DOUBLE_EQ(CanvasGeometry::contentHeight({}, 568), 0);

    // A page without width would make the scale a division by zero. It counts as scale 0 and takes
    // no height, and rendering it yields a null image instead of a drawing.
    LaidOutPage flat = a4();
    flat.width = 0;
    EXPECT_DOUBLE_EQ(CanvasGeometry::contentHeight({flat}, 568), 0);
    EXPECT_DOUBLE_EQ(CanvasGeometry::pageScale(flat, 568), 0);
    EXPECT_DOUBLE_EQ(CanvasGeometry::sheetSize(flat, 568).width(), 0);
    EXPECT_TRUE(renderPageImage(flat, {}, 1, std::nullopt).isNull());
}

class PreviewCanvasTest : public ScreenTest {
protected:
    // The canvas is shown and settled before a test sets a document, so the pages are laid out
    // against a real viewport width.
    void SetUp() override {
        ScreenTest::SetUp();
        canvas.resize(632, 700);  // 600 of viewport less the scroll bar gives a little less than 568
        canvas.show();
        settle();
    }
    // Paints every page as the window would.
    int paintAll() {
        // Grabbing a page view forces a paint even when the page is scrolled out of sight. The
        // count returned is the canvas's running total, not the draws of this call, so tests
        // compare it with the total before.
        for (int i = 0; i < canvas.pageCount(); ++i) canvas.pageView(i)->grab();
        return canvas.drawCount();
    }
    InvoicePreviewCanvas canvas;
};

// The drawing is kept until its key changes: the generation number, the number of images, the page
// colour or the width. With two pages, each change of key adds 2 to the total, which runs 2, 4, 6,
// 8, 10 through the steps below.
TEST_F(PreviewCanvasTest, RedrawsOnlyOnANewLayerKey) {
    DocumentImageMap images;
    canvas.setDocument(documentOf({a4(), a4()}), images, 1);
    EXPECT_EQ(paintAll(), 2);
    EXPECT_EQ(paintAll(), 2) << "a repaint of the same pages draws nothing";

    // Other content under the same generation keeps the old drawing.
    LaidOutPage changed = a4({block("b", BlockType::textBlock, 10, 10, 100, 20)});
    changed.blocks[0].backgroundColor = "#FF0000";
    // The red background is not drawn yet, because the generation is still 1. A caller that
    // changes content must also pass a new generation, or the old drawing stays on screen.
    canvas.setDocument(documentOf({changed, changed}), images, 1);
    EXPECT_EQ(paintAll(), 2);

    canvas.setDocument(documentOf({changed, changed}), images, 2);
    EXPECT_EQ(paintAll(), 4);

    // An image replaced under the same address keeps the drawing; one more image redraws.
    images["a"] = pixel();
    // The generation stays 2 here; the map growing from no image to one is what redraws both
    // pages.
    canvas.setDocument(documentOf({changed, changed}), images, 2);
    EXPECT_EQ(paintAll(), 6);
    // Another pointer under the same address, with the count still 1. An image whose pixels change
    // therefore needs a new generation to be seen.
    images["a"] = pixel();
    canvas.setDocument(documentOf({changed, changed}), images, 2);
    EXPECT_EQ(paintAll(), 6);

    // Another page colour redraws; so does another width.
    LaidOutDocument tinted = documentOf({changed, changed});
    tinted.pageBackgroundColor = "#FFF8E0";
    canvas.setDocument(tinted, images, 2);
    EXPECT_EQ(paintAll(), 8);
    // Only the width matters here, since the height stays 700. The layout has to settle first, so
    // that the pages are grabbed at their new size.
    canvas.resize(500, 700);
    settle();
    EXPECT_EQ(paintAll(), 10);
}

// From top to bottom the content is a margin of 16, the header, a gap of 12, and the pages with 24
// between them. With a header of 40 the first page starts at 68.
TEST_F(PreviewCanvasTest, StacksHeaderAndPagesAtTheAvailableWidth) {
    auto* header = new QWidget;
    header->setFixedHeight(40);
    canvas.setHeaderContent(header);
    canvas.setDocument(documentOf({a4(), a4()}), {}, 0);
    settle();
    const double available = canvas.availableWidth();
    EXPECT_EQ(header->geometry().top(), 16);
    EXPECT_EQ(header->width(), static_cast<int>(available));
    const QRect first = canvas.pageView(0)->geometry();
    const QRect second = canvas.pageView(1)->geometry();
    EXPECT_EQ(first.top(), 16 + 40 + 12);
    EXPECT_NEAR(first.width(), available, 1);
    // QRect::bottom() is top + height - 1, so the extra 1 comes off to get the real gap. The
    // tolerance of 1 allows for page heights rounded to whole pixels.
    EXPECT_NEAR(second.top() - first.bottom() - 1, 24, 1);

    // No pages: the header over an empty stack.
    canvas.setDocument(documentOf({}), {}, 1);
    settle();
    EXPECT_EQ(canvas.pageCount(), 0);
    // The stack without pages still counts for a height of 1, between the gap under the header and
    // the bottom margin: 85 in total.
    EXPECT_EQ(canvas.scrollArea()->widget()->height(), 16 + 40 + 12 + 1 + 16);
}

TEST_F(PreviewCanvasTest, KeepsTheWindowTitleUnlessGivenOne) {
    QWidget window;
    window.setWindowTitle(QStringLiteral("Eerder"));
    // A canvas of its own inside a plain window, because the title is set on the window that holds
    // the canvas. The window is its parent and deletes it.
    auto* shown = new InvoicePreviewCanvas(&window);
    window.show();
    // No title means leave the window's title as it is, not clear it.
    shown->setNavigationTitleText(std::nullopt);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Eerder"));
    shown->setNavigationTitleText(QStringLiteral("Klassiek"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Klassiek"));
}

TEST_F(PreviewCanvasTest, WithoutInteractionHasNoOverlay) {
    // The fixture never calls setInteraction, and without it a page view makes no overlay. Code
    // that asks for the overlay must therefore expect null.
    canvas.setDocument(documentOf({a4({block("b", BlockType::textBlock, 10, 10, 100, 20)})}), {}, 0);
    settle();
    EXPECT_EQ(canvas.pageView(0)->overlay(), nullptr);
    QTest::mouseClick(canvas.pageView(0), Qt::LeftButton, {}, QPoint(20, 20));  // nothing to select, no crash
}

// The interaction layer over one A4 page drawn at scale 1.
class CanvasInteractionTest : public ScreenTest {
protected:
    // Builds one page with a block for each case the tests need, and an interaction whose
    // callbacks record what happens. Each text editor opens with its block's id as its text, which
    // is why the tests expect words such as "title" in the commits.
    void SetUp() override {
        ScreenTest::SetUp();
        canvas.resize(static_cast<int>(kA4Width) + 32 + 40, 900);
        canvas.show();
        settle();
        CanvasInteraction interaction;
        // The canvas keeps a pointer to this selection, so the selection has to outlive it. Tests
        // read the same object to see what a click did, and set it to start or end an edit.
        interaction.selection = &selection;
        interaction.isEditable = [](const LaidOutBlock& b) { return b.id != "fixed"; };
        interaction.editOverlay = [this](const LaidOutBlock& b, QWidget* parent) -> QWidget* {
            ++editorsMade;
            made.push_back(b.id);
            // Line rows get a bare widget: the tests look only at when it is made, its size and
            // whether it is kept. Other blocks get a text editor, multi-line only for "notes".
            if (b.type == BlockType::lineItemsBlock) return new QWidget(parent);
            return new InlineTextEditOverlay(QString::fromStdString(b.id), b.id == "notes",
                                             [this, id = b.id](QString text) {
                                                 // The commit is recorded first, then the editing id
                                                 // is cleared. Clearing it is what takes the editor
                                                 // away; the editor does not end the edit by itself.
                                                 commits.push_back({id, text});
                                                 selection.setEditingBlockId(std::nullopt);
                                             },
                                             parent);
        };
        canvas.setInteraction(interaction);
        // "title" and "overlap" share the area from x 100 to 240 and y 45 to 50, for the question
        // which block wins. "title" is only 10 high, to reach the editor's minimum height, and
        // "empty" has no height, so no point can hit it.
        canvas.setDocument(documentOf({a4({
                               block("title", BlockType::textBlock, 40, 40, 200, 10),
                               block("overlap", BlockType::textBlock, 100, 45, 200, 30),
                               block("fixed", BlockType::textBlock, 40, 200, 200, 30),
                               block("empty", BlockType::textBlock, 40, 300, 200, 0),
                               block("notes", BlockType::notesBlock, 40, 400, 300, 60),
                           })}),
                           {}, 0);
        settle();
        overlay = canvas.pageView(0)->overlay();
        ASSERT_NE(overlay, nullptr);
        scale = canvas.pageView(0)->scale();
    }
    // Turns a point on the page into a pixel of the overlay. The scale is read from the page view
    // because it is only about 1, so raw page coordinates could miss a thin block.
    QPoint at(double x, double y) const { return QPointF(x * scale, y * scale).toPoint(); }

    CanvasSelection selection;
    InteractionOverlay* overlay = nullptr;
    double scale = 1;
    int editorsMade = 0;
    std::vector<std::string> made;  // block ids, in the order their editors were made
    // Block id and text for each commit, in order. The length matters as much as the content: an
    // editor that committed twice would show here.
    std::vector<std::pair<std::string, QString>> commits;
    InvoicePreviewCanvas canvas;  // last: its editors commit into the fields above as it goes
};

TEST_F(CanvasInteractionTest, HoverOutlinesOnlyEditableBlocks) {
    // x 50 lies left of "overlap", which starts at 100, so only "title" is hit. Further down, y 70
    // is below "title", which ends at 50, and leaves only "overlap".
    overlay->updateHover(QPointF(at(50, 45)));
    EXPECT_EQ(overlay->hoveredBlockId(), std::optional<std::string>("title"));
    overlay->updateHover(QPointF(at(150, 48)));  // in both "title" and "overlap": the first wins
    EXPECT_EQ(overlay->hoveredBlockId(), std::optional<std::string>("title"));
    overlay->updateHover(QPointF(at(150, 70)));
    EXPECT_EQ(overlay->hoveredBlockId(), std::optional<std::string>("overlap"));
    overlay->updateHover(QPointF(at(50, 210)));  // not editable
    EXPECT_EQ(overlay->hoveredBlockId(), std::nullopt);
    overlay->updateHover(QPointF(at(50, 300)));  // no height
    EXPECT_EQ(overlay->hoveredBlockId(), std::nullopt);
    // Hovers a block again first, so that the missing position that follows, the pointer having
    // left, has something to clear.
    overlay->updateHover(QPointF(at(50, 45)));
    overlay->updateHover(std::nullopt);
    EXPECT_EQ(overlay->hoveredBlockId(), std::nullopt);
}

// Follows the two ids of the selection, selected and editing, through clicks. A double click
// selects any block but starts an edit only on an editable one; a single click elsewhere moves or
// clears the selection and ends a running edit.
TEST_F(CanvasInteractionTest, ClicksSelectEditAndClear) {
    QTest::mouseDClick(overlay, Qt::LeftButton, {}, at(50, 210));  // not editable: selected only
    EXPECT_EQ(selection.selectedBlockId(), std::optional<std::string>("fixed"));
    EXPECT_EQ(selection.editingBlockId(), std::nullopt);
    EXPECT_EQ(editorsMade, 0);

    QTest::mouseDClick(overlay, Qt::LeftButton, {}, at(50, 45));
    EXPECT_EQ(selection.selectedBlockId(), std::optional<std::string>("title"));
    EXPECT_EQ(selection.editingBlockId(), std::optional<std::string>("title"));
    // Valid only while the edit runs: the click on "fixed" below removes this widget, so it must
    // not be used after that.
    QWidget* editor = overlay->editorFor("title");
    ASSERT_NE(editor, nullptr);
    // A block 10 high (at about scale 1) gets an editor 28 high.
    EXPECT_EQ(editor->height(), 28);

    // A click on another block ends the edit: the editor commits once and goes.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, at(50, 210));
    EXPECT_EQ(selection.selectedBlockId(), std::optional<std::string>("fixed"));
    EXPECT_EQ(selection.editingBlockId(), std::nullopt);
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0], (std::pair<std::string, QString>("title", QStringLiteral("title"))));
    EXPECT_EQ(overlay->editorFor("title"), nullptr);

    // A click between blocks clears both; a block without height is between blocks.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, at(50, 300));
    EXPECT_EQ(selection.selectedBlockId(), std::nullopt);
    EXPECT_EQ(selection.editingBlockId(), std::nullopt);
    settle();
    // Checked again after settling, since a late focus loss or a delayed deletion of the closed
    // editor could otherwise commit a second time unnoticed.
    EXPECT_EQ(commits.size(), 1u);
}

TEST_F(CanvasInteractionTest, SingleLineEditorCommitsOnceOnReturn) {
    QTest::mouseDClick(overlay, Qt::LeftButton, {}, at(50, 45));
    auto* editor = qobject_cast<InlineTextEditOverlay*>(overlay->editorFor("title"));
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isMultiline());
    auto* line = qobject_cast<QLineEdit*>(editor->editor());
    line->setText(QStringLiteral("Factuur maart"));
    QTest::keyClick(line, Qt::Key_Return);
    settle();
    editor = nullptr;  // the host ended the edit: the editor is gone, its focus loss commits nothing
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].second, QStringLiteral("Factuur maart"));
    EXPECT_EQ(overlay->editorFor("title"), nullptr);
}

// The caret follows the point of the double click, and the word selection Qt normally makes on a
// double click must not survive. A selected "title" would be replaced by the first key typed.
TEST_F(CanvasInteractionTest, ADoubleClickPutsTheCaretWhereItWasAndSelectsNothing) {
    // Into the start of the word: the first key adds to the text, it does not replace it.
    QTest::mouseDClick(overlay, Qt::LeftButton, {}, at(41, 45));
    auto* editor = qobject_cast<InlineTextEditOverlay*>(overlay->editorFor("title"));
    ASSERT_NE(editor, nullptr);
    auto* line = qobject_cast<QLineEdit*>(editor->editor());
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->hasSelectedText());
    EXPECT_EQ(editor->caretPosition(), 0);
    QTest::keyClicks(line, QStringLiteral("X"));
    EXPECT_EQ(line->text(), QStringLiteral("Xtitle"));
    // Ends the first edit, so that the next double click makes a new editor. That one opens with
    // "title" again, because its text comes from the block's id and not from what was committed.
    QTest::keyClick(line, Qt::Key_Return);
    settle();

    // Past the end of the text: the caret at its end.
    QTest::mouseDClick(overlay, Qt::LeftButton, {}, at(230, 45));
    editor = qobject_cast<InlineTextEditOverlay*>(overlay->editorFor("title"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->caretPosition(), 5);
    EXPECT_FALSE(qobject_cast<QLineEdit*>(editor->editor())->hasSelectedText());
}

// The page draws the text in its own font and size, the editor in another: a
// double click puts the caret at the character clicked on the page, on the
// line clicked, also where the source has more spaces than the page shows.
TEST_F(CanvasInteractionTest, ADoubleClickPutsTheCaretAtTheCharacterClickedOnThePage) {
    // The block's id is the text its editor opens with (the fixture's rule).
    const std::string source = "Ontwerp  en bouw Q2";
    // The id has two spaces after "Ontwerp", while the runs below show one and split the text over
    // two lines. A caret found on the page must therefore be mapped back to a position in the
    // source.
    LaidOutBlock drawn = block(source, BlockType::textBlock, 40, 500, 300, 60);
    TextRun first{"Ontwerp en", 40, 500, 0, 24, "Roboto", std::nullopt, std::nullopt, std::nullopt};
    TextRun second{"bouw Q2", 40, 530, 0, 24, "Roboto", std::nullopt, std::nullopt, std::nullopt};
    drawn.contentRuns = std::vector<TextRun>{first, second};
    canvas.setDocument(documentOf({a4({drawn})}), {}, 0);
    settle();
    overlay = canvas.pageView(0)->overlay();
    ASSERT_NE(overlay, nullptr);
    // Measures with the font and size of the runs, so the points clicked follow the real glyph
    // widths and not fixed pixels that would fail with other font metrics.
    const auto widthOf = [](const char* piece) { return measureTextPiece(piece, 24, 0, "Roboto", 400, "normal"); };
    struct Case {
        const char* why;
        double x;
        double y;
        int caret;
    };
    const double beforeQ = widthOf("bouw ");
    const double afterQ = widthOf("bouw Q");
    // The caret goes to the nearer edge of the glyph clicked. At 30% of "Q" that is its left edge,
    // position 17 in the source. At 80% of the "n" of "en" it is the right edge: 10 characters on
    // the page, but 11 in the source with its second space.
    const Case cases[] = {
        {"just before \"Q2\" on the second line", 40 + beforeQ + (afterQ - beforeQ) * 0.3, 540, 17},
        {"between \"Ontwe\" and \"rp\"", 40 + widthOf("Ontwe") + 0.5, 510, 5},
        {"after \"en\": the two spaces of the source counted", 40 + widthOf("Ontwerp e") + (widthOf("Ontwerp en") - widthOf("Ontwerp e")) * 0.8, 510, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        QTest::mouseDClick(overlay, Qt::LeftButton, {}, at(c.x, c.y));
        auto* editor = qobject_cast<InlineTextEditOverlay*>(overlay->editorFor(source));
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->caretPosition(), c.caret);
        // Commits and closes this case's editor, so that the next double click opens a new one and
        // does not read the caret left by this case.
        QTest::keyClick(editor->editor(), Qt::Key_Return);
        settle();
    }
}

TEST_F(CanvasInteractionTest, ADoubleClickIntoNotesPutsTheCaretOnTheClickedLine) {
    // The notes block spans x 40 to 340, so 330 still hits it, well to the right of its one short
    // word.
    QTest::mouseDClick(overlay, Qt::LeftButton, {}, at(330, 420));
    auto* editor = qobject_cast<InlineTextEditOverlay*>(overlay->editorFor("notes"));
    ASSERT_NE(editor, nullptr);
    auto* text = qobject_cast<QPlainTextEdit*>(editor->editor());
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->textCursor().hasSelection());
    EXPECT_EQ(editor->caretPosition(), 5);  // right of "notes": its end
}

TEST_F(CanvasInteractionTest, MultiLineEditorKeepsReturnAndCommitsOnFocusLoss) {
    // A child of the canvas, so that it shares the window and can take the focus from the editor
    // within it.
    QLineEdit elsewhere(&canvas);
    elsewhere.show();
    // Qt gives keyboard focus to a widget only in the active window. Without this the editor might
    // never have the focus, and then could not lose it.
    QApplication::setActiveWindow(&canvas);
    QTest::mouseDClick(overlay, Qt::LeftButton, {}, at(60, 420));
    auto* editor = qobject_cast<InlineTextEditOverlay*>(overlay->editorFor("notes"));
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isMultiline());
    settle();
    auto* text = qobject_cast<QPlainTextEdit*>(editor->editor());
    // The double click put the caret near the start of the text; the new line has to come after
    // "notes".
    text->moveCursor(QTextCursor::End);
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClicks(text, QStringLiteral("regel 2"));
    // In a multi-line editor Return is part of the text, so nothing may be committed until the
    // focus leaves.
    EXPECT_TRUE(commits.empty());
    elsewhere.setFocus(Qt::MouseFocusReason);
    settle();
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].second, QStringLiteral("notes\nregel 2"));
}

TEST_F(CanvasInteractionTest, AnEditorClosedUnchangedStillCommitsItsText) {
    bool committed = false;
    QString value;
    {
        // Has no parent and no overlay, so the inner scope alone ends its life: no key and no
        // click does. The callback writes to the two variables outside that scope, which must
        // still exist when the editor goes.
        InlineTextEditOverlay editor(QStringLiteral("Begin"), false, [&](QString text) {
            committed = true;
            value = text;
        });
        editor.show();
    }
    settle();
    EXPECT_TRUE(committed);
    EXPECT_EQ(value, QStringLiteral("Begin"));
}

// Line rows do not wait for a double click: their editor comes with the layout, and the editing id
// stays empty. Text blocks get an editor only while they are being edited.
TEST_F(CanvasInteractionTest, EditableLineItemsShowTheirEditorUnasked) {
    canvas.setDocument(documentOf({a4({block("lines", BlockType::lineItemsBlock, 40, 500, 400, 100)})}), {}, 1);
    settle();
    QWidget* editor = overlay->editorFor("lines");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(selection.editingBlockId(), std::nullopt);
    EXPECT_EQ(editor->height(), InteractionOverlay::editorRect(
                                    block("lines", BlockType::lineItemsBlock, 40, 500, 400, 100), scale)
                                    .height());
    // The block's height on screen, at least 28, plus 60 of extra room below the rows: about 160
    // at scale 1.
    EXPECT_NEAR(editor->height(), std::max(28.0, 100 * scale) + 60, 1);
    // A relayout keeps the same editor alive.
    canvas.setDocument(documentOf({a4({block("lines", BlockType::lineItemsBlock, 40, 520, 400, 100)})}), {}, 2);
    settle();
    // The block moved from y 500 to 520 but kept its id, and the editor is found by that id.
    // Making a new one on each relayout would lose the focus and the text being typed in the rows.
    EXPECT_EQ(overlay->editorFor("lines"), editor);
    EXPECT_EQ(editorsMade, 1);
}

// Making line editors is spread over turns of the event loop: the page in view at once, the others
// afterwards in page order. A block being edited does not wait for its page's turn.
TEST_F(CanvasInteractionTest, PagesOutOfViewGetTheirLineEditorsOnceThoseInViewAreShownAndInPageOrder) {
    // Six pages of line rows, and a text on the fifth being edited.
    std::vector<LaidOutPage> pages;
    for (int i = 0; i < 6; ++i) {
        LaidOutPage page = a4({block("lines" + std::to_string(i), BlockType::lineItemsBlock, 40, 100, 400, 600)});
        if (i == 4) page.blocks.push_back(block("text4", BlockType::textBlock, 40, 750, 200, 20));
        pages.push_back(page);
    }
    made.clear();
    // Set before the document arrives, so the fifth page has to make this editor during
    // setDocument itself.
    selection.setEditingBlockId("text4");
    canvas.setDocument(documentOf(pages), {}, 1);
    // Looks up the page view and its overlay anew on each call, so the same helper serves before
    // and after the waiting pages have had their turn.
    const auto editor = [&](int page, const std::string& id) { return canvas.pageView(page)->overlay()->editorFor(id); };
    // There is deliberately no settle() before these three checks. It would run the event loop,
    // and the pages that should still be waiting could already have their rows.
    EXPECT_NE(editor(0, "lines0"), nullptr) << "the page in view has its rows at once";
    EXPECT_EQ(editor(5, "lines5"), nullptr) << "the last page's rows wait";
    EXPECT_NE(editor(4, "text4"), nullptr) << "the edited block has its editor on a page still waiting";

    // One page a turn of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor(5, "lines5") != nullptr; }, 2000));
    for (int i = 0; i < 6; ++i) EXPECT_NE(editor(i, "lines" + std::to_string(i)), nullptr) << "page " << i;
    std::vector<std::string> lineEditors;
    // Leaves out "text4", whose editor was made ahead of its page's turn. Qt's default Tab order
    // follows the order in which widgets are made, so the order of the line editors is what
    // counts.
    for (const auto& id : made)
        if (id.starts_with("lines")) lineEditors.push_back(id);
    EXPECT_EQ(lineEditors, (std::vector<std::string>{"lines0", "lines1", "lines2", "lines3", "lines4", "lines5"}))
        << "so that Tab goes through the rows as they read";
    selection.setEditingBlockId(std::nullopt);
}

// The shadow drawn from its tile is the shadow drawn in full, at either pixel ratio.
TEST(SheetShadowTest, TheTiledShadowIsTheLayeredOne) {
    // Draws the same sheet both ways and compares pixel by pixel. Ratio 2 is checked as well
    // because the tile is made for the pixel ratio.
    for (const double ratio : {1.0, 2.0}) {
        const QRectF sheet(30, 30, 260, 380);
        const auto draw = [&](bool tiled) {
            // The image has ratio times as many pixels, and the device pixel ratio set on it lets
            // both drawings use the same logical coordinates.
            QImage image(static_cast<int>(320 * ratio), static_cast<int>(450 * ratio), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            if (tiled) SheetShadow::paint(painter, sheet, ratio);
            else SheetShadow::paintLayers(painter, sheet);
            painter.fillRect(sheet, Qt::white);  // the page covers its own rectangle
            return image;
        };
        const QImage tiled = draw(true), layered = draw(false);
        int worst = 0, shaded = 0;
        for (int y = 0; y < tiled.height(); ++y) {
            for (int x = 0; x < tiled.width(); ++x) {
                const QColor a = tiled.pixelColor(x, y), b = layered.pixelColor(x, y);
                // Keeps the largest difference found in red or alpha, on a scale of 255. Up to 2
                // passes as rounding.
                worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.alpha() - b.alpha())});
                // Counts the darkened pixels of the layered drawing. Without this, two drawings
                // with no shadow at all would agree and the test would pass.
                if (b.red() < 250) ++shaded;
            }
        }
        EXPECT_LE(worst, 2) << "pixel ratio " << ratio;
        EXPECT_GT(shaded, 0) << "the reference shows a shadow";
    }
}

TEST_F(PreviewCanvasTest, GrabOfTheBuiltInSample) {
    // A real layout of the built-in sample, where the other canvas tests use hand-made blocks, so
    // this also runs the layout and the drawing together.
    const LaidOutDocument laidOut = layoutDocument(sampleInvoiceDocument(SampleTemplate{}, std::nullopt));
    ASSERT_FALSE(laidOut.pages.empty());
    canvas.resize(720, 980);
    canvas.setDocument(laidOut, {}, 1);
    const auto grabs = grab(canvas, "invoice-preview-canvas");
    // The paper is white where the page's margin is, the backdrop is the canvas colour.
    const QRect sheet = canvas.pageView(0)->geometry();
    // Six pixels in from the sheet's corner is still inside the page margin, clear of any text.
    // The backdrop is sampled at x 4, within the 16 pixels left free beside the sheet.
    EXPECT_EQ(grabs.light.pixelColor(sheet.left() + 6, sheet.top() + 6), QColor(Qt::white));
    EXPECT_EQ(grabs.light.pixelColor(4, sheet.top() + 100), QColor(0xF4, 0xF5, 0xF8));
}

}  // namespace
}  // namespace brevanto
