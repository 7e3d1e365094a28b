// The transaction detail as a person sees it: its sections and rows, the
// missing-invoice warning, the suggestion card, the offline notes, the
// confirmations and the title that follows the live row.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "Domain/ServerMessage.hpp"
#include "BankFixture.hpp"
#include "Screens/Bank/BankTransactionDetailScreen.hpp"
#include "Screens/Navigation/NavigationStack.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/FormFields.hpp"
#include "UI/SettingsRow.hpp"
#include "UI/StatusBadge.hpp"
#include "support/ManualTimers.hpp"
#include "UI/support/HostileTexts.hpp"

#include <QTemporaryDir>

namespace brevanto::testing {
namespace {

// Runs the real transaction detail screen inside a navigation stack against a scripted server and
// a database row, then reads back what its widgets show. A test queues server replies first, calls
// open, and then works the screen through clicks, keys, direct calls or SQL updates. Replies and
// row changes reach the page asynchronously, so the tests poll with waitUntil before they check.
// The stack, the screen pointer and the hand-driven timers are shared by the helpers and the test
// bodies, and are usable only after open has run.
class BankDetailScreenTest : public BankTest {
protected:
    brevanto::test::ManualTimers timers;
    std::unique_ptr<NavigationStack> stack;
    // Borrowed: the screen lives in the stack's widget tree and goes with it, so this pointer must
    // not be used after stack.reset().
    BankTransactionDetailScreen* screen = nullptr;

    // Takes the screen down while the timers and the inherited server and environment still exist,
    // since the screen was built on them.
    void TearDown() override { stack.reset(); }

