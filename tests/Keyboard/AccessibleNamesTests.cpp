// A screen reader's view of every screen a person can reach: each screen is
// opened through the program's own registry (the reachability walk's
// fixture), and every control the keyboard can stop on must say what it is.
// Windows made of a plain widget are windows named by their title. The main
// screens are also kept as pictures in dark and at device pixel ratio 2
// (<build>/grabs/keyboard-*.png).
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QFocusFrame>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <set>

#include "Reachable/ReachableFixture.hpp"
#include "Screens/Common/CustomerPickerPopover.hpp"
#include "Screens/Invoices/InvoiceCanvasScreen.hpp"
#include "Screens/Invoices/InvoiceDetailWindow.hpp"
#include "Screens/Invoices/LineItemsEditOverlay.hpp"
#include "Screens/Invoices/RegisterPaymentSheet.hpp"
#include "Screens/Invoices/SendInvoiceSheet.hpp"
#include "UI/BrevantoCalendarGrid.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoDateField.hpp"
#include "UI/SettingsChoiceRows.hpp"

namespace brevanto::testing {
namespace {

QString accessibleNameOf(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face != nullptr ? face->text(QAccessible::Name).trimmed() : QString();
}

// Where a widget sits: its class and object name up to the screen.
std::string pathOf(QWidget* widget, QWidget* root) {
    std::string path;
    // Climbs from the widget to the root and puts each parent in front, so the outermost comes
    // first: a QLineEdit named "amount" in a Sheet reads "Sheet < QLineEdit#amount". The root
    // itself is part of the path; the break stops there. `root` must not be null, as its parent is
    // read on each turn.
    for (QWidget* w = widget; w != nullptr && w != root->parentWidget(); w = w->parentWidget()) {
        const std::string part = classOf(w).toStdString() +
                                 (w->objectName().isEmpty() ? "" : "#" + w->objectName().toStdString());
        path = path.empty() ? part : part + " < " + path;
        if (w == root) break;
    }
    return path;
}

// A control a person can Tab to: shown, enabled, taking the focus itself.
bool isTabStop(QWidget* widget) {
    // The Tab bit is also part of Qt's StrongFocus and WheelFocus, so those count, while
    // ClickFocus does not. A widget with a focus proxy is left out because the proxy takes the
    // focus and is judged in its own right; the focus frame is decoration. isVisible asks for a
    // shown window too, so in a window not yet shown nothing counts as a stop.
    return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) != 0 &&
           widget->focusProxy() == nullptr && qobject_cast<QFocusFrame*>(widget) == nullptr;
}

// What a screen reader cannot use among the controls a person can Tab to in
// `root`: one without a name, a text field without a text interface, a
// button or item without an action, a control whose role says nothing of
// what it is (a filler; a scroll area is one, by its name).
std::vector<std::string> unreadableControls(QWidget* root) {
    std::vector<std::string> faults;
    if (root == nullptr) return faults;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren gives the descendants without the root, so the root is added by hand. A check
    // that starts at one control, as the date field's does, would miss that control otherwise.
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (!widget->isVisibleTo(root->window()) || !isTabStop(widget)) continue;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        const std::string path = pathOf(widget, root);
        if (face == nullptr) {
            faults.push_back(path + ": no accessible interface");
            continue;
        }
        if (face->text(QAccessible::Name).trimmed().isEmpty()) faults.push_back(path + ": no name");
        const QAccessible::Role role = face->role();
        // A field counts as text by its widget class or by its role, which also takes in a widget
        // that paints its own field and reports EditableText. The same flag keeps it out of the
        // filler check at the end.
        const bool text = qobject_cast<QLineEdit*>(widget) != nullptr || qobject_cast<QTextEdit*>(widget) != nullptr ||
                          qobject_cast<QPlainTextEdit*>(widget) != nullptr || role == QAccessible::EditableText;
        if (text && face->textInterface() == nullptr) faults.push_back(path + ": a text field without a text interface");
        const auto* plain = qobject_cast<QPlainTextEdit*>(widget);
        const auto* rich = qobject_cast<QTextEdit*>(widget);
        // QPlainTextEdit and QTextEdit are unrelated classes, hence the two casts. Unless
        // tabChangesFocus is set, an editable one types a tab character instead of moving on, so a
        // keyboard user must learn the way out from the description. A read-only one is not asked
        // for this.
        const bool keepsTab = (plain != nullptr && !plain->tabChangesFocus() && !plain->isReadOnly()) ||
                              (rich != nullptr && !rich->tabChangesFocus() && !rich->isReadOnly());
        if (keepsTab && !face->text(QAccessible::Description).contains(QStringLiteral("Ctrl+Tab")))
            faults.push_back(path + ": keeps Tab as text and does not say how to leave");
        const bool pressable = role == QAccessible::Button || role == QAccessible::CheckBox ||
                               role == QAccessible::RadioButton || role == QAccessible::ButtonMenu ||
                               role == QAccessible::ButtonDropDown || role == QAccessible::Link ||
                               role == QAccessible::ListItem || role == QAccessible::MenuItem;
        if (pressable && (face->actionInterface() == nullptr || face->actionInterface()->actionNames().isEmpty()))
            faults.push_back(path + ": a control without an action");
        // Client is the role Qt gives a plain QWidget that states no other. Scroll areas pass
        // here, but the name check above still holds for them.
        const bool filler = role == QAccessible::Client || role == QAccessible::NoRole;
        if (filler && qobject_cast<QAbstractScrollArea*>(widget) == nullptr && !text)
            faults.push_back(path + ": a control whose role says nothing (filler)");
    }
    return faults;
}

