// The app lock from a user's side over a real shell: a sheet with typed text,
// a message box, a popover and a menu are open when the lock closes. While
// locked none of them (nor the main window's content) takes a key, a click or
// a shortcut, the focus stays on the cover, and the accessibility tree holds
// only the cover; after unlocking each is back as it was. A dialog in its own
// exec() loop at lock time neither slips past the lock nor ends by it.
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <functional>
#include <set>

#include "App/AppLock.hpp"
#include "App/DesktopNotifications.hpp"
#include "Screens/Shell/RootShell.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Screens/Shell/AppLockGate.hpp"
#include "Screens/Shell/ShellApplication.hpp"
#include "Screens/Shell/ShellChrome.hpp"
#include "Screens/Shell/ShellScreenSupport.hpp"
#include "UI/AdaptivePresentation.hpp"
#include "UI/PlainMessageBox.hpp"

namespace brevanto::testing {
namespace {

// Every object the accessibility tree reaches from the application's node.
std::set<QObject*> accessibleObjects() {
    // The walk is depth first with its own stack. Objects, not interfaces, are recorded, so the
    // tests can ask for a widget by its pointer.
    std::set<QObject*> seen;
    std::vector<QAccessibleInterface*> open{QAccessible::queryAccessibleInterface(qApp)};
    // The cap ends the walk should the tree keep producing new objects. Nodes without an object do
    // not count towards it.
    while (!open.empty() && seen.size() < 5000) {
        QAccessibleInterface* node = open.back();
        open.pop_back();
        // An invalid node is skipped together with everything below it. Covered widgets answer as
        // invalid while locked, which keeps them out of the result.
        if (node == nullptr || !node->isValid()) continue;
        // An object seen before is not walked again, so a loop in the tree cannot trap the walk. A
        // node without an object is not recorded, but its children are still visited.
        if (node->object() != nullptr && !seen.insert(node->object()).second) continue;
        for (int i = 0; i < node->childCount(); ++i) open.push_back(node->child(i));
    }
    return seen;
}

// Tests call startShell first, as it sets window, gate, mainField and anchor. From there
// lockAndDeclineThePrompt and unlockWithTheButton form a pair: the first leaves the lock closed
// with no prompt pending, which is the state the second starts from. Tests that look at the
// moments in between drive the authenticator themselves.
struct LockCoverTest : ShellScreenTest {
    LockCoverTest() {
        authenticator = std::make_shared<FakeDeviceOwnerAuthenticator>();
        // A request stays open until the test calls answer(), so the state during a prompt can be
        // checked without a race.
        authenticator->holdRequests = true;
        BackgroundServices::Dependencies d;
        // The services and the fixture share one authenticator, which lets a test answer the
        // request that the lock made.
        d.authenticator = authenticator;
        d.openURL = [](const std::string&) { return false; };
        services = std::make_unique<BackgroundServices>(std::move(d));
        preferences->setBoolean(PreferenceKeys::biometricAppLockEnabled, true);
    }

    // The shell, signed in, whose dashboard holds a field and a count. Started
    // locked, the lock closes before the shell is made, as at a signed-in
    // start with the lock on.
    void startShell(bool startLocked = false) {
        auto& env = signedIn();
        services->attach(env);
        if (startLocked) {
            // No prompt is answered here: a test that starts locked finds the first request still
            // held, or waits for it.
            lock().lockIfNeeded(true);
            ASSERT_TRUE(lock().isLocked());
        }
        // mainField and anchor stay null until the shell builds this screen, which is why
        // startShell waits for mainField further down. The label's text is what the accessibility
        // check later searches for.
        registry.sidebarScreens[SidebarItem::dashboard] = [this](ScreenContext&, QWidget* parent) {
            auto* screen = new QWidget(parent);
            auto* column = new QVBoxLayout(screen);
            column->addWidget(new QLabel(QStringLiteral("463 open banktransacties"), screen));
            mainField = new QLineEdit(screen);
            mainField->setObjectName(QStringLiteral("mainField"));
            column->addWidget(mainField);
            anchor = new QPushButton(QStringLiteral("Filter"), screen);
            column->addWidget(anchor);
            column->addStretch(1);
            return screen;
        };
        // The windows a notification, a link or the menu opens, each with a field.
        const auto withField = [](const QString& name) {
            // The name is captured by value because the returned function is called long after
            // withField has returned.
            return [name](ScreenContext&, const std::string&, QWidget* parent) -> QWidget* {
                auto* screen = new QWidget(parent);
                auto* column = new QVBoxLayout(screen);
                auto* field = new QLineEdit(QStringLiteral("NL91 ABNA 0417 1643 00"), screen);
                field->setObjectName(name);
                column->addWidget(field);
                return screen;
            };
        };
        // Each kind of window gets its own field name, so shownField can tell which of them is on
        // screen.
        registry.invoiceEditor = withField(QStringLiteral("sheetEditorField"));
        registry.invoiceWindow = withField(QStringLiteral("invoiceWindowField"));
        const auto settingsContent = withField(QStringLiteral("settingsField"));
        // The pane is only passed on. The content function is copied into this one, so it lives on
        // after startShell returns.
        registry.settingsRoot = [settingsContent](ScreenContext& context, const std::string& pane, QWidget* parent) {
            return settingsContent(context, pane, parent);
        };
        // The registry has to be complete before the shell is made and started, because start()
        // already leads to the dashboard being built.
        shell = std::make_unique<shell::ShellApplication>(env, *services, registry);
        shell->start({}, {});
        // Sync now is disabled while locked, so waiting for it in a locked start would run into
        // the timeout. In both cases a running sync must end first, or it would disturb the counts
        // the tests make afterwards.
        ASSERT_TRUE(waitUntil([&] {
            return mainField != nullptr && (startLocked || shell->syncNowAction()->isEnabled()) &&
                   environment->syncStatus().kind() != SyncDisplayStatus::Case::syncing;
        }));
        window = shell->mainWindow();
        window->resize(900, 640);
        window->activateWindow();
        // Focus and shortcuts depend on the active window, so nothing goes on until the window
        // system has made this one active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        gate = window->findChild<shell::AppLockGate*>();
        ASSERT_NE(gate, nullptr);
        // Counts each trigger of the action, whether it came from the shortcut, the menu or code.
        QObject::connect(shell->syncNowAction(), &QAction::triggered, [this] { ++syncsAsked; });
    }

