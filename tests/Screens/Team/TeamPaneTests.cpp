// The team pane offscreen against the stand-in server.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <atomic>
#include <nlohmann/json.hpp>

#include "APIClient/CurlHTTPTransport.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TokenStore.hpp"
#include "AppTestSupport.hpp"
#include "Screens/Team/TeamFixture.hpp"
#include "Screens/Team/TeamMembersSettingsScreen.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/ListRow.hpp"
#include "UI/support/ScreenTest.hpp"
#include "support/ManualTimers.hpp"
#include "support/StandInServer.hpp"

namespace brevanto::testing {
namespace {

nlohmann::json team(bool admin, bool withInvite = true) {
    nlohmann::json invites = nlohmann::json::array();
    if (withInvite) {
        invites.push_back({{"id", "inv-1"}, {"email", "nieuw@acme.nl"}, {"role", "viewer"},
                           {"createdAt", "2024-03-01T23:30:00Z"}, {"expiresAt", "2024-04-01"}});
    }
    return {{"members",
             {{{"userId", "me"}, {"name", "Ik <b>Zelf</b>"}, {"email", "ik@acme.nl"}, {"role", "owner"},
               {"lastActive", "2024-03-01T23:30:00Z"}},
              {{"userId", "b"}, {"name", ""}, {"email", "bea@acme.nl"}, {"role", "member"}}}},
            {"invites", invites},
            {"callerUserId", "me"},
            {"callerIsAdmin", admin}};
}

class TeamPaneTest : public TeamTest {
protected:
    std::unique_ptr<TeamMembersSettingsScreen> pane() {
        return std::make_unique<TeamMembersSettingsScreen>(teamEnvironment());
    }
    template <typename T = QWidget>
    static T* named(QWidget& root, const QString& name) {
        return root.findChild<T*>(name);
    }

};

TEST_F(TeamPaneTest, AdministratorSeesInvitationsAboveMembersAndRemovesAfterConfirmation) {
    bool removed = false;
    server.route("GET", "/api/native/v1/members", [&](const RecordedRequest&) {
        auto body = team(true);
        if (removed) body["members"].erase(1);
        return StandInReply::json(200, body);
    });
    server.route("DELETE", "/api/native/v1/members/b", [&](const RecordedRequest&) {
        removed = true;
        return StandInReply::json(200, nlohmann::json::object());
    });
    auto screen = pane();
    screen->resize(720, 900);
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return screen->model().team().has_value(); }));
    ui::test::ScreenTest::settle();
    QWidget* invite = named(*screen, "team.invite.inv-1");
    QWidget* member = named(*screen, "team.member.b");
    ASSERT_TRUE(invite && member);
    EXPECT_LT(invite->mapTo(screen.get(), QPoint()).y(), member->mapTo(screen.get(), QPoint()).y());
    EXPECT_TRUE(named(*screen, "invite.send"));
    EXPECT_FALSE(named(*screen, "team.remove.me"));  // the caller's own row
    EXPECT_TRUE(named(*screen, "team.lastActive.b"));
    // The remove control is the trash icon, named for screen readers.
    auto* trash = named<QAbstractButton>(*screen, "team.remove.b");
    ASSERT_TRUE(trash);
    EXPECT_EQ(trash->accessibleName(), QStringLiteral("Verwijder teamlid"));
    EXPECT_TRUE(trash->text().isEmpty());
    EXPECT_TRUE(trash->findChild<ui::TokenIconView*>() != nullptr);
    EXPECT_LT(trash->sizeHint().width(), 40);
    grab(*screen, "team-pane");
    screen->resize(520, 900);
    ui::test::ScreenTest::settle();
    EXPECT_FALSE(named(*screen, "team.lastActive.b"));  // compact rows
    grab(*screen, "team-pane-compact");

    auto* remove = named<QAbstractButton>(*screen, "team.remove.b");
    ASSERT_TRUE(remove);
    remove->click();
    auto* box = screen->findChild<QMessageBox*>();
    ASSERT_TRUE(box);
    for (auto* button : box->buttons()) {
        if (button->text() == QStringLiteral("Verwijderen")) button->click();
    }
    ASSERT_TRUE(waitUntil([&] { return screen->model().infoMessage().has_value() && !screen->model().busy(); }));
    EXPECT_EQ(*screen->model().infoMessage(), QStringLiteral("bea@acme.nl verwijderd uit de organisatie."));
    EXPECT_EQ(server.count("DELETE", "/api/native/v1/members/b"), 1u);
    ui::test::ScreenTest::settle();
    EXPECT_FALSE(named(*screen, "team.member.b"));
}