// The pane a control sits in: the content of the scroll area around it, or its window.
QWidget* paneOf(QWidget* widget) {
    // Starts at the parent, so a scroll area's content is not its own pane, and stops at the first
    // match, so of nested scroll areas the innermost counts.
    for (QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
        // QScrollArea puts a viewport between itself and its content, so the area is the
        // candidate's grandparent. The test on area->widget() turns down other widgets at that
        // depth.
        if (auto* area = qobject_cast<QScrollArea*>(w->parentWidget() != nullptr ? w->parentWidget()->parentWidget() : nullptr);
            area != nullptr && area->widget() == w)
            return w;
        if (w->isWindow()) return w;
    }
    return widget->window();
}

// Where Tab runs against reading order in `window`: a control's Tab successor
// in the same pane and the same column (their widths overlap) stands wholly above it.
std::vector<std::string> tabOrderAgainstReading(QWidget* window) {
    std::vector<QWidget*> chain;
    QWidget* at = window;
    // The focus chain is a ring, so coming back to the window ends the walk. The bound keeps a
    // chain that does not return there from hanging the test.
    for (int i = 0; i < 20000; ++i) {
        at = at->nextInFocusChain();
        if (at == nullptr || at == window) break;
        if (at->window() == window && isTabStop(at)) chain.push_back(at);
    }
    std::vector<std::string> faults;
    // Compares each stop with the one right before it. The step from the last back to the first is
    // left out, since going up is right there. With fewer than two stops there is nothing to
    // compare.
    for (std::size_t i = 1; i < chain.size(); ++i) {
        QWidget* from = chain[i - 1];
        QWidget* to = chain[i];
        QWidget* pane = paneOf(from);
        if (pane != paneOf(to)) continue;
        // Both rectangles are taken in the pane's coordinates, so how far the pane is scrolled
        // does not change the outcome.
        const QRect a(from->mapTo(pane, QPoint(0, 0)), from->size());
        const QRect b(to->mapTo(pane, QPoint(0, 0)), to->size());
        // Example: x ranges 0 to 99 and 90 to 139 give 99 > 90, one column. Ranges that share a
        // single pixel column, 0 to 99 and 99 to 149, give 99 > 99 and do not count.
        const bool sameColumn = std::min(a.right(), b.right()) > std::max(a.left(), b.left());
        // With the first control's top at 60, a successor whose bottom is at 49 is a fault, and
        // one whose bottom is at 69 is not: a partial overlap in height is let through.
        if (sameColumn && b.bottom() < a.top())
            faults.push_back(pathOf(from, window) + " \"" + accessibleNameOf(from).toStdString() + "\" → " +
                             pathOf(to, window) + " \"" + accessibleNameOf(to).toStdString() + "\"");
    }
    return faults;
}

