// The devices pane: titles and subtitles, the list from the server, revoking.
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "Screens/Settings/DeviceSessions.hpp"
#include "Screens/Settings/SettingsWidgets.hpp"
#include "SettingsFixture.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/StatusBadge.hpp"

namespace brevanto::testing {
namespace {

using json = nlohmann::json;
constexpr const char* kSessionsPath = "/api/native/v1/admin/sessions";

// Builds a record directly, without going through the server or JSON. Label, platform, version,
// user agent and ip keep their defaults, so a test sets just the fields its case depends on.
OrgSession session(std::string kind, std::string id) {
    OrgSession made;
    made.kind = std::move(kind);
    made.id = std::move(id);
    made.userName = "Sanne";
    made.lastSeenAt = "2026-03-05T14:20:00Z";
    return made;
}

// One entry as the server would send it. The keys in extra are merged in last, so they add
// optional fields and would also replace a default of the same name.
json sessionJson(const std::string& kind, const std::string& id, json extra = json::object()) {
    json made{{"kind", kind},          {"id", id},
              {"userId", "u-1"},       {"userName", "Sanne de Vries"},
              {"userEmail", "s@x.nl"}, {"lastSeenAt", "2026-03-05T14:20:00Z"},
              {"createdAt", "2026-01-01T10:00:00Z"}};
    made.update(extra);
    return made;
}

// The cases fix an order of preference. A label wins outright: "Werk-Mac" appears without its
// platform or version. An empty label counts as none, so d1 falls through to its platform. The
// values ios and macos get a display spelling while android is written as it stands, a version is
// appended when there is one, and a device without a platform becomes "Apparaat".
TEST(DeviceSessionTexts, TitlesFollowKindLabelPlatformAndVersion) {
    auto ios = session("device", "d1");
    ios.label = "";
    ios.platform = "ios";
    auto android = session("device", "d2");
    android.platform = "android";
    android.appVersion = "1.2";
    auto labelled = session("device", "d3");
    labelled.label = "Werk-Mac";
    labelled.platform = "macos";
    labelled.appVersion = "2.4.1";
    auto mac = session("device", "d4");
    mac.platform = "macos";
    mac.appVersion = "2.4.1";
    auto bare = session("device", "d5");
    auto upper = session("Device", "d6");  // only the exact "device" is a device
    const std::pair<OrgSession, const char*> cases[] = {
        {ios, "Brevanto iOS"},          {android, "Brevanto android 1.2"}, {labelled, "Werk-Mac"},
        {mac, "Brevanto macOS 2.4.1"}, {bare, "Brevanto Apparaat"},       {upper, "Onbekende browser"},
    };
    for (const auto& [value, title] : cases) EXPECT_EQ(DeviceSessionsModel::sessionTitle(value), title) << value.id;
}

// The subtitle joins name, optional ip and day with a middle dot. The table shows that having no
// format set gives the same result as "nl", and that 5 March tells day-first from month-first:
// 05/03 against 03/05.
TEST(DeviceSessionTexts, SubtitleWritesTheAmsterdamDayInTheOrganisationsFormat) {
    auto plain = session("browser", "b1");
    const std::pair<std::optional<std::string>, const char*> formats[] = {
        {std::nullopt, "Sanne · 05-03-2026"}, {"nl", "Sanne · 05-03-2026"},  {"en-us", "Sanne · 03/05/2026"},
        {"en-gb", "Sanne · 05/03/2026"},      {"iso", "Sanne · 2026-03-05"},
    };
    for (const auto& [format, text] : formats) {
        EXPECT_EQ(DeviceSessionsModel::sessionSubtitle(plain, format), QString::fromUtf8(text)) << format.value_or("-");
    }
    // The ip goes between name and day. An empty ip must behave like a missing one, otherwise two
    // separators would stand side by side.
    auto withIp = plain;
    withIp.ip = "192.0.2.7";
    EXPECT_EQ(DeviceSessionsModel::sessionSubtitle(withIp, std::nullopt), "Sanne · 192.0.2.7 · 05-03-2026");
    withIp.ip = "";
    EXPECT_EQ(DeviceSessionsModel::sessionSubtitle(withIp, std::nullopt), "Sanne · 05-03-2026");
    // Amsterdam is one hour ahead of UTC in early March, so 23:30Z is 00:30 the next day. Taking
    // the day straight from the string would give 05-03.
    auto late = plain;
    late.lastSeenAt = "2026-03-05T23:30:00Z";  // already 6 March in Amsterdam
    EXPECT_EQ(DeviceSessionsModel::sessionSubtitle(late, std::nullopt), "Sanne · 06-03-2026");
    // Neither bad value makes the call fail: a date that can't be parsed becomes a dash, and an
    // empty name still leaves its separator in front.
    auto unreadable = plain;
    unreadable.lastSeenAt = "gisteren";
    unreadable.userName = "";
    EXPECT_EQ(DeviceSessionsModel::sessionSubtitle(unreadable, std::nullopt), QString::fromUtf8(" · —"));
}

// Whether the screen shows the part of that name.
bool shownIn(DeviceSessionsScreen* screen, const char* name) {
    // Finding the widget isn't enough, because a hidden section can remain in the tree.
    // isVisibleTo tests for hidden widgets between the part and the screen, without needing the
    // screen itself to be on display.
    auto* part = screen->body()->findChild<QWidget*>(QString::fromUtf8(name));
    return part != nullptr && part->isVisibleTo(screen);
}

class DeviceSessionsTest : public SettingsTest {
protected:
    // The handler keeps its own copy of the list, so changing the test's JSON afterwards has no
    // effect until serve is called again. A later call takes over the route, which is how the
    // tests below change what the next load returns.
    void serve(json sessions) {
        server.route("GET", kSessionsPath, [sessions](const RecordedRequest&) {
            return StandInReply::json(200, {{"isAdmin", true}, {"sessions", sessions}});
        });
    }
};

TEST_F(DeviceSessionsTest, ConfirmationTextsDependOnTheSession) {
    auto env = environment();
    DeviceSessionsModel model(env);
    // Kind and id must both match for the "this device" wording. The third case has this device's
    // id but is a browser session, so it gets the browser text and no warning about being logged
    // out here.
    const std::tuple<OrgSession, const char*, const char*> cases[] = {
        {session("device", kDevice), "Dit apparaat intrekken?",
         "Dit is je huidige apparaat. Je wordt hier uitgelogd en moet opnieuw inloggen."},
        {session("device", "other"), "Sessie intrekken?",
         "Het apparaat moet opnieuw inloggen om weer toegang te krijgen."},
        {session("browser", kDevice), "Sessie intrekken?", "De browsersessie wordt beëindigd en moet opnieuw inloggen."},
    };
    for (const auto& [value, title, message] : cases) {
        EXPECT_EQ(model.confirmationTitle(value), QString::fromUtf8(title));
        EXPECT_EQ(model.confirmationMessage(value), QString::fromUtf8(message));
    }
}

TEST_F(DeviceSessionsTest, ListsSectionsMarksThisDeviceAndRevokesEveryEntryWithTheId) {
    // Four entries, two per section. Two of them share an id across kinds, which is what the
    // revoke step below depends on, and just the first carries this device's id.
    serve(json::array({sessionJson("device", kDevice, {{"platform", "macos"}, {"appVersion", "0.1.0"}}),
                       sessionJson("device", "shared-id", {{"label", "iPhone van Sanne"}}),
                       sessionJson("browser", "shared-id",
                                   {{"userAgent", "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_2) AppleWebKit/605.1.15 "
                                                  "(KHTML, like Gecko) Version/17.2 Safari/605.1.15"},
                                    {"ip", "192.0.2.7"}}),
                       sessionJson("browser", "web-2")}));
    auto window = this->window(SettingsPane::apparaten);
    window->show();
    auto* screen = dynamic_cast<DeviceSessionsScreen*>(window->detailRoot());
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !screen->model().isLoading(); }));
    EXPECT_EQ(screen->model().devices().size(), 2u);
    EXPECT_EQ(screen->model().browserSessions().size(), 2u);
    EXPECT_TRUE(shownIn(screen, "Apparaten"));
    EXPECT_TRUE(shownIn(screen, "Web-browsersessies"));
    // findChildren also returns hidden badges, so they are filtered on visibility before counting.
    // One of the four sessions is this device, hence exactly one badge.
    QList<ui::StatusBadge*> badges;
    for (auto* badge : screen->body()->findChildren<ui::StatusBadge*>())
        if (badge->isVisibleTo(screen)) badges.append(badge);
    ASSERT_EQ(badges.size(), 1);
    EXPECT_EQ(badges[0]->label(), "Dit apparaat");
    grab(*window, "settings-devices");

    // Two rows carry this id. The request checked below has kind "browser", so the button found
    // here has to be the one on the browser row.
    ASSERT_NE(screen->revokeButton("shared-id"), nullptr);
    screen->revokeButton("shared-id")->click();
    ASSERT_NE(screen->confirmation(), nullptr);
    EXPECT_EQ(screen->confirmation()->text(), "Sessie intrekken?");
    // The dialog must open without blocking: click() has to return before there is an answer, or
    // the test could never reach the button. The button is looked up by its text.
    QAbstractButton* confirm = nullptr;
    for (auto* button : screen->confirmation()->buttons())
        if (button->text() == "Intrekken") confirm = button;
    ASSERT_NE(confirm, nullptr);
    confirm->click();
    // The id is set during the click itself. The reply can be handled only once waitUntil lets
    // events run, so this in-between state can be checked without a race.
    EXPECT_EQ(screen->model().revokingId(), "shared-id");
    ASSERT_TRUE(waitUntil([&] { return !screen->model().revokingId(); }));
    const auto revoked = server.requests("POST", "/api/native/v1/admin/sessions/revoke");
    ASSERT_EQ(revoked.size(), 1u);
    // The extra parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ(revoked[0].json(), (json{{"kind", "browser"}, {"id", "shared-id"}}));
    // The request named one kind, yet the local list drops by id alone: 4 entries minus the device
    // and the browser entry with "shared-id" leaves 2, in their old order.
    ASSERT_EQ(screen->model().sessions().size(), 2u);  // both entries with that id are gone
    EXPECT_EQ(screen->model().sessions()[0].id, kDevice);
    EXPECT_EQ(screen->model().sessions()[1].id, "web-2");
    EXPECT_EQ(server.count("GET", kSessionsPath), 1u);  // no new fetch
}

