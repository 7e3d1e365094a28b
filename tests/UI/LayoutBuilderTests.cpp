// The layout builder: a nested expression makes the boxes it reads as, with
// no margins or spacing but the tokens it is given.
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>

#include <gtest/gtest.h>

#include "UI/BrevantoTokens.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto::ui {
namespace {

using namespace layout;
namespace Sp = BrevantoTokens::Spacing;

class LayoutBuilderTest : public test::ScreenTest {};

TEST_F(LayoutBuilderTest, AColumnPlacesItsItemsInOrderWithTheTokensItIsGiven) {
    QWidget screen;
    auto* title = new QLabel(QStringLiteral("Klanten"));
    auto* search = new QLineEdit;
    auto* add = new QPushButton(QStringLiteral("Nieuw"));
    auto* body = new QLabel(QStringLiteral("Lijst"));
    auto* hint = new QLabel(QStringLiteral("Zoek op naam"));
    QHBoxLayout* bar = nullptr;
    // Margins and Gap configure the box and take no position, so these seven arguments leave five
    // items: title at 0, the row at 1, the space at 2, body at 3 and the stretch at 4. Bind writes
    // the row's layout into bar, so the test can inspect it directly.
    QVBoxLayout* outer = Column{
        Margins(Sp::xl, Sp::lg),
        Gap(Sp::md),
        title,
        Row{Bind(&bar), Gap(Sp::sm), Stretched(search), add, Stretched(Column{hint}.create(), 2)},
        Space(Sp::xs),
        body,
        Stretch,
    }.attachTo(&screen);

    ASSERT_EQ(screen.layout(), outer);
    // Two-argument Margins takes the horizontal value first: xl goes left and right, lg goes top
    // and bottom.
    EXPECT_EQ(outer->contentsMargins(), QMargins(Sp::xl, Sp::lg, Sp::xl, Sp::lg));
    EXPECT_EQ(outer->spacing(), Sp::md);
    // Fatal on a mismatch, because itemAt returns null past the end and the lines below
    // dereference its result.
    ASSERT_EQ(outer->count(), 5);
    EXPECT_EQ(outer->itemAt(0)->widget(), title);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(outer->itemAt(1)->layout(), bar);
    EXPECT_EQ(bar->spacing(), Sp::sm);
    EXPECT_EQ(bar->contentsMargins(), QMargins());
    EXPECT_EQ(bar->itemAt(0)->widget(), search);
    // Stretched without a factor means 1; the nested column further down passes 2 explicitly.
    EXPECT_EQ(bar->stretch(0), 1);
    EXPECT_EQ(bar->itemAt(1)->widget(), add);
    ASSERT_NE(bar->itemAt(2)->layout(), nullptr);
    EXPECT_EQ(bar->itemAt(2)->layout()->itemAt(0)->widget(), hint);
    EXPECT_EQ(bar->stretch(2), 2);
    ASSERT_NE(outer->itemAt(2)->spacerItem(), nullptr);
    EXPECT_EQ(outer->itemAt(2)->spacerItem()->sizeHint().height(), Sp::xs);
    EXPECT_EQ(outer->itemAt(3)->widget(), body);
    ASSERT_NE(outer->itemAt(4)->spacerItem(), nullptr);
    EXPECT_EQ(outer->stretch(4), 1);
    // Layouts never own widgets: attaching the outer box makes the screen the parent of all of
    // them, even hint, which sits two layouts deep. The stack-allocated screen then deletes them.
    // The casts give the braced list a single element type.
    for (QWidget* placed : {static_cast<QWidget*>(title), static_cast<QWidget*>(search),
                            static_cast<QWidget*>(add), static_cast<QWidget*>(body), static_cast<QWidget*>(hint)}) {
        EXPECT_EQ(placed->parentWidget(), &screen);
    }
}

TEST_F(LayoutBuilderTest, ABoxWithoutTokensHasNoMarginsAndNoSpacingWhereverItIsPlaced) {
    QWidget screen;
    auto* first = new QPushButton(QStringLiteral("Een"));
    auto* second = new QPushButton(QStringLiteral("Twee"));
    // The trailing Stretch takes up the surplus of the 200 pixel height, which would otherwise be
    // spread around the buttons and spoil the positions checked below.
    Column{first, second, Stretch}.attachTo(&screen);
    screen.resize(200, 200);
    screen.show();
    // Geometry is only meaningful once the layout has been activated, so the window is shown and
    // its pending events handled first.
    QCoreApplication::processEvents();
    // The top-level box takes no margins from the style, and no gap.
    EXPECT_EQ(first->geometry().top(), 0);
    EXPECT_EQ(first->geometry().left(), 0);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: a button 30 high at top
    // 0 has bottom 29, and the next one starts at 30.
    EXPECT_EQ(second->geometry().top(), first->geometry().bottom() + 1);
}

TEST_F(LayoutBuilderTest, TheGeometryFollowsTheMarginsAndSpaces) {
    QWidget screen;
    auto* first = new QPushButton(QStringLiteral("Een"));
    auto* second = new QPushButton(QStringLiteral("Twee"));
    auto* aside = new QPushButton(QStringLiteral("Naast"));
    // Four-argument Margins goes left, top, right, bottom. The outer column has no Gap, so Space
    // alone separates the first button from the row, while the row's own Gap separates its two
    // buttons.
    Column{Margins(Sp::lg, Sp::sm, Sp::md, Sp::xs), first, Space(Sp::xl),
           Row{Gap(Sp::smd), second, aside, Stretch}, Stretch}
        .attachTo(&screen);
    screen.resize(400, 300);
    screen.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(first->geometry().topLeft(), QPoint(Sp::lg, Sp::sm));
    // The button fills the column's width up to the right margin. right() is the last column
    // inside, so a margin of 10 would give 400 - 10 - 1 = 389.
    EXPECT_EQ(first->geometry().right(), 400 - Sp::md - 1);
    EXPECT_EQ(second->geometry().top(), first->geometry().bottom() + 1 + Sp::xl);
    // The Stretch at the end of the row keeps both buttons at the left, so the distance between
    // them is exactly the gap.
    EXPECT_EQ(aside->geometry().left(), second->geometry().right() + 1 + Sp::smd);
}

TEST_F(LayoutBuilderTest, AFormPairsPlainTextLabelsWithTheirFields) {
    QWidget screen;
    auto* name = new QLineEdit;
    auto* email = new QLineEdit;
    auto* note = new QLabel(QStringLiteral("Onder"));
    QFormLayout* bound = nullptr;
    // Bind and Gap add no rows; the two fields and the span make the three counted below.
    QFormLayout* form = Form{
        Bind(&bound), Gap(Sp::sm), Field(QStringLiteral("<b>Naam</b>"), name),
        Field(QStringLiteral("E-mail"), email), Span(note),
    }.attachTo(&screen);
    EXPECT_EQ(bound, form);
    EXPECT_EQ(form->rowCount(), 3);
    EXPECT_EQ(form->verticalSpacing(), Sp::sm);
    // Field creates the label itself from the text. The tags in that text must survive as letters,
    // so the format has to be PlainText; QLabel's default, AutoText, would show a bold word
    // instead.
    auto* label = qobject_cast<QLabel*>(form->itemAt(0, QFormLayout::LabelRole)->widget());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("<b>Naam</b>"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->buddy(), name);
    EXPECT_EQ(form->itemAt(1, QFormLayout::FieldRole)->widget(), email);
    // Span puts its widget across the label and field columns, so it is found under SpanningRole
    // and not under FieldRole.
    EXPECT_EQ(form->itemAt(2, QFormLayout::SpanningRole)->widget(), note);
}

TEST_F(LayoutBuilderTest, AGridLinesCellsUpInRowsAndColumnsAndLeavesEmptyCellsEmpty) {
    QWidget screen;
    auto* a = new QLabel(QStringLiteral("a"));
    auto* b = new QLabel(QStringLiteral("b"));
    auto* c = new QLabel(QStringLiteral("c"));
    auto* d = new QLabel(QStringLiteral("d"));
    // Each GridRow fills columns from the left, and Empty uses one up without adding an item. The
    // first row therefore reaches column 2 and sets the column count to three, although the second
    // row has only two cells.
    QGridLayout* grid = Grid{
        Gap(Sp::xs),
        GridRow{a, Empty, b},
        GridRow{Aligned(c, Qt::AlignRight), Row{d}},
    }.attachTo(&screen);
    EXPECT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->columnCount(), 3);
    EXPECT_EQ(grid->horizontalSpacing(), Sp::xs);
    EXPECT_EQ(grid->itemAtPosition(0, 0)->widget(), a);
    EXPECT_EQ(grid->itemAtPosition(0, 1), nullptr);
    EXPECT_EQ(grid->itemAtPosition(0, 2)->widget(), b);
    EXPECT_EQ(grid->itemAtPosition(1, 0)->widget(), c);
    EXPECT_EQ(grid->itemAtPosition(1, 0)->alignment(), Qt::AlignRight);
    // A box used as a cell is placed as a nested layout, so its item has a layout and no widget.
    ASSERT_NE(grid->itemAtPosition(1, 1)->layout(), nullptr);
    EXPECT_EQ(grid->itemAtPosition(1, 1)->layout()->itemAt(0)->widget(), d);
}

}  // namespace
}  // namespace brevanto::ui
