// The menu bar's commands that act on what a window shows: "Bewerken" (undo,
// redo, the clipboard) on the focused text or on the history of the view the
// focus is in, and "Vernieuwen" on the shown screen's refresh.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include "UI/WindowCommands.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto::ui {
namespace {

// A window with a menu bar, an "invoice view" (a history and a button beside
// it) and a stack of two screens with a refresh each.
class WindowCommandsTest : public test::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        auto* column = new QVBoxLayout(&window);
        bar = new QMenuBar(&window);
        column->setMenuBar(bar);
        commands = &WindowCommands::of(&window);
        commands->addEditMenu(bar);
        field = new QLineEdit(&window);
        field->setAccessibleName(QStringLiteral("Omschrijving"));
        view = new QWidget(&window);
        auto* inside = new QVBoxLayout(view);
        history = new QWidget(view);
        history->setFocusPolicy(Qt::StrongFocus);
        beside = new QPushButton(QStringLiteral("Wissel klant"), view);
        inside->addWidget(history);
        inside->addWidget(beside);
        undo = new QAction(QStringLiteral("Ongedaan maken"), history);
        redo = new QAction(QStringLiteral("Opnieuw"), history);
        history->addAction(undo);
        history->addAction(redo);
        undo->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        redo->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        offerHistory(undo, redo);
        redo->setEnabled(false);
        screens = new QStackedWidget(&window);
        for (QWidget*& screen : shown) {
            screen = new QWidget;
            screens->addWidget(screen);
        }
        refreshes[0] = addRefreshAction(shown[0]);
        refreshes[1] = addRefreshAction(shown[1]);
        for (QWidget* w : {static_cast<QWidget*>(field), static_cast<QWidget*>(view), static_cast<QWidget*>(screens)})
            column->addWidget(w);
        window.show();
        QApplication::setActiveWindow(&window);
        settle();
    }

    QWidget window;
    QMenuBar* bar = nullptr;
    WindowCommands* commands = nullptr;
    QLineEdit* field = nullptr;
    QWidget* view = nullptr;
    QWidget* history = nullptr;
    QPushButton* beside = nullptr;
    QAction* undo = nullptr;
    QAction* redo = nullptr;
    QStackedWidget* screens = nullptr;
    QWidget* shown[2] = {};
    QAction* refreshes[2] = {};
};

TEST_F(WindowCommandsTest, TheEditMenuHasItsItemsWithTheirKeys) {
    QMenu* edit = bar->findChild<QMenu*>(QStringLiteral("editMenu"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->title(), QStringLiteral("Be&werken"));
    QStringList items;
    for (QAction* action : edit->actions())
        if (!action->isSeparator()) items << action->text();
    EXPECT_EQ(items, (QStringList{"Ongedaan maken", "Opnieuw", "Knippen", "Kopiëren", "Plakken", "Alles selecteren"}));
    EXPECT_EQ(commands->undoAction()->shortcuts(), QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Z)});
    EXPECT_EQ(commands->redoAction()->shortcuts(),
              (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)}));
    EXPECT_EQ(commands->refreshAction()->shortcut(), QKeySequence(Qt::Key_F5));
    // The view's own keys give way to the window's: one owner of Ctrl+Z.
    EXPECT_TRUE(undo->shortcuts().isEmpty());
    EXPECT_TRUE(redo->shortcuts().isEmpty());
}