TEST_F(DeviceSessionsTest, AFailedRefreshKeepsTheListAndCancelledRevokesSendNothing) {
    serve(json::array({sessionJson("browser", "web-1")}));
    auto window = this->window(SettingsPane::apparaten);
    window->show();
    auto* screen = dynamic_cast<DeviceSessionsScreen*>(window->detailRoot());
    ASSERT_TRUE(waitUntil([&] { return !screen->model().isLoading(); }));

    // Cancelling has to clear the pending revoke. That no request went out is checked further
    // down, after a pause in which a stray POST could still arrive.
    screen->revokeButton("web-1")->click();
    for (auto* button : screen->confirmation()->buttons())
        if (button->text() == "Annuleren") button->click();
    EXPECT_FALSE(screen->model().pendingRevoke());

    // A queued reply is used once and goes ahead of the route, so just the F5 refresh fails and
    // later loads get the served list again.
    server.enqueue("GET", kSessionsPath, StandInReply::json(500, json::object()));
    QTest::keyClick(screen, Qt::Key_F5);
    // The count shows that the second request reached the server, the flag that its reply was
    // handled. Neither is enough alone.
    ASSERT_TRUE(waitUntil([&] { return server.count("GET", kSessionsPath) == 2 && !screen->model().isLoading(); }));
    EXPECT_EQ(screen->model().errorMessage(), "Sessies laden mislukt. Probeer het opnieuw.");
    EXPECT_EQ(screen->model().sessions().size(), 1u);
    letTimePass(std::chrono::milliseconds(50));
    EXPECT_EQ(server.count("POST", "/api/native/v1/admin/sessions/revoke"), 0u);

    serve(json::array());
    QApplication::setActiveWindow(window.get());  // offscreen: the closed dialog hands activation back to no one
    QTest::keyClick(screen, Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return server.count("GET", kSessionsPath) == 3 && !screen->model().isLoading(); }));
    // A load that succeeds clears the earlier error, and its empty list replaces the entry that
    // the failed one had kept.
    EXPECT_FALSE(screen->model().errorMessage());
    auto* empty = screen->body()->findChild<ui::EmptyState*>();
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisibleTo(screen));
    EXPECT_FALSE(shownIn(screen, "Web-browsersessies"));

    // "Vernieuwen" stands in the pane under its title, not on the window's top edge.
    ASSERT_NE(screen->refreshButton(), nullptr);
    EXPECT_TRUE(screen->refreshButton()->isVisibleTo(window.get()));
    EXPECT_TRUE(screen->isAncestorOf(screen->refreshButton()));
    EXPECT_TRUE(window->toolbarItems().isEmpty());
    screen->refreshButton()->click();
    // The fourth GET follows the first load, F5 and Ctrl+R, so the button starts exactly one more.
    EXPECT_TRUE(waitUntil([&] { return server.count("GET", kSessionsPath) == 4 && !screen->model().isLoading(); }));
    grab(*window, "settings-devices-refresh");
}

