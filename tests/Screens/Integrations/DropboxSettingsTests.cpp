// The Dropbox pane against the stand-in server on hand-fired timers: the
// connection badge, the sync-now run with scripted counters, one PATCH per
// folder section, an edit during a running save, and a confirmed disconnect
// that pops the pane off its stack.
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>

#include "APIClient/CurlHTTPTransport.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TokenStore.hpp"
#include "Screens/Integrations/DropboxSettingsScreen.hpp"
#include "Screens/Navigation/NavigationStack.hpp"
#include "Support/Clock.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/DropboxMigrationBanner.hpp"
#include "UI/InlineStatusBar.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/support/ScreenTest.hpp"
#include "support/ManualTimers.hpp"
#include "support/StandInServer.hpp"
#include "support/Waiting.hpp"

namespace brevanto::testing {
namespace {

using ReceiptFolder = DropboxSettingsModel::ReceiptFolder;
constexpr const char* kDropboxDevice = "0f1e2d3c-4b5a-4968-8776-655443322110";
const std::string kDropboxIntegrationsPath = "/api/native/v1/integrations";
const std::string kSync = "/api/native/v1/mirabo/sync";
const std::string kMiraboSettings = "/api/native/v1/mirabo/settings";

// Builds a full integrations reply in which only three Dropbox fields vary. The template
// "Facturen/{jaar}" and the receipt folders are fixed, and the tests type onto the end of those
// texts.
nlohmann::json status(bool connected, bool expired, bool autoUpload) {
    const nlohmann::json off{{"connected", false}, {"tokenExpired", false}, {"autoUpload", false}, {"folderTemplate", ""}};
    return {{"google", off},
            {"dropbox",
             {{"connected", connected}, {"tokenExpired", expired}, {"autoUpload", autoUpload},
              {"email", "kantoor@example.nl"}, {"folderTemplate", "Facturen/{jaar}"}}},
            {"bunq", {{"connected", false}}},
            {"miraboFolders", {{"zakelijk", "Bonnen/Zakelijk"}, {"prive", "Bonnen/Prive"}, {"gemengd", ""}}},
            {"mollieConfigured", false},
            {"resendConfigured", false},
            {"postcodeConfigured", false},
            {"anthropicConfigured", false}};
}

// The totals are running ones, so a test compares two replies to find what a single run did.
// "permanent" stays 0.
nlohmann::json counters(int pending, int done, int failed) {
    return {{"pending", pending}, {"done", done}, {"failed", failed}, {"permanent", 0}};
}

// Fixture for the Dropbox pane. The GET route and the model's lambdas read its flags at the moment
// they are called, so a test changes the server's answer by setting `connected` or `autoUpload`
// and letting the model load again.
class DropboxPaneTest : public ui::test::ScreenTest {
protected:
    std::shared_ptr<InMemoryTokenStore> store = std::make_shared<InMemoryTokenStore>();
    std::shared_ptr<SyncAPIClient> apiClient;
    test::ManualTimers timers;
    // The model gets only a pointer to this clock, so the clock has to live longer than the model.
    ManualClock clock{TimePoint{std::chrono::seconds(1742000000)}};
    bool offline = false;
    int syncs = 0;
    bool connected = true;
    bool autoUpload = false;

