// The customer picker's live search on a seeded database file.
#include <QLabel>
#include <QListView>
#include <QTest>

#include "InvoicesFixture.hpp"
#include "Screens/Common/CustomerPickerPopover.hpp"
#include "UI/FormFields.hpp"

namespace brevanto {
namespace {

using testing::InvoicesDatabaseTest;
using testing::waitUntil;

// Tests the customer picker's list, search, mouse and keyboard on a small set of seeded customers.
// The picker reads through a repository on the test database and reports each pick to a callback
// that collects the ids in picked. Lists arrive asynchronously, so a test waits for the expected
// rows before it clicks or presses a key. Rows added while a picker is open must show up in it
// too.
class CustomerPickerTest : public InvoicesDatabaseTest {
protected:
    void SetUp() override {
        // The base class goes first because the inserts need its database.
        InvoicesDatabaseTest::SetUp();
        add("c-1", "Jansen B.V.", "Utrecht");
        add("c-2", "Studio Noord", "Amsterdam");
        add("c-3", "\u00C9clair Bakkerij", "Den Haag");
        add("c-4", "bakker & zn", "Zwolle");
        // This customer is archived and the next one deleted. Both are in Amsterdam, so a search
        // for that city would show them if the filter let them through.
        add("c-5", "Oud Archief", "Amsterdam", true);
        add("c-6", "Weg B.V.", "Amsterdam", false, "2025-06-01T00:00:00.000Z");
        add("c-7", "100%_Echt", "Leeuwarden");
        // The contact belongs to Studio Noord, so "jansen" has to find a customer whose own name
        // and city do not contain it.
        exec("INSERT INTO contact_person (id, contact_id, name, created_at) VALUES ('p-1', 'c-2', 'Piet Jansen', 'x')");
    }
    void add(const std::string& id, const std::string& name, const std::string& city, bool archived = false,
             const std::optional<std::string>& deletedAt = std::nullopt) {
        exec("INSERT INTO customer (id, organization_id, company_name, city, archived, deleted_at, created_at, "
             "updated_at) VALUES (?, 'org-1', ?, ?, ?, ?, 'x', 'x')",
             {id, name, city, archived, deletedAt});
    }
    // Both callbacks use the fixture, so a picker must not outlive it; the tests keep theirs in
    // local variables. The id passed in is the customer marked as chosen.
    std::unique_ptr<CustomerPickerPopover> makePicker(std::optional<std::string> selected = std::nullopt) {
        auto picker = std::make_unique<CustomerPickerPopover>(
            [this]() -> std::optional<CustomerRepository> { return CustomerRepository(database); },
            [this](const CustomerRecord& c) { picked.push_back(c.id); }, std::move(selected));
        picker->show();
        return picker;
    }
    std::vector<std::string> shown(CustomerPickerPopover& picker) {
        std::vector<std::string> ids;
        for (const auto& c : picker.customers()) ids.push_back(c.id);
        return ids;
    }
    // Compares the ids in order, so it checks sorting as well as filtering. If the wait runs out,
    // the failure lists the ids that are on show.
    bool shows(CustomerPickerPopover& picker, std::vector<std::string> ids) {
        const bool reached = waitUntil([&] { return shown(picker) == ids; });
        if (!reached) {
            std::string now;
            for (const auto& id : shown(picker)) now += id + " ";
            ADD_FAILURE() << "shown: " << now;
        }
        return reached;
    }
    std::vector<std::string> picked;
};

TEST_F(CustomerPickerTest, SearchesNamesCitiesAndContacts) {
    auto picker = makePicker("c-2");
    EXPECT_TRUE(picker->emptyText()->isVisibleTo(picker.get())) << "until the first delivery";
    // Archived and deleted customers never appear; by name with A to Z folded (É after Z).
    ASSERT_TRUE(shows(*picker, {"c-7", "c-4", "c-1", "c-2", "c-3"}));
    EXPECT_FALSE(picker->emptyText()->isVisibleTo(picker.get()));

    // Upper and lower case match for A to Z only, so a small é does not find "Éclair". In the
    // search text _ matches one character and % a run of them: "B_kker" finds "bakker", "noo%d"
    // finds "Noord". A single space is not trimmed and matches the four customers that have one,
    // leaving out "100%_Echt" in Leeuwarden.
    const std::vector<std::pair<QString, std::vector<std::string>>> cases{
        {QStringLiteral("jansen"), {"c-1", "c-2"}},
        {QStringLiteral("Amsterdam"), {"c-2"}},
        {QStringLiteral("\u00E9"), {}},
        {QStringLiteral("e"), {"c-7", "c-4", "c-1", "c-2", "c-3"}},
        {QStringLiteral("B_kker"), {"c-4", "c-3"}},
        {QStringLiteral("noo%d"), {"c-2"}},
        {QStringLiteral(" "), {"c-4", "c-3", "c-1", "c-2"}},
        {QStringLiteral("archief"), {}},
    };
    for (const auto& [text, ids] : cases) {
        picker->setSearch(text);
        std::vector<std::string> sorted = ids;
        // The order is the repository's (by name, A to Z folded); compare as sets here.
        EXPECT_TRUE(waitUntil([&] {
            auto now = shown(*picker);
            std::sort(now.begin(), now.end());
            std::sort(sorted.begin(), sorted.end());
            return now == sorted;
        })) << text.toStdString();
    }
    picker->setSearch(QStringLiteral("archief"));
    ASSERT_TRUE(shows(*picker, {}));
    // The same text that stood in before the first delivery also appears when a search finds
    // nobody.
    EXPECT_TRUE(picker->emptyText()->isVisibleTo(picker.get()));
    EXPECT_EQ(picker->emptyText()->text(), QStringLiteral("Geen klanten gevonden"));
}

TEST_F(CustomerPickerTest, FollowsChangesAndReportsEveryClick) {
    auto picker = makePicker("c-2");
    ASSERT_TRUE(waitUntil([&] { return picker->customers().size() == 5; }));
    // The new name sorts after "100%_Echt" and before "bakker & zn", so it takes the second row.
    add("c-8", "Aardig Advies", "Delft");
    ASSERT_TRUE(shows(*picker, {"c-7", "c-8", "c-4", "c-1", "c-2", "c-3"}));
    // The insert moved Studio Noord from row 3 to row 4. The mark has to follow the customer and
    // not the row number.
    const QModelIndex chosen = picker->listView()->model()->index(4, 0);
    EXPECT_EQ(chosen.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Studio Noord, gekozen"));
    grab(*picker, "customer-picker");

    const QRect row = picker->listView()->visualRect(picker->listView()->model()->index(1, 0));
    QTest::mouseClick(picker->listView()->viewport(), Qt::LeftButton, {}, row.center());
    // The pause of 600 ms keeps the second click from counting as part of a double click. Clicking
    // the same row again is reported again.
    QTest::mouseClick(picker->listView()->viewport(), Qt::LeftButton, {}, row.center(), 600);
    EXPECT_EQ(picked, (std::vector<std::string>{"c-8", "c-8"}));
}

TEST_F(CustomerPickerTest, TheSearchFieldWalksTheListWithTheArrowsAndPicksWithReturn) {
    auto picker = makePicker("c-2");
    ASSERT_TRUE(shows(*picker, {"c-7", "c-4", "c-1", "c-2", "c-3"}));
    // All keys go to the search field, so the list can be walked without moving the focus out of
    // it.
    QWidget* field = picker->searchField()->input();
    QTest::keyClick(field, Qt::Key_Down);  // from the chosen customer (the 4th), one on
    QTest::keyClick(field, Qt::Key_Down);  // at the end: stays
    QTest::keyClick(field, Qt::Key_Up);
    QTest::keyClick(field, Qt::Key_Up);
    // From row 3 the four keys lead to rows 4, 4, 3 and 2, and row 2 is c-1.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(picked, (std::vector<std::string>{"c-1"}));
    // One page up reaches the first row of this short list. Enter on the keypad picks just like
    // Return, and the picker still accepts picks after the first.
    QTest::keyClick(field, Qt::Key_PageUp);
    QTest::keyClick(field, Qt::Key_Enter);
    EXPECT_EQ(picked, (std::vector<std::string>{"c-1", "c-7"}));

    // Typing still filters, and Return takes the first match when none is marked.
    auto fresh = makePicker();
    ASSERT_TRUE(shows(*fresh, {"c-7", "c-4", "c-1", "c-2", "c-3"}));
    QTest::keyClicks(fresh->searchField()->input(), QStringLiteral("Amsterdam"));
    // The filtered list must have arrived before Return is pressed; on the old list the first row
    // would be c-7.
    ASSERT_TRUE(shows(*fresh, {"c-2"}));
    QTest::keyClick(fresh->searchField()->input(), Qt::Key_Return);
    // Both pickers add to the same vector, so only the last entry belongs to this one.
    EXPECT_EQ(picked.back(), "c-2");
}

}  // namespace
}  // namespace brevanto
