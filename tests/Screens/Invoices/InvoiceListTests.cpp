// The invoice list: quarter sections and row texts, filters and empty states,
// a new draft and the deletion of drafts, on a seeded database file.
#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <functional>

#include "Persistence/InvoiceRepository.hpp"
#include "Screens/Invoices/InvoiceListScreen.hpp"
#include "InvoicesFixture.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/Card.hpp"
#include "UI/InlineStatusBar.hpp"

namespace brevanto {
namespace {

using testing::InvoicesDatabaseTest;
using testing::waitUntil;
using Status = ui::InlineStatusBar::State;

// Only the fields the grouping and row tests read are filled in; the rest keep their defaults, so
// a row made here has no customer and no numbers. The status is fixed at "sent", and a test that
// needs a draft or a sync state sets that field itself afterwards.
InvoiceListItem item(std::string id, std::string issueDate, std::int64_t cents = 0) {
    InvoiceListItem i;
    i.id = std::move(id);
    i.issueDate = std::move(issueDate);
    i.totalCents = cents;
    i.status = "sent";
    return i;
}

// The second argument is the year a date falls back to when it can't be read. It is 2031 because
// no date in the table lies in that year, so an expected {2031, 1} can only come from the fallback
// and never from a date that was parsed after all.
TEST(InvoiceListRulesTest, QuarterKeys) {
    struct Case {
        const char* issueDate;
        int year;
        int quarter;
    };
    // The readable dates include both edges of a quarter: month 04 opens the second and month 09
    // closes the third. Months 00 and 13 fall back, as do slashes, a date without dashes and a
    // letter in the month. The day is not checked, so "2025-05-0x" still gives 2025 Q2, and a time
    // after the day does no harm. The year is read as a number: "0999" becomes 999.
    const Case cases[] = {
        {"2025-02-14", 2025, 1},           {"2025-04-01", 2025, 2},      {"2025-12-31T10:00:00Z", 2025, 4},
        {"2024-09-30", 2024, 3},           {"", 2031, 1},                {"2025-13-01", 2031, 1},
        {"2025/03/01", 2031, 1},           {"20250301", 2031, 1},        {"2025-x3-01", 2031, 1},
        {"2025--05-01", 2025, 2},  // an empty piece is dropped; "0" is not read
        {"2025-00-10", 2031, 1},           {"2025-05-0x", 2025, 2},      {"0999-07-01T00:00", 999, 3},
    };
    for (const auto& c : cases) {
        const auto key = InvoiceListModel::quarterKey(c.issueDate, 2031);
        EXPECT_EQ(key.year, c.year) << c.issueDate;
        EXPECT_EQ(key.quarter, c.quarter) << c.issueDate;
    }
}

TEST(InvoiceListRulesTest, GroupsByQuarterNewestFirstKeepingTheDeliveredOrder) {
    // The delivered quarters are 2025 Q1, 2024 Q4, unreadable, 2025 Q1 and 2025 Q2. The newest
    // quarter comes last here, so the expected order of groups shows that they are sorted and not
    // merely listed as they were met.
    const auto groups = InvoiceListModel::quarterGroups(
        {item("a", "2025-02-14", 100), item("b", "2024-11-02", 50), item("c", "rubbish", 7), item("d", "2025-01-03", 1),
         item("e", "2025-05-05", 10)},
        2025);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].id(), "2025-Q2");
    EXPECT_EQ(groups[1].id(), "2025-Q1");
    EXPECT_EQ(groups[2].id(), "2024-Q4");
    // An unreadable date joins the first quarter of the current year, in delivered order.
    ASSERT_EQ(groups[1].items.size(), 3u);
    EXPECT_EQ(groups[1].items[0].id, "a");
    EXPECT_EQ(groups[1].items[1].id, "c");
    EXPECT_EQ(groups[1].items[2].id, "d");
    // The total includes the row with the unreadable date: 100 for "a", 7 for "c" and 1 for "d".
    EXPECT_EQ(groups[1].totalCents, 108);
    // Dutch takes the singular for one invoice only; zero takes the plural like two.
    EXPECT_EQ(InvoiceListModel::countText(1), QStringLiteral("1 factuur"));
    EXPECT_EQ(InvoiceListModel::countText(2), QStringLiteral("2 facturen"));
    EXPECT_EQ(InvoiceListModel::countText(0), QStringLiteral("0 facturen"));
}

// The list's entries are the quarter groups, each header before its rows in
// delivered order, also when a quarter comes back further down the list; an
// edit of a row of such a quarter then moves its own header's total.
TEST(InvoiceListRulesTest, EntriesFollowTheQuarterGroupsWhereverAQuarterComesBack) {
    // Both 2025 Q1 and 2024 Q4 are interrupted and come back: "c" and "d" follow the 2024 row "b",
    // and "f" returns to 2024 after the second quarter's "e". A model that opened a section at
    // each change of quarter would produce too many headers here.
    std::vector<InvoiceListItem> items{item("a", "2025-02-14", 100), item("b", "2024-11-02", 50),
                                       item("c", "rubbish", 7),      item("d", "2025-01-03", 1),
                                       item("e", "2025-05-05", 10),  item("f", "2024-12-24", 3)};
    items[3].syncState = "pendingUpload";
    const auto groups = InvoiceListModel::quarterGroups(items, 2025);
    InvoiceListRows rows;
    const auto delivered = std::make_shared<const SharedList<InvoiceListItem>>(items);
    rows.setItems(delivered, 2025, "2025-06-01");
    // One running position walks the flat list of entries while the loops walk the groups. For
    // these items it passes Q2 header, e, Q1 header, a, c, d, Q4 header, b, f, which makes nine
    // entries.
    std::size_t at = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const auto* header = rows.entry(static_cast<int>(at++));
        ASSERT_TRUE(header && header->header);
        EXPECT_EQ(header->section(), (InvoiceQuarterGroup::Key{groups[g].year, groups[g].quarter}));
        EXPECT_EQ(header->count, groups[g].items.size());
        EXPECT_EQ(header->totalCents, groups[g].totalCents);
        // On a header, first marks the top of the whole list, so it holds for one header alone. On
        // a row, first and last mark the ends of its own section, and a section of one row, such
        // as "e", has both set.
        EXPECT_EQ(header->first, g == 0);
        for (std::size_t i = 0; i < groups[g].items.size(); ++i) {
            const auto* row = rows.entry(static_cast<int>(at++));
            ASSERT_TRUE(row && !row->header);
            EXPECT_EQ(row->item().id, groups[g].items[i].id);
            EXPECT_EQ(row->section(), header->section());
            EXPECT_EQ(row->first, i == 0) << row->item().id;
            EXPECT_EQ(row->last, i + 1 == groups[g].items.size()) << row->item().id;
            EXPECT_EQ(row->syncGlyph, row->item().id == "d") << row->item().id;
        }
    }
    // Without this the loops would pass even if the model held further entries after the last
    // expected row.
    EXPECT_EQ(at, static_cast<std::size_t>(rows.rowCount()));

    // "d" (2025 Q1, after a row of 2024) changes its total.
    auto edited = std::make_shared<SharedList<InvoiceListItem>>(*delivered);  // the other rows shared
    // Index 3 is the place of "d" in delivered order, not its row in the list, where it stands at
    // row 5 because of the two headers and the regrouping. The edit has to find its way from the
    // one numbering to the other.
    InvoiceListItem changed = items[3];
    changed.totalCents = 1001;
    edited->replace(3, changed);
    rows.setItems(edited, 2025, "2025-06-01");
    EXPECT_EQ(rows.entry(rows.rowOf("d"))->item().totalCents, 1001);
    // The header's total goes from 108 to 1108. The 2024 header keeps 50 + 3, although one of its
    // rows stands before "d" and the other after it in delivered order.
    EXPECT_EQ(rows.entry(rows.headerRowOf({2025, 1}))->totalCents, 100 + 7 + 1001);
    EXPECT_EQ(rows.entry(rows.headerRowOf({2024, 4}))->totalCents, 53);
}

