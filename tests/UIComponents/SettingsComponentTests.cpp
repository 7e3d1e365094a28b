// Settings groups, their rows and the detail page: dividers, row chrome,
// what the rows write and which parts a disabled page disables.
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "UI/ControlSupport.hpp"
#include "UI/FormFields.hpp"
#include "UI/PlainMessageBox.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/SettingsRow.hpp"
#include "UI/support/ScreenTest.hpp"
#include "UIComponents/ComponentTestSupport.hpp"

namespace brevanto::ui {
namespace {

using test::sameColor;
using test::ScreenTest;
namespace Colors = BrevantoTokens::Colors;

// Drives the settings widgets as a user or a page would and checks the resulting geometry, pixels,
// texts and signals. Each test builds its widgets, alone or in a test::Host, lets the layout take
// effect through settle() or a grab where sizes matter, and then reads the result. Signal spies
// separate what a user does, which must be reported, from values set by code, which must not. The
// expected positions are written out as numbers, so a change to an inset or row height in the
// components has to be repeated here.
SettingsRow* titleRow(const QString& title) {
    return new SettingsRow(title, std::nullopt, std::nullopt, false, Colors::fg);
}

TEST_F(ScreenTest, GroupOfNRowsDrawsNMinusOneDividersBetweenFortyFourPixelRows) {
    // No rows, one row and several rows are the cases that differ: they give 0, 0 and 2 dividers.
    // With three rows the group is 3 × 44 + 2 = 134 high.
    for (int n : {0, 1, 3}) {
        test::Host host(400);
        auto* group = host.add(new SettingsGroup);
        for (int i = 0; i < n; ++i) group->addRow(titleRow(QStringLiteral("Rij %1").arg(i + 1)));
        host.finish();
        // The grab comes first because the positions and colours below are read from the laid-out,
        // painted group. It is the light image, hence the colours resolved for Appearance::light.
        const QImage image = grabIn(host, Appearance::light, "settings-group-" + std::to_string(n));
        const auto dividers = group->dividers();
        // Stops the test on a wrong count, because the loop below indexes dividers by row.
        ASSERT_EQ(dividers.size(), std::max(0, n - 1)) << n;
        EXPECT_EQ(group->height(), n * 44 + std::max(0, n - 1)) << n;
        for (int i = 0; i < n; ++i) {
            QWidget* row = group->rows()[i];
            EXPECT_EQ(row->height(), 44);
            if (i + 1 < n) {
                // The divider sits right below the row, across the whole surface, in the screen colour.
                const SettingsDivider* below = dividers[i];
                // QRect::bottom() is the last pixel inside the row, so the divider starts one
                // further: the first row covers 0 to 43 and its divider lies at 44.
                EXPECT_EQ(below->y(), row->geometry().bottom() + 1);
                EXPECT_EQ(below->width(), group->width());
                // The image shows the whole host, so the point is mapped from the group to the
                // host before it is used as a pixel position.
                const QPoint at = group->mapTo(&host, QPoint(group->width() / 2, below->y()));
                EXPECT_TRUE(sameColor(image.pixelColor(at), Colors::bgApp.resolve(Appearance::light)));
                // One pixel lower is already the surface colour of the next row, which proves that
                // the divider is a single pixel thick.
                EXPECT_TRUE(sameColor(image.pixelColor(at + QPoint(0, 1)), Colors::bgSurface.resolve(Appearance::light)));
            }
        }
        if (n > 0) {
            // Two pixels below the top edge is above the title text, so this reads the bare
            // background. An empty group has no surface to sample and is skipped.
            const QPoint inside = group->mapTo(&host, QPoint(group->width() / 2, 2));
            EXPECT_TRUE(sameColor(image.pixelColor(inside), Colors::bgSurface.resolve(Appearance::light)));
        }
    }
}

TEST_F(ScreenTest, RemovingTheLastRowDropsTheDividerAboveIt) {
    SettingsGroup group;
    auto* first = titleRow(QStringLiteral("Een"));
    auto* second = titleRow(QStringLiteral("Twee"));
    auto* third = titleRow(QStringLiteral("Drie"));
    for (auto* row : {first, second, third}) group.addRow(row);
    // Three rows have two dividers; taking away the last row must leave one, not a divider hanging
    // below the second row.
    group.removeRow(third);
    ScreenTest::settle();
    EXPECT_EQ(group.rows(), (QList<QWidget*>{first, second}));
    EXPECT_EQ(group.dividers().size(), 1);
    delete second;  // a row deleted elsewhere leaves the group too
    // There is no settle() after the delete, so the group has to drop the row and its divider
    // during the deletion itself. Otherwise rows() would still hold a pointer to a deleted widget.
    EXPECT_EQ(group.dividers().size(), 0);
    EXPECT_EQ(group.rows(), QList<QWidget*>{first});
}

TEST_F(ScreenTest, BleedingGroupReachesTwelvePixelsIntoTheMargins) {
    // A column of 600 with a margin of 24 on both sides makes the host 648 wide.
    test::Host host(600 + 2 * 24, 24);
    auto* group = host.add(new SettingsGroup(true));
    auto* row = titleRow(QStringLiteral("Naam"));
    group->addRow(row);
    host.finish();
    host.show();
    ScreenTest::settle();
    // The group is wider than its column by 12 on each side: 600 + 2 × 12 = 624.
    EXPECT_EQ(group->width(), 624);
    EXPECT_EQ(group->x(), 24 - 12);
    // The group starts at 12 and the row insets its title by another 12, which brings the text to
    // 24, in line with content that does not bleed.
    EXPECT_EQ(row->mapTo(&host, row->titleLabel()->geometry().topLeft()).x(), 24) << "text starts at the column edge";
    host.resize(host.width(), host.height() + 10);  // a new layout pass keeps the bleed
    ScreenTest::settle();
    // The host only grew in height, so the width must come out the same; a bleed applied just once
    // would be undone by the layout here.
    EXPECT_EQ(group->width(), 624);
}

TEST_F(ScreenTest, SettingsRowTitleStartsAtTheInsetOrAfterTheIconSlot) {
    SettingsRow plain(QStringLiteral("Wachtwoord wijzigen"), std::nullopt, std::nullopt, false, Colors::fg);
    SettingsRow withIcon(QStringLiteral("Wachtwoord wijzigen"), BrevantoIcon::lock, std::nullopt, false, Colors::fg);
    for (auto* row : {&plain, &withIcon}) {
        row->resize(400, 44);
        row->show();
    }
    ScreenTest::settle();
    // The plain title starts at the inset of 12. An icon moves it 32 further, to 44, whatever the
    // title says.
    EXPECT_EQ(plain.titleLabel()->x(), 12);
    EXPECT_EQ(withIcon.titleLabel()->x(), 44);
    EXPECT_EQ(plain.height(), 44);
}

TEST_F(ScreenTest, LongValueIsCutToOneLineWhileTheTitleWraps) {
    // Narrow on purpose: title and value cannot both fit on one line in 300 pixels, so the row
    // must choose which of them gives way.
    test::Host host(300, 0);
    auto* group = host.add(new SettingsGroup);
    auto* row = new SettingsRow(QStringLiteral("Een titel die over meerdere regels doorloopt"), std::nullopt,
                                QStringLiteral("een zeer lange waarde die niet past"), true, Colors::fg);
    group->addRow(row);
    host.finish();
    grabIn(host, Appearance::light, "settings-row-long-value");
    // shownText() is the text after shortening, so the ellipsis shows that the value was cut
    // instead of wrapped.
    EXPECT_TRUE(row->valueLabel()->shownText().endsWith(QStringLiteral("…")));
    // Taller than one line of its own font means that the title has wrapped.
    EXPECT_GT(row->titleLabel()->height(), QFontMetrics(row->titleLabel()->font()).height());
    // The row adds 22 of vertical padding in total to the title; the value must not add to the
    // height.
    EXPECT_EQ(row->height(), row->titleLabel()->height() + 22);
}

TEST_F(ScreenTest, SelectRowShowsTheMatchingLabelAndWritesEveryPick) {
    const std::vector<SettingsSelectRow::Option> options{{QStringLiteral("a"), QStringLiteral("A")},
                                                         {QStringLiteral("b"), QStringLiteral("B")}};
    // The row is given the value "b" and has to look up the label "B" for it among the options.
    SettingsSelectRow row(QStringLiteral("Taal"), QStringLiteral("b"), options, false);
    QSignalSpy picked(&row, &SettingsSelectRow::selectionPicked);
    EXPECT_EQ(row.shownText(), QStringLiteral("B"));
    // The caller owns the menu that buildMenu returns. Declared after the row, it is also
    // destroyed before it.
    std::unique_ptr<QMenu> menu(row.buildMenu());
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("A"));
    // Entries carry no check mark, so the current choice shows in the row and not in the menu.
    EXPECT_FALSE(menu->actions()[0]->isCheckable());
    menu->actions()[0]->trigger();
    EXPECT_EQ(row.selection(), QVariant(QStringLiteral("a")));
    EXPECT_EQ(row.shownText(), QStringLiteral("A"));
    EXPECT_EQ(row.menuButton()->accessibleName(), QStringLiteral("Taal: A")) << "named by what it sets and its value";
    menu->actions()[0]->trigger();  // the same value again is still written
    ASSERT_EQ(picked.count(), 2);
    // The first index picks the emission and the second its argument: this is the value sent by
    // the second trigger.
    EXPECT_EQ(picked[1][0], QVariant(QStringLiteral("a")));

