// The calendar pane: the subscription address, the Google target calendar.
#include "Screens/Settings/AgendaSettings.hpp"
#include "Screens/Settings/SettingsWidgets.hpp"
#include "SettingsFixture.hpp"
#include "UI/BrevantoSelect.hpp"
#include "UI/FormFields.hpp"

namespace brevanto::testing {
namespace {

using json = nlohmann::json;
// One path serves three methods: GET lists the calendars, PATCH saves the choice and POST creates
// a calendar, so requests are told apart by method.
constexpr const char* kCalendarsPath = "/api/native/v1/integrations/google/calendars";

// A base with or without a closing slash gives the same address, and the id is encoded as one path
// segment. In "org 1/ü?" the space becomes %20, the slash %2F, the two UTF-8 bytes of ü %C3%BC and
// the question mark %3F. An empty id gives an empty address, not a link without an organisation.
TEST(AgendaAddress, IcalAddressJoinsTheBaseWithOneSlashAndEncodesTheId) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"https://app.example.nl", "org-1", "https://app.example.nl/api/calendar/org-1"},
        {"https://app.example.nl/", "org-1", "https://app.example.nl/api/calendar/org-1"},
        {"https://example.nl:8443/brevanto/", "org-1", "https://example.nl:8443/brevanto/api/calendar/org-1"},
        {"https://example.nl/brevanto", "org 1/ü?", "https://example.nl/brevanto/api/calendar/org%201%2F%C3%BC%3F"},
        {"https://app.example.nl", "", ""},
    };
    for (const auto& [base, id, expected] : cases) {
        EXPECT_EQ(AgendaSettingsModel::icalURL(base, id), QString::fromUtf8(expected)) << base << " " << id;
    }
}

class AgendaTest : public SettingsTest {
protected:
    // The GET handler reads this member when a request comes in, so a test that wants another list
    // must assign it before pane() opens the window.
    json calendars = {{"connected", true},
                      {"calendars", {{{"id", "cal-1"}, {"summary", "Werk"}}, {{"id", "cal-2"}, {"summary", "Privé"}}}},
                      {"driveCalendarId", "cal-1"}};
    bool googleConnected = true;
    // Owns the window that the reference from pane() points into; that reference ends with the
    // window.
    std::unique_ptr<SettingsRootView> shown;

    // The base fixture is set up first, then the routes every test here starts from. A later route
    // for the same method and path replaces the earlier one, which the unreadable-settings test
    // uses.
    void SetUp() override {
        SettingsTest::SetUp();
        server.route("GET", kOrgSettingsPath, [this](const RecordedRequest&) {
            auto reply = orgSettingsReply("org-7");
            reply["googleConnected"] = googleConnected;
            return StandInReply::json(200, reply);
        });
        server.route("GET", kCalendarsPath, [this](const RecordedRequest&) { return StandInReply::json(200, calendars); });
        // The reply is an empty object, so the saved id in the model has to come from what was
        // sent and not from the answer.
        server.route("PATCH", kCalendarsPath, [](const RecordedRequest&) { return StandInReply::json(200, json::object()); });
        // The posted name comes back as the summary, so the label in the picker shows the name
        // exactly as the server received it.
        server.route("POST", kCalendarsPath, [](const RecordedRequest& request) {
            return StandInReply::json(200, {{"id", "cal-new"}, {"summary", request.json()["name"]}});
        });
    }

    AgendaSettingsScreen& pane() {
        shown = window(SettingsPane::agenda);
        shown->show();
        auto* screen = dynamic_cast<AgendaSettingsScreen*>(shown->detailRoot());
        EXPECT_NE(screen, nullptr);
        return *screen;
    }
    std::vector<json> selections() const {
        std::vector<json> bodies;
        for (const auto& request : server.requests("PATCH", kCalendarsPath)) bodies.push_back(request.json());
        return bodies;
    }
};

// Filling the picker from driveCalendarId must not count as a choice: neither loading nor picking
// the saved calendar again may send a PATCH.
TEST_F(AgendaTest, LoadsTheAddressAndTheSavedTargetWithoutSaving) {
    auto& screen = pane();
    ASSERT_TRUE(waitUntil([&] { return screen.model().calendars().size() == 2; }));
    EXPECT_EQ(screen.address()->text(), QString::fromStdString(server.baseURL() + "/api/calendar/org-7"));
    EXPECT_FALSE(screen.addressRow()->isHidden());
    EXPECT_EQ(screen.calendarPicker()->selectedLabel(), "Werk");
    EXPECT_FALSE(screen.connectedBlock()->isHidden());
    screen.copyButton()->button()->click();
    EXPECT_EQ(clipboard.text(), screen.address()->text());
    grab(*shown, "settings-agenda");
    shown->resize(760, 640);
    ScreenTest::settle();
    EXPECT_TRUE(screen.addressRow()->isStacked() || screen.addressRow()->width() > 500);

    screen.calendarPicker()->pick(1);  // the calendar already saved
    // Gives a wrongly sent request time to arrive; without it the check for no requests could pass
    // too early.
    letTimePass();
    EXPECT_TRUE(selections().empty());
    EXPECT_EQ(screen.model().saveState(), AgendaSettingsModel::SaveState::idle);
}