// A row's accessible name carries the sync mark the row shows: a conflict and
// a change waiting are heard; a synced row is its text alone.
TEST(InvoiceListRulesTest, ARowsAccessibleNameCarriesItsSyncMark) {
    std::vector<InvoiceListItem> items{item("a", "2025-02-14", 100), item("b", "2025-02-15", 50),
                                       item("c", "2025-02-16", 7)};
    items[0].syncState = "conflict";
    items[1].syncState = "pendingUpload";
    InvoiceListRows rows;
    rows.setItems(std::make_shared<const SharedList<InvoiceListItem>>(items), 2025, "2025-06-01");
    // Rows are looked up by id because headers count as rows too: "a" is the first item but stands
    // at row 1, below its quarter's header.
    const auto name = [&](const char* id) { return rows.index(rows.rowOf(id)).data(Qt::AccessibleTextRole).toString(); };
    EXPECT_TRUE(name("a").endsWith(QStringLiteral(", Synchronisatieconflict"))) << name("a").toStdString();
    EXPECT_TRUE(name("b").endsWith(QStringLiteral(", Wacht op synchronisatie"))) << name("b").toStdString();
    // The first letter is left off so that one case-sensitive search covers both marks, the one
    // that starts with a capital and the one with "synchronisatie" in the middle of the phrase.
    EXPECT_FALSE(name("c").contains(QStringLiteral("ynchronisatie"))) << name("c").toStdString();
}

// Entries handed over with the rows are taken only when they were made of
// those rows for the same year: an unreadable date's quarter follows the year.
TEST(InvoiceListRulesTest, EntriesMadeForOtherRowsOrAnotherYearAreMadeAgain) {
    const auto delivered = std::make_shared<const SharedList<InvoiceListItem>>(
        std::vector<InvoiceListItem>{item("a", "2025-05-05", 10), item("c", "rubbish", 7)});
    // A copy is a list object of its own, with equal contents. Entries made of it must still count
    // as made of another list.
    const auto other = std::make_shared<const SharedList<InvoiceListItem>>(*delivered);
    const struct {
        const char* what;
        std::shared_ptr<InvoiceListLayout> layout;
    } cases[] = {
        {"made for another year", std::make_shared<InvoiceListLayout>(InvoiceListLayout::make(delivered, 2024))},
        {"made of another list", std::make_shared<InvoiceListLayout>(InvoiceListLayout::make(other, 2025))},
        {"made of these rows", std::make_shared<InvoiceListLayout>(InvoiceListLayout::make(delivered, 2025))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InvoiceListRows rows;
        rows.setItems(delivered, 2025, "2025-06-01", c.layout);
        // Each of the three layouts has two headers and two rows, so the count alone does not tell
        // whether the wrong one was taken. For the layout of 2024 the section of "c" does: there
        // the unreadable date would sit in 2024 Q1 instead of 2025 Q1.
        ASSERT_EQ(rows.rowCount(), 4);
        EXPECT_EQ(rows.entry(rows.rowOf("c"))->section(), (InvoiceQuarterGroup::Key{2025, 1}));
        // The entry has to point at the row object in the delivered list itself, not at a copy of
        // it.
        EXPECT_EQ(rows.entry(rows.rowOf("c"))->row, &(*delivered)[1]);
        EXPECT_EQ(rows.entry(rows.headerRowOf({2025, 1}))->totalCents, 7);
    }
}

// The entries of a delivery are made beside the layout before: the rows the
// two lists share (the same objects) are not read again, wherever they moved
// to. Whatever the write did, they equal the entries made afresh.
TEST(InvoiceListRulesTest, EntriesMadeBesideTheLayoutBeforeEqualThoseMadeAfresh) {
    // Rows 0 to 9 lie in November, 10 to 24 in August and 25 to 39 in February, which gives three
    // sections with known borders. The cases below choose their positions by these borders. Every
    // seventh row is "localOnly", so that the sync state varies among the rows too.
    std::vector<InvoiceListItem> listed;
    for (int n = 0; n < 40; ++n) {
        auto row = item("inv-" + std::to_string(n), "2025-" + std::string(n < 10 ? "11" : n < 25 ? "08" : "02") + "-01",
                        100 + n);
        if (n % 7 == 0) row.syncState = "localOnly";
        listed.push_back(row);
    }
    listed.push_back(item("undated", "rubbish", 5));  // its quarter follows the year
    const auto before = std::make_shared<const SharedList<InvoiceListItem>>(listed);
    // The lambda returns the vector by value, so a case can change its own copy, while the
    // elements in it still point at the same row objects as the layout before. That identity is
    // what lets a row be recognised as unchanged.
    const auto shared = [&] { return before->elements(); };
    const auto fresh = [](const char* id, const char* date) {
        return std::make_shared<const InvoiceListItem>(item(id, date, 7));
    };
    using Elements = std::vector<SharedList<InvoiceListItem>::Element>;
    // The rows come in by value and go out again, so calls can be nested without touching the list
    // they started from.
    const auto erase = [](Elements rows, std::size_t at, std::size_t count) {
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(at), rows.begin() + static_cast<std::ptrdiff_t>(at + count));
        return rows;
    };
    const auto insert = [](Elements rows, std::size_t at, Elements in) {
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), in.begin(), in.end());
        return rows;
    };
    // The target position counts in the list after the removal. moved(2, 30) first shortens the 41
    // rows to 40 and then puts the new row at index 30, between two February rows. With the old
    // element as the third argument the row moves as the same object; with a fresh one it also
    // changes its contents.
    const auto moved = [&](std::size_t from, std::size_t to, SharedList<InvoiceListItem>::Element as) {
        return insert(erase(shared(), from, 1), to, {std::move(as)});
    };
    const struct {
        const char* what;
        Elements now;
        int year;
    } cases[] = {
        {"a row moves down into another quarter", moved(2, 30, fresh("inv-2", "2025-02-01")), 2025},
        {"a row moves up into another quarter", moved(33, 1, fresh("inv-33", "2025-11-01")), 2025},
        {"the same row at another place", moved(12, 3, before->elements()[12]), 2025},
        {"a row deleted", erase(shared(), 5, 1), 2025},
        {"a run of three deleted", erase(shared(), 9, 3), 2025},
        {"a run of twenty deleted", erase(shared(), 4, 20), 2025},
        {"two rows put in", insert(shared(), 10, {fresh("new-1", "2025-11-01"), fresh("new-2", "2025-08-01")}), 2025},
        {"twelve rows put in", insert(shared(), 0, Elements(12, fresh("new-3", "2025-12-01"))), 2025},
        {"a row replaced where it stands",
         [&] {
             // Row 20 lies among the August rows and becomes a February one. The length stays the
             // same and the neighbours are untouched, yet the row has to leave its section.
             auto rows = shared();
             rows[20] = fresh("inv-20", "2025-02-02");
             return rows;
         }(),
         2025},
        {"the first and the last gone", erase(erase(shared(), 40, 1), 0, 1), 2025},
        {"the same rows in another year", shared(), 2026},
        {"every row gone", {}, 2025},
    };
    // Every case starts from this one layout of 2025, also the case for 2026. There all row
    // objects are shared, but the undated row has to go from 2025 Q1 to 2026 Q1, so a shared row
    // alone is not reason enough to keep its quarter.
    const InvoiceListLayout made = InvoiceListLayout::make(before, 2025);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The list is filled through a pointer to a non-const list and handed on as const, the
        // form in which the layout takes its rows.
        auto now = std::make_shared<SharedList<InvoiceListItem>>();
        now->elements() = c.now;
        const std::shared_ptr<const SharedList<InvoiceListItem>> items = now;
        const InvoiceListLayout beside = InvoiceListLayout::make(items, c.year, &made);
        const InvoiceListLayout afresh = InvoiceListLayout::make(items, c.year);
        // The facts, the entries and the map from items to entries are compared separately, since
        // an error in the map would not show in the entries and would surface only at a later
        // edit.
        EXPECT_EQ(beside.facts, afresh.facts);
        EXPECT_EQ(beside.entries, afresh.entries);
        EXPECT_EQ(beside.entryOfItem, afresh.entryOfItem);
    }
}