TEST_F(WindowCommandsTest, UndoAndRedoReachTheViewsHistoryWithTheFocusAnywhereInIt) {
    QSignalSpy undone(undo, &QAction::triggered);
    QSignalSpy redone(redo, &QAction::triggered);
    beside->setFocus(Qt::TabFocusReason);
    settle();
    EXPECT_TRUE(commands->undoAction()->isEnabled());
    EXPECT_FALSE(commands->redoAction()->isEnabled()) << "the history has nothing to redo";
    QTest::keyClick(beside, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undone.count(), 1) << "Ctrl+Z beside the history does not undo";
    // The history's state follows into the menu.
    redo->setEnabled(true);
    EXPECT_TRUE(commands->redoAction()->isEnabled());
    QTest::keyClick(beside, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(redone.count(), 1) << "Ctrl+Y does not redo";
    commands->redoAction()->trigger();
    EXPECT_EQ(redone.count(), 2);

    // Outside the view: nothing there to undo, so the items go grey as the focus leaves.
    view->hide();
    field->setFocus(Qt::TabFocusReason);
    settle();
    EXPECT_FALSE(commands->undoAction()->isEnabled());
    view->show();
}

TEST_F(WindowCommandsTest, APartOfTheWindowGoingWithTheFocusInItIsNoFault) {
    beside->setFocus(Qt::TabFocusReason);
    settle();
    // The focus leaves while the view's children are being destroyed: the
    // items follow once that is done, not in the middle of it.
    delete view;
    view = nullptr;
    settle();
    EXPECT_FALSE(commands->undoAction()->isEnabled());
}

TEST_F(WindowCommandsTest, InATextFieldTheItemsActOnTheText) {
    field->setFocus(Qt::TabFocusReason);
    settle();
    QTest::keyClicks(field, QStringLiteral("Ontwerp"));
    commands->follow();
    EXPECT_TRUE(commands->undoAction()->isEnabled());
    EXPECT_FALSE(commands->copyAction()->isEnabled()) << "nothing is selected";
    EXPECT_TRUE(commands->selectAllAction()->isEnabled());
    commands->selectAllAction()->trigger();
    EXPECT_EQ(field->selectedText(), QStringLiteral("Ontwerp"));
    EXPECT_TRUE(commands->copyAction()->isEnabled());
    EXPECT_TRUE(commands->cutAction()->isEnabled());
    commands->cutAction()->trigger();
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Ontwerp"));
    EXPECT_TRUE(commands->pasteAction()->isEnabled());
    commands->pasteAction()->trigger();
    EXPECT_EQ(field->text(), QStringLiteral("Ontwerp"));
    QSignalSpy undone(undo, &QAction::triggered);
    commands->undoAction()->trigger();
    EXPECT_TRUE(field->text().isEmpty()) << "the text's own undo comes first";
    EXPECT_EQ(undone.count(), 0);
    // A password is never copied out of its field.
    field->setText(QStringLiteral("geheim"));
    field->setEchoMode(QLineEdit::Password);
    field->selectAll();
    commands->follow();
    EXPECT_FALSE(commands->copyAction()->isEnabled());
    EXPECT_FALSE(commands->cutAction()->isEnabled());
}

TEST_F(WindowCommandsTest, RefreshRunsTheShownScreensRefresh) {
    QSignalSpy first(refreshes[0], &QAction::triggered);
    QSignalSpy second(refreshes[1], &QAction::triggered);
    commands->follow();
    ASSERT_TRUE(commands->refreshAction()->isEnabled());
    commands->refreshAction()->trigger();
    EXPECT_EQ(first.count(), 1);
    EXPECT_EQ(second.count(), 0) << "the hidden screen refreshed";
    screens->setCurrentIndex(1);
    commands->follow();
    commands->refreshAction()->trigger();
    EXPECT_EQ(second.count(), 1);
    // A screen that may not refresh now (a list without rows) greys the item out.
    refreshes[1]->setEnabled(false);
    commands->follow();
    EXPECT_FALSE(commands->refreshAction()->isEnabled());
    commands->refreshAction()->trigger();
    EXPECT_EQ(second.count(), 1);
    // The window's item holds F5 and Ctrl+R; the screens leave them to it.
    EXPECT_EQ(commands->refreshAction()->shortcuts(),
              (QList<QKeySequence>{QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}));
    EXPECT_TRUE(refreshes[0]->shortcuts().isEmpty());
}

// F5 and Ctrl+R do what "Vernieuwen" does, with the focus outside the shown
// screen (on the sidebar after a click) and right after a navigation, without
// the menu ever being opened.
TEST_F(WindowCommandsTest, RefreshKeysRunTheShownScreensRefreshAfterEveryNavigation) {
    QSignalSpy first(refreshes[0], &QAction::triggered);
    QSignalSpy second(refreshes[1], &QAction::triggered);
    field->setFocus(Qt::MouseFocusReason);
    settle();
    QTest::keyClick(field, Qt::Key_F5);
    EXPECT_EQ(first.count(), 1);
    QTest::keyClick(field, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(first.count(), 2);
    EXPECT_EQ(second.count(), 0);
    // Another screen shown (a click on the sidebar): the keys follow it at once.
    screens->setCurrentIndex(1);
    QTest::keyClick(field, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_F5);
    EXPECT_EQ(second.count(), 2);
    EXPECT_EQ(first.count(), 2);
    // The item follows the navigation by itself, for a look at the menu.
    screens->setCurrentIndex(0);
    refreshes[1]->setEnabled(false);
    settle();
    EXPECT_TRUE(commands->refreshAction()->isEnabled());
    screens->setCurrentIndex(1);
    settle();
    EXPECT_FALSE(commands->refreshAction()->isEnabled()) << "the item did not follow the navigation";
    // A screen that may not refresh now ignores the keys.
    QTest::keyClick(field, Qt::Key_F5);
    EXPECT_EQ(second.count(), 2);
    // With the focus inside the screen the keys still reach it (no second holder blocks them).
    refreshes[1]->setEnabled(true);
    auto* inside = new QPushButton(QStringLiteral("Rij"), shown[1]);
    inside->show();
    inside->setFocus(Qt::TabFocusReason);
    settle();
    QTest::keyClick(inside, Qt::Key_F5);
    EXPECT_EQ(second.count(), 3);
    // A screen made after the window's commands leaves its keys to them too.
    auto* later = new QWidget;
    screens->addWidget(later);
    QAction* laterRefresh = addRefreshAction(later);
    screens->setCurrentWidget(later);
    settle();
    EXPECT_TRUE(laterRefresh->shortcuts().isEmpty());
    QSignalSpy third(laterRefresh, &QAction::triggered);
    QTest::keyClick(field, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(third.count(), 1);
}

// A screen replaced by another goes a moment later, still shown until then:
// once it has gone, the item follows the screen shown now, with no focus
// move or navigation to make it look again.
TEST_F(WindowCommandsTest, TheItemFollowsTheScreenLeftWhenTheOneBeforeItGoes) {
    auto* leaving = new QWidget(view);
    view->layout()->addWidget(leaving);
    QAction* leavingRefresh = addRefreshAction(leaving);
    leavingRefresh->setEnabled(false);  // its refresh still runs
    leaving->show();
    field->setFocus(Qt::MouseFocusReason);
    settle();
    commands->follow();
    ASSERT_FALSE(commands->refreshAction()->isEnabled()) << "the leaving screen is the one followed";
    delete leaving;
    settle();
    EXPECT_TRUE(commands->refreshAction()->isEnabled()) << "Beeld → Vernieuwen stays greyed out";
    QSignalSpy first(refreshes[0], &QAction::triggered);
    QTest::keyClick(field, Qt::Key_F5);
    EXPECT_EQ(first.count(), 1);
}

TEST(WindowCommandsWithoutMenu, AViewInASheetKeepsItsOwnKeys) {
    QWidget sheet;
    auto* host = new QWidget(&sheet);
    auto* undo = new QAction(host);
    auto* redo = new QAction(host);
    offerHistory(undo, redo);
    sheet.show();
    EXPECT_EQ(undo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(redo->shortcuts(),
              (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)}));
    QAction* refresh = addRefreshAction(host);
    EXPECT_EQ(refresh->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}));
    // Given the window's commands later, the view leaves its keys to them.
    WindowCommands::of(&sheet);
    EXPECT_TRUE(undo->shortcuts().isEmpty());
    EXPECT_TRUE(refresh->shortcuts().isEmpty());
}

}  // namespace
}  // namespace brevanto::ui
