// The bank transactions screen as a person sees it: rows with their amounts
// and badges, the footer and "Meer laden", the empty state with a failed
// read, the actions menu offline and opening a row.
#include <gtest/gtest.h>

#include <QAction>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "BankFixture.hpp"
#include "Screens/Bank/BankRows.hpp"
#include "Screens/Bank/BankScreen.hpp"
#include "Screens/KeepingNavigator.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/support/ScriptedFileDialogs.hpp"

namespace brevanto::testing {
namespace {

using Filter = BankRepository::TransactionFilter;

// The screen is declared last and handed the navigator and the dialogs, so it is destroyed before
// them. Tests read both back after an action to see what was opened or asked.
class BankScreenTest : public BankTest {
protected:
    KeepingNavigator navigator;
    test::ScriptedFileDialogs dialogs;
    std::unique_ptr<BankScreen> screen;

    // The screen goes before the screens the navigator kept, and both go here, while the members
    // of the base fixture still exist.
    void TearDown() override {
        screen.reset();
        navigator.screens.clear();
    }
    // Shows the screen and returns once its first read has ended. Rows must be inserted before the
    // call, since the checks that follow expect them on the first page.
    void open(Filter filter = Filter::alle, QSize size = {640, 520}) {
        screen = std::make_unique<BankScreen>(bankEnvironment(), filter, navigator, dialogs);
        screen->resize(size);
        screen->show();
        // The count is tested for being there, not for being above zero: a test without rows
        // passes this wait as well. Asking for the count too keeps a screen that has not read yet
        // from passing as ready.
        ASSERT_TRUE(waitUntil([&] { return !screen->model().isLoading() && screen->model().totalCount(); }));
        settle();
    }
    // Collects the label texts a person could read. isVisibleTo asks whether a label would show
    // with the screen, so labels on a hidden page of the screen are left out.
    QStringList labels() const {
        QStringList all;
        for (auto* label : screen->findChildren<ui::TokenLabel*>())
            if (label->isVisibleTo(screen.get())) all << label->text();
        return all;
    }
};

// Four rows, each for another rule of the row's content. Their dates fall from t-1 to t-4 and they
// are inserted in that same order, which the indexes 0 to 3 below rely on.
TEST_F(BankScreenTest, RowsShowPartyDateAmountAndLinkBadge) {
    // Both links are set, and the badge must be "factuur": the invoice goes before the incoming
    // one. The tags in the name must come through as plain text, in the row and in the detail's
    // title.
    insert({.id = "t-1", .date = "2025-03-04T10:15:00Z", .cents = 45000, .direction = "in",
            .counterpartyName = "Studio <b>Noord</b>", .matchedInvoiceId = "inv-1", .matchedIncomingInvoiceId = "in-1"});
    // Without a party name the description becomes the title. The capitals in "IN" make the row
    // count as outgoing.
    insert({.id = "t-2", .date = "2025-03-03T09:00:00.250Z", .cents = 1299, .direction = "IN",
            .description = "Abonnement", .matchedIncomingInvoiceId = "in-2"});
    // With neither name nor description the title falls back to "Onbekende partij", and the
    // category "genegeerd" still gives the muted "onbekend" badge.
    insert({.id = "t-3", .date = "2025-03-02", .cents = 500, .category = "genegeerd"});
    // An empty name is not an absent one: the title stays empty instead of taking the fallback
    // that t-3 gets.
    insert({.id = "t-4", .date = "2025-03-01T08:00:00Z", .cents = 700, .counterpartyName = ""});
    open();
    EXPECT_EQ(screen->windowTitle(), QStringLiteral("Bank"));
    ASSERT_EQ(screen->shownPage(), QStringLiteral("lijst"));
    const auto& rows = screen->model().transactions();
    ASSERT_EQ(rows.size(), 4u);
    const auto first = BankTransactionRowContent::of(rows[0]);
    EXPECT_EQ(first.title, QStringLiteral("Studio <b>Noord</b>"));
    EXPECT_EQ(first.subtitle, QStringLiteral("4 mrt 2025"));
    EXPECT_TRUE(first.incoming);
    EXPECT_EQ(first.badge, (BankRowBadge{QStringLiteral("factuur"), ui::SemanticTone::ok}));
    const auto second = BankTransactionRowContent::of(rows[1]);
    EXPECT_EQ(second.title, QStringLiteral("Abonnement"));
    EXPECT_FALSE(second.incoming) << "only \"in\" counts as incoming";
    // The cents are stored without a sign (1299), so the minus comes from the direction.
    EXPECT_EQ(second.amountSign(), ui::AmountText::Sign::negative);
    EXPECT_EQ(second.badge.label, QStringLiteral("bon"));
    const auto third = BankTransactionRowContent::of(rows[2]);
    EXPECT_EQ(third.title, QStringLiteral("Onbekende partij"));
    EXPECT_EQ(third.subtitle, QStringLiteral("2 mrt 2025")) << "a calendar date given as a plain day shows";
    EXPECT_EQ(third.badge, (BankRowBadge{QStringLiteral("onbekend"), ui::SemanticTone::muted}));
    // QString() compares equal to any empty string, so this accepts a null title and an empty one
    // alike.
    EXPECT_EQ(BankTransactionRowContent::of(rows[3]).title, QString());
    EXPECT_TRUE(labels().contains(QStringLiteral("Alle 4 transacties getoond")));
    EXPECT_FALSE(screen->moreButton()->isVisibleTo(screen.get()));
    grab(*screen, "bank-list");

    // A row opens its detail on the stack.
    screen->openTransaction(0);
    ASSERT_EQ(navigator.titles.size(), 1u);
    EXPECT_EQ(navigator.titles[0], "Studio <b>Noord</b>");
}

// The undated row stands first on purpose. A list that measured its first row and used that height
// for the others would cut the date line off the second.
TEST_F(BankScreenTest, EveryRowGetsItsOwnHeight) {
    // A row without a readable date has no date line; the rows beside it have one, and are not cut to it.
    insert({.id = "t-1", .date = "onbekend", .cents = 500, .counterpartyName = "Zonder datum"});
    insert({.id = "t-2", .date = "2025-03-03T09:00:00Z", .cents = 700, .counterpartyName = "Met moment"});
    open();
    ASSERT_EQ(screen->model().transactions().size(), 2u);
    auto* list = screen->list();
    const QModelIndex bare = list->model()->index(0, 0);
    const QModelIndex dated = list->model()->index(1, 0);
    // These two checks guard the set-up: if the order changed or the unreadable date gave a
    // subtitle after all, the height comparison below would say nothing.
    ASSERT_FALSE(BankTransactionRowContent::of(screen->model().transactions()[0]).subtitle.has_value());
    ASSERT_TRUE(BankTransactionRowContent::of(screen->model().transactions()[1]).subtitle.has_value());
    // The delegate's own size hint for the dated row is the yardstick, so the test holds for
    // whatever font or style is in use.
    const int wanted = list->itemDelegate()->sizeHint(QStyleOptionViewItem(), dated).height();
    EXPECT_EQ(list->visualRect(dated).height(), wanted);
    // Measured each: the row without a date line is the lower one.
    EXPECT_LT(list->visualRect(bare).height(), list->visualRect(dated).height());
    grab(*screen, "bank-list-mixed-rows");
}

// F5 reads the list again: the keyboard's row stays on its transaction, a
// row that changed meanwhile shows its new text, and the list does not start
// again (no reset, no jump to the top).
TEST_F(BankScreenTest, RefreshingWithF5KeepsTheKeyboardsRow) {
    // Sixty rows are too many for a screen 520 high, so row 40 needs scrolling, and few enough to
    // come in with the first page of 200.
    insertMany(60);
    open();
    auto* list = screen->list();
    auto* rows = list->model();
    ASSERT_EQ(rows->rowCount(), 60);
    list->setFocus();
    list->setCurrentIndex(rows->index(40, 0));
    list->scrollTo(rows->index(40, 0));
    settle();
    // Text and scroll position are taken before the refresh. Row number 40 alone would not show
    // that it is still the same transaction.
    const QString current = rows->index(40, 0).data().toString();
    const int scroll = list->verticalScrollBar()->value();
    // At position 0 the later comparison would also pass for a list that had jumped to the top.
    ASSERT_GT(scroll, 0);
    QSignalSpy resets(rows, &QAbstractItemModel::modelAboutToBeReset);
    // Changes exactly one row directly in the table, without going through the screen. Its new
    // name is what shows that the refreshed rows have arrived.
    exec("UPDATE bank_transaction SET counterparty_name = 'Nieuw' WHERE rowid = (SELECT rowid FROM bank_transaction "
         "ORDER BY rowid LIMIT 1)");
    // Counting the action's triggers shows that the key reached it while the list had the focus,
    // apart from what the read then brings.
    QSignalSpy refreshes(screen->refreshAction(), &QAction::triggered);
    QTest::keyClick(list, Qt::Key_F5);
    ASSERT_EQ(refreshes.count(), 1);
    ASSERT_TRUE(waitUntil([&] {
        // Looks through all rows, so the test does not depend on where the first inserted
        // transaction stands in the list.
        for (int row = 0; row < rows->rowCount(); ++row)
            if (rows->index(row, 0).data().toString() == QStringLiteral("Nieuw")) return true;
        return false;
    }));
    settle();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(list->currentIndex().row(), 40);
    EXPECT_EQ(list->currentIndex().data().toString(), current);
    // Current and selected are separate states in a selection model, so keeping the one does not
    // prove the other.
    EXPECT_TRUE(list->selectionModel()->isSelected(list->currentIndex()));
    EXPECT_EQ(list->verticalScrollBar()->value(), scroll);
    EXPECT_EQ(list->focusWidget(), list);
}

TEST_F(BankScreenTest, MoreRowsAreOfferedAndTheButtonLoadsThem) {
    // One more than a page holds, the smallest number that leaves something to load: the first
    // read brings 200 and the button the last one.
    insertMany(201);
    open();
    EXPECT_TRUE(labels().contains(QStringLiteral("200 van 201 getoond")));
    ASSERT_TRUE(screen->moreButton()->isVisibleTo(screen.get()));
    grab(*screen, "bank-list-more");
    screen->moreButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->model().hasMore(); }));
    settle();
    EXPECT_TRUE(labels().contains(QStringLiteral("Alle 201 transacties getoond")));
    // The second page must be added to the first: 200 + 1 = 201 rows, not the one new row alone.
    EXPECT_EQ(screen->list()->model()->rowCount(), 201);
}

