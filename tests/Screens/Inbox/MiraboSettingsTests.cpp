// The inbox settings pane against the stand-in server: the scan switch and
// its revert, the folder names' one delayed PATCH, rule deletion, offline.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>

#include "Persistence/OrgRecords.hpp"
#include "Screens/Inbox/MiraboSettingsScreen.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "InboxFixture.hpp"

namespace brevanto::testing {
namespace {

using Folder = MiraboSettingsModel::Folder;
const std::string kSettings = "/api/native/v1/mirabo/settings";
const std::string kOrgSettings = "/api/native/v1/org-settings";

// Builds one entry of the "rules" array. With no subject the key is still sent, as JSON null,
// while "" stays an empty text, so the default route covers three cases: r1 has a pattern, r2 null
// and r3 an empty one.
nlohmann::json rule(const std::string& id, const std::string& sender, const std::string& category, bool skip = false,
                    std::optional<std::string> subject = std::nullopt) {
    nlohmann::json json{{"id", id}, {"senderEmailPattern", sender}, {"suggestedCategory", category},
                        {"isSkip", skip}, {"matchCount", 3}};
    json["subjectPattern"] = subject ? nlohmann::json(*subject) : nlohmann::json(nullptr);
    return json;
}

// Fixture for the pane. The model reads `offline`, `syncs` and `pages` through lambdas that
// capture this fixture, so a test can change or check them after the pane is open.
class MiraboSettingsTest : public InboxTest {
protected:
    bool offline = false;
    int syncs = 0;
    std::vector<std::string> pages;