    // No match shows nothing; duplicates show the first label; no options, no items.
    EXPECT_EQ(SettingsSelectRow::shownText(options, QStringLiteral("z")), QString());
    // Looks the label up without a row, from a list of options and a value. Both options have
    // value 1, so the order of the list decides.
    EXPECT_EQ(SettingsSelectRow::shownText({{1, QStringLiteral("Eerste")}, {1, QStringLiteral("Tweede")}}, 1),
              QStringLiteral("Eerste"));
    SettingsSelectRow empty(QStringLiteral("Leeg"), QVariant(), {}, true);
    // Without options the result is still a menu, one with no entries, so callers need no null
    // check for this case.
    std::unique_ptr<QMenu> none(empty.buildMenu());
    EXPECT_TRUE(none->actions().isEmpty());
    EXPECT_EQ(empty.shownText(), QString());
}

TEST_F(ScreenTest, SelectRowMenuHugsTheTrailingInsetOrSpansTheRow) {
    const std::vector<SettingsSelectRow::Option> options{{1, QStringLiteral("Nederlands")}};
    SettingsSelectRow beside(QStringLiteral("Taal"), 1, options, false);
    SettingsSelectRow above(QStringLiteral("Taal"), 1, options, true);
    for (auto* row : {&beside, &above}) {
        // The height comes from the size hint because a row with its button below the label needs
        // more than one with both side by side.
        row->resize(400, row->sizeHint().height());
        row->show();
    }
    ScreenTest::settle();
    const int textWidth = QFontMetrics(BrevantoTokens::Typography::font(BrevantoTokens::Typography::Style::bodyMd))
                              .horizontalAdvance(QStringLiteral("Nederlands"));
    // right() is the last pixel inside the button, so an inset of 12 in a row of 400 gives 387.
    EXPECT_EQ(beside.menuButton()->geometry().right(), 400 - 12 - 1);
    // The button may be at most 16 pixels wider than its text, so it hugs the text instead of
    // filling the space left by the label.
    EXPECT_LE(beside.menuButton()->width(), textWidth + 1 + 4 + 11);
    EXPECT_EQ(above.menuButton()->x(), 12);
    // With an inset of 12 on both sides the button is 376 wide, however short its text.
    EXPECT_EQ(above.menuButton()->width(), 400 - 24);
}

TEST_F(ScreenTest, OnlyTheSwitchFlipsAToggleRow) {
    SettingsToggleRow row(QStringLiteral("Herinneringen"), false, BrevantoIcon::bell);
    row.resize(360, 44);
    row.show();
    ScreenTest::settle();
    QSignalSpy toggled(&row, &SettingsToggleRow::toggled);
    QTest::mouseClick(reinterpret_cast<QWidget*>(row.label()), Qt::LeftButton);
    // Clicks the row itself, halfway down and away from the switch. Neither this nor the click on
    // the label may change the value or send a signal.
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(200, 22));
    EXPECT_FALSE(row.isOn());
    EXPECT_EQ(toggled.count(), 0);
    QTest::mouseClick(row.toggle(), Qt::LeftButton);
    EXPECT_TRUE(row.isOn());
    ASSERT_EQ(toggled.count(), 1);
    // The signal carries the new state, not the old one.
    EXPECT_EQ(toggled[0][0], true);
    EXPECT_EQ(reinterpret_cast<QWidget*>(row.label())->x(), 44);
    row.setOn(false);  // from outside: no signal
    EXPECT_EQ(toggled.count(), 1);
}

