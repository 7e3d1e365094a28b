// The team pane's rules, and its loads and actions against the stand-in server.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "APIClient/CurlHTTPTransport.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TokenStore.hpp"
#include "AppTestSupport.hpp"
#include "Screens/Team/TeamFixture.hpp"
#include "Screens/Team/TeamMembersModel.hpp"
#include "Screens/Team/TeamRules.hpp"
#include "UI/support/ScreenTest.hpp"
#include "support/ManualTimers.hpp"
#include "support/StandInServer.hpp"

namespace brevanto::testing {
namespace {

TEST(TeamRoles, ListAndSubstringReadings) {
    struct Case {
        std::string text, listCode, listLabel, substringCode, substringLabel;
    };
    const Case cases[] = {
        {"admin,member", "admin", "Beheerder", "admin", "Beheerder"},
        {"member, owner", "owner", "Eigenaar", "owner", "Eigenaar"},
        {" viewer ", "viewer", "Alleen lezen", "viewer", "Alleen lezen"},
        {",,finance,", "finance", "Financi\xC3\xABn", "finance", "Financi\xC3\xABn"},
        {"Admin", "Admin", "Admin", "Admin", "Admin"},
        {"", "", "", "", ""},
        {"owner\nadmin", "owner\nadmin", "owner\nadmin", "owner", "Eigenaar"},
        {"superadmin", "superadmin", "superadmin", "admin", "Beheerder"},
        {"member admin", "member admin", "member admin", "admin", "Beheerder"},
        {"boekhouder", "boekhouder", "boekhouder", "boekhouder", "boekhouder"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(team::listPrimaryRole(c.text), c.listCode) << c.text;
        EXPECT_EQ(team::listRoleLabel(c.text), c.listLabel) << c.text;
        EXPECT_EQ(team::substringPrimaryRole(c.text), c.substringCode) << c.text;
        EXPECT_EQ(team::substringRoleLabel(c.text), c.substringLabel) << c.text;
    }
    ASSERT_EQ(team::assignableRoles().size(), 5u);
    EXPECT_EQ(team::assignableRoles().front().first, "admin");
}

TEST(TeamRows, EditingInvitingAndSecondLines) {
    NativeTeam t;
    t.callerUserId = "me";
    t.callerIsAdmin = true;
    auto member = [](std::string id, std::string role) {
        NativeTeamMember m;
        m.userId = std::move(id);
        m.role = std::move(role);
        m.email = "x@y.nl";
        return m;
    };
    EXPECT_FALSE(team::canEdit(member("a", "owner"), t));
    EXPECT_TRUE(team::canEdit(member("a", "owner,admin"), t));
    EXPECT_FALSE(team::canEdit(member("me", "admin"), t));
    t.callerIsAdmin = false;
    EXPECT_FALSE(team::canEdit(member("a", "member"), t));
    EXPECT_FALSE(team::canEdit(member("a", "member"), std::nullopt));

    EXPECT_FALSE(team::canSendInvite(false, "   ", "Jansen", "a@b"));
    EXPECT_FALSE(team::canSendInvite(false, "Jan", "Jansen", "geen-apenstaartje"));
    EXPECT_TRUE(team::canSendInvite(false, "Jan", "Jansen", "jan@"));
    EXPECT_TRUE(team::canSendInvite(false, "Jan\n", "Jansen", " @ "));
    EXPECT_FALSE(team::canSendInvite(true, "Jan", "Jansen", "jan@x"));

    NativeTeamMember named = member("a", "member");
    named.name = "Jan";
    NativeTeamMember unnamed = member("b", "member");
    const QString dash = QStringLiteral("\u2014");
    EXPECT_EQ(team::lastActiveText(unnamed, std::nullopt), dash);
    EXPECT_EQ(team::memberSubtitle(named, false, dash), QStringLiteral("x@y.nl"));
    EXPECT_EQ(team::memberSubtitle(named, true, dash), QStringLiteral("x@y.nl \u00B7 \u2014"));
    EXPECT_EQ(team::memberSubtitle(unnamed, false, dash), std::nullopt);
    EXPECT_EQ(team::memberSubtitle(unnamed, true, dash), dash);
    EXPECT_EQ(team::displayName(unnamed), QStringLiteral("x@y.nl"));
    unnamed.lastActive = "gisteren";
    EXPECT_EQ(team::lastActiveText(unnamed, std::nullopt), QStringLiteral("gisteren"));
    unnamed.lastActive = "2024-03-01T23:30:00Z";
    EXPECT_EQ(team::lastActiveText(unnamed, std::string("dd-MM-yyyy")), QStringLiteral("02-03-2024"));

    NativeTeamInvite invite;
    EXPECT_EQ(team::inviteSubtitle(invite, std::nullopt), QStringLiteral("Medewerker"));
    invite.createdAt = "kapot";
    EXPECT_EQ(team::inviteSubtitle(invite, std::nullopt), QStringLiteral("Medewerker \u00B7 Verstuurd op kapot"));
}

nlohmann::json teamJson(bool withB, const std::string& roleOfB = "member") {
    nlohmann::json members = nlohmann::json::array();
    members.push_back({{"userId", "me"}, {"name", "Ik"}, {"email", "ik@acme.nl"}, {"role", "owner"}});
    if (withB) members.push_back({{"userId", "b"}, {"name", "Bea"}, {"email", "bea@acme.nl"}, {"role", roleOfB}});
    return {{"members", members},
            {"invites", {{{"id", "inv-1"}, {"email", "nieuw@acme.nl"}, {"role", "viewer"}, {"expiresAt", "2025-04-01"}}}},
            {"callerUserId", "me"},
            {"callerRole", "owner"},
            {"callerIsAdmin", true}};
}

class TeamModelTest : public TeamTest {
protected:
    std::unique_ptr<TeamMembersModel> makeModel() { return std::make_unique<TeamMembersModel>(teamEnvironment()); }
    static bool waitFor(const std::function<bool()>& done) { return waitUntil(done, std::chrono::seconds(10)); }
};

TEST_F(TeamModelTest, RemovalReloadsAndASlowEarlierLoadDoesNotBringTheMemberBack) {
    std::atomic<int> loads{0};
    std::atomic<bool> releaseFirst{false};
    std::atomic<bool> removed{false};
    server.route("GET", "/api/native/v1/members", [&](const RecordedRequest&) {
        const int n = ++loads;
        const bool withB = !removed.load();
        if (n == 1) {
            while (!releaseFirst.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return StandInReply::json(200, teamJson(withB));
    });
    server.route("DELETE", "/api/native/v1/members/b", [&](const RecordedRequest&) {
        removed = true;
        return StandInReply::json(200, nlohmann::json::object());
    });
    auto model = makeModel();
    model->load();  // the appearance load, answered late
    ASSERT_TRUE(waitFor([&] { return loads.load() == 1; }));
    NativeTeamMember bea;
    bea.userId = "b";
    bea.name = "Bea";
    bea.email = "bea@acme.nl";
    bea.role = "member";
    model->remove(bea);
    model->remove(bea);  // dropped while busy
    ASSERT_TRUE(waitFor([&] { return !model->busy(); }));
    EXPECT_EQ(server.count("DELETE", "/api/native/v1/members/b"), 1u);
    EXPECT_EQ(model->infoMessage(), QStringLiteral("Bea verwijderd uit de organisatie."));
    ASSERT_TRUE(model->team());
    EXPECT_EQ(model->team()->members.size(), 1u);
    releaseFirst = true;  // the old reply arrives now, still listing Bea
    ASSERT_TRUE(waitFor([&] { return loads.load() == 2; }));
    letTimePass(std::chrono::milliseconds(300));
    EXPECT_EQ(model->team()->members.size(), 1u);
    ASSERT_FALSE(timers.timers().empty());
    EXPECT_EQ(timers.timers().back()->interval(), TeamMembersModel::kInfoDuration);
    timers.timers().back()->fire();
    EXPECT_EQ(model->infoMessage(), std::nullopt);
}

TEST_F(TeamModelTest, RoleChangeResendAndSheetInvite) {
    server.route("GET", "/api/native/v1/members",
                 [&](const RecordedRequest&) { return StandInReply::json(200, teamJson(true)); });
    server.route("PATCH", "/api/native/v1/members/b", [&](const RecordedRequest&) {
        return StandInReply::json(200, nlohmann::json::object());
    });
    server.route("POST", "/api/native/v1/members/invites/inv-1/resend",
                 [&](const RecordedRequest&) { return StandInReply::json(200, nlohmann::json::object()); });
    server.enqueue("POST", "/api/native/v1/members/invite",
                   StandInReply::json(409, {{"error", "Deze persoon is al lid van de organisatie."}}));
    auto model = makeModel();
    model->load();
    ASSERT_TRUE(waitFor([&] { return model->loaded(); }));
    const NativeTeamMember bea = model->team()->members.at(1);
    bool sent = true;
    model->changeRole(bea, "member", [&](bool s) { sent = s; });  // the current role: nothing is sent
    EXPECT_FALSE(sent);
    model->changeRole(bea, "finance");
    ASSERT_TRUE(waitFor([&] { return model->infoMessage() == QStringLiteral("Rol bijgewerkt."); }));
    const auto patches = server.requests("PATCH", "/api/native/v1/members/b");
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(patches[0].body), (nlohmann::json{{"role", "finance"}}));
    EXPECT_EQ(server.count("GET", "/api/native/v1/members"), 2u);

    ASSERT_TRUE(waitFor([&] { return !model->busy(); }));
    model->resendInvite(model->team()->invites.at(0));
    ASSERT_TRUE(waitFor([&] {
        return model->infoMessage() == QStringLiteral("Uitnodiging opnieuw verstuurd naar nieuw@acme.nl.");
    }));
    EXPECT_EQ(server.count("GET", "/api/native/v1/members"), 2u);  // no reload

    std::optional<std::optional<QString>> outcome;
    model->inviteFromSheet("Jan", "Jansen", "bea@acme.nl", "admin", [&](std::optional<QString> text) { outcome = text; });
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, QStringLiteral("Deze persoon is al lid van de organisatie."));
}

}  // namespace
}  // namespace brevanto::testing
