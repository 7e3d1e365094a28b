// The notation and customer-portal panes: what their autosave sends, when it
// sends nothing, and the failure texts of each pane.
#include <QTest>

#include "Screens/Settings/KlantportaalSettings.hpp"
#include "Screens/Settings/NotationSettings.hpp"
#include "Screens/Settings/SettingsWidgets.hpp"
#include "SettingsFixture.hpp"
#include "UI/SettingsChoiceRows.hpp"

namespace brevanto::testing {
namespace {

using Field = NotationSettingsModel::Field;
using Switch = KlantportaalSettingsModel::Switch;
using json = nlohmann::json;

// A row with only an id. The columns the panes show stay null, so the panes fall back to their
// defaults, such as EUR and "nl"; tests fill in just the columns they are about.
OrgSettingsRecord settingsRow() {
    OrgSettingsRecord row;
    row.id = "settings-1";
    return row;
}

class AutosavePanesTest : public SettingsTest {
protected:
    // Shared by notation() and portal(). Each call puts a new window here and destroys the
    // previous one, so a screen reference from an earlier call must not be used afterwards.
    std::unique_ptr<SettingsRootView> shown;

    NotationSettingsScreen& notation() {
        shown = window(SettingsPane::notatie);
        shown->show();
        auto* screen = dynamic_cast<NotationSettingsScreen*>(shown->detailRoot());
        EXPECT_NE(screen, nullptr);
        return *screen;
    }
    KlantportaalSettingsScreen& portal() {
        shown = window(SettingsPane::klantportaal);
        shown->show();
        auto* screen = dynamic_cast<KlantportaalSettingsScreen*>(shown->detailRoot());
        EXPECT_NE(screen, nullptr);
        return *screen;
    }
    // The count is the total for the test so far, not the number since the last call: a second
    // save waits for 2. A reply sent by the server is not yet a reply handled by the client, hence
    // the second wait until neither autosave is saving.
    bool patchesAnswered(std::size_t count) {
        return server.waitForReplies("PATCH", kOrgSettingsPath, count) && waitUntil([&] {
                   return !shown->notationAutosave().isSaving() && !shown->portalAutosave().isSaving();
               });
    }
};

// Right after onboarding the settings row comes with the first sync: until
// it is there the pane says so and takes no pick (one would never be saved).
TEST_F(AutosavePanesTest, NotationWaitsForTheSettingsRowBeforeItTakesAPick) {
    auto& screen = notation();
    EXPECT_FALSE(screen.model().isLoaded());
    EXPECT_TRUE(screen.model().isDisabled());
    EXPECT_TRUE(screen.waitingNote()->isVisibleTo(&screen));
    // A change made while the model is disabled is dropped: the value stays EUR and no save is
    // scheduled.
    screen.model().set(Field::currency, "USD");
    EXPECT_EQ(screen.model().values().get(Field::currency), "EUR");
    // fireAll() returns how many timers it fired, so 0 shows that no autosave was waiting.
    EXPECT_EQ(timers.fireAll(), 0);
    EXPECT_EQ(server.count("PATCH", kOrgSettingsPath), 0u);

    screen.model().deliver(settingsRow());
    EXPECT_FALSE(screen.model().isDisabled());
    EXPECT_FALSE(screen.waitingNote()->isVisibleTo(&screen));
    screen.picker(Field::currency)->pick(1);  // USD
    EXPECT_EQ(timers.fireAll(), 1);
    ASSERT_TRUE(patchesAnswered(1));
    EXPECT_EQ(server.requests("PATCH", kOrgSettingsPath).front().json(), json({{"currency", "USD"}}));
}

// A sync has ended and brought no settings row: the server has none. The pane
// says so instead of waiting for ever, and a pick is saved against the defaults.
TEST_F(AutosavePanesTest, NotationSaysWhenTheServerHasNoSettingsAndTakesTheDefaults) {
    // The status is set before the window is built, so the pane opens with a sync still running.
    shownSyncStatus = SyncDisplayStatus::syncing();
    {
        auto& waiting = notation();
        EXPECT_TRUE(waiting.model().isDisabled());
        EXPECT_EQ(waiting.waitingNote()->text(), NotationSettingsModel::kWaitingMessage);
    }
    // This status carries a moment, 24 * 365 * 57 = 499,320 hours past the zero of TimePoint, and
    // so tells of a sync that has ended.
    shownSyncStatus = SyncDisplayStatus::synced(TimePoint{} + std::chrono::hours(24 * 365 * 57));
    // Opens a new window and destroys the one above, which is why the earlier reference was kept
    // in its own block.
    auto& screen = notation();
    EXPECT_FALSE(screen.model().isLoaded());
    EXPECT_TRUE(screen.model().serverHasNoRow());
    EXPECT_FALSE(screen.model().isDisabled());
    // The note stays visible although the pane now takes picks; only its text has changed.
    EXPECT_TRUE(screen.waitingNote()->isVisibleTo(&screen));
    EXPECT_EQ(screen.waitingNote()->text(), NotationSettingsModel::kNoServerRowMessage);
    EXPECT_EQ(screen.picker(Field::currency)->selection().toString(), "EUR");
    shown->resize(760, 560);
    ui::test::ScreenTest::grab(*shown, "settings-notation-no-server-settings");
    screen.picker(Field::currency)->pick(1);  // USD
    EXPECT_EQ(timers.fireAll(), 1);
    ASSERT_TRUE(patchesAnswered(1));
    EXPECT_EQ(server.requests("PATCH", kOrgSettingsPath).front().json(), json({{"currency", "USD"}}));
}

// The body is the difference between the shown values and the last delivered row. The stored
// "en-gb" is left out because it did not change.
TEST_F(AutosavePanesTest, NotationSendsOnePatchWithOnlyTheChangedKeys) {
    auto& screen = notation();
    auto row = settingsRow();
    row.dateFormat = "en-gb";
    screen.model().deliver(row);
    EXPECT_EQ(screen.picker(Field::dateFormat)->selection().toString(), "en-gb");
    EXPECT_EQ(screen.picker(Field::currency)->selection().toString(), "EUR");  // null column: the default

    screen.picker(Field::currency)->pick(1);  // USD
    screen.picker(Field::timezone)->pick(6);  // UTC
    // Two picks within the wait leave one timer, so both keys travel in a single PATCH.
    EXPECT_EQ(timers.fireAll(), 1);
    ASSERT_TRUE(patchesAnswered(1));
    EXPECT_EQ(patches(), (std::vector<json>{{{"currency", "USD"}, {"timezone", "UTC"}}}));
    // A successful save asks for one sync, whatever the number of keys in it.
    EXPECT_EQ(syncRequests, 1);
    EXPECT_EQ(shown->notationAutosave().indicator(), AutosaveController::Indicator::saved);
    // value(0) gives a null pointer for an empty list where indexing would be out of range, so a
    // missing indicator ends in the assertion below.
    auto* indicator = qobject_cast<AutosaveIndicator*>(shown->toolbarItems().value(0));
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->shown(), AutosaveController::Indicator::saved);

