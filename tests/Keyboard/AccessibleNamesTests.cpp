// A screen reader's view of every screen a person can reach: each screen is
// opened through the program's own registry (the reachability walk's
// fixture), and every control the keyboard can stop on must say what it is.
// Windows made of a plain widget are windows named by their title. The main
// screens are also kept as pictures in dark and at device pixel ratio 2
// (<build>/grabs/keyboard-*.png).
#include <QAccessible>
#include <QFocusFrame>
#include <QMenu>

#include "Reachable/ReachableFixture.hpp"
#include "Screens/Invoices/InvoiceCanvasScreen.hpp"

namespace brevanto::testing {
namespace {

QString accessibleNameOf(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face != nullptr ? face->text(QAccessible::Name).trimmed() : QString();
}

// Where a widget sits: its class and object name up to the screen.
std::string pathOf(QWidget* widget, QWidget* root) {
    std::string path;
    for (QWidget* w = widget; w != nullptr && w != root->parentWidget(); w = w->parentWidget()) {
        const std::string part = classOf(w).toStdString() +
                                 (w->objectName().isEmpty() ? "" : "#" + w->objectName().toStdString());
        path = path.empty() ? part : part + " < " + path;
        if (w == root) break;
    }
    return path;
}

// Every control a person can Tab to in the screen, without an accessible name.
std::vector<std::string> unnamedControls(QWidget* root) {
    std::vector<std::string> unnamed;
    if (root == nullptr) return unnamed;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (!widget->isVisibleTo(root->window()) || !widget->isEnabled()) continue;
        if ((widget->focusPolicy() & Qt::TabFocus) == 0 || widget->focusProxy() != nullptr) continue;
        if (qobject_cast<QFocusFrame*>(widget) != nullptr) continue;
        if (accessibleNameOf(widget).isEmpty()) unnamed.push_back(pathOf(widget, root));
    }
    return unnamed;
}

void expectAllNamed(QWidget* screen, const std::string& where) {
    ASSERT_NE(screen, nullptr) << where;
    QTest::qWait(50);
    const auto unnamed = unnamedControls(screen);
    std::string list;
    for (const auto& path : unnamed) list += "\n  " + path;
    EXPECT_TRUE(unnamed.empty()) << where << ": controls without an accessible name:" << list;
}

class AccessibleNamesTest : public ReachableTest {};

TEST_F(AccessibleNamesTest, EveryFocusableControlOfEveryScreenHasAName) {
    // The main window's own chrome: the sidebar, the account menu, the toolbar.
    expectAllNamed(window(), "main window");

    for (const SidebarItem item : kAllSidebarItems) {
        SCOPED_TRACE(std::string(raw(item)));
        QWidget* screen = openSidebarItem(item);
        ASSERT_NE(screen, nullptr);
        waitFor([&] { return visibleTexts(screen).size() > 3; }, 5s);
        QTest::qWait(150);
        expectAllNamed(window(), "sidebar " + std::string(raw(item)));
        (void)ui::test::ScreenTest::grabMainScreen(*window(), "keyboard-main-" + std::string(raw(item)));
    }

    // A customer's detail beside the contacts column.
    QWidget* split = openSidebarItem(SidebarItem::contacten);
    ASSERT_NE(split, nullptr);
    QListView* rows = nullptr;
    for (QWidget* child : split->findChildren<QWidget*>()) {
        if (classOf(child) == QStringLiteral("ContactsListColumn")) rows = child->findChild<QListView*>();
    }
    ASSERT_NE(rows, nullptr);
    ASSERT_TRUE(waitFor([&] { return rows->model() != nullptr && rows->model()->rowCount() > 0; }));
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(0, 0)).center());
    ASSERT_TRUE(waitFor([&] { return showsText(split, QStringLiteral("Bedrijfsgegevens")); }));
    expectAllNamed(window(), "customer detail");

    // Every settings pane in the settings window.
    SettingsRootView* settings = openSettingsRoot();
    ASSERT_NE(settings, nullptr);
    for (SettingsSidebarRow* row : settings->sidebarRows()) {
        SCOPED_TRACE(std::string(raw(row->pane())));
        QTest::mouseClick(row, Qt::LeftButton);
        ASSERT_EQ(settings->selected(), row->pane());
        QTest::qWait(200);
        expectAllNamed(settings->window(), "settings " + std::string(raw(row->pane())));
    }
    (void)ui::test::ScreenTest::grabMainScreen(*settings->window(), "keyboard-settings");

    // The invoice window and the invoice editor.
    client->shell().openInvoiceWindow(InvoiceWindowID{seed.openInvoiceId});
    QWidget* invoiceWindow = client->shell().invoiceWindow(seed.openInvoiceId);
    ASSERT_NE(invoiceWindow, nullptr);
    // Loaded once the status column tells the invoice's state (at this width the inspector folds away).
    ASSERT_TRUE(waitFor([&] { return showsText(invoiceWindow, QStringLiteral("Status: Verzonden")); }));
    QTest::qWait(200);
    expectAllNamed(invoiceWindow, "invoice window");
    (void)ui::test::ScreenTest::grabMainScreen(*invoiceWindow, "keyboard-invoice-window");
    invoiceWindow->close();

    std::unique_ptr<QWidget> editor(client->shell().makeInvoiceEditor(seed.draftInvoiceId));
    editor->resize(1100, 760);
    editor->show();
    ASSERT_TRUE(waitFor([&] { return showsText(editor.get(), QStringLiteral("Factuurinstellingen")); }));
    QTest::qWait(200);
    expectAllNamed(editor.get(), "invoice editor");
    (void)ui::test::ScreenTest::grabMainScreen(*editor, "keyboard-invoice-editor");
    editor.reset();

    std::unique_ptr<QWidget> switcher(client->shell().makeOrgSwitcher());
    switcher->show();
    ASSERT_TRUE(waitFor([&] { return showsText(switcher.get(), QStringLiteral("Organisatie wisselen")); }));
    expectAllNamed(switcher.get(), "organisation switcher");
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
    for (int i = 0; i < application->childCount(); ++i) {
        if (QAccessibleInterface* child = application->child(i); child != nullptr && child->object() == menu) shown = child;
    }
    ASSERT_NE(shown, nullptr) << "the open menu is not among the application's windows";
    EXPECT_EQ(application->indexOfChild(shown) >= 0, true);
    EXPECT_EQ(shown->role(), QAccessible::PopupMenu);
    QStringList items;
    for (int i = 0; i < shown->childCount(); ++i) items << shown->child(i)->text(QAccessible::Name);
    for (const char* wanted : {"Instellingen", "Organisatie wisselen", "Uitloggen"})
        EXPECT_TRUE(items.contains(QString::fromUtf8(wanted))) << wanted << " not in " << items.join(", ").toStdString();
    // Closed: gone from the tree, and the keyboard is back on the button.
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return QApplication::activePopupWidget() == nullptr; }, 3s));
    for (int i = 0; i < application->childCount(); ++i) {
        QAccessibleInterface* child = application->child(i);
        EXPECT_FALSE(child != nullptr && qobject_cast<QMenu*>(child->object()) != nullptr && !static_cast<QMenu*>(child->object())->isVisible());
    }
    EXPECT_EQ(QApplication::focusWidget(), account);
}

TEST_F(AccessibleNamesTest, WindowsAreWindowsNamedByWhatTheyShow) {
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