TEST(InvoiceListRulesTest, RowAndDialogTexts) {
    // This one item gains its fields step by step, so each expectation shows which text takes over
    // when a number or a name arrives. Without any number the subtitle says "DRAFT", the dialog
    // "dit concept" and the status bar "Factuur".
    InvoiceListItem bare = item("x", "2025-03-04");
    bare.status = "draft";
    EXPECT_EQ(InvoiceListModel::rowTitle(bare), QStringLiteral("Zonder klant"));
    EXPECT_EQ(InvoiceListModel::rowSubtitle(bare), QStringLiteral("DRAFT \u00B7 4 mrt 2025"));
    EXPECT_EQ(InvoiceListModel::dialogName(bare), QStringLiteral("dit concept"));
    EXPECT_EQ(InvoiceListModel::statusName(bare), QStringLiteral("Factuur"));
    EXPECT_EQ(InvoiceListModel::deleteMessage(bare),
              QStringLiteral("Factuur dit concept en alle bijbehorende regelitems worden verwijderd. Dit kan niet "
                             "ongedaan worden gemaakt."));
    bare.localDraftNumber = "D-0007";
    EXPECT_EQ(InvoiceListModel::statusName(bare), QStringLiteral("D-0007"));
    // The local draft number is still set here, so the expectations below also show that the
    // invoice number goes before it.
    bare.invoiceNumber = "2025-014";
    bare.customerName = "Bakkerij <b>Zoet</b>";
    // The title returns the name as it was entered, angle brackets included, without escaping or
    // stripping anything.
    EXPECT_EQ(InvoiceListModel::rowTitle(bare), QStringLiteral("Bakkerij <b>Zoet</b>"));
    // Eleven characters are the eight of the number plus the space, the middle dot and the space
    // that follow; the date behind them was checked above.
    EXPECT_EQ(InvoiceListModel::rowSubtitle(bare).left(11), QStringLiteral("2025-014 \u00B7 "));
    EXPECT_EQ(InvoiceListModel::dialogName(bare), QStringLiteral("2025-014"));

    for (const char* status : {"draft", "readyForFinalize"}) {
        bare.status = status;
        EXPECT_TRUE(InvoiceListModel::offersDelete(bare)) << status;
    }
    // "iets" stands for a status the model does not know. It gets no delete either, so deletion is
    // offered for named statuses rather than withheld from named ones.
    for (const char* status : {"finalized", "sent", "paid", "overdue", "iets"}) {
        bare.status = status;
        EXPECT_FALSE(InvoiceListModel::offersDelete(bare)) << status;
    }
}

// The tests below rely on the counts of this seed: six invoices, five issued in 2025 and one in
// 2024. A list of the current year therefore starts at five rows and the table at six. Adding a
// row to the seed shifts these counts as well as the quarter totals.
class InvoiceListTest : public InvoicesDatabaseTest {
protected:
    void SetUp() override {
        InvoicesDatabaseTest::SetUp();
        insertCustomer("c-1", "Bakkerij Zoet");
        insertCustomer("c-2", "Studio Noord");
        // The stored status is "sent"; the list shows "overdue" because of the due date, the
        // fourth value. The next invoice has the same due date but is paid, and keeps showing as
        // paid.
        insertInvoice({"i-1", "sent", "2025-06-10", "2025-06-01", 121000, "c-1", "2025-014"});  // overdue
        insertInvoice({"i-2", "paid", "2025-05-02", "2025-06-01", 60500, "c-2", "2025-013"});
        insertInvoice({"i-3", "draft", "2025-04-01", std::nullopt, 2500, std::nullopt, std::nullopt, "D-0003",
                       "localOnly"});
        insertInvoice({"i-4", "sent", "2025-02-14", "2025-03-16", 99900, "c-1", "2025-004"});
        // Neither an invoice number nor a local draft number is given, so this row is the one that
        // shows "DRAFT" and that the status bar calls "Factuur".
        insertInvoice({"i-5", "readyForFinalize", "2025-01-20", std::nullopt, 100, "c-2"});
        insertInvoice({"old", "paid", "2024-12-01", std::nullopt, 5, "c-2", "2024-100"});
    }

