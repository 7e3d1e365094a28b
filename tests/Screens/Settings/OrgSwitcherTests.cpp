// The organisation switcher against the stand-in server and a scripted switch.
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QVBoxLayout>

#include "Screens/Settings/OrgSwitcher.hpp"
#include "SettingsFixture.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/StatusBadge.hpp"

namespace brevanto::testing {
namespace {

using json = nlohmann::json;
using Outcome = SettingsEnvironment::SwitchOutcome;
// Runs the organisation switcher in a dialog, with memberships from a scripted server and a switch
// that the test finishes by hand. Opening the screen loads the list, so tests wait for memberships
// or a row before touching it. Clicking a row raises a question, and confirming it calls the
// switch hook, which records the target and stores its completion. The test then calls that
// completion with an outcome and checks the dialog, the error text or the notices.
constexpr const char* kMembershipsPath = "/api/native/v1/org/memberships";

class OrgSwitcherTest : public SettingsTest {
protected:
    // Read again at each request, so a test can edit it between loads. The entries cover the
    // current organisation, a name with angle brackets and a role that has no label of its own.
    json organizations = json::array({
        {{"organizationId", "org-1"}, {"name", "Studio Noord"}, {"role", "owner"}, {"isCurrent", true}},
        {{"organizationId", "org-2"}, {"name", "Bakkerij <Jansen>"}, {"role", "finance"}, {"isCurrent", false}},
        {{"organizationId", "org-3"}, {"name", "Vereniging"}, {"role", "penningmeester"}, {"isCurrent", false}},
    });
    std::vector<std::string> switchedTo;
    // Set only once a switch has been confirmed; until a test calls it, the model stays in its
    // switching state.
    std::function<void(Outcome)> pendingSwitch;
    std::unique_ptr<QDialog> sheet;
    // Not owned here: the layout hands the screen to the sheet, so this pointer dangles once the
    // sheet is reset.
    OrgSwitcherScreen* screen = nullptr;

    void SetUp() override {
        SettingsTest::SetUp();
        server.route("GET", kMembershipsPath, [this](const RecordedRequest&) {
            return StandInReply::json(200, {{"organizations", organizations}});
        });
    }
    std::int64_t waitingChanges = 0;
    std::vector<QString> notices;
    // Can be called again within a test: the new sheet replaces the old one, which is destroyed
    // with its screen, and loading starts afresh.
    void open() {
        auto env = environment();
        // Reads the member when called, so the count may be set at any time before the question is
        // raised.
        env.pendingChangeCount = [this] { return waitingChanges; };
        env.reportNotice = [this](const QString& text) { notices.push_back(text); };
        env.switchOrganization = [this](const std::string& id, const std::string&, std::function<void(Outcome)> done) {
            switchedTo.push_back(id);
            pendingSwitch = std::move(done);
        };
        sheet = std::make_unique<QDialog>();
        auto* layout = new QVBoxLayout(sheet.get());
        screen = new OrgSwitcherScreen(std::move(env));
        layout->addWidget(screen);
        sheet->resize(520, 460);
        sheet->show();
    }
    // Compares the full button text. If no button matches, nothing is clicked and only the test's
    // later checks reveal it.
    void press(const char* text) {
        ASSERT_NE(screen->confirmation(), nullptr);
        for (auto* button : screen->confirmation()->buttons())
            if (button->text() == text) button->click();
    }
};

TEST_F(OrgSwitcherTest, ListsMembershipsWithTheCurrentOneMarkedAndDisabled) {
    EXPECT_EQ(OrgSwitcherModel::roleLabel("finance"), QString::fromUtf8("Financiën"));
    // An unknown role comes back unchanged instead of being hidden or replaced.
    EXPECT_EQ(OrgSwitcherModel::roleLabel("penningmeester"), "penningmeester");
    open();
    ASSERT_TRUE(waitUntil([&] { return screen->model().memberships().has_value(); }));
    // Rows can hold a hidden badge, which findChildren returns as well, so only the visible ones
    // are counted.
    QList<ui::StatusBadge*> badges;
    for (auto* badge : screen->body()->findChildren<ui::StatusBadge*>())
        if (badge->isVisibleTo(screen)) badges.append(badge);
    ASSERT_EQ(badges.size(), 1);
    EXPECT_EQ(badges[0]->label(), "Huidig");
    EXPECT_FALSE(screen->rowButton("org-1")->isEnabled());
    // Clicking a disabled button does nothing in Qt, so no question may appear.
    screen->rowButton("org-1")->click();
    EXPECT_EQ(screen->confirmation(), nullptr);
    grab(*sheet, "settings-org-switcher");

    screen->rowButton("org-2")->click();
    EXPECT_EQ(screen->confirmation()->text(), "Wisselen naar Bakkerij <Jansen>?");
    press("Annuleren");
    EXPECT_FALSE(screen->model().pendingTarget());
    EXPECT_TRUE(switchedTo.empty());

    screen->rowButton("org-2")->click();
    press("Wisselen");
    EXPECT_EQ(switchedTo, (std::vector<std::string>{"org-2"}));
    EXPECT_TRUE(screen->model().switching());
    // Goes straight to the model, past the buttons, to show that the model itself refuses a new
    // target while switching.
    screen->model().choose(screen->model().memberships()->at(2));  // no second switch meanwhile
    EXPECT_FALSE(screen->model().pendingTarget());
    pendingSwitch(Outcome::switched);
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
}

TEST_F(OrgSwitcherTest, FailedSwitchesShowTheirTextsAndNotMemberReloads) {
    open();
    ASSERT_TRUE(waitUntil([&] { return screen->model().memberships().has_value(); }));
    // The notMember case has to come last: it reloads the list, while the first two leave it alone
    // and let the same row be tried again.
    const std::pair<Outcome, const char*> cases[] = {
        {Outcome::offline, "Geen verbinding. Controleer je internet en probeer het opnieuw."},
        {Outcome::failed, "Wisselen is niet gelukt. Probeer het opnieuw."},
        {Outcome::notMember, "Je bent geen lid meer van deze organisatie."},
    };
    for (const auto& [outcome, text] : cases) {
        screen->rowButton("org-3")->click();
        press("Wisselen");
        pendingSwitch(outcome);
        EXPECT_EQ(screen->shownError(), QString::fromUtf8(text));
        EXPECT_FALSE(screen->model().switching());
    }
    // One request comes from opening and one from the notMember reload, so a total of 2 also shows
    // that the other failures did not reload.
    ASSERT_TRUE(waitUntil([&] { return server.count("GET", kMembershipsPath) == 2 && screen->rowButton("org-3"); }));
    // The server counts a request before the screen has handled its reply, so the reload gets time
    // to land before the message is checked.
    letTimePass(std::chrono::milliseconds(50));
    EXPECT_EQ(screen->shownError(), "Je bent geen lid meer van deze organisatie.");  // kept through the reload
    EXPECT_TRUE(screen->rowButton("org-3")->isEnabled());
}

TEST_F(OrgSwitcherTest, TheQuestionCountsTheDroppedChangesAndTheListNamesWhereTheSwitchGoes) {
    waitingChanges = 3;
    open();
    ASSERT_TRUE(waitUntil([&] { return screen->rowButton("org-3") != nullptr; }));
    screen->rowButton("org-3")->click();
    ASSERT_NE(screen->confirmation(), nullptr);
    EXPECT_TRUE(screen->confirmation()->informativeText().endsWith(
        QStringLiteral("3 wijzigingen zijn nog niet naar de server verstuurd.")));
    press("Wisselen");
    ASSERT_EQ(switchedTo, std::vector<std::string>{"org-3"});
    // Through the re-sync the list marks where the switch goes, not the organisation being left.
    ASSERT_TRUE(screen->model().switching());
    // Looks the row up by id at each call and finds its badge even when hidden, which is why
    // visibility is checked separately.
    const auto badgeOf = [&](const std::string& id) {
        return screen->rowButton(id)->findChild<ui::StatusBadge*>();
    };
    EXPECT_FALSE(badgeOf("org-1")->isVisibleTo(screen));
    EXPECT_TRUE(badgeOf("org-3")->isVisibleTo(screen));
    EXPECT_EQ(badgeOf("org-3")->label(), QStringLiteral("Wisselen…"));
    grab(*sheet, "settings-org-switching");
    // The sheet closed meanwhile: a failure that follows lands in the window's status bar.
    sheet.reset();
    // The completion outlives the sheet and must not touch the destroyed screen. From here only
    // the notices can be checked.
    pendingSwitch(Outcome::offline);
    EXPECT_EQ(notices, std::vector<QString>{QStringLiteral("Geen verbinding. Controleer je internet en probeer het opnieuw.")});
}

TEST_F(OrgSwitcherTest, EmptyListAndLoadFailure) {
    organizations = json::array();
    open();
    ASSERT_TRUE(waitUntil([&] { return screen->model().memberships().has_value(); }));
    auto* empty = screen->body()->findChild<ui::EmptyState*>();
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisibleTo(screen));

