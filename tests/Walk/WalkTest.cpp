// A person's walk through the whole client under a real X display; the
// fixture (WalkFixture.hpp) says how it is set up and driven. The steps of
// one area live beside this file, each as a member of the fixture.
#include "WalkFixture.hpp"

namespace brevanto::testing::walk {

TEST_F(ClientWalk, APersonWalksThroughTheClient) {
    ASSERT_NO_FATAL_FAILURE(signIn());

    // The areas of the sidebar, one after the other: each shows its own
    // screen (not the shell's placeholder) with the organisation's data.
    struct Area {
        QString title;
        std::function<bool(QWidget*)> shows;  // what must be visible in the window
        std::string shot;
    };
    const auto anyOf = [](std::vector<std::string> texts) {
        return [texts](QWidget* window) {
            return std::any_of(texts.begin(), texts.end(),
                               [&](const std::string& t) { return showsText(window, QString::fromStdString(t)); });
        };
    };
    const std::vector<Area> areas{
        {QStringLiteral("Dashboard"), [](QWidget* w) { return showsText(w, QStringLiteral("Dashboard")); }, "dashboard"},
        {QStringLiteral("BTW-aangifte"), [](QWidget* w) { return showsText(w, QStringLiteral("BTW")); }, "btw"},
        {QStringLiteral("Offertes"), anyOf(seed.quoteTitles), "offertes"},
        {QStringLiteral("Mirabo"), anyOf(seed.receiptSenders), "mirabo"},
    };
    for (const Area& area : areas) {
        SCOPED_TRACE(area.title.toStdString());
        ASSERT_NO_FATAL_FAILURE(openSidebarItem(area.title));
        EXPECT_TRUE(waitUntil([&] { return area.shows(window()); }, 10s)) << visibleTexts(window()).join(" | ").toStdString();
        shot(area.shot);
    }

    // Notifications: the bell on the dashboard opens the newest ones.
    {
        SCOPED_TRACE("notifications");
        ASSERT_NO_FATAL_FAILURE(openSidebarItem(QStringLiteral("Dashboard")));
        QAbstractButton* bell = nullptr;
        for (auto* button : window()->findChildren<QAbstractButton*>()) {
            if (button->isVisible() && button->accessibleName().startsWith(QStringLiteral("Notificaties"))) bell = button;
        }
        ASSERT_NE(bell, nullptr) << "no button named Notificaties";
        click(bell);
        QWidget* popover = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (popover = QApplication::activePopupWidget()) != nullptr; }, 5s));
        EXPECT_EQ(popover->objectName(), QStringLiteral("notificationsPopover"));
        EXPECT_TRUE(waitUntil([&] { return showsText(popover, QString::fromStdString(seed.latestNotificationTitle)); }, 5s))
            << visibleTexts(popover).join(" | ").toStdString();
        shot("notifications", popover);
        QTest::keyClick(popover, Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == nullptr; }, 3s));
    }

    ASSERT_NO_FATAL_FAILURE(walkInvoices());
    ASSERT_NO_FATAL_FAILURE(walkRecords());

    // Sync details from the account menu.
    {
        SCOPED_TRACE("sync details");
        ASSERT_NO_FATAL_FAILURE(openAccountMenu(QStringLiteral("Synchronisatiedetails")));
        QDialog* sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(waitUntil([&] { return showsText(sheet, QStringLiteral("Gesynchroniseerd")); }, 10s))
            << visibleTexts(sheet).join(" | ").toStdString();
        shot("sync-details", sheet);
        closeSheet(sheet);
    }

    // Every settings pane, by its sidebar row.
    {
        SCOPED_TRACE("settings");
        ASSERT_NO_FATAL_FAILURE(openAccountMenu(QStringLiteral("Instellingen")));
        ASSERT_TRUE(waitUntil([&] { return client->shell().settingsWindow() != nullptr &&
                                           client->shell().settingsWindow()->isVisible(); }, 5s));
        QWidget* settings = client->shell().settingsWindow();
        auto* root = settings->findChild<SettingsRootView*>();
        ASSERT_NE(root, nullptr);
        const auto rows = root->sidebarRows();
        EXPECT_GE(rows.size(), 10u);
        for (auto* row : rows) {
            SCOPED_TRACE(row->accessibleName().toStdString());
            EXPECT_FALSE(row->accessibleName().isEmpty());
            if (!row->isVisible()) continue;
            click(row);
            EXPECT_TRUE(waitUntil([&] { return root->detailTop() != nullptr && root->detailTop()->isVisible(); }, 5s));
            shot("settings-" + row->objectName().toStdString(), settings);
        }
        settings->close();
    }

    // Offline in the middle: the server goes away, a customer and an invoice
    // are edited on this device, the chip says offline; the server comes back
    // and both edits arrive exactly once.
    {
        SCOPED_TRACE("offline");
        server.stop();
        auto customers = environment().customers();
        auto invoices = environment().invoices();
        ASSERT_TRUE(customers && invoices);
        auto customer = customers->fetchCustomer(seed.firstCustomerId);
        ASSERT_TRUE(customer);
        customer->city = "Leeuwarden";
        customers->updateCustomer(*customer, {"city"});
        auto draft = invoices->fetchInvoice(seed.draftInvoiceId);
        ASSERT_TRUE(draft);
        draft->referenceNumber = "PO-2026-118";
        invoices->updateDraftHeader(*draft, {"referenceNumber"});
        environment().syncNow();
        EXPECT_TRUE(waitUntil([&] { return environment().syncStatus().kind() == SyncDisplayStatus::Case::offline; }, 30s))
            << environment().syncStatus().title();
        EXPECT_TRUE(waitUntil([&] { return showsText(window(), QStringLiteral("Offline")); }, 5s));
        shot("offline");

        server.restart();
        environment().syncNow();
        EXPECT_TRUE(waitUntil([&] { return environment().syncStatus().kind() == SyncDisplayStatus::Case::synced; }, 60s))
            << environment().syncStatus().title();
        EXPECT_EQ(acceptedPushesOf(server, seed.firstCustomerId), 1);
        EXPECT_EQ(acceptedPushesOf(server, seed.draftInvoiceId), 1);
        EXPECT_EQ(server.entity("org-1", "customer", seed.firstCustomerId)->payload.value("city", ""), "Leeuwarden");
        EXPECT_EQ(server.entity("org-1", "draftInvoice", seed.draftInvoiceId)->payload.value("referenceNumber", ""),
                  "PO-2026-118");
        // A second pass sends nothing again.
        const std::size_t pushes = server.count("POST", "/api/sync/push");
        environment().syncNow();
        QTest::qWait(1500);
        EXPECT_EQ(acceptedPushesOf(server, seed.firstCustomerId), 1);
        EXPECT_LE(server.count("POST", "/api/sync/push"), pushes + 1);
        shot("back-online");
    }

    ASSERT_NO_FATAL_FAILURE(walkOrganisationSwitch());

    // Sign-out from the account menu, confirmed in its question.
    {
        SCOPED_TRACE("sign-out");
        ASSERT_NO_FATAL_FAILURE(openAccountMenu(QStringLiteral("Uitloggen")));
        QMessageBox* question = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (question = find<QMessageBox>(QStringLiteral("signOutConfirmation"))) != nullptr; }, 5s));
        shot("sign-out-question");
        QAbstractButton* confirm = nullptr;
        for (auto* button : question->buttons()) {
            if (button->text() == QStringLiteral("Uitloggen")) confirm = button;
        }
        click(confirm);
        ASSERT_TRUE(waitUntil([&] { return environment().sessionState() == AppEnvironment::SessionState::signedOut; }));
        EXPECT_TRUE(waitUntil([&] { return find(QStringLiteral("loginScreen")) != nullptr; }));
        EXPECT_FALSE(tokens->load().has_value());
        shot("signed-out");
    }
}

}  // namespace brevanto::testing::walk