    // The callbacks capture the fixture, so a screen must not outlive it; the tests keep theirs in
    // a local variable. The token store is read when the screen asks for it, which lets a test
    // replace tokens before it makes its screen. Routes are only recorded in opened, no editor is
    // shown.
    std::unique_ptr<InvoiceListScreen> makeScreen(InvoiceSegment segment = InvoiceSegment::alle, bool embedded = false) {
        InvoicesEnvironment sources;
        sources.invoices = [this]() -> std::optional<InvoiceRepository> { return InvoiceRepository(database, clock); };
        sources.tokenStore = [this] { return tokens; };
        sources.refreshPass = [this](std::function<void()> done) {
            ++syncPasses;
            done();
        };
        auto screen = std::make_unique<InvoiceListScreen>(std::move(sources), clock, segment, embedded,
                                                          [this](const InvoiceRoute& route) { opened.push_back(route); });
        screen->resize(640, 720);
        screen->show();
        return screen;
    }
    // This looks at the number of items alone. After a write that leaves the number as it was, it
    // would succeed on the old rows, so such tests wait for a changed value instead.
    bool waitForItems(InvoiceListScreen& screen, std::size_t count) {
        return waitUntil([&] { return screen.model().items().size() == count; });
    }
    QStringList entryTexts(InvoiceListScreen& screen) {
        QStringList texts;
        auto* rows = screen.rows();
        for (int r = 0; r < rows->rowCount(); ++r) {
            const QModelIndex index = rows->index(r);
            // A header and an invoice answer the same roles with different things: under
            // StatusRole a header gives its count text, such as "3 facturen", and a row its
            // status. The two leading spaces keep the kinds apart in the expected lists.
            if (index.data(InvoiceListRows::KindRole).toString() == QLatin1String("header")) {
                texts << index.data(Qt::DisplayRole).toString() + QStringLiteral(" | ") +
                             index.data(InvoiceListRows::StatusRole).toString();
            } else {
                texts << QStringLiteral("  ") + index.data(Qt::DisplayRole).toString() + QStringLiteral(" | ") +
                             index.data(InvoiceListRows::SubtitleRole).toString() + QStringLiteral(" | ") +
                             index.data(InvoiceListRows::StatusRole).toString();
            }
        }
        return texts;
    }
    // A deletion in the list sets deleted_at and leaves the row in the table, so the result is
    // empty for a live draft and holds the moment for a deleted one.
    std::optional<std::string> deletedAt(const std::string& id) {
        return value<std::string>("SELECT deleted_at FROM draft_invoice WHERE id = ?", {id});
    }
    // GoogleTest's fatal checks need a function that returns void. They end this helper only; the
    // calling test goes on, and its own checks then run without an answer having been given. The
    // button is found by its exact text, so a changed label fails here.
    void answerDeleteDialog(InvoiceListScreen& screen, const QString& button) {
        ASSERT_TRUE(waitUntil([&] { return screen.deleteDialog() != nullptr; }));
        QMessageBox* dialog = screen.deleteDialog();
        for (QAbstractButton* b : dialog->buttons()) {
            if (b->text() == button) {
                b->click();
                return;
            }
        }
        FAIL() << "no button " << button.toStdString();
    }

    // The organisation of a new draft comes from the "org" claim in this token. The test of a
    // refused draft replaces the store with one that lacks it.
    std::shared_ptr<InMemoryTokenStore> tokens = std::make_shared<InMemoryTokenStore>(
        TokenPair{testing::accessToken(R"({"org":"org-1","did":"device"})"), "refresh", 900});
    std::vector<InvoiceRoute> opened;
    std::atomic<int> syncPasses{0};
};

TEST_F(InvoiceListTest, ShowsQuarterSectionsAndRows) {
    auto screen = makeScreen();
    ASSERT_TRUE(waitForItems(*screen, 5));  // the year filter leaves 2024 out
    EXPECT_TRUE(screen->showsList());
    // Both "sent" invoices appear as overdue, and the unnumbered draft of i-5 as "DRAFT". The
    // whole list is compared as one value, so a wrong order, a missing header and a wrong text all
    // show in the same failure.
    EXPECT_EQ(entryTexts(*screen),
              (QStringList{
                  QStringLiteral("Q2 2025 | 3 facturen"),
                  QStringLiteral("  Bakkerij Zoet | 2025-014 \u00B7 10 jun 2025 | overdue"),
                  QStringLiteral("  Studio Noord | 2025-013 \u00B7 2 mei 2025 | paid"),
                  QStringLiteral("  Zonder klant | D-0003 \u00B7 1 apr 2025 | draft"),
                  QStringLiteral("Q1 2025 | 2 facturen"),
                  QStringLiteral("  Bakkerij Zoet | 2025-004 \u00B7 14 feb 2025 | overdue"),
                  QStringLiteral("  Studio Noord | DRAFT \u00B7 20 jan 2025 | readyForFinalize"),
              }));
    // Entry 0 is the header of the second quarter; its three invoices add up to 184000 cents.
    EXPECT_EQ(screen->rows()->entry(0)->totalCents, 121000 + 60500 + 2500);
    grab(*screen, "invoice-list");
    screen->resize(screen->minimumSize());
    grabIn(*screen, ui::Appearance::light, "invoice-list-minimum");
    screen->resize(640, 720);

    // The year menu: this year and three before it, the current one chosen.
    screen->filterMenu()->popup(QPoint(0, 0));
    // popup() returns at once, where exec() would block the test until the menu closed. Opening it
    // before reading the actions gives the entries as a user would find them.
    screen->filterMenu()->hide();
    QStringList years;
    QStringList checked;
    QStringList sections;
    for (QAction* action : screen->filterMenu()->actions()) {
        if (action->isSeparator()) continue;
        // The section titles are entries of their own (a bare section is an empty line in most styles).
        if (!action->isEnabled()) {
            sections << action->text();
            continue;
        }
        // This list takes the choices of both sections in menu order: five for the year, then five
        // for the status. That is why two entries are checked below, one from each.
        years << action->text();
        if (action->isChecked()) checked << action->text();
    }
    EXPECT_EQ(sections, (QStringList{"Jaar", "Status"}));
    EXPECT_EQ(years, (QStringList{"2025", "2024", "2023", "2022", "Alle jaren", "Alle", "Concept", "Verzonden",
                                  "Betaald", "Achterstallig"}));
    EXPECT_EQ(checked, (QStringList{"2025", "Alle"}));
    // The key joins segment, search text and year with bars. The search is empty here, which
    // leaves two bars side by side.
    EXPECT_EQ(screen->model().listTaskKey(), "alle||2025");

    // Another year: the old rows stay until the new query delivers.
    screen->model().setYear(2024);
    // No events have been processed since setYear, so this sees the state directly after the call;
    // the wait on the next line is what lets the new rows in.
    EXPECT_EQ(screen->model().items().size(), 5u);
    ASSERT_TRUE(waitForItems(*screen, 1));
    EXPECT_EQ(entryTexts(*screen).first(), QStringLiteral("Q4 2024 | 1 factuur"));
}