TEST_F(ScreenTest, ADisabledSwitchOrSelectLooksDisabledAndDimsItsLabel) {
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto* toggle = new SettingsToggleRow(QStringLiteral("Online betalen"), true, std::nullopt);
    auto* select = new SettingsSelectRow(QStringLiteral("Sjabloon"), QStringLiteral("a"),
                                         {{QStringLiteral("a"), QStringLiteral("Standaard")}}, false);
    column->addWidget(toggle);
    column->addWidget(select);
    host.resize(360, 120);
    host.show();
    ScreenTest::settle();
    // Taken while both controls are enabled, as the picture to compare the disabled one with.
    const auto live = ScreenTest::grab(host, "settings-rows-enabled");
    // The centre of the switch in host coordinates. Disabling moves nothing, so the same point
    // serves for both images.
    const QPoint knob = toggle->toggle()->mapTo(&host, QPoint(toggle->toggle()->width() / 2, toggle->toggle()->height() / 2));
    EXPECT_EQ(toggle->label()->textColor(), Colors::fg.color());

    // Disables the controls alone, not their rows, so each row has to notice the change in its
    // child and dim its own label.
    toggle->toggle()->setEnabled(false);
    select->menuButton()->setEnabled(false);
    const auto dimmed = ScreenTest::grab(host, "settings-rows-disabled");
    EXPECT_EQ(toggle->label()->textColor(), Colors::fgSubtle.color());
    EXPECT_NE(dimmed.light.pixelColor(knob), live.light.pixelColor(knob));
    // Found by type: this takes the first TokenLabel in the row to be its caption.
    auto* caption = select->findChild<TokenLabel*>();
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->textColor(), Colors::fgSubtle.color());
    // Disabled with its whole row, and back.
    toggle->toggle()->setEnabled(true);
    // The switch was enabled again first because Qt remembers a widget's own disabled state: it
    // would otherwise stay disabled when its row is enabled, and the label would stay dim.
    toggle->setEnabled(false);
    EXPECT_EQ(toggle->label()->textColor(), Colors::fgSubtle.color());
    toggle->setEnabled(true);
    EXPECT_EQ(toggle->label()->textColor(), Colors::fg.color());
}

