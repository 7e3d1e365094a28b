// The integrations page against the stand-in server: the error sentences,
// the five cards' chips, the Bunq link and the Mollie key (which stay in
// their fields and their one request), and the bank statement upload.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <fstream>

#include "APIClient/CurlHTTPTransport.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TokenStore.hpp"
#include "App/ActionErrorMessage.hpp"
#include "Screens/Integrations/IntegrationsSettingsScreen.hpp"
#include "Support/Log.hpp"
#include "Support/UUID.hpp"
#include "UI/ApiKeyField.hpp"
#include "UI/support/ScreenTest.hpp"
#include "UI/support/ScriptedFileDialogs.hpp"
#include "support/ManualTimers.hpp"
#include "support/StandInServer.hpp"
#include "support/Waiting.hpp"

namespace brevanto::testing {
namespace {

// Drives a real settings page, its model and a curl-backed client against a local server, while
// file dialogs, timers and the browser are scripted. The fixture's flags are the shared state: the
// status route builds its reply from them on each request, so a test sets them before the action
// whose reload should show them. A test then opens the page, clicks or calls the model, waits for
// a message or for the busy state to end, and compares the page with the requests the server
// recorded. One test stands apart and checks the error sentences without a page.
constexpr const char* kIntegrationsDevice = "1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d";
const std::string kIntegrationsPath = "/api/native/v1/integrations";

// Builds the status reply. Google is fixed as connected but expired and Dropbox as connected
// without an email, so the parameters vary only Bunq and Mollie. An absent email or Bunq status is
// left out of the JSON rather than sent as null.
nlohmann::json status(bool bunqConnected, std::optional<std::string> bunqStatus, bool mollie) {
    auto oauth = [](bool connected, bool expired, std::optional<std::string> email) {
        nlohmann::json json{{"connected", connected}, {"tokenExpired", expired}, {"autoUpload", true}, {"folderTemplate", ""}};
        if (email) json["email"] = *email;
        return json;
    };
    nlohmann::json bunq{{"connected", bunqConnected}};
    if (bunqStatus) bunq["status"] = *bunqStatus;
    if (bunqConnected) bunq["userName"] = "J. de Vries";
    return {{"google", oauth(true, true, "jan@example.nl")},
            {"dropbox", oauth(true, false, std::nullopt)},
            {"bunq", bunq},
            {"miraboFolders", {{"zakelijk", ""}, {"prive", ""}, {"gemengd", ""}}},
            {"mollieConfigured", mollie},
            {"resendConfigured", false},
            {"postcodeConfigured", false},
            {"anthropicConfigured", false}};
}

TEST(IntegrationActionErrorMessage, OneTableForEveryAction) {
    using E = SyncAPIClient::APIError;
    // The generic parameter keeps each error's own type, because make_exception_ptr copies by
    // static type; a base-class parameter would slice it.
    auto text = [](auto error) { return integrationActionErrorMessage(std::make_exception_ptr(error)); };
    EXPECT_EQ(text(E::conflict("Deze sleutel is ongeldig.")), "Deze sleutel is ongeldig.");
    // An empty conflict sentence is passed through as it is, not replaced by the generic one.
    EXPECT_EQ(text(E::conflict("")), "");
    EXPECT_EQ(text(E::rateLimited(30)), kRateLimitedRetry);
    EXPECT_EQ(text(E::rateLimited(std::nullopt)), kRateLimitedRetry);
    EXPECT_EQ(text(E::unauthorized()), "Je sessie is verlopen. Log opnieuw in.");
    EXPECT_EQ(text(E::forbidden()), kGenericActionFailure);
    EXPECT_EQ(text(E::notFound()), kGenericActionFailure);
    EXPECT_EQ(text(E::httpError(500)), kGenericActionFailure);
    EXPECT_EQ(text(std::runtime_error("connection refused")), kGenericActionFailure);
    // The team page's variant differs only in the rate-limit sentence.
    EXPECT_EQ(actionErrorMessage(std::make_exception_ptr(E::rateLimited(5)), "Even wachten."), "Even wachten.");
}

// Holds everything a page needs and outlives it, since the page is a local of the test while its
// callbacks point back into the fixture.
class IntegrationsTest : public ui::test::ScreenTest {
protected:
    std::shared_ptr<InMemoryTokenStore> store = std::make_shared<InMemoryTokenStore>();
    std::shared_ptr<SyncAPIClient> apiClient;
    test::ManualTimers timers;
    test::ScriptedFileDialogs dialogs;
    // The random part of the name keeps test runs from sharing or deleting each other's files.
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("brevanto-integrations-" + makeUUID());
    // Read through a callback at the moment of asking, so a test can go offline while the page is
    // open.
    bool offline = false;
    bool bunqConnected = false;
    std::optional<std::string> bunqStatus = "error";
    bool mollie = false;
    std::vector<std::string> pages;
    int dropboxOpened = 0;

