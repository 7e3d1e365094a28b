// The member page against the stand-in server.
#include <gtest/gtest.h>

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <nlohmann/json.hpp>

#include "APIClient/CurlHTTPTransport.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TokenStore.hpp"
#include "AppTestSupport.hpp"
#include "Screens/Team/TeamFixture.hpp"
#include "Screens/Team/TeamMemberDetailView.hpp"
#include "Screens/Team/TeamRules.hpp"
#include "UI/support/ScreenTest.hpp"
#include "support/ManualTimers.hpp"
#include "support/StandInServer.hpp"

namespace brevanto::testing {
namespace {

TEST(TeamDeviceLabels, FromTheUserAgent) {
    const std::pair<std::optional<std::string>, const char*> cases[] = {
        {std::nullopt, "Onbekend apparaat"},
        {"Mozilla/5.0 Chrome/120 Safari/537", "Chrome"},
        {"Mozilla/5.0 Chrome/120 Safari/537 Edg/120", "Edge"},
        {"Mozilla/5.0 Firefox/121", "Firefox"},
        {"Mozilla/5.0 Version/17 Safari/605", "Safari"},
        {"Opera/9.80", "Opera"},
        {"Mozilla/5.0 OPR/105", "Opera"},
        {"", "Browser"},
        {"curl/8", "Browser"},
    };
    for (const auto& [agent, label] : cases) EXPECT_EQ(team::deviceLabel(agent), QString::fromUtf8(label)) << agent.value_or("<absent>");
}

// Builds the reply for member b with sessions s0, s1 and so on; those ids return in the revoke
// path and in widget names such as `session.revoke.s2`. Profile and activity do not depend on the
// count, so two replies that differ only in `sessions` differ only in that section.
nlohmann::json detailJson(int sessions = 2, const std::string& role = "member") {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < sessions; ++i) {
        list.push_back({{"id", "s" + std::to_string(i)}, {"ipAddress", "10.0.0." + std::to_string(i)},
                        {"userAgent", i == 0 ? "Mozilla/5.0 Firefox/121" : "Mozilla/5.0 Chrome/120"},
                        {"createdAt", "2024-03-01T23:30:00Z"}, {"expiresAt", "2024-04-01T00:00:00Z"}});
    }
    return {{"profile", {{"userId", "b"}, {"name", "Bea"}, {"email", "bea@acme.nl"}, {"role", role},
                         {"createdAt", "2024-03-01T23:30:00Z"}}},
            {"sessions", list},
            {"activity", {{{"id", "a1"}, {"timestamp", "2024-03-01T23:30:00Z"}, {"action", "invoice.sent"},
                           {"entityType", "invoice"}, {"entityId", "i1"}, {"ipAddress", "10.0.0.9"}}}}};
}

class TeamMemberPageTest : public TeamTest {
protected:
    static constexpr const char* kDetail = "/api/native/v1/members/b";
    TeamMemberPageTest() {
        // The handler reads `sessions` when a request comes in, not when the route is set, so a
        // new value shows from the next load on.
        server.route("GET", kDetail, [this](const RecordedRequest&) { return StandInReply::json(200, detailJson(sessions)); });
    }
    // Its route reads `sessions`, which goes before the server would.
    ~TeamMemberPageTest() override { server.stop(); }
    // The page starts loading without being shown: the test of the failed role change waits for
    // the detail and never calls show().
    std::unique_ptr<TeamMemberDetailView> page(bool admin = true) {
        return std::make_unique<TeamMemberDetailView>(teamEnvironment(), "b", "me", admin);
    }
    // Counts the GET requests so far, the first load included, which tells whether an action
    // reloaded the member.
    std::size_t loads() { return server.count("GET", kDetail); }

