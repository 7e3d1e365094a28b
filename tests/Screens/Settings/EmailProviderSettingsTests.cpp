// The e-mail delivery pane against the stand-in server: the fields follow the
// first local row, and each debounced save sends only what changed, with
// "Geen" and an empty reply-to as null, a valid reply-to trimmed and an
// invalid one left out while the other changes still go.
#include <gtest/gtest.h>

#include "Screens/Settings/EmailProviderSettings.hpp"
#include "SettingsFixture.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsFieldRow.hpp"

namespace brevanto::testing {
namespace {

using Choice = EmailProviderSettingsModel::Choice;
using Model = EmailProviderSettingsModel;
using json = nlohmann::json;

// The baseline the tests start from. The invoice style is left unset on purpose of the default
// check, and each other setting has a value that a test can change or clear.
OrgSettingsRecord row() {
    OrgSettingsRecord made;
    made.id = "settings-1";
    made.emailProvider = "gmail";
    made.emailProviderFallback = "resend";
    made.replyToEmail = "facturen@studio.nl";
    made.idealEnabledDefault = true;
    return made;
}

class EmailProviderTest : public SettingsTest {
protected:
    SettingsEnvironment env;
    std::unique_ptr<AutosaveController> autosave;
    std::unique_ptr<EmailProviderSettingsScreen> screen;