    void SetUp() override {
        ScreenTest::SetUp();
        // The tokens are stored before the client is built, and both use the same device id, so
        // the client has a token pair from its first request on.
        const auto tokens = server.issueTokens("org-1", kDropboxDevice);
        store->save(TokenPair{tokens.accessToken, tokens.refreshToken, tokens.expiresIn});
        apiClient = std::make_shared<SyncAPIClient>(server.baseURL(), store, kDropboxDevice,
                                                    std::make_shared<CurlHTTPTransport>());
        server.route("GET", kDropboxIntegrationsPath, [this](const RecordedRequest&) {
            return StandInReply::json(200, status(connected, false, autoUpload));
        });
    }
    DropboxSettingsModel* makeModel() {
        IntegrationsEnvironment deps;
        // The shared pointer is copied into the lambda, so the model's environment keeps the
        // client alive by itself. The other lambdas go through `this` and need the fixture.
        deps.client = [client = apiClient] { return std::shared_ptr<const SyncAPIClient>(client); };
        deps.syncNow = [this] { ++syncs; };
        deps.isOffline = [this] { return offline; };
        deps.timers = timers.factory();
        deps.clock = &clock;
        return new DropboxSettingsModel(std::move(deps));
    }
    // Returns the first visible message box, or null when none is open. The pane does not expose
    // its boxes, so the tests find them this way.
    static QMessageBox* openBox() {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
        return nullptr;
    }
    // The box must not be null. When no button has the title nothing is clicked, and the test then
    // fails at a later check, not here.
    static void press(QMessageBox* box, const QString& title) {
        for (QAbstractButton* button : box->buttons())
            if (button->text() == title) button->click();
    }
    // Declared last: it stops (a late request from a worker ends) before
    // the members its routes read go.
    StandInServer server;
};

// Needs no fixture, as the badge is worked out from a plain status value. The order matters: an
// expired token on an account that is not connected still reads "Niet verbonden".
TEST(DropboxBadge, NotConnectedThenExpiredThenConnected) {
    NativeIntegrationStatus::OAuth dropbox;
    dropbox.tokenExpired = true;
    EXPECT_EQ(DropboxSettingsModel::connectionBadge(dropbox).first, "Niet verbonden");
    dropbox.connected = true;
    EXPECT_EQ(DropboxSettingsModel::connectionBadge(dropbox), std::pair(QString("Verlopen"), ui::SemanticTone::warn));
    dropbox.tokenExpired = false;
    EXPECT_EQ(DropboxSettingsModel::connectionBadge(dropbox), std::pair(QString("Verbonden"), ui::SemanticTone::ok));
}

TEST_F(DropboxPaneTest, TheSyncRunFollowsTheCountersAndReportsTheResult) {
    // The POST reply is the starting point (done 10, failed 1, 4 pending). The poll's reply has
    // nothing pending, which ends the run.
    server.enqueue("POST", kSync, StandInReply::json(200, counters(4, 10, 1)));
    server.enqueue("GET", kSync, StandInReply::json(200, counters(0, 13, 2)));
    DropboxSettingsScreen pane(makeModel(), {});
    pane.resize(700, 1100);
    pane.show();
    ASSERT_TRUE(waitUntil([&] { return pane.model().status().has_value(); }));
    settle();
    // The banner shows while Dropbox is connected with the automatic copy off. It is hidden once
    // the connection is gone, and also when the copy is on.
    EXPECT_TRUE(pane.banner()->isVisibleTo(&pane));
    EXPECT_EQ(pane.templateField()->text(), "Facturen/{jaar}");
    grab(pane, "dropbox-pane");

    QTest::mouseClick(pane.syncButton(), Qt::LeftButton);
    // Checked right after the click with no wait: the button changes its text as the run starts,
    // not when the server answers.
    EXPECT_EQ(pane.syncButton()->text(), "Bezig met synchroniseren…");
    // The poll timer exists only after the POST reply has been handled, so firing is tried again
    // until one timer reports that it ran.
    ASSERT_TRUE(waitUntil([&] { return timers.fire(CloudFolderSync::kPollInterval) == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !pane.model().isSyncing(); }));
    // The message counts this run only: 13 - 10 = 3 done and 2 - 1 = 1 failed. One failure is
    // enough to make the whole result a failure.
    EXPECT_EQ(pane.statusBar()->state(), ui::InlineStatusBar::State::failure("3 gesynchroniseerd, 1 mislukt"));
    EXPECT_FALSE(pane.model().lastSyncedLabel());  // only a success records the time

    // Not connected: the run cannot start.
    connected = false;
    // The changed flag has no effect until the model asks the server again.
    pane.model().load();
    ASSERT_TRUE(waitUntil([&] { return !pane.model().isConnected(); }));
    EXPECT_FALSE(pane.syncButton()->isEnabled());
    EXPECT_FALSE(pane.banner()->isVisibleTo(&pane));
}

TEST_F(DropboxPaneTest, EachFolderSectionSendsOnePatchAndTheLastValueWins) {
    DropboxSettingsScreen pane(makeModel(), {});
    pane.resize(700, 1000);
    pane.show();
    ASSERT_TRUE(waitUntil([&] { return pane.model().foldersLoaded(); }));
    EXPECT_EQ(timers.fire(DropboxSettingsModel::kFolderDebounce), 0);  // loading is no edit

    server.route("PATCH", kDropboxIntegrationsPath, [](const RecordedRequest&) { return StandInReply::json(200, nlohmann::json::object()); });
    server.route("PATCH", kMiraboSettings, [](const RecordedRequest&) { return StandInReply::json(200, nlohmann::json::object()); });
    // Eight keystrokes in the template and one in a receipt folder make nine edits, but each
    // section keeps a single pending save, so two timers fire.
    QTest::keyClicks(pane.templateField()->lineEdit(), "/{maand}");
    QTest::keyClicks(pane.receiptField(ReceiptFolder::prive)->lineEdit(), "2");
    EXPECT_EQ(timers.fire(DropboxSettingsModel::kFolderDebounce), 2);  // one per section
    ASSERT_TRUE(server.waitForReplies("PATCH", kDropboxIntegrationsPath, 1));
    ASSERT_TRUE(server.waitForReplies("PATCH", kMiraboSettings, 1));
    EXPECT_EQ(server.requests("PATCH", kDropboxIntegrationsPath).at(0).json(),
              (nlohmann::json{{"dropboxFolderTemplate", "Facturen/{jaar}/{maand}"}}));
    // The receipt section sends its three names together although only one was edited, while the
    // template goes out alone to the other address.
    EXPECT_EQ(server.requests("PATCH", kMiraboSettings).at(0).json(),
              (nlohmann::json{{"miraboFolderZakelijk", "Bonnen/Zakelijk"},
                              {"miraboFolderPrive", "Bonnen/Prive2"},
                              {"miraboFolderGemengd", ""}}));
    ASSERT_TRUE(waitUntil([&] { return !pane.model().isSavingFolders(); }));
    // One sync request for each section that was saved.
    EXPECT_EQ(syncs, 2);

    // An edit while a save is under way: the running request is not cancelled,
    // and the newest text goes out after it.
    server.hold("PATCH", kDropboxIntegrationsPath);
    QTest::keyClicks(pane.templateField()->lineEdit(), "A");
    timers.fire(DropboxSettingsModel::kFolderDebounce);
    // Waits for the request and not the reply: the server is holding this one back, so a reply
    // would not come before the release. The count of 2 includes the earlier template save.
    ASSERT_TRUE(server.waitForRequests("PATCH", kDropboxIntegrationsPath, 2));
    QTest::keyClicks(pane.templateField()->lineEdit(), "B");
    // This save falls due while the first is still held. It must neither cancel that request nor
    // be lost.
    timers.fire(DropboxSettingsModel::kFolderDebounce);
    server.release("PATCH", kDropboxIntegrationsPath);
    // (The event loop runs meanwhile: the newest text goes out when the first reply is handled.)
    ASSERT_TRUE(waitUntil([&] {
        // A request is listed as soon as it arrives, so the size alone is not enough; a nonzero
        // replyStatus shows that the third one has been answered.
        const auto sent = server.requests("PATCH", kDropboxIntegrationsPath);
        return sent.size() == 3 && sent.back().replyStatus != 0;
    }));
    ASSERT_TRUE(waitUntil([&] { return !pane.model().isSavingFolders(); }));
    const auto sent = server.requests("PATCH", kDropboxIntegrationsPath);
    // The held request went out after "A" was typed. The last one carries the text as it stood
    // after "B", so it ends in "AB".
    EXPECT_EQ(sent.back().json()["dropboxFolderTemplate"], "Facturen/{jaar}/{maand}AB");
    EXPECT_FALSE(pane.model().errorMessage());

    // Offline: a due save sends nothing.
    offline = true;
    QTest::keyClicks(pane.templateField()->lineEdit(), "C");
    timers.fire(DropboxSettingsModel::kFolderDebounce);
    letTimePass(std::chrono::milliseconds(150));
    EXPECT_EQ(server.count("PATCH", kDropboxIntegrationsPath), 3u);
}

TEST_F(DropboxPaneTest, SwitchingTheCopyOffAsksFirstAndReloads) {
    // Set before the pane is built, so that the first load already reports the copy as on.
    autoUpload = true;
    DropboxSettingsScreen pane(makeModel(), {});
    pane.resize(700, 1000);
    pane.show();
    ASSERT_TRUE(waitUntil([&] { return pane.model().isAutoUploadOn(); }));
    settle();
    EXPECT_FALSE(pane.banner()->isVisibleTo(&pane));
    server.route("PATCH", kDropboxIntegrationsPath, [](const RecordedRequest&) { return StandInReply::json(200, nlohmann::json::object()); });
    QTest::mouseClick(pane.button("Synchronisatie uitzetten"), Qt::LeftButton);
    QMessageBox* box = openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Synchronisatie uitzetten?");
    // The PATCH route does not change the fixture, so the flag is flipped here, before confirming.
    // The reload after the save then reads off.
    autoUpload = false;
    press(box, "Ja, uitzetten");
    ASSERT_TRUE(waitUntil([&] { return !pane.model().isAutoUploadOn() && !pane.model().isDisablingSync(); }));
    // The value goes out as the text "false", not as a JSON boolean.
    EXPECT_EQ(server.requests("PATCH", kDropboxIntegrationsPath).at(0).json(), (nlohmann::json{{"dropboxAutoUpload", "false"}}));
    settle();
    // button() gives null when no button has that title. The settle before it lets the pane finish
    // rebuilding, so the old button is not found.
    EXPECT_EQ(pane.button("Synchronisatie uitzetten"), nullptr);
}

TEST_F(DropboxPaneTest, AConfirmedDisconnectPopsThePane) {
    // The root page counts as depth 1, so the pushed pane makes it 2 and a pop brings it back to
    // 1.
    auto* root = new QWidget;
    NavigationStack stack(root);
    stack.resize(700, 900);
    stack.show();
    // The pane gets its way out as a callback and looks up the stack from the widget it is given.
    // Outside a stack the lookup can give null, and then nothing is popped.
    auto* pane = new DropboxSettingsScreen(makeModel(), [](QWidget* from) {
        if (auto* s = NavigationStack::of(from)) s->pop();
    });
    stack.push(pane, "Dropbox");
    ASSERT_EQ(stack.depth(), 2);
    ASSERT_TRUE(waitUntil([&] { return pane->model().isConnected(); }));
    settle();

    QTest::mouseClick(pane->button("Dropbox ontkoppelen"), Qt::LeftButton);
    QMessageBox* box = openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Dropbox ontkoppelen?");
    press(box, "Annuleren");
    // Cancelling must send nothing, so a wrongly sent DELETE gets time to arrive before the count
    // of 0 is checked.
    letTimePass(std::chrono::milliseconds(100));
    EXPECT_EQ(server.count("DELETE", "/api/native/v1/integrations/oauth/dropbox"), 0u);
    EXPECT_EQ(stack.depth(), 2);

    server.enqueue("DELETE", "/api/native/v1/integrations/oauth/dropbox", StandInReply::text(500, ""));
    QTest::mouseClick(pane->button("Dropbox ontkoppelen"), Qt::LeftButton);
    press(openBox(), "Ontkoppelen");
    // A failed disconnect leaves the pane on the stack with a message, so the same button can be
    // used for another try.
    ASSERT_TRUE(waitUntil([&] { return pane->model().errorMessage().has_value(); }));
    EXPECT_EQ(*pane->model().errorMessage(), "Ontkoppelen is niet gelukt. Controleer je verbinding.");
    EXPECT_EQ(stack.depth(), 2);

    server.enqueue("DELETE", "/api/native/v1/integrations/oauth/dropbox", StandInReply::json(200, nlohmann::json::object()));
    QTest::mouseClick(pane->button("Dropbox ontkoppelen"), Qt::LeftButton);
    press(openBox(), "Ontkoppelen");
    // Only the stack is looked at from here on, because the pane may be destroyed once it has been
    // popped.
    ASSERT_TRUE(waitUntil([&] { return stack.depth() == 1; }));
}

}  // namespace
}  // namespace brevanto::testing
