// Reopen and cancel against the stand-in server: the checks of the typed
// texts, the bodies sent, one request however often it is confirmed, the
// server's refusal text, and which texts a success clears.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <nlohmann/json.hpp>

#include "APIClient/CurlHTTPTransport.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TokenStore.hpp"
#include "Screens/Invoices/InvoiceActionConfirmDialog.hpp"
#include "Screens/Invoices/InvoiceLifecycleActions.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/FormFields.hpp"
#include "UI/support/ScreenTest.hpp"
#include "support/StandInServer.hpp"

namespace brevanto::testing {
namespace {

// The same id goes into the issued tokens and into the client, so both speak for one device.
constexpr const char* kLifecycleDevice = "8a2f4c6e-0b1d-4e3f-9a5c-7d9e1f3a5b7c";
// Both paths contain inv-3, the id given to the actions in SetUp. Changing one without the other
// sends the requests past the routes.
constexpr const char* kReopenPath = "/api/native/v1/invoices/inv-3/reopen";
constexpr const char* kCancelPath = "/api/native/v1/invoices/inv-3/cancel";
using Actions = InvoiceLifecycleActions;

TEST(InvoiceLifecycleChecks, ReasonAndConfirmationRules) {
    struct Case {
        QString reason;
        QString confirm;
        // The text expected from cancelCheck; nullopt means that both inputs are accepted.
        std::optional<QString> cancel;
    };
    // Six letters and four exclamation marks: the shortest reason that passes.
    const QString ten = QStringLiteral("Dubbel!!!!");  // exactly 10
    // Both texts are trimmed before they are judged, so "  Dubbel!!! " counts as 9 and is refused,
    // while " ANNULEER\n" matches. The word itself must match in case and in full. In the accented
    // row, eight letters with a combining accent and one emoji make 9 characters but 18 UTF-16
    // units, so counting with size() would wrongly accept it.
    for (const Case& c : std::initializer_list<Case>{
             {ten, QStringLiteral("ANNULEER"), std::nullopt},
             {QStringLiteral("  Dubbel!!! "), QStringLiteral("ANNULEER"), Actions::cancelReasonTooShort},  // 9 + spaces
             {QStringLiteral("\n ") + ten + QStringLiteral("\t"), QStringLiteral(" ANNULEER\n"), std::nullopt},
             {ten, QStringLiteral("annuleer"), Actions::confirmMismatch},
             {ten, QStringLiteral("ANNULEER!"), Actions::confirmMismatch},
             {QStringLiteral("kort"), QStringLiteral("nee"), Actions::cancelReasonTooShort},  // reason first
             // Nine reader's characters although more code units: refused.
             {QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301\U0001F44D"),
              QStringLiteral("ANNULEER"), Actions::cancelReasonTooShort},
         }) {
        EXPECT_EQ(Actions::cancelCheck(c.reason, c.confirm), c.cancel) << c.reason.toStdString();
        // Reopening shares the length rule but has no confirmation word. It must therefore refuse
        // exactly the rows that are too short and accept those where only the word was wrong.
        EXPECT_EQ(Actions::reopenCheck(c.reason).has_value(), c.cancel == Actions::cancelReasonTooShort)
            << c.reason.toStdString();
    }
    EXPECT_EQ(Actions::reopenCheck(QStringLiteral("kort")), Actions::reopenReasonTooShort);
}

// Runs the actions with a real client and transport against a local server, and counts the syncs
// and successes they report.
class LifecycleActionsTest : public ui::test::ScreenTest {
protected:
    StandInServer server;
    std::shared_ptr<InMemoryTokenStore> store = std::make_shared<InMemoryTokenStore>();
    std::shared_ptr<SyncAPIClient> client;
    int syncs = 0;
    int successes = 0;
    // Declared last, so it would also be destroyed before the client, the counters and the server
    // that it works with.
    std::unique_ptr<Actions> actions;