TEST_F(ScreenTest, FieldRowPlaceholderErrorAndKeystrokes) {
    SettingsFieldRow row(QStringLiteral("E-mail"), {.placeholder = QStringLiteral("naam@voorbeeld.nl"), .tall = true,
                                                    .contentKind = FieldContentKind::email});
    row.resize(360, row.sizeHint().height());
    row.show();
    ScreenTest::settle();
    ASSERT_NE(row.lineEdit(), nullptr) << "tall has no effect on a one-line field";
    EXPECT_EQ(row.lineEdit()->accessibleName(), QStringLiteral("E-mail")) << "a screen reader names the field by its label";
    EXPECT_TRUE(row.placeholderShown());
    QSignalSpy edited(&row, &SettingsFieldRow::textEdited);
    // Starts with a space on purpose: a blank is text too, so it must hide the placeholder and
    // must not be trimmed.
    QTest::keyClicks(row.lineEdit(), QStringLiteral(" a"));
    EXPECT_EQ(edited.count(), 2);
    // Each keystroke sends the whole text so far, here the space alone and then " a".
    EXPECT_EQ(edited[0][0], QStringLiteral(" "));
    EXPECT_FALSE(row.placeholderShown());
    QTest::keyClick(row.lineEdit(), Qt::Key_Return);
    // Return neither adds to the text nor clears it.
    EXPECT_EQ(row.text(), QStringLiteral(" a"));

    const int withoutError = row.sizeHint().height();
    row.setError(QString());  // an empty error still takes its line and spacing
    // The extra height must exceed 4, so that it covers a line of text as well as the spacing
    // above it. An empty error therefore differs from no error, which gives the space back below.
    EXPECT_GT(row.sizeHint().height(), withoutError + 4);
    row.setError(std::nullopt);
    EXPECT_EQ(row.sizeHint().height(), withoutError);
}