    // The tokens are saved before the client is built on the same store, so its first request
    // already finds a session.
    void SetUp() override {
        ScreenTest::SetUp();
        std::filesystem::create_directories(folder);
        const auto tokens = server.issueTokens("org-1", kIntegrationsDevice);
        store->save(TokenPair{tokens.accessToken, tokens.refreshToken, tokens.expiresIn});
        apiClient = std::make_shared<SyncAPIClient>(server.baseURL(), store, kIntegrationsDevice,
                                                    std::make_shared<CurlHTTPTransport>());
        server.route("GET", kIntegrationsPath, [this](const RecordedRequest&) {
            return StandInReply::json(200, status(bunqConnected, bunqStatus, mollie));
        });
    }
    void TearDown() override {
        // The error_code overload does not throw, so a folder that can't be removed fails no test.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        ScreenTest::TearDown();
    }
    // Returns the page once its first status has arrived and been drawn, so tests can look for
    // chips and buttons at once. The wait uses EXPECT because a fatal ASSERT can't be used in a
    // function that returns a value.
    std::unique_ptr<IntegrationsSettingsScreen> open() {
        IntegrationsEnvironment deps;
        deps.client = [client = apiClient] { return std::shared_ptr<const SyncAPIClient>(client); };
        deps.isOffline = [this] { return offline; };
        // Records the path and reports success at once; no browser is involved.
        deps.openWebSession = [this](const std::string& path, std::function<void(bool)> done) {
            pages.push_back(path);
            done(true);
        };
        deps.timers = timers.factory();
        auto page = std::make_unique<IntegrationsSettingsScreen>(new IntegrationsModel(std::move(deps)), dialogs,
                                                                 [this](QWidget*) { ++dropboxOpened; });
        page->resize(720, 1200);
        page->show();
        EXPECT_TRUE(waitUntil([&] { return page->model().status().has_value(); }));
        settle();
        return page;
    }
    // Declared last: it stops (a late request from a worker ends) before
    // the members its routes read go.
    StandInServer server;
};

TEST_F(IntegrationsTest, TheCardsShowTheChipsOfTheStatus) {
    auto page = open();
    EXPECT_EQ(page->chip("Google"), "Verlopen");
    EXPECT_EQ(page->chip("Dropbox"), "Verbonden");
    EXPECT_EQ(page->chip("Bunq"), "Fout");
    EXPECT_EQ(page->chip("Mollie"), "Niet geconfigureerd");
    ASSERT_NE(page->button("Opnieuw verbinden"), nullptr);
    grab(*page, "integrations");

    QTest::mouseClick(page->button("Opnieuw verbinden"), Qt::LeftButton);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], "/org/settings/integraties");
    // Back from the browser: the status is read again.
    const auto reads = server.count("GET", kIntegrationsPath);
    // Sent by hand, so the test doesn't depend on the desktop switching windows. The reads were
    // counted beforehand, and the wait is for one reply more than that.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(page->window(), &activate);
    ASSERT_TRUE(server.waitForReplies("GET", kIntegrationsPath, reads + 1));
    settle();
    QTest::mouseClick(page->button("Dropbox-instellingen"), Qt::LeftButton);
    EXPECT_EQ(dropboxOpened, 1);

    // A change that alters nothing shown keeps every card's widgets (and the
    // focus in the key field); going offline builds the cards that show it.
    QPointer<QAbstractButton> reconnect = page->button("Opnieuw verbinden");
    // A QPointer turns null when its widget is deleted. A raw pointer could match a new button
    // that happens to get the old address, and hide that the card was rebuilt.
    QPointer<QAbstractButton> dropboxLink = page->button("Dropbox-instellingen");
    page->bunqKeyField()->input()->setFocus();
    // Nothing in the status or the offline flag has changed here, so this is a notification
    // without any visible difference.
    emit page->model().changed();
    settle();
    EXPECT_EQ(page->button("Opnieuw verbinden"), reconnect.data());
    EXPECT_EQ(page->button("Dropbox-instellingen"), dropboxLink.data());
    offline = true;
    emit page->model().changed();
    settle();
    // The buttons are looked up again because going offline may have replaced the earlier ones.
    EXPECT_FALSE(page->button("Opnieuw verbinden")->isEnabled());
    EXPECT_TRUE(page->button("Dropbox-instellingen")->isEnabled());
    EXPECT_TRUE(page->bunqKeyField()->input()->hasFocus()) << "the Bunq card was built again around its field";
}

