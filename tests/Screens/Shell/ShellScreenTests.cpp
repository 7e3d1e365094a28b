// The shell's screens against the stand-in server and a real database:
// registration's magic-link request and resend cooldown, marking
// notifications read (server, then local, then a sync) and following their
// invoice links, and the sync details' diagnostics.
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QKeySequence>
#include <QMenuBar>
#include <QStatusBar>
#include <QMainWindow>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

#include "APIClient/SyncAPIClient.hpp"
#include "Domain/ServerMessage.hpp"
#include "Persistence/CustomerRepository.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Persistence/RefusedChangeRepository.hpp"
#include "Support/Graphemes.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/ConflictBanner.hpp"
#include "Screens/Navigation/NavigationStack.hpp"
#include "Screens/Shell/LoginScreen.hpp"
#include "Screens/Shell/NotificationsScreen.hpp"
#include "Screens/Shell/RegisterScreen.hpp"
#include "Screens/Shell/RootShell.hpp"
#include "Screens/Shell/ShellApplication.hpp"
#include "Screens/Shell/ShellChrome.hpp"
#include "Screens/Shell/SyncDetailScreen.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Screens/Shell/AppLockGate.hpp"
#include "App/AppLock.hpp"
#include "App/ShareCommand.hpp"
#include "ShellScreenSupport.hpp"
#include "UI/BrevantoMenuLabel.hpp"
#include "UI/SyncChip.hpp"
#include "UI/support/HostileTexts.hpp"

#include <QMessageBox>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>

namespace brevanto::testing {
namespace {

// The main window the shell shows, or null.
QMainWindow* shownMainWindow() {
    // Qt's list of top-level widgets holds hidden ones too, hence the test for visibility.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<QMainWindow*>(top); main && main->isVisible()) return main;
    return nullptr;
}


using shell::NotificationsScreen;
using shell::RegisterScreen;
using shell::SyncDetailScreen;
using shell::VerifyEmailScreen;

// Gives the position of the first request to the path at or after from, or requests.size() when
// there is none. Callers therefore compare the result with the size before they use it as an
// index.
std::size_t indexOf(const std::vector<RecordedRequest>& requests, const std::string& path, std::size_t from = 0) {
    for (std::size_t i = from; i < requests.size(); ++i) {
        if (requests[i].path == path) return i;
    }
    return requests.size();
}

// Walks through registration from the sign-in screen: the form opens as a sheet, checks the
// address, sends it and puts the waiting view in its place. No environment sign-in is needed, so
// make() is used rather than signedIn().
TEST_F(ShellScreenTest, MagicLinkRequestCarriesTheTrimmedAddressAndOpensTheWaitingView) {
    auto& env = make();
    shell::LoginScreen login(env);
    login.openRegistration();
    RegisterScreen* sheet = login.registerSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->sendButton()->isEnabled());
    sheet->emailField()->setText(QStringLiteral("sanne@studio"));
    // "sanne@studio" has an @ but no dot in its domain, which is not enough to turn the button on.
    EXPECT_FALSE(sheet->sendButton()->isEnabled());
    // Spaces, a tab and a no-break space around a good address do not keep the button off. They
    // have to be gone from the request and from the text of the waiting view.
    sheet->emailField()->setText(QStringLiteral(" \tsanne@studio.nl\u00A0 "));
    ASSERT_TRUE(sheet->sendButton()->isEnabled());
    grab(*sheet, "register-form", QSize(460, 560));
    sheet->sendButton()->click();
    // Read straight after the click, before any event is handled, so the reply cannot have
    // arrived: the button shows that it is sending and takes no second click.
    EXPECT_EQ(sheet->sendButton()->text(), QStringLiteral("Versturen…"));
    EXPECT_FALSE(sheet->sendButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return sheet->verifyScreen() != nullptr; }));
    const auto requests = server.requests("POST", "/api/auth/sign-in/magic-link");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].json()["email"], "sanne@studio.nl");
    const auto* message = sheet->verifyScreen()->findChild<QLabel*>(QStringLiteral("verifyMessage"));
    ASSERT_NE(message, nullptr);
    // The full stop directly behind the address shows that the view uses the trimmed address as
    // well.
    EXPECT_TRUE(message->text().contains(QStringLiteral("naar sanne@studio.nl. Open")));
    grab(*sheet, "register-verify", QSize(460, 560));
}

TEST_F(ShellScreenTest, FailedSendShowsTheFieldErrorAndTheSignInScreenKeepsIt) {
    auto& env = make();
    shell::LoginScreen login(env);
    login.openRegistration();
    RegisterScreen* sheet = login.registerSheet();
    // Used for the next POST to this path, so it has to be in place before submit() sends one.
    server.enqueue("POST", "/api/auth/sign-in/magic-link", StandInReply::json(500, {{"error", "kapot"}}));
    sheet->emailField()->setText(QStringLiteral("sanne@studio.nl"));
    sheet->submit();
    ASSERT_TRUE(waitUntil([&] { return !sheet->sending(); }));
    EXPECT_EQ(sheet->error(), QStringLiteral("Versturen is niet gelukt. Controleer je e-mailadres en verbinding."));
    EXPECT_EQ(sheet->verifyScreen(), nullptr);
    // Typing keeps the text until the next send.
    sheet->emailField()->setText(QStringLiteral("sanne@studio.nu"));
    EXPECT_FALSE(sheet->error().isEmpty());
    // Closing the sheet leaves the failure with the environment, where the sign-in screen finds
    // it. The text differs from the one at the field, as it has to make sense without the form.
    sheet->reject();
    ASSERT_TRUE(env.loginError().has_value());
    EXPECT_EQ(env.loginError()->message, "Versturen van de e-mail is niet gelukt. Probeer het opnieuw.");
    grab(login, "login-failed", QSize(760, 600));
}

TEST_F(ShellScreenTest, ReturnOnTheSignInScreenStartsSigningIn) {
    auto& env = make();
    shell::LoginScreen login(env);
    login.resize(760, 600);
    login.show();
    login.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&login));
    // The focus goes to the screen itself and not to its button, so it is the screen that has to
    // act on Return.
    login.setFocus();
    QTest::keyClick(&login, Qt::Key_Return);
    EXPECT_EQ(env.sessionState(), AppEnvironment::SessionState::signingIn);
}

