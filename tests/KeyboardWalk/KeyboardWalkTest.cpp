// A person who does not use a mouse walks through the whole client under a
// real X display: signs in with the stand-in's organisation, makes a draft
// with three lines (one line's mode switched with the arrow keys), sets the
// invoice date with the calendar's keys, sends it, registers a payment,
// opens a customer and every pane of the settings window. Every control is
// reached with Tab and pressed with Space, Return or the arrows; the walk
// fails on any mouse press the application sees.
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QListView>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>

#include "Screens/Common/CustomerPickerPopover.hpp"
#include "Screens/Invoices/InvoiceDetailWindow.hpp"
#include "Screens/Invoices/InvoiceListScreen.hpp"
#include "Screens/Invoices/LineItemsEditOverlay.hpp"
#include "Screens/Invoices/RegisterPaymentSheet.hpp"
#include "Screens/Invoices/SendInvoiceSheet.hpp"
#include "Screens/Shell/RootShell.hpp"
#include "Support/Calendar.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoCalendarGrid.hpp"
#include "UI/BrevantoDateField.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/FormFields.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/VariableTextEditor.hpp"
#include "WalkFixture.hpp"
#include "WalkRoutes.hpp"

namespace brevanto::testing::walk {
namespace {

// Counts the mouse presses and releases the application receives.
class MouseWatch final : public QObject {
public:
    // Installed on the application object, the filter sees events before the objects they are
    // meant for do, so no window or widget needs to know about it.
    MouseWatch() { qApp->installEventFilter(this); }
    // Counts deliveries, not clicks: Qt can offer one press to the window and then to a widget and
    // its parents, and each pass through the filter adds one, as do releases and double clicks.
    // Only zero has a clear meaning.
    int presses = 0;
    // Class and object name of the latest receiver, kept only for the failure message at the end
    // of the walk.
    std::string last;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
            event->type() == QEvent::MouseButtonDblClick) {
            ++presses;
            last = watched->metaObject()->className() + std::string(" ") + watched->objectName().toStdString();
        }
        // False lets the event travel on, so the watch observes without changing how the client
        // behaves.
        return false;
    }
};

// Null when no widget of the application has the keyboard focus, so callers test it or first wait
// until a known control holds it.
QWidget* focused() { return QApplication::focusWidget(); }

// Looks the focus up again on each call, because the previous key may have moved it. A failed
// ASSERT leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as
// well.
void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* target = focused();
    ASSERT_NE(target, nullptr) << "nothing has the keyboard focus";
    QTest::keyClick(target, k, modifiers);
    // Runs the event loop briefly, so that work queued by the key, such as a focus change or a
    // deferred delete, can happen before the next step looks at the result.
    QTest::qWait(10);
}

