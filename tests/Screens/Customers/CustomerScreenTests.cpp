// The customer screens offscreen on a seeded database: the contacts column,
// the list screen, the customer detail and the two sheets, each kept as a grab.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "CustomerFixture.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Screens/Customers/CustomerDetailScreen.hpp"
#include "Screens/Customers/CustomerFormModel.hpp"
#include "Screens/Customers/CustomerListScreen.hpp"
#include "Screens/Customers/CustomerSheets.hpp"
#include "UI/BrevantoToggle.hpp"
#include "UI/Card.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/ConflictBanner.hpp"
#include "UI/RecordLoadStateView.hpp"
#include "UI/FileDialogs.hpp"
#include "UI/SettingsFieldRow.hpp"

namespace brevanto::testing {
namespace {

// Extends the shared customer fixture with one seed and one label reader. The seed is not run in a
// SetUp, so a test that needs an empty or different table simply doesn't call seedList.
class CustomerScreenTest : public CustomerTest {
protected:
    // Seeds six customers, one of them archived, so a list that hides archived rows settles at 5
    // and one that shows them at 6. Several tests wait for exactly these counts and expect "acme"
    // to be the first row, so a customer added here, or one sorting before Acme, changes their
    // outcome.
    void seedList() {
        // The two extra strings continue a column list and its value list, which is why both start
        // with a comma and must name as many columns as values.
        insertCustomer("acme", "Acme", ", city, billing_email", ", 'Utrecht', 'info@acme.nl'");
        insertCustomer("bos", "Bos & Zonen", ", city", ", 'Ede'");
        // This state is what later gives the row of "bos" its "Wacht op synchronisatie" mark,
        // while "acme" keeps a plain name.
        exec("UPDATE customer SET sync_state = 'localOnly' WHERE id = 'bos'");
        insertCustomer("bakker", "bakkerij de Gouden Korenschoof met een hele lange naam", "", "");
        insertCustomer("emoji", "\xF0\x9F\x8D\x95 Pizzeria Napoli");
        insertCustomer("oud", "Oud BV", ", archived", ", 1");
        // The literal is split after the escape because a hex escape takes as many hex digits as
        // follow: unsplit, the "c" of "clair" would be read as part of \x89. The pizza emoji above
        // needs no split, as a space follows it.
        insertCustomer("eclair", "\xC3\x89" "clair Patisserie", ", city", ", 'Gent'");
        // Acme has a primary person and Bos has two persons of whom none is primary, which covers
        // both forms of the row's subtitle.
        insertPerson("p1", "acme", "Jan Jansen", true);
        insertPerson("p2", "bos", "Piet", false);
        insertPerson("p3", "bos", "Klaas", false);
    }
    // Collects the text of the labels that would show if the root were shown. isVisibleTo leaves
    // out labels in hidden sections, so a test can also use the result to prove that a text is
    // absent.
    static QStringList texts(QWidget& root) {
        QStringList out;
        for (auto* label : root.findChildren<QLabel*>()) {
            if (label->isVisibleTo(&root)) out << label->text();
        }
        return out;
    }
};

TEST_F(CustomerScreenTest, ContactsColumnListsSelectsAndSearches) {
    seedList();
    // Records what the callback reports, in order; a nullopt entry means that the selection was
    // cleared. The vector is declared before the column because the callback holds a reference to
    // it.
    std::vector<std::optional<std::string>> selected;
    ContactsListColumn column(customersEnvironment(), std::nullopt,
                              [&](std::optional<std::string> id) { selected.push_back(id); });
    column.resize(340, 620);
    column.show();
    ASSERT_TRUE(waitFor([&] { return column.pane().model().customers().size() == 5; }));
    // The persons are awaited apart from the customers: the subtitles checked below need both, and
    // five customers in the model don't prove that the persons are there too.
    ASSERT_TRUE(waitFor([&] { return !column.pane().model().contactPersons().empty(); }));
    ASSERT_FALSE(selected.empty());
    // No initial choice was passed, so the column picks the first customer itself and reports it.
    EXPECT_EQ(selected.back(), std::optional<std::string>("acme"));
    // The rows name the primary contact person, or count the persons.
    auto subtitleOf = [&](const QString& id) {
        // The model is asked for again at every call and searched by id, so the lookup doesn't
        // depend on row numbers that a refresh may shift.
        const QAbstractItemModel* rows = column.pane().listView()->model();
        for (int i = 0; i < rows->rowCount(); ++i) {
            const QModelIndex row = rows->index(i, 0);
            if (row.data(CustomerRowsModel::idRole).toString() == id)
                return row.data(CustomerRowsModel::subtitleRole).toString();
        }
        return QString();
    };
    EXPECT_EQ(subtitleOf("acme"), QString::fromUtf8("Utrecht \xC2\xB7 Jan Jansen"));
    // Neither Piet nor Klaas is primary, so the count takes the place of a name.
    EXPECT_EQ(subtitleOf("bos"), QString::fromUtf8("Ede \xC2\xB7 2 contactpersonen"));
    // A row's accessible name carries the sync mark it shows.
    exec("UPDATE customer SET sync_state = 'conflict' WHERE id = 'eclair'");
    const auto nameOf = [&](const QString& id) {
        const QAbstractItemModel* rows = column.pane().listView()->model();
        for (int i = 0; i < rows->rowCount(); ++i) {
            const QModelIndex row = rows->index(i, 0);
            if (row.data(CustomerRowsModel::idRole).toString() == id) return row.data(Qt::AccessibleTextRole).toString();
        }
        return QString();
    };
    // Nothing tells the column about the direct UPDATE above; the wait passes once the change has
    // reached the rows by way of the database.
    ASSERT_TRUE(waitFor([&] { return nameOf("eclair").endsWith(QStringLiteral(", Synchronisatieconflict")); }))
        << nameOf("eclair").toStdString();
    // The mark follows the name after a comma when the row is "localOnly"; a row without a sync
    // mark, such as "acme" below, has the bare name.
    EXPECT_EQ(nameOf("bos"), QStringLiteral("Bos & Zonen, Wacht op synchronisatie"));
    EXPECT_EQ(nameOf("acme"), QStringLiteral("Acme"));
    grab(column, "customers-column");

    // The column's minimum width holds.
    column.resize(280, 620);
    grab(column, "customers-column-narrow");

    column.toggleSearch();
    EXPECT_TRUE(column.searchBar()->isVisible());
    // The clear button depends on the text and not on the bar: it stays hidden while the field is
    // empty and appears with the first typed characters.
    EXPECT_FALSE(column.clearButton()->isVisible());
    QTest::keyClicks(column.searchField(), "zzz");
    EXPECT_TRUE(column.clearButton()->isVisible());
    ASSERT_TRUE(waitFor([&] { return column.pane().model().customers().empty(); }));
    // With no row left to select, the column reports nullopt, so its owner doesn't go on showing a
    // customer that the list no longer has.
    EXPECT_EQ(selected.back(), std::nullopt);
    ASSERT_TRUE(column.pane().emptyState());
    grab(column, "customers-column-no-match");
    column.toggleSearch();  // hiding the bar clears the search
    EXPECT_TRUE(column.searchField()->text().isEmpty());
    ASSERT_TRUE(waitFor([&] { return column.pane().model().customers().size() == 5; }));
}

TEST_F(CustomerScreenTest, ColumnStartsOnTheShellsChoiceInsteadOfTheFirstCustomer) {
    seedList();
    std::vector<std::optional<std::string>> selected;
    // The column is given "eclair" as the choice already made outside it. It isn't the first row,
    // so falling back to the first customer would be noticed.
    ContactsListColumn column(customersEnvironment(), std::string("eclair"),
                              [&](std::optional<std::string> id) { selected.push_back(id); });
    column.resize(340, 620);
    column.show();
    ASSERT_TRUE(waitFor([&] { return column.pane().model().customers().size() == 5; }));
    // That something does not happen can't be waited for with a condition, so a short fixed time
    // gives a late selection report the chance to arrive before the check.
    letTimePass(std::chrono::milliseconds(50));
    // The list that arrives keeps the choice: nothing moves it to "acme".
    EXPECT_TRUE(selected.empty());
    // The choice is held in the model and must also be visible as a selected row in the view,
    // which is checked separately below.
    EXPECT_EQ(column.pane().model().selected(), std::optional<std::string>("eclair"));
    const QModelIndexList rows = column.pane().listView()->selectionModel()->selectedIndexes();
    EXPECT_EQ(rows.size(), 1);  // the row is highlighted

    // A choice that is no longer listed still gives way to the first customer.
    ContactsListColumn gone(customersEnvironment(), std::string("verwijderd"),
                            [&](std::optional<std::string> id) { selected.push_back(id); });
    // Both columns report into the same vector. It was still empty after the first column had
    // loaded, so the first entry to appear shows that the second column gave up its unknown id.
    gone.show();
    ASSERT_TRUE(waitFor([&] { return !selected.empty(); }));
    EXPECT_EQ(selected.back(), std::optional<std::string>("acme"));
}

TEST_F(CustomerScreenTest, EmptyColumnOffersANewContact) {
    ContactsListColumn column(customersEnvironment(), std::nullopt, {});
    column.resize(340, 480);
    column.show();
    // An empty list looks the same before and after loading, so there is no count to wait for; the
    // fixed pause lets the load finish before the empty state is read.
    letTimePass(std::chrono::milliseconds(150));
    ASSERT_TRUE(column.pane().emptyState());
    EXPECT_TRUE(column.pane().emptyState()->actionButton());
    grab(column, "customers-column-empty");
}

TEST_F(CustomerScreenTest, ListScreenShowsArchivedCustomersOnRequest) {
    seedList();
    std::vector<std::string> opened;
    CustomerListScreen screen(customersEnvironment(), [&](const CustomerRecord& c) { opened.push_back(c.id); }, {});
    screen.resize(720, 640);
    screen.show();
    ASSERT_TRUE(waitFor([&] { return screen.pane().model().customers().size() == 5; }));
    // The toggle adds the archived "Oud BV" to the five customers already listed, which makes six.
    screen.archivedToggle()->click();
    ASSERT_TRUE(waitFor([&] { return screen.pane().model().customers().size() == 6; }));
    letTimePass(std::chrono::milliseconds(100));
    grab(screen, "customers-list");
    auto* view = screen.pane().listView();
    // The cast is unchecked and holds because the view uses the CustomerRowsModel directly. With a
    // proxy model in between it would be undefined behaviour, and the row numbers of the two
    // models could differ.
    const auto* rows = static_cast<CustomerRowsModel*>(view->model());
    const QRect rect = view->visualRect(rows->index(rows->rowOf("acme")));
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the view
    // around it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    // Comparing the whole vector also proves that one click opens the customer once.
    EXPECT_EQ(opened, std::vector<std::string>{"acme"});
}

// A customer arriving (a sync) leaves the rows that were there where they
// were: the list's current row and its scroll position stay.
TEST_F(CustomerScreenTest, AListThatGrowsKeepsTheCurrentRowAndTheScroll) {
    for (int i = 0; i < 30; ++i) {
        // The numbers are padded to two digits so that text order equals number order: "Klant 09"
        // comes before "Klant 10", whereas "Klant 9" would come after it.
        const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        insertCustomer("c" + n, "Klant " + n);
    }
    CustomerListScreen screen(customersEnvironment(), [](const CustomerRecord&) {}, {});
    screen.resize(720, 480);
    screen.show();
    ASSERT_TRUE(waitFor([&] { return screen.pane().model().customers().size() == 30; }));
    letTimePass(std::chrono::milliseconds(100));
    auto* view = screen.pane().listView();
    const auto* rows = static_cast<CustomerRowsModel*>(view->model());
    QScrollBar* bar = view->verticalScrollBar();
    // Without a scroll range the position would be 0 before and after, and the check on it would
    // prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    // The current row is set before the scroll position, because making a row current can scroll
    // the view to it and would undo a position set earlier.
    view->setCurrentIndex(rows->index(rows->rowOf("c20")));
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();

    // "Klant 25a" sorts between 25 and 26, so it lands in the middle of the list and not at its
    // end, below the current row c20.
    insertCustomer("c25a", "Klant 25a");
    ASSERT_TRUE(waitFor([&] { return screen.pane().model().customers().size() == 31; }));
    letTimePass(std::chrono::milliseconds(100));
    // A model reset would leave the view without a valid current index, so this tells an insertion
    // of one row apart from a list filled anew.
    ASSERT_TRUE(view->currentIndex().isValid()) << "the list started again";
    EXPECT_EQ(view->currentIndex().row(), rows->rowOf("c20"));
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_EQ(rows->rowOf("c25a"), rows->rowOf("c25") + 1);
}

TEST_F(CustomerScreenTest, DetailShowsTheSectionsAndDeletesAPersonAfterConfirmation) {
    // Fills the fields that the sections show as values. Columns left out, such as the payment
    // term, must show the organization's default instead, for example "Org standaard (30 dagen)".
    insertCustomer("c1", "Acme Holding BV",
                   ", vat_number, kvk_number, street, house_number, postcode, city, country, vat_rate_override, "
                   "default_hourly_rate, billing_email, archived, last_sync_error",
                   ", 'NL001234567B01', '12345678', 'Markt', '12', '3511 AB', 'Utrecht', 'NL', '9', 8500, "
                   "'facturen@acme.nl', 1, 'boom'");
    insertPerson("p1", "c1", "Jan Jansen", true, true);
    insertPerson("p2", "c1", "Marie", false, false);
    exec("UPDATE contact_person SET email = 'jan@acme.nl', phone = '06 1234 5678' WHERE id = 'p1'");
    // One invoice is sent and has a number; the other is a draft without number or due date. Both
    // count, which gives the "(2)" in the section's title.
    exec("INSERT INTO draft_invoice (id, organization_id, customer_id, invoice_number, status, issue_date, due_date, "
         "vat_treatment, subtotal_cents, vat_cents, total_cents, created_at, updated_at) VALUES "
         "('i1', 'org-1', 'c1', '2025-0042', 'sent', '2025-02-01', '2025-03-01', 'nl_21', 10000, 2100, 12100, "
         "'2025-02-01', '2025-02-01'), ('i2', 'org-1', 'c1', NULL, 'draft', '2025-03-05', NULL, 'nl_21', 0, 0, 0, "
         "'2025-03-05', '2025-03-05')");
    // The extracted sender, date and amount are all null, and the invoice must still be counted
    // among the incoming ones.
    exec("INSERT INTO incoming_invoice (id, organization_id, customer_id, extracted_sender_company, "
         "extracted_invoice_date, extracted_amount, created_at, updated_at) VALUES ('in1', 'org-1', 'c1', NULL, NULL, "
         "NULL, '2025-01-01', '2025-01-01')");
    CustomerDetailScreen screen(customersEnvironment(), "c1", true);
    screen.resize(640, 1500);
    screen.show();
    ASSERT_TRUE(waitFor([&] { return screen.model().loadState().record() != nullptr; }));
    // The record, the persons and the invoices don't have to arrive together, so having the record
    // is not enough to go on.
    ASSERT_TRUE(waitFor([&] { return screen.model().contactPersons().size() == 2 && !screen.model().invoices().incoming.empty(); }));
    EXPECT_EQ(screen.windowTitle(), QStringLiteral("Acme Holding BV"));
    // Some of these are derived from the seed: "Nederland" from the code NL, "Markt 12" from
    // street and house number, and "9%" from the override '9'.
    const char* const expected[] = {"Bedrijfsgegevens", "Adres", "Nederland", "Markt 12", "Facturatie", "9%",
                                    "Org standaard (30 dagen)", "Standaard (org: Uit)", "Standaard (org: Aan)",
                                    "Nog geen sjabloon ingesteld", "Contactpersonen", "Uitgaande facturen (2)",
                                    "Inkomende facturen (1)"};
    // Returns the texts that are absent and not a yes or no, so a failing comparison with the
    // empty list names what is missing.
    const auto missing = [&] {
        const QStringList shown = texts(screen);
        QStringList absent;
        for (const char* text : expected) {
            if (!shown.contains(QString::fromUtf8(text))) absent << QString::fromUtf8(text);
        }
        return absent;
    };
    // The sections are redrawn after each delivery; wait for the last one.
    waitFor([&] { return missing().isEmpty(); });
    // The wait above drops its result on purpose: if it times out, this comparison fails and
    // prints the missing texts.
    EXPECT_EQ(missing(), QStringList());
    grab(screen, "customers-detail");

    // The Delete key on a focused person row asks first; "Verwijderen" tombstones it.
    QWidget* row = nullptr;
    for (auto* w : screen.findChildren<QWidget*>()) {
        // The accessible name alone could match another widget too; the strong focus policy
        // narrows it to the row that takes the keyboard.
        if (w->accessibleName() == QStringLiteral("Marie") && w->focusPolicy() == Qt::StrongFocus) row = w;
    }
    ASSERT_TRUE(row);
    row->setFocus();
    QTest::keyClick(row, Qt::Key_Delete);
    // The key click has already returned while the question is open, so the screen must show the
    // box without blocking in a loop of its own. That is why the test can find it and press its
    // button from here.
    QMessageBox* box = screen.findChild<QMessageBox*>();
    ASSERT_TRUE(box);
    QAbstractButton* remove = nullptr;
    for (auto* button : box->buttons()) {
        if (button->text() == QStringLiteral("Verwijderen")) remove = button;
    }
    ASSERT_TRUE(remove);
    remove->click();
    // The deletion is seen through the model, which drops from two persons to one once the
    // database change has come back.
    ASSERT_TRUE(waitFor([&] { return screen.model().contactPersons().size() == 1; }));
}

TEST_F(CustomerScreenTest, APersonsMenuGoesWithItsRowWhenASyncBuildsTheSectionsAgain) {
    insertCustomer("c1", "Acme Holding BV");
    insertPerson("p1", "c1", "Jan Jansen", true);
    insertPerson("p2", "c1", "Marie", false);
    CustomerDetailScreen screen(customersEnvironment(), "c1", true);
    screen.resize(640, 1200);
    screen.show();
    const auto rowOf = [&](const QString& name) -> QWidget* {
        for (auto* w : screen.findChildren<QWidget*>()) {
            if (w->accessibleName() == name && w->focusPolicy() == Qt::StrongFocus) return w;
        }
        return nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return rowOf(QStringLiteral("Marie")) != nullptr; }));
    // A QPointer turns null when its widget is destroyed, which is how the test sees that the old
    // row has gone. A raw pointer would dangle.
    QPointer<QWidget> row = rowOf(QStringLiteral("Marie"));
    // While the person's menu is open a sync changes the people, and the
    // section is built again with new rows.
    bool rebuilt = false;
    // The timer is set before the menu is opened because opening it may run an event loop inside
    // sendEvent: the change then happens while that loop runs. With a menu that doesn't block, the
    // timer fires in the wait further down.
    QTimer::singleShot(0, &screen, [&] {
        exec("UPDATE contact_person SET name = 'Marie Bakker', revision = 3 WHERE id = 'p2'");
        // Becomes true only when the old row has been destroyed; a section that merely changed the
        // label of the existing row would leave it false.
        rebuilt = waitFor([&] { return row.isNull(); });
    });
    // The event needs the position twice, within the row and on the screen, since a menu is placed
    // by the global one. The row may be gone once the event has been handled, so it isn't used
    // after this.
    QContextMenuEvent open(QContextMenuEvent::Mouse, QPoint(5, 5), row->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(row, &open);
    ASSERT_TRUE(waitFor([&] { return rebuilt; }));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the menu stayed without its row";
    // A menu closed by the rebuild must not count as a choice in it: no question about deleting
    // the person may appear.
    EXPECT_TRUE(screen.findChildren<QMessageBox*>().isEmpty());
    EXPECT_TRUE(waitFor([&] { return rowOf(QStringLiteral("Marie Bakker")) != nullptr; }));
}

TEST_F(CustomerScreenTest, ASyncThatChangesTheDetailKeepsFocusAndScrollWhereTheUserLeftThem) {
    insertCustomer("c1", "Acme Holding BV", ", kvk_number, street, house_number, postcode, city, country",
                   ", '12345678', 'Markt', '12', '3511 AB', 'Utrecht', 'NL'");
    // Eight persons in a window 420 high make the page long enough to scroll. The first is the
    // primary one.
    for (int index = 0; index < 8; ++index) {
        insertPerson("p" + std::to_string(index), "c1", "Persoon " + std::to_string(index), index == 0, false);
    }
    CustomerDetailScreen screen(customersEnvironment(), "c1", true);
    screen.resize(640, 420);
    screen.show();
    ASSERT_TRUE(waitFor([&] { return screen.model().contactPersons().size() == 8; }));
    const auto personRow = [&](const QString& name) -> QWidget* {
        for (auto* w : screen.findChildren<QWidget*>()) {
            // Visibility is asked for as well, so a replaced row that is hidden but still among
            // the children isn't taken for the current one.
            if (w->accessibleName() == name && w->focusPolicy() == Qt::StrongFocus && w->isVisible()) return w;
        }
        return nullptr;
    };
    ASSERT_TRUE(waitFor([&] { return personRow(QStringLiteral("Persoon 5")) != nullptr; }));
    // Lets pending redraws finish first; one that came later could replace the row that is about
    // to get the focus.
    settle();
    QPointer<QWidget> focused(personRow(QStringLiteral("Persoon 5")));
    // Focus comes before the scroll position, so whatever focusing does to the scroll is over when
    // the position is set and noted.
    focused->setFocus(Qt::TabFocusReason);
    // focusWidget gives the child that last took the focus within this window, which also works
    // when the window isn't the active one, as can happen offscreen.
    ASSERT_EQ(screen.focusWidget(), focused.data());
    auto* scroll = screen.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the page is taller than the window";
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();

    // A sync brings a new KvK number and a new name for another person.
    exec("UPDATE customer SET kvk_number = '87654321' WHERE id = 'c1'");
    exec("UPDATE contact_person SET name = 'Persoon 1b' WHERE id = 'p1'");
    // The company number and the persons' names are awaited separately, since one showing its new
    // value doesn't prove that the other has been redrawn.
    ASSERT_TRUE(waitFor([&] { return texts(screen).contains(QStringLiteral("87654321")); }));
    ASSERT_TRUE(waitFor([&] { return personRow(QStringLiteral("Persoon 1b")) != nullptr; }));
    settle();
    EXPECT_EQ(bar->value(), scrolled);
    // The contacts changed: their rows are new, and the focus moves to the same person's new row.
    QWidget* again = personRow(QStringLiteral("Persoon 5"));
    ASSERT_TRUE(again);
    // "Persoon 5" itself did not change, but its row was replaced along with the section, so the
    // focus had to be handed over to the new widget.
    EXPECT_EQ(screen.focusWidget(), again);

    // A sync that changes only the company data leaves the contacts' rows as they were.
    QPointer<QWidget> kept(again);
    exec("UPDATE customer SET kvk_number = '11112222' WHERE id = 'c1'");
    ASSERT_TRUE(waitFor([&] { return texts(screen).contains(QStringLiteral("11112222")); }));
    settle();
    // The pointer is still set only if the same widget survived. Finding a row with the same name
    // would not show that, because a rebuilt section has one too.
    EXPECT_TRUE(kept) << "the contacts section was torn down although it did not change";
    EXPECT_EQ(screen.focusWidget(), kept.data());
    EXPECT_EQ(bar->value(), scrolled);
}

// A customer's name with one word of 90 characters: the title and the values
// break inside the word, the page stays as wide as its window (no horizontal
// scroll bar, nothing cut at the right), and the title is its whole name.
TEST_F(CustomerScreenTest, ALongWordNeverMakesTheDetailWiderThanItsWindow) {
    // Wide letters without a space or hyphen give a word that normal line breaking can't split,
    // and that is far wider than the 480 pixels of the window.
    const std::string word(90, 'M');
    // The word goes into the name, the street and the e-mail address, so the title and two kinds
    // of values are put to the test.
    insertCustomer("lang", "Studio " + word, ", street, house_number, city, billing_email",
                   ", '" + word + "', '1', 'Utrecht', 'facturen@" + word + ".nl'");
    CustomerDetailScreen screen(customersEnvironment(), "lang", true);
    screen.resize(480, 900);
    screen.show();
    ASSERT_TRUE(waitFor([&] { return screen.model().loadState().record() != nullptr; }));
    waitFor([&] { return texts(screen).contains(QString::fromStdString(word + " 1")); });
    settle();
    // A top-level window isn't made narrower than its layout's minimum, so a larger hint would
    // widen the window and hide the problem from the checks below.
    EXPECT_LE(screen.minimumSizeHint().width(), 480);
    for (auto* scroll : screen.findChildren<QScrollArea*>()) {
        // A maximum of 0 means that the content fits and there is nothing to scroll sideways.
        if (scroll->isVisibleTo(&screen)) EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    }
    const QString name = QString::fromStdString("Studio " + word);
    bool titled = false;
    for (auto* label : screen.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&screen)) continue;
        // Labels sit in nested widgets, so their position is converted to the screen's coordinates
        // before it is compared with the screen's width. A label at 20 that is 440 wide ends at
        // 459 and fits in 480.
        const QRect at(label->mapTo(&screen, QPoint(0, 0)), label->size());
        EXPECT_LE(at.right(), screen.width()) << label->text().left(30).toStdString();
        EXPECT_GE(at.left(), 0) << label->text().left(30).toStdString();
        // The comparison is exact: a title that was shortened, or that had characters inserted to
        // make it break, would not match.
        if (label->text() == name) titled = true;
    }
    EXPECT_TRUE(titled);
    grab(screen, "customers-detail-long-word");
}