// A keyring whose password prompt nobody has answered yet: a read waits for
// the answer, reporting the wait as the keyring's store does, until answered
// or abandoned.
class PromptingTokenStore final : public TokenStore {
public:
    // Blocks the calling thread until answer() or abandonWaits() is called, and gives no pair in
    // either case. The tests go on after bootstrap() while a read waits here, so the read has to
    // run on another thread than theirs.
    std::optional<TokenPair> load() override {
        std::unique_lock lock(mutex_);
        ++reads;
        // Called with the mutex held, so an observer must not call back into this store: the mutex
        // is not recursive and the thread would block itself.
        if (observer_) observer_(true);
        // The condition is checked before the first wait and after every wake-up. An answer given
        // before the read began is therefore seen, and a spurious wake-up does not end the wait.
        changed_.wait(lock, [this] { return answered_ || abandoned_; });
        if (observer_) observer_(false);
        return std::nullopt;
    }
    void save(const TokenPair&) override {}
    bool clear() override { return true; }
    void abandonWaits() override { settle(abandoned_); }
    // Takes the lock because a read on another thread uses the observer at the same time.
    void observeWaits(std::function<void(bool)> waiting) override {
        std::lock_guard lock(mutex_);
        observer_ = std::move(waiting);
    }
    void answer() { settle(answered_); }
    // Atomic because the reading thread raises it while the test's thread polls it without the
    // lock.
    std::atomic<int> reads{0};

private:
    // Sets one of the two flags and wakes the readers. The flag changes under the lock: otherwise
    // a reader that has just found both flags false, but does not sleep yet, could miss the
    // notification and wait for good. The lock is let go before the notification, so a woken
    // reader can take it at once.
    void settle(bool& flag) {
        {
            std::lock_guard lock(mutex_);
            flag = true;
        }
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    bool answered_ = false;
    bool abandoned_ = false;
    std::function<void(bool)> observer_;
};

TEST_F(ShellScreenTest, TheSignInScreenSaysWhileTheKeyringWaitsForItsPassword) {
    auto keyring = std::make_shared<PromptingTokenStore>();
    // Put in place before make(), so that the environment is built on this store and not on the
    // fixture's usual one.
    tokenStore = keyring;
    auto& env = make();
    shell::LoginScreen login(env);
    login.resize(760, 600);
    login.show();
    auto* notice = login.findChild<QLabel*>(QStringLiteral("keyringWaitingNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isVisible());
    env.bootstrap();
    ASSERT_TRUE(waitUntil([&] { return notice->isVisible(); }));
    EXPECT_TRUE(env.isWaitingForKeyring());
    EXPECT_TRUE(notice->text().contains(QStringLiteral("wacht op zijn wachtwoord")));
    grab(login, "login-keyring-waits", QSize(760, 600));
    (void)ui::test::ScreenTest::grabIn(login, ui::Appearance::dark, "shell-login-keyring-waits-dark");
    // Ends the blocked read. The store then reports false to its observer, and that takes the
    // notice off the screen again.
    keyring->answer();
    ASSERT_TRUE(waitUntil([&] { return !notice->isVisible(); }));
    EXPECT_FALSE(env.isWaitingForKeyring());
}

TEST_F(ShellScreenTest, AnEnvironmentThatGoesWhileTheKeyringAsksDoesNotWaitForIt) {
    auto keyring = std::make_shared<PromptingTokenStore>();
    tokenStore = keyring;
    auto& env = make();
    env.bootstrap();
    // Waits until a read is really blocked. Without this the environment could go before it had
    // asked the keyring for anything, and the test would pass without showing what it is for.
    ASSERT_TRUE(waitUntil([&] { return keyring->reads == 1 && env.isWaitingForKeyring(); }));
    // Never answered: the environment's end abandons the wait instead of awaiting it.
    const auto started = std::chrono::steady_clock::now();
    // Only abandonWaits() can end the read, as nobody calls answer(). If the environment waited
    // for the read instead, this line would not return; the five seconds merely leave room for a
    // slow machine.
    environment.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// Two rounds with a new screen each. The first request succeeds and the second gets a 500, and the
// countdown has to be the same for both: a failure does not give a quicker second try.
TEST_F(ShellScreenTest, ResendWaitsSixtySecondsOneAtATimeAlsoAfterAFailure) {
    auto& env = make();
    for (const bool serverFails : {false, true}) {
        if (serverFails) server.enqueue("POST", "/api/auth/sign-in/magic-link", StandInReply::json(500, {}));
        VerifyEmailScreen verify(env, QStringLiteral("sanne@studio.nl"));
        // No second passes until the reply is in: the 60 seconds are seen whole, however busy the machine.
        verify.setTickInterval(std::chrono::hours(1));
        QAbstractButton* button = verify.resendButton();
        EXPECT_TRUE(button->isEnabled());  // the first resend at once
        EXPECT_EQ(button->text(), QStringLiteral("Opnieuw sturen"));
        button->click();
        EXPECT_FALSE(button->isEnabled());
        // The countdown starts when the reply is in, not at the click, so its start value has to
        // be waited for.
        ASSERT_TRUE(waitUntil([&] { return verify.cooldown() == VerifyEmailScreen::kCooldownSeconds; }));
        EXPECT_EQ(button->text(), QStringLiteral("Opnieuw sturen (60s)"));
        EXPECT_FALSE(button->isEnabled());
        button->click();  // disabled: no second request
        // Every second that passes, as the screen counts it (each tick is one second).
        const auto timers = verify.findChildren<QTimer*>();
        ASSERT_EQ(timers.size(), 1);
        // Starts with the 60 already reached, because the signal connected below reports only the
        // values after it.
        std::vector<int> seen{verify.cooldown()};
        // Qt calls slots in the order they were connected. The screen connected its own first, so
        // the count has already gone down when this one reads it: the first tick adds 59.
        QObject::connect(timers.front(), &QTimer::timeout, &verify, [&] { seen.push_back(verify.cooldown()); });
        // Shortens a second to two milliseconds, so the whole countdown takes a fraction of a
        // second. It is set after the recorder is connected, so no step is lost.
        verify.setTickInterval(std::chrono::milliseconds(2));
        ASSERT_TRUE(waitUntil([&] { return verify.cooldown() == 0; }));
        // 60, 59, ..., 1, 0: one step at a time.
        ASSERT_EQ(seen.size(), 61u);
        // 61 values, as both ends count: seen[0] is 60 and seen[60] is 0. A skipped or repeated
        // second would shift every value behind it.
        for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], 60 - static_cast<int>(i));
        EXPECT_TRUE(button->isEnabled());
        EXPECT_EQ(button->text(), QStringLiteral("Opnieuw sturen"));
    }
    // One request per round. The click on the disabled button sent nothing, in neither round.
    EXPECT_EQ(server.count("POST", "/api/auth/sign-in/magic-link"), 2u);
}

// Adds three notifications and a look at the local rows to the shell's fixture. The notifications
// have to be on the server before signedIn(), since that is what pulls them into the database.
struct NotificationTest : ShellScreenTest {
    // Three rows, newest first: an unread one that links to an invoice, one already read that does
    // so too, and an unread one whose link lacks the leading slash. That last link is not followed
    // as an invoice link. Two are unread, which is the count the tests start from.
    void putNotifications() {
        server.putEntity("org-1", "appNotification", "n-unread-invoice",
                         {{"id", "n-unread-invoice"}, {"organizationId", "org-1"}, {"kind", "invoice_paid"},
                          {"title", "Factuur 2026-0041 is betaald"}, {"body", "Voorbeeld B.V. betaalde."},
                          {"link", "/invoices/f-41"}, {"createdAt", "2026-12-16T08:30:00Z"}});
        server.putEntity("org-1", "appNotification", "n-read-invoice",
                         {{"id", "n-read-invoice"}, {"organizationId", "org-1"}, {"kind", "invoice_overdue"},
                          {"title", "Factuur 2026-0042 is verlopen"}, {"link", "/invoices/f-42"},
                          {"createdAt", "2026-12-05T07:00:00Z"}, {"readAt", "2026-12-05T09:00:00Z"}});
        server.putEntity("org-1", "appNotification", "n-unread-other",
                         {{"id", "n-unread-other"}, {"organizationId", "org-1"}, {"kind", "info"},
                          {"title", "Welkom"}, {"link", "invoices/f-43"}, {"createdAt", "2026-12-01T07:00:00Z"}});
    }
    // Starts a new observation at every call and takes its first set of rows, so it gives the
    // database's present state and not a screen's copy. An unknown id gives nullopt; callers that
    // use the result directly rely on the row being there.
    std::optional<AppNotificationRecord> local(const std::string& id) {
        auto notifications = environment->notifications();
        auto live = notifications->observeNotifications();
        for (const auto& row : live.next().value_or(std::vector<AppNotificationRecord>{})) {
            if (row.id == id) return row;
        }
        return std::nullopt;
    }
};

TEST_F(NotificationTest, TapMarksReadOnTheServerThenLocallyThenSyncsAndOpensTheInvoice) {
    putNotifications();
    signedIn();
    NotificationsScreen screen(context());
    ASSERT_TRUE(waitUntil([&] { return screen.notifications().size() == 3 && screen.unreadCount() == 2; }));
    EXPECT_EQ(screen.notifications().front().id, "n-unread-invoice");  // newest first
    EXPECT_TRUE(screen.allReadButton()->isEnabled());
    grab(screen, "notifications");
    // Forgets the requests of signing in. Those include pulls, and with them the wait for a pull
    // below would succeed at once and the order could not be judged.
    server.clearRequests();

    screen.openNotification(screen.notifications().front());
    // The invoice opens at once, without waiting for the marking.
    EXPECT_EQ(navigator.pushedInvoices, std::vector<std::string>{"f-41"});
    // Read from the database and not from the screen. The marking is written there only after the
    // server has accepted it.
    ASSERT_TRUE(waitUntil([&] { return local("n-unread-invoice")->readAt.has_value(); }));
    ASSERT_TRUE(waitUntil([&] { return server.count("GET", "/api/sync/pull") > 0; }));
    const auto requests = server.requests();
    const std::size_t marked = indexOf(requests, "/api/native/v1/notifications/mark-read");
    ASSERT_LT(marked, requests.size());
    EXPECT_EQ(requests[marked].json()["ids"], nlohmann::json::array({"n-unread-invoice"}));
    // Compares positions in the server's list of requests. The pull is known to be in it, as it
    // was waited for, so indexOf gives a real place here and not the size of the list.
    EXPECT_LT(marked, indexOf(requests, "/api/sync/pull"));  // the sync comes after the server call
    ASSERT_TRUE(waitUntil([&] { return screen.unreadCount() == 1; }));

    // A read one only opens; an unread one with another link is only marked.
    server.clearRequests();
    screen.openNotification(*local("n-read-invoice"));
    EXPECT_EQ(navigator.pushedInvoices.back(), "f-42");
    screen.openNotification(*local("n-unread-other"));
    // Still the two invoices f-41 and f-42: the third notification's link opened nothing.
    EXPECT_EQ(navigator.pushedInvoices.size(), 2u);
    ASSERT_TRUE(waitUntil([&] { return local("n-unread-other")->readAt.has_value(); }));
    const auto later = server.requests("POST", "/api/native/v1/notifications/mark-read");
    // One request for two taps, as the one already read is not marked again.
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].json()["ids"], nlohmann::json::array({"n-unread-other"}));
}