    BiometricAppLock& lock() { return services->appLock(); }

    // Locks, and lets the prompt fail so that the unlock button is there to press.
    void lockAndDeclineThePrompt() {
        // Closing the lock brings up the prompt by itself, so the request is waited for and not
        // asked for here.
        lock().lockIfNeeded(true);
        ASSERT_TRUE(lock().isLocked());
        ASSERT_TRUE(waitUntil([&] { return authenticator->hasHeldRequest(); }));
        // Declining ends the prompt but not the lock. The wait and the event round after it let
        // the cover offer its button again before the caller goes on.
        authenticator->answer(false);
        ASSERT_TRUE(waitUntil([&] { return !lock().authenticating(); }));
        QCoreApplication::processEvents();
    }

    void unlockWithTheButton() {
        // The button can only start a new attempt when none is under way, so a pending prompt has
        // to be answered before this is called.
        QTest::keyClick(gate->unlockButton(), Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return authenticator->hasHeldRequest(); }));
        authenticator->answer(true);
        ASSERT_TRUE(waitUntil([&] { return !lock().isLocked(); }));
        // Lets queued work run, so a caller can check at once what came back on screen.
        QCoreApplication::processEvents();
    }

    std::shared_ptr<FakeDeviceOwnerAuthenticator> authenticator;
    // Declared before the shell and so destroyed after it. The services live in the base class and
    // outlive both.
    ScreenRegistry registry;
    std::unique_ptr<shell::ShellApplication> shell;
    // Window and gate belong to the shell; these pointers are good only as long as it lives.
    QMainWindow* window = nullptr;
    shell::AppLockGate* gate = nullptr;
    // These two widgets belong to the dashboard screen. The pointers turn null if that screen is
    // destroyed, where a plain pointer would dangle.
    QPointer<QLineEdit> mainField;
    QPointer<QPushButton> anchor;
    int syncsAsked = 0;
};