    // Stores the row and hands the screen a record with the same values, so the page starts out in
    // agreement with the database and later SQL updates are real changes. Replies for the
    // transaction must be queued before this call, because it waits for the suggestion. An ASSERT
    // that fails in here leaves only this helper; the calling test carries on.
    void open(const Transaction& t) {
        insert(t);
        BankTransactionRecord record;
        record.id = t.id;
        record.transactionDate = t.date;
        record.amountCents = t.cents;
        record.direction = t.direction;
        record.counterpartyName = t.counterpartyName;
        record.counterpartyIban = t.counterpartyIban;
        record.description = t.description;
        record.matchedInvoiceId = t.matchedInvoiceId;
        record.matchedIncomingInvoiceId = t.matchedIncomingInvoiceId;
        record.category = t.category;
        record.matchConfidence = t.matchConfidence;
        stack = std::make_unique<NavigationStack>(new QWidget);
        // Timers made by this factory run when a test fires them, not by the clock, so a test that
        // depends on a delayed action has to call timers.fireAll().
        screen = new BankTransactionDetailScreen(bankEnvironment(), record, timers.factory());
        stack->push(screen, screen->model().title());
        stack->resize(560, 1100);
        stack->show();
        // The matched invoice's label is read first; an unlinked payment then
        // asks the server for a suggestion, and that answer has to be in.
        const std::string suggestion = "/api/native/v1/bank/transactions/" + t.id + "/suggestion";
        // The loading flag alone cannot tell an answered request from one not yet sent, so an
        // unlinked payment also needs a recorded GET with a reply status. A status of 0 counts as
        // still unanswered. A linked payment is ready once its label has a value.
        ASSERT_TRUE(waitUntil([&] {
            if (screen->model().isLoadingSuggestion()) return false;
            if (screen->model().isMatched()) return screen->model().matchedLabel().has_value();
            const auto asked = server.requests("GET", suggestion);
            return std::any_of(asked.begin(), asked.end(), [](const auto& r) { return r.replyStatus != 0; });
        }));
        letTimePass(std::chrono::milliseconds(80));
        settle();
    }
    // Collects labels first and buttons second, so the list is good for contains checks but not
    // for the order on the page. Visibility is judged relative to the screen: text scrolled out of
    // sight still counts, hidden widgets do not. The title bar belongs to the stack and is not
    // searched.
    QStringList texts() const {
        QStringList all;
        for (auto* label : screen->findChildren<QLabel*>())
            if (label->isVisibleTo(screen)) all << label->text();
        for (auto* button : screen->findChildren<QAbstractButton*>())
            if (button->isVisibleTo(screen)) all << button->text();
        return all;
    }
};

TEST_F(BankDetailScreenTest, AnUnlinkedBusinessPaymentShowsItsFactsTheWarningAndTheSuggestion) {
    server.enqueue("GET", "/api/native/v1/bank/transactions/t-1/suggestion",
                   StandInReply::json(200, {{"invoiceId", "inv-x"}, {"confidence", "high"},
                                            {"matchReason", "Bedrag en naam komen overeen"}, {"isPartial", false}}));
    // The raw values differ from what the page must show: the timestamp becomes "4 mrt 2025", the
    // lower-case IBAN becomes upper case in groups of four, and "medium" becomes "Middel". The
    // direction is left at the fixture's default, which the page shows as "Uitgaand".
    open({.id = "t-1", .date = "2025-03-04T10:15:00.123Z", .cents = 4599, .counterpartyName = "KPN <b>B.V.</b>",
          .description = "Factuur 8812 maart", .category = "zakelijk", .counterpartyIban = "nl91abna0417164300",
          .matchConfidence = "medium"});
    const QStringList shown = texts();
    for (const char* text : {"Transactie", "Datum", "4 mrt 2025", "Bedrag", "Tegenpartij", "KPN <b>B.V.</b>", "IBAN",
                             "NL91 ABNA 0417 1643 00", "Omschrijving", "Factuur 8812 maart", "Richting", "Uitgaand",
                             "Koppeling", "Status", "Zekerheid", "Middel", "Geen gekoppelde factuur",
                             "Acties", "Koppel aan Bedrag en naam komen overeen", "Handmatig koppelen",
                             "Categoriseer", "Zakelijk", "Privé", "Altijd negeren voor KPN <b>B.V.</b>"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text;
    // Hidden badges are counted too, and the whole list is compared, so a second badge anywhere on
    // the screen fails the test.
    QStringList badges;
    for (auto* badge : screen->findChildren<ui::StatusBadge*>()) badges << badge->label();
    EXPECT_EQ(badges, QStringList{QStringLiteral("onbekend")});
    auto* business = [&]() -> ui::BrevantoButton* {
        for (auto* b : screen->findChildren<ui::BrevantoButton*>())
            if (b->text() == QStringLiteral("Zakelijk") && b->isVisibleTo(screen)) return b;
        return nullptr;
    }();
    ASSERT_NE(business, nullptr);
    EXPECT_EQ(business->treatment(), ui::ButtonTreatment::primary) << "the set category is filled";
    grab(*stack, "bank-detail");

    // The confirmation names what will be linked; cancelling sends nothing.
    screen->confirmMatch();
    // The box is there as soon as confirmMatch returns: the call does not block until the user
    // answers, which lets the test press the buttons itself.
    ASSERT_NE(screen->openBox(), nullptr);
    EXPECT_EQ(screen->openBox()->text(), QStringLiteral("Koppeling bevestigen?"));
    EXPECT_EQ(screen->openBox()->informativeText(), QStringLiteral("Bedrag en naam komen overeen"));
    for (auto* button : screen->openBox()->buttons())
        if (button->text() == QStringLiteral("Annuleren")) button->click();
    // Gives a request sent by mistake time to arrive; without the pause the count of 0 could be
    // read too early and prove nothing.
    letTimePass();
    EXPECT_EQ(server.count("POST", "/api/native/v1/bank/transactions/t-1/match"), 0u);

    // Offline: the card's button, the search and the category controls are disabled, with their notes.
    environment->setStatus(SyncDisplayStatus::offline(0));
    settle();
    EXPECT_TRUE(texts().contains(BankTransactionDetailModel::linkOfflineText));
    EXPECT_TRUE(texts().contains(BankTransactionDetailModel::categorizeFailedText));
    EXPECT_FALSE(screen->searchField()->isEnabled());
    for (auto* b : screen->findChildren<ui::BrevantoButton*>())
        if (b->isVisibleTo(screen)) EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    grab(*stack, "bank-detail-offline");
}

// The suggestion's button shows its text cut short; a screen reader hears it whole.
TEST_F(BankDetailScreenTest, TheSuggestionButtonIsNamedByItsWholeText) {
    const std::string reason = "Bedrag, naam en omschrijving komen alle drie overeen";
    server.enqueue("GET", "/api/native/v1/bank/transactions/t-1/suggestion",
                   StandInReply::json(200, {{"invoiceId", "inv-x"}, {"confidence", "high"},
                                            {"matchReason", reason}, {"isPartial", false}}));
    open({.id = "t-1", .cents = 4599, .counterpartyName = "KPN", .category = "zakelijk"});
    auto* link = screen->findChild<QAbstractButton*>(QStringLiteral("linkButton"));
    ASSERT_NE(link, nullptr);
    // The reason is 52 characters long and gets cut, whereas the 28 characters of "Bedrag en naam
    // komen overeen" fit on the button whole in the test above.
    EXPECT_TRUE(link->text().endsWith(QString::fromUtf8("…"))) << link->text().toStdString();
    const QString whole = QStringLiteral("Koppel aan ") + QString::fromStdString(reason);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(link);
    ASSERT_NE(face, nullptr);
    // Qt takes a button's accessible name from its visible text unless one is set, so without an
    // explicit name a screen reader would get the shortened text.
    EXPECT_EQ(face->text(QAccessible::Name), whole);
    EXPECT_EQ(link->toolTip(), whole);
}

// A counterparty written as one long word: the title row is cut short (the
// whole text in its tooltip and accessible name) and the value breaks inside
// the word, so the page stays as wide as its window and every fact in sight.
TEST_F(BankDetailScreenTest, ALongWordNeverMakesThePageWiderThanItsWindow) {
    // 200 letters without a space offer no place to wrap between words, so a label that breaks at
    // word boundaries alone would need far more than 560 pixels.
    const std::string word(200, 'W');
    open({.id = "t-1", .cents = 4599, .counterpartyName = "Betaling " + word, .description = word,
          .category = "zakelijk", .counterpartyIban = "nl91abna0417164300"});
    const QString whole = QString::fromStdString("Betaling " + word);
    stack->resize(560, 900);
    settle();
    // The layout can hold a window wider than the size asked for. The label checks below measure
    // against the stack's actual width, so they would still pass in a window that had grown; this
    // line rules that out.
    EXPECT_LE(stack->minimumSizeHint().width(), 560);
    for (auto* scroll : screen->findChildren<QScrollArea*>()) {
        // A maximum of 0 means the content is no wider than the viewport, which holds whether or
        // not the bar itself is shown.
        if (scroll->isVisibleTo(screen)) EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    }
    // Every label lies inside the window, the title's row included.
    for (auto* label : stack->findChildren<QWidget*>()) {
        // Searching from the stack brings in the title bar, which lies outside the screen. The
        // one-line label is recognised by its class name through Qt's meta-object, so renaming
        // that class or its namespace means changing the string here and below.
        if (!label->isVisibleTo(stack.get()) || !(qobject_cast<QLabel*>(label) || label->inherits("brevanto::ui::OneLineLabel"))) continue;
        const QRect at(label->mapTo(stack.get(), QPoint(0, 0)), label->size());
        EXPECT_LE(at.right(), stack->width()) << label->accessibleName().left(40).toStdString();
    }
    auto* title = [&]() -> QWidget* {
        for (auto* w : stack->findChildren<QWidget*>())
            if (w->inherits("brevanto::ui::OneLineLabel") && w->accessibleName() == whole) return w;
        return nullptr;
    }();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->toolTip(), whole);
    auto* ignore = screen->findChild<QAbstractButton*>(QStringLiteral("ignoreButton"));
    ASSERT_NE(ignore, nullptr);
    EXPECT_EQ(ignore->accessibleName(), QStringLiteral("Altijd negeren voor ") + whole);
    EXPECT_EQ(ignore->toolTip(), ignore->accessibleName());
    grab(*stack, "bank-detail-long-word");
}

TEST_F(BankDetailScreenTest, ALinkedReceiptFollowsTheLiveRow) {
    open({.id = "t-2", .direction = "in", .counterpartyName = "Bakkerij", .matchedIncomingInvoiceId = "abcdef123456",
          .category = "zakelijk"});
    // The receipt's label is made from its id: "abcdef123456" is cut after eight characters to
    // "Bon abcdef12…".
    QStringList shown = texts();
    EXPECT_TRUE(shown.contains(QStringLiteral("Gekoppeld aan bon")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Bon abcdef12…")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Inkomend")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Ontkoppelen")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Geen gekoppelde factuur"))) << "linked: no warning";
    EXPECT_FALSE(shown.contains(QStringLiteral("Handmatig koppelen")));