TEST_F(AgendaTest, ChoosingGeenSendsNullAndTheMarkEndsAfterTwoSeconds) {
    auto& screen = pane();
    ASSERT_TRUE(waitUntil([&] { return screen.model().calendars().size() == 2; }));
    screen.calendarPicker()->pick(0);  // "Geen"
    // Read straight after the pick with no wait in between, so the saving state has to be set
    // before pick() returns.
    EXPECT_EQ(screen.saveStatusText(), QString::fromUtf8("Opslaan…"));
    ASSERT_TRUE(waitUntil([&] { return screen.model().saveState() == AgendaSettingsModel::SaveState::saved; }));
    // No calendar is null in the request but an empty string in the model.
    EXPECT_EQ(selections(), (std::vector<json>{{{"driveCalendarId", nullptr}}}));
    EXPECT_EQ(screen.model().savedCalendarId(), "");
    EXPECT_EQ(screen.saveStatusText(), "check");
    timers.fireAll();
    EXPECT_EQ(screen.model().saveState(), AgendaSettingsModel::SaveState::idle);

    // A queued reply goes before the route's standing 200 and is used for the next PATCH.
    server.enqueue("PATCH", kCalendarsPath, StandInReply::json(500, json::object()));
    screen.calendarPicker()->pick(2);
    ASSERT_TRUE(waitUntil([&] { return screen.model().saveState() == AgendaSettingsModel::SaveState::error; }));
    EXPECT_EQ(screen.saveStatusText(), "Mislukt");
    EXPECT_EQ(screen.model().selectedCalendarId(), "cal-2");  // not reverted
    // After a failure the two ids differ on purpose: the choice stays at cal-2 while the saved id
    // is still the empty one of the last successful save.
    EXPECT_EQ(screen.model().savedCalendarId(), "");
}

TEST_F(AgendaTest, CreatingACalendarAppendsSelectsAndSavesIt) {
    auto& screen = pane();
    ASSERT_TRUE(waitUntil([&] { return screen.model().calendars().size() == 2; }));
    screen.newCalendarButton()->click();
    auto* input = qobject_cast<QLineEdit*>(screen.newCalendarField()->input());
    ASSERT_NE(input, nullptr);
    input->setText(QStringLiteral(" \t "));
    // QLineEdit emits textEdited for typing but not for setText(), so the test emits it by hand to
    // let the button's state follow the text.
    emit input->textEdited(input->text());
    EXPECT_FALSE(screen.createButton()->isEnabled());
    input->setText(QStringLiteral("  Facturen\t"));
    emit input->textEdited(input->text());
    ASSERT_TRUE(screen.createButton()->isEnabled());
    screen.createButton()->click();
    // This one wait covers the whole chain: the POST that creates the calendar, then the PATCH
    // that saves its id as the target.
    ASSERT_TRUE(waitUntil([&] { return screen.model().saveState() == AgendaSettingsModel::SaveState::saved; }));
    EXPECT_EQ(server.requests("POST", kCalendarsPath).at(0).json(), (json{{"name", "Facturen"}}));
    ASSERT_EQ(screen.model().calendars().size(), 3u);
    EXPECT_EQ(screen.model().calendars().back().id, "cal-new");
    EXPECT_EQ(screen.calendarPicker()->selectedLabel(), "Facturen");
    EXPECT_EQ(selections(), (std::vector<json>{{{"driveCalendarId", "cal-new"}}}));
    EXPECT_FALSE(screen.model().showNewCalendar());
}

TEST_F(AgendaTest, UnreadableSettingsShowTheAlertAndNoAddress) {
    server.route("GET", kOrgSettingsPath, [](const RecordedRequest&) { return StandInReply::json(500, json::object()); });
    auto& screen = pane();
    // loaded() means that loading has ended, also when it failed; the error text tells the two
    // apart.
    ASSERT_TRUE(waitUntil([&] { return screen.model().loaded(); }));
    EXPECT_EQ(screen.shownError(), "Laden is niet gelukt. Controleer je verbinding.");
    EXPECT_TRUE(screen.addressRow()->isHidden());
    EXPECT_FALSE(screen.linkBlock()->isHidden());
    screen.linkButton()->click();
    EXPECT_EQ(screen.linkButton()->text(), QString::fromUtf8("Bezig…"));
    EXPECT_EQ(webPages, (std::vector<std::string>{"/org/settings/integraties"}));
    finishWebSession(false);
    EXPECT_EQ(screen.linkButton()->text(), "Google koppelen bij Integraties");
    // The calendars are not asked for when the settings could not be read.
    EXPECT_EQ(server.count("GET", kCalendarsPath), 0u);
}

TEST_F(AgendaTest, TheCalendarListCanTurnTheGoogleGroupToNotConnected) {
    // The settings reply still says Google is connected; the calendar list contradicts it, and its
    // later answer has to win.
    calendars = {{"connected", false}, {"calendars", json::array()}};
    auto& screen = pane();
    // Both conditions are needed: the count rises when the request arrives, before the model has
    // handled the reply, and the flag alone would not show that the list was asked for.
    ASSERT_TRUE(waitUntil([&] { return server.count("GET", kCalendarsPath) == 1 && !screen.model().googleConnected(); }));
    EXPECT_FALSE(screen.linkBlock()->isHidden());
    grab(*shown, "settings-agenda-not-connected");
}

}  // namespace
}  // namespace brevanto::testing