TEST_F(LockCoverTest, NothingOpenTakesInputWhileLockedAndEverythingComesBack) {
    startShell();
    // The shortcut works before the lock: the check below can see it.
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(syncsAsked, 1);

    mainField->setText(QStringLiteral("hoofd"));
    auto* sheetField = new QLineEdit;
    sheetField->setObjectName(QStringLiteral("sheetField"));
    // The windows are stacked as a user would meet them: the sheet over the main window, then the
    // box over the sheet. Guarded pointers show after the unlock whether they are still the same
    // windows.
    QPointer<QDialog> sheet = shell::presentSheet(window, sheetField, QStringLiteral("Blad"), QStringLiteral("Sluiten"),
                                                 QSize(420, 300));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    sheetField->setFocus();
    QTest::keyClicks(sheetField, QStringLiteral("Concept 12"));
    ASSERT_EQ(sheetField->text(), QStringLiteral("Concept 12"));
    QPointer<QMessageBox> box = ui::plainMessageBox(QMessageBox::Question, QStringLiteral("Verwijderen?"),
                                                    QStringLiteral("Klant Jansen B.V. verwijderen?"),
                                                    QMessageBox::Yes | QMessageBox::No, sheet);
    // finished() fires for any end of the box, so a lock that closed it instead of hiding it would
    // be counted here as well.
    int boxAnswers = 0;
    QObject::connect(box, &QMessageBox::finished, [&] { ++boxAnswers; });
    // open() returns at once, where exec() would keep the test waiting inside the box's own loop.
    box->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    QPointer<QLineEdit> popoverField;
    // The presentation calls this function to make its content, so popoverField is null until the
    // popover is presented.
    ui::BrevantoAdaptivePresentation presentation(anchor, ui::ArrowEdge::top, ui::BrevantoPresentationDetents::mediumOnly,
                                                  [&] {
                                                      popoverField = new QLineEdit;
                                                      popoverField->setObjectName(QStringLiteral("popoverField"));
                                                      return popoverField.data();
                                                  });
    presentation.setPresented(true);
    ASSERT_TRUE(presentation.isPresented());
    QTest::keyClicks(popoverField, QStringLiteral("zoek"));
    QMenu menu(window);
    int removals = 0;
    QAction* remove = menu.addAction(QStringLiteral("Verwijderen"), [&] { ++removals; });
    // popup() does not wait for a choice either. The menu is opened last because an open popup
    // takes the keyboard and the mouse from the other windows.
    menu.popup(window->mapToGlobal(QPoint(200, 200)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // Kept before locking: hidden and destroyed look alike on screen, and this pointer tells them
    // apart afterwards.
    QPointer<QWidget> popover = presentation.popover();

    lockAndDeclineThePrompt();
    ASSERT_TRUE(gate->showsOverlay());
    // None of the four may be on screen any more, yet each must still exist.
    for (QWidget* opened : {static_cast<QWidget*>(sheet.data()), static_cast<QWidget*>(box.data()), popover.data(),
                            static_cast<QWidget*>(&menu)}) {
        ASSERT_NE(opened, nullptr);
        EXPECT_FALSE(opened->isVisible()) << opened->metaObject()->className() << " is still shown";
    }
    EXPECT_EQ(QApplication::focusWidget(), gate->unlockButton());
    // A menu that was hidden but still counted as the active popup would go on taking the keys
    // meant for the cover.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // Keys, clicks and shortcuts reach nothing under the cover.
    for (QLineEdit* field : {mainField.data(), sheetField, popoverField.data()}) {
        const QString before = field->text();
        QTest::keyClicks(field, QStringLiteral("xyz"));
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::mouseDClick(field, Qt::LeftButton);
        EXPECT_EQ(field->text(), before) << field->objectName().toStdString();
    }
    // The same for the answers: Yes and Return would end the box, and the menu gets a click on its
    // item and a Return. The counters below show whether one of them acted.
    QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_Return);
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(remove).center());
    QTest::keyClick(&menu, Qt::Key_Return);
    // A shortcut can be picked up from any widget of the window, so it is sent from the window
    // itself, from the cover's button and from a covered field.
    for (QWidget* target : {static_cast<QWidget*>(window), static_cast<QWidget*>(gate->unlockButton()),
                            static_cast<QWidget*>(mainField.data())}) {
        QTest::keyClick(target, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(target, Qt::Key_Comma, Qt::ControlModifier);
    }
    // Runs whatever those events may have queued, so a delayed action shows up in the checks as
    // well.
    QCoreApplication::processEvents();
    EXPECT_EQ(boxAnswers, 0);
    EXPECT_EQ(removals, 0);
    // The 1 is the trigger from before the lock.
    EXPECT_EQ(syncsAsked, 1) << "a shortcut acted under the lock";
    EXPECT_EQ(shell->settingsWindow(), nullptr);
    // Tab and Shift+Tab stay on the cover.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, i % 2 ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_TRUE(gate->isAncestorOf(QApplication::focusWidget())) << "Tab left the cover";
    }
    // Focus set by code under the cover goes back to it.
    mainField->setFocus();
    // The focus comes back a moment after setFocus(), so this waits where a direct check could be
    // too early.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == gate->unlockButton(); }));

    // The accessibility tree holds the cover and nothing under it.
    const std::set<QObject*> reachable = accessibleObjects();
    EXPECT_TRUE(reachable.contains(gate->unlockButton()));
    // Looked up by pointer, so a covered widget counts as readable even when it has no name or
    // text.
    for (QObject* covered : std::initializer_list<QObject*>{mainField.data(), sheetField, popoverField.data(), &menu,
                                                            box.data(), sheet.data(), window->menuBar()}) {
        EXPECT_FALSE(reachable.contains(covered)) << covered->metaObject()->className() << " "
                                                  << covered->objectName().toStdString() << " is readable";
    }
    // No pointer to the dashboard's label was kept, so it is searched for by its text.
    for (QObject* object : reachable) {
        if (auto* label = qobject_cast<QLabel*>(object))
            EXPECT_FALSE(label->text().contains(QStringLiteral("banktransacties"))) << "covered text is readable";
    }
    ui::test::ScreenTest::grab(*window, "lock-cover-over-everything");

    unlockWithTheButton();
    EXPECT_FALSE(gate->isVisible());
    // Still set means the windows were kept and not made anew, which is why their text and focus
    // can be intact.
    ASSERT_TRUE(sheet && box && popover);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(popover->isVisible());
    EXPECT_TRUE(presentation.isPresented());
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(sheetField->text(), QStringLiteral("Concept 12"));
    EXPECT_EQ(popoverField->text(), QStringLiteral("zoek"));
    EXPECT_EQ(mainField->text(), QStringLiteral("hoofd"));
    // Asks the sheet for the focus it remembers, which holds even while another window is the
    // active one.
    EXPECT_EQ(sheet->focusWidget(), sheetField);
    EXPECT_TRUE(accessibleObjects().contains(mainField.data()));
    // And they take input again.
    QTest::keyClick(&menu, Qt::Key_Escape);
    presentation.setPresented(false);
    QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
    // Just this one answer: nothing sent under the lock was kept and delivered late.
    EXPECT_EQ(boxAnswers, 1);
    QTest::keyClicks(sheetField, QStringLiteral("!"));
    EXPECT_EQ(sheetField->text(), QStringLiteral("Concept 12!"));
    sheet->reject();
}