TEST_F(NotificationTest, AChangedNotificationLeavesTheOtherRowsFocusAndScrollAsTheyWere) {
    putNotifications();
    // Six older notifications, of 10 to 15 November, all of them read. With the three others that
    // makes nine rows, enough to overflow a window 300 pixels high.
    for (int day = 10; day < 16; ++day) {
        const std::string id = "n-old-" + std::to_string(day);
        server.putEntity("org-1", "appNotification", id,
                         {{"id", id}, {"organizationId", "org-1"}, {"kind", "info"}, {"title", "Bericht " + id},
                          {"createdAt", "2026-11-" + std::to_string(day) + "T07:00:00Z"},
                          {"readAt", "2026-11-" + std::to_string(day) + "T08:00:00Z"}});
    }
    signedIn();
    NotificationsScreen screen(context());
    screen.resize(760, 300);  // the list scrolls
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.notifications().size() == 9; }));
    const auto rowButton = [&](const char* id) {
        return screen.findChild<QAbstractButton*>(QStringLiteral("notification-") + QString::fromLatin1(id));
    };
    // Looks at the row's button and not at the record, so it turns true only once the screen has
    // redrawn. While there is no such button it gives false, which keeps the wait going.
    const auto shownRead = [&](const char* id) {
        QAbstractButton* button = rowButton(id);
        return button != nullptr && !button->property("unread").toBool();
    };
    QCoreApplication::processEvents();
    auto* scroll = screen.findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; })) << "the list is taller than the window";
    // Halfway down, so that a jump to the top and a jump to the end would both show.
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();
    // A guarded pointer, which turns null when its widget is deleted. That is how the test sees
    // whether this row was kept or built again.
    QPointer<QAbstractButton> kept(rowButton("n-read-invoice"));
    kept->setFocus(Qt::TabFocusReason);
    // Asks the screen for its focus widget and not the application, so the answer does not depend
    // on the window being the active one.
    ASSERT_EQ(screen.focusWidget(), kept.data());

    // Another notification is read (server, then locally): only its row changes.
    screen.openNotification(*local("n-unread-other"));
    ASSERT_TRUE(waitUntil([&] { return shownRead("n-unread-other"); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(kept) << "the row of a notification that did not change was made anew";
    EXPECT_EQ(screen.focusWidget(), kept.data());
    EXPECT_EQ(bar->value(), scrolled);

    // The focused row's notification changes: its new row takes the focus.
    rowButton("n-unread-invoice")->setFocus(Qt::TabFocusReason);
    screen.openNotification(*local("n-unread-invoice"));
    ASSERT_TRUE(waitUntil([&] { return shownRead("n-unread-invoice"); }));
    // The button is looked up anew because the changed row has a new one; a pointer taken before
    // the change would refer to the old row.
    EXPECT_EQ(screen.focusWidget(), rowButton("n-unread-invoice"));
    EXPECT_TRUE(kept);
}

TEST_F(ShellScreenTest, ASecondInvoiceLinkWhileTheFirstSheetIsOpenReplacesItWithTheSecondInvoice) {
    auto& env = signedIn();
    services->attach(env);
    std::vector<std::string> made;
    ScreenRegistry registry;
    // Stands in for the invoice editor with a label that shows the id. The list notes every editor
    // made, which tells a sheet made twice from one that was merely shown again.
    registry.invoiceEditor = [&made](ScreenContext&, const std::string& id, QWidget* parent) -> QWidget* {
        made.push_back(id);  // reads the id it is given
        auto* label = new QLabel(QString::fromStdString(id), parent);
        label->setObjectName(QStringLiteral("linkedInvoice"));
        return label;
    };
    // The main window opens on the dashboard: a route every registry has.
    registry.sidebarScreens[SidebarItem::dashboard] = [](ScreenContext&, QWidget* parent) { return new QWidget(parent); };
    shell::ShellApplication shell(env, *services, registry);
    shell.start({}, {});
    // Collects the ids in the dialogs that are visible now. A closed sheet can live on until its
    // deferred deletion, so hidden ones are passed over.
    const auto shownInvoices = [] {
        std::vector<QString> shown;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(top) && top->isVisible())
                for (auto* label : top->findChildren<QLabel*>(QStringLiteral("linkedInvoice")))
                    shown.push_back(label->text());
        return shown;
    };

    env.setPendingInvoiceDeepLink(std::string("f-41"));
    ASSERT_TRUE(waitUntil([&] { return shownInvoices().size() == 1; }));
    env.setPendingInvoiceDeepLink(std::string("f-42"));
    // All three conditions are needed: one visible sheet is also what the first link left, and the
    // second editor can have been made while the first sheet is still closing.
    EXPECT_TRUE(waitUntil([&] { return made.size() == 2 && shownInvoices().size() == 1 && shownInvoices()[0] == "f-42"; }));
    EXPECT_EQ(made, (std::vector<std::string>{"f-41", "f-42"}));
    EXPECT_EQ(shownInvoices(), std::vector<QString>{QStringLiteral("f-42")});
    // The first sheet's closing left the second link pending; closing its own sheet clears it.
    EXPECT_EQ(env.pendingInvoiceDeepLink(), std::optional<std::string>("f-42"));
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* sheet = qobject_cast<QDialog*>(top); sheet && sheet->isVisible()) sheet->close();
    EXPECT_EQ(env.pendingInvoiceDeepLink(), std::nullopt);
}

// A store that, like the keychain's after its read at start, knows its pair
// without asking again.
class AlreadyReadTokenStore final : public TokenStore {
public:
    std::optional<TokenPair> load() override { return memory_.load(); }
    void save(const TokenPair& pair) override { memory_.save(pair); }
    bool clear() override { return memory_.clear(); }
    // The outer optional says whether the store knows the answer without waiting, the inner one
    // whether there is a pair. The result of load() becomes the inner one, so an empty store still
    // says that it knows: it has none.
    std::optional<std::optional<TokenPair>> loadedWithoutWaiting() override { return memory_.load(); }

private:
    InMemoryTokenStore memory_;
};

TEST_F(ShellScreenTest, APairReadDuringStartOpensTheWindowSignedInWithoutTheSignInScreen) {
    tokenStore = std::make_shared<AlreadyReadTokenStore>();
    auto& env = make();
    services->attach(env);
    // The pair has to be stored before start(), since the first window depends on what the store
    // already knows.
    storeSignedInPair();
    ScreenRegistry registry;
    registry.sidebarScreens[SidebarItem::dashboard] = [](ScreenContext&, QWidget* parent) { return new QWidget(parent); };
    shell::ShellApplication shell(env, *services, registry);
    std::vector<QString> roots;
    // Connected before start(), so the list begins with the first root. A sign-in screen shown for
    // a moment would leave its name in it.
    QObject::connect(&shell, &shell::ShellApplication::rootChanged, [&roots](const QString& name) { roots.push_back(name); });
    bool bootstrapped = false;
    shell.start([&bootstrapped] { bootstrapped = true; }, {});
    // Checked right after start() without waiting. The window has to open on the shell at once,
    // while the pull and the rest of the start are still to come.
    ASSERT_NE(shell.mainWindow(), nullptr);
    EXPECT_EQ(shell.mainWindow()->rootName(), QStringLiteral("shell"));
    EXPECT_EQ(shell.mainWindow()->findChild<shell::LoginScreen*>(), nullptr);
    // The rest of the start (services, the first sync) still follows.
    EXPECT_TRUE(waitUntil([&] { return bootstrapped && signedInAndSynced(); }));
    // One entry: the later end of the bootstrap did not change the root again.
    EXPECT_EQ(roots, std::vector<QString>{QStringLiteral("shell")});
}

TEST_F(ShellScreenTest, TheMenuBarHoldsSettingsQuitSyncAndAboutWithTheirKeys) {
    auto& env = signedIn();
    services->attach(env);
    ScreenRegistry registry;
    registry.sidebarScreens[SidebarItem::dashboard] = [](ScreenContext&, QWidget* parent) { return new QWidget(parent); };
    // Needed for the settings window that Ctrl+, opens further on.
    registry.settingsRoot = [](ScreenContext&, const std::string&, QWidget* parent) { return new QWidget(parent); };
    shell::ShellApplication shell(env, *services, registry);
    shell.start({}, {});
    QMainWindow* window = shownMainWindow();
    ASSERT_NE(window, nullptr);
    std::vector<QString> menus;
    // The ampersands belong to the texts: Qt underlines the letter after each as the menu's Alt
    // key.
    for (QAction* menu : window->menuBar()->actions()) menus.push_back(menu->text());
    EXPECT_EQ(menus, (std::vector<QString>{"&Bestand", "Be&werken", "B&eeld", "&Help"}));
    // The account menu opens with the sync state as a title of its own (a bare
    // section is an empty line in most styles), which the keyboard passes over.
    auto* account = window->findChild<shell::AccountMenu*>();
    ASSERT_NE(account, nullptr);
    // buildMenu() makes a new menu, which this test holds and deletes itself.
    std::unique_ptr<QMenu> accountMenu(account->buildMenu());
    ASSERT_FALSE(accountMenu->actions().isEmpty());
    QAction* title = accountMenu->actions().front();
    EXPECT_FALSE(title->isSeparator());
    EXPECT_FALSE(title->isEnabled());
    // Expected in the form literalMenuText gives, so that a character such as an ampersand in the
    // status is compared as the menu has to hold it.
    EXPECT_EQ(title->text(), ui::BrevantoMenuLabel::literalMenuText(QString::fromStdString(env.syncStatus().title())));
    QAction* quit = nullptr;
    for (QAction* action : window->actions())
        if (action->objectName() == QStringLiteral("quitAction")) quit = action;
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(shell.settingsAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    ASSERT_NE(window->findChild<QAction*>(QStringLiteral("aboutAction")), nullptr);

    // Ctrl+, opens the settings window once signed in.
    ASSERT_TRUE(waitUntil([&] { return shell.settingsAction()->isEnabled(); }));
    window->activateWindow();
    // Qt carries out a window's shortcuts only while that window is active, so the key is pressed
    // after the activation has come through.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
    const auto settingsShown = [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->windowTitle() == QStringLiteral("Instellingen")) return true;
        return false;
    };
    ASSERT_TRUE(waitUntil(settingsShown));
    // Ctrl+Q asks every window to close.
    QPointer<QMainWindow> guard(window);
    quit->trigger();
    ASSERT_TRUE(waitUntil([&] { return !guard || !guard->isVisible(); }));
    EXPECT_FALSE(settingsShown());
}

