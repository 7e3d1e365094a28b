// The keyboard's means on any screen: the focus ring, the context menu from
// the keyboard, the segments of a segmented control as buttons a screen
// reader can read and press.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QFocusFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "UI/BrevantoSegmentedControl.hpp"
#include "UI/BrevantoToggle.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/InlineRolePicker.hpp"
#include "UI/KeyboardAccess.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto::ui {
namespace {

class KeyboardAccessTest : public test::ScreenTest {
protected:
    // The base is set up first, then a window with three controls whose creation order is the Tab
    // order: button, field, list. The tests lean on that order when they step with Tab and
    // Shift+Tab. The window is made active because Qt gives keyboard focus inside the active
    // window alone.
    void SetUp() override {
        ScreenTest::SetUp();
        auto* column = new QVBoxLayout(&host);
        first = new QPushButton(QStringLiteral("Eerste"), &host);
        field = new QLineEdit(&host);
        field->setAccessibleName(QStringLiteral("Omschrijving"));
        rows = new QListWidget(&host);
        rows->addItems({QStringLiteral("Een"), QStringLiteral("Twee")});
        rows->setAccessibleName(QStringLiteral("Rijen"));
        for (QWidget* w : {static_cast<QWidget*>(first), static_cast<QWidget*>(field), static_cast<QWidget*>(rows)})
            column->addWidget(w);
        host.show();
        QApplication::setActiveWindow(&host);
        settle();
    }

    // Held by value, so it goes with the fixture and deletes the three widgets, which are its
    // children; the pointers below own nothing.
    QWidget host;
    QPushButton* first = nullptr;
    QLineEdit* field = nullptr;
    QListWidget* rows = nullptr;
};

TEST_F(KeyboardAccessTest, TheRingFollowsTheKeyboardFocusAndAMouseClickHidesIt) {
    KeyboardAccess& access = KeyboardAccess::install();
    rows->setFocus(Qt::MouseFocusReason);
    settle();
    EXPECT_EQ(access.ringed(), nullptr) << "no ring after a click";
    // Shift+Tab from the list goes to the field and then to the button, so the ring has to move
    // with each step.
    QTest::keyClick(rows, Qt::Key_Tab, Qt::ShiftModifier);
    settle();
    ASSERT_EQ(access.ringed(), field);
    QTest::keyClick(field, Qt::Key_Tab, Qt::ShiftModifier);
    settle();
    ASSERT_EQ(access.ringed(), first);
    auto* frame = host.findChild<QFocusFrame*>(QStringLiteral("focusRing"));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->geometry().contains(first->geometry()));
    // The ring is drawn in the accent token, just outside the control.
    const QImage picture = grabIn(host, Appearance::light, "keyboard-focus-ring");
    // The middle of the frame's top edge, one pixel down: a frame at (10, 10) and 81 wide gives
    // (50, 11). The same point is read again after the click, when the ring should be gone, so it
    // is worked out while the ring shows.
    const QPoint above = frame->geometry().topLeft() + QPoint(frame->width() / 2, 1);
    EXPECT_LT(QColor(picture.pixel(above)).lightness(), 100) << "no ring above the button";

    QTest::keyClick(first, Qt::Key_Tab);
    settle();
    EXPECT_EQ(access.ringed(), field);

    QTest::mouseClick(first, Qt::LeftButton);
    settle();
    EXPECT_EQ(access.ringed(), nullptr);
    const QImage clicked = grabIn(host, Appearance::light);
    EXPECT_GT(QColor(clicked.pixel(above)).lightness(), 150) << "the ring stays after a click";

    // A click that makes the program move the focus (a sidebar row opening its
    // screen) shows no ring; the same move after a key does.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(rows->item(1)).center());
    // The reason given is the same in both halves, so it cannot decide on the ring; the last input
    // does. After the mouse click the move shows none; after the End key, which itself leaves the
    // focus where it is, it does.
    field->setFocus(Qt::OtherFocusReason);
    settle();
    EXPECT_EQ(access.ringed(), nullptr) << "a ring after a click";
    QTest::keyClick(field, Qt::Key_End);
    first->setFocus(Qt::OtherFocusReason);
    settle();
    EXPECT_EQ(access.ringed(), first);
}

