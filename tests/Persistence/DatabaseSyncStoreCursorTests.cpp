// The pull cursor and the entity types it covers.
#include <gtest/gtest.h>

#include "DatabaseSyncStoreTestsSupport.hpp"

namespace brevanto::testing {
namespace {

using T = SyncEntityType;

// Checks when the pull cursor may be kept and when the pull has to start over. The entity types a
// cursor covers are stored beside it as sorted, comma-separated text, and ensureCursorCoverage
// compares that text with the types a pass asks for. A type that was not covered clears the
// cursor, because its earlier changes would otherwise be missed. The check comes before the pulled
// page is applied, since that page may create the row.
TEST(CoverageTextTest, SortsByCharacterCodeAndCollapsesDuplicates) {
    EXPECT_EQ(DatabaseSyncStore::coverageText({T::draftInvoice, T::customer, T::contact}),
              "contact,customer,draftInvoice");
    EXPECT_EQ(DatabaseSyncStore::coverageText({T::customer, T::customer, T::contact}), "contact,customer");
    EXPECT_EQ(DatabaseSyncStore::coverageText({}), "");
    const std::vector<SyncEntityType> all(kAllSyncEntityTypes.begin(), kAllSyncEntityTypes.end());
    const std::string text = DatabaseSyncStore::coverageText(all);
    // Three names with their commas take 16 + 12 + 16 = 44 characters, and the last three are the
    // start of the fourth name.
    EXPECT_EQ(text.substr(0, 47), "appNotification,bankAccount,bankTransaction,con");
}

class CursorTest : public SyncStoreTest {
protected:
    // An empty optional is stored as NULL, which is not the same as empty text.
    void setRow(std::optional<std::string> cursor, std::optional<std::string> covered) {
        exec("INSERT INTO sync_cursor (id, device_id, cursor_token, covered_entity_types) VALUES (1, '', ?, ?)",
             {cursor, covered});
    }
    std::optional<std::string> covered() {
        return value<std::string>("SELECT covered_entity_types FROM sync_cursor WHERE id = 1");
    }
};

TEST_F(CursorTest, WithoutARowNothingIsReadOrWritten) {
    EXPECT_EQ(store->currentCursor(), std::nullopt);
    EXPECT_NO_THROW(store->ensureCursorCoverage({T::customer}));
    // The check must not create the row; that is left to the first pulled page.
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM sync_cursor"), 0);
}

TEST_F(CursorTest, CoverageDecisions) {
    struct Case {
        const char* name;
        std::optional<std::string> cursor;
        std::optional<std::string> storedCoverage;
        std::vector<SyncEntityType> requested;
        std::optional<std::string> expectedCursor;
        std::optional<std::string> expectedCoverage;
    };
    // The cursor survives when the stored types include all requested ones. Equal sets leave the
    // text as it is, even if untidy, while a dropped type shortens the text and keeps the cursor.
    // NULL or empty coverage covers nothing, so a cursor beside it is cleared.
    const std::vector<Case> cases = {
        {"cursor, no coverage recorded", "c", std::nullopt, {T::customer, T::contact}, std::nullopt,
         "contact,customer"},
        {"same set in another order with empty pieces", "c", ",customer,,contact,", {T::contact, T::customer}, "c",
         ",customer,,contact,"},
        {"one type added", "c", "contact,customer", {T::customer, T::contact, T::draftInvoice}, std::nullopt,
         "contact,customer,draftInvoice"},
        {"one type dropped", "c", "contact,customer,draftInvoice", {T::contact, T::customer}, "c",
         "contact,customer"},
        {"no cursor and outdated coverage", std::nullopt, "customer", {T::customer, T::contact}, std::nullopt,
         "contact,customer"},
        {"empty coverage text with a cursor", "c", "", {T::customer}, std::nullopt, "customer"},
        {"duplicates requested", "c", "contact,customer", {T::customer, T::contact, T::customer}, "c",
         "contact,customer"},
    };
    for (const Case& c : cases) {
        // Each case inserts row 1 again.
        exec("DELETE FROM sync_cursor");
        setRow(c.cursor, c.storedCoverage);
        store->ensureCursorCoverage(c.requested);
        EXPECT_EQ(store->currentCursor(), c.expectedCursor) << c.name;
        EXPECT_EQ(covered(), c.expectedCoverage) << c.name;
    }
}

TEST_F(CursorTest, FirstPassesOnANewDatabase) {
    const auto types = DatabaseSyncStore::supportedEntityTypes();
    // Pass 1: no row yet; the first page creates it with the coverage the
    // pass asked for.
    store->ensureCursorCoverage(types);
    // Even a page without changes stores its cursor. The store still knows the types from the
    // check just before and writes them into the new row.
    store->applyPulledChanges({}, "c-1");
    EXPECT_EQ(covered(), DatabaseSyncStore::coverageText(types));
    // Pass 2 on: the cursor stays, and a later page leaves the coverage alone.
    store->ensureCursorCoverage(types);
    EXPECT_EQ(store->currentCursor(), "c-1");
    store->applyPulledChanges({}, "c-2");
    store->ensureCursorCoverage(types);
    EXPECT_EQ(store->currentCursor(), "c-2");
    EXPECT_EQ(covered(), DatabaseSyncStore::coverageText(types));

    // A store that made no coverage check creates the row without coverage,
    // as before; the next check then starts the pull over once.
    exec("DELETE FROM sync_cursor");
    // A new object on the same database has had no check, so it has no types to record with c-3.
    DatabaseSyncStore unchecked(database, clock);
    unchecked.applyPulledChanges({}, "c-3");
    EXPECT_EQ(covered(), std::nullopt);
    unchecked.ensureCursorCoverage(types);
    // The coverage is NULL, so c-3 cannot be shown to cover the requested types and is dropped.
    EXPECT_EQ(unchecked.currentCursor(), std::nullopt);
}

}  // namespace
}  // namespace brevanto::testing