// A stored text longer than its one-line field is read from its start; the
// keyboard in the field keeps the cursor where typing goes on.
TEST_F(ScreenTest, AOneLineFieldShowsTheStartOfAStoredTextUntilTheUserMovesInIt) {
    test::Host host(260, 0);
    auto* group = host.add(new SettingsGroup);
    auto* row = new SettingsFieldRow(QStringLiteral("Onderwerp"), {});
    auto* other = new SettingsFieldRow(QStringLiteral("Referentie"), {});
    group->addRow(row);
    group->addRow(other);
    host.finish();
    // Puts the keyboard in the other field, so that the row under test is filled while it has no
    // focus.
    other->lineEdit()->setFocus();
    const QString text = QStringLiteral("Onderhoud december 2026 website-onderhoud en hosting");
    row->setText(text);
    // QLineEdit::setText leaves the cursor at the end, which would scroll a long text to its tail.
    // The row has to put the cursor back at 0 for the start to show.
    EXPECT_EQ(row->lineEdit()->cursorPosition(), 0);
    grabIn(host, Appearance::light, "settings-field-long-text-start");
    // The keyboard in the field: typing goes on after the text.
    row->lineEdit()->setFocus();
    EXPECT_EQ(row->lineEdit()->cursorPosition(), text.size());
    // With the focus in the field the cursor must not jump to the start, or the next key would
    // land before the text. It ends one further because of the added character.
    row->setText(text + QStringLiteral("!"));
    EXPECT_EQ(row->lineEdit()->cursorPosition(), text.size() + 1);
    // The text comes in through the constructor here, and the same rule must hold for it.
    BrevantoTextField field(QStringLiteral("Omschrijving"), text, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(qobject_cast<QLineEdit*>(field.input())->cursorPosition(), 0);
}

// A value label given less height than its text takes ends its last line in
// "…" and carries the whole text as its tooltip and accessible name; one
// that fits has no tooltip.
TEST_F(ScreenTest, AValueCutByItsHeightEndsInAnEllipsisWithTheWholeTextAsItsTooltip) {
    const QString number = QStringLiteral("F2026122800012345678NL");
    auto* label = new TokenLabel(number, BrevantoTokens::Typography::Style::bodySm, Colors::fg);
    // The number has no spaces, so without this it could not wrap to the half width used below.
    label->setBreaksAnywhere(true);
    test::Host host(200, 0);
    host.add(label);
    host.finish();
    const int line = QFontMetrics(label->font()).lineSpacing();
    // Half the width needs at least two lines while the height allows one, so part of the number
    // cannot be shown.
    label->setFixedSize(QFontMetrics(label->font()).horizontalAdvance(number) / 2, line);
    ScreenTest::settle();
    // Paints at once instead of at the next event, so that the tooltip read below belongs to the
    // new size.
    label->repaint();
    EXPECT_EQ(label->toolTip(), plainToolTip(number));
    // A label without an accessible name of its own is read out by its text, so either one may
    // carry the whole number.
    EXPECT_EQ(label->accessibleName().isEmpty() ? label->text() : label->accessibleName(), number);
    grabIn(host, Appearance::light, "value-label-cut-by-height");
    // Two halves need about two lines; the third leaves room for breaks that do not fall exactly
    // in the middle. Now everything fits and the tooltip has to go.
    label->setFixedSize(QFontMetrics(label->font()).horizontalAdvance(number) / 2, 3 * line);
    ScreenTest::settle();
    label->repaint();
    EXPECT_TRUE(label->toolTip().isEmpty());
}

TEST_F(ScreenTest, MultiLineFieldGrowsWithinItsLineRange) {
    SettingsFieldRow normal(QStringLiteral("Voettekst"), {.placeholder = QStringLiteral("Tekst"), .multiline = true});
    SettingsFieldRow tall(QStringLiteral("Voettekst"),
                          {.placeholder = QStringLiteral("Tekst"), .multiline = true, .tall = true});
    for (auto* row : {&normal, &tall}) {
        // A height of 400 leaves more room than the fields ask for, so their heights follow from
        // their own limits and not from a lack of space.
        row->resize(360, 400);
        row->show();
    }
    ScreenTest::settle();
    EXPECT_EQ(normal.textEdit()->accessibleName(), QStringLiteral("Voettekst"));
    const int line = QFontMetrics(normal.textEdit()->font()).lineSpacing();
    const int threeLines = normal.textEdit()->height();
    // An empty field already takes three lines. Staying below four leaves less than one line for
    // its padding.
    EXPECT_GE(threeLines, 3 * line);
    EXPECT_LT(threeLines, 4 * line);
    EXPECT_GE(tall.textEdit()->height(), 176);
    QSignalSpy edited(&normal, &SettingsFieldRow::textEdited);
    normal.setText(QStringLiteral("1\n2\n3\n4\n5"));
    EXPECT_EQ(edited.count(), 0) << "text set from outside is not an edit";
    // Five lines exceed the minimum, so the field grows. The height is read without settle(), so
    // it has to be updated within setText.
    EXPECT_GE(normal.textEdit()->height(), 5 * line);
    normal.setText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11"));
    // Eleven lines exceed the maximum: the height stops at eight lines plus padding, which is less
    // than a ninth line.
    EXPECT_LT(normal.textEdit()->height(), 9 * line) << "at most eight lines, then it scrolls";
    EXPECT_FALSE(normal.placeholderShown());
}

TEST_F(ScreenTest, ScaffoldKeepsTheColumnLeadingAndDisablesTheRightParts) {
    for (const auto layout : {SettingsDetailLayout::scrolling, SettingsDetailLayout::fullBleed}) {
        auto* content = new QCheckBox(QStringLiteral("Optie"));
        auto* footer = new QPushButton(QStringLiteral("Opslaan"));
        // The fourth argument is the layout under test, and the third marks the page as disabled.
        // The column of 300 is far narrower than the page, so its alignment shows.
        SettingsDetailScaffold page(QStringLiteral("Profiel"), 300, true, layout, content, footer);
        page.resize(800, 500);
        page.show();
        ScreenTest::settle();
        EXPECT_EQ(page.windowTitle(), QStringLiteral("Profiel"));
        EXPECT_EQ(page.findChildren<QWidget*>(QStringLiteral("settings.detail.first")).size(), 1);
        EXPECT_EQ(page.column()->width(), 300);
        // Centring would put the column at 250; it must stay at the leading margin of 32.
        EXPECT_EQ(page.column()->mapTo(&page, QPoint()).x(), 32);
        EXPECT_FALSE(content->isEnabled());
        // A scrolling page leaves its footer usable while the content is disabled; a full-bleed
        // page disables both.
        EXPECT_EQ(footer->isEnabled(), layout == SettingsDetailLayout::scrolling);

        // Asks for more width than there is: in a page of 800 the column ends up 736 wide, the
        // page less 32 on each side. A page without a footer must work too.
        SettingsDetailScaffold wide(QStringLiteral("Profiel"), 2000, false, layout, new QWidget, nullptr);
        wide.resize(800, 500);
        wide.show();
        ScreenTest::settle();
        EXPECT_EQ(wide.column()->width(), 800 - 64 - (layout == SettingsDetailLayout::scrolling ? wide.column()->x() * 0 : 0));
    }
}

}  // namespace
}  // namespace brevanto::ui