    void SetUp() override {
        SettingsTest::SetUp();
        server.route("GET", kOrgSettingsPath, [](const RecordedRequest&) {
            json reply = orgSettingsReply();
            // open() waits for this flag to reach the model; without it each test that uses open()
            // would fail there.
            reply["googleConnected"] = true;
            return StandInReply::json(200, reply);
        });
        env = environment();
        env.work = &work;
        autosave = std::make_unique<AutosaveController>(Model::kDebounce, env.timers);
        // Read through the fixture at the time of each check, so a test can go offline halfway by
        // setting the member.
        autosave->setOnlineCheck([this] { return !offline; });
        autosave->setOnSaved([this] { ++syncRequests; });
    }
    void TearDown() override {
        // The order matters. The screen was given a reference to the controller, so it goes first;
        // then background work is cancelled and waited for, and only after that is the controller
        // destroyed.
        screen.reset();
        work.cancelAll();
        work.waitAll();
        autosave.reset();
        SettingsTest::TearDown();
    }
    // Passing nullopt opens the pane before any row has arrived. EXPECT is used for the wait
    // because ASSERT returns without a value and can't be used in a function that returns a
    // reference.
    EmailProviderSettingsScreen& open(std::optional<OrgSettingsRecord> first = row()) {
        screen = std::make_unique<EmailProviderSettingsScreen>(env, *autosave);
        screen->resize(720, 760);
        screen->show();
        if (first) screen->model().deliver(first);
        EXPECT_TRUE(waitUntil([&] { return screen->model().googleConnected(); }));
        settle();
        return *screen;
    }
    // Fires the debounce and waits for the one PATCH it sends (or for none).
    bool saved(std::size_t count) {
        // The count is the total number of PATCH replies since the test began, not the number of
        // new ones, so successive saves pass 1, 2, 3. Waiting for isSaving to end as well ensures
        // the controller has dealt with the reply before a test looks at errors or sync requests.
        timers.fireAll();
        return server.waitForReplies("PATCH", kOrgSettingsPath, count) && waitUntil([&] { return !autosave->isSaving(); });
    }
};

TEST_F(EmailProviderTest, TheRulesOfTheReplyToAddress) {
    // Surrounding blanks are ignored. There must be text on both sides of the @ and a dot
    // somewhere: "a@b" fails for lack of a dot, while "x.y@z" passes with its dot before the @.
    const std::pair<const char*, bool> addresses[] = {
        {"a@b.nl", true}, {"  a@b.nl\t", true}, {"a@b", false}, {"@b.nl", false}, {"a.b@", false},
        {"ab.nl", false}, {"", false}, {" \t ", false}, {"x.y@z", true}};
    for (const auto& [text, valid] : addresses) EXPECT_EQ(Model::isValidEmail(text), valid) << text;

    Model::Values baseline;
    baseline.replyTo = "oud@studio.nl";
    auto withReplyTo = [&](const char* text) {
        Model::Values v = baseline;
        v.replyTo = text;
        return v;
    };
    // No error for an unchanged address, for blanks, which mean clearing it, or for a valid
    // address with padding. Only the changed address without a dot is reported.
    EXPECT_EQ(Model::replyToError(withReplyTo("oud@studio.nl"), baseline), std::nullopt);
    EXPECT_EQ(Model::replyToError(withReplyTo("   "), baseline), std::nullopt);
    EXPECT_EQ(Model::replyToError(withReplyTo(" nieuw@studio.nl "), baseline), std::nullopt);
    EXPECT_EQ(Model::replyToError(withReplyTo("nieuw@studio"), baseline), Model::kInvalidReplyTo);
}

TEST_F(EmailProviderTest, TheFirstRowFillsThePaneAndSendsNothing) {
    auto& pane = open(std::nullopt);
    // Edits before the first row are overwritten and never sent.
    pane.model().setReplyTo("vroeg@studio.nl");
    pane.model().deliver(row());
    EXPECT_EQ(pane.replyToField()->text(), QStringLiteral("facturen@studio.nl"));
    EXPECT_EQ(pane.picker(Choice::provider)->shownText(), QStringLiteral("Gmail"));  // connected
    EXPECT_EQ(pane.picker(Choice::fallback)->shownText(), QStringLiteral("Resend"));
    // The row carries no style, so this is the default shown for an unset value.
    EXPECT_EQ(pane.picker(Choice::style)->shownText(), QStringLiteral("HTML"));
    EXPECT_TRUE(pane.idealToggle()->isOn());
    // Fires whatever the early edit may have scheduled. By now the values equal the baseline from
    // the row, so there is no difference to send.
    timers.fireAll();
    letTimePass();
    EXPECT_EQ(server.count("PATCH", kOrgSettingsPath), 0u);
    grab(pane, "email-provider");
}

TEST_F(EmailProviderTest, GeenAndEmptyReplyToGoOutAsNullAndAPaddedAddressTrimmed) {
    auto& pane = open();
    pane.picker(Choice::fallback)->pick(0);  // "Geen"
    ASSERT_TRUE(saved(1));
    EXPECT_EQ(patches().back(), (json{{"emailProviderFallback", nullptr}}));
    EXPECT_EQ(syncRequests, 1);

    // The sync brings the server's values back as the new baselines.
    OrgSettingsRecord synced = row();
    synced.emailProviderFallback.reset();
    pane.model().deliver(synced);
    // Selecting everything first makes the typed spaces replace the address instead of being added
    // to it. They go in as key events, so the path from the field to the model is covered too.
    pane.replyToField()->lineEdit()->selectAll();
    QTest::keyClicks(pane.replyToField()->lineEdit(), QStringLiteral("   "));
    EXPECT_EQ(pane.model().replyToError(), std::nullopt);
    ASSERT_TRUE(saved(2));
    EXPECT_EQ(patches().back(), (json{{"replyToEmail", nullptr}}));

    synced.replyToEmail.reset();
    pane.model().deliver(synced);
    // Both edits are made before the timers fire, so they leave together in one PATCH.
    pane.picker(Choice::fallback)->pick(2);  // "Gmail"
    pane.model().setReplyTo("  nieuw@studio.nl\t");
    ASSERT_TRUE(saved(3));
    EXPECT_EQ(patches().back(), (json{{"emailProviderFallback", "gmail"}, {"replyToEmail", "nieuw@studio.nl"}}));
    EXPECT_EQ(syncRequests, 3);
}

TEST_F(EmailProviderTest, AnInvalidReplyToIsLeftOutWhileTheOtherChangesGo) {
    auto& pane = open();
    pane.model().setReplyTo("nieuw@studio");
    settle();
    ASSERT_TRUE(pane.replyToField()->errorLabel());
    EXPECT_EQ(pane.model().replyToError(), Model::kInvalidReplyTo);
    EXPECT_EQ(pane.replyToField()->errorLabel()->text(), Model::kInvalidReplyTo);
    timers.fireAll();
    letTimePass();
    EXPECT_EQ(server.count("PATCH", kOrgSettingsPath), 0u);  // nothing else changed

    // The invalid address is still in the field. The two valid changes must go out without it, so
    // the expected body has no replyToEmail key at all, not even a null.
    pane.picker(Choice::style)->pick(1);  // "Platte tekst"
    pane.idealToggle()->toggle()->click();
    ASSERT_TRUE(saved(1));
    EXPECT_EQ(patches().back(), (json{{"idealEnabledDefault", false}, {"invoiceEmailStyle", "plain"}}));

    // Typed back to its baseline: no error, and not sent.
    pane.model().setReplyTo("facturen@studio.nl");
    EXPECT_EQ(pane.model().replyToError(), std::nullopt);
}

TEST_F(EmailProviderTest, FailuresOfflineAndTheUnconnectedGmailLabel) {
    // Replaces the fixture's route before the screen exists. open() can't be used here, since it
    // waits for a connection that this reply never reports.
    server.route("GET", kOrgSettingsPath, [](const RecordedRequest&) { return StandInReply::json(500, {}); });
    screen = std::make_unique<EmailProviderSettingsScreen>(env, *autosave);
    screen->model().deliver(row());
    ASSERT_TRUE(server.waitForReplies("GET", kOrgSettingsPath, 1));
    letTimePass();
    EXPECT_FALSE(screen->model().googleConnected());
    EXPECT_EQ(screen->picker(Choice::provider)->shownText(), QStringLiteral("Gmail (niet verbonden)"));

    server.enqueue("PATCH", kOrgSettingsPath, StandInReply::json(422, {{"error", "Provider <x> onbekend"}}));
    // The provider list has no "Geen" in front, so index 0 is "resend" here, as the body checked
    // below shows.
    screen->picker(Choice::provider)->pick(0);
    ASSERT_TRUE(saved(1));
    // The server's own message is shown literally, angle brackets included. A failed save also
    // asks for no sync.
    EXPECT_EQ(screen->shownError(), QStringLiteral("Provider <x> onbekend"));
    EXPECT_EQ(syncRequests, 0);
    // This reply carries no error text, so the general save message takes its place.
    server.enqueue("PATCH", kOrgSettingsPath, StandInReply::json(500, {}));
    screen->model().setIdealEnabledDefault(false);
    ASSERT_TRUE(saved(2));
    EXPECT_EQ(screen->shownError(), SettingsCalls::kSaveFailed);
    // The baselines stayed: the next save sends both fields again.
    EXPECT_EQ(patches().back(), (json{{"emailProvider", "resend"}, {"idealEnabledDefault", false}}));

    offline = true;
    // A valid change, so being offline is the one thing that holds it back: the PATCH count stays
    // at the two failed saves.
    screen->model().setReplyTo("x@y.nl");
    timers.fireAll();
    letTimePass();
    EXPECT_EQ(server.count("PATCH", kOrgSettingsPath), 2u);
    screen->show();
    settle();
    EXPECT_TRUE(screen->showsOfflineAlert());
}

}  // namespace
}  // namespace brevanto::testing