// The system refuses the unlock: the cover says so, its button offers the
// next attempt (with the focus), and that attempt unlocks.
TEST_F(LockCoverTest, ARefusedUnlockSaysSoAndOffersToTryAgain) {
    startShell();
    auto* note = gate->findChild<QLabel*>(QStringLiteral("unlockRefusedNote"));
    ASSERT_NE(note, nullptr);
    // The steps are written out instead of using lockAndDeclineThePrompt, because the note has to
    // be checked while the first request is still open.
    lock().lockIfNeeded(true);
    ASSERT_TRUE(waitUntil([&] { return authenticator->hasHeldRequest(); }));
    EXPECT_FALSE(note->isVisible()) << "nothing was refused yet";
    authenticator->answer(false);
    ASSERT_TRUE(waitUntil([&] { return !lock().authenticating(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(lock().isLocked());
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QStringLiteral("Ontgrendelen is niet gelukt. Probeer het opnieuw."));
    EXPECT_EQ(gate->unlockButton()->text(), QStringLiteral("Opnieuw proberen"));
    EXPECT_TRUE(gate->unlockButton()->isEnabled());
    // The button has the focus without a Tab or a click, so the next attempt is one key away.
    EXPECT_EQ(QApplication::focusWidget(), gate->unlockButton());
    EXPECT_TRUE(gate->unlockButton()->accessibleName().startsWith(QStringLiteral("Opnieuw proberen")));
    ui::test::ScreenTest::grab(*window, "lock-unlock-refused");

    // Return has to work like the Space that the other tests press.
    QTest::keyClick(gate->unlockButton(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return authenticator->hasHeldRequest(); }));
    // The note goes as soon as the new attempt starts, before its answer is known.
    EXPECT_FALSE(note->isVisible()) << "a new attempt is under way";
    authenticator->answer(true);
    ASSERT_TRUE(waitUntil([&] { return !lock().isLocked(); }));
    // Success also clears the refusal, so it is not carried over into a next lock.
    EXPECT_FALSE(lock().unlockRefused());
}

TEST_F(LockCoverTest, ADialogInItsOwnLoopAtLockTimeIsHeldNotEnded) {
    startShell();
    QMessageBox box(QMessageBox::Question, QStringLiteral("Doorgaan?"), QStringLiteral("Doorgaan?"),
                    QMessageBox::Ok | QMessageBox::Cancel, window);
    bool returned = false;
    bool heldWhileLocked = false;
    // exec() blocks the test, so the steps are queued first and run inside the dialog's own loop.
    // With the box as context they are dropped if it no longer exists.
    QTimer::singleShot(0, &box, [&] {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        lockAndDeclineThePrompt();
        // Hiding a QDialog in the usual way ends its exec() loop, so the lock has to take it off
        // the screen without doing that.
        heldWhileLocked = !box.isVisible();
        // Ok and Escape would both end the dialog, each with a result of its own; neither may
        // count while locked.
        QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
        QTest::keyClick(&box, Qt::Key_Escape);
        QTest::keyClick(gate->unlockButton(), Qt::Key_Space);  // the prompt is asked for ...
        QCoreApplication::processEvents();
        EXPECT_FALSE(returned) << "the dialog's loop slipped past the lock";
        ASSERT_TRUE(waitUntil([&] { return authenticator->hasHeldRequest(); }));
        authenticator->answer(true);  // ... and granted
        ASSERT_TRUE(waitUntil([&] { return !lock().isLocked(); }));
        EXPECT_FALSE(returned);
        EXPECT_TRUE(box.isVisible());
        // This click, made after the unlock, is the one that ends exec().
        QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
    });
    const int answer = box.exec();
    returned = true;
    // The flag starts false and is set inside the queued steps, so this also fails when those
    // steps stopped before the check.
    EXPECT_TRUE(heldWhileLocked);
    // Had the Escape sent under the lock been taken, the result would have been Cancel.
    EXPECT_EQ(answer, QMessageBox::Ok);
}

TEST_F(LockCoverTest, AWindowOpenedWhileLockedIsHeldUntilUnlock) {
    startShell();
    lockAndDeclineThePrompt();
    auto* box = ui::plainMessageBox(QMessageBox::Information, QStringLiteral("Klaar"),
                                    QStringLiteral("De betaling van Jansen is verwerkt."), QMessageBox::Ok, window);
    // The box deletes itself on close, so the guard below also shows that holding it back did not
    // close it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QMessageBox> guard(box);
    box->open();
    // Not even its first frame reaches the screen.
    EXPECT_TRUE(box->windowHandle() == nullptr || !box->windowHandle()->isVisible());
    // After open() the widget may still call itself visible for a moment, so this is waited for;
    // the native window is checked before and after the wait.
    ASSERT_TRUE(waitUntil([&] { return !guard->isVisible(); }));
    EXPECT_TRUE(box->windowHandle() == nullptr || !box->windowHandle()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), gate->unlockButton());
    unlockWithTheButton();
    // The same box comes back, which it could not do had it been closed and so deleted.
    ASSERT_TRUE(guard);
    EXPECT_TRUE(guard->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(guard));
    guard->close();
}

// The windows on screen now.
std::vector<QWidget*> shownWindows() {
    // topLevelWidgets() also lists hidden windows, so they are filtered by visibility.
    std::vector<QWidget*> shown;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible()) shown.push_back(top);
    return shown;
}

// Gives null when the field does not exist as well as when it or its window is hidden, so one
// check covers both.
QLineEdit* shownField(const QString& name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        if (auto* field = top->findChild<QLineEdit*>(name); field != nullptr && field->isVisible()) return field;
    }
    return nullptr;
}