    void SetUp() override {
        ScreenTest::SetUp();
        // The tokens are stored before the first request, so the client can sign in with them and
        // the tests see only the lifecycle calls they make.
        const auto tokens = server.issueTokens("org-1", kLifecycleDevice);
        store->save(TokenPair{tokens.accessToken, tokens.refreshToken, tokens.expiresIn});
        client = std::make_shared<SyncAPIClient>(server.baseURL(), store, kLifecycleDevice, std::make_shared<CurlHTTPTransport>());
        // Both paths succeed by default. A test that wants a refusal registers its own reply for
        // the path, which then takes the place of this one.
        for (const char* path : {kReopenPath, kCancelPath}) {
            server.route("POST", path, [](const RecordedRequest&) {
                return StandInReply::json(200, {{"id", "inv-3"}, {"status", "draft"}, {"totalCents", 12100}});
            });
        }
        // The actions get their client through a function and report a needed sync through
        // another; here that only raises a counter.
        actions = std::make_unique<Actions>([c = client] { return c; }, [this] { ++syncs; }, "inv-3");
        QObject::connect(actions.get(), &Actions::succeeded, [this](Actions::Action) { ++successes; });
    }
    // Ends the actions while the server and the counters that their callbacks touch still exist.
    void TearDown() override { actions.reset(); }

