// The cloud folder on the inbox: the sync-now run followed every 2 s for at
// most 30 reads on hand-fired timers, its result texts, the banner, and a
// disconnect that happens only after the user confirmed.
#include <QApplication>
#include <QMessageBox>

#include "Screens/Inbox/MiraboScreen.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/DropboxMigrationBanner.hpp"
#include "UI/InlineStatusBar.hpp"
#include "UI/support/ScriptedFileDialogs.hpp"
#include "InboxFixture.hpp"

namespace brevanto::testing {
namespace {

using Bar = CloudFolderSync::Bar;
// One path serves both halves of a run: a POST starts it, a GET reads its progress. The tests
// therefore count the two methods apart.
const std::string kSync = "/api/native/v1/mirabo/sync";
const std::string kCloudIntegrationsPath = "/api/native/v1/integrations";

// Body of a sync answer, for the POST and the GET alike. `permanent` stays 0, so only the first
// three counters shape the results here.
nlohmann::json counters(int pending, int done, int failed) {
    return {{"pending", pending}, {"done", done}, {"failed", failed}, {"permanent", 0}};
}

// Only the Dropbox connection varies. The banner depends on the pair: connected without auto
// upload shows it, connected with auto upload does not.
nlohmann::json integrations(bool connected, bool autoUpload) {
    const nlohmann::json off{{"connected", false}, {"tokenExpired", false}, {"autoUpload", false}, {"folderTemplate", ""}};
    // A copy, so the changes below leave `google` disconnected.
    nlohmann::json dropbox = off;
    dropbox["connected"] = connected;
    dropbox["autoUpload"] = autoUpload;
    dropbox["email"] = "kantoor@example.nl";
    return {{"google", off},
            {"dropbox", dropbox},
            {"bunq", {{"connected", false}}},
            {"miraboFolders", {{"zakelijk", ""}, {"prive", ""}, {"gemengd", ""}}},
            {"mollieConfigured", false},
            {"resendConfigured", false},
            {"postcodeConfigured", false},
            {"anthropicConfigured", false}};
}

// Calls `resultBar` directly, without server or timers: the counters at the start and the end of a
// run are all it needs.
TEST(CloudFolderResult, TextsFromTheCounters) {
    struct Case {
        CloudSyncStatus start, end;
        Bar bar;
    };
    // The texts count differences, not totals: from {3, 10, 1, 0} to {0, 12, 2, 0} is 12 - 10 = 2
    // synced and 2 - 1 = 1 failed. In the fifth case both counters drop, and the expected text is
    // the one for nothing new, not a negative number.
    const std::vector<Case> cases{
        {{0, 10, 0, 0}, {0, 10, 0, 0}, {Bar::Case::success, "Alles is al gesynchroniseerd"}},
        {{3, 10, 0, 0}, {0, 13, 0, 0}, {Bar::Case::success, "3 bestanden gesynchroniseerd"}},
        {{3, 10, 1, 0}, {0, 12, 2, 0}, {Bar::Case::failure, "2 gesynchroniseerd, 1 mislukt"}},
        {{3, 10, 1, 0}, {0, 10, 3, 0}, {Bar::Case::failure, "Synchroniseren mislukt (2 fouten)"}},
        {{3, 10, 5, 0}, {0, 8, 1, 0}, {Bar::Case::success, "Alles is al gesynchroniseerd"}},
        // The reads ran out with work still pending.
        {{5, 10, 0, 0}, {5, 10, 0, 0}, {Bar::Case::success, "De synchronisatie loopt nog op de achtergrond."}},
        {{5, 10, 0, 0}, {2, 13, 0, 0},
         {Bar::Case::success, "3 bestanden gesynchroniseerd. De synchronisatie loopt nog op de achtergrond."}},
    };
    // The message is printed on a mismatch because the cases have no names of their own.
    for (const auto& c : cases) EXPECT_EQ(CloudFolderSync::resultBar(c.start, c.end), c.bar) << c.bar.message.toStdString();
}

using CloudFolderSyncTest = InboxTest;

// The POST answer is the baseline and the last read is the end: done goes from 10 to 13 and failed
// from 1 to 2, which gives "3 gesynchroniseerd, 1 mislukt". The second read has nothing pending,
// so it ends the run.
TEST_F(CloudFolderSyncTest, ARunIsFollowedEveryTwoSecondsUntilNothingIsPending) {
    server.enqueue("POST", kSync, StandInReply::json(200, counters(4, 10, 1)));
    server.enqueue("GET", kSync, StandInReply::json(200, counters(2, 12, 1)));
    server.enqueue("GET", kSync, StandInReply::json(200, counters(0, 13, 2)));
    server.route("GET", kCloudIntegrationsPath, [](const RecordedRequest&) { return StandInReply::json(200, integrations(true, true)); });
    CloudFolderSync sync(clientSource(), webSessions(), timers.factory());
    sync.syncNow();
    EXPECT_EQ(sync.bar(), (Bar{Bar::Case::loading, "Bezig met synchroniseren…"}));
    sync.syncNow();  // guarded while it runs
    for (int read = 1; read <= 2; ++read) {
        // The next timer may not be set yet when the loop comes round, so `fire` is tried until it
        // reports one fired timer.
        ASSERT_TRUE(waitUntil([&] { return timers.fire(CloudFolderSync::kPollInterval) == 1; })) << read;
        ASSERT_TRUE(server.waitForReplies("GET", kSync, std::size_t(read)));
    }
    ASSERT_TRUE(waitUntil([&] { return !sync.isSyncing(); }));
    EXPECT_EQ(sync.bar(), (Bar{Bar::Case::failure, "3 gesynchroniseerd, 1 mislukt"}));
    // Two calls to `syncNow` but one POST: the second call started nothing.
    EXPECT_EQ(server.count("POST", kSync), 1u);
    EXPECT_EQ(server.count("GET", kSync), 2u);
    // The connection is read again after the run.
    ASSERT_TRUE(waitUntil([&] { return sync.dropboxStatus().has_value(); }));
    // Checked only after the status has arrived, since a missing banner before that would say
    // nothing about auto upload.
    EXPECT_FALSE(sync.showsMigrationBanner());
}

// Three runs on one object: one that reaches the limit, one with a failing read and one refused at
// the start. Each must leave it ready for the next.
TEST_F(CloudFolderSyncTest, ThirtyReadsAtMostAndAFailedReadEndsTheRun) {
    server.enqueue("POST", kSync, StandInReply::json(200, counters(9, 0, 0)));
    // Work stays pending in every answer, so only the limit on reads can end this run.
    server.route("GET", kSync, [](const RecordedRequest&) { return StandInReply::json(200, counters(9, 0, 0)); });
    CloudFolderSync sync(clientSource(), webSessions(), timers.factory());
    sync.syncNow();
    for (int read = 1; read <= CloudFolderSync::kMaxPolls; ++read) {
        ASSERT_TRUE(waitUntil([&] { return timers.fire(CloudFolderSync::kPollInterval) == 1; })) << read;
        ASSERT_TRUE(server.waitForReplies("GET", kSync, std::size_t(read)));
    }
    ASSERT_TRUE(waitUntil([&] { return !sync.isSyncing(); }));
    // A literal 30 next to the loop on `kMaxPolls`, so a changed constant makes the test fail.
    EXPECT_EQ(sync.pollCount(), 30);
    EXPECT_EQ(server.count("GET", kSync), 30u);
    // No timer may be left behind once the run has ended.
    EXPECT_EQ(timers.fire(CloudFolderSync::kPollInterval), 0);
    // Nothing was done or failed since the start (0 - 0), so the text has no file count in front.
    EXPECT_EQ(sync.bar().message, "De synchronisatie loopt nog op de achtergrond.");

    // A failing read on the fifth poll.
    server.clearRequests();
    int reads = 0;
    server.route("GET", kSync, [&reads](const RecordedRequest&) {
        // Reads one to four keep 3 pending and so keep the run going; the fifth answers 500.
        return ++reads == 5 ? StandInReply::text(500, "") : StandInReply::json(200, counters(3, 0, 0));
    });
    server.enqueue("POST", kSync, StandInReply::json(200, counters(3, 0, 0)));
    sync.syncNow();
    for (int read = 1; read <= 5; ++read) {
        ASSERT_TRUE(waitUntil([&] { return timers.fire(CloudFolderSync::kPollInterval) == 1; })) << read;
        ASSERT_TRUE(server.waitForReplies("GET", kSync, std::size_t(read)));
    }
    ASSERT_TRUE(waitUntil([&] { return !sync.isSyncing(); }));
    // One failed read is enough to end the run, with a text about the connection instead of
    // counters.
    EXPECT_EQ(sync.bar(), (Bar{Bar::Case::failure, "Synchroniseren mislukt. Controleer je verbinding."}));

    // Here the POST itself is refused, so no reads follow. The bar shows its own text, not the
    // server's "rustig".
    server.enqueue("POST", kSync, StandInReply::json(429, {{"error", "rustig"}}).withHeader("Retry-After", "30"));
    sync.syncNow();
    ASSERT_TRUE(waitUntil([&] { return !sync.isSyncing(); }));
    EXPECT_EQ(sync.bar().message, "Te veel verzoeken achter elkaar. Wacht even en probeer opnieuw.");
}

TEST_F(CloudFolderSyncTest, TheBannerDisconnectsOnlyAfterConfirming) {
    bool connected = true;
    // `connected` is captured by reference, so changing it below changes what the next status read
    // answers.
    server.route("GET", kCloudIntegrationsPath, [&connected](const RecordedRequest&) {
        return StandInReply::json(200, integrations(connected, false));
    });
    test::ScriptedFileDialogs dialogs;
    MiraboScreen screen(new MiraboScreenModel(inboxEnvironment(), MiraboRepository::InboxFilter::alle), dialogs, {});
    screen.resize(900, 500);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.model().cloud().showsMigrationBanner(); }));
    settle();
    EXPECT_TRUE(screen.banner()->isVisibleTo(&screen));
    grab(screen, "inbox-dropbox-banner");

    // Finds the open message box among the top-level windows, or null. The visibility check passes
    // over a box that was closed but still exists.
    auto confirmation = [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
        // The cast gives both returns the same type, which a lambda without a declared return type
        // requires.
        return static_cast<QMessageBox*>(nullptr);
    };
    // The click has to return while the box is still open; a box that blocked in its own event
    // loop would hang the test here.
    QTest::mouseClick(screen.banner()->disconnectButton(), Qt::LeftButton);
    QMessageBox* box = confirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Dropbox ontkoppelen?");
    for (QAbstractButton* button : box->buttons())
        if (button->text() == "Annuleren") button->click();
    // A wrongly sent DELETE would arrive a little later, so some time passes before the count of
    // zero means anything.
    letTimePass(std::chrono::milliseconds(100));
    EXPECT_EQ(server.count("DELETE", "/api/native/v1/integrations/oauth/dropbox"), 0u);

    server.enqueue("DELETE", "/api/native/v1/integrations/oauth/dropbox", StandInReply::json(200, nlohmann::json::object()));
    QTest::mouseClick(screen.banner()->disconnectButton(), Qt::LeftButton);
    box = confirmation();
    ASSERT_NE(box, nullptr);
    // Switched before the confirmation, so a status read that follows the DELETE already finds
    // Dropbox disconnected.
    connected = false;
    for (QAbstractButton* button : box->buttons())
        if (button->text() == "Ontkoppelen") button->click();
    ASSERT_TRUE(server.waitForReplies("DELETE", "/api/native/v1/integrations/oauth/dropbox", 1));
    // The model changes first; `settle` then lets the widgets catch up before the banner itself is
    // checked.
    ASSERT_TRUE(waitUntil([&] { return !screen.model().cloud().showsMigrationBanner(); }));
    settle();
    EXPECT_FALSE(screen.banner()->isVisibleTo(&screen));

    // "Inschakelen": the web page, and a fresh read when the window is active again.
    connected = true;
    screen.model().cloud().loadStatus();
    ASSERT_TRUE(waitUntil([&] { return screen.model().cloud().showsMigrationBanner(); }));
    // Taken as a baseline, so the waits below ask for one and then two further reads, however many
    // came before.
    const auto reads = server.count("GET", kCloudIntegrationsPath);
    screen.model().cloud().enableAutoUpload();
    ASSERT_EQ(openedPages.size(), 1u);
    EXPECT_EQ(openedPages[0], "/org/settings/integraties/dropbox");
    // The fixture's web session reports success before it returns, so enabling is already over
    // here.
    EXPECT_FALSE(screen.model().cloud().isEnabling());
    ASSERT_TRUE(server.waitForReplies("GET", kCloudIntegrationsPath, reads + 1));
    QEvent activate(QEvent::WindowActivate);
    // Sent by hand, so the test does not depend on the desktop really giving the window focus.
    QCoreApplication::sendEvent(screen.window(), &activate);
    ASSERT_TRUE(server.waitForReplies("GET", kCloudIntegrationsPath, reads + 2));
}

}  // namespace
}  // namespace brevanto::testing