    // Atomic because a test may set it while the route is answering a request.
    std::atomic<int> sessions{2};
};

TEST_F(TeamMemberPageTest, ShowsTheMemberAndRunsTheAdministratorActions) {
    using A = TeamMemberDetailModel::PendingAction;
    for (const char* path : {"/api/native/v1/members/b/reset-password", "/api/native/v1/members/b/revoke-sessions",
                             "/api/native/v1/members/b/sessions/s1/revoke"}) {
        server.route("POST", path, [](const RecordedRequest&) { return StandInReply::json(200, nlohmann::json::object()); });
    }
    server.route("DELETE", kDetail, [](const RecordedRequest&) { return StandInReply::json(200, nlohmann::json::object()); });
    auto view = page();
    view->resize(720, 1000);
    view->show();
    auto& m = view->model();
    ASSERT_TRUE(waitUntil([&] { return m.detail().has_value(); }));
    EXPECT_EQ(m.title(), QStringLiteral("Bea"));
    EXPECT_TRUE(m.isEditable());
    ui::test::ScreenTest::settle();
    grab(*view, "team-member-page");

    m.perform(A::reset);
    // This wait holds only because perform() sets busy before it returns; otherwise it would end
    // at once, ahead of the message.
    ASSERT_TRUE(waitUntil([&] { return !m.busy(); }));
    EXPECT_EQ(m.infoMessage(), QStringLiteral("Wachtwoord reset e-mail verstuurd."));
    EXPECT_EQ(loads(), 1u);  // no reload

    m.perform(A::revokeSessions);
    ASSERT_TRUE(waitUntil([&] { return !m.busy(); }));
    EXPECT_EQ(m.infoMessage(), QStringLiteral("Alle sessies be\u00EBindigd."));
    // The first load plus one reload. The count is read as soon as busy clears, so busy has to
    // last until the reload has reached the server.
    EXPECT_EQ(loads(), 2u);

    // Index 1 is session s1, the one whose revoke route was set above.
    m.revokeSession(m.detail()->sessions.at(1));
    ASSERT_TRUE(waitUntil([&] { return !m.busy(); }));
    EXPECT_EQ(m.infoMessage(), QStringLiteral("Sessie be\u00EBindigd."));
    EXPECT_EQ(loads(), 3u);
    EXPECT_EQ(server.count("POST", "/api/native/v1/members/b/sessions/s1/revoke"), 1u);

    int closed = 0;
    // Connected before the removal starts, so the signal cannot be missed.
    QObject::connect(view.get(), &TeamMemberDetailView::closeRequested, [&] { ++closed; });
    m.perform(A::remove);
    ASSERT_TRUE(waitUntil([&] { return closed == 1; }));
    EXPECT_EQ(server.count("DELETE", kDetail), 1u);
    // Still three: after a removal the page asks to be closed and does not load the member again.
    EXPECT_EQ(loads(), 3u);
}

TEST_F(TeamMemberPageTest, AReloadKeepsTheSectionsThatDidNotChangeWithTheFocusAndTheScroll) {
    auto view = page();
    view->resize(720, 480);
    view->show();
    auto& m = view->model();
    ASSERT_TRUE(waitUntil([&] { return m.detail().has_value(); }));
    ui::test::ScreenTest::settle();
    auto* scroll = view->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; })) << "the page is taller than the window";
    // Halfway, so that a jump to the top or to the end would both be noticed.
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    // A QPointer turns null when its widget is deleted, which is how a section made anew is found
    // out below.
    QPointer<QWidget> reset(view->findChild<QWidget*>(QStringLiteral("member.reset")));
    QPointer<QWidget> name(view->findChild<QWidget*>(QStringLiteral("member.name")));
    ASSERT_TRUE(reset && name);
    reset->setFocus(Qt::TabFocusReason);
    // Asks the view for its focus widget, which does not need the window to be active.
    ASSERT_EQ(view->focusWidget(), reset.data());

    // A third session comes in: only the sessions are made anew.
    sessions = 3;
    bool loaded = false;
    // Waits on the callback, since detail() already has a value from the first load and would end
    // the wait at once.
    m.load([&] { loaded = true; });
    ASSERT_TRUE(waitUntil([&] { return loaded; }));
    ui::test::ScreenTest::settle();
    // Shows that the new reply reached the page; without this the checks below would also pass on
    // a page that never changed.
    ASSERT_TRUE(view->findChild<QWidget*>(QStringLiteral("session.revoke.s2")));
    EXPECT_TRUE(reset && name) << "sections that did not change were made anew";
    EXPECT_EQ(view->focusWidget(), reset.data());
    EXPECT_EQ(bar->value(), scrolled);
}

TEST_F(TeamMemberPageTest, FailedRoleChangeRestoresThePickerWithoutASecondRequest) {
    server.enqueue("PATCH", kDetail, StandInReply::json(429, {{"error", "rustig"}}));
    auto view = page();
    auto& m = view->model();
    ASSERT_TRUE(waitUntil([&] { return m.detail().has_value(); }));
    m.roleChanged("member");  // the current role: nothing is sent
    EXPECT_FALSE(m.busy());
    m.roleChanged("finance");
    // The new role shows before the reply is in, and the 429 then puts the old one back.
    EXPECT_EQ(m.role(), "finance");
    ASSERT_TRUE(waitUntil([&] { return !m.busy(); }));
    EXPECT_EQ(m.role(), "member");
    EXPECT_EQ(m.errorMessage(), QStringLiteral("Te veel verzoeken. Wacht even en probeer opnieuw."));
    // Putting the picker back could itself count as a role change; the pause gives such a second
    // PATCH time to arrive before the count.
    letTimePass(std::chrono::milliseconds(100));
    EXPECT_EQ(server.count("PATCH", kDetail), 1u);
}

TEST_F(TeamMemberPageTest, NoAdministratorActionsForANonAdministrator) {
    auto view = page(false);
    view->resize(720, 800);
    view->show();
    // Waits for the detail first, because on a page still empty the buttons would be missing for
    // an administrator too.
    ASSERT_TRUE(waitUntil([&] { return view->model().detail().has_value(); }));
    ui::test::ScreenTest::settle();
    // findChild also finds hidden widgets, so the buttons must not exist at all. The reply does
    // hold session s0, so only the missing rights explain its absence.
    EXPECT_FALSE(view->findChild<QWidget*>(QStringLiteral("member.reset")));
    EXPECT_FALSE(view->findChild<QWidget*>(QStringLiteral("session.revoke.s0")));
}

}  // namespace
}  // namespace brevanto::testing