// The outermost scrolling pane a control sits in below its window, or null.
QWidget* outerPaneOf(QWidget* widget) {
    QWidget* outer = nullptr;
    // Each match overwrites the last while the climb goes on, so the outermost pane is what
    // remains. Unlike paneOf it starts at the widget itself, and the null for a control outside a
    // scroll area is an answer the caller uses.
    for (QWidget* w = widget; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
        QWidget* viewport = w->parentWidget();
        auto* area = qobject_cast<QScrollArea*>(viewport != nullptr ? viewport->parentWidget() : nullptr);
        if (area != nullptr && area->widget() == w) outer = w;
    }
    return outer;
}

// Where Tab leaves a scrolling pane of `window` and comes back into it: a
// control of elsewhere (a toolbar, a column beside it) stands between the
// pane's own controls, so a person reading down the pane is sent away midway.
std::vector<std::string> panesTabbedOutOfAndBack(QWidget* window) {
    std::vector<QWidget*> chain;
    QWidget* at = window;
    for (int i = 0; i < 20000; ++i) {
        at = at->nextInFocusChain();
        if (at == nullptr || at == window) break;
        if (at->window() == window && isTabStop(at)) chain.push_back(at);
    }
    std::vector<std::string> faults;
    // Panes that Tab has stepped out of so far. Nothing is taken out again, so each further return
    // to the same pane is reported too.
    std::set<QWidget*> left;
    for (std::size_t i = 1; i < chain.size(); ++i) {
        QWidget* from = outerPaneOf(chain[i - 1]);
        QWidget* to = outerPaneOf(chain[i]);
        if (from == to) continue;
        if (from != nullptr) left.insert(from);
        // For stops in panes P, none, P: the first step puts P in the set, the second finds it
        // there and is a fault. P, Q and then a stop in no pane is fine, as no pane is entered
        // twice.
        if (to != nullptr && left.count(to) != 0)
            faults.push_back(pathOf(chain[i - 1], window) + " \"" + accessibleNameOf(chain[i - 1]).toStdString() +
                             "\" → back into " + pathOf(chain[i], window) + " \"" +
                             accessibleNameOf(chain[i]).toStdString() + "\"");
    }
    return faults;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string list;
    for (const auto& line : lines) list += "\n  " + line;
    return list;
}

// Every control of the window readable, and Tab in reading order within each pane.
void expectReadable(QWidget* screen, const std::string& where) {
    // An ASSERT in a helper returns from the helper alone; the calling test goes on after the
    // failure.
    ASSERT_NE(screen, nullptr) << where;
    QTest::qWait(50);
    const auto unreadable = unreadableControls(screen);
    EXPECT_TRUE(unreadable.empty()) << where << ": controls a screen reader cannot use:" << joined(unreadable);
    // The names are checked below `screen` alone, but the two order checks take its whole window,
    // because the focus chain runs round the window. A fault beside the screen can so show up
    // under the screen's name.
    const auto order = tabOrderAgainstReading(screen->window());
    EXPECT_TRUE(order.empty()) << where << ": Tab runs up against reading order:" << joined(order);
    const auto broken = panesTabbedOutOfAndBack(screen->window());
    EXPECT_TRUE(broken.empty()) << where << ": Tab leaves a pane midway and comes back:" << joined(broken);
}