TEST_F(TeamPaneTest, AnInvitationRowShowsItsWholeSendingDate) {
    server.route("GET", "/api/native/v1/members", [&](const RecordedRequest&) {
        auto body = team(true);
        body["invites"][0]["email"] = "j.devries@accountant.nl";
        return StandInReply::json(200, body);
    });
    auto screen = pane();
    screen->resize(720, 900);
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return screen->model().team().has_value(); }));
    // Wide, and as narrow as the pane's compact rows: the row's texts fit beside the buttons.
    for (const int width : {720, 480}) {
        SCOPED_TRACE(width);
        screen->resize(width, 900);
        ui::test::ScreenTest::settle();
        QWidget* invite = named(*screen, "team.invite.inv-1");
        ASSERT_TRUE(invite);
        auto* row = invite->findChild<ui::ListRow*>();
        ASSERT_TRUE(row);
        ASSERT_TRUE(row->text().subtitle);
        EXPECT_TRUE(row->text().subtitle->endsWith(QStringLiteral("Verstuurd op 02-03-2024")));
        EXPECT_GE(row->width(), row->sizeHint().width()) << "the e-mail address or the date is cut";
        // The buttons keep their names (and show them as tooltips where only the icon shows).
        auto* resend = named<QAbstractButton>(*screen, "invite.resend.inv-1");
        ASSERT_TRUE(resend);
        EXPECT_EQ(resend->accessibleName(), QStringLiteral("Opnieuw"));
        if (width < 720) EXPECT_EQ(resend->toolTip(), QStringLiteral("Opnieuw"));
        grab(*screen, "team-pane-invite-" + std::to_string(width));
    }
}

TEST_F(TeamPaneTest, AReloadKeepsTheRowsOfUnchangedMembersWithTheFocusAndTheScroll) {
    std::atomic<int> version{0};
    server.route("GET", "/api/native/v1/members", [&](const RecordedRequest&) {
        auto body = team(true);
        for (int extra = 0; extra < 6; ++extra) {
            const std::string id = "x" + std::to_string(extra);
            body["members"].push_back({{"userId", id}, {"name", "Lid " + id}, {"email", id + "@acme.nl"}, {"role", "viewer"}});
        }
        if (version >= 1) body["members"][1]["role"] = "finance";
        if (version >= 2) body["members"][1]["name"] = "Bea Bos";
        return StandInReply::json(200, body);
    });
    auto screen = pane();
    screen->resize(720, 420);
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return screen->model().team().has_value(); }));
    ui::test::ScreenTest::settle();
    const auto reload = [&](int to) {
        version = to;
        bool done = false;
        screen->model().load([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        ui::test::ScreenTest::settle();
    };
    auto* scroll = screen->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; })) << "the pane is taller than the window";
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    QPointer<QWidget> kept(named(*screen, "team.member.x2"));
    ASSERT_TRUE(kept);
    kept->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(screen->focusWidget(), kept.data());
    QPointer<QWidget> invites(named(*screen, "team.invite.inv-1"));
    QPointer<QWidget> form(named(*screen, "invite.send"));

    // The same members, once more, and then one member with another role.
    for (const int to : {0, 1}) {
        reload(to);
        EXPECT_TRUE(kept && invites && form) << "rows that did not change were made anew";
        EXPECT_EQ(screen->focusWidget(), kept.data());
        EXPECT_EQ(bar->value(), scrolled);
    }
    // A resent invitation: its buttons wait while it runs, and its row stays.
    server.route("POST", "/api/native/v1/members/invites/inv-1/resend",
                 [](const RecordedRequest&) { return StandInReply::json(200, nlohmann::json::object()); });
    QPointer<QWidget> resend(named(*screen, "invite.resend.inv-1"));
    resend->setFocus(Qt::TabFocusReason);
    screen->model().resendInvite(screen->model().team()->invites.at(0));
    ui::test::ScreenTest::settle();
    ASSERT_TRUE(waitUntil([&] { return !screen->model().busy() && screen->model().infoMessage().has_value(); }));
    ui::test::ScreenTest::settle();
    EXPECT_TRUE(invites && resend && resend->isEnabled());
    EXPECT_EQ(screen->focusWidget(), resend.data());

    auto* picker = named(*screen, "team.role.picker.b");
    ASSERT_TRUE(picker);
    EXPECT_EQ(screen->model().team()->members.at(1).role, "finance");

    // The focused member changes: the new row takes the focus on the same control.
    picker->setFocus(Qt::TabFocusReason);
    reload(2);
    ASSERT_TRUE(named(*screen, "team.member.b"));
    EXPECT_EQ(named(*screen, "team.member.b")->accessibleName(), QStringLiteral("Bea Bos"));
    EXPECT_EQ(screen->focusWidget(), named(*screen, "team.role.picker.b"));
    EXPECT_TRUE(kept);
    EXPECT_EQ(bar->value(), scrolled);
}