TEST_F(DeviceSessionsTest, ASyncOrAReloadOfTheSameListKeepsTheRowsFocusAndScroll) {
    json sessions = json::array({sessionJson("device", kDevice)});
    // With the device this makes 15 rows, enough to need scrolling; the check on the scroll bar's
    // maximum below guards that assumption.
    for (int index = 0; index < 14; ++index) sessions.push_back(sessionJson("browser", "web-" + std::to_string(index)));
    serve(sessions);
    auto window = this->window(SettingsPane::apparaten);
    window->show();
    auto* screen = dynamic_cast<DeviceSessionsScreen*>(window->detailRoot());
    ASSERT_NE(screen, nullptr);
    // Waits for the row as well as the model, since the button is what the test goes on to use.
    ASSERT_TRUE(waitUntil([&] { return !screen->model().isLoading() && screen->revokeButton("web-9") != nullptr; }));
    settle();
    // A QPointer turns null when its widget is deleted, so it reveals rebuilt rows. A plain
    // pointer would dangle and prove nothing.
    QPointer<QAbstractButton> focused = screen->revokeButton("web-9");
    focused->setFocus(Qt::TabFocusReason);
    // focusWidget() on the window gives the child that holds its focus even when the window isn't
    // active, so the check doesn't depend on activation.
    ASSERT_EQ(window->focusWidget(), focused.data());
    auto* scroll = screen->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the list is taller than the window";
    // Halfway down, so that a jump to the top or to the end would both be noticed.
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    // Looks the labels up again on each call, so it reads the text on screen now and not widgets
    // remembered from before the sync.
    const auto subtitles = [&] {
        QStringList texts;
        for (auto* label : screen->body()->findChildren<ui::OneLineLabel*>()) texts << label->text();
        return texts;
    };

    // A sync brings another date format: the subtitles change in place.
    OrgSettingsRecord row;
    row.id = "settings-1";
    row.organizationId = "org-1";
    row.dateFormat = "iso";
    // Delivers the settings straight to the model. The wait for exactly two GETs after the reload
    // would time out if this had fetched the sessions too.
    screen->model().deliverOrgSettings(row);
    settle();
    EXPECT_TRUE(subtitles().contains(QStringLiteral("Sanne de Vries · 2026-03-05")));
    EXPECT_TRUE(focused) << "the rows were torn down for new values";
    EXPECT_EQ(window->focusWidget(), focused.data());
    EXPECT_EQ(bar->value(), scrolled);

    // A reload shows the spinner; the same list back puts focus and scroll where they were.
    screen->model().load();
    ASSERT_TRUE(waitUntil([&] { return server.count("GET", kSessionsPath) == 2 && !screen->model().isLoading(); }));
    settle();
    EXPECT_TRUE(focused) << "the rows were torn down although the same sessions came back";
    EXPECT_EQ(screen->revokeButton("web-9"), focused.data());
    EXPECT_EQ(window->focusWidget(), focused.data());
    EXPECT_EQ(bar->value(), scrolled);

    // One session fewer: that list is laid out anew.
    sessions.erase(sessions.begin() + 3);
    serve(sessions);
    screen->model().load();
    ASSERT_TRUE(waitUntil([&] { return server.count("GET", kSessionsPath) == 3 && !screen->model().isLoading(); }));
    EXPECT_EQ(screen->revokeButton("web-2"), nullptr);
    EXPECT_NE(screen->revokeButton("web-9"), nullptr);
}

}  // namespace
}  // namespace brevanto::testing