    void SetUp() override {
        InboxTest::SetUp();
        // This is the default answer. A test that needs other rules or a failing fetch registers
        // its own GET route before it builds the pane.
        server.route("GET", kSettings, [](const RecordedRequest&) {
            return StandInReply::json(200, {{"folderZakelijk", "Zakelijk/{jaar}"},
                                            {"folderPrive", "Prive"},
                                            {"folderGemengd", ""},
                                            {"rules",
                                             {rule("r1", "*@kpn.com", "zakelijk", false, "Factuur*"),
                                              rule("r2", "nieuwsbrief@winkel-met-een-heel-lange-naam.example.nl", "prive",
                                                   true),
                                              rule("r3", "*@bol.com", "gemengd", false, "")}}});
        });
    }
    // A closed pane's model goes once it is idle: before the timers and the
    // server of this test go.
    void TearDown() override {
        letTimePass(std::chrono::milliseconds(100));
        settle();
        InboxTest::TearDown();
    }
    // The row id is fixed, so a second call in the same test is about the same row and not a
    // second organization. Passing nullopt leaves the flag absent, which is a different input from
    // false.
    void storeScanFlag(std::optional<bool> on) {
        OrgSettingsRecord row;
        row.id = "os-1";
        row.organizationId = "org-1";
        row.miraboScanEnabled = on;
        row.updatedAt = "2025-03-01T10:00:00Z";
        row.syncState = "synced";
        database.write([&](DatabaseConnection& db) { row.save(db); });
    }
    // The raw pointer goes straight into a MiraboSettingsScreen and no test deletes it. The
    // lambdas below hold `this`, so the model must not outlive the fixture; that is why TearDown
    // waits first.
    MiraboSettingsModel* makeModel() {
        InboxEnvironment deps;
        deps.org = [this] { return std::optional<OrgRepository>(OrgRepository(database)); };
        deps.client = clientSource();
        deps.syncNow = [this] { ++syncs; };
        deps.isOffline = [this] { return offline; };
        // Reports success before it returns, so a test can check the end of the web session right
        // after the click without waiting.
        deps.openWebSession = [this](const std::string& path, std::function<void(bool)> done) {
            pages.push_back(path);
            done(true);
        };
        // The debounce runs on hand-fired timers: a delayed save happens when a test calls
        // timers.fire, not when real time passes.
        deps.timers = timers.factory();
        return new MiraboSettingsModel(std::move(deps));
    }
    // Returns a pane whose folder names and other settings have arrived; typing earlier would meet
    // a model that does not save folders yet. The tests that use it store a scan flag first.
    std::unique_ptr<MiraboSettingsScreen> openPane() {
        auto pane = std::make_unique<MiraboSettingsScreen>(makeModel());
        pane->resize(720, 900);
        pane->show();
        // EXPECT and not ASSERT, because ASSERT needs a function that returns void. On a timeout
        // the failure is recorded and the pane is still returned.
        EXPECT_TRUE(waitUntil([&] { return pane->model()->foldersLoaded() && pane->model()->isLoaded(); }));
        settle();
        return pane;
    }
    // Sends one key event per character, so "Mix" reaches the field as three separate edits.
    static void type(ui::SettingsFieldRow* field, const QString& text) { QTest::keyClicks(field->lineEdit(), text); }
};

TEST_F(MiraboSettingsTest, ABurstOfFolderEditsSendsOnePatchWithAllThreeNames) {
    storeScanFlag(true);
    auto pane = openPane();
    EXPECT_TRUE(pane->scanToggle()->isOn());
    EXPECT_EQ(pane->folderField(Folder::zakelijk)->text(), "Zakelijk/{jaar}");
    grab(*pane, "inbox-settings");

    server.route("PATCH", kSettings, [](const RecordedRequest&) { return StandInReply::json(200, nlohmann::json::object()); });
    type(pane->folderField(Folder::gemengd), "Mix");
    EXPECT_EQ(timers.fire(MiraboSettingsModel::kFolderDebounce), 1);  // one pending save for the whole burst
    ASSERT_TRUE(server.waitForReplies("PATCH", kSettings, 1));
    ASSERT_TRUE(waitUntil([&] { return !pane->model()->isSaving(); }));
    // The body holds the two untouched names as well as the edited one. The keys also differ
    // between directions: the fetch reads "folderGemengd", the save writes "miraboFolderGemengd".
    EXPECT_EQ(server.requests("PATCH", kSettings).at(0).json(),
              (nlohmann::json{{"miraboFolderZakelijk", "Zakelijk/{jaar}"},
                              {"miraboFolderPrive", "Prive"},
                              {"miraboFolderGemengd", "Mix"}}));
    EXPECT_EQ(syncs, 1);
    EXPECT_TRUE(pane->model()->showsSaved());

    // Back to the stored text before the wait ends: nothing is sent.
    type(pane->folderField(Folder::prive), "x");
    // The text goes from "Prive" to "Privex" and back to "Prive", so when the timer fires it
    // equals what the server already has.
    pane->folderField(Folder::prive)->lineEdit()->backspace();
    emit pane->folderField(Folder::prive)->textEdited(pane->folderField(Folder::prive)->text());
    timers.fire(MiraboSettingsModel::kFolderDebounce);
    // Real time has to pass here: a request sent by mistake needs a chance to arrive before the
    // count is checked.
    letTimePass(std::chrono::milliseconds(150));
    EXPECT_EQ(server.count("PATCH", kSettings), 1u);

    // Emptying a field sends the empty text; a failure keeps the typed names.
    server.route("PATCH", kSettings, [](const RecordedRequest&) { return StandInReply::text(500, ""); });
    pane->folderField(Folder::zakelijk)->lineEdit()->clear();
    // QLineEdit::clear() changes the text from code, and textEdited is meant for user edits, so
    // the row's signal is emitted by hand to tell the model.
    emit pane->folderField(Folder::zakelijk)->textEdited(QString());
    timers.fire(MiraboSettingsModel::kFolderDebounce);
    // The count runs over the whole test: the first PATCH was the "Mix" save, this is the second,
    // found at index 1 below.
    ASSERT_TRUE(server.waitForReplies("PATCH", kSettings, 2));
    ASSERT_TRUE(waitUntil([&] { return pane->model()->errorMessage().has_value(); }));
    EXPECT_EQ(server.requests("PATCH", kSettings).at(1).json()["miraboFolderZakelijk"], "");
    // The 500 reply has no error text, so the model shows its own general message. A reply with an
    // "error" field shows that text instead, as the scan switch test checks.
    EXPECT_EQ(*pane->model()->errorMessage(), MiraboSettingsModel::kSaveFailed);
    EXPECT_EQ(pane->folderField(Folder::zakelijk)->text(), "");
}

TEST_F(MiraboSettingsTest, TheScanSwitchSavesAndGoesBackOnFailure) {
    storeScanFlag(std::nullopt);  // absent counts as off
    auto pane = openPane();
    EXPECT_FALSE(pane->scanToggle()->isOn());
    // Putting the switch in its stored position while the pane opens must not count as a choice by
    // the user.
    EXPECT_EQ(server.count("PATCH", kOrgSettings), 0u);

    server.enqueue("PATCH", kOrgSettings, StandInReply::json(409, {{"error", "Koppel eerst een mailbox"}}));
    pane->model()->setScanEnabled(true);
    ASSERT_TRUE(server.waitForReplies("PATCH", kOrgSettings, 1));
    // waitForReplies only tells that the server has answered. The model handles the reply later on
    // the event loop, and isSaving going false marks that point.
    ASSERT_TRUE(waitUntil([&] { return !pane->model()->isSaving(); }));
    settle();
    EXPECT_EQ(server.requests("PATCH", kOrgSettings).at(0).json(), (nlohmann::json{{"miraboScanEnabled", true}}));
    EXPECT_FALSE(pane->scanToggle()->isOn());
    EXPECT_EQ(pane->model()->errorMessage(), QString("Koppel eerst een mailbox"));
    EXPECT_EQ(server.count("PATCH", kOrgSettings), 1u);  // the revert sends nothing

    server.enqueue("PATCH", kOrgSettings, StandInReply::json(200, {{"id", "os-1"}, {"organizationId", "org-1"}, {"miraboScanEnabled", true}}));
    pane->model()->setScanEnabled(true);
    // Both conditions are needed: the server can have counted the second request while the model
    // is still busy with its reply.
    ASSERT_TRUE(waitUntil([&] { return server.count("PATCH", kOrgSettings) == 2 && !pane->model()->isSaving(); }));
    EXPECT_TRUE(pane->model()->scanEnabled());
    EXPECT_FALSE(pane->model()->errorMessage());

    // A later local row moves only the stored value: choosing it sends nothing.
    storeScanFlag(false);
    letTimePass(std::chrono::milliseconds(200));
    EXPECT_TRUE(pane->model()->scanEnabled());
    // The pane shows on while the stored row now says off. Choosing off matches the stored value,
    // so there is nothing to save and the count stays at 2.
    pane->model()->setScanEnabled(false);
    letTimePass(std::chrono::milliseconds(150));
    EXPECT_EQ(server.count("PATCH", kOrgSettings), 2u);

    // Offline: nothing is sent, and the switch is off limits.
    offline = true;
    // Flipping the fixture's bool tells nobody. The signal makes the pane ask isOffline again and
    // disable the switch.
    emit pane->model()->changed();
    EXPECT_FALSE(pane->scanToggle()->isEnabled());
    // Calls the model directly, past the disabled switch, to check that the model itself also
    // refuses to send.
    pane->model()->setScanEnabled(true);
    letTimePass(std::chrono::milliseconds(150));
    EXPECT_EQ(server.count("PATCH", kOrgSettings), 2u);
}

TEST_F(MiraboSettingsTest, RulesAreDeletedAfterConfirmingAndTheAccountsPageOpens) {
    server.route("GET", kSettings, [](const RecordedRequest&) {
        return StandInReply::json(200, {{"folderZakelijk", ""}, {"folderPrive", ""}, {"folderGemengd", ""},
                                        {"rules", {rule("dup", "a@b.nl", "zakelijk"), rule("keep", "c@d.nl", "Anders"),
                                                   rule("dup", "a@b.nl", "zakelijk")}}});
    });
    storeScanFlag(false);
    auto pane = openPane();
    // A category outside the three folder names is shown as its own text. In the next check isSkip
    // wins over the category: "prive" with skip gives "Negeren".
    EXPECT_EQ(MiraboSettingsModel::ruleBadge(pane->model()->rules()[1]).first, "Anders");
    EXPECT_EQ(MiraboSettingsModel::ruleBadge(NativeMiraboRule{.suggestedCategory = "prive", .isSkip = true}).first,
              "Negeren");

    server.enqueue("DELETE", "/api/native/v1/mirabo/rules/keep", StandInReply::json(409, {{"error", "Regel in gebruik"}}));
    // deleteRule sends the request without asking; the question belongs to the pane's
    // confirmDeleteRule, used further down.
    pane->model()->deleteRule(pane->model()->rules()[1]);
    ASSERT_TRUE(waitUntil([&] { return pane->model()->errorMessage().has_value(); }));
    EXPECT_EQ(*pane->model()->errorMessage(), "Regel in gebruik");
    EXPECT_EQ(pane->model()->rules().size(), 3u);

    server.enqueue("DELETE", "/api/native/v1/mirabo/rules/dup", StandInReply::json(200, nlohmann::json::object()));
    // The call must return while the box is still open, or the search below would never get to
    // run.
    pane->confirmDeleteRule(pane->model()->rules()[0]);
    QMessageBox* box = nullptr;
    // The pane does not hand out its box, so it is looked up among the top-level windows. The
    // visibility check skips boxes that are already closed.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<QMessageBox*>(widget); candidate && candidate->isVisible()) box = candidate;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Regel verwijderen?");
    for (QAbstractButton* button : box->buttons())
        if (button->text() == "Verwijderen") button->click();
    // Two entries share the id "dup", so one DELETE takes the list from 3 rules to 1, and "keep"
    // moves from index 1 to index 0.
    ASSERT_TRUE(waitUntil([&] { return pane->model()->rules().size() == 1; }));
    EXPECT_EQ(pane->model()->rules()[0].id, "keep");
    EXPECT_FALSE(pane->model()->errorMessage());

    QTest::mouseClick(pane->accountsButton(), Qt::LeftButton);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], "/org/settings/mirabo");
    EXPECT_FALSE(pane->model()->isBridgeWorking());
}