// A delivery that moves the rows keeps the keyboard on the row it was on:
// the same invoice, or the same quarter's header.
TEST_F(InvoiceListTest, ANewDeliveryKeepsTheKeyboardsRow) {
    auto screen = makeScreen();
    ASSERT_TRUE(waitForItems(*screen, 5));
    auto* view = screen->listView();
    auto* rows = screen->rows();
    // The new invoices are dated 20 June and join the section of 2025 Q2, which already has its
    // header. So each insert adds exactly one row above the tracked one: the header of Q1 goes
    // from row 4 to 5, then i-4 from row 6 to 7. The position is a function because it must be
    // asked again after the delivery.
    const struct {
        const char* newId;
        std::function<int()> rowOfCurrent;
    } cases[] = {
        {"n-1", [&] { return rows->headerRowOf({2025, 1}); }},
        {"n-2", [&] { return rows->rowOf("i-4"); }},
    };
    std::size_t count = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newId);
        view->setCurrentIndex(rows->index(c.rowOfCurrent()));
        const int before = view->currentIndex().row();
        insertInvoice({c.newId, "draft", "2025-06-20", std::nullopt, 100, std::nullopt, std::nullopt, std::string("D-") + c.newId,
                       "localOnly"});
        ASSERT_TRUE(waitForItems(*screen, ++count));
        EXPECT_EQ(view->currentIndex().row(), c.rowOfCurrent());
        EXPECT_EQ(view->currentIndex().row(), before + 1);
    }
}

// One delivery that adds an invoice, drops one and changes another goes in
// as those changes: no reset, the keyboard's row and the selection stay on
// their invoice, and only the changed row is reported to be painted again.
TEST_F(InvoiceListTest, ADeliveryOfInsertsRemovalsAndChangesKeepsTheRowWithoutAReset) {
    auto screen = makeScreen();
    ASSERT_TRUE(waitForItems(*screen, 5));
    auto* view = screen->listView();
    auto* rows = screen->rows();
    view->setFocus();
    view->setCurrentIndex(rows->index(rows->rowOf("i-4")));
    // Making an index current also selects it in this view. The check is a precondition: without
    // it, the later comparison of the selection would prove nothing about the delivery.
    ASSERT_TRUE(view->selectionModel()->isSelected(rows->index(rows->rowOf("i-4"))));
    QSignalSpy resets(rows, &QAbstractItemModel::modelAboutToBeReset);
    // A layout change would also let the view keep its indexes, but it reports the whole list as
    // rearranged. It is counted here so that it can't pass for separate inserts, removals and
    // changes.
    QSignalSpy layouts(rows, &QAbstractItemModel::layoutAboutToBeChanged);
    QSignalSpy changes(rows, &QAbstractItemModel::dataChanged);
    // The three statements go into one write so that the list receives them together; separate
    // writes could arrive as three simpler deliveries.
    database.write([&](DatabaseConnection& db) {
        db.execute("INSERT INTO draft_invoice (id, organization_id, status, issue_date, vat_treatment, subtotal_cents, "
                   "vat_cents, total_cents, created_at, updated_at, revision, sync_state) VALUES ('n-1', 'org-1', "
                   "'draft', '2025-06-20', 'nl_21', 0, 0, 700, '2025-01-01T00:00:00.000Z', "
                   "'2025-01-01T00:00:00.000Z', 1, 'localOnly')");
        db.execute("UPDATE draft_invoice SET deleted_at = '2025-06-15T10:00:00.000Z' WHERE id = 'i-2'");
        db.execute("UPDATE draft_invoice SET total_cents = 4200 WHERE id = 'i-5'");
    });
    // One invoice comes and one goes, so the number of items is five before and after and can't be
    // waited for. The two ids can.
    ASSERT_TRUE(waitUntil([&] { return rows->rowOf("n-1") >= 0 && rows->rowOf("i-2") < 0; }));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_EQ(view->currentIndex().data(InvoiceListRows::IdRole).toString(), QStringLiteral("i-4"));
    EXPECT_EQ(view->selectionModel()->selectedIndexes(), QModelIndexList{view->currentIndex()});
    EXPECT_EQ(rows->index(rows->rowOf("i-5")).data(InvoiceListRows::AmountRole).toLongLong(), 4200);
    // Reported as changed: i-5 (and what its section shows), never the row the keyboard is on.
    QSet<QString> changed;
    // Each report is a range with both ends included, so the rows between them count as reported
    // too.
    for (const auto& arguments : changes) {
        const auto from = arguments.at(0).value<QModelIndex>();
        const auto to = arguments.at(1).value<QModelIndex>();
        for (int row = from.row(); row <= to.row(); ++row) changed << rows->index(row).data(InvoiceListRows::IdRole).toString();
    }
    EXPECT_TRUE(changed.contains(QStringLiteral("i-5")));
    // A header's id is its quarter's key. It is among the changed rows because its total moves
    // with i-5, from 100000 to 104100 cents.
    EXPECT_TRUE(changed.contains(QStringLiteral("2025-Q1")));
    EXPECT_FALSE(changed.contains(QStringLiteral("i-4")));
}

