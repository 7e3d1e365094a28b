// What an ended session leaves on screen, on a shared computer: nothing. With
// the settings window, an invoice window, an invoice sheet and a message open,
// signing out, a session the server ends and a deleted organisation each
// close every window of the session before the sign-in screen shows, and the
// sign-in screen says why. A token renewal that answers with another
// organisation's pair ends the session without a request made with it.
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include "App/AppLock.hpp"
#include "App/BackgroundWorkCount.hpp"
#include "Screens/Shell/ShellApplication.hpp"
#include "Screens/Shell/ShellChrome.hpp"
#include "Screens/Shell/ShellScreenSupport.hpp"
#include "UI/PlainMessageBox.hpp"

namespace brevanto::testing {
namespace {

struct SessionEndTest : ShellScreenTest {
    void startShell() {
        auto& env = signedIn();
        services->attach(env);
        const auto withText = [](const QString& name) {
            return [name](ScreenContext&, const std::string&, QWidget* parent) -> QWidget* {
                auto* screen = new QWidget(parent);
                auto* column = new QVBoxLayout(screen);
                auto* field = new QLineEdit(QStringLiteral("jan@studio-alfa.nl · 192.0.2.14"), screen);
                field->setObjectName(name);
                column->addWidget(field);
                return screen;
            };
        };
        registry.sidebarScreens[SidebarItem::dashboard] = [](ScreenContext&, QWidget* parent) {
            return new QWidget(parent);
        };
        registry.invoiceEditor = withText(QStringLiteral("sheetField"));
        registry.invoiceWindow = withText(QStringLiteral("invoiceWindowField"));
        const auto settings = withText(QStringLiteral("membersField"));
        registry.settingsRoot = [settings](ScreenContext& context, const std::string& pane, QWidget* parent) {
            return settings(context, pane, parent);
        };
        shell = std::make_unique<shell::ShellApplication>(env, *services, registry);
        // What is on screen when the sign-in screen comes.
        QObject::connect(shell.get(), &shell::ShellApplication::rootChanged, [this](const QString& name) {
            if (name != QStringLiteral("login")) return;
            atSignIn.clear();
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && top != shell->mainWindow()) atSignIn.push_back(top->objectName());
        });
        shell->start({}, {});
        ASSERT_TRUE(waitUntil([&] { return shell->syncNowAction()->isEnabled(); }));
    }

    // The session's windows, each shown.
    void openSessionWindows() {
        shell->openSettingsWindow(std::string("teamleden"));
        shell->openInvoiceWindow(InvoiceWindowID{"inv-1"});
        environment->setPendingInvoiceDeepLink(std::string("inv-2"));
        QPointer<QMessageBox> box = ui::plainMessageBox(QMessageBox::Question, QStringLiteral("Uitnodiging intrekken?"),
                                                        QStringLiteral("piet@studio-alfa.nl"), QMessageBox::Yes,
                                                        shell->settingsWindow());
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        settingsWindow = shell->settingsWindow();
        invoiceWindow = shell->invoiceWindow("inv-1");
        message = box;
        ASSERT_TRUE(settingsWindow && invoiceWindow && message);
        ASSERT_TRUE(waitUntil([&] { return otherShownWindows() == 4; }));
    }

    int otherShownWindows() const {
        int shown = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top != shell->mainWindow()) ++shown;
        return shown;
    }

    bool signedOut() const { return environment->sessionState() == AppEnvironment::SessionState::signedOut; }