    // The row is changed behind the screen's back, with no call to the screen, so the new title
    // can appear only if the screen follows the database.
    exec("UPDATE bank_transaction SET counterparty_name = 'Bakkerij Zoet' WHERE id = 't-2'");
    ASSERT_TRUE(waitUntil([&] { return screen->windowTitle() == QStringLiteral("Bakkerij Zoet"); }));
    settle();
    EXPECT_TRUE(texts().contains(QStringLiteral("Bakkerij Zoet")));
    grab(*stack, "bank-detail-linked");

    // A failed unlink opens "Fout" with the fixed text; closing it clears the error.
    server.enqueue("POST", "/api/native/v1/bank/transactions/t-2/unmatch", StandInReply::json(500, {{"error", "x"}}));
    screen->confirmUnmatch();
    ASSERT_NE(screen->openBox(), nullptr);
    for (auto* button : screen->openBox()->buttons())
        if (button->text() == QStringLiteral("Ontkoppelen")) button->click();
    // The box is fetched anew on each poll, because the confirmation gives way to the error box
    // and there may be none in between. The text check keeps the old confirmation from ending the
    // wait.
    ASSERT_TRUE(waitUntil([&] { return screen->openBox() && screen->openBox()->text() == QStringLiteral("Fout"); }));
    EXPECT_EQ(screen->openBox()->informativeText(), BankTransactionDetailModel::linkOfflineText);
    screen->openBox()->buttons().front()->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->model().actionError(); }));
}