// An edit of one invoice: its row and its quarter's header are reported
// changed and nothing else, the keyboard stays on its row; an edit that moves
// the invoice to another quarter moves its row, and the keyboard with it.
// The worker makes the entries of a delivered list as it reads the rows; a
// write that put new rows in the places of a few, each keeping its quarter,
// delivers the rows alone (the list puts them in place).
TEST_F(InvoiceListTest, TheWorkerMakesTheEntriesOfADeliveryUnlessAFewRowsChangedInPlace) {
    // The model runs here without a screen, so nothing else takes the layout before the test does.
    InvoicesEnvironment sources;
    sources.invoices = [this]() -> std::optional<InvoiceRepository> { return InvoiceRepository(database, clock); };
    InvoiceListModel model(std::move(sources), clock, InvoiceSegment::alle);
    // Set before start(), so that the first delivery already holds all six invoices, the one of
    // 2024 included.
    model.setYear(InvoiceListModel::everyYear);
    std::vector<std::shared_ptr<InvoiceListLayout>> layouts;
    // Taking the layout inside the signal pairs it with the delivery it came with. An empty
    // pointer is stored too, so the size of the vector counts the deliveries.
    QObject::connect(&model, &InvoiceListModel::itemsChanged, [&] { layouts.push_back(model.takeLayout()); });
    model.start();
    ASSERT_TRUE(waitUntil([&] { return layouts.size() == 1; }));
    ASSERT_TRUE(layouts[0]);
    EXPECT_EQ(layouts[0]->items, model.sharedItems());
    const InvoiceListLayout here = InvoiceListLayout::make(model.sharedItems(), model.currentYear());
    EXPECT_EQ(layouts[0]->entries, here.entries);
    EXPECT_EQ(layouts[0]->entryOfItem, here.entryOfItem);
    EXPECT_EQ(layouts[0]->entries.size(), model.items().size() + 3);  // 2025 Q2, Q1 and 2024 Q4
    EXPECT_EQ(model.takeLayout(), nullptr);  // handed over once

    // The first two writes leave i-4 in its quarter and come without a layout. The third moves it
    // from Q1 to Q2 and the fourth removes a row, so sections change and a layout comes along. The
    // writes build on each other, in this order.
    const struct {
        const char* sql;
        bool made;
    } writes[] = {
        {"UPDATE draft_invoice SET total_cents = 4200 WHERE id = 'i-4'", false},
        {"UPDATE draft_invoice SET sync_state = 'pendingUpload' WHERE id = 'i-4'", false},
        {"UPDATE draft_invoice SET issue_date = '2025-05-20' WHERE id = 'i-4'", true},
        {"DELETE FROM draft_invoice WHERE id = 'i-5'", true},
    };
    for (const auto& write : writes) {
        SCOPED_TRACE(write.sql);
        const std::size_t before = layouts.size();
        exec(write.sql);
        ASSERT_TRUE(waitUntil([&] { return layouts.size() == before + 1; }));
        // An empty layout is the expected result for an edit in place, not a failure; the entries
        // are compared only when there are any.
        EXPECT_EQ(layouts.back() != nullptr, write.made);
        if (layouts.back()) {
            EXPECT_EQ(layouts.back()->entries,
                      InvoiceListLayout::make(model.sharedItems(), model.currentYear()).entries);
        }
    }
}

