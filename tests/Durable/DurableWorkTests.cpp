// Work a user started outlives the screen that started it: against the
// stand-in server with the reply held back, the screen (and for a sheet its
// window) goes before the reply; the server still gets exactly one request,
// its result lands (a sync), and the main thread never stalls. Also: a
// sign-out while such work runs, a deleted draft that stays deleted, a local
// write that pushes by itself and the chip that counts waiting changes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <fstream>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "App/BackgroundServices.hpp"
#include "App/EnvironmentFixture.hpp"
#include "Persistence/RepositorySupport.hpp"
#include "Screens/Inbox/MiraboDetailModel.hpp"
#include "Screens/Inbox/MiraboDetailScreen.hpp"
#include "Screens/Inbox/MiraboScreen.hpp"
#include "Screens/Inbox/MiraboScreenModel.hpp"
#include "Screens/Invoices/InvoiceLifecycleActions.hpp"
#include "Screens/Settings/AvgPrivacyScreen.hpp"
#include "Screens/Settings/DataPrivacyPanes.hpp"
#include "Screens/Settings/OrgDetailsSettings.hpp"
#include "Screens/Settings/SettingsRootView.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "Screens/Invoices/InvoiceSidebarHost.hpp"
#include "Screens/Invoices/RegisterPaymentSheet.hpp"
#include "Screens/KeepingNavigator.hpp"
#include "Screens/Schedules/DaysOffSection.hpp"
#include "Screens/Shell/ShellChrome.hpp"
#include "UI/SyncChip.hpp"
#include "UI/support/ScreenTest.hpp"
#include "support/Days.hpp"
#include "support/EventLoopStallWatch.hpp"

namespace brevanto::testing {
namespace {

constexpr const char* kPushRoute = "/api/sync/push";
constexpr const char* kPullRoute = "/api/sync/pull";

struct DurableTest : EnvironmentTest {
    DurableTest() {
        realRepositories = true;
        BackgroundServices::Dependencies d;
        d.authenticator = std::make_shared<FakeDeviceOwnerAuthenticator>();
        d.openURL = [](const std::string&) { return false; };
        services = std::make_unique<BackgroundServices>(std::move(d));
    }
    ~DurableTest() override {
        context.reset();
        services.reset();
    }

    AppEnvironment& signedIn() {
        auto& env = make();
        services->attach(env);
        storeSignedInPair();
        EXPECT_TRUE(await([&](auto done) { env.bootstrap(done); }));
        EXPECT_TRUE(waitUntil([&] { return signedInAndSynced(); }));
        context = std::make_unique<ScreenContext>(ScreenContext{env, *services, navigator});
        return env;
    }

    std::size_t answered(const std::string& method, const std::string& path) const {
        std::size_t count = 0;
        for (const auto& request : server.requests(method, path))
            if (request.replyStatus != 0) ++count;
        return count;
    }