// A share's report stays over the window until it is closed, a line a file,
// and a later share's replaces it; a notice's status bar goes with its words.
TEST_F(ShellScreenTest, AShareReportStaysUntilClosedAndANoticeLeavesNoStrip) {
    auto& env = signedIn();
    services->attach(env);
    ScreenRegistry registry;
    registry.sidebarScreens[SidebarItem::dashboard] = [](ScreenContext&, QWidget* parent) { return new QWidget(parent); };
    shell::ShellApplication shell(env, *services, registry);
    shell.start({}, {});
    QMainWindow* window = shownMainWindow();
    ASSERT_NE(window, nullptr);
    const auto report = [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QStringLiteral("shareReport") && top->isVisible()) return qobject_cast<QMessageBox*>(top);
        return static_cast<QMessageBox*>(nullptr);
    };
    // Each file name stands between a first-strong isolate and its closing mark, so a name written
    // from right to left cannot turn the words around it. A line separator divides the two files.
    const QString first = QStringLiteral("\u2068a.pdf\u2069: gedeeld\u2028\u2068b.txt\u2069: niet gedeeld, alleen PDF, JPEG, PNG en HEIC");
    env.reportShare(first);
    ASSERT_TRUE(waitUntil([&] { return report() != nullptr; }));
    EXPECT_EQ(report()->informativeText(), first);
    // No event tells that the report stays, so the test lets 300 milliseconds pass and looks
    // again.
    letTimePass(std::chrono::milliseconds(300));
    ASSERT_NE(report(), nullptr) << "the report went by itself";
    (void)ui::test::ScreenTest::grab(*report(), "share-report");
    const QString second = QStringLiteral("\u2068c.pdf\u2069: gedeeld");
    env.reportShare(second);
    QCoreApplication::processEvents();
    EXPECT_EQ(report()->informativeText(), second);
    // Counts the visible reports by name. report() returns the first it finds and would not notice
    // an older one left beside it.
    int shown = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QStringLiteral("shareReport") && top->isVisible()) ++shown;
    EXPECT_EQ(shown, 1);
    report()->button(QMessageBox::Close)->click();
    ASSERT_TRUE(waitUntil([&] { return report() == nullptr; }));

    env.reportWorkNotice(QStringLiteral("Betaling niet verwerkt"));
    EXPECT_TRUE(window->statusBar()->isVisible());
    // Clears the message by hand, as the end of its time would, rather than waiting for that. The
    // bar has to hide together with its words.
    window->statusBar()->clearMessage();
    EXPECT_FALSE(window->statusBar()->isVisible()) << "an empty strip stays at the bottom";
}

// Ctrl+Q with a screen on top that asks before "Terug" leaves it (the
// schedule editor's unsaved form): the window asks it first and closes only
// once the user lets the changes go.
TEST_F(ShellScreenTest, QuitAsksTheScreenWithUnsavedChangesFirst) {
    auto& env = signedIn();
    services->attach(env);
    // Holds the way out that the guard was given. As long as it is not called, the editor has not
    // agreed to leave.
    std::function<void()> leave;
    int asked = 0;
    ScreenRegistry registry;
    registry.sidebarScreens[SidebarItem::dashboard] = [&](ScreenContext&, QWidget* parent) {
        // A stack with an editor on top of its first screen, so there is something to leave. The
        // guard belongs to the editor: it counts the question and keeps the continuation without
        // calling it, as a dialog does that waits for an answer.
        auto* stack = new NavigationStack(new QWidget, parent);
        auto* editor = new QWidget;
        stack->push(editor, QStringLiteral("Schema"));
        stack->setLeaveGuard(editor, [&](std::function<void()> go) {
            ++asked;
            leave = std::move(go);
        });
        return stack;
    };
    registry.settingsRoot = [](ScreenContext&, const std::string&, QWidget* parent) { return new QWidget(parent); };
    shell::ShellApplication shell(env, *services, registry);
    shell.start({}, {});
    QMainWindow* window = shownMainWindow();
    ASSERT_NE(window, nullptr);
    // The stack must be on screen before the quit, as the window can ask only a screen it holds.
    ASSERT_TRUE(waitUntil([&] {
        auto* stack = window->findChild<NavigationStack*>();
        return stack != nullptr && stack->isVisible();
    }));
    QAction* quit = nullptr;
    for (QAction* action : window->actions())
        if (action->objectName() == QStringLiteral("quitAction")) quit = action;
    ASSERT_NE(quit, nullptr);
    QPointer<QMainWindow> guard(window);
    quit->trigger();
    ASSERT_TRUE(waitUntil([&] { return asked > 0; }));
    // One more round of events, in which a window that did not wait for the answer would close or
    // ask again.
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(guard && guard->isVisible()) << "closed without asking";
    ASSERT_TRUE(leave);
    // Runs the kept continuation, and with it the window goes on closing.
    leave();  // "Weggooien"
    ASSERT_TRUE(waitUntil([&] { return !guard || !guard->isVisible(); }));
    // Still one question: going on after the answer does not ask the same screen again.
    EXPECT_EQ(asked, 1);
}

TEST_F(NotificationTest, RefusedMarkingChangesNothingLocallyAndDoesNotSync) {
    putNotifications();
    signedIn();
    NotificationsScreen screen(context());
    ASSERT_TRUE(waitUntil([&] { return screen.unreadCount() == 2; }));
    server.clearRequests();
    // Prepared before the tap, so the marking request is the one refused with a 500.
    server.enqueue("POST", "/api/native/v1/notifications/mark-read", StandInReply::json(500, {{"error", "kapot"}}));
    screen.openNotification(*local("n-unread-invoice"));
    // Waits until the server has replied, not merely received the request. Before that an
    // unchanged row would prove nothing.
    ASSERT_TRUE(server.waitForReplies("POST", "/api/native/v1/notifications/mark-read", 1));
    // The condition stays false on purpose, which turns the wait into a pause of 300 milliseconds
    // with events handled. A wrong local write or a wrong sync would come up in that time.
    waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(local("n-unread-invoice")->readAt.has_value());
    EXPECT_EQ(server.count("GET", "/api/sync/pull"), 0u);
    EXPECT_EQ(screen.unreadCount(), 2);
}

TEST_F(NotificationTest, PopoverTapAndAllReadGoThroughTheServerFirst) {
    putNotifications();
    signedIn();
    shell::NotificationsPopover popover(*environment);
    ASSERT_TRUE(waitUntil([&] { return popover.items().size() == 3; }));
    // Pictured at its own size hint, since a popover takes the size of its content.
    grab(popover, "notifications-popover", popover.sizeHint());
    QString opened;
    QObject::connect(&popover, &shell::NotificationsPopover::openInvoice, [&](const QString& id) { opened = id; });
    // Refuses the first marking only. The later "all read" uses a path of its own, and this reply
    // does not touch it.
    server.enqueue("POST", "/api/native/v1/notifications/mark-read", StandInReply::json(500, {}));
    popover.handleTap(popover.items().front());
    // Checked straight after the tap: the invoice opens whether or not the marking succeeds.
    EXPECT_EQ(opened, QStringLiteral("f-41"));
    ASSERT_TRUE(waitUntil([&] { return !popover.errorMessage().isEmpty(); }));
    EXPECT_EQ(popover.errorMessage(), QStringLiteral("Markeren als gelezen is niet gelukt."));
    popover.markAllRead();
    // Waits until the popover's own list has no unread item left, so the new state has come back
    // from the database to the view.
    ASSERT_TRUE(waitUntil([&] {
        const auto items = popover.items();
        return std::none_of(items.begin(), items.end(), [](const auto& n) { return !n.readAt; });
    }));
    EXPECT_EQ(server.count("POST", "/api/native/v1/notifications/mark-all-read"), 1u);
}

TEST_F(NotificationTest, OfflineTapsDoNothing) {
    putNotifications();
    signedIn();
    NotificationsScreen screen(context());
    ASSERT_TRUE(waitUntil([&] { return screen.unreadCount() == 2; }));
    server.stop();
    // Stopping the server changes no status by itself. The sync tries to reach it, fails and so
    // makes the environment report offline.
    environment->syncNow();
    ASSERT_TRUE(waitUntil([&] { return environment->syncStatus().kind() == SyncDisplayStatus::Case::offline; }));
    screen.openNotification(*local("n-unread-invoice"));
    screen.openNotification(*local("n-read-invoice"));
    // Neither tap opens an invoice offline, not even that of the notification already read, which
    // had nothing to mark.
    EXPECT_TRUE(navigator.pushedInvoices.empty());
    EXPECT_FALSE(screen.allReadButton()->isEnabled());
    waitUntil([] { return false; }, std::chrono::milliseconds(200));
    // The requests recorded before the stop can still be counted afterwards.
    EXPECT_EQ(server.count("POST", "/api/native/v1/notifications/mark-read"), 0u);
    EXPECT_FALSE(local("n-unread-invoice")->readAt.has_value());
}