    // The queued reply is used before the standing route, so the load started by the second open
    // fails.
    server.enqueue("GET", kMembershipsPath, StandInReply::json(500, json::object()));
    open();
    ASSERT_TRUE(waitUntil([&] { return screen->shownError().has_value(); }));
    EXPECT_EQ(screen->shownError(), "Laden is niet gelukt. Controleer je verbinding.");
    // Spinners may still exist after the failure, but none may be left visible.
    for (auto* spinner : screen->body()->findChildren<ui::ActivitySpinner*>())
        EXPECT_FALSE(spinner->isVisibleTo(screen));
}

TEST_F(OrgSwitcherTest, AReloadOfTheSameOrganisationsKeepsTheRowsAndTheFocus) {
    open();
    ASSERT_TRUE(waitUntil([&] { return screen->rowButton("org-3") != nullptr; }));
    // A QPointer turns null when its button is deleted, so a rebuilt row is noticed even if the
    // new button lands at the same address.
    QPointer<QAbstractButton> row = screen->rowButton("org-3");
    row->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(sheet->focusWidget(), row.data());

    // Only the name changes; the ids and their order stay the same, which is what lets the rows be
    // kept.
    organizations[2]["name"] = "Vereniging Oost";
    screen->model().load();
    ASSERT_TRUE(waitUntil([&] { return screen->model().memberships()->at(2).name == "Vereniging Oost"; }));
    EXPECT_TRUE(row) << "the rows were torn down although the same organisations came back";
    EXPECT_EQ(screen->rowButton("org-3"), row.data());
    EXPECT_EQ(row->accessibleName(), "Vereniging Oost");
    EXPECT_EQ(sheet->focusWidget(), row.data());

    // Another list gets new rows.
    organizations.erase(1);
    // With org-2 gone the set of ids differs, so rows may be replaced. The checks below therefore
    // look rows up again instead of using the saved pointer.
    screen->model().load();
    ASSERT_TRUE(waitUntil([&] { return screen->model().memberships()->size() == 2u; }));
    EXPECT_EQ(screen->rowButton("org-2"), nullptr);
    EXPECT_NE(screen->rowButton("org-3"), nullptr);
}

}  // namespace
}  // namespace brevanto::testing