TEST_F(IntegrationsTest, ABunqKeyIsSentTrimmedAndEmptiedOnSuccess) {
    ScopedLogCapture log;
    auto page = open();
    auto* field = page->bunqKeyField();
    // One character short: 31 leave the button disabled, while 32 with blanks around them enable
    // it below.
    const std::string key31(31, 'k');
    QTest::keyClicks(field->input(), QString::fromStdString(key31));
    EXPECT_FALSE(page->button("Bunq verbinden")->isEnabled());
    field->setText(QString::fromStdString("  " + std::string(32, 'k') + "\t"));
    emit field->textChanged(field->text());
    ASSERT_TRUE(page->button("Bunq verbinden")->isEnabled());
    settle();

    // Both paths get an answer, so the test checks the key that is sent without fixing which of
    // the two addresses receives it.
    server.enqueue("POST", "/api/native/v1/integrations/bunq/connect", StandInReply::json(200, {{"userName", "J. de Vries"}}));
    server.route("POST", "/api/native/v1/integrations/bunq", [](const RecordedRequest&) {
        return StandInReply::json(200, {{"userName", "J. de Vries"}});
    });
    // Set before the click, so that a status read after the link already reports Bunq as
    // connected.
    bunqConnected = true;
    bunqStatus.reset();
    QTest::mouseClick(page->button("Bunq verbinden"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->model().infoMessage().has_value(); }));
    EXPECT_EQ(*page->model().infoMessage(), "Bunq gekoppeld: J. de Vries.");
    EXPECT_EQ(field->text(), "");
    // Starts false, so a key that was never sent fails too. It becomes true only for a POST body
    // that holds the 32 letters with no space directly before them.
    bool sentTrimmed = false;
    for (const auto& request : server.requests())
        if (request.method == "POST" && request.body.find(std::string(32, 'k')) != std::string::npos)
            sentTrimmed = request.body.find(" " + std::string(32, 'k')) == std::string::npos;
    EXPECT_TRUE(sentTrimmed);
    settle();
    EXPECT_EQ(page->chip("Bunq"), "Verbonden");
    // Fires the message's timer without waiting in real time; the count of 1 shows that exactly
    // one was pending.
    EXPECT_EQ(timers.fire(IntegrationsModel::kInfoDuration), 1);
    EXPECT_FALSE(page->model().infoMessage());
    // The capture began before the page opened, so it covers the typing, the request and the
    // reply.
    EXPECT_FALSE(log.contains(std::string(32, 'k')));
}

TEST_F(IntegrationsTest, BunqDisconnectReloadsAndAFailureSaysWhy) {
    bunqConnected = true;
    bunqStatus.reset();
    auto page = open();
    EXPECT_EQ(page->chip("Bunq"), "Verbonden");
    // The flag stays true during this refusal, so the card keeps its disconnect button for the
    // second try. The server's own word is not shown; a 429 has a fixed sentence.
    server.enqueue("DELETE", "/api/native/v1/integrations/bunq", StandInReply::json(429, {{"error", "rustig"}}));
    QTest::mouseClick(page->button("Ontkoppelen"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->model().errorMessage().has_value() && !page->model().isBusy(); }));
    EXPECT_EQ(*page->model().errorMessage(), kRateLimitedRetry);
    settle();

    server.enqueue("DELETE", "/api/native/v1/integrations/bunq", StandInReply::json(200, nlohmann::json::object()));
    bunqConnected = false;
    QTest::mouseClick(page->button("Ontkoppelen"), Qt::LeftButton);
    // Busy must already hold when the click returns; otherwise the next wait could pass before the
    // request had begun.
    EXPECT_TRUE(page->model().isBusy());
    ASSERT_TRUE(waitUntil([&] { return !page->model().isBusy(); }));
    settle();
    EXPECT_EQ(page->chip("Bunq"), "Niet verbonden");
    // The sentence of the refused first try must be gone after the second one succeeds.
    EXPECT_FALSE(page->model().errorMessage());
    EXPECT_FALSE(page->model().infoMessage());  // no confirmation for a disconnect
}