TEST_F(MiraboSettingsTest, AFailedFetchLeavesFolderSavingOff) {
    server.route("GET", kSettings, [](const RecordedRequest&) { return StandInReply::text(500, ""); });
    offline = true;
    // openPane cannot be used here, since it waits for foldersLoaded and this fetch fails.
    auto pane = std::make_unique<MiraboSettingsScreen>(makeModel());
    pane->resize(720, 760);
    pane->show();
    // Being offline does not hold back the first fetch: the GET is still sent and answered with
    // the 500.
    ASSERT_TRUE(server.waitForReplies("GET", kSettings, 1));
    letTimePass(std::chrono::milliseconds(150));
    EXPECT_FALSE(pane->model()->foldersLoaded());
    pane->model()->setFolder(Folder::prive, "Nieuw");
    // Zero means no save was even scheduled. A folder PATCH carries all three names, so saving
    // before they were loaded could overwrite names the pane has never seen.
    EXPECT_EQ(timers.fire(MiraboSettingsModel::kFolderDebounce), 0);
    grab(*pane, "inbox-settings-offline");
}

TEST_F(MiraboSettingsTest, ARuleThatGoesLeavesTheOtherRowsAndTheFocusAsTheyWere) {
    // Shared by the two routes: the DELETE handler sets it and the GET handler then leaves r1 out,
    // so a fetch after the deletion agrees with it.
    bool deleted = false;
    server.route("GET", kSettings, [&deleted](const RecordedRequest&) {
        nlohmann::json rules = nlohmann::json::array();
        if (!deleted) rules.push_back(rule("r1", "*@kpn.com", "zakelijk"));
        rules.push_back(rule("r2", "*@ziggo.nl", "prive"));
        rules.push_back(rule("r3", "*@bol.com", "gemengd"));
        return StandInReply::json(200, {{"folderZakelijk", ""}, {"folderPrive", ""}, {"folderGemengd", ""},
                                        {"rules", rules}});
    });
    server.route("DELETE", "/api/native/v1/mirabo/rules/r1", [&deleted](const RecordedRequest&) {
        deleted = true;
        return StandInReply::json(200, nlohmann::json::object());
    });
    storeScanFlag(false);
    auto pane = openPane();
    // Searches afresh on each call, so the result follows the current rows. The accessible name
    // picks out the rule buttons, and isVisibleTo drops hidden ones.
    const auto removeButtons = [&] {
        QList<QAbstractButton*> buttons;
        for (auto* button : pane->rulesBox()->findChildren<QAbstractButton*>())
            if (button->accessibleName().startsWith(QStringLiteral("Regel voor ")) && button->isVisibleTo(pane.get()))
                buttons << button;
        return buttons;
    };
    ASSERT_EQ(removeButtons().size(), 3);
    // A QPointer turns null when its widget is destroyed. If the list were rebuilt instead of
    // losing one row, the check below would see null and not a dangling pointer.
    QPointer<QAbstractButton> last(removeButtons().back());
    last->setFocus(Qt::TabFocusReason);

    pane->model()->deleteRule(pane->model()->rules()[0]);
    ASSERT_TRUE(waitUntil([&] { return pane->model()->rules().size() == 2; }));
    settle();
    EXPECT_EQ(removeButtons().size(), 2);
    EXPECT_TRUE(last) << "the rows of the rules that stayed were torn down";
    EXPECT_EQ(QApplication::focusWidget(), last.data());
}

}  // namespace
}  // namespace brevanto::testing