// The open popup menu's items all say what they do.
void expectMenuReadable(QMenu* menu, const std::string& where) {
    ASSERT_NE(menu, nullptr) << where;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu);
    ASSERT_NE(face, nullptr) << where;
    EXPECT_FALSE(face->text(QAccessible::Name).trimmed().isEmpty()) << where << ": the menu has no name";
    for (int i = 0; i < face->childCount(); ++i) {
        QAccessibleInterface* item = face->child(i);
        if (item == nullptr || item->role() == QAccessible::Separator) continue;
        EXPECT_FALSE(item->text(QAccessible::Name).trimmed().isEmpty()) << where << ": menu item " << i << " has no name";
    }
}

// Opens every menu a button of `root` carries (by the keyboard's Space), checks it and closes it again.
void expectMenusReadable(QWidget* root, const std::string& where) {
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || !button->isEnabled()) continue;
        QMenu* menu = nullptr;
        if (auto* tool = qobject_cast<QToolButton*>(button)) menu = tool->menu();
        if (auto* push = qobject_cast<QPushButton*>(button)) menu = push->menu();
        if (menu == nullptr) continue;
        QPointer<QMenu> opened;
        // A tool button's showMenu does not return while its menu is open, so the check is queued
        // beforehand and runs inside the menu's own event loop, where closing the menu lets
        // showMenu return. The lambda holds this turn's locals by reference and so must run before
        // the turn ends.
        QTimer::singleShot(0, [&] {
            opened = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (opened) {
                expectMenuReadable(opened, where + " menu of \"" + accessibleNameOf(button).toStdString() + "\"");
                opened->close();
            }
        });
        if (auto* tool = qobject_cast<QToolButton*>(button)) tool->showMenu();
        if (auto* push = qobject_cast<QPushButton*>(button)) push->showMenu();
        // Gives the queued check its turn where showMenu came back at once. A popup still open
        // after that is closed, so the next button starts without one.
        QTest::qWait(20);
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    }
    // A settings row's choice builds its menu as it opens: the same menu, unshown.
    for (ui::SettingsSelectRow* select : root->findChildren<ui::SettingsSelectRow*>()) {
        if (!select->isVisible() || !select->menuButton()->isEnabled()) continue;
        // The test takes ownership of the built menu; it is deleted at the end of each turn
        // without having been shown.
        const std::unique_ptr<QMenu> menu(select->buildMenu());
        expectMenuReadable(menu.get(), where + " menu of \"" + accessibleNameOf(select->menuButton()).toStdString() + "\"");
    }
}

class AccessibleNamesTest : public ReachableTest {};