    std::unique_ptr<BackgroundServices> services;
    KeepingNavigator navigator;
    std::unique_ptr<ScreenContext> context;
};

// One action of the table: what it sends, how a screen starts it, and the
// screen (or window) that goes before the reply.
struct DurableAction {
    const char* name;
    std::string method;
    std::string path;
    std::function<QWidget*(DurableTest&)> start;
    // An autosave: its window closes before anything was sent.
    bool closesBeforeSending = false;
    // The server's answer (what the call reads of it).
    nlohmann::json reply = {{"ok", true}};
    // Whether the result lands as a sync (a change the outbox does not hold);
    // otherwise it lands on the server alone.
    bool syncsAfter = true;
};

// Types into a field as dictation or a screen reader does: through the
// accessibility interface, without a key event.
void typeAccessibly(QLineEdit* edit, const QString& text) {
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(edit);
    ASSERT_NE(field, nullptr);
    field->setText(QAccessible::Value, text);
}

IncomingInvoiceRecord receiptRow(const std::string& id) {
    IncomingInvoiceRecord record;
    record.id = id;
    record.organizationId = "org-1";
    record.status = "nieuw";
    record.createdAt = record.updatedAt = "2026-12-01T09:00:00Z";
    record.syncState = "synced";
    return record;
}

std::optional<InvoiceDetail> detailOf(AppEnvironment& env, const std::string& id) {
    return env.database()->read([&](DatabaseConnection& db) { return InvoiceRepository::fetchInvoiceDetail(db, id); });
}

MiraboDetailModel& receiptModel(QWidget* screen) { return static_cast<MiraboDetailScreen*>(screen)->model(); }

std::vector<DurableAction> durableActions() {
    return {
        {"payment sheet, window closed", "POST", "/api/native/v1/invoices/inv-d1/payments",
         [](DurableTest& t) -> QWidget* {
             auto* window = new QWidget;
             window->resize(800, 600);
             window->show();
             auto* sheet = makeRegisterPaymentSheet(*t.context, "inv-d1", 10000, {}, window);
             sheet->show();
             sheet->setAmountText(QStringLiteral("50,00"));
             sheet->registerPayment();
             EXPECT_TRUE(sheet->isSending());
             // While it sends, Escape, "Annuleren" and the window's close leave it open.
             QTest::keyClick(sheet, Qt::Key_Escape);
             sheet->reject();
             sheet->close();
             EXPECT_TRUE(sheet->isVisible());
             EXPECT_TRUE(sheet->isSending());
             ui::test::ScreenTest::grab(*sheet, "register-payment-sending");
             return window;
         }},
        {"receipt archived, screen left", "POST", "/api/native/v1/mirabo/rc-d1/archive",
         [](DurableTest& t) -> QWidget* {
             QWidget* screen = makeMiraboDetailScreen(*t.context, receiptRow("rc-d1"), nullptr);
             receiptModel(screen).archive();
             return screen;
         }},
        {"organisation name typed, settings window closed at once", "PATCH", "/api/native/v1/org-settings",
         [](DurableTest& t) -> QWidget* {
             OrgSettingsRecord row;
             row.id = "settings-1";
             row.organizationId = "org-1";
             row.orgName = "Studio Noord";
             t.environment->database()->write([&](DatabaseConnection& db) { row.save(db); });
             auto* root = static_cast<SettingsRootView*>(makeSettingsRoot(*t.context, {}, "organisatie", nullptr));
             root->show();
             auto* pane = dynamic_cast<OrgSettingsEditScreen*>(root->detailRoot());
             EXPECT_NE(pane, nullptr);
             if (!pane) return root;
             EXPECT_TRUE(waitUntil([&] { return pane->field("orgName")->text() == "Studio Noord"; }));
             QTest::qWait(50);  // the check after loading
             typeAccessibly(pane->field("orgName")->lineEdit(), QStringLiteral("Studio Zuid"));
             return root;
         },
         true, {{"id", "settings-1"}, {"organizationId", "org-1"}}},
        {"invoice reopened, status panel gone", "POST", "/api/native/v1/invoices/inv-d4/reopen",
         [](DurableTest& t) -> QWidget* {
             auto* panel = new QWidget;
             AppEnvironment* env = t.environment.get();
             auto* actions = new InvoiceLifecycleActions([env] { return env->apiClient(); },
                                                         [env] { env->syncNow(); }, "inv-d4", panel);
             actions->runAsSessionWork(&env->sessionWork(),
                                       [env](const QString& text) { env->reportWorkNotice(text); });
             actions->reopenReason = QStringLiteral("Verkeerd bedrag op de factuur");
             actions->confirmReopen();
             return panel;
         },
         false, {{"id", "inv-d4"}, {"status", "sent"}, {"totalCents", 10000}}},
        {"receipt categorised, screen left", "POST", "/api/native/v1/mirabo/rc-d2/categorize",
         [](DurableTest& t) -> QWidget* {
             QWidget* screen = makeMiraboDetailScreen(*t.context, receiptRow("rc-d2"), nullptr);
             receiptModel(screen).categorize("prive");
             return screen;
         }},
        {"day off added, schedule editor gone", "POST", "/api/native/v1/schedules/sch-d1/days-off",
         [](DurableTest& t) -> QWidget* {
             t.server.route("GET", "/api/native/v1/schedules/sch-d1/days-off", [](const RecordedRequest&) {
                 return StandInReply::json(200, {{"daysOff", nlohmann::json::array()}});
             });
             AppEnvironment* env = t.environment.get();
             auto* section = new DaysOffSection(env->apiClient(), "sch-d1", nullptr, SystemClock::shared());
             section->runChangesOn(env->sessionWork(), [env](const QString& text) { env->reportWorkNotice(text); });
             EXPECT_TRUE(waitUntil([&] { return !section->isBusy(); }));
             section->setRange(amsterdamMidnight(2026, 5, 5), std::nullopt);
             section->addRange();
             return section;
         },
         false,
         {{"dayOff", {{"id", "d-1"}, {"scheduleId", "sch-d1"}, {"date", "2026-05-05"}, {"type", "vrij"},
                      {"createdAt", "t"}}}},
         false},
    };
}

TEST_F(DurableTest, EveryActionFinishesOnceAfterItsScreenHasGone) {
    signedIn();
    for (const auto& action : durableActions()) {
        SCOPED_TRACE(action.name);
        server.route(action.method, action.path,
                     [reply = action.reply](const RecordedRequest&) { return StandInReply::json(200, reply); });
        server.hold(action.method, action.path);
        QWidget* screen = action.start(*this);
        ASSERT_FALSE(HasFatalFailure());
        const std::size_t pullsBefore = answered("GET", kPullRoute);
        EventLoopStallWatch watch;
        if (action.closesBeforeSending) {
            EXPECT_EQ(server.count(action.method, action.path), 0u);
            watch.step([&] { delete screen; });
            screen = nullptr;
        }
        ASSERT_TRUE(watch.waitUntil([&] { return server.count(action.method, action.path) == 1; }));
        if (screen) watch.step([&] { delete screen; });
        server.release(action.method, action.path);
        ASSERT_TRUE(watch.waitUntil([&] { return answered(action.method, action.path) == 1; }));
        // The result lands: the environment syncs what the server now has.
        if (action.syncsAfter) EXPECT_TRUE(watch.waitUntil([&] { return answered("GET", kPullRoute) > pullsBefore; }));
        watch.turnFor(std::chrono::milliseconds(300));
        EXPECT_EQ(server.count(action.method, action.path), 1u);
        EXPECT_LT(watch.longestStallMs(), EventLoopStallWatch::kLimitMs);
        server.route(action.method, action.path, {});
    }
}

TEST_F(DurableTest, TheTypedTextOfAClosedSettingsWindowIsWhatWasSent) {
    signedIn();
    server.route("PATCH", "/api/native/v1/org-settings", [](const RecordedRequest&) {
        return StandInReply::json(200, {{"id", "settings-1"}, {"organizationId", "org-1"}});
    });
    const auto actions = durableActions();
    const auto action = *std::find_if(actions.begin(), actions.end(),
                                      [](const DurableAction& a) { return a.method == "PATCH"; });
    delete action.start(*this);
    ASSERT_TRUE(waitUntil([&] { return answered("PATCH", "/api/native/v1/org-settings") == 1; }));
    EXPECT_EQ(server.requests("PATCH", "/api/native/v1/org-settings").front().json(),
              nlohmann::json({{"orgName", "Studio Zuid"}}));
}

TEST_F(DurableTest, AnInboxUploadGoesOnAfterTheInboxIsLeftAndSkipsABadFileByName) {
    auto& env = signedIn();
    const std::string path = "/api/native/v1/mirabo/upload";
    server.route("POST", path, [](const RecordedRequest&) { return StandInReply::json(200, {{"ids", {"rc-u"}}}); });
    server.hold("POST", path);
    const auto receipts = folder.path() / "bonnen";
    std::filesystem::create_directories(receipts);
    std::vector<std::filesystem::path> files;
    for (const char* name : {"eerste.pdf", "leeg.pdf", "derde.pdf"}) {
        files.push_back(receipts / name);
        std::ofstream out(files.back());
        if (std::string(name) != "leeg.pdf") out << "%PDF-1.4 bon";
    }
    QWidget* inbox = makeMiraboScreen(*context, MiraboRepository::InboxFilter::alle, nullptr);
    inbox->findChild<MiraboScreenModel*>()->uploadFiles(files);
    ASSERT_TRUE(waitUntil([&] { return server.count("POST", path) == 1; }));
    EventLoopStallWatch watch;
    watch.step([&] { delete inbox; });

    // Opened again, the inbox shows where the run stands.
    std::unique_ptr<QWidget> again(makeMiraboScreen(*context, MiraboRepository::InboxFilter::alle, nullptr));
    auto* model = again->findChild<MiraboScreenModel*>();
    EXPECT_TRUE(model->isUploading());
    EXPECT_EQ(model->statusBar().message, QStringLiteral("Bezig met uploaden… (1 van 3)"));
    again->resize(900, 600);
    ui::test::ScreenTest::grab(*again, "inbox-upload-resumed");
    server.release("POST", path);
    ASSERT_TRUE(watch.waitUntil([&] { return !model->isUploading(); }, std::chrono::seconds(30)));
    EXPECT_LT(watch.longestStallMs(), EventLoopStallWatch::kLimitMs);
    EXPECT_EQ(server.count("POST", path), 2u);
    EXPECT_TRUE(model->uploadStatus().message.contains(QStringLiteral("leeg.pdf is overgeslagen: Het bestand is leeg.")))
        << model->uploadStatus().message.toStdString();
    (void)env;
}

TEST_F(DurableTest, SignOutDuringAnInboxRunSaysWhatItDropsAndSendsNothingMore) {
    auto& env = signedIn();
    const std::string path = "/api/native/v1/mirabo/upload";
    server.route("POST", path, [](const RecordedRequest&) { return StandInReply::json(200, {{"ids", {"rc-v"}}}); });
    server.hold("POST", path);
    const auto receipts = folder.path() / "bonnen-weg";
    std::filesystem::create_directories(receipts);
    std::vector<std::filesystem::path> files;
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
        files.push_back(receipts / name);
        std::ofstream(files.back()) << "%PDF-1.4 bon";
    }
    std::unique_ptr<QWidget> inbox(makeMiraboScreen(*context, MiraboRepository::InboxFilter::alle, nullptr));
    inbox->findChild<MiraboScreenModel*>()->uploadFiles(files);
    ASSERT_TRUE(waitUntil([&] { return server.count("POST", path) == 1; }));
    inbox.reset();
    bool signedOut = false;
    env.signOut([&] { signedOut = true; });
    server.release("POST", path);
    ASSERT_TRUE(waitUntil([&] { return signedOut; }));
    EXPECT_EQ(env.lastWorkNotice(), QStringLiteral("3 bonnen zijn niet verstuurd: de sessie is beëindigd."));
    QTest::qWait(300);
    EXPECT_EQ(server.count("POST", path), 1u);
    EXPECT_FALSE(MiraboUploadRun::of(env, *services)->isRunning());
}

TEST_F(DurableTest, ADeletedOrganisationSignsOutWhateverPaneIsShownByThen) {
    auto& env = signedIn();
    const std::string path = "/api/native/v1/org/delete";
    server.route("POST", path, [](const RecordedRequest&) { return StandInReply::json(200, nlohmann::json::object()); });
    server.hold("POST", path);
    const std::string draftId = env.invoices()->createDraft("org-1", std::nullopt).id;
    ScreenRegistry registry;
    registerDataPrivacyPanes(registry);
    auto* pane = static_cast<AvgPrivacyScreen*>(registry.settingsPanes.at("avg")(*context, nullptr));
    pane->model().setOrgName(QStringLiteral("Studio Noord"));
    pane->model().setConfirmName(QStringLiteral("Studio Noord"));
    pane->model().deleteAccount();
    ASSERT_TRUE(waitUntil([&] { return server.count("POST", path) == 1; }));
    EventLoopStallWatch watch;
    watch.step([&] { delete pane; });  // another pane is shown now
    server.release("POST", path);
    ASSERT_TRUE(watch.waitUntil([&] { return env.sessionState() == AppEnvironment::SessionState::signedOut; }));
    EXPECT_LT(watch.longestStallMs(), EventLoopStallWatch::kLimitMs);
    const auto invoices = env.invoices();
    EXPECT_FALSE(invoices && invoices->fetchInvoice(draftId).has_value());
    EXPECT_EQ(server.count("POST", path), 1u);
}

TEST_F(DurableTest, AFailureAfterTheSheetHasGoneBecomesANotice) {
    auto& env = signedIn();
    const std::string path = "/api/native/v1/invoices/inv-d2/payments";
    server.route("POST", path, [](const RecordedRequest&) { return StandInReply::json(500, {{"error", "kapot"}}); });
    server.hold("POST", path);
    auto* window = new QWidget;
    auto* sheet = makeRegisterPaymentSheet(*context, "inv-d2", 10000, {}, window);
    sheet->show();
    sheet->setAmountText(QStringLiteral("10"));
    sheet->registerPayment();
    ASSERT_TRUE(waitUntil([&] { return server.count("POST", path) == 1; }));
    delete window;
    server.release("POST", path);
    ASSERT_TRUE(waitUntil([&] { return !env.lastWorkNotice().isEmpty(); }));
    EXPECT_EQ(env.lastWorkNotice(), RegisterPaymentSheet::failedText);
}

TEST_F(DurableTest, SignOutWhileAPaymentIsSentEndsCleanly) {
    auto& env = signedIn();
    const std::string path = "/api/native/v1/invoices/inv-d3/payments";
    const std::string draftId = env.invoices()->createDraft("org-1", std::nullopt).id;
    server.route("POST", path, [](const RecordedRequest&) { return StandInReply::json(200, {{"ok", true}}); });
    server.hold("POST", path);
    auto* window = new QWidget;
    auto* sheet = makeRegisterPaymentSheet(*context, "inv-d3", 10000, {}, window);
    sheet->show();
    sheet->setAmountText(QStringLiteral("10"));
    sheet->registerPayment();
    ASSERT_TRUE(waitUntil([&] { return server.count("POST", path) == 1; }));
    delete window;
    bool signedOut = false;
    EventLoopStallWatch watch;
    watch.step([&] { env.signOut([&] { signedOut = true; }); });
    // The sign-out cancels the call and waits for it on a worker, not on the main thread.
    server.release("POST", path);
    ASSERT_TRUE(watch.waitUntil([&] { return signedOut; }));
    EXPECT_LT(watch.longestStallMs(), EventLoopStallWatch::kLimitMs);
    EXPECT_EQ(env.sessionState(), AppEnvironment::SessionState::signedOut);
    // Nothing of the organisation is left on the device.
    const auto invoices = env.invoices();
    EXPECT_FALSE(invoices && invoices->fetchInvoice(draftId).has_value());
    EXPECT_EQ(server.count("POST", path), 1u);
}

TEST_F(DurableTest, ADeletedDraftIsGoneForEveryWindowAndWrite) {
    auto& env = signedIn();
    auto invoices = *env.invoices();
    const auto draft = invoices.createDraft("org-1", std::nullopt);
    // The draft's settings sidebar, open in its own window.
    QWidget window;
    QWidget* placed = nullptr;
    auto* host = new InvoiceSidebarHost(
        invoiceSidebarSources(env), draft.id, [&](QWidget* sidebar) {
            delete placed;
            placed = sidebar;
            if (sidebar) sidebar->setParent(&window);
        },
        {}, qtTimerFactory(), &window);
    host->follow(detailOf(env, draft.id));
    ASSERT_EQ(host->kind(), InvoiceSidebarHost::Kind::settings);

    // Deleted from the list in the other window, and everything pushed.
    invoices.deleteDraft(draft);
    ASSERT_TRUE(waitUntil([&] { return env.pendingChangeCount() == 0 && answered("POST", kPushRoute) > 0; }));
    server.clearRequests();

    const auto detail = detailOf(env, draft.id);
    EXPECT_FALSE(detail.has_value());
    host->follow(detail);
    EXPECT_EQ(host->kind(), InvoiceSidebarHost::Kind::none);
    EXPECT_EQ(placed, nullptr);

    // A late edit of the header is refused and queues nothing.
    DraftInvoiceRecord edited = draft;
    edited.referenceNumber = "REF-9";
    EXPECT_THROW(invoices.updateDraftHeader(edited, {"referenceNumber"}), RecordGoneError);
    invoices.keepLocalChanges(draft.id);
    QTest::qWait(2 * static_cast<int>(AppEnvironment::kPushAfterWrite.count()));
    EXPECT_EQ(env.pendingChangeCount(), 0);
    EXPECT_EQ(server.count("POST", kPushRoute), 0u);
}

TEST_F(DurableTest, ACustomerEditPushesByItself) {
    auto& env = signedIn();
    auto customers = *env.customers();
    server.clearRequests();
    CustomerRepository::NewCustomer fresh;
    fresh.organizationId = "org-1";
    fresh.companyName = "Bakkerij Zuid";
    auto customer = customers.createCustomer(fresh);
    // No screen asks for a sync: the write itself does.
    ASSERT_TRUE(waitUntil([&] { return answered("POST", kPushRoute) >= 1; }));
    EXPECT_NE(server.requests("POST", kPushRoute).front().body.find("Bakkerij Zuid"), std::string::npos);
    ASSERT_TRUE(waitUntil([&] { return env.pendingChangeCount() == 0; }));

    server.clearRequests();
    customer.city = "Utrecht";
    customers.updateCustomer(customer, {"city"});
    ASSERT_TRUE(waitUntil([&] { return answered("POST", kPushRoute) >= 1; }));
    EXPECT_NE(server.requests("POST", kPushRoute).front().body.find("Utrecht"), std::string::npos);
}

TEST_F(DurableTest, TheChipCountsChangesThatWait) {
    auto& env = signedIn();
    std::unique_ptr<ui::SyncChip> chip(shell::syncChip(env));
    ASSERT_TRUE(waitUntil([&] { return env.syncStatus().kind() == SyncDisplayStatus::Case::synced; }));
    server.clearRequests();
    server.hold("POST", kPushRoute);
    (void)env.invoices()->createDraft("org-1", std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return server.count("POST", kPushRoute) == 1; }));
    EXPECT_EQ(env.pendingChangeCount(), 1);
    EXPECT_TRUE(chip->status().title.contains(QStringLiteral("1 wijziging wacht")))
        << chip->status().title.toStdString();
    chip->resize(chip->sizeHint());
    ui::test::ScreenTest::grab(*chip, "sync-chip-pending");
    // Signing out now drops that change: the question says so.
    std::unique_ptr<QMessageBox> question(shell::openSignOutConfirmation(nullptr, {}, env.pendingChangeCount()));
    question->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(question->informativeText(), QStringLiteral("1 wijziging is nog niet naar de server verstuurd."));
    question.reset();
    server.release("POST", kPushRoute);
    ASSERT_TRUE(waitUntil([&] { return env.pendingChangeCount() == 0; }));
    EXPECT_FALSE(chip->status().title.contains(QStringLiteral("wacht"))) << chip->status().title.toStdString();
}

TEST(SyncChipTitle, CountsWaitingChangesInEveryState) {
    EXPECT_EQ(SyncDisplayStatus::synced().titleWithPending(0), "Gesynchroniseerd");
    EXPECT_EQ(SyncDisplayStatus::synced().titleWithPending(1), "1 wijziging wacht");
    EXPECT_EQ(SyncDisplayStatus::synced().titleWithPending(3), "3 wijzigingen wachten");
    // Offline counts what waits now, not what waited at the end of the last pass.
    EXPECT_EQ(SyncDisplayStatus::offline(0).titleWithPending(2), "Offline — 2 wijzigingen wachten");
    EXPECT_EQ(SyncDisplayStatus::failed("x", TimePoint{}).titleWithPending(1),
              "Synchronisatie mislukt — 1 wijziging wacht");
    EXPECT_EQ(SyncDisplayStatus::syncing().titleWithPending(2), "Synchroniseren… — 2 wijzigingen wachten");
    EXPECT_EQ(SyncDisplayStatus::conflicts(1).titleWithPending(2), "1 conflict vereist aandacht");
}

}  // namespace
}  // namespace brevanto::testing