TEST_F(ShellScreenTest, SyncDetailsBeforeAndAfterTheFirstSync) {
    auto& env = make();
    {
        // A block of its own, so the first screen is gone before the environment signs in and the
        // second one starts from the state after the sync.
        SyncDetailScreen never(env);
        ASSERT_TRUE(waitUntil([&] { return never.value(QStringLiteral("Cursor")) == QStringLiteral("geen"); }));
        EXPECT_EQ(never.value(QStringLiteral("Laatste geslaagde sync")), QStringLiteral("nog nooit"));
        EXPECT_EQ(never.value(QStringLiteral("Wachtende wijzigingen")), QStringLiteral("0"));
        EXPECT_EQ(never.value(QStringLiteral("Conflicten")), QStringLiteral("0"));
        // The screen shows just the first eight characters of the device id.
        EXPECT_EQ(never.value(QStringLiteral("Apparaat-id")), QString::fromStdString(env.deviceId().substr(0, 8)));
    }
    storeSignedInPair();
    ASSERT_TRUE(await([&](auto done) { env.bootstrap(done); }));
    ASSERT_TRUE(waitUntil([&] { return signedInAndSynced(); }));
    // The status can reach "synced" a little later than the rows themselves, so it is waited for
    // separately before the second screen opens.
    ASSERT_TRUE(waitUntil([&] { return env.syncStatus().kind() == SyncDisplayStatus::Case::synced; }));
    SyncDetailScreen screen(env);
    ASSERT_TRUE(waitUntil([&] { return screen.value(QStringLiteral("Laatste geslaagde sync")) != QStringLiteral("nog nooit"); }));
    const auto cursor = env.syncStore()->currentCursor();
    ASSERT_TRUE(cursor.has_value());
    // The cursor is cut to 16 characters with an ellipsis behind it, so the expected text is built
    // from the stored one in the same way.
    EXPECT_EQ(screen.value(QStringLiteral("Cursor")), QString::fromStdString(*cursor).left(16) + QStringLiteral("…"));
    EXPECT_TRUE(screen.value(QStringLiteral("Laatste geslaagde sync")).contains(QStringLiteral(" om ")));
    grab(screen, "sync-details", QSize(640, 620));
}

// One queued change that cannot be read (its payload is no JSON) stops no
// pass: the rest goes out, the pass ends in step, and the sync details name
// the change set aside with its record.
TEST_F(ShellScreenTest, SyncDetailsNameAChangeThatCouldNotBeReadAndWasSetAside) {
    auto& env = signedIn();
    // Writes straight into the tables, since a payload that breaks off after its first key cannot
    // come from an ordinary save. The customer row is there so that the change has a name to show,
    // and the outbox row refers to it by entity_id.
    env.syncStore()->database().write([](DatabaseConnection& db) {
        db.execute("INSERT INTO customer (id, organization_id, company_name, created_at, updated_at, revision, sync_state) "
                   "VALUES ('c-damaged', 'org-1', 'Drukkerij Schade', 't', 't', 1, 'pendingUpload')");
        db.execute("INSERT INTO outbox_change (idempotency_key, entity_type, entity_id, operation, client_revision, "
                   "base_server_revision, changed_fields, payload, client_timestamp, created_at) "
                   "VALUES ('k-damaged', 'customer', 'c-damaged', 'update', 2, 1, NULL, '{\"companyName\": ', 't', "
                   "'2026-01-01T00:00:00.000Z')");
    });
    env.syncNow();
    // Both conditions together: the pass ended well, and the unreadable change no longer counts as
    // waiting.
    ASSERT_TRUE(waitUntil([&] { return env.syncStatus().kind() == SyncDisplayStatus::Case::synced && env.pendingChangeCount() == 0; }))
        << env.syncStatus().title();
    SyncDetailScreen screen(env);
    screen.resize(640, 620);
    screen.show();
    auto* aside = screen.findChild<QLabel*>(QStringLiteral("syncDetailSetAside"));
    ASSERT_NE(aside, nullptr);
    // isVisibleTo asks whether the label would show with the screen, so it stays true when the
    // label has merely scrolled out of view.
    ASSERT_TRUE(waitUntil([&] { return aside->isVisibleTo(&screen); }));
    EXPECT_EQ(aside->text(), QStringLiteral("Niet verstuurd: 1 wijziging kon niet worden gelezen en is apart gezet "
                                            "(Contact \u201CDrukkerij Schade\u201D). De andere wijzigingen gaan gewoon mee."));
    EXPECT_EQ(screen.value(QStringLiteral("Wachtende wijzigingen")), QStringLiteral("0"));
    grab(screen, "sync-details-set-aside-change", QSize(640, 620));
}

TEST(ServerMessages, AreKeptToAFewHundredCharactersCutBetweenCharacters) {
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one character of five code points
    const std::string ellipsis = "\u2026";
    // The limit counts whole characters as a reader sees them, with the ellipsis among them. Take
    // the long character at the cut: the limit less two plus three families is one too many, so
    // one family stays and the ellipsis brings the text to exactly the limit. In the case with
    // spaces the cut falls among the 40 spaces, and those left at the end go before the ellipsis
    // is added.
    const struct {
        const char* what;
        std::string message;
        std::string kept;
    } cases[] = {
        {"empty", "", ""},
        {"short", "Het record is op de server gewijzigd.", "Het record is op de server gewijzigd."},
        {"exactly the most", std::string(kServerMessageCharacters, 'a'), std::string(kServerMessageCharacters, 'a')},
        {"one more", std::string(kServerMessageCharacters + 1, 'a'),
         std::string(kServerMessageCharacters - 1, 'a') + ellipsis},
        {"a long character at the cut", std::string(kServerMessageCharacters - 2, 'a') + family + family + family,
         std::string(kServerMessageCharacters - 2, 'a') + family + ellipsis},
        {"spaces before the cut", std::string(280, 'a') + std::string(40, ' ') + "b",
         std::string(280, 'a') + ellipsis},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string kept = boundedServerMessage(c.message);
        EXPECT_EQ(kept, c.kept);
        // Counts graphemes and not bytes. The family alone takes 18 bytes and is one character.
        EXPECT_LE(graphemeCount(kept), kServerMessageCharacters);
    }
    // A reason kept whole before, and one an action's refusal gives.
    const std::string endless(200000, 'x');
    // The banner adds words of its own around the reason, so its text may pass the limit but stays
    // below twice that.
    EXPECT_LT(ui::ConflictBanner::refusedChangeText(endless).size(), 2 * static_cast<qsizetype>(kServerMessageCharacters));
    EXPECT_EQ(SyncAPIClient::APIError::conflict(endless).message(), boundedServerMessage(endless));
}