// A signed-in client started with the lock on (the lock closes before any
// window or shield is made): from its first frame it shows, reads out and
// takes nothing but its cover.
TEST_F(LockCoverTest, AClientStartedLockedTakesNothingButItsCover) {
    startShell(/*startLocked=*/true);
    ASSERT_TRUE(gate->showsOverlay());
    // The prompt comes up by itself; its button waits for it, the focus is on the cover.
    ASSERT_TRUE(waitUntil([&] { return authenticator->hasHeldRequest(); }));
    // While the prompt is open the button may not be able to hold the focus, so the gate itself
    // counts too.
    EXPECT_TRUE(QApplication::focusWidget() == gate || gate->isAncestorOf(QApplication::focusWidget()))
        << "the focus is under the cover: " << QApplication::focusWidget()->metaObject()->className();
    authenticator->answer(false);
    ASSERT_TRUE(waitUntil([&] { return !lock().authenticating(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), gate->unlockButton());
    EXPECT_FALSE(shell->syncNowAction()->isEnabled());

    // The window may have no signed-in shell inside it while locked; an empty selection then
    // stands for that, here and in the comparison afterwards.
    const auto selection = shell->mainWindow()->shell() ? shell->mainWindow()->shell()->selection() : std::nullopt;
    int filterPresses = 0;
    QObject::connect(anchor, &QPushButton::clicked, [&] { ++filterPresses; });
    // The start's own sync (the second pull: the first made the fixture's data) is done.
    ASSERT_TRUE(server.waitForReplies("GET", "/api/sync/pull", 2, std::chrono::seconds(15)));
    ASSERT_TRUE(waitUntil([&] { return environment->syncStatus().kind() != SyncDisplayStatus::Case::syncing; }));
    // Counted only after the start's own sync has ended; a late pull of that sync would otherwise
    // look like one set off by the keys below.
    const auto pulls = server.count("GET", "/api/sync/pull");
    // Typing, select all, Space, Down and a click go to the window, the field and the button, so
    // the text, the press counter and the selection would each give a leak away.
    for (QWidget* target : {static_cast<QWidget*>(window), static_cast<QWidget*>(mainField.data()),
                            static_cast<QWidget*>(anchor.data())}) {
        QTest::keyClicks(target, QStringLiteral("Getypt onder het slot"));
        QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(target, Qt::Key_Space);
        QTest::keyClick(target, Qt::Key_Down);
        QTest::mouseClick(target, Qt::LeftButton);
    }
    for (QWidget* target : {static_cast<QWidget*>(window), static_cast<QWidget*>(gate->unlockButton()),
                            static_cast<QWidget*>(mainField.data())}) {
        QTest::keyClick(target, Qt::Key_Comma, Qt::ControlModifier);
        QTest::keyClick(target, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    }
    // What the shortcuts reach directly, past the keyboard.
    shell->syncNowAction()->trigger();
    shell->settingsAction()->trigger();
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, i % 2 ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_TRUE(gate->isAncestorOf(QApplication::focusWidget())) << "Tab left the cover " << QApplication::focusWidget()->metaObject()->className() << " " << qobject_cast<QPushButton*>(QApplication::focusWidget())->text().toStdString() << " in " << QApplication::focusWidget()->window()->metaObject()->className() << QApplication::focusWidget()->window()->objectName().toStdString();
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(mainField->text().isEmpty()) << mainField->text().toStdString();
    EXPECT_EQ(filterPresses, 0);
    EXPECT_EQ(syncsAsked, 0) << "a shortcut acted under the lock";
    // The server's own count would also show a sync that started without the action.
    EXPECT_EQ(server.count("GET", "/api/sync/pull"), pulls);
    EXPECT_EQ(shell->settingsWindow(), nullptr);
    EXPECT_EQ(shell->mainWindow()->shell() ? shell->mainWindow()->shell()->selection() : std::nullopt, selection);
    // The main window, which carries the cover, has to be the only window on screen.
    EXPECT_EQ(shownWindows(), std::vector<QWidget*>{window});

    const std::set<QObject*> reachable = accessibleObjects();
    EXPECT_TRUE(reachable.contains(gate->unlockButton()));
    for (QObject* covered : std::initializer_list<QObject*>{mainField.data(), anchor.data(), window->menuBar()}) {
        EXPECT_FALSE(reachable.contains(covered)) << covered->metaObject()->className() << " is readable";
    }
    // Stricter than checking known widgets: apart from the application, the window and the gate
    // with its children, nothing may be reached. An object that is no widget casts to null, which
    // isAncestorOf answers with false, so it is reported too.
    for (QObject* object : reachable) {
        if (object != gate && !gate->isAncestorOf(qobject_cast<QWidget*>(object)) && object != window &&
            object != qApp)
            ADD_FAILURE() << object->metaObject()->className() << " " << object->objectName().toStdString()
                          << " is readable under the cover";
    }
    ui::test::ScreenTest::grab(*window, "lock-started-locked");

    unlockWithTheButton();
    EXPECT_FALSE(gate->isVisible());
    EXPECT_TRUE(mainField->isVisible());
    EXPECT_TRUE(accessibleObjects().contains(mainField.data()));
    // The focus has to return to the window's own content and not stay on a button of the hidden
    // gate.
    EXPECT_TRUE(window->isAncestorOf(QApplication::focusWidget()) && !gate->isAncestorOf(QApplication::focusWidget()));
    EXPECT_TRUE(shell->syncNowAction()->isEnabled());
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(syncsAsked, 1) << "the shortcut is back after the unlock";
    QTest::keyClicks(mainField, QStringLiteral("na"));
    EXPECT_EQ(mainField->text(), QStringLiteral("na"));
}

// Every way a window opens while the client is locked (a tapped
// notification's invoice sheet, the settings window, an invoice window, a
// message) opens nothing under or over the cover; each shows on unlock.
TEST_F(LockCoverTest, WindowsAskedForWhileLockedShowOnUnlock) {
    startShell(/*startLocked=*/true);
    ASSERT_TRUE(waitUntil([&] { return authenticator->hasHeldRequest(); }));
    authenticator->answer(false);
    ASSERT_TRUE(waitUntil([&] { return !lock().authenticating(); }));

    // The sheet and the invoice window get different invoices, inv-7 and inv-8, so that one cannot
    // be taken for the other in the checks below.
    PushNotifications::handleNotificationClick(std::string("/invoices/inv-7"));
    shell->openSettingsWindow();
    shell->openInvoiceWindow(InvoiceWindowID{"inv-8"});
    auto* box = ui::plainMessageBox(QMessageBox::Information, QStringLiteral("Betaald"),
                                    QStringLiteral("Jansen B.V. betaalde € 1.512,50."), QMessageBox::Ok, window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QMessageBox> message(box);
    box->open();
    // A window given a gate of its own while locked shows its cover only.
    auto* own = new QWidget(nullptr, Qt::Window);
    own->setAttribute(Qt::WA_DeleteOnClose);
    auto* ownField = new QLineEdit(QStringLiteral("KvK 12345678"), own);
    // Focus is given before the gate exists, so the gate has to take it away from a field that
    // already had it.
    ownField->setFocus();
    // This window has a gate of its own, so it may be shown while locked. The message box has none
    // and is held back.
    shell::AppLockGate* ownGate = shell::AppLockGate::install(lock(), own);
    own->resize(400, 300);
    own->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(own));
    ASSERT_TRUE(waitUntil([&] { return message && !message->isVisible(); }));
    own->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(own));
    ASSERT_TRUE(waitUntil([&] { return ownGate->isAncestorOf(QApplication::focusWidget()); }));

    // The two windows are not just hidden: while locked the shell has none to give.
    EXPECT_EQ(shell->settingsWindow(), nullptr);
    EXPECT_EQ(shell->invoiceWindow("inv-8"), nullptr);
    for (const char* name : {"sheetEditorField", "invoiceWindowField", "settingsField"})
        EXPECT_EQ(shownField(QString::fromLatin1(name)), nullptr) << name << " is on screen";
    const std::set<QObject*> reachable = accessibleObjects();
    EXPECT_FALSE(reachable.contains(ownField));
    EXPECT_FALSE(reachable.contains(message.data()));
    // Typed straight into the field, so the gate must block input and not only cover the window.
    QTest::keyClicks(ownField, QStringLiteral("x"));
    EXPECT_EQ(ownField->text(), QStringLiteral("KvK 12345678"));

    unlockWithTheButton();
    // The requested windows open after the unlock and not within it, so all three are waited for.
    ASSERT_TRUE(waitUntil([&] {
        return shownField(QStringLiteral("sheetEditorField")) && shownField(QStringLiteral("invoiceWindowField")) &&
               shownField(QStringLiteral("settingsField"));
    }));
    EXPECT_TRUE(shell->settingsWindow() && shell->settingsWindow()->isVisible());
    EXPECT_TRUE(shell->invoiceWindow("inv-8") && shell->invoiceWindow("inv-8")->isVisible());
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->isVisible());
    // The tapped notification's invoice is still the one the environment holds after the wait
    // under the lock.
    EXPECT_EQ(environment->pendingInvoiceDeepLink(), std::optional<std::string>("inv-7"));
    // The unlock went through the main window's gate; this one follows the same lock and goes as
    // well.
    EXPECT_FALSE(ownGate->isVisible());
    message->close();
    own->close();
}

// Without a way to authenticate the cover offers signing out: its
// confirmation opens above the cover and takes input while the lock holds.
TEST_F(LockCoverTest, TheSignOutOfferIsAnswerableWhileLocked) {
    // Set before the lock closes, so no request is ever held: lockIfNeeded leads straight to the
    // sign-out offer, and the helpers that wait for a prompt would time out.
    authenticator->available = false;
    startShell();
    // Three changes the server has not had: the wipe says they go.
    server.route("POST", "/api/sync/push", [](const RecordedRequest&) { return StandInReply::json(503, {{"error", "even niet"}}); });
    // The rows are written straight into the outbox, each with its own idempotency key, k-c-1 to
    // k-c-3.
    environment->syncStore()->database().write([](DatabaseConnection& c) {
        for (const char* id : {"c-1", "c-2", "c-3"})
            c.execute("INSERT INTO outbox_change (idempotency_key, entity_type, entity_id, operation, client_revision, "
                      "payload, client_timestamp, created_at) VALUES (?, 'customer', ?, 'create', 1, '{}', 't', 't')",
                      {std::string("k-") + id, std::string(id)});
    });
    // The confirmation names this count, so the environment must have picked up the new rows
    // before the lock closes.
    ASSERT_TRUE(waitUntil([&] { return environment->pendingChangeCount() == 3; }));
    lock().lockIfNeeded(true);
    ASSERT_TRUE(waitUntil([&] { return lock().needsSignOut() && gate->signOutButton()->isVisible(); }));
    ui::test::ScreenTest::grab(*window, "lock-sign-out-offer");
    // The note under the button shows every line of its text.
    auto* note = gate->findChild<QLabel*>(QStringLiteral("signOutNote"));
    ASSERT_NE(note, nullptr);
    // heightForWidth() is the height the wrapped text needs at the label's present width; anything
    // lower cuts off a line.
    EXPECT_GE(note->height(), note->heightForWidth(note->width())) << "the note is cut off";
    const auto confirmation = [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->objectName() == QStringLiteral("signOutConfirmation"))
                return qobject_cast<QMessageBox*>(top);
        // The cast gives both returns of the lambda the same type, which a plain nullptr would
        // not.
        return static_cast<QMessageBox*>(nullptr);
    };
    // Buttons are found by the text a user reads, which ties the test to the Dutch labels.
    const auto button = [](QMessageBox* box, const QString& text) {
        for (QAbstractButton* b : box->buttons())
            if (b->text() == text) return b;
        return static_cast<QAbstractButton*>(nullptr);
    };
    QTest::keyClick(gate->signOutButton(), Qt::Key_Space);
    QCoreApplication::processEvents();
    QPointer<QMessageBox> box = confirmation();
    ASSERT_NE(box, nullptr) << "the confirmation was held under the lock";
    EXPECT_EQ(box->informativeText(), QStringLiteral("3 wijzigingen zijn nog niet naar de server verstuurd."));
    QTest::mouseClick(button(box, QStringLiteral("Annuleren")), Qt::LeftButton);
    // The confirmation has to be gone before the second round, or the search would find the old
    // box again.
    ASSERT_TRUE(waitUntil([&] { return confirmation() == nullptr; }));
    EXPECT_TRUE(lock().isLocked());
    // Asks the window which widget it keeps the focus for, so the answer does not depend on which
    // window is active just after the box closed.
    EXPECT_TRUE(gate->isAncestorOf(window->focusWidget())) << "the focus left the cover";

    QTest::keyClick(gate->signOutButton(), Qt::Key_Space);
    QCoreApplication::processEvents();
    box = confirmation();
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(button(box, QStringLiteral("Uitloggen")), Qt::LeftButton);
    // Signing out goes through although the lock is closed and three changes were never sent.
    EXPECT_TRUE(waitUntil([&] { return environment->sessionState() == AppEnvironment::SessionState::signedOut; }));
}