// Tab until the focus is on `target` (or in it); a control Tab never reaches fails the walk.
// A toolbar or section made again while the walk tabs (a sync landing) replaces its
// controls: the visible control of the same name in the same window stands in.
void tabTo(QWidget* given, int most = 400) {
    ASSERT_NE(given, nullptr);
    // A QPointer turns null when its widget is deleted. A plain pointer would dangle if the
    // control were rebuilt between two Tabs.
    QPointer<QWidget> target(given);
    // Read while the widget surely exists; after a rebuild the name is the only thing left to find
    // the replacement by.
    const QString name = given->objectName();
    QPointer<QWidget> window(given->window());
    // The application's focus widget lies in the active window, so without this the Tabs would
    // walk through another window's controls.
    if (!window->isActiveWindow()) {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    std::string visited;
    for (int i = 0; i < most; ++i) {
        // Entered only once the target has been deleted. A control without an object name cannot
        // be looked up again, so for it the assertion below ends the walk. One that is merely
        // hidden is not replaced.
        if (!target && window && !name.isEmpty()) {
            // A control made again (a toolbar rebuilt as the invoice changed) shows on the next layout.
            (void)waitUntil([&] {
                for (QWidget* candidate : window->findChildren<QWidget*>(name)) {
                    if (candidate->isVisible()) {
                        target = candidate;
                        return true;
                    }
                }
                return false;
            }, 3s);
        }
        ASSERT_TRUE(target && window) << "the control " << name.toStdString() << " went while Tab sought it";
        QWidget* now = focused();
        // Checked before Tab is pressed, so a control that already has the focus costs no key. A
        // focused descendant counts too, for composite controls whose inner editor takes the keys.
        if (now != nullptr && (now == target || target->isAncestorOf(now))) return;
        // Only the first 80 stops are noted, which keeps the failure message readable when the
        // focus circles through a window up to `most` times.
        if (i < 80 && now != nullptr)
            visited += std::string("\n  ") + now->metaObject()->className() + "#" + now->objectName().toStdString() + " \"" +
                       now->accessibleName().toStdString() + "\"";
        // A multi-line text that keeps Tab as a character: Ctrl+Tab leaves it.
        const auto* plain = qobject_cast<QPlainTextEdit*>(now);
        const auto* rich = qobject_cast<QTextEdit*>(now);
        // With tabChangesFocus off, a plain Tab would be typed into the document and the focus
        // would stay put. The loop would then fill the text with tabs until it ran out of tries.
        const bool text = (plain != nullptr && !plain->tabChangesFocus()) || (rich != nullptr && !rich->tabChangesFocus());
        // With nothing focused the key goes to the window itself, which gives the focus chain a
        // place to start.
        QTest::keyClick(now != nullptr ? now : window.data(), Qt::Key_Tab, text ? Qt::ControlModifier : Qt::NoModifier);
        QTest::qWait(2);
    }
    ASSERT_TRUE(target) << "the control " << name.toStdString() << " went while Tab sought it";
    FAIL() << "Tab does not reach " << target->metaObject()->className() << " " << target->objectName().toStdString()
           << " \"" << target->accessibleName().toStdString() << "\"; the focus is on "
           << (focused() ? focused()->metaObject()->className() : "nothing") << "; Tab went:" << visited;
}

// Types over what the focused field holds.
void typeOver(const QString& text) {
    // Selecting everything first makes the first typed character replace the old content. An empty
    // `text` types nothing and so leaves the old content standing.
    ASSERT_NO_FATAL_FAILURE(key(Qt::Key_A, Qt::ControlModifier));
    QTest::keyClicks(focused(), text);
    QTest::qWait(10);
}

// Finds the first shown descendant of type T; `root` itself is not considered. With the default
// name the type alone decides. A null root gives null, so callers can poll with a window or screen
// that may not exist yet.
template <typename T = QWidget>
T* visibleIn(QWidget* root, const QString& objectName = {}) {
    if (root == nullptr) return nullptr;
    for (T* widget : root->findChildren<T*>(objectName)) {
        if (widget->isVisible()) return widget;
    }
    return nullptr;
}

// Searches across top-level windows, since a popover, form or sheet may be a window of its own or
// sit inside one. Here the window itself also counts as a match. The null result serves the walk
// as its test that a sheet has closed.
template <typename T>
T* anyWindowHas() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        if (auto* self = qobject_cast<T*>(top)) return self;
        if (T* found = visibleIn<T>(top)) return found;
    }
    return nullptr;
}

// Picks `item` from the window's menu bar by its mnemonic (Alt+`mnemonic`) and the arrow keys.
void chooseFromMenuBar(Qt::Key mnemonic, const QString& item) {
    ASSERT_NO_FATAL_FAILURE(key(mnemonic, Qt::AltModifier));
    QMenu* menu = nullptr;
    // The predicate stores what it finds, so the pointer is ready once the wait succeeds. The walk
    // uses this pattern throughout: wait and lookup are one step, and no pointer is taken before
    // the widget is there.
    ASSERT_TRUE(waitUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 3s))
        << "Alt does not open the menu of " << item.toStdString();
    // A menu may open with no active action, hence the null test before the text is compared. The
    // limit of 12 ends the search when the item is not in the menu.
    for (int i = 0; i < 12 && (menu->activeAction() == nullptr || menu->activeAction()->text() != item); ++i)
        QTest::keyClick(menu, Qt::Key_Down);
    // The loop also ends when its tries run out, so the landing place is checked before Return
    // could trigger a different action.
    ASSERT_NE(menu->activeAction(), nullptr) << item.toStdString();
    ASSERT_EQ(menu->activeAction()->text(), item);
    // Return on a disabled action would do nothing, and the walk would fail later at a wait that
    // says little about the cause.
    ASSERT_TRUE(menu->activeAction()->isEnabled()) << item.toStdString() << " is disabled";
    QTest::keyClick(menu, Qt::Key_Return);
    // The next key goes to the focused widget, so the popup has to be gone before the caller
    // carries on.
    ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }, 3s));
}