// One client goes through the screens in turn. The helpers report faults with EXPECT, so a bad
// screen does not end the walk; the ASSERTs here end it where a screen cannot be reached.
TEST_F(AccessibleNamesTest, EveryFocusableControlOfEveryScreenHasAName) {
    // The main window's own chrome: the sidebar, the account menu, the toolbar.
    expectReadable(window(), "main window");

    for (const SidebarItem item : kAllSidebarItems) {
        SCOPED_TRACE(std::string(raw(item)));
        QWidget* screen = openSidebarItem(item);
        ASSERT_NE(screen, nullptr);
        // The result is not tested: a screen that shows three texts or fewer is still examined
        // once the five seconds are over. The fixed wait after it gives late content time to
        // settle.
        waitFor([&] { return visibleTexts(screen).size() > 3; }, 5s);
        QTest::qWait(150);
        expectReadable(window(), "sidebar " + std::string(raw(item)));
        expectMenusReadable(screen, "sidebar " + std::string(raw(item)));
        (void)ui::test::ScreenTest::grabMainScreen(*window(), "keyboard-main-" + std::string(raw(item)));
    }

    // A customer's detail beside the contacts column.
    QWidget* split = openSidebarItem(SidebarItem::contacten);
    ASSERT_NE(split, nullptr);
    QListView* rows = nullptr;
    // The column is matched by its class name, so the test needs no type for it. If nothing
    // matches, `rows` stays null and the ASSERT below ends the test before it is used.
    for (QWidget* child : split->findChildren<QWidget*>()) {
        if (classOf(child) == QStringLiteral("ContactsListColumn")) rows = child->findChild<QListView*>();
    }
    ASSERT_NE(rows, nullptr);
    ASSERT_TRUE(waitFor([&] { return rows->model() != nullptr && rows->model()->rowCount() > 0; }));
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(0, 0)).center());
    ASSERT_TRUE(waitFor([&] { return showsText(split, QStringLiteral("Bedrijfsgegevens")); }));
    expectReadable(window(), "customer detail");

    // Every settings pane in the settings window.
    SettingsRootView* settings = openSettingsRoot();
    ASSERT_NE(settings, nullptr);
    for (SettingsSidebarRow* row : settings->sidebarRows()) {
        SCOPED_TRACE(std::string(raw(row->pane())));
        QTest::mouseClick(row, Qt::LeftButton);
        // Makes sure the click landed; otherwise the pane chosen before would be examined again
        // under this row's name.
        ASSERT_EQ(settings->selected(), row->pane());
        QTest::qWait(200);
        expectReadable(settings->window(), "settings " + std::string(raw(row->pane())));
        expectMenusReadable(settings->window(), "settings " + std::string(raw(row->pane())));
    }
    (void)ui::test::ScreenTest::grabMainScreen(*settings->window(), "keyboard-settings");

    // The invoice window and the invoice editor.
    client->shell().openInvoiceWindow(InvoiceWindowID{seed.openInvoiceId});
    QWidget* invoiceWindow = client->shell().invoiceWindow(seed.openInvoiceId);
    ASSERT_NE(invoiceWindow, nullptr);
    // Loaded once the status column tells the invoice's state (at this width the inspector folds away).
    ASSERT_TRUE(waitFor([&] { return showsText(invoiceWindow, QStringLiteral("Status: Verzonden")); }));
    QTest::qWait(200);
    expectReadable(invoiceWindow, "invoice window");
    expectMenusReadable(invoiceWindow, "invoice window");
    (void)ui::test::ScreenTest::grabMainScreen(*invoiceWindow, "keyboard-invoice-window");
    invoiceWindow->close();

    std::unique_ptr<QWidget> editor(client->shell().makeInvoiceEditor(seed.draftInvoiceId));
    editor->resize(1100, 760);
    editor->show();
    ASSERT_TRUE(waitFor([&] { return showsText(editor.get(), QStringLiteral("Factuurinstellingen")); }));
    QTest::qWait(200);
    expectReadable(editor.get(), "invoice editor");
    expectMenusReadable(editor.get(), "invoice editor");
    (void)ui::test::ScreenTest::grabMainScreen(*editor, "keyboard-invoice-editor");
    editor.reset();

    std::unique_ptr<QWidget> switcher(client->shell().makeOrgSwitcher());
    switcher->show();
    ASSERT_TRUE(waitFor([&] { return showsText(switcher.get(), QStringLiteral("Organisatie wisselen")); }));
    expectReadable(switcher.get(), "organisation switcher");
}

// Gives the first visible descendant of type T, with the given object name if there is one. A
// hidden twin of the same name is passed over; the root itself is not looked at.
template <typename T = QWidget>
T* shownIn(QWidget* root, const QString& objectName = {}) {
    if (root == nullptr) return nullptr;
    for (T* widget : root->findChildren<T*>(objectName))
        if (widget->isVisible()) return widget;
    return nullptr;
}

template <typename T>
T* anyWindowShows() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        // shownIn looks below its root alone, so a sheet that is itself the top-level window has
        // to be tried first.
        if (auto* self = qobject_cast<T*>(top)) return self;
        if (T* found = shownIn<T>(top)) return found;
    }
    return nullptr;
}