// The server refuses a change with a reason of 200,000 characters: the row and
// the kept change hold a few hundred of them, and the sync details show those
// with an ellipsis, the banner's two choices in view beside it.
TEST_F(ShellScreenTest, AServersEndlessConflictReasonIsBoundedWhereItIsStoredAndShown) {
    auto& env = signedIn();
    CustomerRepository customers(env.syncStore()->database());
    CustomerRecord customer;
    customer.organizationId = "org-1";
    customer.companyName = "Begin BV";
    const auto id = customers.createCustomer(customer).id;
    env.syncNow();
    // The customer has to be known to the server first. Only then is the later edit an update that
    // can conflict with a newer version there.
    ASSERT_TRUE(waitUntil([&] { return customers.fetchCustomer(id)->syncState == "synced"; }));

    std::string reason;
    while (reason.size() < 200000) reason += "De server weigert deze wijziging om een zeer lange reden. ";
    server.setChangedOnServerMessage(reason);
    // A colleague's version, put on the server after the local one was synced. The edit below is
    // still based on the older revision, and that makes the server refuse it.
    server.putEntity("org-1", "customer", id,
                     {{"id", id}, {"organizationId", "org-1"}, {"companyName", "Collega BV"},
                      {"createdAt", "2026-01-01T00:00:00.000Z"}, {"updatedAt", "2026-02-01T00:00:00.000Z"}});
    auto record = *customers.fetchCustomer(id);
    record.companyName = "Mijn BV";
    // The set names the changed field, and this one field is what the banner compares below.
    customers.updateCustomer(record, {"companyName"});
    env.syncNow();
    ASSERT_TRUE(waitUntil([&] { return env.syncStatus().kind() == SyncDisplayStatus::Case::conflicts; }))
        << env.syncStatus().title();

    // The status can say "conflicts" before the kept change is stored: the
    // change itself is waited for.
    const auto keptChanges = [&] {
        // Reads the table anew at every look, so the waits below see a change as soon as it is
        // stored.
        return RefusedChangeRepository(env.syncStore()->database()).of(SyncEntityType::customer, id);
    };
    ASSERT_TRUE(waitUntil([&] {
        return keptChanges().size() == 1u && customers.fetchCustomer(id)->lastSyncError.has_value();
    })) << keptChanges().size() << " kept";
    const auto stored = customers.fetchCustomer(id)->lastSyncError.value_or("");
    const auto kept = keptChanges();
    ASSERT_EQ(kept.size(), 1u);
    // The reason is stored in two places, on the customer's row and with the kept change, and each
    // has to be bounded.
    for (const std::string& text : {stored, kept[0].message}) {
        EXPECT_LE(graphemeCount(text), kServerMessageCharacters);
        EXPECT_TRUE(text.starts_with("De server weigert deze wijziging")) << text.substr(0, 80);
        EXPECT_TRUE(text.ends_with("\u2026")) << text.substr(0, 80);
    }

    SyncDetailScreen screen(env);
    screen.resize(640, 620);
    screen.show();
    // The details rebuild their banners as the kept changes come in: the
    // banner is found again at every look, and held by guarded pointer.
    const auto shownBanner = [&]() -> ui::ConflictBanner* {
        auto* found = screen.findChild<ui::ConflictBanner*>(QStringLiteral("syncConflictBanner"));
        return found != nullptr && found->isVisible() ? found : nullptr;
    };
    // The reason repeats a sentence of 58 characters, its last space included. Five of them make
    // 290, and "De server" brings that to 299; the ellipsis is number 300. Behind it the banner
    // goes on with its own sentence, and the expected text spans that seam.
    const QString expected = QStringLiteral("reden. De server\u2026 Je ziet nu de versie");
    ASSERT_TRUE(waitUntil([&] {
        ui::ConflictBanner* banner = shownBanner();
        return banner != nullptr && banner->messageLabel()->text().contains(expected);
    })) << (shownBanner() != nullptr ? shownBanner()->messageLabel()->text().toStdString() : std::string("(no banner)"));
    QCoreApplication::processEvents();
    const QString versions = QStringLiteral("Bedrijfsnaam: jouw versie \u201C\u2068Mijn BV\u2069\u201D, nu \u201C\u2068Collega BV\u2069\u201D");
    // Waited for apart from the message, because the two versions can be filled in later than the
    // reason.
    ASSERT_TRUE(waitUntil([&] {
        ui::ConflictBanner* banner = shownBanner();
        return banner != nullptr && banner->versionsLabel()->text() == versions;
    })) << (shownBanner() != nullptr ? shownBanner()->versionsLabel()->text().toStdString() : std::string("(no banner)"));
    // Guarded, as events are still handled afterwards and a rebuild would delete this banner.
    QPointer<ui::ConflictBanner> banner = shownBanner();
    ASSERT_NE(banner, nullptr);
    EXPECT_LT(banner->messageLabel()->text().size(), 700);
    // The banner is shorter than the window, and its two choices stand whole in it.
    EXPECT_LT(banner->height(), screen.height() / 2);
    for (QWidget* choice : {static_cast<QWidget*>(banner->keepLocalButton()), static_cast<QWidget*>(banner->loadServerButton())}) {
        EXPECT_TRUE(choice->isVisible());
        // Converts the button's place to the banner's coordinates. Being visible is not enough: a
        // button that sticks out beyond the banner's edge would be cut off there.
        const QRect inBanner(choice->mapTo(banner, QPoint(0, 0)), choice->size());
        EXPECT_TRUE(banner->rect().contains(inBanner)) << choice->objectName().toStdString();
    }
    // For the picture only: the choices can lie below the visible part of the scrolled details.
    if (auto* scroll = screen.findChild<QScrollArea*>()) scroll->ensureWidgetVisible(banner->keepLocalButton());
    grab(screen, "sync-details-endless-conflict-reason", QSize(640, 620));
}

// A lock that finds no way to authenticate here stays locked and offers
// signing out, with the focus on it; a lock that can authenticate does not.
TEST_F(ShellScreenTest, ALockThatCannotAuthenticateOffersSigningOut) {
    // Switches the lock on; the lock made in the loop reads the same preferences.
    preferences->setBoolean(PreferenceKeys::biometricAppLockEnabled, true);
    for (const bool available : {false, true}) {
        SCOPED_TRACE(available ? "with authentication" : "without authentication");
        auto authenticator = std::make_shared<FakeDeviceOwnerAuthenticator>();
        authenticator->available = available;
        // Keeps a request to authenticate open until answer() is called, so the overlay can be
        // looked at while the lock is still waiting.
        authenticator->holdRequests = true;
        BiometricAppLock lock(preferences, authenticator);
        QWidget window;
        window.resize(640, 420);
        std::vector<QWidget*> signOutsAsked;
        // The gate lays its overlay over this window and hands the window back to the callback,
        // which tells the caller where the signing out was asked.
        auto* gate = shell::AppLockGate::install(lock, &window, [&](QWidget* covered) { signOutsAsked.push_back(covered); });
        window.show();
        window.activateWindow();
        lock.lockIfNeeded(true);
        QCoreApplication::processEvents();
        ASSERT_TRUE(lock.isLocked());
        ASSERT_TRUE(gate->showsOverlay());
        EXPECT_EQ(lock.needsSignOut(), !available);
        EXPECT_EQ(gate->signOutButton()->isVisible(), !available);
        if (available) {
            // Ends the held request with a refusal before the lock and the window of this round go
            // out of scope.
            authenticator->answer(false);
            continue;
        }
        EXPECT_EQ(gate->signOutButton()->accessibleName(), QStringLiteral("Uitloggen"));
        EXPECT_EQ(window.focusWidget(), gate->signOutButton());
        ui::test::ScreenTest::grab(window, "shell-lock-sign-out");
        // Space presses the focused button, so this shows that signing out can be reached from the
        // keyboard alone.
        QTest::keyClick(gate->signOutButton(), Qt::Key_Space);
        EXPECT_EQ(signOutsAsked, std::vector<QWidget*>{&window});
        EXPECT_TRUE(lock.isLocked()) << "asking to sign out unlocks nothing";
    }
}

// A JSON web token of the form the server may send, with its claims.
std::string tokenWithClaims(const nlohmann::json& claims) {
    // A token's parts are Base64 in the alphabet for URLs, without the padding signs at the end;
    // the plain alphabet has characters with a meaning of their own in a link. The third part is a
    // fixed text and is not computed from the other two, so this token suits only code that reads
    // the claims.
    const auto part = [](const std::string& text) {
        return QByteArray::fromStdString(text)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
            .toStdString();
    };
    return part(R"({"alg":"HS256"})") + "." + part(claims.dump()) + ".c2lnbmF0dXJl";
}

// Goes by the object name, so another message box that happens to be open is not taken for the
// question.
QMessageBox* shownOnboardingQuestion() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(top);
            box && box->isVisible() && box->objectName() == QStringLiteral("onboardingQuestion"))
            return box;
    return nullptr;
}

// The question before an onboarding link names the account the link sets up
// (as it stands, whatever it holds), and Return gives the safe answer.
TEST_F(ShellScreenTest, TheOnboardingQuestionNamesTheAccountAndDefaultsToCancel) {
    auto& env = make();
    services->attach(env);
    ScreenRegistry registry;
    shell::ShellApplication shell(env, *services, registry);
    shell.start({}, {});
    // The links are handled only once the start has ended in "signed out", so the question does
    // not meet a session still being restored.
    ASSERT_TRUE(waitUntil([&] { return env.sessionState() == AppEnvironment::SessionState::signedOut; }));

    // The address has a tag in it. Shown as rich text the tag would vanish and the user would read
    // another address than the link holds.
    const std::string email = "sanne+<b>studio</b>@example.nl";
    env.handleOpenURL("brevanto://onboarding#token=" + tokenWithClaims({{"email", email}, {"sub", "u-1"}}));
    QMessageBox* box = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (box = shownOnboardingQuestion()) != nullptr; }));
    EXPECT_TRUE(ui::test::showsLiterally(
        box, QStringLiteral("een nieuw Brevanto-account in te stellen voor %1.").arg(QString::fromStdString(email))));
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Annuleren"));
    grab(*box, "onboarding-question", QSize(480, 200));
    // Return goes to the dialog and not to a button, so the default button decides, and that is
    // "Annuleren".
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return shownOnboardingQuestion() == nullptr; }));
    EXPECT_EQ(env.sessionState(), AppEnvironment::SessionState::signedOut);
    // Refusing leaves nothing behind: the session stays signed out and the token of the link is
    // not kept.
    EXPECT_EQ(env.onboardingToken(), std::nullopt);

    // A token that names nobody: the question without a name; Escape is "Annuleren" too.
    env.handleOpenURL("brevanto://onboarding#token=ot-2");
    ASSERT_TRUE(waitUntil([&] { return (box = shownOnboardingQuestion()) != nullptr; }));
    EXPECT_EQ(box->text(), QStringLiteral("Er is een link geopend om een nieuw Brevanto-account in te stellen. "
                                          "Wil je daarmee verdergaan?"));
    QTest::keyClick(box, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return shownOnboardingQuestion() == nullptr; }));
    EXPECT_EQ(env.onboardingToken(), std::nullopt);

    env.handleOpenURL("brevanto://onboarding#token=ot-3");
    ASSERT_TRUE(waitUntil([&] { return (box = shownOnboardingQuestion()) != nullptr; }));
    // The buttons are told apart by their text. "Doorgaan" is the one answer that passes the token
    // on and starts the onboarding.
    for (QAbstractButton* button : box->buttons())
        if (button->text() == QStringLiteral("Doorgaan")) button->click();
    ASSERT_TRUE(waitUntil([&] { return env.sessionState() == AppEnvironment::SessionState::onboarding; }));
    EXPECT_EQ(env.onboardingToken(), "ot-3");
}