TEST_F(CustomerScreenTest, DetailOfAMissingCustomerOffersARetry) {
    CustomerDetailScreen screen(customersEnvironment(), "missing", false);
    screen.resize(640, 480);
    screen.show();
    letTimePass(std::chrono::milliseconds(100));
    // Timers in this fixture fire by hand. The screen must have created one during the pause
    // above, because back() on an empty list is undefined; firing it moves the screen from waiting
    // to the panel.
    timers.timers().back()->fire();
    ASSERT_TRUE(screen.stateView()->panel());
    grab(screen, "customers-detail-not-found");
}

TEST_F(CustomerScreenTest, CustomerSheetEnablesSaveForARealName) {
    // No id means a new customer, so the form starts without a name and can't be saved yet.
    CustomerEditDialog dialog(customersEnvironment(), std::nullopt, {});
    dialog.resize(CustomerEditDialog::kIdeal);
    dialog.show();
    EXPECT_FALSE(dialog.saveButton()->isEnabled());
    auto* name = dialog.field(QStringLiteral("Bedrijfsnaam"));
    ASSERT_TRUE(name);
    // Two spaces are text in the field but don't count as a name.
    QTest::keyClicks(name->lineEdit(), "  ");
    EXPECT_FALSE(dialog.saveButton()->isEnabled());
    // This is typed after the two spaces, so the field holds "  Nieuw BV": leading spaces don't
    // stand in the way of saving.
    QTest::keyClicks(name->lineEdit(), "Nieuw BV");
    EXPECT_TRUE(dialog.saveButton()->isEnabled());
    letTimePass(std::chrono::milliseconds(100));
    grab(dialog, "customers-form");
    dialog.resize(CustomerEditDialog::kMinimum);
    grab(dialog, "customers-form-minimum");
}