// Nothing to show and a failed read share the page "leeg"; only the failure text tells them apart.
// It must be absent after a good read of zero rows and present after the failed one.
TEST_F(BankScreenTest, AnEmptyListSaysSoAndShowsAFailedRead) {
    open();
    EXPECT_EQ(screen->shownPage(), QStringLiteral("leeg"));
    EXPECT_TRUE(labels().contains(QStringLiteral("Geen transacties")));
    EXPECT_FALSE(labels().contains(BankScreenModel::loadFailedText));
    // Without its table the next query fails in the database itself, so the real error path runs
    // and no failure has to be faked.
    exec("DROP TABLE bank_transaction");
    // The wait below relies on isLoading being true by the time this call returns; otherwise it
    // could end before the read has run.
    screen->model().loadFirstPage();
    ASSERT_TRUE(waitUntil([&] { return !screen->model().isLoading(); }));
    settle();
    EXPECT_EQ(screen->shownPage(), QStringLiteral("leeg"));
    EXPECT_TRUE(labels().contains(BankScreenModel::loadFailedText));
    grab(*screen, "bank-empty-error");
}

TEST_F(BankScreenTest, TheActionsMenuFollowsTheFilterAndTheConnection) {
    // Only t-2 has no link, so the filter "Onbekend" must bring the list from two rows down to
    // one.
    insert({.id = "t-1", .matchedInvoiceId = "inv-1"});
    insert({.id = "t-2"});
    open();
    QAction* all = screen->menuAction(QStringLiteral("Alle"));
    QAction* unknown = screen->menuAction(QStringLiteral("Onbekend"));
    QAction* import = screen->menuAction(QStringLiteral("Importeer afschrift"));
    QAction* sync = screen->menuAction(QStringLiteral("Synchroniseer"));
    // Stops here when an entry is not found, before the null pointer would be used below.
    ASSERT_TRUE(all && unknown && import && sync);
    EXPECT_EQ(screen->actionsButton()->toolTip(), QStringLiteral("Acties en filter"));
    EXPECT_TRUE(all->isChecked());
    EXPECT_FALSE(unknown->isChecked());
    // Collected while connected: offline, the import and sync entries are disabled as well and
    // would be taken for section titles.
    QStringList sections;
    for (QAction* action : screen->actionsMenu()->actions())
        // Entries of their own, shown whatever the style (a bare section is an empty line in most styles).
        if (!action->isSeparator() && !action->isEnabled() && !action->text().isEmpty()) sections << action->text();
    EXPECT_EQ(sections, (QStringList{QStringLiteral("Beheer"), QStringLiteral("Filter")}));

    unknown->trigger();
    ASSERT_TRUE(waitUntil([&] { return screen->model().transactions().size() == 1u; }));
    EXPECT_TRUE(unknown->isChecked());
    EXPECT_FALSE(all->isChecked());

    // No wait follows, so the menu has to take over the new status before setStatus returns.
    environment->setStatus(SyncDisplayStatus::offline(3));
    EXPECT_FALSE(import->isEnabled());
    EXPECT_FALSE(sync->isEnabled());
    EXPECT_TRUE(screen->menuAction(QStringLiteral("Rekeningen"))->isEnabled());
    // Called directly, because a disabled action does not fire when triggered. So the method
    // itself has to refuse while offline.
    screen->pickStatements();
    EXPECT_TRUE(dialogs.requests.empty()) << "no picker while offline";
    environment->setStatus(SyncDisplayStatus::synced());
    EXPECT_TRUE(import->isEnabled());

    // The picker offers the statement types and all files; its choice is imported.
    server.enqueue("POST", "/api/native/v1/bank/import", StandInReply::json(200, {{"imported", 1}, {"skipped", 0}}));
    const QString path = folder.filePath(QStringLiteral("rabo.sta"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The number in the final message comes from the reply queued above, not from this content.
    file.write("940");
    // Closing writes the buffered bytes to disk before the import opens the file by its path.
    file.close();
    // The answer has to be ready before the action is triggered, since the scripted picker replies
    // during that call.
    dialogs.answers.push_back({path});
    import->trigger();
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_TRUE(dialogs.requests[0].nameFilters.at(0).contains(QStringLiteral("*.mt940")));
    EXPECT_EQ(dialogs.requests[0].nameFilters.at(1), ui::allFilesFilter());
    // Waits for either outcome, so a failed import shows its error in the next check instead of
    // running out the time.
    ASSERT_TRUE(waitUntil([&] { return screen->model().syncResult() || screen->model().syncError(); }));
    EXPECT_EQ(screen->model().syncError(), std::nullopt);
    // The reply's imported count of 1 gives the singular "transactie", and a skipped count of 0 is
    // not mentioned.
    EXPECT_EQ(screen->statusBar()->state().message, QStringLiteral("1 transactie geïmporteerd."));

    // F5 and Ctrl+R refresh.
    EXPECT_EQ(screen->refreshAction()->shortcuts(),
              (QList<QKeySequence>{QKeySequence(Qt::Key_F5), QKeySequence(QStringLiteral("Ctrl+R"))}));
}

}  // namespace
}  // namespace brevanto::testing