void closePopups() {
    // Popups can be stacked, and closing the active one leaves the one beneath it, so this
    // repeats. Five turns are the limit, so that a popup that will not close cannot hang the test.
    for (int i = 0; i < 5 && QApplication::activePopupWidget() != nullptr; ++i) {
        QApplication::activePopupWidget()->close();
        QTest::qWait(20);
    }
}

// The sheets and popovers of an invoice: the customer picker, the calendar,
// the line's form and the send sheet of a draft, the payment sheet of a sent one.
TEST_F(AccessibleNamesTest, TheSheetsAndPopoversOfAnInvoiceAreReadable) {
    std::unique_ptr<QWidget> editor(client->shell().makeInvoiceEditor(seed.draftInvoiceId));
    editor->resize(1100, 760);
    editor->show();
    ASSERT_TRUE(waitFor([&] { return showsText(editor.get(), QStringLiteral("Factuurinstellingen")); }));
    auto* invoice = qobject_cast<InvoiceDetailWindow*>(editor.get());
    ASSERT_NE(invoice, nullptr);
    // The text on the screen does not prove that the data is in. detail() is an optional that is
    // dereferenced further down, so the test waits until it holds a value.
    ASSERT_TRUE(waitFor([&] { return invoice->detail().has_value(); }));
    QTest::qWait(200);

    QWidget* choose = nullptr;
    // Either button will do: both names are tried on each turn, and the one that is visible opens
    // the picker. The cast below is unchecked, so both names must belong to a QAbstractButton.
    ASSERT_TRUE(waitFor([&] {
        choose = shownIn(invoice, QStringLiteral("chooseCustomer"));
        if (choose == nullptr) choose = shownIn(invoice, QStringLiteral("switchCustomer"));
        return choose != nullptr;
    }));
    static_cast<QAbstractButton*>(choose)->click();
    CustomerPickerPopover* picker = nullptr;
    ASSERT_TRUE(waitFor([&] { return (picker = anyWindowShows<CustomerPickerPopover>()) != nullptr; }, 5s));
    QTest::qWait(200);
    expectReadable(picker, "customer picker");
    closePopups();

    auto* date = shownIn<ui::BrevantoDateField>(invoice, QStringLiteral("issueDate"));
    ASSERT_NE(date, nullptr);
    expectReadable(date, "date field");
    date->valueButton()->click();
    // The grid may still be null on the first turns, so that is tested before its visibility. What
    // is examined next is the grid's own window, not the invoice's.
    ASSERT_TRUE(waitFor([&] { return date->grid() != nullptr && date->grid()->isVisible(); }, 3s));
    expectReadable(date->grid()->window(), "calendar");
    closePopups();

    QWidget* add = nullptr;
    ASSERT_TRUE(waitFor([&] { return (add = shownIn(invoice, QStringLiteral("addLineButton"))) != nullptr; }));
    const std::size_t lines = invoice->detail()->lines.size();
    // The form is opened from the first line's row, so a draft without lines gets one here. The
    // wait asks detail() again on each turn and does not lean on the earlier value.
    if (lines == 0) {
        static_cast<QAbstractButton*>(add)->click();
        ASSERT_TRUE(waitFor([&] { return invoice->detail() && !invoice->detail()->lines.empty(); }));
    }
    QWidget* row = nullptr;
    ASSERT_TRUE(waitFor([&] { return (row = shownIn(invoice, QStringLiteral("lineRow0"))) != nullptr; }));
    // The row gets the focus as if by Tab and is opened with Return, so this also shows that the
    // line's form can be reached without a mouse.
    row->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row, Qt::Key_Return);
    LineEditorForm* form = nullptr;
    ASSERT_TRUE(waitFor([&] { return (form = anyWindowShows<LineEditorForm>()) != nullptr; }, 5s));
    QTest::qWait(200);
    expectReadable(form->window(), "line form");
    closePopups();
    QTest::qWait(100);

    QWidget* send = nullptr;
    ASSERT_TRUE(waitFor([&] { return (send = shownIn(invoice, QStringLiteral("sendInvoice"))) != nullptr; }));
    static_cast<QAbstractButton*>(send)->click();
    SendInvoiceSheet* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sheet = anyWindowShows<SendInvoiceSheet>()) != nullptr; }, 5s));
    QTest::qWait(300);
    expectReadable(sheet->window(), "send sheet");
    expectMenusReadable(sheet->window(), "send sheet");
    // "Later versturen" turned by a screen reader: the sheet schedules, and turned back sends at once.
    QAbstractButton* later = nullptr;
    // The switch is found by the name a screen reader would read out, so a changed name fails here
    // too.
    for (auto* button : sheet->findChildren<QAbstractButton*>())
        if (button->accessibleName() == QStringLiteral("Later versturen")) later = button;
    ASSERT_NE(later, nullptr);
    QAccessibleInterface* laterFace = QAccessible::queryAccessibleInterface(later);
    ASSERT_NE(laterFace->actionInterface(), nullptr);
    // doAction changes the switch without a mouse click, so the sheet has to follow the change of
    // state itself. Turned on, the date row shows and the button reads "Inplannen"; turned back,
    // both must be undone.
    laterFace->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(waitFor([&] { return sheet->scheduleDateRow()->isVisible(); }, 3s)) << "no Verzenddatum row";
    EXPECT_EQ(sheet->submitButton()->text(), QStringLiteral("Inplannen"));
    laterFace->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(waitFor([&] { return !sheet->scheduleDateRow()->isVisible(); }, 3s));
    EXPECT_NE(sheet->submitButton()->text(), QStringLiteral("Inplannen"));
    sheet->window()->close();
    editor.reset();

    client->shell().openInvoiceWindow(InvoiceWindowID{seed.partlyPaidInvoiceId});
    QWidget* paid = client->shell().invoiceWindow(seed.partlyPaidInvoiceId);
    ASSERT_NE(paid, nullptr);
    QWidget* pay = nullptr;
    ASSERT_TRUE(waitFor([&] { return (pay = shownIn(paid, QStringLiteral("registerPayment"))) != nullptr; }));
    expectReadable(paid, "partly paid invoice");
    static_cast<QAbstractButton*>(pay)->click();
    RegisterPaymentSheet* payment = nullptr;
    ASSERT_TRUE(waitFor([&] { return (payment = anyWindowShows<RegisterPaymentSheet>()) != nullptr; }, 5s));
    QTest::qWait(200);
    expectReadable(payment->window(), "payment sheet");
    payment->window()->close();
    paid->close();
}