// The edits run one after the other on the same invoice and screen, and nothing is put back
// between them. The pending sync state of the second is why the glyph is still expected in the
// third.
TEST_F(InvoiceListTest, AnEditChangesOnlyItsRowAndHeaderAndTheKeyboardStays) {
    auto screen = makeScreen();
    ASSERT_TRUE(waitForItems(*screen, 5));
    auto* view = screen->listView();
    auto* rows = screen->rows();
    const struct {
        const char* what;
        const char* sql;
        // The number of invoices stays at five through all three edits, so each case brings its
        // own sign that its delivery has arrived.
        std::function<bool()> arrived;
        QStringList changed;  // empty: the rows moved (no row is only changed)
        bool glyph;           // the row shows its sync glyph afterwards (and is measured for it)
    } cases[] = {
        {"a total", "UPDATE draft_invoice SET total_cents = 4200 WHERE id = 'i-4'",
         [&] { return rows->index(rows->rowOf("i-4")).data(InvoiceListRows::AmountRole).toLongLong() == 4200; },
         {"i-4", "2025-Q1"}, false},
        {"a sync state that shows its glyph", "UPDATE draft_invoice SET sync_state = 'pendingUpload' WHERE id = 'i-4'",
         [&] { return rows->index(rows->rowOf("i-4")).data(InvoiceListRows::SyncStateRole).toString() == "pendingUpload"; },
         {"i-4"}, true},
        {"another quarter", "UPDATE draft_invoice SET issue_date = '2025-05-20' WHERE id = 'i-4'",
         [&] { return rows->rowOf("i-4") >= 0 && rows->rowOf("i-4") < rows->headerRowOf({2025, 1}); }, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view->setCurrentIndex(rows->index(rows->rowOf("i-4")));
        QSignalSpy resets(rows, &QAbstractItemModel::modelAboutToBeReset);
        // The spies are made anew for each case, after the current row is set and before the
        // write, so they hold only the signals of that one edit.
        QSignalSpy changes(rows, &QAbstractItemModel::dataChanged);
        exec(c.sql);
        ASSERT_TRUE(waitUntil(c.arrived));
        EXPECT_EQ(resets.count(), 0);
        EXPECT_EQ(view->currentIndex().data(InvoiceListRows::IdRole).toString(), QStringLiteral("i-4"));
        // The height class the view measures the row by (classes 4 and 5 carry the glyph).
        const int row = rows->rowOf("i-4");
        EXPECT_EQ(rows->heightClassAt(row) >= 4, c.glyph);
        // The role hands out the height class itself, not a height in pixels.
        EXPECT_EQ(rows->index(row).data(InvoiceListRows::HeightRole).toInt(), rows->heightClassAt(row));
        if (c.changed.isEmpty()) continue;
        // A list rather than a set, so that a row reported twice fails the comparison. Both sides
        // are sorted because the order of the reports does not matter.
        QStringList changed;
        for (const auto& arguments : changes) {
            const auto from = arguments.at(0).value<QModelIndex>();
            const auto to = arguments.at(1).value<QModelIndex>();
            for (int row = from.row(); row <= to.row(); ++row)
                changed << rows->index(row).data(InvoiceListRows::IdRole).toString();
        }
        changed.sort();
        QStringList wanted = c.changed;
        wanted.sort();
        EXPECT_EQ(changed, wanted);
    }
    // By now i-4 has its new total from the first edit and its new quarter from the third, so the
    // second quarter comes to 188200 cents.
    EXPECT_EQ(rows->index(rows->headerRowOf({2025, 2})).data(InvoiceListRows::AmountRole).toLongLong(),
              121000 + 60500 + 2500 + 4200);
}

TEST_F(InvoiceListTest, TheDashboardsListShowsEveryYearItCounted) {
    // The dashboard counts the overdue invoices of every year: the list it
    // opens shows them all, the sidebar's list this year's.
    insertInvoice({"late-2023", "sent", "2023-10-01", "2023-10-31", 4000, "c-2", "2023-090"});
    // Two invoices of 2025 are overdue, i-1 and i-4; the one of 2023 makes the third in the list
    // that starts with every year. Both screens read the same database, so the difference comes
    // from the last argument of makeScreen.
    auto own = makeScreen(InvoiceSegment::achterstallig);
    ASSERT_TRUE(waitForItems(*own, 2));
    auto fromDashboard = makeScreen(InvoiceSegment::achterstallig, true);
    ASSERT_TRUE(waitForItems(*fromDashboard, 3));
    EXPECT_EQ(fromDashboard->model().year(), InvoiceListModel::everyYear);
    EXPECT_EQ(fromDashboard->model().items().back().id, "late-2023");
    // "Alle jaren" is a choice of the year menu, checked here.
    fromDashboard->filterMenu()->popup(QPoint(0, 0));
    fromDashboard->filterMenu()->hide();
    QStringList checked;
    for (QAction* action : fromDashboard->filterMenu()->actions())
        if (action->isChecked()) checked << action->text();
    EXPECT_EQ(checked, (QStringList{"Alle jaren", "Achterstallig"}));
    fromDashboard->model().setYear(2025);
    // The wider start is only a starting choice: picking a year afterwards narrows the list as it
    // does elsewhere.
    EXPECT_TRUE(waitForItems(*fromDashboard, 2));
}

TEST_F(InvoiceListTest, DeletesOnlyDraftsAfterConfirming) {
    auto screen = makeScreen();
    ASSERT_TRUE(waitForItems(*screen, 5));
    auto* rows = screen->rows();
    // No menu at all is made for a sent or a paid invoice, rather than one with a disabled entry.
    // i-5 shows that a draft ready to be finalised still has one.
    EXPECT_EQ(screen->contextMenuFor(rows->rowOf("i-1")), nullptr);
    EXPECT_EQ(screen->contextMenuFor(rows->rowOf("i-2")), nullptr);
    EXPECT_NE(screen->contextMenuFor(rows->rowOf("i-5")), nullptr);
    QMenu* menu = screen->contextMenuFor(rows->rowOf("i-3"));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Verwijder"));

    // "Annuleren" changes nothing.
    menu->actions()[0]->trigger();
    ASSERT_TRUE(waitUntil([&] { return screen->deleteDialog() != nullptr; }));
    EXPECT_EQ(screen->deleteDialog()->windowTitle(), QStringLiteral("Factuur verwijderen?"));
    EXPECT_EQ(screen->deleteDialog()->text(),
              QStringLiteral("Factuur D-0003 en alle bijbehorende regelitems worden verwijderd. Dit kan niet ongedaan "
                             "worden gemaakt."));
    answerDeleteDialog(*screen, QStringLiteral("Annuleren"));
    // Nothing is supposed to happen after cancelling, so there is no condition to wait for; the
    // checks come after settling so that a late effect would still be seen.
    settle();
    EXPECT_FALSE(screen->model().pendingDelete());
    EXPECT_EQ(screen->model().statusBalk(), Status::idle());
    EXPECT_FALSE(deletedAt("i-3"));

    // The delete button at the row's right edge, then "Verwijderen".
    const QRect row = screen->listView()->visualRect(rows->index(rows->rowOf("i-3")));
    // visualRect() gives coordinates of the viewport, so the click has to go there and not to the
    // view around it.
    QTest::mouseClick(screen->listView()->viewport(), Qt::LeftButton, {},
                      InvoiceListDelegate::deleteButtonRect(row).center());
    answerDeleteDialog(*screen, QStringLiteral("Verwijderen"));
    ASSERT_TRUE(waitUntil([&] { return screen->model().statusBalk().kind != Status::Case::idle; }));
    EXPECT_EQ(screen->model().statusBalk(), Status::success(QStringLiteral("D-0003 is verwijderd.")));
    EXPECT_TRUE(deletedAt("i-3"));
    ASSERT_TRUE(waitForItems(*screen, 4));
    // The deletion is queued for the server as one change. The seed itself queues none, so the
    // count belongs to this deletion alone.
    EXPECT_EQ(*value<std::int64_t>("SELECT COUNT(*) FROM outbox_change WHERE entity_id = 'i-3'"), 1);
    EXPECT_TRUE(opened.empty()) << "the delete button does not open the invoice";
}

TEST_F(InvoiceListTest, RefusesADraftThatChangedBeforeTheConfirmation) {
    auto screen = makeScreen();
    ASSERT_TRUE(waitForItems(*screen, 5));
    // Both items are copied before the writes below. They keep the status and the live state the
    // user saw, while the database moves on.
    const InvoiceListItem draft = screen->rows()->entry(screen->rows()->rowOf("i-5"))->item();
    const InvoiceListItem numbered = screen->rows()->entry(screen->rows()->rowOf("i-3"))->item();

    // Finalised and sent elsewhere: refused, nothing tombstoned.
    exec("UPDATE draft_invoice SET status = 'sent' WHERE id = 'i-5'");
    // The request is made with the old copy, which still looks like a draft; the refusal therefore
    // has to come from the state in the database. The message says "Factuur" because i-5 has no
    // number to name.
    screen->model().requestDelete(draft);
    answerDeleteDialog(*screen, QStringLiteral("Verwijderen"));
    ASSERT_TRUE(waitUntil([&] { return screen->model().statusBalk().kind != Status::Case::idle; }));
    EXPECT_EQ(screen->model().statusBalk(),
              Status::failure(QStringLiteral("Verwijderen van Factuur is niet gelukt. Probeer het opnieuw.")));
    EXPECT_FALSE(deletedAt("i-5"));

    // Deleted elsewhere: not found.
    exec("UPDATE draft_invoice SET deleted_at = '2025-06-15T09:00:00.000Z' WHERE id = 'i-3'");
    screen->model().requestDelete(numbered);
    answerDeleteDialog(*screen, QStringLiteral("Verwijderen"));
    // The bar still shows the first failure, so waiting for any message would succeed at once. The
    // word "gevonden" occurs only in the second one.
    ASSERT_TRUE(waitUntil([&] { return screen->model().statusBalk().message.contains(QStringLiteral("gevonden")); }));
    EXPECT_EQ(screen->model().statusBalk(), Status::failure(QStringLiteral("D-0003 kon niet gevonden worden.")));
    // A refused deletion leaves nothing to send, in either of the two cases.
    EXPECT_EQ(*value<std::int64_t>("SELECT COUNT(*) FROM outbox_change"), 0);
}

TEST_F(InvoiceListTest, CreatesADraftForTheTokensOrganisation) {
    auto screen = makeScreen();
    ASSERT_TRUE(waitForItems(*screen, 5));
    screen->createButton()->click();
    // The route carries the id of the new draft, which is used to look up the stored row. Waiting
    // for the route means the draft has been written before the query asks for it.
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
    const auto organisation =
        value<std::string>("SELECT organization_id FROM draft_invoice WHERE id = ?", {opened.back().id});
    EXPECT_EQ(organisation, std::optional<std::string>("org-1"));
    EXPECT_FALSE(screen->model().newDraft()) << "handed to the editor";
    // Five rows become six, so the new draft is dated in the year the list shows.
    ASSERT_TRUE(waitForItems(*screen, 6));
}

TEST_F(InvoiceListTest, RefusesADraftWithoutAnOrganisation) {
    // The two cases are no stored token at all and a token that has a device but no organisation.
    // Both end in the same message, and no route is opened.
    for (auto stored : {std::optional<TokenPair>(),
                        std::optional<TokenPair>(TokenPair{testing::accessToken(R"({"did":"d"})"), "r", 1})}) {
        tokens = std::make_shared<InMemoryTokenStore>(stored);
        auto screen = makeScreen();
        screen->model().createNewDraft();
        ASSERT_TRUE(waitUntil([&] { return screen->model().statusBalk().kind != Status::Case::idle; }));
        EXPECT_EQ(screen->model().statusBalk(),
                  Status::failure(QStringLiteral("Nieuwe factuur aanmaken is niet gelukt. Probeer het opnieuw.")));
        EXPECT_TRUE(opened.empty());
    }
    // Six is the seeded number, the invoice of 2024 included. Together with the empty outbox it
    // shows that a refused draft leaves no half-made row behind.
    EXPECT_EQ(*value<std::int64_t>("SELECT COUNT(*) FROM draft_invoice"), 6);
    EXPECT_EQ(*value<std::int64_t>("SELECT COUNT(*) FROM outbox_change"), 0);
}

TEST_F(InvoiceListTest, EmptyStatesFollowSearchAndSegment) {
    exec("DELETE FROM draft_invoice");
    auto screen = makeScreen(InvoiceSegment::achterstallig);
    settle();
    ASSERT_TRUE(waitUntil([&] { return screen->emptyState() != nullptr; }));
    EXPECT_FALSE(screen->showsList());
    EXPECT_FALSE(screen->refreshAction()->isEnabled()) << "nothing to refresh on an empty list";
    // The empty state is asked for again at each call instead of being kept, since a search can
    // put another one in its place.
    auto labels = [&] {
        QStringList texts;
        for (auto* label : screen->emptyState()->findChildren<QLabel*>()) texts << label->text();
        return texts;
    };
    EXPECT_EQ(labels(), (QStringList{QStringLiteral("Niets achterstallig"),
                                     QStringLiteral("Maak je eerste factuur \u2014 dat kan ook offline.")}));
    ASSERT_NE(screen->emptyState()->actionButton(), nullptr);
    EXPECT_EQ(screen->emptyState()->actionButton()->text(), QStringLiteral("Nieuwe factuur"));
    grab(*screen, "invoice-list-empty");

    // A search of spaces is a search.
    screen->searchField()->setText(QStringLiteral("  "));
    settle();
    // The two spaces come back unchanged between the quotes, and in the key below as well, so the
    // search text is not trimmed. A search without results offers no button for a new invoice.
    EXPECT_EQ(labels(), (QStringList{QStringLiteral("Geen facturen gevonden"),
                                     QStringLiteral("Geen facturen voor \"  \".")}));
    EXPECT_EQ(screen->emptyState()->actionButton(), nullptr);
    EXPECT_EQ(screen->model().listTaskKey(), "achterstallig|  |2025");
}

TEST_F(InvoiceListTest, ANewYearWithoutInvoicesNamesItselfAndOffersTheNewestYear) {
    // Ten past midnight on New Year's day in Amsterdam (still 31 December in
    // UTC): the list opens on 2026, the invoices are all of 2025 and before.
    clock.set(*parseMoment("2025-12-31T23:10:00.000Z"));
    // The screen is made after the clock is set because the list takes its year when it opens.
    auto screen = makeScreen();
    settle();
    EXPECT_EQ(screen->model().year(), 2026);
    auto labels = [&] {
        QStringList texts;
        // The wait below calls this repeatedly, also while there is no empty state yet. It then
        // gets an empty list, for which value(0) returns an empty string instead of failing.
        if (screen->emptyState() == nullptr) return texts;
        for (auto* label : screen->emptyState()->findChildren<QLabel*>()) texts << label->text();
        return texts;
    };
    ASSERT_TRUE(waitUntil([&] { return labels().value(0) == QStringLiteral("Geen facturen in 2026"); }))
        << labels().join(QStringLiteral(" / ")).toStdString();
    EXPECT_EQ(labels(), (QStringList{QStringLiteral("Geen facturen in 2026"), QStringLiteral("De nieuwste staan in 2025.")}));
    ASSERT_NE(screen->emptyState()->actionButton(), nullptr);
    EXPECT_EQ(screen->emptyState()->actionButton()->text(), QStringLiteral("Toon 2025"));
    grab(*screen, "invoice-list-empty-new-year");

    // Its action shows that year's invoices.
    screen->emptyState()->actionButton()->click();
    // The button changes the year filter of the same screen, so the five seeded invoices of 2025
    // appear under the clock of 2026.
    EXPECT_TRUE(waitForItems(*screen, 5));
    EXPECT_EQ(screen->model().year(), 2025);
    EXPECT_TRUE(screen->showsList());

    // An organisation without any invoice is still greeted with its first one.
    exec("DELETE FROM draft_invoice");
    auto fresh = makeScreen();
    settle();
    // The lambda above holds screen by reference, so after this assignment labels() reads the new
    // screen; the old one is destroyed here.
    screen = std::move(fresh);
    ASSERT_TRUE(waitUntil([&] { return screen->emptyState() != nullptr; }));
    settle();
    // With no invoice in any year there is no newest year to offer, so the text does not name 2026
    // but speaks of the first invoice.
    EXPECT_EQ(labels(), (QStringList{QStringLiteral("Nog geen facturen"),
                                     QStringLiteral("Maak je eerste factuur \u2014 dat kan ook offline.")}));
}

TEST_F(InvoiceListTest, RefreshRunsOneManualPass) {
    auto screen = makeScreen();
    ASSERT_TRUE(waitForItems(*screen, 5));
    // The action is enabled because the list has rows; the wait for five items above has to come
    // first.
    ASSERT_TRUE(screen->refreshAction()->isEnabled());
    EXPECT_EQ(screen->refreshAction()->shortcut(), QKeySequence(Qt::Key_F5));
    screen->refreshAction()->trigger();
    // The refresh is waited for until it ends, and only then are the passes counted, so a second
    // pass started by the same click would be noticed.
    ASSERT_TRUE(waitUntil([&] { return !screen->model().isRefreshing(); }));
    EXPECT_EQ(syncPasses.load(), 1);

    // Return on a row opens it.
    screen->listView()->setFocus();
    // The key goes to the current row, so this must be set before it is pressed. i-2 is paid,
    // which shows that opening is not limited to drafts.
    screen->listView()->setCurrentIndex(screen->rows()->index(screen->rows()->rowOf("i-2")));
    QTest::keyClick(screen->listView(), Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].id, "i-2");
}

}  // namespace
}  // namespace brevanto