// Adds to the client's fixture the sidebar navigation and a mouse watch that both last for the
// whole test.
class KeyboardWalk : public ClientWalk {
protected:
    // The sidebar item by the arrow keys.
    void openByKeyboard(SidebarItem item) {
        auto* list = find<QListWidget>(QStringLiteral("sidebarList"));
        ASSERT_NE(list, nullptr);
        ASSERT_NO_FATAL_FAILURE(tabTo(list));
        auto* shell = client->shell().mainWindow()->shell();
        // Starting from the top makes the Down presses independent of which item was current
        // before, so the same loop reaches an item above or below it.
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Home));
        // The loop asks the shell for its selection rather than the list for its row, so it stops
        // on the screen really chosen. The limit of 30 keeps it finite.
        for (int i = 0; i < 30 && shell->selection() != item; ++i) ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Down));
        ASSERT_TRUE(waitUntil([&] { return shell->selection() == item; }, 3s)) << raw(item);
        QTest::qWait(300);
    }

    // A member rather than a local, so it counts from before the test body starts until the final
    // check.
    MouseWatch mouse;
};

// One continuous session, so the blocks must keep their order: each starts with the screen, focus
// and data the one before it left. The draft gets its customer and lines before it is sent, and
// the payment block begins by going back from the sent invoice.
TEST_F(KeyboardWalk, APersonWalksThroughTheClientByKeyboard) {
    // Signing in: the web hand-off, started from the keyboard.
    {
        SCOPED_TRACE("sign in");
        ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("loginScreen")) != nullptr; }));
        ASSERT_NO_FATAL_FAILURE(tabTo(find(QStringLiteral("signInButton"))));
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Space));
        ASSERT_TRUE(waitUntil([&] { return environment().sessionState() == AppEnvironment::SessionState::signedIn; }));
        ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("rootShell")) != nullptr; }));
        // Being signed in and seeing the shell is not enough: later blocks look for seeded
        // customers and invoices, so the first sync must have finished. The title goes on after
        // this prefix, hence starts_with, and a failure prints the title reached instead.
        ASSERT_TRUE(waitUntil([&] { return environment().syncStatus().title().starts_with("Gesynchroniseerd om"); }, 120s))
            << environment().syncStatus().title();
        shot("signed-in");
    }

    // A new draft from the invoice list.
    InvoiceListScreen* list = nullptr;
    // Declared outside the blocks because later ones go on using both pointers. The payment block
    // assigns them anew when it returns to the list and opens another invoice.
    InvoiceDetailWindow* invoice = nullptr;
    {
        SCOPED_TRACE("new draft");
        ASSERT_NO_FATAL_FAILURE(openByKeyboard(SidebarItem::facturen));
        ASSERT_TRUE(waitUntil([&] { return (list = visibleIn<InvoiceListScreen>(window())) != nullptr && list->showsList(); }));
        ASSERT_NO_FATAL_FAILURE(tabTo(list->createButton()));
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Space));
        // The window can be visible before its invoice is loaded, and the blocks below read
        // `detail()`, so both conditions must hold.
        ASSERT_TRUE(waitUntil([&] {
            invoice = visibleIn<InvoiceDetailWindow>(window());
            return invoice != nullptr && invoice->detail().has_value();
        })) << "the new draft did not open";
        shot("draft");
    }
    const std::string draftId = invoice->invoiceId();

    // The customer: the picker filters as one types, Down and Return pick.
    {
        SCOPED_TRACE("customer");
        QWidget* choose = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (choose = visibleIn(invoice, QStringLiteral("chooseCustomer"))) != nullptr; }));
        ASSERT_NO_FATAL_FAILURE(tabTo(choose));
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Space));
        CustomerPickerPopover* picker = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (picker = anyWindowHas<CustomerPickerPopover>()) != nullptr; }, 5s));
        // The typing below goes to whatever has the focus. Without this wait the customer's name
        // could land in the invoice behind the picker.
        ASSERT_TRUE(waitUntil([&] { return picker->isAncestorOf(focused()); }, 3s)) << "the picker does not take the keys";
        QTest::keyClicks(focused(), QString::fromStdString(seed.firstCustomerName));
        const std::string wanted = seed.firstCustomerName;
        // Down and Return act on the list as it stands, so the wanted customer must be in front
        // first. Pressed sooner, they could pick a row of the unfiltered list.
        ASSERT_TRUE(waitUntil([&] { return !picker->customers().empty() && picker->customers().front().companyName == wanted; }));
        shot("customer-picker", picker->window());
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Down));
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Return));
        // Compares the id in the invoice's own detail, which shows that the choice reached the
        // invoice and not just the picker.
        ASSERT_TRUE(waitUntil([&] { return invoice->detail() && invoice->detail()->invoice.customerId == seed.firstCustomerId; }))
            << "the picked customer was not saved";
    }

    // Three lines on the page: "Regel toevoegen", then the line's row opens
    // its form; the second line's mode is chosen from the mode's menu with
    // the arrow keys, the third is a fixed amount.
    {
        // What is typed into the form and what should come out. The amounts are text with a
        // decimal comma, as a person types them; `total` is in cents. An empty `second` marks a
        // mode with a single amount field.
        struct Line {
            QString description;
            QString mode;
            QString first, second;
            std::int64_t total;
        };
        // The totals in cents: 12 hours at 85,00 is 1200 * 85 = 102000, 250 pieces at 0,45 is 250
        // * 45 = 11250, and the fixed 45,00 is 4500.
        const std::vector<Line> lines{
            {QStringLiteral("Ontwerp huisstijl"), QStringLiteral("Uren × tarief"), QStringLiteral("12"), QStringLiteral("85,00"), 1200 * 85},
            {QStringLiteral("Drukwerk visitekaartjes"), QStringLiteral("Stuks × prijs"), QStringLiteral("250"), QStringLiteral("0,45"), 250 * 45},
            {QStringLiteral("Reiskosten"), QStringLiteral("Vast bedrag"), QStringLiteral("45,00"), {}, 4500},
        };
        for (std::size_t n = 0; n < lines.size(); ++n) {
            const Line& line = lines[n];
            SCOPED_TRACE(line.description.toStdString());
            QWidget* add = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (add = visibleIn(invoice, QStringLiteral("addLineButton"))) != nullptr; }));
            ASSERT_NO_FATAL_FAILURE(tabTo(add));
            ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Space));
            // The new line must be in the invoice before its row is sought. With n counting from
            // zero, the first pass expects one line and then looks for "lineRow0".
            ASSERT_TRUE(waitUntil([&] { return invoice->detail() && invoice->detail()->lines.size() == n + 1; }));
            QWidget* row = nullptr;
            const QString rowName = QStringLiteral("lineRow%1").arg(n);
            ASSERT_TRUE(waitUntil([&] { return (row = visibleIn(invoice, rowName)) != nullptr; })) << rowName.toStdString();
            ASSERT_NO_FATAL_FAILURE(tabTo(row));
            ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Return));
            LineEditorForm* form = nullptr;
            ASSERT_TRUE(waitUntil([&] { return (form = anyWindowHas<LineEditorForm>()) != nullptr; }, 5s));
            ASSERT_TRUE(waitUntil([&] { return form->isAncestorOf(focused()); }, 3s)) << "the form does not take the keys";
            // The row offers either a multi-line or a single-line editor. The cast gives both
            // branches of the conditional one common pointer type.
            QWidget* description = form->descriptionRow()->textEdit() != nullptr
                                       ? static_cast<QWidget*>(form->descriptionRow()->textEdit())
                                       : form->descriptionRow()->lineEdit();
            ASSERT_NO_FATAL_FAILURE(tabTo(description));
            ASSERT_NO_FATAL_FAILURE(typeOver(line.description));
            // The menu is used only when the form does not already show the wanted mode.
            if (form->modeRow()->shownText() != line.mode) {
                ASSERT_NO_FATAL_FAILURE(tabTo(form->modeRow()->menuButton()));
                ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Space));
                QMenu* menu = nullptr;
                ASSERT_TRUE(waitUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 3s))
                    << "Space does not open the mode's menu";
                for (int i = 0; i < 10 && (menu->activeAction() == nullptr || menu->activeAction()->text() != line.mode); ++i)
                    QTest::keyClick(menu, Qt::Key_Down);
                ASSERT_NE(menu->activeAction(), nullptr);
                ASSERT_EQ(menu->activeAction()->text(), line.mode);
                QTest::keyClick(menu, Qt::Key_Return);
                // The amount fields are asked for only after the mode has changed, because the
                // mode decides how many there are. Fetching them earlier could give rows that
                // belong to the previous mode.
                ASSERT_TRUE(waitUntil([&] { return form->modeRow()->shownText() == line.mode; }, 3s));
            }
            ASSERT_TRUE(waitUntil([&] { return form->firstAmountRow() != nullptr; }));
            ASSERT_NO_FATAL_FAILURE(tabTo(form->firstAmountRow()->lineEdit()));
            ASSERT_NO_FATAL_FAILURE(typeOver(line.first));
            if (!line.second.isEmpty()) {
                ASSERT_NE(form->secondAmountRow(), nullptr);
                ASSERT_NO_FATAL_FAILURE(tabTo(form->secondAmountRow()->lineEdit()));
                ASSERT_NO_FATAL_FAILURE(typeOver(line.second));
            }
            if (n == 1) shot("line-form", form->window());
            ASSERT_NO_FATAL_FAILURE(tabTo(form->saveButton()));
            ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Space));
            // Looks for the line by description and total together, whatever its position. The
            // total shows that both typed amounts were read properly: 250 and 0,45 must come back
            // as 11250.
            ASSERT_TRUE(waitUntil([&] {
                if (!invoice->detail()) return false;
                for (const auto& saved : invoice->detail()->lines)
                    if (saved.description == line.description.toStdString() && saved.lineTotalCents == line.total) return true;
                return false;
            })) << "the line was not saved with its total";
            // A popup still open here would take the keys meant for the next line's button, so
            // Escape closes it.
            if (QWidget* popup = QApplication::activePopupWidget()) QTest::keyClick(popup, Qt::Key_Escape);
        }
        shot("three-lines");
    }

    // The last line's save taken back and done again from the "Bewerken" menu,
    // with the focus where the line's form left it.
    {
        SCOPED_TRACE("undo and redo");
        // True while the invoice holds the travel line with its saved total. It is false both when
        // the line is gone and when there is no detail at all.
        const auto travels = [&] {
            if (!invoice->detail()) return false;
            for (const auto& saved : invoice->detail()->lines)
                if (saved.description == "Reiskosten" && saved.lineTotalCents == 4500) return true;
            return false;
        };
        ASSERT_TRUE(travels());
        // The menu's Alt key is sent to the focused widget, so it opens the invoice's menu bar
        // only if the focus came back here after the form closed.
        ASSERT_TRUE(invoice->isAncestorOf(focused()) || focused() == invoice) << "the focus left the invoice";
        ASSERT_NO_FATAL_FAILURE(chooseFromMenuBar(Qt::Key_W, QStringLiteral("Ongedaan maken")));
        // Asks for the detail as well, since `travels` is also false while the invoice is
        // reloading, and that would pass for an undo.
        ASSERT_TRUE(waitUntil([&] { return invoice->detail() && !travels(); })) << "Ongedaan maken did not take the line back";
        ASSERT_NO_FATAL_FAILURE(chooseFromMenuBar(Qt::Key_W, QStringLiteral("Opnieuw")));
        ASSERT_TRUE(waitUntil(travels)) << "Opnieuw did not bring the line again";
    }

    // The invoice date: the calendar opens from its field, Left goes a day
    // back, PageDown a month on, Return picks.
    {
        SCOPED_TRACE("invoice date");
        auto* date = visibleIn<ui::BrevantoDateField>(invoice, QStringLiteral("issueDate"));
        ASSERT_NE(date, nullptr);
        // Read before the calendar opens, because the expected day is worked out from the old
        // value.
        const std::optional<TimePoint> before = date->date();
        ASSERT_TRUE(before.has_value());
        ASSERT_NO_FATAL_FAILURE(tabTo(date->valueButton()));
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Space));
        // Left and Return must reach the grid; sent too early they would act on the field's
        // button.
        ASSERT_TRUE(waitUntil([&] { return date->grid() != nullptr && date->grid()->hasFocus(); }, 3s))
            << "the calendar does not take the keys";
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Left));
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Return));
        // One Left is one day back, so from 2025-03-10 the invoice should go to 2025-03-09. The
        // day is written in Amsterdam time, and only the first ten characters of the saved date
        // are compared, which drops a time of day.
        const std::string wanted = amsterdamDayString(*before - std::chrono::hours(24));
        ASSERT_TRUE(waitUntil([&] { return invoice->detail() && invoice->detail()->invoice.issueDate.substr(0, 10) == wanted; }))
            << (invoice->detail() ? invoice->detail()->invoice.issueDate : "") << " is not " << wanted;
        EXPECT_FALSE(date->isPickerShown());
        EXPECT_TRUE(date->isAncestorOf(focused()) || focused() == date) << "the focus did not come back to the field";
    }

    // Sending: the toolbar's action, the sheet's fields and buttons.
    {
        SCOPED_TRACE("send");
        const std::string number = "F09101";
        // The server's answer for this draft must be in place before the sheet's button sends the
        // request.
        routeSend(server, seed.organizationId, draftId, number);
        QWidget* send = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (send = visibleIn(invoice, QStringLiteral("sendInvoice"))) != nullptr; }))
            << invoice->toolbarTitles().join(QStringLiteral(", ")).toStdString();
        ASSERT_NO_FATAL_FAILURE(tabTo(send));
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Space));
        SendInvoiceSheet* sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (sheet = anyWindowHas<SendInvoiceSheet>()) != nullptr; }, 5s));
        QLineEdit* recipient = nullptr;
        for (auto* row : sheet->findChildren<ui::SettingsFieldRow*>())
            if (row->isVisible() && row->accessibleName() == QStringLiteral("E-mail")) recipient = row->lineEdit();
        ASSERT_NE(recipient, nullptr);
        // The result is ignored on purpose, as an empty address is a valid outcome here. Waiting
        // first gives the sheet time to fill in the customer's address, so that it does not arrive
        // in the middle of the typing.
        waitUntil([&] { return !recipient->text().isEmpty(); }, 10s);
        if (recipient->text().isEmpty()) {
            ASSERT_NO_FATAL_FAILURE(tabTo(recipient));
            ASSERT_NO_FATAL_FAILURE(typeOver(QStringLiteral("administratie@klant.nl")));
        }
        // The subject and the body by Tab: each takes its text, and Tab moves on
        // (a tab character has no place in an e-mail).
        auto* subject = sheet->subjectEditor()->findChild<QTextEdit*>();
        auto* body = sheet->bodyEditor()->findChild<QTextEdit*>();
        ASSERT_NE(subject, nullptr);
        ASSERT_NE(body, nullptr);
        ASSERT_NO_FATAL_FAILURE(tabTo(subject));
        // Moves behind the subject already present, so the addition extends it instead of
        // splitting it.
        QTest::keyClick(focused(), Qt::Key_End);
        QTest::keyClicks(focused(), QStringLiteral(" (maart)"));
        // Plain Tabs instead of `tabTo`, which would switch to Ctrl+Tab in an editor that keeps
        // the character and so hide the very behaviour tested here. Up to five more Tabs allow for
        // controls between the two editors.
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Tab));
        for (int i = 0; i < 5 && focused() != body; ++i) ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Tab));
        ASSERT_EQ(focused(), body) << "Tab does not go from the subject to the body";
        // Ctrl+End goes to the end of the whole text; End alone would stop at the end of the
        // current line.
        QTest::keyClick(focused(), Qt::Key_End, Qt::ControlModifier);
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Return));
        QTest::keyClicks(focused(), QStringLiteral("Met vriendelijke groet"));
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Tab));
        EXPECT_NE(focused(), body) << "Tab stays in the body";
        EXPECT_FALSE(sheet->bodyEditor()->text().contains(QLatin1Char('\t')));
        // Also shows that the last Tab left nothing behind the greeting.
        EXPECT_TRUE(sheet->bodyEditor()->text().endsWith(QStringLiteral("Met vriendelijke groet")));
        ASSERT_TRUE(waitUntil([&] { return sheet->submitButton()->isEnabled(); }, 10s));
        ASSERT_NO_FATAL_FAILURE(tabTo(sheet->submitButton()));
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Space));
        EXPECT_TRUE(waitUntil([&] { return visibleIn(sheet, QStringLiteral("outcome")) != nullptr; }, 10s));
        bool sentText = false;
        for (const auto& request : server.requests()) {
            if (request.method != "POST" || request.path != actionPath(draftId, "/send")) continue;
            sentText = true;
            // JSON writes a tab inside a string as a backslash followed by a t, so the search is
            // for those two characters and not for a real tab.
            EXPECT_EQ(request.body.find("\\t"), std::string::npos) << "a tab went out in the e-mail: " << request.body;
            EXPECT_NE(request.body.find("(maart)"), std::string::npos) << request.body;
            EXPECT_NE(request.body.find("Met vriendelijke groet"), std::string::npos) << request.body;
        }
        // Without a matching request the checks in the loop would not run at all and would pass
        // unnoticed.
        EXPECT_TRUE(sentText) << "no send request";
        shot("sent", sheet->window());
        ASSERT_NO_FATAL_FAILURE(tabTo(sheet->closeButton()));
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Space));
        EXPECT_TRUE(waitUntil([&] { return anyWindowHas<SendInvoiceSheet>() == nullptr; }, 5s));
        EXPECT_TRUE(waitUntil([&] { return invoice->detail() && invoice->detail()->invoice.status == "sent"; }, 30s));
    }

    // A payment on the partly paid invoice, found by the list's search.
    {
        SCOPED_TRACE("payment");
        const std::string paidId = seed.partlyPaidInvoiceId;
        routePayment(server, seed.organizationId, paidId, seed.partlyPaidOutstandingCents);
        // Back from the sent invoice to the list.
        ASSERT_NO_FATAL_FAILURE(tabTo(find(QStringLiteral("navigationBack"))));
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Space));
        // The list is looked up again rather than trusting the pointer from the first block, since
        // the screen may have been rebuilt while the invoice was open.
        ASSERT_TRUE(waitUntil([&] { return (list = visibleIn<InvoiceListScreen>(window())) != nullptr && list->showsList(); }));
        // "Vernieuwen" from the "Beeld" menu: one sync pass of the shown list.
        const auto pulls = [&] {
            // Counts the pulls since the server began recording, so a single number says nothing;
            // the check compares it with the count taken just before the menu is used.
            int n = 0;
            for (const auto& request : server.requests()) n += request.path == "/api/sync/pull" ? 1 : 0;
            return n;
        };
        // `chooseFromMenuBar` fails on a disabled item, so the action has to be available first.
        // The count is taken after this wait, which leaves out pulls made during it.
        ASSERT_TRUE(waitUntil([&] { return list->refreshAction()->isEnabled(); }, 30s));
        const int before = pulls();
        ASSERT_NO_FATAL_FAILURE(tabTo(list->searchField()));
        ASSERT_NO_FATAL_FAILURE(chooseFromMenuBar(Qt::Key_E, QStringLiteral("Vernieuwen")));
        EXPECT_TRUE(waitUntil([&] { return pulls() > before; }, 30s)) << "Vernieuwen ran no sync";
        // An invoice of another year than the list shows (on the first days
        // of a year, last month's): that year first, from the filter menu.
        if (const std::string year = server.entity(seed.organizationId, "draftInvoice", paidId)->payload.value("issueDate", "").substr(0, 4);
            std::to_string(list->model().year()) != year) {
            // Reached only when the first four characters of the invoice's date, such as 2024 in
            // 2024-12-30, differ from the year the list shows. The search below would otherwise
            // not find the invoice.
            ASSERT_NO_FATAL_FAILURE(tabTo(list->filterButton()));
            // Space opens the menu in a loop of its own: the keys that choose
            // the year come from there.
            QTimer::singleShot(0, [year] {
                QMenu* menu = nullptr;
                // No assertion here, as this runs from the timer inside the menu's loop. If the
                // menu is not found, the wait for the year after the key press reports it.
                if (!waitUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 5s))
                    return;
                for (int i = 0; i < 12 && (menu->activeAction() == nullptr || menu->activeAction()->text() != QString::fromStdString(year)); ++i)
                    QTest::keyClick(menu, Qt::Key_Down);
                QTest::keyClick(menu, Qt::Key_Return);
            });
            ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Space));
            ASSERT_TRUE(waitUntil([&] { return std::to_string(list->model().year()) == year; }, 5s))
                << "the list does not show " << year;
        }
        ASSERT_NO_FATAL_FAILURE(tabTo(list->searchField()));
        ASSERT_NO_FATAL_FAILURE(typeOver(QString::fromStdString(seed.partlyPaidInvoiceNumber)));
        // A negative row means that the invoice is not in the list. The search must have brought
        // it in before the arrow keys start looking for it.
        ASSERT_TRUE(waitUntil([&] { return list->rows()->rowOf(paidId) >= 0; }));
        ASSERT_NO_FATAL_FAILURE(tabTo(list->listView()));
        // With no current index the row is -1, so the first Down lands on a row and counts as a
        // move even when the list holds just one.
        list->listView()->setCurrentIndex({});
        while (list->listView()->currentIndex().row() != list->rows()->rowOf(paidId)) {
            const int before = list->listView()->currentIndex().row();
            ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Down));
            // At the last row Down changes nothing, and without this check the loop would never
            // end.
            ASSERT_NE(list->listView()->currentIndex().row(), before) << "Down does not move in the list";
        }
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Return));
        // The id is compared because the previously opened draft is also an InvoiceDetailWindow
        // and must not pass for this one.
        ASSERT_TRUE(waitUntil([&] {
            invoice = visibleIn<InvoiceDetailWindow>(window());
            return invoice != nullptr && invoice->invoiceId() == paidId && invoice->detail().has_value();
        })) << "Return does not open the invoice";
        QWidget* pay = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (pay = visibleIn(invoice, QStringLiteral("registerPayment"))) != nullptr; }, 10s));
        ASSERT_NO_FATAL_FAILURE(tabTo(pay));
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Space));
        RegisterPaymentSheet* sheet = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (sheet = anyWindowHas<RegisterPaymentSheet>()) != nullptr; }, 5s));
        ASSERT_NO_FATAL_FAILURE(tabTo(sheet->amountField()->lineEdit()));
        const std::int64_t outstanding = seed.partlyPaidOutstandingCents;
        // Turns cents into the text a person types: 12305 becomes 123 and 5, and the padding to
        // two digits makes that "123,05" rather than "123,5".
        ASSERT_NO_FATAL_FAILURE(
            typeOver(QStringLiteral("%1,%2").arg(outstanding / 100).arg(outstanding % 100, 2, 10, QLatin1Char('0'))));
        ASSERT_TRUE(waitUntil([&] { return sheet->canRegister(); }, 5s));
        ASSERT_NO_FATAL_FAILURE(tabTo(sheet->registerButton()));
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Space));
        EXPECT_TRUE(waitUntil([&] { return anyWindowHas<RegisterPaymentSheet>() == nullptr; }, 10s));
        // The whole outstanding amount was entered, so the invoice should end up paid and not stay
        // partly paid.
        EXPECT_TRUE(waitUntil([&] { return invoice->detail() && invoice->detail()->invoice.status == "paid"; }, 30s));
        shot("paid");
    }

    // A customer from the contacts list.
    {
        SCOPED_TRACE("customer detail");
        ASSERT_NO_FATAL_FAILURE(openByKeyboard(SidebarItem::contacten));
        QListView* rows = nullptr;
        // The column is found by the end of its class name, because className() includes the
        // namespace. Waiting for at least one row matters, as Down has nothing to move to in an
        // empty list.
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget* child : window()->findChildren<QWidget*>())
                if (child->isVisible() && QString::fromUtf8(child->metaObject()->className()).endsWith("ContactsListColumn"))
                    rows = child->findChild<QListView*>();
            return rows != nullptr && rows->model() != nullptr && rows->model()->rowCount() > 0;
        }));
        ASSERT_NO_FATAL_FAILURE(tabTo(rows));
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Down));
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Return));
        // The heading on the customer's page is the sign that Return opened one.
        ASSERT_TRUE(waitUntil([&] { return showsText(window(), QStringLiteral("Bedrijfsgegevens")); }, 10s))
            << "no customer opened";
        shot("customer");
    }

    // The settings window (Ctrl+,) and each of its panes by the arrow keys.
    {
        SCOPED_TRACE("settings");
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Comma, Qt::ControlModifier));
        SettingsRootView* settings = nullptr;
        // The settings are a separate top-level window, so the search goes through the
        // application's windows and not through the client's main window.
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == QStringLiteral("instellingen") && top->isVisible())
                    settings = top->findChild<SettingsRootView*>();
            return settings != nullptr;
        }));
        const auto rows = settings->sidebarRows();
        ASSERT_FALSE(rows.empty());
        // Tab is needed only to enter the sidebar; the other rows are reached with the arrow keys.
        ASSERT_NO_FATAL_FAILURE(tabTo(rows.front()));
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Return));
        std::vector<std::optional<SettingsPane>> seen{settings->selected()};
        for (std::size_t i = 1; i < rows.size(); ++i) {
            ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Down));
            ASSERT_NO_FATAL_FAILURE(key(Qt::Key_Return));
            // Down moves along the rows and Return selects. Comparing with the pane of row i
            // proves that each press advanced exactly one row, in the sidebar's order.
            ASSERT_TRUE(waitUntil([&] { return settings->selected() == rows[i]->pane(); }, 3s)) << raw(rows[i]->pane());
            seen.push_back(settings->selected());
        }
        EXPECT_EQ(seen.size(), rows.size());
        shot("settings", settings->window());
        ASSERT_NO_FATAL_FAILURE(key(Qt::Key_W, Qt::ControlModifier));
    }

    // Checked once, at the end, so it covers the whole walk. It is an EXPECT on a total, and the
    // message names only the last receiver.
    EXPECT_EQ(mouse.presses, 0) << "a mouse event reached the client: " << mouse.last;
}

}  // namespace
}  // namespace brevanto::testing::walk