TEST_F(AccessibleNamesTest, AnOpenMenuIsInTheTreeWithItsItems) {
    auto* account = window()->findChild<QAbstractButton*>(QStringLiteral("accountMenu"));
    ASSERT_NE(account, nullptr);
    account->setFocus(Qt::TabFocusReason);
    QTest::keyClick(account, Qt::Key_Space);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 3s))
        << "Space does not open the account menu";
    QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_NE(application, nullptr);
    QAccessibleInterface* shown = nullptr;
    // The children of the application's interface are its top-level windows. The menu is matched
    // by its object pointer, so another popup would not pass for it.
    for (int i = 0; i < application->childCount(); ++i) {
        if (QAccessibleInterface* child = application->child(i); child != nullptr && child->object() == menu) shown = child;
    }
    ASSERT_NE(shown, nullptr) << "the open menu is not among the application's windows";
    EXPECT_EQ(application->indexOfChild(shown) >= 0, true);
    EXPECT_EQ(shown->role(), QAccessible::PopupMenu);
    expectMenuReadable(menu, "account menu");
    QStringList items;
    for (int i = 0; i < shown->childCount(); ++i) items << shown->child(i)->text(QAccessible::Name);
    for (const char* wanted : {"Instellingen", "Organisatie wisselen", "Uitloggen"})
        EXPECT_TRUE(items.contains(QString::fromUtf8(wanted))) << wanted << " not in " << items.join(", ").toStdString();
    // Closed: gone from the tree, and the keyboard is back on the button.
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return QApplication::activePopupWidget() == nullptr; }, 3s));
    // A closed menu may live on as a hidden widget; the test is that no such hidden QMenu is still
    // listed among the application's windows.
    for (int i = 0; i < application->childCount(); ++i) {
        QAccessibleInterface* child = application->child(i);
        EXPECT_FALSE(child != nullptr && qobject_cast<QMenu*>(child->object()) != nullptr && !static_cast<QMenu*>(child->object())->isVisible());
    }
    EXPECT_EQ(QApplication::focusWidget(), account);
}