TEST_F(TeamPaneTest, NonAdministratorSeesNoInviteSection) {
    server.route("GET", "/api/native/v1/members",
                 [&](const RecordedRequest&) { return StandInReply::json(200, team(false, false)); });
    auto screen = pane();
    screen->resize(720, 600);
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return screen->model().team().has_value(); }));
    ui::test::ScreenTest::settle();
    EXPECT_FALSE(named(*screen, "invite.send"));
    EXPECT_FALSE(named(*screen, "team.invite.open"));
    EXPECT_FALSE(named(*screen, "team.remove.b"));
    grab(*screen, "team-pane-member");
}

TEST_F(TeamPaneTest, SheetStaysOpenWithTheServersTextAndClosesOnSuccess) {
    server.route("GET", "/api/native/v1/members",
                 [&](const RecordedRequest&) { return StandInReply::json(200, team(true)); });
    server.enqueue("POST", "/api/native/v1/members/invite",
                   StandInReply::json(409, {{"error", "Deze persoon is al uitgenodigd."}}));
    server.enqueue("POST", "/api/native/v1/members/invite", StandInReply::json(200, nlohmann::json::object()));
    auto screen = pane();
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return screen->model().team().has_value(); }));
    QPointer<InviteSheet> sheet = screen->openInviteSheet();
    EXPECT_FALSE(sheet->sendButton()->isEnabled());
    QTest::keyClicks(sheet->firstName()->lineEdit(), "  Sanne");
    QTest::keyClicks(sheet->lastName()->lineEdit(), "de Vries");
    QTest::keyClicks(sheet->email()->lineEdit(), " sanne@acme.nl ");
    ASSERT_TRUE(sheet->sendButton()->isEnabled());
    sheet->sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return sheet && sheet->error().has_value(); }));
    EXPECT_EQ(*sheet->error(), QStringLiteral("Deze persoon is al uitgenodigd."));
    grab(*sheet, "team-invite-sheet-error");
    sheet->sendButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }));
    ASSERT_TRUE(waitUntil([&] { return screen->model().infoMessage().has_value(); }));
    EXPECT_EQ(*screen->model().infoMessage(), QStringLiteral("Uitnodiging verstuurd naar sanne@acme.nl."));
    const auto sent = server.requests("POST", "/api/native/v1/members/invite");
    ASSERT_EQ(sent.size(), 2u);
    const auto body = nlohmann::json::parse(sent[1].body);
    EXPECT_EQ(body.value("email", ""), "sanne@acme.nl");
    EXPECT_EQ(body.value("firstName", ""), "Sanne");
}

}  // namespace
}  // namespace brevanto::testing