// A switch, a check box or a segment turned by a screen reader's toggle action
// (not by a click) is followed by its owner, both ways; the owner's own write is not reported back.
TEST_F(KeyboardAccessTest, TheOwnerFollowsAControlTurnedByTheAccessibilityInterface) {
    // An ASSERT in the lambda leaves the lambda alone. The counts checked after each call fail
    // then as well, since nothing was toggled.
    const auto toggleByReader = [](QWidget* control) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(face, nullptr);
        ASSERT_NE(face->actionInterface(), nullptr);
        ASSERT_TRUE(face->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()))
            << face->actionInterface()->actionNames().join(QStringLiteral(", ")).toStdString();
        face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    };
    {
        SettingsToggleRow row(QStringLiteral("Later versturen"), false, std::nullopt);
        QSignalSpy heard(&row, &SettingsToggleRow::toggled);
        toggleByReader(row.toggle());
        ASSERT_EQ(heard.count(), 1);
        EXPECT_TRUE(heard.back().front().toBool());
        toggleByReader(row.toggle());
        ASSERT_EQ(heard.count(), 2);
        EXPECT_FALSE(heard.back().front().toBool());
        // setOn changes the state without a signal, so an owner that writes in its slot does not
        // start a loop. The count stays at 2.
        row.setOn(true);
        EXPECT_EQ(heard.count(), 2) << "the owner's own write came back";
        EXPECT_TRUE(row.isOn());
    }
    {
        BrevantoToggle toggle(QStringLiteral("Factuurcontact"), false, std::nullopt);
        QSignalSpy heard(&toggle, &BrevantoToggle::changed);
        toggleByReader(&toggle);
        ASSERT_EQ(heard.count(), 1);
        EXPECT_TRUE(heard.back().front().toBool());
        toggle.setOn(false);
        EXPECT_EQ(heard.count(), 1);
        EXPECT_FALSE(toggle.isOn());
    }
    {
        BrevantoSegmentedControl control({{QStringLiteral("Alle"), 0}, {QStringLiteral("Open"), 1}}, 0,
                                         BrevantoSegmentedControlStyle::chrome);
        QSignalSpy picked(&control, &BrevantoSegmentedControl::selectionChanged);
        auto buttons = control.findChildren<QAbstractButton*>();
        ASSERT_EQ(buttons.size(), 2);
        toggleByReader(buttons[1]);
        ASSERT_EQ(picked.count(), 1);
        EXPECT_EQ(control.selection(), QVariant(1));
        // A click still picks once.
        buttons = control.findChildren<QAbstractButton*>();
        // The buttons were fetched anew after the choice, so the pointers hold even if the control
        // rebuilds its segments.
        buttons[0]->click();
        EXPECT_EQ(picked.count(), 2);
        EXPECT_EQ(control.selection(), QVariant(0));
        // A click on the chosen one picks it again, as the control promises.
        control.findChildren<QAbstractButton*>()[0]->click();
        // Three picks in all: one by the reader, one by a click on another segment, one by a click
        // on the segment already chosen.
        EXPECT_EQ(picked.count(), 3);
    }
}

