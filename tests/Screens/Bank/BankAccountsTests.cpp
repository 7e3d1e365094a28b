// Bank accounts on a temporary database and the stand-in server: list rows
// and badges, the edit screen's title, changes and PATCH bodies, offline.
#include <gtest/gtest.h>

#include "BankFixture.hpp"
#include "Screens/Bank/BankAccountsScreen.hpp"
#include "Screens/KeepingNavigator.hpp"
#include "Screens/Navigation/NavigationStack.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoSegmentedControl.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/SettingsFieldRow.hpp"

namespace brevanto::testing {
namespace {

using Texts = std::tuple<QString, QString, BankRowBadge, BankRowBadge>;

// Two ways to get an account: account() writes a row for the list, which reads the database, while
// record() builds one in memory for the texts and the edit model, which are handed a record
// directly.
class BankAccountsTest : public BankTest {
protected:
    KeepingNavigator navigator;

    void account(const std::string& id, std::optional<std::string> name, std::optional<std::string> iban,
                 std::optional<std::string> type, std::optional<std::string> source) {
        exec("INSERT INTO bank_account (id, organization_id, name, iban, type, source, created_at, updated_at) "
             "VALUES (?, 'org-1', ?, ?, ?, ?, '2025-01-01T00:00:00Z', '2025-01-01T00:00:00Z')",
             {id, name, iban, type, source});
    }
    // The id is fixed to the one at the end of kPatch; change one and the queued replies no longer
    // match the requests.
    static BankAccountRecord record(std::optional<std::string> name, std::optional<std::string> iban,
                                    std::optional<std::string> type, std::optional<std::string> source = {}) {
        BankAccountRecord r;
        r.id = "acc-1";
        r.name = std::move(name);
        r.iban = std::move(iban);
        r.type = std::move(type);
        r.source = std::move(source);
        return r;
    }
    static constexpr const char* kPatch = "/api/native/v1/bank/accounts/acc-1";
};

TEST_F(BankAccountsTest, RowsAndTitlesFallBackAndBadgesFollowTypeAndSource) {
    using Tone = ui::SemanticTone;
    struct Case {
        BankAccountRecord account;
        QString listTitle, editTitle;
        BankRowBadge type, source;
    };
    // The title goes from name to IBAN to a fixed text, and only that last text differs between
    // list and edit screen. A missing name falls through but an empty one does not: the fourth
    // account has the title "". For the badges, "Gezamenlijk" counts as private, a missing type
    // has its own label, and both "csv" and a missing source read as import.
    const std::vector<Case> cases{
        {record("Zakelijk", "NL91ABNA0417164300", "zakelijk", "bunq"), "Zakelijk", "Zakelijk",
         {"zakelijk", Tone::info}, {"bunq", Tone::muted}},
        {record({}, "NL02RABO0123456789", "prive", "csv"), "NL02RABO0123456789", "NL02RABO0123456789",
         {"privé", Tone::warn}, {"import", Tone::muted}},
        {record({}, {}, {}), "Onbekende rekening", "Rekening", {"niet ingesteld", Tone::muted}, {"import", Tone::muted}},
        {record("", {}, "Gezamenlijk"), "", "", {"privé", Tone::warn}, {"import", Tone::muted}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BankAccountTexts::listTitle(c.account), c.listTitle);
        EXPECT_EQ(BankAccountTexts::editTitle(c.account), c.editTitle);
        EXPECT_EQ(BankAccountTexts::typeBadge(c.account), c.type);
        EXPECT_EQ(BankAccountTexts::sourceBadge(c.account), c.source);
    }
}

TEST_F(BankAccountsTest, TheListFollowsTheDatabaseAndOpensAnAccount) {
    // The screen is built on an empty table and the rows come afterwards, so what it shows later
    // can only come from following the database.
    BankAccountsScreen screen(bankEnvironment(), navigator);
    screen.resize(560, 420);
    screen.show();
    settle();
    EXPECT_TRUE(screen.showsEmptyState());
    EXPECT_FALSE(screen.refreshAction()->isEnabled()) << "the empty state has no refresh";
    account("acc-2", std::string("Zakelijke rekening"), std::string("NL91ABNA0417164300"), std::string("zakelijk"),
            std::string("bunq"));
    account("acc-1", {}, std::string("NL02RABO0123456789"), {}, {});
    // Waits for both rows, as the order checked below means nothing with one of them.
    ASSERT_TRUE(waitUntil([&] { return screen.accounts().size() == 2u; }));
    settle();
    EXPECT_FALSE(screen.showsEmptyState());
    EXPECT_EQ(screen.accounts()[0].id, "acc-1") << "no name first";
    EXPECT_TRUE(screen.refreshAction()->isEnabled());
    grab(screen, "bank-accounts");
    // The index counts in the shown order: acc-1 without a name is at 0, so 1 opens acc-2.
    screen.openAccount(1);
    ASSERT_EQ(navigator.titles, std::vector<std::string>{"Zakelijke rekening"});
}

TEST_F(BankAccountsTest, ChangesAndTheBodiesTheySend) {
    struct Case {
        BankAccountRecord account;
        QString name, type;
        bool changes;
        nlohmann::json body;
    };
    // The body is not a difference: once something changed, both name and type go along, except
    // those that are empty. In the first case only the type changes, yet "Zakelijk" is sent too.
    // Names are compared and sent exactly, so a trailing space or a different capital is a change.
    const std::vector<Case> cases{
        {record("Zakelijk", {}, "zakelijk"), "Zakelijk", "prive", true, {{"name", "Zakelijk"}, {"type", "prive"}}},
        {record("Zakelijk", {}, "zakelijk"), "Zakelijk ", "zakelijk", true, {{"name", "Zakelijk "}, {"type", "zakelijk"}}},
        {record({}, {}, {}), "Spaar", "", true, {{"name", "Spaar"}}},
        // An emptied name is never sent, so on its own it is no change.
        {record("Zakelijk", {}, {}), "", "", false, nlohmann::json::object()},
        {record("Zakelijk", {}, "zakelijk"), "", "prive", true, {{"type", "prive"}}},
        {record("zakelijk", {}, "zakelijk"), "Zakelijk", "zakelijk", true, {{"name", "Zakelijk"}, {"type", "zakelijk"}}},
    };
    for (const Case& c : cases) {
        BankAccountEditModel model(bankEnvironment(), c.account);
        model.setName(c.name);
        model.setType(c.type);
        EXPECT_EQ(model.hasChanges(), c.changes) << c.name.toStdString() << "/" << c.type.toStdString();
        // Without changes nothing is queued or saved, and waiting for the saved signal would only
        // run into the timeout.
        if (!c.changes) continue;
        server.enqueue("PATCH", kPatch, StandInReply::json(200, nlohmann::json::object()));
        bool saved = false;
        QObject::connect(&model, &BankAccountEditModel::saved, [&] { saved = true; });
        model.save();
        ASSERT_TRUE(waitUntil([&] { return saved; }));
        // The server keeps the requests of earlier cases, so the last one belongs to this case.
        EXPECT_EQ(server.requests("PATCH", kPatch).back().json(), c.body);
    }
    // Five of the six cases save, and a successful save asks for one sync.
    EXPECT_EQ(environment->syncNowCount, 5);
}

TEST_F(BankAccountsTest, TheEditScreenSavesOnlineAndShowsFailures) {
    NavigationStack stack(new QWidget);
    auto* screen = new BankAccountEditScreen(bankEnvironment(), record({}, std::string("nl02rabo0123456789"), {}));
    stack.push(screen, screen->windowTitle());
    stack.resize(560, 640);
    stack.show();
    settle();
    // The IBAN serves as title just as stored, in lower case.
    EXPECT_EQ(screen->windowTitle(), QStringLiteral("nl02rabo0123456789"));
    EXPECT_EQ(screen->typeControl()->selection().toString(), QString()) << "no type: no segment";
    EXPECT_FALSE(screen->saveButton()->isEnabled());
    // Control and model are set separately, so the check below does not depend on setSelection()
    // reporting a change made from code.
    screen->typeControl()->setSelection(QStringLiteral("prive"));
    screen->model().setType(QStringLiteral("prive"));
    settle();
    EXPECT_TRUE(screen->saveButton()->isEnabled());
    environment->setStatus(SyncDisplayStatus::offline(1));
    // No settle() in between: the button has to follow the status within setStatus() itself.
    EXPECT_FALSE(screen->saveButton()->isEnabled());
    grab(stack, "bank-account-edit-offline");
    // Conflicts do not block saving; being offline does.
    environment->setStatus(SyncDisplayStatus::conflicts(2));
    EXPECT_TRUE(screen->saveButton()->isEnabled());

    struct Case {
        StandInReply reply;
        QString text;
    };
    // The three ways to a message: 429 gives the screen's fixed text, 422 shows the server's own
    // error, and 404 without an "error" key falls back to the general conflict text.
    for (const Case& c : {Case{StandInReply::json(429, nlohmann::json::object()), BankAccountEditModel::saveFailedText},
                          Case{StandInReply::json(422, {{"error", "Naam is te lang"}}), QStringLiteral("Naam is te lang")},
                          Case{StandInReply::json(404, {{"nope", 1}}),
                               QString::fromUtf8(SyncAPIClient::kConflictFallback.data())}}) {
        server.enqueue("PATCH", kPatch, c.reply);
        screen->saveButton()->click();
        // Relies on the click having set isSaving() before it returns. Otherwise the wait would
        // end at once and the message of the previous case would be read.
        ASSERT_TRUE(waitUntil([&] { return !screen->model().isSaving(); }));
        EXPECT_EQ(screen->model().errorMessage(), c.text);
    }
    settle();
    grab(stack, "bank-account-edit-error");
    // The same screen saves again after three failures, so a failure must neither close it nor
    // leave the button disabled.
    server.enqueue("PATCH", kPatch, StandInReply::json(200, nlohmann::json::object()));
    screen->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return stack.depth() == 1; })) << "a save goes back to the list";
    // The account has no name, so only the type is sent.
    EXPECT_EQ(server.requests("PATCH", kPatch).back().json(), (nlohmann::json{{"type", "prive"}}));
}

}  // namespace
}  // namespace brevanto::testing
