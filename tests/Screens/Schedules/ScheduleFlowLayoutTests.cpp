// The flow layout of the variable chips: row breaks, the reported size and
// the placement of real widgets, and the chips' clicks.
#include <gtest/gtest.h>

#include <QAbstractButton>

#include "Screens/Schedules/ScheduleFlowLayout.hpp"
#include "Screens/Schedules/VariableChips.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto::testing {
namespace {

// A widget of a fixed ideal size.
class Block final : public QWidget {
public:
    // The size comes in through the constructor, so each block in a test can ask for other room.
    explicit Block(QSize size) : size_(size) {}
    QSize sizeHint() const override { return size_; }

private:
    QSize size_;
};

class ScheduleFlowLayoutTest : public ui::test::ScreenTest {};

TEST_F(ScheduleFlowLayoutTest, RowsBreakOnlyWhenTheNextItemDoesNotFit) {
    // At a width of 120 the first two chips take 50 + 4 + 60 = 114; the third would bring the row
    // to 188, so it opens a second row. The gap counts between chips only, and the tallest chip
    // gives the row its height.
    const std::vector<QSize> chips{{50, 20}, {60, 24}, {70, 22}};
    const auto rows = ScheduleFlowLayout::breakRows(chips, 120, 4);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].width, 114);
    EXPECT_EQ(rows[0].height, 24);
    EXPECT_EQ(rows[1].width, 70);
    struct Case {
        int width;
        QSize fitted;
    };
    // Width 114 still holds two chips because an exact fit counts as fitting, while 113 gives each
    // chip its own row. At 40 the reported width stays at 40 although the widest chip asks 70. A
    // width of -1 sets no limit: one row of 50 + 4 + 60 + 4 + 70 = 188.
    for (const Case& c : {Case{120, {114, 24 + 4 + 22}}, Case{114, {114, 24 + 4 + 22}}, Case{113, {70, 20 + 4 + 24 + 4 + 22}},
                          Case{40, {40, 20 + 4 + 24 + 4 + 22}}, Case{-1, {188, 24}}})
        EXPECT_EQ(ScheduleFlowLayout::fittingSize(chips, c.width, 4), c.fitted) << c.width;
    EXPECT_EQ(ScheduleFlowLayout::fittingSize({}, 120, 4), QSize(0, 0));
    EXPECT_EQ(ScheduleFlowLayout::breakRows({{200, 20}, {10, 20}}, 120, 4).size(), 2u) << "an over-wide chip stands alone";
}

TEST_F(ScheduleFlowLayoutTest, PlacesWidgetsAtTheirSizesAndTellsItsHeightForAWidth) {
    QWidget host;
    auto* flow = new ScheduleFlowLayout(4, &host);
    std::vector<Block*> blocks;
    for (const QSize size : {QSize(50, 20), QSize(60, 24), QSize(70, 22), QSize(200, 30)}) {
        blocks.push_back(new Block(size));
        flow->addWidget(blocks.back());
    }
    EXPECT_TRUE(flow->hasHeightForWidth());
    EXPECT_EQ(flow->heightForWidth(120), 24 + 4 + 22 + 4 + 30);
    // The offset of the rectangle is part of every position: the second block starts at 10 + 50 +
    // 4 = 64, the second row at 5 + 24 + 4 = 33 and the third at 33 + 22 + 4 = 59. The rows need
    // 84 of the 200 pixels, and the rest is not shared out among them.
    flow->setGeometry(QRect(10, 5, 120, 200));
    EXPECT_EQ(blocks[0]->geometry(), QRect(10, 5, 50, 20));
    EXPECT_EQ(blocks[1]->geometry(), QRect(64, 5, 60, 24));
    EXPECT_EQ(blocks[2]->geometry(), QRect(10, 33, 70, 22)) << "rows share their top edge";
    EXPECT_EQ(blocks[3]->geometry(), QRect(10, 59, 200, 30)) << "never shrunk";
}

TEST_F(ScheduleFlowLayoutTest, ChipsInsertTheirLabel) {
    QStringList inserted;
    VariableChips chips({QStringLiteral("{jaar}"), QStringLiteral("{maandnaam}"), QStringLiteral("{klantnaam}"),
                         QStringLiteral("{factuurnummer}"), QStringLiteral("{periode}"), QStringLiteral("{kwartaal}")},
                        [&](const QString& label) { inserted << label; });
    chips.resize(260, 120);
    chips.show();
    settle();
    // A chip carries its label as object name, which is how the test finds it.
    auto* year = chips.findChild<QAbstractButton*>(QStringLiteral("{jaar}"));
    ASSERT_NE(year, nullptr);
    year->click();
    year->click();
    // Each click reports the label again, so a chip can be inserted more than once.
    EXPECT_EQ(inserted, (QStringList{QStringLiteral("{jaar}"), QStringLiteral("{jaar}")}));
    grab(chips, "schedule-variable-chips");

    // Without labels the flow asks for no room at all, not even a gap.
    VariableChips none({}, {});
    EXPECT_EQ(none.flow()->sizeHint(), QSize(0, 0));
}

}  // namespace
}  // namespace brevanto::testing
