// The list's selection, the detail's load states and actions, and the
// contact-person form, on a real database (and the stand-in server for
// pictures).
#include <gtest/gtest.h>

#include "CustomerFixture.hpp"
#include <QAbstractButton>
#include <QListView>
#include <QMessageBox>
#include <QSignalSpy>
#include <set>

#include "Screens/Customers/ContactPersonFormModel.hpp"
#include "Screens/Customers/CustomerSheets.hpp"
#include "UI/FileDialogs.hpp"
#include "Persistence/ConflictChoice.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Persistence/RefusedChangeRepository.hpp"
#include "Screens/Customers/CustomerDetailModel.hpp"
#include "Screens/Customers/CustomerListModel.hpp"
#include "Screens/Customers/CustomerListScreen.hpp"

namespace brevanto::testing {
namespace {

using Case = CustomerDetailModel::LoadState::Case;

// Drives the customer list, the customer detail and the contact-person form against a real
// database, with waits fired by hand and server replies queued beforehand. Tests put rows in,
// start a model and then pump with waitFor, because deliveries from the database arrive later than
// the call that causes them. Signals are connected before the action they should record, and a
// reply is enqueued before the upload that consumes it. Fixture members such as syncRequests,
// windows and syncPasses count what the models ask of their environment, so a check on them tells
// how often something was asked.
class CustomerModelTest : public CustomerTest {
protected:
    std::vector<std::string> ids(const CustomerListModel& model) {
        std::vector<std::string> out;
        for (const auto& c : model.customers()) out.push_back(c.id);
        return out;
    }
    // Hands out the last entry of the fixture's timer list. With two detail models alive, as in
    // the late/never test, that is the wait of the one started last. An empty list gives null, so
    // a test that is not sure of a wait has to check before calling fire().
    test::ManualTimers::Timer* waitTimer() { return timers.timers().empty() ? nullptr : timers.timers().back(); }
};

TEST_F(CustomerModelTest, ColumnKeepsOrMovesItsSelectionAsTheListChanges) {
    insertCustomer("emoji", "\xF0\x9F\x98\x80 Smile");
    insertCustomer("acme", "Acme");
    CustomerListModel column(customersEnvironment(), CustomerListModel::Selection::keepListed);
    std::vector<std::optional<std::string>> selections;
    // Connected before start(), so the selection the model makes by itself on the first delivery
    // is recorded too.
    QObject::connect(&column, &CustomerListModel::selectionChanged,
                     [&](const std::optional<std::string>& id) { selections.push_back(id); });
    column.start();
    ASSERT_TRUE(waitFor([&] { return column.customers().size() == 2; }));
    // The query's first customer is selected, though the emoji one is drawn above it.
    EXPECT_EQ(column.selected(), std::optional<std::string>("acme"));
    // Groups and customers have different orders: '#' comes before the letters, while the query
    // puts the emoji name last. So groups().front() holds the emoji customer and the selected one
    // is Acme.
    EXPECT_EQ(column.groups().front().letter, QStringLiteral("#"));

    insertCustomer("bos", "Bos");
    column.select("bos");
    // "Sm" stands inside the emoji name and not at its start, so the search matches anywhere in a
    // name. Neither "Bos" nor "Acme" contains it, which leaves one row to select.
    column.setSearch("Sm");  // excludes the selection: moves to the first match
    ASSERT_TRUE(waitFor([&] { return column.customers().size() == 1; }));
    EXPECT_EQ(column.selected(), std::optional<std::string>("emoji"));
    column.setSearch("");  // the new selection stays
    // Three rows, as Bos was added after the first delivery. The earlier selection "bos" is listed
    // again here, yet the model does not go back to it.
    ASSERT_TRUE(waitFor([&] { return column.customers().size() == 3; }));
    EXPECT_EQ(column.selected(), std::optional<std::string>("emoji"));
    // With no match there is nothing to move to: the selection becomes empty and that too is
    // signalled, as the last recorded value shows.
    column.setSearch("zzz");
    ASSERT_TRUE(waitFor([&] { return column.customers().empty(); }));
    EXPECT_EQ(column.selected(), std::nullopt);
    EXPECT_TRUE(column.isSearching());
    EXPECT_EQ(selections.back(), std::nullopt);
}

TEST_F(CustomerModelTest, ListScreenSearchIsUntrimmedAndArchivedOnlyWhenAsked) {
    // The last two arguments are extra column names and their values in the same order, so Acme
    // gets archived 1 and city 'Ede'.
    insertCustomer("a", "Acme", ", archived, city", ", 1, 'Ede'");
    insertCustomer("b", "Bos");
    CustomerListModel list(customersEnvironment(), CustomerListModel::Selection::none);
    list.start();
    ASSERT_TRUE(waitFor([&] { return list.customers().size() == 1; }));
    list.setIncludeArchived(true);
    ASSERT_TRUE(waitFor([&] { return list.customers().size() == 2; }));
    // Trimming would turn this into an empty search and list both customers again; the empty
    // result and isSearching() together show that the space is kept as text to look for.
    list.setSearch(" ");  // a space matches no name here
    ASSERT_TRUE(waitFor([&] { return list.customers().empty(); }));
    EXPECT_TRUE(list.isSearching());
    list.select("a");
    EXPECT_EQ(list.selected(), std::nullopt);  // rows navigate
}

// The rows show the delivered customers themselves, and a customer that comes
// back unchanged with a later delivery stays the same object: a delivery
// holds one copy of the list, however many rows and deliveries show it.
TEST_F(CustomerModelTest, RowsShareTheDeliveredCustomersAndAnUnchangedOneStaysTheSameObject) {
    insertCustomer("acme", "Acme");
    insertCustomer("bos", "Bos");
    CustomerListModel list(customersEnvironment(), CustomerListModel::Selection::none);
    CustomerRowsModel rows(list, 32);
    list.start();
    ASSERT_TRUE(waitFor([&] { return list.customers().size() == 2; }));
    // Kept as a copy for the whole test. The first delivery's records then stay alive, so an equal
    // address later means the same object and not a new one placed in freed memory.
    const auto delivered = list.customers().elements();
    // Looks the row up by key at every call, since a row number taken earlier may no longer fit
    // after a delivery.
    const auto rowOf = [&](const std::string& id) { return rows.rowAt(rows.rowOfKey("customer:" + id)); };
    ASSERT_NE(rowOf("acme"), nullptr);
    EXPECT_EQ(rowOf("acme")->record.get(), delivered[0].get());
    EXPECT_EQ(rowOf("bos")->record.get(), delivered[1].get());

    exec("UPDATE customer SET company_name = 'Bos en Zonen' WHERE id = 'bos'");
    // The size is 2 before and after the update, so the wait needs the new name as well; on the
    // size alone it would end at once on the old delivery.
    ASSERT_TRUE(waitFor([&] { return list.customers().size() == 2 && list.customers()[1].companyName == "Bos en Zonen"; }));
    EXPECT_EQ(list.customers().elements()[0].get(), delivered[0].get());
    EXPECT_NE(list.customers().elements()[1].get(), delivered[1].get());
    EXPECT_EQ(rowOf("acme")->record.get(), delivered[0].get());
    EXPECT_EQ(rowOf("bos")->customer().companyName, "Bos en Zonen");
    EXPECT_EQ(rowOf("bos")->record.get(), list.customers().elements()[1].get());
}

// A write that lands customers all over the list, as a page of a pull does,
// goes into the open list in place: the new rows as one insert (with the
// layout change that puts them in their places), no row that stays removed
// or the list reset, the keyboard's row kept, and only the rows whose value
// changed reported (a renamed one, and the letters' first and last rows).
TEST_F(CustomerModelTest, CustomersLandingAllOverTheListGoInPlaceAsOneInsert) {
    // Spreads customers over 20 letters with a number that fixes their order inside one: n = 42
    // gives 42 % 20 = 2, so "C klant 142". Even n land on A, C, E and so on, odd n on the letters
    // between them.
    const auto name = [](int n) { return std::string(1, char('A' + n % 20)) + " klant " + std::to_string(100 + n); };
    for (int n = 0; n < 80; n += 2) insertCustomer("c" + std::to_string(n), name(n));
    CustomerListModel list(customersEnvironment(), CustomerListModel::Selection::none);
    CustomerRowsModel rows(list, 32);
    QListView view;
    view.setModel(&rows);
    list.start();
    ASSERT_TRUE(waitFor([&] { return list.customers().size() == 40; }));
    view.setCurrentIndex(rows.index(rows.rowOf("c40")));
    // The spies are made after the first 40 customers are in, so filling the list does not count
    // towards the numbers checked below.
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy resets(&rows, &QAbstractItemModel::modelAboutToBeReset);
    QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);
    std::string page = "INSERT INTO customer (id, organization_id, company_name, created_at, updated_at, revision, "
                       "sync_state) VALUES ";
    StatementArguments arguments;
    // Builds one statement for 40 rows. Two arguments are added per row, id and then name, in the
    // order of the question marks; a swap would store names as ids without an error.
    for (int n = 1; n < 80; n += 2) {
        page += std::string(n > 1 ? ", " : "") + "(?, 'org-1', ?, 't', 't', 1, 'synced')";
        arguments.emplace_back("c" + std::to_string(n));
        arguments.emplace_back(name(n));
    }
    // Insert and rename share one write, so the list can take them in as a single change. Two
    // writes could be delivered apart, and the count of one insert would then depend on timing.
    database.write([&](DatabaseConnection& db) {
        db.execute(page, arguments);
        // "C klant 142 en zonen" still sorts between 122 and 162, so this customer keeps its place
        // and only its value changes.
        db.execute("UPDATE customer SET company_name = ? WHERE id = 'c42'", {name(42) + " en zonen"});
    });
    // Waits for both halves of the write. rowOf is negative while a key is not in the list, and
    // c79 is the last one inserted.
    ASSERT_TRUE(waitFor([&] { return rows.rowOf("c79") >= 0 && rows.rowAt(rows.rowOf("c42"))->customer().companyName !=
                                                                     name(42); }));
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(view.currentIndex(), rows.index(rows.rowOf("c40")));
    std::set<std::string> changed;
    // dataChanged carries the first and last index of a range, both included, so each range is
    // walked row by row. The set takes out customers reported more than once.
    for (const auto& arguments : changes)
        for (int row = arguments.at(0).value<QModelIndex>().row(); row <= arguments.at(1).value<QModelIndex>().row();
             ++row)
            changed.insert(rows.rowAt(row)->customer().id);
    EXPECT_TRUE(changed.contains("c42"));
    // Of the customers that stay, only the renamed one and the letters' new ends.
    EXPECT_LE(changed.size(), 1u + 2u * 20u);
    // c40 and c44 stand in the middle of their letters, and c60 ends the letter A both before and
    // after the write, so nothing about these rows changes.
    for (const char* untouched : {"c40", "c44", "c60"}) EXPECT_FALSE(changed.contains(untouched)) << untouched;
}

TEST_F(CustomerModelTest, DetailFindsALocalCustomerAtOnceAndStillAsksForOneSync) {
    insertCustomer("c1", "Acme");
    CustomerDetailModel detail(customersEnvironment(), "c1");
    detail.start();
    // Checked without pumping first: start() asks for the sync itself, before it can know whether
    // the customer is stored locally.
    EXPECT_EQ(syncRequests, 1);
    ASSERT_TRUE(waitFor([&] { return detail.loadState().kind() == Case::found; }));
    ASSERT_TRUE(waitTimer());
    EXPECT_EQ(waitTimer()->interval(), std::chrono::milliseconds(10'000));
    // The wait may still run out after the customer was found. Firing it must not replace the
    // found state with notFound.
    waitTimer()->fire();
    EXPECT_EQ(detail.loadState().kind(), Case::found);
}

TEST_F(CustomerModelTest, DetailWaitsForARowThatArrivesLaterOrNever) {
    CustomerDetailModel detail(customersEnvironment(), "late");
    detail.start();
    // Gives an empty first delivery time to come in. A missing row has to leave the state at
    // loading, since the sync may still bring it; only the end of the wait turns it into notFound.
    letTimePass(std::chrono::milliseconds(100));
    EXPECT_EQ(detail.loadState().kind(), Case::loading);
    insertCustomer("late", "Laat BV");  // "arrives at 4 s", before the wait ends
    ASSERT_TRUE(waitFor([&] { return detail.loadState().kind() == Case::found; }));
    waitTimer()->fire();
    EXPECT_EQ(detail.loadState().kind(), Case::found);

    CustomerDetailModel never(customersEnvironment(), "never");
    never.start();
    letTimePass(std::chrono::milliseconds(100));
    // This is the wait of the second model, the last one in the list.
    waitTimer()->fire();
    EXPECT_EQ(never.loadState().kind(), Case::notFound);
    // A retry asks for one more sync and waits again; the row arriving ends it.
    const int before = syncRequests;
    never.retry();
    EXPECT_EQ(never.loadState().kind(), Case::loading);
    EXPECT_EQ(syncRequests, before + 1);
    insertCustomer("never", "Toch BV");
    ASSERT_TRUE(waitFor([&] { return never.loadState().kind() == Case::found; }));
}

TEST_F(CustomerModelTest, DetailTurnsNotFoundWhenTheCustomerIsTombstoned) {
    insertCustomer("c1", "Acme");
    CustomerDetailModel detail(customersEnvironment(), "c1");
    detail.start();
    ASSERT_TRUE(waitFor([&] { return detail.loadState().kind() == Case::found; }));
    // The row stays in the table and only gets a deletion time. No timer is fired here, so the
    // change of state comes from the model watching the database.
    exec("UPDATE customer SET deleted_at = '2025-03-10T00:00:00Z' WHERE id = 'c1'");
    ASSERT_TRUE(waitFor([&] { return detail.loadState().kind() == Case::notFound; }));
}

// "Lokale versie behouden" on a customer a colleague deleted while this
// device's edit waited makes it again under a new id: the page open on it
// goes on as that customer's page, with its contact made again under it.
TEST_F(CustomerModelTest, DetailFollowsACustomerMadeAgainUnderANewId) {
    insertCustomer("c1", "Acme");
    insertPerson("p1", "c1", "Anna");
    CustomerRepository customers(database, clock);
    auto record = *customers.fetchCustomer("c1");
    record.companyName = "Mijn Acme";
    // Leaves a local edit waiting, which the pulled deletion below then runs into. Without it
    // there would be no version of this device to keep.
    customers.updateCustomer(record, {"companyName"});
    CustomerDetailModel detail(customersEnvironment(), "c1");
    detail.start();
    ASSERT_TRUE(waitFor([&] { return detail.loadState().kind() == Case::found && detail.contactPersons().size() == 1; }));

    DatabaseSyncStore(database, clock)
        .applyPulledChanges({PullChange{SyncEntityType::customer, "c1", SyncOperation::delete_, 4,
                                        "2025-03-10T12:00:00.000Z", JSONValue()}},
                            "c-1");
    // The last argument, true, keeps this device's version, as the name "Mijn Acme" on the new
    // customer shows.
    chooseConflictVersion(RefusedChangeRepository(database, clock), SyncEntityType::customer, "c1", true);
    // Ends as soon as the page is no longer found on c1, in whatever way. If the model passed
    // through notFound on its way to the new id, the wait would stop there and the assertion after
    // it would fail.
    ASSERT_TRUE(waitFor([&] {
        return detail.loadState().kind() != Case::found || detail.loadState().record()->id != "c1";
    }));
    ASSERT_EQ(detail.loadState().kind(), Case::found);
    EXPECT_EQ(detail.loadState().record()->companyName, "Mijn Acme");
    EXPECT_EQ(detail.customerId(), detail.loadState().record()->id);
    // The contact persons can be delivered after the customer, so they get a wait of their own.
    // One person alone is not enough, as the old one under c1 would satisfy that; its contactId
    // must be the new id.
    ASSERT_TRUE(waitFor([&] {
        return detail.contactPersons().size() == 1 && detail.contactPersons()[0].contactId == detail.customerId();
    }));
    EXPECT_EQ(detail.contactPersons()[0].name, "Anna");
}

TEST_F(CustomerModelTest, ReplacedWaitLeavesTheStateAlone) {
    CustomerDetailModel detail(customersEnvironment(), "x");
    detail.start();
    // No customer "x" exists, so the end of the wait gives notFound, the state from which a retry
    // makes sense.
    waitTimer()->fire();
    ASSERT_EQ(detail.loadState().kind(), Case::notFound);
    detail.retry();
    auto* second = waitTimer();
    detail.retry();  // replaces the running wait: the old one is gone, not fired
    // Replacing a wait must not count as its running out. If the old wait still reported its end,
    // the state would be notFound here instead of loading.
    EXPECT_EQ(detail.loadState().kind(), Case::loading);
    EXPECT_NE(waitTimer(), nullptr);
    (void)second;
    waitTimer()->fire();
    EXPECT_EQ(detail.loadState().kind(), Case::notFound);
}

TEST_F(CustomerModelTest, RetryAfterAFailedObservationFindsTheCustomer) {
    insertCustomer("c1", "Acme");
    // The first observation fails: its database is closed under it.
    AppDatabase broken = AppDatabase::openOnDisk(folder.path() / "broken.sqlite");
    // With the table gone, reading the customer from this database fails, which is something else
    // than finding no row.
    broken.write([](DatabaseConnection& db) { db.execute("DROP TABLE customer"); });
    CustomersEnvironment s = customersEnvironment();
    int made = 0;
    // The first call gets the broken database, later ones the good one. broken and made are
    // captured by reference, so they have to outlive the model; database is copied into the
    // lambda.
    s.customers = [&, db = database]() {
        return std::optional<CustomerRepository>(CustomerRepository(made++ == 0 ? broken : db, clock));
    };
    CustomerDetailModel detail(s, "c1");
    detail.start();
    ASSERT_TRUE(waitFor([&] { return detail.loadState().kind() == Case::failed; }));
    EXPECT_EQ(*detail.loadState().failureMessage(), CustomerDetailModel::loadFailedText.toStdString());
    // Works only if the retry asks the environment for a new repository. Holding on to the first
    // one would fail again, as its table stays away.
    detail.retry();
    ASSERT_TRUE(waitFor([&] { return detail.loadState().kind() == Case::found; }));
}

TEST_F(CustomerModelTest, NewDraftIgnoresASecondPressAndOpensOneWindow) {
    insertCustomer("c1", "Acme");
    CustomerDetailModel detail(customersEnvironment(), "c1");
    detail.start();
    detail.createDraft();
    // No events are handled between the two calls, so the first draft is still being made when the
    // second press comes in.
    detail.createDraft();
    ASSERT_TRUE(waitFor([&] { return !detail.isCreatingDraft(); }));
    // A second window could open a little after the first. The pause lets it show up, so the count
    // of one is not taken too early.
    letTimePass(std::chrono::milliseconds(50));
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(*database.read([](DatabaseConnection& db) {
        return db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM draft_invoice WHERE customer_id = 'c1'");
    }), 1);
    invoicesFail = true;
    detail.createDraft();
    // Checked without a wait: when making the invoice fails, the text is set before createDraft()
    // returns.
    EXPECT_EQ(detail.actionError(), CustomerDetailModel::draftFailedText);
}

TEST_F(CustomerModelTest, OverdueBadgeUsesTheAmsterdamDayAtMidnight) {
    // 23:30 UTC on 9 March is already 10 March in Amsterdam (and 18:30 on the
    // 9th in New York, the zone the tests run under).
    clock.set(*parseMoment("2025-03-09T23:30:00Z"));
    CustomerDetailModel detail(customersEnvironment(), "c1");
    // The model is not started and c1 is not in the database; today() needs only the clock.
    EXPECT_EQ(detail.today(), "2025-03-10");
    DraftInvoiceRecord invoice;
    invoice.status = "sent";
    invoice.dueDate = "2025-03-09";
    invoice.totalCents = 12100;
    // Due on 9 March and seen on 10 March, the invoice is late. Taken by the UTC day, still the
    // 9th, it would not be.
    EXPECT_EQ(customers::displayedInvoiceStatus(invoice, detail.today()), "overdue");
}

TEST_F(CustomerModelTest, LogoUploadFailureShowsTheTextAndTheNextUploadClearsIt) {
    signIn();
    insertCustomer("c1", "Acme");
    CustomerDetailModel detail(customersEnvironment(), "c1");
    detail.start();
    server.enqueue("POST", "/api/native/v1/avatars", StandInReply::json(500, {{"error", "kapot"}}));
    detail.uploadLogo("png-bytes", "image/png");
    ASSERT_TRUE(waitFor([&] { return detail.actionError().has_value(); }));
    EXPECT_EQ(detail.actionError(), CustomerDetailModel::logoFailedText);
    server.enqueue("POST", "/api/native/v1/avatars",
                   StandInReply::json(200, {{"avatarUrl", "avatars/c1.png"}, {"serverRevision", 9}}));
    detail.uploadLogo("png-bytes", "image/png");
    EXPECT_EQ(detail.actionError(), std::nullopt);  // cleared as it starts
    // record() is tested before it is used, as there may be no customer in the state. The new
    // address reaches the page through the stored customer.
    ASSERT_TRUE(waitFor([&] {
        return detail.loadState().record() && detail.loadState().record()->avatarUrl == std::optional<std::string>("avatars/c1.png");
    }));
}

// Adds reading back the stored persons, so the form tests can check what was written and not just
// what the form shows.
class ContactPersonFormTest : public CustomerModelTest {
protected:
    std::vector<ContactPersonRecord> persons(const std::string& customerId) {
        return database.read([&](DatabaseConnection& db) {
            // Ordered by name, so tests can use fixed positions: "Nieuw" comes before "Oud".
            return db.fetchRecords<ContactPersonRecord>(
                "SELECT * FROM contact_person WHERE contact_id = ? ORDER BY name", {customerId});
        });
    }
};

TEST_F(ContactPersonFormTest, NewPersonWithRoleAndPhotoTakesTheRoleFromTheOthers) {
    signIn();
    insertCustomer("c1", "Acme");
    // The existing person starts as primary contact, so saving a new primary one has a role to
    // take away.
    insertPerson("old", "c1", "Oud", true, false);
    server.enqueue("POST", "/api/native/v1/avatars",
                   StandInReply::json(200, {{"avatarUrl", "avatars/p.png"}, {"serverRevision", 4}}));
    ContactPersonFormModel form(customersEnvironment(), "c1", std::nullopt);
    int finished = 0;
    QObject::connect(&form, &ContactPersonFormModel::finished, [&] { ++finished; });
    form.name = QStringLiteral("  Nieuw ");
    form.email = QStringLiteral("   ");
    form.isPrimary = true;
    form.handleAvatarPick("jpeg-bytes", "image/jpeg");
    EXPECT_TRUE(server.requests("POST", "/api/native/v1/avatars").empty());  // kept until created
    form.save();
    ASSERT_TRUE(waitFor([&] { return finished == 1; }));
    // Read from the database after finished, so these checks also show that the signal comes after
    // the writes, the photo's address included.
    const auto all = persons("c1");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, "Nieuw");
    EXPECT_EQ(all[0].email, std::nullopt);  // spaces only: absent
    EXPECT_EQ(all[0].isPrimary, std::optional<bool>(true));
    EXPECT_EQ(all[0].avatarUrl, std::optional<std::string>("avatars/p.png"));
    EXPECT_EQ(all[1].isPrimary, std::optional<bool>(false));
    EXPECT_EQ(syncPasses, 2);  // the new person was local only: two passes before the upload
}

TEST_F(ContactPersonFormTest, FailedPhotoLeavesOnePersonAndTheFormEditsIt) {
    signIn();
    insertCustomer("c1", "Acme");
    server.enqueue("POST", "/api/native/v1/avatars", StandInReply::json(413, {{"error", "te groot"}}));
    ContactPersonFormModel form(customersEnvironment(), "c1", std::nullopt);
    form.name = QStringLiteral("Jan");
    form.handleAvatarPick("png", "image/png");
    // The person is stored first and the photo is sent after that. When the server then refuses
    // the photo, the person remains, and the form switches to editing it.
    form.save();
    ASSERT_TRUE(waitFor([&] { return form.saveError().has_value(); }));
    EXPECT_EQ(form.saveError(), ContactPersonFormModel::saveFailedText);
    EXPECT_FALSE(form.isSaving());
    EXPECT_TRUE(form.isEditing());
    EXPECT_EQ(form.title(), QStringLiteral("Contactpersoon"));
    server.enqueue("POST", "/api/native/v1/avatars",
                   StandInReply::json(200, {{"avatarUrl", "avatars/j.png"}, {"serverRevision", 3}}));
    int finished = 0;
    QObject::connect(&form, &ContactPersonFormModel::finished, [&] { ++finished; });
    // No photo is picked again before this save, so the form has kept the refused one and sends it
    // a second time.
    form.save();
    ASSERT_TRUE(waitFor([&] { return finished == 1; }));
    const auto all = persons("c1");
    // A form that still thought it was creating would have stored a second Jan here.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].avatarUrl, std::optional<std::string>("avatars/j.png"));
}

TEST_F(ContactPersonFormTest, TheSheetOfACreateWhosePhotoFailedEditsTheCreatedPerson) {
    signIn();
    insertCustomer("c1", "Acme");
    server.enqueue("POST", "/api/native/v1/avatars", StandInReply::json(413, {{"error", "te groot"}}));
    ContactPersonEditDialog dialog(customersEnvironment(), "c1", std::nullopt, ui::FileDialogs::system());
    dialog.resize(ContactPersonEditDialog::kIdeal);
    dialog.show();
    EXPECT_EQ(dialog.shownTitle(), QStringLiteral("Nieuwe contactpersoon"));
    // There is no one to delete yet, so the button does not exist at all, rather than being hidden
    // or disabled.
    EXPECT_EQ(dialog.deleteButton(), nullptr);
    dialog.model().name = QStringLiteral("Jan");
    dialog.model().handleAvatarPick("png", "image/png");
    dialog.model().save();
    ASSERT_TRUE(waitFor([&] { return dialog.model().saveError().has_value(); }));
    // The person exists now: the sheet says it edits them and offers their deletion.
    EXPECT_EQ(dialog.shownTitle(), QStringLiteral("Contactpersoon"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Contactpersoon"));
    ASSERT_NE(dialog.deleteButton(), nullptr);
    EXPECT_TRUE(dialog.deleteButton()->isVisible());
    grab(dialog, "customers-person-created-photo-failed");

    // The question is the box's text, the consequences stand under it.
    dialog.deleteButton()->click();
    QMessageBox* box = nullptr;
    // The click returns while the question is still open, so the test can look for the box among
    // the dialog's children. A blocking exec() would keep the test from getting here.
    ASSERT_TRUE(waitFor([&] { return (box = dialog.findChild<QMessageBox*>()) != nullptr; }));
    EXPECT_EQ(box->text(), QStringLiteral("Contactpersoon verwijderen?"));
    EXPECT_TRUE(box->informativeText().startsWith(QStringLiteral("De contactpersoon verdwijnt uit dit overzicht.")));
    // Closes the question without confirming, so the person is not deleted.
    box->reject();
}

TEST_F(ContactPersonFormTest, NameAndRoleEditQueuesTheRoleFlags) {
    insertCustomer("c1", "Acme");
    insertPerson("p1", "c1", "Jan", false, false);
    const auto stored = CustomerRepository(database).fetchContactPerson("p1");
    ContactPersonFormModel form(customersEnvironment(), "c1", stored);
    // The form takes over the stored person first, so that save() finds just the name and one role
    // changed.
    form.loadPerson();
    form.name = QStringLiteral("Jan de Vries");
    form.isInvoiceContact = true;
    int finished = 0;
    QObject::connect(&form, &ContactPersonFormModel::finished, [&] { ++finished; });
    form.save();
    ASSERT_TRUE(waitFor([&] { return finished == 1; }));
    const auto rows = outbox();
    // Fields and roles are queued as separate changes, the name first. isPrimary was false and
    // stays false, so it is not in the second one.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].changedFields, R"(["name"])");
    EXPECT_EQ(rows[1].changedFields, R"(["isInvoiceContact"])");
    EXPECT_EQ(CustomerRepository(database).fetchContactPerson("p1")->isInvoiceContact, std::optional<bool>(true));
}

TEST_F(ContactPersonFormTest, ValidationAndUnchangedEdits) {
    insertCustomer("c1", "Acme");
    insertPerson("p1", "c1", "Jan");  // flags absent
    ContactPersonFormModel form(customersEnvironment(), "c1", CustomerRepository(database).fetchContactPerson("p1"));
    form.loadPerson();
    form.email = QStringLiteral("geen-apenstaartje");
    EXPECT_FALSE(form.canSave());
    // Saving is tried although canSave() is false: it shows the error at the field and puts
    // nothing in the outbox.
    form.save();
    EXPECT_EQ(form.emailError(), ContactPersonFormModel::emailInvalidText);
    EXPECT_TRUE(outbox().empty());
    // The wrong address is removed first, so the blank name is the one reason left for refusing.
    form.email.clear();
    form.name = QStringLiteral(" \t");
    EXPECT_FALSE(form.canSave());
    // Absent flags always count as a role change, even with both switches off.
    const auto edit = ContactPersonFormModel::editOf(*form.person(), "Jan", std::nullopt, std::nullopt, false, false);
    EXPECT_TRUE(edit.changedFields.empty());
    EXPECT_TRUE(edit.roleChanged);
}

TEST_F(ContactPersonFormTest, FailedUploadOfAStoredPersonRejectsThePreview) {
    signIn();
    insertCustomer("c1", "Acme");
    insertPerson("p1", "c1", "Jan", true, true);
    server.enqueue("POST", "/api/native/v1/avatars", StandInReply::json(415, {{"error", "formaat"}}));
    ContactPersonFormModel form(customersEnvironment(), "c1", CustomerRepository(database).fetchContactPerson("p1"));
    form.loadPerson();
    int rejected = 0;
    QObject::connect(&form, &ContactPersonFormModel::photoRejected, [&] { ++rejected; });
    // For a person who is already stored, the pick itself starts the upload; save() is not called
    // in this test.
    form.handleAvatarPick("png", "image/png");
    ASSERT_TRUE(waitFor([&] { return rejected == 1; }));
    // A text of its own for the photo, since nothing else was being saved. The form also signals
    // the rejection, so a preview can be taken back.
    EXPECT_EQ(form.saveError(), ContactPersonFormModel::photoFailedText);
    EXPECT_EQ(form.avatarUrl(), std::nullopt);
}

}  // namespace
}  // namespace brevanto::testing