    // The ended session can end nothing more: the renewal of its client and
    // every job it started have ended, and what they posted to the main
    // thread (a refusal that would sign out again) has landed.
    void awaitTheEndedSession(const std::shared_ptr<const SyncAPIClient>& ended) {
        ASSERT_TRUE(waitUntil([&] { return !ended->refreshCoordinator()->isRefreshing() && busyBackgroundJobCount() == 0; }))
            << busyBackgroundJobCount() << " jobs still running";
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // What the sign-in screen says, as the user reads it; nothing while it says nothing.
    std::optional<std::string> signInMessage() const {
        auto* message = shell->mainWindow()->findChild<QLabel*>(QStringLiteral("loginErrorMessage"));
        if (message == nullptr || !message->isVisibleTo(shell->mainWindow())) return std::nullopt;
        return message->text().toStdString();
    }

    // Ends the session with the windows open; the sign-in screen then says `says`.
    void endWithWindowsOpen(const std::function<void()>& end, const std::optional<std::string>& says) {
        startShell();
        openSessionWindows();
        atSignIn = {QStringLiteral("(the sign-in screen never came)")};
        const std::shared_ptr<const SyncAPIClient> ended = environment->apiClient();
        end();
        ASSERT_TRUE(waitUntil([&] { return signedOut() && shell->mainWindow()->rootName() == QStringLiteral("login"); }));
        awaitTheEndedSession(ended);
        EXPECT_TRUE(atSignIn.isEmpty()) << "open over the sign-in screen: " << atSignIn.join(", ").toStdString();
        EXPECT_EQ(otherShownWindows(), 0);
        ASSERT_TRUE(waitUntil([&] { return !settingsWindow && !invoiceWindow && !message; }))
            << "a window of the session is still there";
        EXPECT_EQ(shell->settingsWindow(), nullptr);
        EXPECT_EQ(shell->invoiceWindow("inv-1"), nullptr);
        EXPECT_EQ(signInMessage(), says);
    }

    ScreenRegistry registry;
    std::unique_ptr<shell::ShellApplication> shell;
    QPointer<QWidget> settingsWindow, invoiceWindow;
    QPointer<QMessageBox> message;
    QStringList atSignIn;
};

TEST_F(SessionEndTest, SigningOutClosesEveryWindowOfTheSession) {
    endWithWindowsOpen([this] { environment->signOut(); }, std::nullopt);
}

// A revoked device: the pull is refused, so is the renewal.
TEST_F(SessionEndTest, ASessionEndedByTheServerClosesEveryWindowOfIt) {
    endWithWindowsOpen(
        [this] {
            server.expireAccessTokens();
            server.revokeRefreshTokens();
            environment->syncNow();
        },
        std::string(AppEnvironment::kSessionEndedText));
}

TEST_F(SessionEndTest, ADeletedOrganisationClosesEveryWindowAndTheSignInScreenSaysSo) {
    endWithWindowsOpen([this] { environment->endDeletedOrganization(); },
                       std::string(AppEnvironment::kOrganizationDeletedText));
}

// A renewal answered with a pair of organisation B while A is open: no
// request goes out with it, none of B's records is pulled, and the session
// ends as a refused one.
TEST_F(SessionEndTest, ARenewalNamingAnotherOrganisationEndsTheSession) {
    startShell();
    server.addOrganization({"org-2", "Studio Beta", "owner", std::nullopt});
    server.putEntity("org-2", "customer", "cust-b", {{"companyName", "Klant van Beta"}});
    const auto other = server.issueTokens("org-2", environment->deviceId());
    server.expireAccessTokens();
    server.enqueue("POST", "/api/auth/native/refresh",
                   StandInReply::json(200, {{"accessToken", other.accessToken},
                                            {"refreshToken", other.refreshToken},
                                            {"expiresIn", other.expiresIn}}));
    const std::shared_ptr<const SyncAPIClient> ended = environment->apiClient();
    environment->syncNow();
    ASSERT_TRUE(waitUntil([&] { return signedOut() && shell->mainWindow()->rootName() == QStringLiteral("login"); }));
    awaitTheEndedSession(ended);
    EXPECT_EQ(signInMessage(), std::optional<std::string>(AppEnvironment::kSessionEndedText));
    EXPECT_EQ(server.count("POST", "/api/auth/native/refresh"), 1u);
    for (const auto& request : server.requests())
        EXPECT_NE(request.header("Authorization"), std::optional<std::string>("Bearer " + other.accessToken))
            << request.method << " " << request.path << " went out with the other organisation's token";
    EXPECT_FALSE(tokenStore->load());
}

}  // namespace
}  // namespace brevanto::testing
