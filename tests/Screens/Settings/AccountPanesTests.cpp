// The web-opened pane, security and about.
#include <QPointer>
#include "App/AppLock.hpp"
#include "App/Preferences.hpp"
#include "Screens/Settings/AccountPanes.hpp"
#include "Screens/Settings/AppVersion.hpp"
#include "SettingsFixture.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsRow.hpp"

namespace brevanto::testing {
namespace {

// Adds an app lock to the shared settings fixture for the tests that need one. A test steers the
// fake authenticator, and the pane reaches it through the lock in the environment, so refusals,
// missing support and the number of requests can all be played out without a real prompt.
class AccountPanesTest : public SettingsTest {
protected:
    // Shared with the lock, so a test can still change the answer or read the count after the lock
    // was made.
    std::shared_ptr<FakeDeviceOwnerAuthenticator> authenticator = std::make_shared<FakeDeviceOwnerAuthenticator>();
    std::unique_ptr<BiometricAppLock> lock;

    SettingsEnvironment withLock() {
        lock = std::make_unique<BiometricAppLock>(std::make_shared<InMemoryPreferences>(), authenticator);
        auto made = environment();
        // The environment gets a plain pointer and the fixture stays the owner. The lock therefore
        // outlives a pane made within a test, but a second call would replace the lock that an
        // earlier environment points to.
        made.appLock = lock.get();
        return made;
    }
};

TEST_F(AccountPanesTest, WebPaneIsBusyOnlyWhileTheSessionIsAskedFor) {
    auto env = environment();
    WebSettingDetail pane(env, SettingsPane::systeemcontrole, "/org/settings/systeemcontrole");
    pane.openButton()->click();
    EXPECT_EQ(pane.openButton()->text(), QString::fromUtf8("Bezig\u2026"));
    EXPECT_FALSE(pane.openButton()->isEnabled());
    pane.openButton()->click();  // disabled: no second request
    // Two clicks, one request: the second click came while the button was disabled.
    EXPECT_EQ(webPages, (std::vector<std::string>{"/org/settings/systeemcontrole"}));
    finishWebSession(false);  // no address: back to idle without a message
    EXPECT_EQ(pane.openButton()->text(), "Openen");
    EXPECT_TRUE(pane.openButton()->isEnabled());
}

TEST_F(AccountPanesTest, LockTextsNameTheBiometryOrThePasscode) {
    using S = SecuritySettingsScreen;
    // The passcode's own name counts as no biometry, which leads to the plain label and to the
    // text that mentions only the passcode.
    EXPECT_EQ(S::biometry("toegangscode"), std::nullopt);
    EXPECT_EQ(S::biometry("Touch ID"), QString("Touch ID"));
    EXPECT_EQ(S::lockLabel(std::nullopt), "App-vergrendeling");
    EXPECT_EQ(S::lockLabel(QString("Touch ID")), "App-vergrendeling (Touch ID)");
    EXPECT_TRUE(S::lockDescription(QString("Touch ID"))
                    .startsWith("Vergrendel Brevanto met Touch ID bij het openen en na 5 minuten op de achtergrond."));
    EXPECT_TRUE(S::lockDescription(QString("Touch ID")).endsWith("Ontgrendelen kan ook met je toegangscode."));
    EXPECT_TRUE(S::lockDescription(std::nullopt).endsWith("Ontgrendelen met je toegangscode."));
}

TEST_F(AccountPanesTest, SwitchingTheLockAuthenticatesBothWays) {
    auto env = withLock();
    SecuritySettingsScreen pane(env);
    ASSERT_NE(pane.lockSection(), nullptr);
    EXPECT_EQ(pane.lockToggle()->label()->text(), "App-vergrendeling");

    authenticator->nextAnswer = false;  // refused: stays off
    pane.lockToggle()->toggle()->click();
    // The answer arrives later. The short extra wait gives a wrong change of the toggle time to
    // show before it is checked.
    ASSERT_TRUE(waitUntil([&] { return !lock->authenticating(); }));
    letTimePass(std::chrono::milliseconds(50));
    EXPECT_FALSE(lock->isEnabled());
    EXPECT_FALSE(pane.lockToggle()->isOn());

    authenticator->nextAnswer = true;
    pane.lockToggle()->toggle()->click();
    ASSERT_TRUE(waitUntil([&] { return lock->isEnabled(); }));
    EXPECT_TRUE(pane.lockToggle()->isOn());
    pane.lockToggle()->toggle()->click();
    ASSERT_TRUE(waitUntil([&] { return !lock->isEnabled(); }));
    // The refused attempt, switching on and switching off each asked once, so switching off is
    // protected as well.
    EXPECT_EQ(authenticator->requestCount, 3);

    pane.resize(640, 420);
    grab(pane, "settings-security");
}

TEST_F(AccountPanesTest, SecurityWithoutAuthenticationShowsOnlyPasskeys) {
    // Set before the lock and the pane are made, so the pane is built without its lock section.
    authenticator->available = false;
    auto env = withLock();
    SecuritySettingsScreen pane(env);
    EXPECT_EQ(pane.lockSection(), nullptr);

    // Tells at the end whether the same row widget was kept through the busy state.
    QPointer<ui::SettingsRow> link = pane.passkeysRow();
    pane.passkeysButton()->click();
    EXPECT_TRUE(pane.bridgeWorking());
    EXPECT_FALSE(pane.passkeysButton()->isEnabled());
    ASSERT_NE(pane.passkeysRow()->valueLabel(), nullptr);
    EXPECT_EQ(pane.passkeysRow()->valueLabel()->text(), QString::fromUtf8("Bezig\u2026"));
    EXPECT_EQ(webPages, (std::vector<std::string>{"/account/2fa"}));
    finishWebSession(true);
    EXPECT_FALSE(pane.bridgeWorking());
    // The value label exists only while the session is being asked for; afterwards it is gone, not
    // just empty.
    EXPECT_EQ(pane.passkeysRow()->valueLabel(), nullptr);
    EXPECT_TRUE(pane.passkeysButton()->isEnabled());
    EXPECT_TRUE(link) << "the link row was made anew for the busy state";
    EXPECT_EQ(pane.passkeysRow(), link.data());
    pane.resize(640, 300);
    grab(pane, "settings-security-no-lock");
}

TEST_F(AccountPanesTest, AboutShowsTheBuildVersionAndOnlyTheServersHost) {
    EXPECT_EQ(appVersionString(), "0.1.0");
    // Port, path and query are dropped, a name with special letters is shown in its ASCII form,
    // and an address without a host gives a dash.
    EXPECT_EQ(AboutScreen::serverHost("https://app.example.nl:8443/api/v1?x=1"), "app.example.nl");
    EXPECT_EQ(AboutScreen::serverHost("https://bücher.example/"), "xn--bcher-kva.example");
    EXPECT_EQ(AboutScreen::serverHost("file:///tmp/brevanto"), QString::fromUtf8("—"));
    EXPECT_EQ(AboutScreen::serverHost(""), QString::fromUtf8("—"));

    auto env = environment();
    // The port and path are there to be left out: the row may show the host only.
    env.baseURL = "https://app.brevanto.example:8443/base/";
    AboutScreen pane(env);
    EXPECT_EQ(pane.versionRow()->valueLabel()->text(), "0.1.0");
    EXPECT_EQ(pane.serverRow()->valueLabel()->text(), "app.brevanto.example");
    pane.resize(640, 300);
    grab(pane, "settings-about");
}

}  // namespace
}  // namespace brevanto::testing