// A match reason and an error text from the server show as they stand in the
// confirmation and in "Fout": no markup, no live link, no image read.
TEST_F(BankDetailScreenTest, ASyncThatChangesTheRowKeepsFocusAndScrollWhereTheUserLeftThem) {
    open({.id = "t-3", .counterpartyName = "Garage", .description = "Onderhoud", .category = "prive"});
    stack->resize(560, 420);
    settle();
    const auto button = [&](const QString& text) -> ui::BrevantoButton* {
        for (auto* b : screen->findChildren<ui::BrevantoButton*>())
            if (b->text() == text && b->isVisibleTo(screen)) return b;
        return nullptr;
    };
    // A QPointer turns null when its widget is deleted, so the later check can tell a kept button
    // from a rebuilt one without touching freed memory.
    QPointer<ui::BrevantoButton> business(button(QStringLiteral("Zakelijk")));
    ASSERT_TRUE(business);
    business->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), business.data());
    QScrollBar* bar = screen->findChild<QScrollArea*>()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the page is taller than the window";
    // Scrolling comes after the focus is set, since taking focus may itself move the page. Halfway
    // down, a jump to either end would show up as a different value.
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();

    // A sync brings a new description and amount: the facts change, the controls below stay.
    exec("UPDATE bank_transaction SET description = 'Onderhoud en APK', amount_cents = 12345 WHERE id = 't-3'");
    ASSERT_TRUE(waitUntil([&] { return texts().contains(QStringLiteral("Onderhoud en APK")); }));
    settle();
    EXPECT_TRUE(business) << "the category buttons were torn down although they did not change";
    EXPECT_EQ(QApplication::focusWidget(), business.data());
    EXPECT_EQ(bar->value(), scrolled);

    // The category itself changes: the buttons are new, and the focus moves to the same button.
    exec("UPDATE bank_transaction SET category = 'zakelijk' WHERE id = 't-3'");
    // The warning for an unlinked business payment serves as the sign that the new category has
    // reached the page. The button is then looked up again by its text, as the earlier pointer
    // belongs to the old set.
    ASSERT_TRUE(waitUntil([&] { return texts().contains(QStringLiteral("Geen gekoppelde factuur")); }));
    settle();
    ASSERT_TRUE(button(QStringLiteral("Zakelijk")));
    EXPECT_EQ(button(QStringLiteral("Zakelijk"))->treatment(), ui::ButtonTreatment::primary);
    EXPECT_EQ(QApplication::focusWidget(), button(QStringLiteral("Zakelijk")));
}