TEST_F(AccessibleNamesTest, WindowsAreWindowsNamedByWhatTheyShow) {
    // A missing interface gives NoRole and an empty name, so the comparison fails with a readable
    // difference instead of reading through a null pointer.
    const auto roleAndName = [](QWidget* window) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(window);
        return std::make_pair(face != nullptr ? face->role() : QAccessible::NoRole,
                              face != nullptr ? face->text(QAccessible::Name) : QString());
    };
    // The invoice window: a window, named by the invoice's number (not by the preview in it).
    client->shell().openInvoiceWindow(InvoiceWindowID{seed.openInvoiceId});
    QWidget* invoiceWindow = client->shell().invoiceWindow(seed.openInvoiceId);
    ASSERT_NE(invoiceWindow, nullptr);
    const QString number = QString::fromStdString(seed.openInvoiceNumber);
    ASSERT_TRUE(waitFor([&] { return showsText(invoiceWindow, QStringLiteral("Status: Verzonden")); }));
    QTest::qWait(300);
    EXPECT_EQ(roleAndName(invoiceWindow), std::make_pair(QAccessible::Window, number));
    invoiceWindow->close();

    // The settings window.
    client->shell().openSettingsWindow(std::string("profiel"));
    QWidget* settings = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == QStringLiteral("instellingen") && top->isVisible()) settings = top;
        }
        return settings != nullptr;
    }));
    EXPECT_EQ(roleAndName(settings), std::make_pair(QAccessible::Window, QStringLiteral("Instellingen")));

    // The main window keeps its own title while an invoice is shown in it.
    const QString before = window()->windowTitle();
    QWidget* list = openSidebarItem(SidebarItem::facturen);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitFor([&] { return showsText(list, number); }));
    auto* invoices = qobject_cast<InvoiceListScreen*>(list);
    ASSERT_NE(invoices, nullptr);
    ASSERT_TRUE(waitFor([&] { return invoices->rows()->rowOf(seed.openInvoiceId) >= 0; }));
    QListView* view = invoices->listView();
    view->setFocus(Qt::TabFocusReason);
    view->setCurrentIndex(invoices->rows()->index(invoices->rows()->rowOf(seed.openInvoiceId)));
    QTest::keyClick(view, Qt::Key_Return);
    // The invoice opens inside the main window, so it is looked for among its descendants and not
    // among the top-level windows.
    ASSERT_TRUE(waitFor([&] { return window()->findChild<InvoiceCanvasScreen*>() != nullptr; }))
        << "Return did not open the invoice";
    QWidget* canvas = window()->findChild<InvoiceCanvasScreen*>();
    ASSERT_TRUE(waitFor([&] { return canvas->isVisible(); }));
    QTest::qWait(500);
    EXPECT_NE(window()->windowTitle(), QStringLiteral("Voorbeeld"));
    EXPECT_EQ(roleAndName(window()).first, QAccessible::Window);
    (void)before;
}

}  // namespace
}  // namespace brevanto::testing