TEST_F(CustomerScreenTest, ContactPersonSheetForANewAndAStoredPerson) {
    insertCustomer("c1", "Acme");
    insertPerson("p1", "c1", "Jan Jansen", true);
    // Without a stored person the sheet has nothing to delete, so it has no delete button.
    ContactPersonEditDialog fresh(customersEnvironment(), "c1", std::nullopt, ui::FileDialogs::system());
    fresh.resize(ContactPersonEditDialog::kIdeal);
    fresh.show();
    EXPECT_FALSE(fresh.deleteButton());
    EXPECT_FALSE(fresh.saveButton()->isEnabled());
    QTest::keyClicks(fresh.nameField()->lineEdit(), "Marie");
    // The name is filled in by now, so the address is what keeps saving disabled.
    QTest::keyClicks(fresh.emailField()->lineEdit(), "marie");
    EXPECT_FALSE(fresh.saveButton()->isEnabled());  // no at sign
    grab(fresh, "customers-person-new");

    ContactPersonEditDialog stored(customersEnvironment(), "c1", CustomerRepository(database).fetchContactPerson("p1"),
                                   ui::FileDialogs::system());
    stored.resize(ContactPersonEditDialog::kMinimum);
    stored.show();
    ASSERT_TRUE(stored.deleteButton());
    // A stored person can be saved straight away, without a change being made first.
    EXPECT_TRUE(stored.saveButton()->isEnabled());
    grab(stored, "customers-person-edit");
}