// Walking the search results by the keyboard in a short window: the focused
// result is shown whole, never half under the window's edge.
TEST_F(BankDetailScreenTest, AFocusedSearchResultScrollsIntoView) {
    server.enqueue("GET", "/api/native/v1/bank/transactions/t-9/suggestion", StandInReply::json(200, {{"matchReason", ""}}));
    open({.id = "t-9", .counterpartyName = "Noord", .description = "Betaling", .category = "zakelijk"});
    stack->resize(560, 420);
    settle();
    nlohmann::json results = nlohmann::json::array();
    for (int n = 0; n < 8; ++n)
        results.push_back({{"id", "inv-" + std::to_string(n)}, {"invoiceNumber", "2026-00" + std::to_string(n)},
                           {"customerName", "Klant " + std::to_string(n)}, {"totalCents", 1000 + n}, {"type", "outgoing"}});
    // The handler holds its own copy of the list and ignores the request, so any search text gets
    // the same eight results, "2026-000" to "2026-007".
    server.route("POST", "/api/native/v1/bank/match-search",
                 [results](const RecordedRequest&) { return StandInReply::json(200, {{"results", results}}); });
    QWidget* field = screen->searchField()->input();
    ASSERT_NE(field, nullptr);
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(field, QStringLiteral("2026"));
    // The search started by typing waits on the injected timers, so without this call the results
    // would not come.
    timers.fireAll();
    ASSERT_TRUE(waitUntil([&] { return screen->model().searchResults().size() == 8u; }));
    settle();
    auto* scroll = screen->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // The first Down moves from the field to result 0. Each pass then checks one result before
    // pressing Down again, so steps 0 to 7 cover the eight results; where the last press lands is
    // not checked.
    QTest::keyClick(field, Qt::Key_Down);
    for (int step = 0; step < 8; ++step) {
        settle();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        ASSERT_EQ(focus->objectName(), QStringLiteral("searchResult")) << step;
        // The result's corner is translated into viewport coordinates, so a negative top or a
        // bottom beyond the viewport's height means it is partly cut off.
        const QRect inView(focus->mapTo(scroll->viewport(), QPoint(0, 0)), focus->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(inView))
            << "result " << step << " at " << inView.top() << ".." << inView.bottom() << " of "
            << scroll->viewport()->height();
        QTest::keyClick(focus, Qt::Key_Down);
    }
    ui::test::ScreenTest::grab(*stack, "bank-detail-search-focused-result");
}

TEST_F(BankDetailScreenTest, HostileReasonsAndErrorsShowLiterallyInTheBoxes) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The texts are built around a probe image in the temporary folder, so the folder has to
    // outlive the loop.
    const QStringList hostile = ui::test::hostileTexts(ui::test::writeHostileProbeImage(folder.path()));
    for (qsizetype i = 0; i < hostile.size(); ++i) {
        const QString& text = hostile[i];
        SCOPED_TRACE(text.left(60).toStdString());
        // A separate id for each text, such as "t-hostile-0", keeps the rows and queued replies of
        // one pass from being used by the next.
        const std::string id = "t-hostile-" + std::to_string(i);
        const std::string base = "/api/native/v1/bank/transactions/" + id;
        server.enqueue("GET", base + "/suggestion",
                       StandInReply::json(200, {{"invoiceId", "inv-x"}, {"confidence", "high"},
                                                {"matchReason", text.toStdString()}, {"isPartial", false}}));
        // For this 409 the box is expected to show the server's own reason, unlike the failed
        // unlink with status 500, which shows a fixed text.
        server.enqueue("POST", base + "/match", StandInReply::json(409, {{"error", text.toStdString()}}));
        open({.id = id, .cents = 1250, .counterpartyName = "Bakkerij", .category = "zakelijk"});
        screen->confirmMatch();
        ASSERT_NE(screen->openBox(), nullptr);
        EXPECT_TRUE(ui::test::showsLiterally(screen->openBox(), text));
        for (auto* button : screen->openBox()->buttons())
            if (button->text() == QStringLiteral("Koppelen")) button->click();
        ASSERT_TRUE(
            waitUntil([&] { return screen->openBox() && screen->openBox()->text() == QStringLiteral("Fout"); }));
        // The server's reason, as far as it is kept.
        EXPECT_TRUE(ui::test::showsLiterally(
            screen->openBox(), QString::fromStdString(boundedServerMessage(text.toStdString()))));
        screen->openBox()->buttons().front()->click();
        ASSERT_TRUE(waitUntil([&] { return !screen->model().actionError(); }));
        // The error is dismissed and cleared before the screen goes, and the pointer is emptied
        // with it, so the next pass starts from a fresh screen.
        stack.reset();
        screen = nullptr;
    }
}

}  // namespace
}  // namespace brevanto::testing