// The chip turns only for a pass that lasts: a short one goes from the status
// before it straight to the one after (no spinner flashes up and away), a
// failure shows at once, and a long pass shows once it has lasted a while.
TEST_F(ShellScreenTest, TheSyncChipTurnsOnlyForAPassThatLasts) {
    // No server and no sign-in take part: the test feeds statuses to follow() itself, so it
    // decides how long each pass lasts.
    auto& env = make();
    shell::ShownSyncStatus& shownStatus = shell::ShownSyncStatus::of(env);
    std::unique_ptr<ui::SyncChip> chip(shell::syncChip(env));
    std::vector<ui::SyncChip::Case> shown;
    // Reads the kind from the chip and not from the signal's source, so the list holds what the
    // chip showed at each change.
    QObject::connect(&shownStatus, &shell::ShownSyncStatus::changed, chip.get(),
                     [&] { shown.push_back(chip->status().kind); });
    using Case = ui::SyncChip::Case;

    // A device that has synced before: a short pass shows the status after it
    // at once, nothing in between.
    shownStatus.follow(SyncDisplayStatus::synced(env.clock().now()));
    // The opening status is not part of the first case, so it is taken out of the list.
    shown.clear();
    shownStatus.follow(SyncDisplayStatus::syncing());
    QCoreApplication::processEvents();
    EXPECT_EQ(chip->status().kind, Case::synced);
    const TimePoint end = env.clock().now();
    shownStatus.follow(SyncDisplayStatus::synced(end));
    EXPECT_EQ(chip->status().title, QString::fromStdString(SyncDisplayStatus::synced(end).titleWithPending(0)));
    // Waits 200 milliseconds past the delay after which a pass is shown. If the end of the pass
    // had not stopped that delay, the spinner would come up in this time and add an entry.
    QTest::qWait(int(shell::ShownSyncStatus::passShownAfter.count()) + 200);
    EXPECT_EQ(shown, std::vector<Case>{Case::synced});
    EXPECT_EQ(chip->status().kind, Case::synced);

    // A pass that fails at once shows its failure at once.
    shown.clear();
    shownStatus.follow(SyncDisplayStatus::syncing());
    // Follows the start directly, with no delay in between: a failure is not held back for the
    // sake of a calm chip.
    shownStatus.follow(SyncDisplayStatus::failed("Server onbereikbaar", end));
    EXPECT_EQ(chip->status().kind, Case::failed);

    // A pass that lasts turns the chip once it has lasted, and its end shows at once.
    shown.clear();
    QElapsedTimer since;
    since.start();
    shownStatus.follow(SyncDisplayStatus::syncing());
    ASSERT_TRUE(waitUntil([&] { return chip->status().kind == Case::syncing; }));
    // Qt's ordinary timers may fire a few per cent early, so nine tenths of the delay is accepted
    // as having lasted.
    EXPECT_GE(since.elapsed(), shell::ShownSyncStatus::passShownAfter.count() * 9 / 10);
    EXPECT_EQ(chip->status().title, QString::fromStdString(SyncDisplayStatus::syncing().titleWithPending(0)));
    shownStatus.follow(SyncDisplayStatus::synced(end));
    EXPECT_EQ(chip->status().kind, Case::synced);
    // Exactly two changes: the spinner once and the end once.
    EXPECT_EQ(shown, (std::vector<Case>{Case::syncing, Case::synced}));
}

// The first sync after a sign-in: the account button never says
// "Gesynchroniseerd" before anything was pulled, names the organisation as soon
// as the server has told it (long before the pull ends), and the open menu's
// title always says what the button's line says.
TEST_F(ShellScreenTest, TheFirstSyncAfterSignInSaysSoAndNamesTheOrganisationAtOnce) {
    auto& env = make();
    services->attach(env);
    ASSERT_TRUE(await([&](auto done) { env.bootstrap(done); }));
    ASSERT_EQ(env.sessionState(), AppEnvironment::SessionState::signedOut);
    server.route("GET", "/api/native/v1/org-settings", [](const RecordedRequest&) {
        return StandInReply::json(200, {{"id", "set-1"}, {"organizationId", "org-1"}, {"orgName", "Bakkerij Noord"}});
    });
    // Holds the pull, so the first sync stays under way for as long as the test looks at it. The
    // organisation's name comes from another path, which answers at once.
    server.hold("GET", "/api/sync/pull");
    shell::AccountMenu menu(context());
    QStringList lines;
    // Notes the button's accessible name when it differs from the last one noted, so the list is
    // the row of texts a user would have seen or heard.
    const auto record = [&] {
        if (lines.isEmpty() || lines.back() != menu.accessibleName()) lines << menu.accessibleName();
    };
    record();
    QObject::connect(&shell::ShownSyncStatus::of(env), &shell::ShownSyncStatus::changed, &menu, record);
    QObject::connect(&env, &AppEnvironment::organizationNameChanged, &menu, [&] {
        // The menu may take up the new name on a later turn of the event loop, so pending events
        // are handled before the line is noted.
        QCoreApplication::processEvents();
        record();
    });
    bool signedIn = false;
    lines.clear();  // signed out until now
    env.signIn([&] { signedIn = true; });
    // The pull has arrived and is held from here on, so what follows is seen during the first sync
    // and not before it.
    ASSERT_TRUE(waitUntil([&] { return server.count("GET", "/api/sync/pull") >= 1; }));
    ASSERT_TRUE(waitUntil([&] { return menu.orgName() == QStringLiteral("Bakkerij Noord"); }));
    record();
    const QString syncing = QString::fromStdString(SyncDisplayStatus::syncing().title());
    EXPECT_EQ(menu.accessibleName(), QStringLiteral("Bakkerij Noord, ") + syncing);
    // Built now and kept until the end, so one and the same menu is looked at during the sync and
    // after it.
    std::unique_ptr<QMenu> open(menu.buildMenu());
    EXPECT_EQ(open->actions().front()->text(), ui::BrevantoMenuLabel::literalMenuText(syncing));
    grab(menu, "account-menu-first-sync", QSize(260, 48));
    // Lets the sync run to its end; the status then goes from syncing to synced.
    server.release("GET", "/api/sync/pull");
    ASSERT_TRUE(waitUntil([&] { return signedIn; }));
    ASSERT_TRUE(waitUntil([&] { return env.syncStatus().kind() == SyncDisplayStatus::Case::synced; }));
    record();
    // Nothing said "synced" before the pull had ended.
    for (int i = 0; i + 1 < lines.size(); ++i)
        EXPECT_FALSE(lines[i].endsWith(QStringLiteral(", Gesynchroniseerd"))) << lines.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(lines.back().contains(QStringLiteral("Gesynchroniseerd om"))) << lines.back().toStdString();
    // The open menu's title follows a change while it is open.
    EXPECT_EQ(open->actions().front()->text(),
              ui::BrevantoMenuLabel::literalMenuText(QString::fromStdString(shell::ShownSyncStatus::of(env).status().title())));
}

// The environment with the background services as its hooks: it takes up
// shared files and drains the upload queue as the client does.
struct ServicedShellTest : ShellScreenTest {
    ~ServicedShellTest() override { environment.reset(); }  // before the services it calls
    AppEnvironment& start() {
        auto d = dependencies();
        // The fixture owns the services through a unique_ptr, while the environment wants a shared
        // one. The deleter that does nothing lets it have one without deleting the services a
        // second time.
        d.hooks = std::shared_ptr<AppEnvironment::Hooks>(services.get(), [](AppEnvironment::Hooks*) {});
        // Built here instead of by make(), because the hooks are part of what the environment is
        // constructed with.
        environment = std::make_unique<AppEnvironment>(server.baseURL(), std::move(d));
        services->attach(*environment);
        return *environment;
    }
};