// The customer form saved after a colleague's change of a field the user
// changed too was pulled: the colleague's value stays and the user's value of
// that field alone is kept with the customer; the form's other changes are
// written and sent as usual. The customer's page shows the conflict at once:
// keeping the own version stores the kept field, and
// loading the server's lets it go and leaves the other fields as the user
// made them. A field changed elsewhere that the user left is not sent.
TEST_F(CustomerScreenTest, AFormSavedOverAColleaguesChangeKeepsOnlyTheConflictingField) {
    // Both answers to the conflict run against the same database, so each round starts by clearing
    // the tables that the previous one filled.
    for (const bool keepLocal : {true, false}) {
        SCOPED_TRACE(keepLocal ? "Lokale versie behouden" : "Serverversie laden");
        exec("DELETE FROM refused_change");
        exec("DELETE FROM outbox_change");
        exec("DELETE FROM customer");
        insertCustomer("c1", "Acme", ", city", ", 'Ede'");
        CustomerFormModel form(customersEnvironment(), std::string("c1"));
        int finished = 0;
        QObject::connect(&form, &CustomerFormModel::finished, [&] { ++finished; });
        form.start();
        ASSERT_TRUE(waitFor([&] { return form.isLoaded(); }));
        // Plays the pulled change after the form has loaded, so the form still holds the old
        // values. Three cases follow: the name changed on both sides, the street only here, and
        // the city only in the form.
        exec("UPDATE customer SET company_name = 'Acme van collega', street = 'Markt 1', revision = 4 WHERE id = 'c1'");
        // The buffers are edited as a copy and handed back whole, so the street goes back as the
        // form loaded it. The save must not take that old value for a change by the user.
        CustomerFormBuffers b = form.buffers();
        b.companyName = QStringLiteral("Acme Holding");
        b.city = QStringLiteral("Arnhem");
        form.setBuffers(b);
        form.save();
        ASSERT_TRUE(waitFor([&] { return finished == 1; }));
        ASSERT_EQ(outbox().size(), 1u);
        // The name is held back because of the conflict and the street was not the user's change,
        // which leaves the city.
        EXPECT_EQ(outbox()[0].changedFields, R"(["city"])");
        auto stored = CustomerRepository(database).fetchCustomer("c1");
        EXPECT_EQ(stored->companyName, "Acme van collega");
        EXPECT_EQ(stored->city, std::optional<std::string>("Arnhem"));
        // The row is marked as in conflict although its city was written and queued as usual.
        EXPECT_EQ(stored->syncState, "conflict");
        EXPECT_EQ(value<std::string>("SELECT changed_fields FROM refused_change WHERE entity_id = 'c1'"),
                  std::optional<std::string>(R"(["companyName"])"));
        exec("DELETE FROM outbox_change");  // the server took the city

        CustomerDetailScreen screen(customersEnvironment(), "c1", true);
        screen.resize(640, 1200);
        screen.show();
        ui::ConflictBanner* banner = nullptr;
        // The assignment inside the condition is intended: it keeps the banner that was found and
        // makes the wait end as soon as it isn't null.
        ASSERT_TRUE(waitFor([&] { return (banner = screen.findChild<ui::ConflictBanner*>(QStringLiteral("customerConflictBanner"))); }));
        // The field at stake alone, with both versions.
        EXPECT_TRUE(waitFor([&] {
            // The text has invisible direction isolates (U+2068 and U+2069) around both names.
            // They are part of the label, so an exact comparison has to include them.
            return banner->versionsLabel()->text() ==
                   QStringLiteral("Bedrijfsnaam: jouw versie \u201C\u2068Acme Holding\u2069\u201D, nu \u201C\u2068Acme van collega\u2069\u201D");
        })) << banner->versionsLabel()->text().toStdString();
        if (keepLocal) grab(screen, "customers-detail-kept-field-conflict");
        QTest::mouseClick(keepLocal ? banner->keepLocalButton() : banner->loadServerButton(), Qt::LeftButton);
        // Either answer must remove the kept change; otherwise the same conflict would be shown
        // again.
        ASSERT_TRUE(waitFor([&] { return value<std::int64_t>("SELECT COUNT(*) FROM refused_change") == std::optional<std::int64_t>(0); }));
        stored = CustomerRepository(database).fetchCustomer("c1");
        EXPECT_EQ(stored->companyName, keepLocal ? "Acme Holding" : "Acme van collega");
        EXPECT_EQ(stored->city, std::optional<std::string>("Arnhem"));
        EXPECT_EQ(stored->street, std::optional<std::string>("Markt 1"));
        // The outbox was emptied before the choice, so what is in it now comes from the choice:
        // keeping the own name queues one change, taking the server's name queues none.
        EXPECT_EQ(outbox().size(), keepLocal ? 1u : 0u);
        if (keepLocal) EXPECT_EQ(outbox()[0].changedFields, R"(["companyName"])");
    }
}