// Keys and clicks as the window system delivers them (to the window first,
// then to the widget with the focus or under the pointer): after the start's
// prompt is declined, and after every later decline, Space, Return and a click
// ask again; Tab reaches the sign-out offer of a lock that cannot
// authenticate, and its button says what signing out means.
TEST_F(LockCoverTest, TheCoverTakesTheWindowSystemsKeysAndClicksAfterADeclinedPrompt) {
    startShell(/*startLocked=*/true);
    ASSERT_TRUE(waitUntil([&] { return authenticator->hasHeldRequest(); }));
    authenticator->answer(false);
    ASSERT_TRUE(waitUntil([&] { return !lock().authenticating(); }));
    QCoreApplication::processEvents();
    // Events sent to the native window take the whole route through shortcut handling and focus,
    // where the other tests hand them to a widget directly.
    QWindow* surface = window->windowHandle();
    ASSERT_NE(surface, nullptr);
    // Each round starts and ends with the lock closed, no prompt open and the focus on the unlock
    // button, so the rounds can follow each other in any order.
    const auto asksAgain = [&](const char* how, const std::function<void()>& send) {
        SCOPED_TRACE(how);
        ASSERT_EQ(QApplication::focusWidget(), gate->unlockButton());
        const int before = authenticator->requestCount;
        send();
        // Exactly one more request: a press handled twice, once by the window and once by the
        // button, would count two.
        ASSERT_TRUE(waitUntil([&] { return authenticator->hasHeldRequest() && authenticator->requestCount == before + 1; }))
            << how << " did not ask for the authentication";
        authenticator->answer(false);
        ASSERT_TRUE(waitUntil([&] { return !lock().authenticating(); }));
        QCoreApplication::processEvents();
        EXPECT_TRUE(lock().isLocked());
    };
    asksAgain("Space", [&] { QTest::keyClick(surface, Qt::Key_Space); });
    asksAgain("Return", [&] { QTest::keyClick(surface, Qt::Key_Return); });
    // A click on the native window needs a place in window coordinates, so the button's centre is
    // mapped to them.
    const QPoint onButton = gate->unlockButton()->mapTo(window, gate->unlockButton()->rect().center());
    asksAgain("a click", [&] { QTest::mouseClick(surface, Qt::LeftButton, {}, onButton); });
    // Still nothing under the cover takes the window system's keys.
    QTest::keyClick(surface, Qt::Key_Tab);
    for (Qt::Key key : {Qt::Key_X, Qt::Key_Y, Qt::Key_Z}) QTest::keyClick(surface, key);
    mainField->setFocus();  // and a field given the focus by code
    for (Qt::Key key : {Qt::Key_X, Qt::Key_Y}) QTest::keyClick(surface, key);
    EXPECT_TRUE(mainField->text().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == gate->unlockButton(); }));
    EXPECT_TRUE(gate->isAncestorOf(QApplication::focusWidget()));

    // Without a way to authenticate the cover offers signing out, by keyboard too.
    authenticator->available = false;
    if (QApplication::focusWidget() != gate->unlockButton()) QTest::keyClick(surface, Qt::Key_Tab);
    QTest::keyClick(surface, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return lock().needsSignOut() && gate->signOutButton()->isVisible(); }));
    // The focus moves to the offer by itself as soon as it appears.
    EXPECT_EQ(QApplication::focusWidget(), gate->signOutButton());
    auto* note = gate->findChild<QLabel*>(QStringLiteral("signOutNote"));
    ASSERT_NE(note, nullptr);
    // The note is a separate label, so a screen reader standing on the button hears it only
    // through this description.
    EXPECT_EQ(gate->signOutButton()->accessibleDescription(), note->text());
    // The cover has two stops now: Tab goes round from the offer to the unlock button, and
    // Shift+Tab goes back.
    QTest::keyClick(surface, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), gate->unlockButton());
    QTest::keyClick(surface, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), gate->signOutButton())
        << QApplication::focusWidget()->metaObject()->className() << " "
        << QApplication::focusWidget()->objectName().toStdString();
    QTest::keyClick(surface, Qt::Key_Return);
    QCoreApplication::processEvents();
    QPointer<QMessageBox> confirmation;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->objectName() == QStringLiteral("signOutConfirmation"))
            confirmation = qobject_cast<QMessageBox*>(top);
    ASSERT_NE(confirmation, nullptr) << "Return on the sign-out offer opened nothing";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(confirmation));
    QTest::keyClick(confirmation->windowHandle(), Qt::Key_Escape);
    // Escape may hide the box or delete it; both mean that it was dismissed.
    ASSERT_TRUE(waitUntil([&] { return !confirmation || !confirmation->isVisible(); }));
    EXPECT_TRUE(lock().isLocked());
}