    // The local row has not caught up yet: the next change sends the earlier keys again.
    screen.picker(Field::dateFormat)->pick(3);
    timers.fireAll();
    ASSERT_TRUE(patchesAnswered(2));
    // A successful PATCH does not move the baseline; only a delivered row does. Currency and
    // timezone therefore still differ from the row and are sent again beside dateFormat.
    EXPECT_EQ(patches().back(), (json{{"dateFormat", "iso"}, {"currency", "USD"}, {"timezone", "UTC"}}));
}

TEST_F(AutosavePanesTest, NotationSendsNothingWithoutADifference) {
    auto& screen = notation();
    // Before any row: the pick is replaced by the stored values and never sent.
    screen.picker(Field::currency)->pick(2);
    timers.fireAll();
    auto row = settingsRow();
    row.currency = "CHF";
    row.timezone = "UTC";
    screen.model().deliver(row);
    EXPECT_EQ(screen.picker(Field::currency)->selection().toString(), "CHF");
    timers.fireAll();  // the first row itself
    // A pick and the stored value again within the wait; the default against a null column.
    screen.picker(Field::currency)->pick(0);
    // The comparison is made when the wait ends, not at each pick: CHF to the first choice and
    // back to CHF leaves no difference.
    screen.picker(Field::currency)->pick(3);
    // A null column counts as its default, so choosing that default is no change either.
    screen.picker(Field::numberFormat)->pick(0);
    timers.fireAll();
    letTimePass();
    EXPECT_TRUE(patches().empty());
}

TEST_F(AutosavePanesTest, NotationLaterRowMovesOnlyTheBaselineAndOfflineSkipsTheSave) {
    auto& screen = notation();
    screen.model().deliver(settingsRow());
    auto later = settingsRow();
    later.dateFormat = "iso";  // changed on another device
    screen.model().deliver(later);
    // The pane keeps showing "nl" while the baseline becomes "iso", so a row from another device
    // does not overwrite what is on screen.
    EXPECT_EQ(screen.picker(Field::dateFormat)->selection().toString(), "nl");

    screen.picker(Field::currency)->pick(1);
    // The connection is looked at when the timer fires. The skipped save is not repeated by
    // itself; the next edit compares everything again and takes it along.
    offline = true;  // the connection drops during the wait
    timers.fireAll();
    letTimePass();
    EXPECT_TRUE(patches().empty());
    offline = false;
    screen.picker(Field::defaultLanguage)->pick(1);
    timers.fireAll();
    ASSERT_TRUE(patchesAnswered(1));
    // Three keys after two picks: dateFormat is here because the shown "nl" now differs from the
    // later row's "iso", and currency because its save was skipped offline.
    EXPECT_EQ(patches(), (std::vector<json>{{{"defaultLanguage", "en"}, {"dateFormat", "nl"}, {"currency", "USD"}}}));
}

TEST_F(AutosavePanesTest, ASaveDueAfterThePaneClosedStillRuns) {
    auto& screen = notation();
    screen.model().deliver(settingsRow());
    screen.picker(Field::currency)->pick(2);
    // The autosave belongs to the window and not to the pane, so the pending save outlives the
    // screen. From here on only shown may be used, which is what patchesAnswered() reads.
    shown->select(SettingsPane::over);  // the pane is gone
    timers.fireAll();
    ASSERT_TRUE(patchesAnswered(1));
    EXPECT_EQ(patches(), (std::vector<json>{{{"currency", "GBP"}}}));
}

TEST_F(AutosavePanesTest, PortalSwitchesSaveTheirDifferences) {
    auto& screen = portal();
    auto row = settingsRow();
    row.portalShowLogo = false;  // stored off; the other two are null and show on
    screen.model().deliver(row);
    EXPECT_FALSE(screen.toggle(Switch::showLogo)->isOn());
    EXPECT_TRUE(screen.toggle(Switch::showOrgName)->isOn());
    timers.fireAll();  // nothing was due

    // Off and on again: nothing. Two switches within the wait: one PATCH with both.
    screen.toggle(Switch::linkEnabled)->toggle()->click();
    // The second click brings the switch back to its stored state, so the comparison at the end of
    // the wait finds nothing to send.
    screen.toggle(Switch::linkEnabled)->toggle()->click();
    timers.fireAll();
    letTimePass();
    EXPECT_TRUE(patches().empty());
    screen.toggle(Switch::showLogo)->toggle()->click();
    screen.toggle(Switch::showOrgName)->toggle()->click();
    ASSERT_EQ(timers.fireAll(), 1);
    ASSERT_TRUE(patchesAnswered(1));
    // The logo was stored off and goes on; the organisation name was null, which shows as on, and
    // goes off. The link switch is back where it began and is left out.
    EXPECT_EQ(patches(), (std::vector<json>{{{"portalShowLogo", true}, {"portalShowOrgName", false}}}));
    EXPECT_EQ(syncRequests, 1);
}

// All closing slashes of the base are dropped before the path is added, so "brevanto//" still
// gives one slash.
TEST_F(AutosavePanesTest, PortalAddressIsJoinedWithOneSlashAndCopied) {
    EXPECT_EQ(KlantportaalSettingsModel::portalLoginURL("https://app.example.nl"),
              "https://app.example.nl/portaal/login");
    EXPECT_EQ(KlantportaalSettingsModel::portalLoginURL("https://app.example.nl/"),
              "https://app.example.nl/portaal/login");
    EXPECT_EQ(KlantportaalSettingsModel::portalLoginURL("https://example.nl:8443/brevanto//"),
              "https://example.nl:8443/brevanto/portaal/login");

    auto& screen = portal();
    screen.copyButton()->button()->click();
    EXPECT_EQ(clipboard.text(), QString::fromStdString(server.baseURL() + "/portaal/login"));
    EXPECT_TRUE(screen.copyButton()->copied());
    // Each copy starts its own timer and the second does not cancel the first, hence two timers
    // fired below.
    screen.copyButton()->button()->click();  // a second copy within 2 s
    EXPECT_EQ(timers.fireAll(), 2);          // the first copy's timer ends the confirmation
    EXPECT_FALSE(screen.copyButton()->copied());
    EXPECT_EQ(screen.copyButton()->button()->text(), "Kopieer");

    // Shortened in the middle when narrow; copying the label copies the whole address.
    clipboard.setText(QString());
    // At 130 pixels the address cannot fit, which forces the shortened form with the ellipsis
    // character U+2026.
    screen.address()->resize(130, screen.address()->height());
    EXPECT_TRUE(screen.address()->shownText().contains(QChar(0x2026)));
    EXPECT_TRUE(screen.address()->shownText().endsWith("login"));
    // shownText() is the shortened form and text() the whole address; the copy key has to use the
    // latter.
    QTest::keySequence(screen.address(), QKeySequence::Copy);
    EXPECT_EQ(clipboard.text(), screen.address()->text());
}

// One reply is put through both panes. The expected texts differ only for 429, where the portal
// pane shows its general message.
struct FailureCase {
    const char* name;
    StandInReply reply;
    const char* notationText;
    const char* portalText;
};

TEST_F(AutosavePanesTest, FailuresShowEachPanesText) {
    const char* general = "Opslaan is niet gelukt. Controleer je verbinding.";
    // The status and body are those of a success, so only the dropped connection can cause the
    // failure.
    StandInReply broken = StandInReply::json(200, orgSettingsReply());
    broken.dropConnection = true;
    // The first case has markup in the server's message to show that the text is passed on
    // unchanged.
    const FailureCase cases[] = {
        {"409 with error", StandInReply::json(409, {{"error", "Valuta <b>geblokkeerd</b>"}}),
         "Valuta <b>geblokkeerd</b>", "Valuta <b>geblokkeerd</b>"},
        {"409 without error", StandInReply::json(409, json::object()), "De actie kon niet worden uitgevoerd.",
         "De actie kon niet worden uitgevoerd."},
        {"429", StandInReply::json(429, json::object()), "Te veel verzoeken. Probeer het over even opnieuw.", general},
        {"500", StandInReply::json(500, json::object()), general, general},
        {"transport", broken, general, general},
    };
    for (const auto& failure : cases) {
        SCOPED_TRACE(failure.name);
        server.clearRequests();
        {
            // A new window for every case: an error left over from the previous case would end the
            // wait below at once.
            auto& screen = notation();
            screen.model().deliver(settingsRow());
            server.enqueue("PATCH", kOrgSettingsPath, failure.reply);
            screen.picker(Field::currency)->pick(1);
            timers.fireAll();
            ASSERT_TRUE(waitUntil([&] { return screen.shownError().has_value(); }));
            EXPECT_EQ(screen.shownError(), QString::fromUtf8(failure.notationText));
            EXPECT_EQ(screen.picker(Field::currency)->selection().toString(), "USD");  // not reverted
        }
        {
            auto& screen = portal();
            screen.model().deliver(settingsRow());
            server.enqueue("PATCH", kOrgSettingsPath, failure.reply);
            // The null column shows as on, so one click is a real difference and starts a save.
            screen.toggle(Switch::showLogo)->toggle()->click();
            timers.fireAll();
            ASSERT_TRUE(waitUntil([&] { return screen.shownError().has_value(); }));
            EXPECT_EQ(screen.shownError(), QString::fromUtf8(failure.portalText));
        }
    }
    // None of the ten failed saves, five cases in two panes, may have asked for a sync.
    EXPECT_EQ(syncRequests, 0);

    // A failure shown when the connection drops stays, under the offline warning.
    auto& screen = portal();
    screen.model().deliver(settingsRow());
    server.enqueue("PATCH", kOrgSettingsPath, StandInReply::json(409, {{"error", "Portaal is uitgeschakeld"}}));
    screen.toggle(Switch::showLogo)->toggle()->click();
    timers.fireAll();
    ASSERT_TRUE(waitUntil([&] { return screen.shownError().has_value(); }));
    // Changing the flag alone tells the open pane nothing; it takes the new status over with the
    // next edit.
    offline = true;
    screen.toggle(Switch::showOrgName)->toggle()->click();  // the pane hears of the status with the edit
    EXPECT_TRUE(screen.showsOfflineAlert());
    EXPECT_EQ(screen.shownError(), "Portaal is uitgeschakeld");
    grab(*shown, "settings-portal-failed-offline");
}

TEST_F(AutosavePanesTest, OfflinePanesAreDisabledWithTheirAlert) {
    offline = true;
    auto& screen = notation();
    // With the row delivered, a missing row can no longer be the reason that the model is
    // disabled; only the lost connection is left.
    screen.model().deliver(settingsRow());
    screen.resize(700, 560);
    EXPECT_TRUE(screen.showsOfflineAlert());
    EXPECT_TRUE(screen.model().isDisabled());
    grab(*shown, "settings-notation-offline");
    // Set before portal() opens its window, so the new pane starts online.
    offline = false;
    auto& switches = portal();
    switches.model().deliver(settingsRow());
    EXPECT_FALSE(switches.showsOfflineAlert());
    grab(*shown, "settings-portal");
    shown->resize(560, 560);
    grab(*shown, "settings-portal-narrow");
}

}  // namespace
}  // namespace brevanto::testing