// The customer form saved while a colleague's change of the house number
// had reached the server first (no pull came while the form was open): the
// server refuses the push. Once its version lands the house number alone is
// kept, the banner shows the server's value as the current one, and the
// street the user changed goes out again; either choice leaves the street
// as the user made it.
TEST_F(CustomerScreenTest, AFormSaveTheServerRefusedFirstKeepsOnlyTheConflictingField) {
    // Here the save comes first and finds no conflict locally, so street and house number leave in
    // a single change. They are separated later, once the server's version is known.
    for (const bool keepLocal : {true, false}) {
        SCOPED_TRACE(keepLocal ? "Lokale versie behouden" : "Serverversie laden");
        exec("DELETE FROM refused_change");
        exec("DELETE FROM outbox_change");
        exec("DELETE FROM customer");
        insertCustomer("c1", "Acme", ", street, house_number", ", 'Kerkstraat', '137'");
        CustomerFormModel form(customersEnvironment(), std::string("c1"));
        int finished = 0;
        QObject::connect(&form, &CustomerFormModel::finished, [&] { ++finished; });
        form.start();
        ASSERT_TRUE(waitFor([&] { return form.isLoaded(); }));
        CustomerFormBuffers b = form.buffers();
        b.street = QStringLiteral("Dorpstraat");
        b.houseNumber = QStringLiteral("137-5");
        form.setBuffers(b);
        form.save();
        ASSERT_TRUE(waitFor([&] { return finished == 1; }));
        ASSERT_EQ(outbox().size(), 1u);

        DatabaseSyncStore store(database, clock);
        PushOutcome refused;
        // Names the queued change by its own key, so the refusal applies to this one. The optional
        // is read without a check, which relies on the outbox having been found to hold one row.
        refused.conflictKeys = {*value<std::string>("SELECT idempotency_key FROM outbox_change")};
        refused.conflicts.push_back(PushConflictItem{SyncEntityType::customer, "c1", 4, "Bezet"});
        // The refusal comes before the pull, as in a real sync: it says that there is a conflict
        // but not which values the server has.
        store.applyPushOutcome(refused);
        // Against the form's starting values the server still has street "Kerkstraat" but now has
        // house number "137-2" instead of "137". The user's "137-5" therefore conflicts, and
        // "Dorpstraat" doesn't.
        JSONValue::Object server{{"id", JSONValue("c1")},
                                 {"organizationId", JSONValue("org-1")},
                                 {"companyName", JSONValue("Acme")},
                                 {"street", JSONValue("Kerkstraat")},
                                 {"houseNumber", JSONValue("137-2")},
                                 {"createdAt", JSONValue("2025-01-01T00:00:00.000Z")},
                                 {"updatedAt", JSONValue("2025-01-02T00:00:00.000Z")}};
        // The pulled version has the same revision, 4, as the refusal reported.
        store.applyPulledChanges({PullChange{SyncEntityType::customer, "c1", SyncOperation::update, 4,
                                             "2025-01-02T00:00:00.000Z", JSONValue(std::move(server))}},
                                 "c-4");
        ASSERT_EQ(outbox().size(), 1u);
        // The street stays queued without the house number, so sending it can't overwrite the
        // colleague's number.
        EXPECT_EQ(outbox()[0].changedFields, R"(["street"])");
        EXPECT_EQ(value<std::string>("SELECT changed_fields FROM refused_change WHERE entity_id = 'c1'"),
                  std::optional<std::string>(R"(["houseNumber"])"));
        exec("DELETE FROM outbox_change");  // the server took the street

        CustomerDetailScreen screen(customersEnvironment(), "c1", true);
        screen.resize(640, 1200);
        screen.show();
        ui::ConflictBanner* banner = nullptr;
        ASSERT_TRUE(waitFor([&] { return (banner = screen.findChild<ui::ConflictBanner*>(QStringLiteral("customerConflictBanner"))); }));
        // The field at stake alone, the server's value as the current one.
        EXPECT_TRUE(waitFor([&] {
            const QString text = banner->versionsLabel()->text();
            // The search is case-sensitive, and that matters: "Straat" would be the field's label,
            // while a street name such as "Dorpstraat" contains it only in lower case.
            return text.contains(QStringLiteral("Huisnummer")) && text.contains(QStringLiteral("137-5")) &&
                   text.contains(QStringLiteral("137-2")) && !text.contains(QStringLiteral("Straat"));
        })) << banner->versionsLabel()->text().toStdString();
        if (keepLocal) grab(screen, "customers-detail-refused-field-conflict");
        QTest::mouseClick(keepLocal ? banner->keepLocalButton() : banner->loadServerButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return value<std::int64_t>("SELECT COUNT(*) FROM refused_change") == std::optional<std::int64_t>(0); }));
        const auto stored = CustomerRepository(database).fetchCustomer("c1");
        EXPECT_EQ(stored->street, std::optional<std::string>("Dorpstraat"));
        // The choice decides about the house number alone: "137-5" when the own version is kept,
        // "137-2" when the server's is loaded.
        EXPECT_EQ(stored->houseNumber, std::optional<std::string>(keepLocal ? "137-5" : "137-2"));
        EXPECT_EQ(outbox().size(), keepLocal ? 1u : 0u);
        if (keepLocal) EXPECT_EQ(outbox()[0].changedFields, R"(["houseNumber"])");
    }
}