// "Open with Brevanto": the file waits under a staged name, and the queue,
// the upload and so the inbox know it by the name it had.
TEST_F(ServicedShellTest, ASharedFileKeepsItsOwnNameInTheQueueAndTheUpload) {
    server.route("POST", "/api/native/v1/mirabo/upload", [](const RecordedRequest&) {
        return StandInReply::json(200, {{"ids", {"in-1"}}});
    });
    auto& env = start();
    std::filesystem::create_directories(folder.path() / "Downloads");
    const auto file = folder.path() / "Downloads" / "share1.pdf";
    std::ofstream(file) << "%PDF-1.7 share1";
    // The file is staged while nobody is signed in, so it waits in the store until the bootstrap
    // below finds it and sends it.
    const auto staged = ShareCommand::stageFiles({file}, env.pendingUploadStore());
    ASSERT_EQ(staged.staged.size(), 1u);
    EXPECT_NE(staged.staged[0], "share1.pdf");  // "<key>_share1.pdf" on disk

    storeSignedInPair();
    ASSERT_TRUE(await([&](auto done) { env.bootstrap(done); }));
    // Also waits until the draining has ended: the request is counted before its reply has been
    // worked into the queue.
    ASSERT_TRUE(waitUntil([&] { return server.count("POST", "/api/native/v1/mirabo/upload") == 1 && !env.isDraining(); }));
    const auto sent = server.requests("POST", "/api/native/v1/mirabo/upload");
    // A value no file has, so a request without a "file" part fails with a readable name.
    std::string uploadedName = "<none>";
    for (const auto& part : sent[0].formParts)
        if (part.name == "file") uploadedName = part.filename;
    EXPECT_EQ(uploadedName, "share1.pdf");
    // After the upload nothing is left open in the queue, so the file is not sent again at the
    // next drain.
    EXPECT_TRUE(env.records()->pendingUploads.openUploads().empty());
}

// "--share" with a refused file beside a receipt and one that waits already:
// the window says what was taken, refused and why, and what waited; a shared
// file that cannot be sent counts and is named in the sync details as the
// chip counts it.
TEST_F(ServicedShellTest, AShareSaysWhatItTookAndAWaitingSharedFileShowsInTheSyncDetails) {
    // Every upload is turned away, so the file stays in the queue and the details have something
    // to show.
    server.route("POST", "/api/native/v1/mirabo/upload", [](const RecordedRequest&) {
        return StandInReply::json(503, {{"error", "even niet"}});
    });
    auto& env = start();
    storeSignedInPair();
    ASSERT_TRUE(await([&](auto done) { env.bootstrap(done); }));
    std::filesystem::create_directories(folder.path() / "Downloads");
    const auto receipt = folder.path() / "Downloads" / "bon.pdf";
    const auto again = folder.path() / "Downloads" / "bon kopie.pdf";
    const auto notes = folder.path() / "Downloads" / "notes.txt";
    std::ofstream(receipt) << "%PDF-1.7 bon";
    // The same bytes as the receipt under another name. The content decides, so this copy counts
    // as waiting already and is not staged again.
    std::ofstream(again) << "%PDF-1.7 bon";
    std::ofstream(notes) << "x";
    const auto result = ShareCommand::stageFiles({receipt, notes, again}, env.pendingUploadStore());
    EXPECT_EQ(result.taken, std::vector<std::string>{"bon.pdf"});
    EXPECT_EQ(result.alreadyWaiting, std::vector<std::string>{"bon kopie.pdf"});
    const std::string report = ShareCommand::reportText(result);
    // One line per file in the order in which they were shared, not grouped by outcome: taken,
    // refused, already waiting.
    EXPECT_EQ(report, "\u2068bon.pdf\u2069: gedeeld\u2028\u2068notes.txt\u2069: niet gedeeld, alleen PDF, JPEG, PNG en HEIC"
                      "\u2028\u2068bon kopie.pdf\u2069: wacht al op upload");
    // A share with a refused file among the others ends with status 2, even though one was taken.
    EXPECT_EQ(ShareCommand::exitStatus(result), 2);

    // Hands over the report the way a second start of the program does: as an "import" message to
    // the one that is already running.
    services->handleInstanceMessage(QStringLiteral("import"), QString::fromStdString(report));
    EXPECT_EQ(env.lastShareReport(), QString::fromStdString(report));
    ASSERT_TRUE(waitUntil([&] { return server.count("POST", "/api/native/v1/mirabo/upload") >= 1 && !env.isDraining(); }));
    // Three files were shared and one waits: the refused one was not staged and the copy did not
    // add a second entry.
    ASSERT_TRUE(waitUntil([&] { return env.pendingChangeCount() == 1; }));

    SyncDetailScreen screen(env);
    screen.resize(640, 620);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.value(QStringLiteral("Wachtende wijzigingen")) == QStringLiteral("1"); }));
    auto* files = screen.findChild<QLabel*>(QStringLiteral("syncDetailWaitingFiles"));
    ASSERT_NE(files, nullptr);
    EXPECT_TRUE(files->isVisibleTo(&screen));
    EXPECT_EQ(files->text(), QStringLiteral("Wacht op upload: \u2068bon.pdf\u2069"));
    grab(screen, "sync-details-waiting-shared-file", QSize(640, 620));
}

// After a restart in an organisation the server holds no settings for, the
// account button names the organisation as the switcher does, not "Brevanto".
TEST_F(ShellScreenTest, TheAccountButtonNamesTheOrganisationWithoutSettingsOnTheServer) {
    auto& env = signedIn();  // org-1, "Studio Noord" among the user's organisations
    shell::AccountMenu menu(context());
    // "Brevanto" is what the button says until it knows a name, so the test waits for that to
    // change before it compares.
    ASSERT_TRUE(waitUntil([&] { return menu.orgName() != QStringLiteral("Brevanto"); })) << menu.orgName().toStdString();
    EXPECT_EQ(menu.orgName(), QStringLiteral("Studio Noord"));
    EXPECT_TRUE(menu.accessibleName().startsWith(QStringLiteral("Studio Noord, ")));
    EXPECT_EQ(env.organizationName(), "Studio Noord");
    grab(menu, "account-menu-without-org-settings", QSize(260, 48));
}

}  // namespace
}  // namespace brevanto::testing

namespace brevanto::testing {
namespace {

// The contacts column and detail as stand-ins: what the shell hands the column
// and which customer its detail column shows.
TEST_F(ShellScreenTest, APickedContactSurvivesSwitchingAwayFromContactenAndBack) {
    signedIn();
    ScreenRegistry registry;
    // One entry for every time the column is built, holding the choice it was given. Its length
    // tells how often that happened.
    std::vector<std::optional<std::string>> columnStarts;
    std::function<void(std::optional<std::string>)> pick;
    registry.contactsList = [&](ScreenContext&, std::optional<std::string> selected,
                                std::function<void(std::optional<std::string>)> onSelect, QWidget* parent) {
        columnStarts.push_back(selected);
        // Keeps the callback of the newest column. After the switch away and back it is the second
        // column's, and that is the one used at the end.
        pick = std::move(onSelect);
        return new QWidget(parent);
    };
    registry.customerDetail = [](ScreenContext&, const std::string& id, QWidget* parent) -> QWidget* {
        auto* label = new QLabel(QStringLiteral("klant ") + QString::fromStdString(id), parent);
        label->setObjectName(QStringLiteral("customerStandIn"));
        return label;
    };
    registry.sidebarScreens[SidebarItem::facturen] = [](ScreenContext&, QWidget* parent) -> QWidget* {
        return new QLabel(QStringLiteral("Facturen"), parent);
    };
    registry.sidebarScreens[SidebarItem::dashboard] = [](ScreenContext&, QWidget* parent) -> QWidget* {
        return new QLabel(QStringLiteral("Dashboard"), parent);
    };
    shell::RootShell root(context(), registry);
    root.resize(1200, 780);
    root.show();
    // Widgets a layout takes are shown on the next turn; screens left go by deferred deletion.
    const auto settled = [] {
        QCoreApplication::processEvents();
        // Qt carries out deferred deletions from its own event loop, and a call to processEvents
        // outside one leaves them waiting. They are sent by hand here, or the screens left behind
        // would still be found.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    };
    const auto shownCustomer = [&]() -> QString {
        // Skips details that exist but are hidden, so an older one cannot pass for the one shown.
        for (auto* label : root.findChildren<QLabel*>(QStringLiteral("customerStandIn")))
            if (label->isVisibleTo(&root)) return label->text();
        return {};
    };
    const auto emptyShown = [&] {
        for (auto* label : root.findChildren<QLabel*>())
            if (label->isVisibleTo(&root) && label->text() == QStringLiteral("Kies een contact")) return true;
        return false;
    };

    root.select(SidebarItem::contacten);
    settled();
    ASSERT_EQ(columnStarts.size(), 1u);
    EXPECT_EQ(columnStarts.back(), std::nullopt);
    EXPECT_TRUE(emptyShown());  // nothing picked yet
    ASSERT_TRUE(pick);
    pick(std::string("vierde"));
    settled();
    EXPECT_EQ(shownCustomer(), QStringLiteral("klant vierde"));
    EXPECT_FALSE(emptyShown());

    root.select(SidebarItem::facturen);
    settled();
    // Builds the contacts column anew. The choice has to come from the shell, as the first column,
    // which reported it, has been left.
    root.select(SidebarItem::contacten);
    settled();
    // The new column starts on the choice, and the detail shows it again.
    ASSERT_EQ(columnStarts.size(), 2u);
    EXPECT_EQ(columnStarts.back(), std::optional<std::string>("vierde"));
    EXPECT_EQ(shownCustomer(), QStringLiteral("klant vierde"));

    // An empty choice has to replace the remembered one; otherwise the detail would go on showing
    // a customer who is no longer in the list.
    pick(std::nullopt);  // the column's list became empty
    settled();
    EXPECT_TRUE(emptyShown());
    EXPECT_TRUE(shownCustomer().isEmpty());
}

}  // namespace
}  // namespace brevanto::testing