TEST_F(IntegrationsTest, ABlankMollieKeySendsNothingAndAFailureKeepsTheKey) {
    ScopedLogCapture log;
    auto page = open();
    // Counted after opening, so the page's own status read is not mistaken for a save.
    const auto before = server.requests().size();
    page->mollieKeyField()->setText("   ");
    page->model().saveMollieKey(page->mollieKeyField()->text());
    // A request that must not come can't be waited for, so the test gives it 100 ms to appear.
    letTimePass(std::chrono::milliseconds(100));
    EXPECT_EQ(server.requests().size(), before);

    // POST and PUT are both refused in the same way, so the outcome doesn't depend on which method
    // the save uses.
    server.route("POST", "/api/native/v1/integrations/keys", [](const RecordedRequest&) {
        return StandInReply::json(409, {{"error", "Deze sleutel is ongeldig."}});
    });
    server.route("PUT", "/api/native/v1/integrations/keys", [](const RecordedRequest&) {
        return StandInReply::json(409, {{"error", "Deze sleutel is ongeldig."}});
    });
    page->mollieKeyField()->setText("test_abc");
    emit page->mollieKeyField()->committed();
    ASSERT_TRUE(waitUntil([&] { return page->model().errorMessage().has_value() && !page->model().isBusy(); }));
    // Unlike a successful Bunq link, a refused save leaves the text in place for the user to
    // correct.
    EXPECT_EQ(page->mollieKeyField()->text(), "test_abc");
    EXPECT_EQ(*page->model().errorMessage(), "Deze sleutel is ongeldig.");
    EXPECT_FALSE(log.contains("test_abc"));
}

TEST_F(IntegrationsTest, AStatementGoesAsTextPlainAndAnOversizeFileIsRefusedUnread) {
    auto page = open();
    const auto sta = folder / "afschrift.sta";
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // the upload reads it.
    std::ofstream(sta) << ":20:STARTUMS\n:25:NL91ABNA0417164300\n:60F:C250301EUR1000,00\n";
    server.route("POST", "/api/native/v1/bank/import", [](const RecordedRequest&) {
        return StandInReply::json(200, {{"imported", 1500}, {"skipped", 2}});
    });
    // The answer must be queued before the click, which is what opens the dialog.
    dialogs.answers.push_back({QString::fromStdString(sta.string())});
    QTest::mouseClick(page->button("Bestand uploaden"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->model().infoMessage().has_value(); }));
    EXPECT_EQ(*page->model().infoMessage(), "1500 geïmporteerd, 2 overgeslagen.");
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].nameFilters.front(), "Bankafschriften (*.sta *.mt940 *.940 *.txt *.csv *.pdf)");
    // Copied out of the loop, so the part stays valid whatever becomes of the list of requests.
    std::optional<RecordedRequest::FormPart> part;
    for (const auto& request : server.requests())
        for (const auto& p : request.formParts)
            if (p.filename == "afschrift.sta") part = p;
    ASSERT_TRUE(part);
    EXPECT_EQ(part->contentType, "text/plain");

    // Above 25 MB: refused before a byte is read or sent.
    const auto big = folder / "groot.csv";
    std::ofstream(big).close();
    // Stretches an empty file to one byte past the limit, the smallest size to be refused, without
    // writing the content out.
    std::filesystem::resize_file(big, IntegrationsModel::kMaxStatementBytes + 1);
    const auto sent = server.requests().size();
    page->model().importStatement(big);
    ASSERT_TRUE(waitUntil([&] { return page->model().errorMessage().has_value(); }));
    EXPECT_EQ(*page->model().errorMessage(), kGenericActionFailure);
    EXPECT_EQ(server.requests().size(), sent);

    // A 415 without a JSON body.
    server.route("POST", "/api/native/v1/bank/import", [](const RecordedRequest&) {
        return StandInReply::text(415, "<html>nope</html>", "text/html");
    });
    page->model().importStatement(sta);
    // Waits for this exact sentence: the oversize refusal may still be showing, so waiting for
    // just any error could pass too early.
    ASSERT_TRUE(waitUntil([&] {
        return page->model().errorMessage() == std::optional<QString>("Het bankafschrift kon niet worden verwerkt.");
    }));

    offline = true;
    page->model().importStatement(sta);
    // Read without a wait, so the offline refusal has to be set before importStatement returns.
    EXPECT_EQ(*page->model().errorMessage(), "Importeren vereist een internetverbinding.");
}

}  // namespace
}  // namespace brevanto::testing