// A change of the customer the server refused while a colleague's version
// won the pull: the detail shows the conflict with its choice; keeping the own
// version puts it on the row again and queues it once.
TEST_F(CustomerScreenTest, ARefusedChangeShowsItsConflictOnTheCustomerAndCanBeAppliedAgain) {
    // The row already has the colleague's name. The user's "Mijn BV" exists only in the payload of
    // the kept change below, so it can't come from anywhere else later.
    insertCustomer("c1", "Collega BV", ", last_sync_error", ", 'Het record is op de server gewijzigd.'");
    exec("UPDATE customer SET sync_state = 'conflict' WHERE id = 'c1'");
    // The message is the same as the row's last_sync_error, and the changed field matches the one
    // key in the payload.
    exec("INSERT INTO refused_change (idempotency_key, entity_type, entity_id, operation, changed_fields, payload, "
         "queued_at, server_revision, message) VALUES ('k1', 'customer', 'c1', 'update', '[\"companyName\"]', "
         "'{\"companyName\":\"Mijn BV\"}', '2025-01-02T00:00:00.000Z', 3, 'Het record is op de server gewijzigd.')");
    CustomerDetailScreen screen(customersEnvironment(), "c1", true);
    screen.resize(640, 1200);
    screen.show();
    // The banner is made anew as the row and its kept change come in: found again at every look.
    const auto shownBanner = [&] { return screen.findChild<ui::ConflictBanner*>(QStringLiteral("customerConflictBanner")); };
    EXPECT_TRUE(waitFor([&] {
        return shownBanner() != nullptr &&
               shownBanner()->messageLabel()->text().contains(QStringLiteral("Het record is op de server gewijzigd."));
    }));
    // The general notice promises an automatic retry, which would contradict a conflict that waits
    // for the user's choice.
    EXPECT_FALSE(texts(screen).contains(QStringLiteral("Synchroniseren van dit contact is niet gelukt. Het wordt automatisch opnieuw geprobeerd.")));
    grab(screen, "customers-detail-conflict");

    // The pointer clears itself if the banner is replaced, so the check below fails plainly
    // instead of the click reaching a destroyed widget.
    const QPointer<ui::ConflictBanner> banner = shownBanner();
    ASSERT_NE(banner, nullptr);
    // The screen asked for a sync of its own while the row was loading; the
    // choice asks once its change has been written, so from its request on
    // the outbox holds what the choice queued.
    const int asked = syncRequests;
    QTest::mouseClick(banner->keepLocalButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return syncRequests > asked; }));
    // Exactly one more request: the choice must not ask for a sync twice.
    EXPECT_EQ(syncRequests, asked + 1);
    ASSERT_EQ(outbox().size(), 1u);
    // The kept payload is queued as it was, with its one field and not the whole customer.
    EXPECT_EQ(outbox()[0].payload, R"({"companyName":"Mijn BV"})");
    // The banner may be deleted or just hidden, and both count as gone. It is searched for again
    // each time because a pointer kept from earlier may be out of date.
    ASSERT_TRUE(waitFor([&] { return screen.findChild<ui::ConflictBanner*>(QStringLiteral("customerConflictBanner")) == nullptr ||
                                     !screen.findChild<ui::ConflictBanner*>(QStringLiteral("customerConflictBanner"))->isVisible(); }));
    // The title follows the row, which comes by its own read: the banner may go first.
    EXPECT_TRUE(waitFor([&] { return screen.windowTitle() == QStringLiteral("Mijn BV"); }))
        << screen.windowTitle().toStdString();
}

}  // namespace
}  // namespace brevanto::testing