// An accessibility client can address an object by its path without walking
// the tree: while locked no covered widget or action answers there (not
// valid, no text, no action), also one made while locked; the cover's own
// button does, and after the unlock everything answers again.
TEST_F(LockCoverTest, NoCoveredObjectAnswersByItsPath) {
    startShell();
    int filterPresses = 0;
    QObject::connect(anchor, &QPushButton::clicked, [&] { ++filterPresses; });
    // The ids are taken before the lock closes, like a client that remembers where an object was.
    // The guarded pointer shows that the object itself still exists when its id is tried.
    std::vector<std::pair<QPointer<QObject>, QAccessible::Id>> known;
    const auto learn = [&](QObject* object) {
        if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(object); node && node->isValid())
            known.emplace_back(object, QAccessible::uniqueId(node));
    };
    // The gate and its children are left out, because they are meant to answer while locked.
    for (QWidget* widget : window->findChildren<QWidget*>())
        if (widget != gate && !gate->isAncestorOf(widget)) learn(widget);
    // The menu bar's items stand for actions, not widgets.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(window->menuBar());
    ASSERT_NE(bar, nullptr);
    ASSERT_GT(bar->childCount(), 0);
    for (int i = 0; i < bar->childCount(); ++i)
        if (QAccessibleInterface* item = bar->child(i); item && item->object()) known.emplace_back(item->object(), QAccessible::uniqueId(item));
    // Confirms that the menu bar's items were recorded as actions, so the checks below cover more
    // than widgets.
    ASSERT_TRUE(qobject_cast<QAction*>(known.back().first.data()) != nullptr);
    // Without enough entries the loops below would pass while checking hardly anything.
    ASSERT_GT(known.size(), 5u);

    lockAndDeclineThePrompt();
    // Made under the lock and so never recorded by id; only the lookup by object below covers it.
    auto* later = new QLabel(QStringLiteral("Jansen B.V. betaalde € 1.512,50"), mainField->parentWidget());
    later->show();
    std::vector<QObject*> covered;
    for (const auto& [object, id] : known) {
        ASSERT_TRUE(object);
        QAccessibleInterface* atPath = QAccessible::accessibleInterface(id);
        // No interface at all and an invalid one are equally good: neither gives the client
        // anything to read or press.
        EXPECT_TRUE(atPath == nullptr || !atPath->isValid())
            << object->metaObject()->className() << " " << object->objectName().toStdString() << " answers by its path";
        covered.push_back(object);
    }
    covered.push_back(later);
    for (QObject* object : covered) {
        // Asked for by object, an interface does come back, but it must be an empty one: invalid,
        // without name, action, text or children.
        QAccessibleInterface* now = QAccessible::queryAccessibleInterface(object);
        ASSERT_NE(now, nullptr);
        EXPECT_FALSE(now->isValid()) << object->metaObject()->className();
        EXPECT_TRUE(now->text(QAccessible::Name).isEmpty()) << now->text(QAccessible::Name).toStdString();
        EXPECT_EQ(now->actionInterface(), nullptr);
        EXPECT_EQ(now->textInterface(), nullptr);
        EXPECT_EQ(now->childCount(), 0);
    }

    QAccessibleInterface* unlock = QAccessible::queryAccessibleInterface(gate->unlockButton());
    ASSERT_TRUE(unlock != nullptr && unlock->isValid() && unlock->actionInterface() != nullptr);
    // The unlock runs through the accessibility action alone, so someone without keyboard or mouse
    // can still open the lock.
    unlock->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(waitUntil([&] { return authenticator->hasHeldRequest(); }));
    authenticator->answer(true);
    ASSERT_TRUE(waitUntil([&] { return !lock().isLocked(); }));

    // Asked for anew after the unlock, because the interface handed out under the lock was the
    // empty one.
    QAccessibleInterface* filter = QAccessible::queryAccessibleInterface(anchor);
    ASSERT_TRUE(filter != nullptr && filter->isValid() && filter->actionInterface() != nullptr);
    EXPECT_EQ(filter->text(QAccessible::Name), QStringLiteral("Filter"));
    // Still zero before the action is used, so the one press that follows is known to come from
    // it.
    EXPECT_EQ(filterPresses, 0);
    filter->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The press may arrive after doAction() has returned, so it is waited for.
    EXPECT_TRUE(waitUntil([&] { return filterPresses == 1; }));
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(later)->isValid());
}