    // Keeps the event loop turning until the request is done, as the result cannot arrive while
    // the test blocks. After 5 seconds it returns false, so a lost reply fails the ASSERT and does
    // not hang the suite.
    bool settle() {
        QElapsedTimer timer;
        timer.start();
        while (actions->isRunning()) {
            if (timer.elapsed() > 5000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
};

TEST_F(LifecycleActionsTest, DoubleConfirmedCancelSendsOneTrimmedBodyAndClearsOnlyItsTexts) {
    // Long enough to pass the reopen check, so only the running cancel can be what stops
    // confirmReopen() below.
    actions->reopenReason = QStringLiteral("nog niet verstuurd");
    actions->cancelReason = QStringLiteral("  Dubbel aangemaakt \n");
    actions->cancelConfirm = QStringLiteral(" ANNULEER\n");
    actions->confirmCancel();
    // Running is set inside confirmCancel() itself, before any event is processed. That is what
    // makes the second confirmation harmless even when it follows directly.
    EXPECT_TRUE(actions->isRunning());
    actions->confirmCancel();  // a second confirmation while the first runs
    actions->confirmReopen();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(server.waitForReplies("POST", kCancelPath, 1));
    // One more turn of the event loop before counting, so that late deliveries are in as well.
    QCoreApplication::processEvents();
    const auto sent = server.requests("POST", kCancelPath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(server.count("POST", kReopenPath), 0u);
    // The body holds the trimmed texts. Comparing parsed JSON keeps the order of the keys out of
    // it.
    EXPECT_EQ(nlohmann::json::parse(sent[0].body),
              (nlohmann::json{{"reason", "Dubbel aangemaakt"}, {"confirmText", "ANNULEER"}}));
    EXPECT_EQ(syncs, 1);
    EXPECT_EQ(successes, 1);
    EXPECT_FALSE(actions->actionError());
    // Success clears the texts of the action that ran; the reopen reason belongs to the other
    // action and stays as typed.
    EXPECT_TRUE(actions->cancelReason.isEmpty());
    EXPECT_TRUE(actions->cancelConfirm.isEmpty());
    EXPECT_EQ(actions->reopenReason, "nog niet verstuurd");
}

TEST_F(LifecycleActionsTest, FailedChecksSendNothingAndKeepTheTexts) {
    actions->cancelReason = QStringLiteral("kort");
    actions->cancelConfirm = QStringLiteral("nee");
    actions->confirmCancel();
    EXPECT_FALSE(actions->isRunning());
    // Both inputs are wrong, but one error is shown, and the reason is checked before the
    // confirmation word.
    EXPECT_EQ(actions->actionError(), Actions::cancelReasonTooShort);
    EXPECT_EQ(actions->cancelReason, "kort");
    EXPECT_EQ(actions->cancelConfirm, "nee");
    EXPECT_EQ(server.count("POST", kCancelPath), 0u);
}

TEST_F(LifecycleActionsTest, RefusalsAndFailuresGiveTheirTexts) {
    struct Case {
        StandInReply reply;
        QString expected;
    };
    // A 409 is a refusal whose own text is meant for the user, with a general sentence when the
    // body is empty. A 500 gets the fixed text, so "boom" is never shown. A 200 whose body is not
    // an invoice counts as a failure too.
    const std::vector<Case> cases = {
        {StandInReply::json(409, {{"error", "Factuur heeft al een creditnota."}}),
         QStringLiteral("Factuur heeft al een creditnota.")},
        {StandInReply::text(409, "", "application/json"), QStringLiteral("De actie kon niet worden uitgevoerd.")},
        {StandInReply::json(500, {{"error", "boom"}}), Actions::reopenFailed},
        {StandInReply::json(200, {{"unexpected", true}}), Actions::reopenFailed},
    };
    for (const auto& c : cases) {
        // Replaces the reply for this path, so each round meets its own answer. The reason is set
        // again to start each round alike.
        server.route("POST", kReopenPath, [reply = c.reply](const RecordedRequest&) { return reply; });
        actions->reopenReason = QStringLiteral("Verkeerde klant gekozen");
        actions->confirmReopen();
        ASSERT_TRUE(settle());
        EXPECT_EQ(actions->actionError(), c.expected);
        EXPECT_EQ(actions->reopenReason, "Verkeerde klant gekozen");  // kept for another try
    }
    // None of the failed attempts may ask for a sync, as nothing was changed on the server.
    EXPECT_EQ(syncs, 0);
    // Offline (server gone): the fixed cancel text.
    server.stop();
    actions->cancelReason = QStringLiteral("Dubbel aangemaakt");
    actions->cancelConfirm = QStringLiteral("ANNULEER");
    actions->confirmCancel();
    ASSERT_TRUE(settle());
    EXPECT_EQ(actions->actionError(), Actions::cancelFailed);
}

TEST_F(LifecycleActionsTest, ConfirmDialogsEditTheKeptTextsAndStartTheAction) {
    actions->cancelReason = QStringLiteral("Eerder getypt");
    {
        // The dialog edits the texts held by the actions and keeps no copy of its own. The block
        // destroys it, so the check after it reads what outlived the dialog.
        InvoiceActionConfirmDialog dialog(Actions::Action::cancel, *actions);
        EXPECT_EQ(dialog.reasonField()->text(), "Eerder getypt");
        auto* confirm = qobject_cast<QLineEdit*>(dialog.confirmField()->input());
        ASSERT_NE(confirm, nullptr);
        confirm->setFocus();
        confirm->insert(QStringLiteral("ANNULEER"));
        dialog.show();
        QCoreApplication::processEvents();
        grab(dialog, "invoice-cancel-confirm");
        dialog.dismissButton()->click();  // closes; the texts stay
        EXPECT_FALSE(dialog.isVisible());
    }
    EXPECT_EQ(actions->cancelConfirm, "ANNULEER");
    // Dismissing sends nothing, although both texts would pass the checks by now.
    EXPECT_EQ(server.count("POST", kCancelPath), 0u);

    actions->reopenReason = QStringLiteral("Bedrag was verkeerd");
    InvoiceActionConfirmDialog reopen(Actions::Action::reopen, *actions);
    // Reopening asks for a reason only, so callers must expect a null confirmation field for this
    // action.
    EXPECT_EQ(reopen.confirmField(), nullptr);
    reopen.show();
    QCoreApplication::processEvents();
    grab(reopen, "invoice-reopen-confirm");
    // The dialog closes on the click and does not wait for the answer; the request goes on in the
    // actions object.
    reopen.confirmButton()->click();
    EXPECT_FALSE(reopen.isVisible());
    EXPECT_TRUE(actions->isRunning());
    // Opened while the request runs, so its button starts disabled.
    InvoiceActionConfirmDialog again(Actions::Action::reopen, *actions);
    EXPECT_FALSE(again.confirmButton()->isEnabled());  // one request at a time
    ASSERT_TRUE(settle());
    QCoreApplication::processEvents();
    // The button comes back when the request ends, even though success has just emptied the
    // reason. It follows the running state and not the text, which is checked on confirming.
    EXPECT_TRUE(again.confirmButton()->isEnabled());
    EXPECT_EQ(server.count("POST", kReopenPath), 1u);
    EXPECT_TRUE(actions->reopenReason.isEmpty());
}

}  // namespace
}  // namespace brevanto::testing