TEST_F(KeyboardAccessTest, ShiftF10OpensTheContextMenuAtTheCurrentRow) {
    KeyboardAccess::install();
    // With this policy Qt emits customContextMenuRequested, which the spy counts, instead of
    // handing the widget an event to handle itself.
    rows->setContextMenuPolicy(Qt::CustomContextMenu);
    QSignalSpy asked(rows, &QWidget::customContextMenuRequested);
    rows->setFocus(Qt::TabFocusReason);
    rows->setCurrentRow(1);
    settle();
    QTest::keyClick(rows, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(asked.count(), 1);
    const QPoint at = asked.front().front().toPoint();
    // The position is read in the list's coordinates, while indexAt takes viewport coordinates,
    // hence the mapping. Row 1 is the current row, so a menu placed at the first row would fail
    // here.
    EXPECT_EQ(rows->indexAt(rows->viewport()->mapFrom(rows, at)).row(), 1);
    // The menu key where the platform does not send it itself (not on X11).
    QTest::keyClick(rows, Qt::Key_Menu);
    EXPECT_EQ(asked.count(), 2);
    // Shift+F10 in a control without a context menu does nothing else.
    rows->setContextMenuPolicy(Qt::NoContextMenu);
    QTest::keyClick(rows, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(asked.count(), 2);
}

TEST_F(KeyboardAccessTest, ARoleButtonSaysWhatItChanges) {
    InlineRolePicker picker(QStringLiteral("admin"), {{QStringLiteral("admin"), QStringLiteral("Beheerder")},
                                                      {QStringLiteral("member"), QStringLiteral("Lid")}},
                            true);
    auto* button = picker.findChild<QAbstractButton*>();
    ASSERT_NE(button, nullptr);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Rol: Beheerder"));
    picker.setCurrent(QStringLiteral("member"));
    // `face` is the interface fetched before the change, so the name has to be worked out from the
    // present role, not kept from when it was made.
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Rol: Lid"));
}

TEST_F(KeyboardAccessTest, EachSegmentIsAButtonWithItsLabelAndState) {
    // The third value marks a segment as disabled, which the state check below relies on.
    BrevantoSegmentedControl control({{QStringLiteral("Uren"), 0}, {QStringLiteral("Aantal"), 1},
                                      {QStringLiteral("Vast"), 2, true}},
                                     0, BrevantoSegmentedControlStyle::content);
    control.setAccessibleName(QStringLiteral("Modus"));
    control.resize(300, 44);
    // Shown and laid out first, as the segments' rectangles and childAt work with places on the
    // screen.
    control.show();
    settle();
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&control);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Modus"));
    ASSERT_EQ(face->childCount(), 3);
    const QStringList labels{QStringLiteral("Uren"), QStringLiteral("Aantal"), QStringLiteral("Vast")};
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* segment = face->child(i);
        ASSERT_NE(segment, nullptr);
        EXPECT_EQ(segment->role(), QAccessible::RadioButton);
        EXPECT_EQ(segment->text(QAccessible::Name), labels[i]);
        EXPECT_EQ(segment->state().checked, i == 0) << i;
        // The tree must agree with itself: the parent, the index and a point on the screen each
        // have to lead back to the same pair.
        EXPECT_EQ(segment->parent(), face);
        EXPECT_EQ(face->indexOfChild(segment), i);
        const QRect global = segment->rect();
        EXPECT_EQ(face->childAt(global.center().x(), global.center().y()), segment);
    }
    EXPECT_TRUE(face->child(2)->state().disabled);

    // Pressed by the screen reader: the segment is chosen, and says so.
    QSignalSpy picked(&control, &BrevantoSegmentedControl::selectionChanged);
    // Index and value are the same for these segments, so choosing child 1 gives the selection 1.
    QAccessibleActionInterface* press = face->child(1)->actionInterface();
    ASSERT_NE(press, nullptr);
    press->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(control.selection(), QVariant(1));
    EXPECT_TRUE(face->child(1)->state().checked);
    EXPECT_FALSE(face->child(0)->state().checked);
    // The disabled one cannot be chosen.
    face->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The press on the disabled segment leaves the selection from the press before, 1, as it was.
    EXPECT_EQ(control.selection(), QVariant(1));

    // Fewer segments: the children follow.
    control.setSegments({{QStringLiteral("Ja"), 0}, {QStringLiteral("Nee"), 1}});
    // The same interface object is asked after the change, so its children have to be counted from
    // the segments there are now: three before, two after.
    EXPECT_EQ(face->childCount(), 2);
    EXPECT_EQ(face->child(1)->text(QAccessible::Name), QStringLiteral("Nee"));
}

}  // namespace
}  // namespace brevanto::ui