// The privacy cover while the client is not the active one covers every
// window of the session: the main window by its gate, a sheet with a
// customer's details, a message box, and a window that opens meanwhile.
TEST_F(LockCoverTest, TheBackgroundCoverCoversEveryWindowSheetsIncluded) {
    startShell();
    auto* details = new QLineEdit(QStringLiteral("KvK 12345678 · NL001234567B01 · Keizersgracht 1"));
    QPointer<QDialog> sheet = shell::presentSheet(window, details, QStringLiteral("Klant bewerken"),
                                                 QStringLiteral("Sluiten"), QSize(480, 360));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    QPointer<QMessageBox> box = ui::plainMessageBox(QMessageBox::Question, QStringLiteral("Verwijderen?"),
                                                    QStringLiteral("Klant Jansen B.V. verwijderen?"),
                                                    QMessageBox::Yes | QMessageBox::No, sheet);
    box->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    // Whatever a person sees of a window at its middle is the cover.
    const auto coveredAtItsMiddle = [](QWidget* top) {
        QWidget* seen = top->childAt(top->rect().center());
        for (QWidget* w = seen; w != nullptr && w != top; w = w->parentWidget())
            if (qobject_cast<shell::AppLockVeil*>(w) != nullptr || qobject_cast<shell::AppLockGate*>(w) != nullptr)
                return w->isVisible() && w->geometry() == top->rect();
        return false;
    };
    // The check must say no before the cover comes, or its yes afterwards would prove nothing.
    EXPECT_FALSE(coveredAtItsMiddle(sheet));

    // Only the signal is sent; no other program has to take the focus. The lock reacts by
    // obscuring the windows.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    ASSERT_TRUE(lock().isObscured());
    QCoreApplication::processEvents();
    // The gate serves both covers: it is visible here, but without the overlay that belongs to a
    // closed lock.
    EXPECT_TRUE(gate->isVisible() && !gate->showsOverlay());
    EXPECT_TRUE(coveredAtItsMiddle(window));
    EXPECT_TRUE(coveredAtItsMiddle(sheet)) << "the sheet's details are readable";
    EXPECT_TRUE(coveredAtItsMiddle(box));
    // A window the program opens meanwhile is covered from its first frame.
    auto* later = ui::plainMessageBox(QMessageBox::Information, QStringLiteral("Betaald"),
                                      QStringLiteral("Jansen B.V. betaalde € 1.512,50."), QMessageBox::Ok, window);
    later->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QMessageBox> opened(later);
    later->open();
    // Checked right after open(), before any event has run, and again once the window is exposed.
    EXPECT_TRUE(coveredAtItsMiddle(later));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(later));
    EXPECT_TRUE(coveredAtItsMiddle(later));
    // The sheet grows from its first size; a cover that kept the old one would leave a strip of it
    // readable.
    sheet->resize(560, 420);
    QCoreApplication::processEvents();
    EXPECT_TRUE(coveredAtItsMiddle(sheet)) << "the cover did not follow the sheet's size";
    ui::test::ScreenTest::grab(*sheet, "lock-privacy-cover-sheet");

    // Back within a moment (no background phase): everything shows again.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_FALSE(lock().isObscured());
    QCoreApplication::processEvents();
    // processEvents() can leave widgets handed to deleteLater() waiting, so their deletion is
    // carried out here before the windows are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* top : {static_cast<QWidget*>(window), static_cast<QWidget*>(sheet.data()),
                         static_cast<QWidget*>(box.data()), static_cast<QWidget*>(opened.data())})
        EXPECT_FALSE(coveredAtItsMiddle(top)) << top->metaObject()->className();
    EXPECT_FALSE(gate->isVisible());
    // The latest window goes first, and the box goes before the sheet that is its parent.
    opened->close();
    box->close();
    sheet->reject();
}

}  // namespace
}  // namespace brevanto::testing
