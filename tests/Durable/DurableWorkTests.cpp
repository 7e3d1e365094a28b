// Work a user started outlives the screen that started it: against the
// stand-in server, with every thread of the shared pool held so that the
// action's job is still queued, the screen (and for a sheet its window) goes
// before the job even starts; the server still gets exactly one request, its
// result lands (a sync, a notice), and the main thread never stalls. Also: a
// sign-out while such work runs, a deleted draft that stays deleted, a local
// write that pushes by itself and the chip that counts waiting changes.
#include <gtest/gtest.h>

#include "Screens/Team/TeamEnvironment.hpp"
#include "Screens/Team/TeamMembersModel.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QTimer>
#include <QAccessible>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <atomic>
#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "App/BackgroundServices.hpp"
#include "Screens/Invoices/CanvasFixture.hpp"
#include "Screens/Bank/BankEnvironment.hpp"
#include "Screens/Bank/BankScreens.hpp"
#include "Screens/Bank/BankTransactionDetailModel.hpp"
#include "Screens/Dashboard/BtwScreen.hpp"
#include "Screens/Integrations/DropboxSettingsScreen.hpp"
#include "Screens/Invoices/InvoiceCreditNoteDialog.hpp"
#include "Screens/Invoices/InvoiceWindowCommands.hpp"
#include "Screens/Invoices/SendInvoiceModel.hpp"
#include "Screens/Settings/EmailTemplatesScreen.hpp"
#include "Screens/Settings/SettingsEnvironment.hpp"
#include "UI/FileDialogs.hpp"
#include "UI/FormFields.hpp"
#include "UI/BrevantoButton.hpp"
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
#include "Screens/Settings/ProfileSettings.hpp"
#include "Screens/Settings/AgendaSettings.hpp"
#include "Screens/Settings/OrgLogoSection.hpp"
#include "Screens/Inbox/MiraboSettingsModel.hpp"
#include "Screens/Inbox/MiraboSettingsScreen.hpp"
#include "Screens/Shell/OnboardingWizard.hpp"
#include <QImage>
#include <QTemporaryDir>
#include "Screens/Navigation/NavigationStack.hpp"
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
#include "support/FullPool.hpp"
#include "support/JoinedWork.hpp"
#include "App/Preferences.hpp"

namespace brevanto::testing {
namespace {

constexpr const char* kPushRoute = "/api/sync/push";
constexpr const char* kPullRoute = "/api/sync/pull";

// Fixture for a signed-in user with screens. A test calls signedIn() first, because context is
// empty until then and the helpers below dereference it.
struct DurableTest : EnvironmentTest {
    DurableTest() {
        // Set here because signedIn() builds the environment later, with make(); the tests need
        // local rows that are really written and read back.
        realRepositories = true;
        BackgroundServices::Dependencies d;
        d.authenticator = std::make_shared<FakeDeviceOwnerAuthenticator>();
        d.openURL = [](const std::string&) { return false; };
        services = std::make_unique<BackgroundServices>(std::move(d));
    }
    // The context was made from *services, so it goes first. Both go before the base fixture's
    // members, the environment among them, which C++ destroys after this body.
    ~DurableTest() override {
        context.reset();
        services.reset();
    }

    // The order matters: the services are attached and the session pair is stored before
    // bootstrap() looks for a session. Waiting for the first sync to end keeps its requests out of
    // what a test counts later.
    AppEnvironment& signedIn() {
        auto& env = make();
        services->attach(env);
        storeSignedInPair();
        EXPECT_TRUE(await([&](auto done) { env.bootstrap(done); }));
        EXPECT_TRUE(waitUntil([&] { return signedInAndSynced(); }));
        context = std::make_unique<ScreenContext>(ScreenContext{env, *services, navigator});
        return env;
    }

    // Counts requests that got a reply, whereas server.count() also sees those that are held. With
    // a held route a test can thus see count 1 and answered 0, which is the moment a request is in
    // flight.
    std::size_t answered(const std::string& method, const std::string& path) const {
        std::size_t count = 0;
        for (const auto& request : server.requests(method, path))
            if (request.replyStatus != 0) ++count;
        return count;
    }

    // The Dropbox pane, loaded with a connected account.
    DropboxSettingsScreen* dropboxPane(bool autoUpload) {
        // The flag is captured by value because the server keeps the handler after this function
        // has returned.
        server.route("GET", "/api/native/v1/integrations", [autoUpload](const RecordedRequest&) {
            return StandInReply::json(200, dropboxStatus(autoUpload));
        });
        // The pane is handed back once its status has arrived, as its actions start from a known
        // connection. The wait needs a free pool, so callers fill the pool afterwards.
        auto* pane = static_cast<DropboxSettingsScreen*>(makeDropboxSettingsScreen(*context, nullptr));
        pane->show();
        EXPECT_TRUE(waitUntil([&] { return pane->model().status().has_value(); }));
        return pane;
    }

    // The full integrations reply with Dropbox connected and the others off. Just the auto-upload
    // flag varies, so a test can start from either side of the switch.
    static nlohmann::json dropboxStatus(bool autoUpload) {
        const nlohmann::json off{{"connected", false}, {"tokenExpired", false}, {"autoUpload", false},
                                 {"folderTemplate", ""}};
        return {{"google", off},
                {"dropbox",
                 {{"connected", true}, {"tokenExpired", false}, {"autoUpload", autoUpload},
                  {"email", "kantoor@example.nl"}, {"folderTemplate", "Facturen/{jaar}"}}},
                {"bunq", {{"connected", false}}},
                {"miraboFolders", {{"zakelijk", "Bonnen/Zakelijk"}, {"prive", "Bonnen/Prive"}, {"gemengd", ""}}},
                {"mollieConfigured", false},
                {"resendConfigured", false},
                {"postcodeConfigured", false},
                {"anthropicConfigured", false}};
    }

    // The e-mail templates pane of the settings window.
    EmailTemplatesScreen* emailTemplates() {
        // Made on first use and kept by the fixture, so the settings environment outlives the
        // panes that are built from it and deleted during a test.
        if (!settings) settings = std::make_unique<SettingsEnvironment>(SettingsEnvironment::fromContext(*context));
        return new EmailTemplatesScreen(*settings, {}, nullptr);
    }

    // A bank transaction's detail model under a widget that stands for its screen.
    BankTransactionDetailModel& bankDetail(QWidget* screen, const std::string& id) {
        // Built once and shared by the bank rows of the table. The record is handed to the model
        // directly, so no transaction has to be in the local database. It is already matched to
        // inv-b, which gives unmatch() something to undo.
        if (!bank) bank = BankEnvironment::fromContext(*context);
        BankTransactionRecord record;
        record.id = id;
        record.organizationId = "org-1";
        record.direction = "out";
        record.amountCents = -1210;
        record.counterpartyName = "Drukkerij Noord";
        record.matchedInvoiceId = "inv-b";
        record.transactionDate = "2026-11-02";
        record.createdAt = record.updatedAt = "2026-11-02T09:00:00Z";
        record.syncState = "synced";
        return *new BankTransactionDetailModel(*bank, record, {}, screen);
    }

    std::unique_ptr<BackgroundServices> services;
    KeepingNavigator navigator;
    std::unique_ptr<ScreenContext> context;
    std::unique_ptr<SettingsEnvironment> settings;
    std::optional<BankEnvironment> bank;
    // Holds the logo file of the upload row; QTemporaryDir removes it with the fixture.
    QTemporaryDir files;
    FullPool pool;
};

// One action of the table: what it sends, how a screen starts it, and the
// screen (or window) that goes before the reply.
struct DurableAction {
    const char* name;
    // Method and path together are the key under which the loop routes, holds and counts. Rows may
    // share a key, as the two Dropbox switches do, because the loop clears the recorded requests
    // before each row.
    std::string method;
    std::string path;
    // Opens the screen and takes the user's step with the pool full (its
    // job then waits in the queue).
    std::function<QWidget*(DurableTest&)> start;
    // An autosave: its window closes before anything was sent.
    bool closesBeforeSending = false;
    // The server's answer (what the call reads of it).
    nlohmann::json reply = {{"ok", true}};
    // Whether the result lands as a sync (a change the outbox does not hold);
    // otherwise it lands on the server alone.
    bool syncsAfter = true;
    // The server's status, and the notice a failure leaves behind.
    int status = 200;
    // Left empty, no notice is awaited.
    QString notice = {};
    // What else the result brings about once the screen has gone, when it is
    // more than a sync or a notice (a follow-up request).
    std::function<bool(DurableTest&)> landed = {};
};

// Types into a field as dictation or a screen reader does: through the
// accessibility interface, without a key event.
void typeAccessibly(QLineEdit* edit, const QString& text) {
    // An assertion that ends a helper does not end its caller. A missing interface therefore
    // returns from here alone, and the table's loop finds out through HasFatalFailure().
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(edit);
    ASSERT_NE(field, nullptr);
    field->setText(QAccessible::Value, text);
}

// The least a receipt needs to open its detail screen. Marked as synced, it stands for a row that
// came from the server and has no local change waiting.
IncomingInvoiceRecord receiptRow(const std::string& id) {
    IncomingInvoiceRecord record;
    record.id = id;
    record.organizationId = "org-1";
    record.status = "nieuw";
    record.createdAt = record.updatedAt = "2026-12-01T09:00:00Z";
    record.syncState = "synced";
    return record;
}

// Reads the current state straight from the database, so a deleted draft comes back as nullopt and
// not as an old copy.
std::optional<InvoiceDetail> detailOf(AppEnvironment& env, const std::string& id) {
    return env.database()->read([&](DatabaseConnection& db) { return InvoiceRepository::fetchInvoiceDetail(db, id); });
}

// The cast is unchecked, so the widget has to come from makeMiraboDetailScreen().
MiraboDetailModel& receiptModel(QWidget* screen) { return static_cast<MiraboDetailScreen*>(screen)->model(); }

// One row for each action. A start function opens its screen and waits for loading first, then
// fills the pool, then takes the step. Filling earlier would leave the loading jobs in the queue
// and the screen would never be ready; filling later could let the request go out before the
// screen is deleted.
std::vector<DurableAction> durableActions() {
    return {
        {"payment sheet, window closed", "POST", "/api/native/v1/invoices/inv-d1/payments",
         [](DurableTest& t) -> QWidget* {
             // A plain widget stands for the invoice window. The sheet is its child, so deleting
             // the window takes the sheet along.
             auto* window = new QWidget;
             window->resize(800, 600);
             window->show();
             auto* sheet =
                 makeRegisterPaymentSheet(InvoicesEnvironment::fromContext(*t.context), "inv-d1", 10000, {}, window);
             sheet->show();
             sheet->setAmountText(QStringLiteral("50,00"));
             t.pool.fill();
             sheet->registerPayment();
             // The sheet counts as sending as soon as the step is taken, although its job is still
             // in the queue.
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
             // The screen gets its record as an argument, so there is no loading to wait for
             // before the pool is filled.
             QWidget* screen = makeMiraboDetailScreen(*t.context, receiptRow("rc-d1"), nullptr);
             t.pool.fill();
             receiptModel(screen).archive();
             return screen;
         }},
        {"organisation name typed, settings window closed at once", "PATCH", "/api/native/v1/org-settings",
         [](DurableTest& t) -> QWidget* {
             // The pane fills its fields from the local row, so one is written before the window
             // is built. The typed "Studio Zuid" then differs from the stored "Studio Noord" and
             // there is something to save.
             OrgSettingsRecord row;
             row.id = "settings-1";
             row.organizationId = "org-1";
             row.orgName = "Studio Noord";
             t.environment->database()->write([&](DatabaseConnection& db) { row.save(db); });
             auto* root = static_cast<SettingsRootView*>(makeSettingsRoot(*t.context, {}, "organisatie", nullptr));
             root->show();
             auto* pane = dynamic_cast<OrgSettingsEditScreen*>(root->detailRoot());
             EXPECT_NE(pane, nullptr);
             // Returning before the fill leaves the pool free; the loop takes that as a start that
             // failed, reports it and goes on with the next row.
             if (!pane) return root;
             EXPECT_TRUE(waitUntil([&] { return pane->field("orgName")->text() == "Studio Noord"; }));
             QTest::qWait(50);  // the check after loading
             t.pool.fill();
             typeAccessibly(pane->field("orgName")->lineEdit(), QStringLiteral("Studio Zuid"));
             return root;
         },
         true, {{"id", "settings-1"}, {"organizationId", "org-1"}}},
        {"invoice reopened, status panel gone", "POST", "/api/native/v1/invoices/inv-d4/reopen",
         [](DurableTest& t) -> QWidget* {
             auto* panel = new QWidget;
             // The callbacks capture the environment and not the panel, since they can still run
             // after the panel has been deleted.
             AppEnvironment* env = t.environment.get();
             auto* actions = new InvoiceLifecycleActions([env] { return env->apiClient(); },
                                                         [env] { env->syncNow(); }, "inv-d4", panel);
             // Hands the call to the session's work, which does not end with the panel, and gives
             // a failure a place to go once no panel can show it. It has to be set before
             // confirmReopen() starts the call.
             actions->runAsSessionWork(&env->sessionWork(),
                                       [env](const QString& text) { env->reportWorkNotice(text); });
             actions->reopenReason = QStringLiteral("Verkeerd bedrag op de factuur");
             t.pool.fill();
             actions->confirmReopen();
             return panel;
         },
         false, {{"id", "inv-d4"}, {"status", "sent"}, {"totalCents", 10000}}},
        {"receipt categorised, screen left", "POST", "/api/native/v1/mirabo/rc-d2/categorize",
         [](DurableTest& t) -> QWidget* {
             QWidget* screen = makeMiraboDetailScreen(*t.context, receiptRow("rc-d2"), nullptr);
             t.pool.fill();
             receiptModel(screen).categorize("prive");
             return screen;
         }},
        {"day off added, schedule editor gone", "POST", "/api/native/v1/schedules/sch-d1/days-off",
         [](DurableTest& t) -> QWidget* {
             // The section loads its list when it is made. Without a reply here the wait below for
             // isBusy() to end would depend on a failed load.
             t.server.route("GET", "/api/native/v1/schedules/sch-d1/days-off", [](const RecordedRequest&) {
                 return StandInReply::json(200, {{"daysOff", nlohmann::json::array()}});
             });
             AppEnvironment* env = t.environment.get();
             auto* section = new DaysOffSection(env->apiClient(), "sch-d1", nullptr, SystemClock::shared());
             // Set before addRange(), so that the change runs as session work and not as work of
             // the section itself.
             section->runChangesOn(env->sessionWork(), [env](const QString& text) { env->reportWorkNotice(text); });
             EXPECT_TRUE(waitUntil([&] { return !section->isBusy(); }));
             // No end date means a single day, here 5 May, the same date the reply carries.
             section->setRange(amsterdamMidnight(2026, 5, 5), std::nullopt);
             t.pool.fill();
             section->addRange();
             return section;
         },
         false,
         {{"dayOff", {{"id", "d-1"}, {"scheduleId", "sch-d1"}, {"date", "2026-05-05"}, {"type", "vrij"},
                      {"createdAt", "t"}}}},
         false},
        {"Dropbox disconnected after its question, pane gone", "DELETE", "/api/native/v1/integrations/oauth/dropbox",
         [](DurableTest& t) -> QWidget* {
             // Starts connected, as there would otherwise be nothing to disconnect. The action is
             // called on the model, past the question the pane asks.
             DropboxSettingsScreen* pane = t.dropboxPane(true);
             t.pool.fill();
             pane->model().disconnect();
             return pane;
         }},
        {"Dropbox copy switched on from the banner, pane gone", "PATCH", "/api/native/v1/integrations",
         [](DurableTest& t) -> QWidget* {
             // Starts with copying off, so switching it on is a real change; the row below starts
             // from on for the same reason.
             DropboxSettingsScreen* pane = t.dropboxPane(false);
             t.pool.fill();
             pane->model().enableAutoUpload();
             return pane;
         }},
        {"Dropbox copy switched off after its question, pane gone", "PATCH", "/api/native/v1/integrations",
         [](DurableTest& t) -> QWidget* {
             DropboxSettingsScreen* pane = t.dropboxPane(true);
             t.pool.fill();
             pane->model().disableAutoUpload();
             return pane;
         }},
        {"VAT rate of other costs picked, VAT screen left", "POST", "/api/native/v1/btw/overige-kosten/tx-v1/vat-rate",
         [](DurableTest& t) -> QWidget* {
             // The summary needs one cost entry, tx-v1 at 21 percent, because the step changes the
             // rate of an entry that is already loaded. In 12100 cents including VAT, 21 percent
             // is 12100 × 21 / 121 = 2100.
             t.server.route("GET", "/api/native/v1/btw/summary", [](const RecordedRequest&) {
                 const auto rubriek = nlohmann::json{{"label", "1a"}, {"omzetCents", 0}, {"btwCents", 0},
                                                     {"invoiceCount", 0}};
                 return StandInReply::json(
                     200, {{"year", 2026}, {"quarter", 4}, {"rubriek1a", rubriek}, {"rubriek1b", rubriek},
                           {"rubriek1e", rubriek}, {"rubriek5b", {{"label", "5b"}, {"btwCents", 0}}},
                           {"totalOmzet", 0}, {"totalBtwAf", 0}, {"totalVoorbelasting", 0}, {"perSaldo", 0},
                           {"warnings", nlohmann::json::array()},
                           {"overigeKosten",
                            {{{"transactionId", "tx-v1"}, {"amountCents", 12100}, {"vatRatePercent", 21},
                              {"btwCents", 2100}, {"transactionDate", "2026-11-03"}}}},
                           {"missingInvoices", nlohmann::json::array()}});
             });
             auto* screen = static_cast<BtwScreen*>(makeBtwScreen(*t.context, nullptr));
             screen->show();
             EXPECT_TRUE(waitUntil([&] { return screen->model().summary().has_value(); }));
             t.pool.fill();
             // At 9 percent the VAT in the same amount is 12100 × 9 / 109 = 999.08, so the reply
             // below says 999.
             screen->model().changeOverigeKostenRate("tx-v1", 9);
             return screen;
         },
         false,
         {{"transactionId", "tx-v1"}, {"amountCents", 12100}, {"vatRatePercent", 9}, {"btwCents", 999},
          {"transactionDate", "2026-11-03"}},
         false},
        {"bank transaction linked from the search, screen gone", "POST", "/api/native/v1/bank/transactions/tx-b1/match",
         [](DurableTest& t) -> QWidget* {
             // The model hangs under a bare widget, which is enough: deleting that widget is what
             // leaving the screen does to the model.
             auto* screen = new QWidget;
             auto& model = t.bankDetail(screen, "tx-b1");
             t.pool.fill();
             model.linkSearchResult("inv-b1", "invoice");
             return screen;
         }},
        {"bank transaction unlinked, screen gone", "POST", "/api/native/v1/bank/transactions/tx-b2/unmatch",
         [](DurableTest& t) -> QWidget* {
             auto* screen = new QWidget;
             auto& model = t.bankDetail(screen, "tx-b2");
             t.pool.fill();
             model.unmatch();
             return screen;
         }},
        {"bank transaction categorised, screen gone", "POST", "/api/native/v1/bank/transactions/tx-b3/categorize",
         [](DurableTest& t) -> QWidget* {
             auto* screen = new QWidget;
             auto& model = t.bankDetail(screen, "tx-b3");
             t.pool.fill();
             model.categorize("zakelijk");
             return screen;
         }},
        {"bank counterparty always ignored, screen gone", "POST", "/api/native/v1/bank/transactions/tx-b4/categorize",
         [](DurableTest& t) -> QWidget* {
             auto* screen = new QWidget;
             auto& model = t.bankDetail(screen, "tx-b4");
             t.pool.fill();
             // Ignoring a counterparty goes over the same categorize route as choosing a category;
             // the transaction id in the path keeps this row apart from the one above.
             model.alwaysIgnore();
             return screen;
         }},
        {"e-mail template made the default, pane gone", "POST", "/api/native/v1/email-templates/et-d1/set-default",
         [](DurableTest& t) -> QWidget* {
             auto* pane = t.emailTemplates();
             t.pool.fill();
             // The id is all that is filled in, as it is what ends up in the path.
             EmailTemplateRecord record;
             record.id = "et-d1";
             pane->setDefaultTemplate(record);
             return pane;
         },
         false,
         {{"id", "et-d1"}, {"organizationId", "org-1"}, {"name", "Standaard"}, {"createdAt", "t"}, {"updatedAt", "t"}}},
        {"e-mail template deleted after its question, pane gone", "DELETE", "/api/native/v1/email-templates/et-d2",
         [](DurableTest& t) -> QWidget* {
             auto* pane = t.emailTemplates();
             t.pool.fill();
             EmailTemplateRecord record;
             record.id = "et-d2";
             pane->deleteTemplate(record);
             return pane;
         }},
        {"credit note refused, invoice window closed: a notice", "POST", "/api/native/v1/invoices/inv-c1/credit-note",
         [](DurableTest& t) -> QWidget* {
             // The commands open the dialog as a child of the window, where findChild() can find
             // it, and deleting the window takes the dialog along before the server refuses.
             auto* window = new QWidget;
             auto* commands = new InvoiceWindowCommands(*window, InvoicesEnvironment::fromContext(*t.context),
                                                        "inv-c1", {},
                                                        ui::FileDialogs::system(), {});
             commands->openCreditDialog();
             auto* dialog = window->findChild<InvoiceCreditNoteDialog*>();
             EXPECT_NE(dialog, nullptr);
             if (!dialog) return window;
             dialog->amountField()->setText(QStringLiteral("25,00"));
             t.pool.fill();
             // Clicks the real button, so the typed amount has to pass the dialog's own checks
             // before anything is queued.
             dialog->createButton()->click();
             return window;
         },
         false, {{"error", "kapot"}}, false, 500, InvoiceCreditNoteDialog::failedText},
        {"invoice sent, send sheet's window closed", "POST", "/api/native/v1/invoices/inv-s1/send",
         [](DurableTest& t) -> QWidget* {
             auto* window = new QWidget;
             // The model is a child of the window and no sheet is built around it. The recipient
             // and the subject are filled in before submit().
             auto* model = new SendInvoiceModel(InvoicesEnvironment::fromContext(*t.context), "inv-s1", std::nullopt,
                                                std::nullopt, email::SendMode::invoice(), window);
             model->setRecipientEmail("klant@example.nl");
             model->setSubject("Factuur");
             t.pool.fill();
             model->submit(true);
             EXPECT_TRUE(model->isSending());
             return window;
         },
         false, {{"id", "inv-s1"}, {"status", "sent"}, {"totalCents", 10000}}},
        {"reminder sent, send sheet's window closed", "POST", "/api/native/v1/invoices/inv-s2/reminders",
         [](DurableTest& t) -> QWidget* {
             auto* window = new QWidget;
             auto* model = new SendInvoiceModel(InvoicesEnvironment::fromContext(*t.context), "inv-s2", std::nullopt,
                                                std::nullopt, email::SendMode::reminder("reminder_1"), window);
             model->setRecipientEmail("klant@example.nl");
             model->setSubject("Herinnering");
             t.pool.fill();
             model->submit(true);
             return window;
         },
         false, {{"id", "inv-s2"}, {"level", "reminder_1"}, {"reminderId", "r-1"}}},
        {"organisation logo chosen, pane gone", "POST", "/api/native/v1/org-settings/logo",
         [](DurableTest& t) -> QWidget* {
             // The settings environment may already exist from an earlier row; replacing it would
             // pull it away from whatever was built on it.
             if (!t.settings) t.settings = std::make_unique<SettingsEnvironment>(SettingsEnvironment::fromContext(*t.context));
             const QString path = t.files.filePath(QStringLiteral("logo.png"));
             // A real image is written to disk, since the import is given a path and not bytes.
             QImage image(40, 20, QImage::Format_RGB32);
             image.fill(Qt::darkBlue);
             EXPECT_TRUE(image.save(path));
             auto* section = new OrgLogoSection(*t.settings, nullptr);
             t.pool.fill();
             section->handleImport(path);
             // The upload shows as running before its job has had a thread.
             EXPECT_TRUE(section->isUploading());
             return section;
         },
         false, {{"logoPath", "logos/org-1.png"}, {"logoPdfPath", "logos/org-1.pdf"}}},
        {"profile photo picked, pane gone", "POST", "/api/native/v1/profile/photo",
         [](DurableTest& t) -> QWidget* {
             if (!t.settings) t.settings = std::make_unique<SettingsEnvironment>(SettingsEnvironment::fromContext(*t.context));
             auto* pane = new QWidget;
             // The model takes the autosave controller by reference, so the controller is made
             // first. Both are children of the pane and go with it.
             auto* autosave = new AutosaveController(std::chrono::milliseconds(700), qtTimerFactory(), pane);
             auto* model = new ProfileSettingsModel(*t.settings, *autosave, pane);
             t.pool.fill();
             model->uploadPhoto(QByteArray("\x89PNG\r\n\x1a\n", 8), QStringLiteral("image/png"));
             EXPECT_TRUE(model->uploadingPhoto());
             return pane;
         },
         false, {{"image", "profiles/u-1.png"}}},
        {"Google calendar made, agenda pane gone: it is still chosen", "POST",
         "/api/native/v1/integrations/google/calendars",
         [](DurableTest& t) -> QWidget* {
             if (!t.settings) t.settings = std::make_unique<SettingsEnvironment>(SettingsEnvironment::fromContext(*t.context));
             // Making the calendar is followed by a second request that selects it. That one needs
             // a reply of its own, as the loop routes just the first.
             t.server.route("PATCH", "/api/native/v1/integrations/google/calendars",
                            [](const RecordedRequest&) { return StandInReply::json(200, {{"ok", true}}); });
             auto* pane = new QWidget;
             auto* model = new AgendaSettingsModel(*t.settings, pane);
             model->setNewCalendarName("Facturen");
             t.pool.fill();
             model->createCalendar();
             return pane;
         },
         false, {{"id", "cal-new"}, {"summary", "Facturen"}}, false, 200, {},
         [](DurableTest& t) {
             // The follow-up happens after the pane has gone. It must be sent once and carry
             // "cal-new", the id that the first reply gave, so the two calls are proven to be
             // chained.
             const auto picked = t.server.requests("PATCH", "/api/native/v1/integrations/google/calendars");
             return picked.size() == 1 && picked.front().json() == nlohmann::json({{"driveCalendarId", "cal-new"}});
         }},
        {"first customer of the onboarding saved, wizard closed", "POST", "/api/native/onboarding/first-customer",
         [](DurableTest& t) -> QWidget* {
             auto* wizard = new shell::OnboardingWizard(*t.environment, *t.services);
             // Three steps forward bring the wizard to the fields of the first customer, which are
             // then looked up by object name.
             for (int step = 0; step < 3; ++step) wizard->advance();
             auto* company = wizard->findChild<QLineEdit*>(QStringLiteral("customerCompany"));
             auto* save = wizard->findChild<QAbstractButton*>(QStringLiteral("saveFirstCustomer"));
             EXPECT_NE(company, nullptr);
             EXPECT_NE(save, nullptr);
             // As above, leaving with the pool still free makes the loop report this row as not
             // started.
             if (!company || !save) return wizard;
             company->setText(QStringLiteral("Bakkerij De Korenaar"));
             t.pool.fill();
             save->click();
             return wizard;
         },
         false, nlohmann::json::object()},
        {"inbox folder typed, inbox settings pane closed", "PATCH", "/api/native/v1/mirabo/settings",
         [](DurableTest& t) -> QWidget* {
             // The private folder starts empty, so "Bonnen/Thuis" is a change. The folders must
             // have loaded before one is set.
             t.server.route("GET", "/api/native/v1/mirabo/settings", [](const RecordedRequest&) {
                 return StandInReply::json(200, {{"folderZakelijk", "Bonnen"}, {"folderPrive", ""},
                                                 {"folderGemengd", ""}, {"rules", nlohmann::json::array()}});
             });
             auto* pane = static_cast<MiraboSettingsScreen*>(makeMiraboSettingsScreen(*t.context, nullptr));
             pane->show();
             EXPECT_TRUE(waitUntil([&] { return pane->model()->foldersLoaded(); }));
             t.pool.fill();
             pane->model()->setFolder(MiraboSettingsModel::Folder::prive, QStringLiteral("Bonnen/Thuis"));
             return pane;
         },
         true, {{"ok", true}}},
        {"inbox scan switched on, inbox settings pane closed", "PATCH", "/api/native/v1/org-settings",
         [](DurableTest& t) -> QWidget* {
             OrgSettingsRecord row;
             row.id = "settings-1";
             row.organizationId = "org-1";
             row.orgName = "Studio Noord";
             // Stored as off, so that switching it on differs from what the pane loaded.
             row.miraboScanEnabled = false;
             t.environment->database()->write([&](DatabaseConnection& db) { row.save(db); });
             auto* pane = static_cast<MiraboSettingsScreen*>(makeMiraboSettingsScreen(*t.context, nullptr));
             pane->show();
             EXPECT_TRUE(waitUntil([&] { return pane->model()->isLoaded(); }));
             t.pool.fill();
             pane->model()->setScanEnabled(true);
             return pane;
         },
         false, {{"id", "settings-1"}, {"organizationId", "org-1"}, {"miraboScanEnabled", true}}},
    };
}

// Walks the table with one signed-in environment. For each row the screen is deleted while its job
// is still queued, then the pool is freed, the request arrives and is held, and at last the reply
// is let through. The checks then look for the result, for a second request and for stalls of the
// main thread.
TEST_F(DurableTest, EveryActionFinishesOnceAfterItsScreenHasGone) {
    auto& env = signedIn();
    for (const auto& action : durableActions()) {
        SCOPED_TRACE(action.name);
        // Rows can share a route, so requests of an earlier row would otherwise count for this
        // one.
        server.clearRequests();
        // Reply and status are copied into the handler, which the server calls later and outside
        // this loop's scope.
        server.route(action.method, action.path, [reply = action.reply, status = action.status](const RecordedRequest&) {
            return StandInReply::json(status, reply);
        });
        // Held so that arrival and answer are two separate moments, each of which can be waited
        // for.
        server.hold(action.method, action.path);
        // The baseline for the sync check below: a pull answered before the step is no proof that
        // the result landed.
        const std::size_t pullsBefore = answered("GET", kPullRoute);
        // From here on the pool is expected to be full, and it stays full until the screen is
        // gone.
        QWidget* screen = action.start(*this);
        // Each action on its own: one that fails does not hide the others.
        const auto giveUp = [&] {
            pool.release();
            server.release(action.method, action.path);
            server.route(action.method, action.path, {});
        };
        // The two ways a start can fail: a fatal assertion in a helper, or an early return before
        // the fill. The screen is deleted here because the normal path, which would do it, is
        // skipped.
        if (HasFatalFailure() || !pool.isFull()) {
            ADD_FAILURE() << "the action's screen did not open, or the pool was not full";
            delete screen;
            giveUp();
            continue;
        }
        // The step's job waits behind the full pool: nothing was sent yet.
        EXPECT_EQ(server.count(action.method, action.path), 0u);
        EventLoopStallWatch watch;
        // Deleting the screen is timed too: a destructor that waited for its own job would stall
        // here, since with a full pool that job cannot run.
        watch.step([&] { delete screen; });
        // Not earlier, or the job could start while the screen still exists.
        pool.release();
        const bool sent = watch.waitUntil([&] { return server.count(action.method, action.path) == 1; });
        EXPECT_TRUE(sent) << "the request never reached the server";
        server.release(action.method, action.path);
        // If the request was never sent, waiting for its answer would just use up the time limit,
        // so that wait is skipped.
        if (!sent || !watch.waitUntil([&] { return answered(action.method, action.path) == 1; })) {
            ADD_FAILURE() << "no answer";
            giveUp();
            continue;
        }
        // The result lands: the environment syncs what the server now has, or tells the failure.
        if (action.syncsAfter) EXPECT_TRUE(watch.waitUntil([&] { return answered("GET", kPullRoute) > pullsBefore; }));
        // The notice is compared as a whole text; on a mismatch the one that was last reported is
        // printed.
        if (!action.notice.isEmpty())
            EXPECT_TRUE(watch.waitUntil([&] { return env.lastWorkNotice() == action.notice; }))
                << env.lastWorkNotice().toStdString();
        if (action.landed) EXPECT_TRUE(watch.waitUntil([&] { return action.landed(*this); }));
        // A repeated request would come after the first answer, so the loop keeps turning a little
        // before the count is checked again.
        watch.turnFor(std::chrono::milliseconds(300));
        EXPECT_EQ(server.count(action.method, action.path), 1u);
        EXPECT_LT(watch.longestStallMs(), EventLoopStallWatch::kLimitMs);
        // Takes the reply away again, so a later row with the same route has to bring its own.
        server.route(action.method, action.path, {});
    }
}

// The table checks that one request is sent; this one checks what it says. The window is gone
// before the save starts, so the text must have been taken out of the field in time.
TEST_F(DurableTest, TheTypedTextOfAClosedSettingsWindowIsWhatWasSent) {
    signedIn();
    server.route("PATCH", "/api/native/v1/org-settings", [](const RecordedRequest&) {
        return StandInReply::json(200, {{"id", "settings-1"}, {"organizationId", "org-1"}});
    });
    const auto actions = durableActions();
    // Takes the first PATCH row, which is the organisation name typed into the settings window. A
    // PATCH row placed before it in the table would change what is tested here.
    const auto action = *std::find_if(actions.begin(), actions.end(),
                                      [](const DurableAction& a) { return a.method == "PATCH"; });
    // start() leaves the pool full, so the window is deleted with the save still queued, and the
    // pool is released after that.
    delete action.start(*this);
    pool.release();
    ASSERT_TRUE(waitUntil([&] { return answered("PATCH", "/api/native/v1/org-settings") == 1; }));
    // The whole body is compared: the changed field is sent and the untouched ones are not.
    EXPECT_EQ(server.requests("PATCH", "/api/native/v1/org-settings").front().json(),
              nlohmann::json({{"orgName", "Studio Zuid"}}));
}

// Types into a settings field as the keyboard does: the text, then the edit signal.
void typeInto(ui::SettingsFieldRow* field, const QString& text) {
    field->lineEdit()->setText(text);
    // QLineEdit::setText() emits textChanged but not textEdited, so the signal that typing would
    // give is sent by hand.
    emit field->lineEdit()->textEdited(text);
}

// Three values meet here: the stored "Sanne", "Sanne A" in flight, and "Sanne B" typed while it
// waits. Two parallel saves could reach the server in either order and leave the older name, so B
// must wait for A's answer.
TEST_F(DurableTest, ASaveInFlightAsTheWindowClosesIsFollowedByTheNewestValueOneAtATime) {
    signedIn();
    const std::string path = "/api/native/v1/profile";
    // The handlers and the test share the profile and its mutex through shared pointers, as the
    // server calls them apart from this function. The lock covers each read and each update.
    auto profile = std::make_shared<nlohmann::json>(
        nlohmann::json{{"id", "u-1"}, {"name", "Sanne"}, {"email", "sanne@noord.example"}, {"createdAt", "t"}});
    auto mutex = std::make_shared<std::mutex>();
    server.route("GET", path, [profile, mutex](const RecordedRequest&) {
        std::lock_guard lock(*mutex);
        return StandInReply::json(200, *profile);
    });
    server.route("PATCH", path, [profile, mutex](const RecordedRequest& request) {
        std::lock_guard lock(*mutex);
        profile->update(request.json());
        return StandInReply::json(200, *profile);
    });
    auto* root = static_cast<SettingsRootView*>(makeSettingsRoot(*context, {}, "profiel", nullptr));
    root->show();
    auto* pane = dynamic_cast<ProfileSettingsScreen*>(root->detailRoot());
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(waitUntil([&] { return pane->model().values().loaded; }));
    // Held after the profile has loaded and before the first edit, so the first save is sure to be
    // in flight when the second value is typed.
    server.hold("PATCH", path);
    typeInto(pane->nameField(), QStringLiteral("Sanne A"));
    // Waits for A to reach the server; typing B sooner could replace A before it was ever sent.
    ASSERT_TRUE(waitUntil([&] { return server.count("PATCH", path) == 1; }));
    typeInto(pane->nameField(), QStringLiteral("Sanne B"));
    EventLoopStallWatch watch;
    watch.step([&] { delete root; });
    // One request at a time: the newest value waits for the one in flight.
    watch.turnFor(std::chrono::milliseconds(400));
    // Still one request after 400 ms, with the window already gone: B is kept but not sent.
    EXPECT_EQ(server.count("PATCH", path), 1u);
    server.release("PATCH", path);
    // Letting A go brings out B without any screen to ask for it, which makes two answers in all.
    ASSERT_TRUE(watch.waitUntil([&] { return answered("PATCH", path) == 2; }));
    const auto sent = server.requests("PATCH", path);
    EXPECT_EQ(sent.at(0).json(), nlohmann::json({{"name", "Sanne A"}}));
    EXPECT_EQ(sent.at(1).json(), nlohmann::json({{"name", "Sanne B"}}));
    // The last check reads the profile that the handlers write, hence the same lock.
    std::lock_guard lock(*mutex);
    EXPECT_EQ((*profile)["name"], "Sanne B");
    EXPECT_LT(watch.longestStallMs(), EventLoopStallWatch::kLimitMs);
}

// A folder typed into the Dropbox pane just before it goes: by Back, or with
// the window that holds it. Sent once, with no sanitizer report on the way.
TEST_F(DurableTest, AFolderTypedJustBeforeTheDropboxPaneGoesIsSavedOnce) {
    signedIn();
    const std::string path = "/api/native/v1/integrations";
    server.route("PATCH", path, [](const RecordedRequest&) { return StandInReply::json(200, {{"ok", true}}); });
    // Going back removes the pane while its window stays; closing the window takes both. The two
    // paths must each save the typed folder, and neither may save it twice.
    for (const bool back : {true, false}) {
        SCOPED_TRACE(back ? "Back" : "window closed");
        server.clearRequests();
        auto* window = new NavigationStack(new QWidget);
        window->resize(700, 900);
        window->show();
        DropboxSettingsScreen* pane = dropboxPane(true);
        window->push(pane, QStringLiteral("Dropbox"));
        // A different folder for each path, so a value left from the first round cannot pass for
        // the second.
        const QString folder = back ? QStringLiteral("Facturen/{jaar}/terug") : QStringLiteral("Facturen/{jaar}/dicht");
        // The wait for the save starts only after the pane has gone, so no pause between typing
        // and leaving gives an autosave time to go out first.
        typeInto(pane->templateField(), folder);
        EventLoopStallWatch watch;
        watch.step([&] {
            if (back) window->goBack();
            else delete window;
        });
        ASSERT_TRUE(watch.waitUntil([&] { return answered("PATCH", path) == 1; }));
        EXPECT_EQ(server.requests("PATCH", path).front().json()["dropboxFolderTemplate"], folder.toStdString())
            << server.requests("PATCH", path).front().body;
        watch.turnFor(std::chrono::milliseconds(300));
        EXPECT_EQ(server.count("PATCH", path), 1u);
        // In the other round the window was already deleted as the step itself.
        if (back) delete window;
    }
}

// The invoice page's text editor open as its window closes, or as the
// program quits (which closes every window first): the typed text is written
// once, and nothing is built into the window's tree while it goes.
TEST_F(CanvasScreenTest, AnOpenTextEditorIsWrittenOnceAsItsWindowClosesOrTheProgramQuits) {
    insertTemplate();
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "window closed");
        // Each round has its own invoice, so the text read back at the end cannot come from the
        // round before.
        const std::string id = quit ? "i-q" : "i-w";
        insertInvoice({id, "draft", "2025-06-10", "2025-07-10"});
        // Gives the invoice a project description, which the intro block shows and which the typed
        // text has to replace.
        exec("UPDATE draft_invoice SET project_description = 'Website' WHERE id = ?", {id});
        InvoiceRepository(database, clock).addLine(id, VatTreatment::nl21, "Ontwerp", LineMode::hoursRate, 100, 9500,
                                                   std::nullopt, std::nullopt, 0);
        auto* window = new QWidget;
        // release() gives up the smart pointer's ownership; setParent() on the next line passes it
        // to the window, which then deletes the screen.
        InvoiceCanvasScreen* screen = open(id).release();
        screen->setParent(window);
        window->resize(760, 960);
        screen->resize(760, 960);
        window->show();
        screen->show();
        // The block's place on the page is known once the layout is done, and the double click
        // below needs that place.
        ASSERT_TRUE(laidOut(*screen));
        const auto& blocks = screen->canvas()->document().pages[0].blocks;
        const auto intro = std::find_if(blocks.begin(), blocks.end(),
                                        [](const LaidOutBlock& b) { return b.type == BlockType::introBlock; });
        ASSERT_NE(intro, blocks.end());
        // The id is copied because opening the editor may lay the page out again, and a reference
        // into its blocks would not survive that.
        const std::string introId = intro->id;
        InteractionOverlay* overlay = screen->canvas()->pageView(0)->overlay();
        // Turns the block's place on the page into a point on the overlay at the current scale, so
        // the click lands in the middle of the block.
        const QPoint at = InteractionOverlay::blockRect(*intro, screen->canvas()->pageView(0)->scale()).center().toPoint();
        QTest::mouseDClick(overlay, Qt::LeftButton, {}, at);
        auto* editor = qobject_cast<InlineTextEditOverlay*>(overlay->editorFor(introId));
        ASSERT_NE(editor, nullptr);
        auto* line = qobject_cast<QLineEdit*>(editor->editor());
        ASSERT_NE(line, nullptr);
        // No Enter and no loss of focus follows, so the text exists in the open editor alone when
        // the window closes.
        line->setText(QStringLiteral("Nieuwe website, getypt"));
        const auto outbox = [&] { return *value<std::int64_t>("SELECT COUNT(*) FROM outbox_change"); };
        // Counted after the invoice and its line were written, so the difference at the end
        // belongs to the editor's text.
        const std::int64_t before = outbox();

        if (quit) QApplication::closeAllWindows();
        else window->close();
        delete window;
        // The write can still be running as session work after the window has gone; reading the
        // row before it ends would show the old text.
        sessionWork.waitAll();
        settle();
        EXPECT_EQ(value<std::string>("SELECT project_description FROM draft_invoice WHERE id = ?", {id}),
                  std::optional<std::string>("Nieuwe website, getypt"));
        // One more row than before: a second write on close, on deletion or on quit would make it
        // two.
        EXPECT_EQ(outbox(), before + 1);
    }
}

// No dialog or menu runs a loop of its own on an object its screen can
// delete: the pane that asked goes while the file dialog is open, and a list
// screen goes while its context menu is open. Each ends without a sanitizer
// report, and an answer for a pane that has gone reaches nobody.
TEST_F(DurableTest, AFileDialogAndAContextMenuOutliveTheScreenThatOpenedThem) {
    signedIn();
    auto window = std::make_unique<QWidget>();
    window->resize(800, 600);
    window->show();
    // QPointer turns null when the pane is deleted, so the test can wait for that moment without
    // holding a dangling pointer.
    QPointer<QWidget> pane = new QWidget(window.get());
    pane->show();
    bool answered = false;
    // Looks among the top-level widgets and then among all widgets, so the dialog is found
    // wherever it hangs. Rejecting it ends it without a choice.
    const auto closeOpenDialog = [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) dialog->reject();
        for (auto* dialog : QApplication::allWidgets())
            if (auto* file = qobject_cast<QFileDialog*>(dialog); file && file->isVisible()) file->reject();
    };
    // While the dialog is open the pane is rebuilt (deleted), then the dialog is closed.
    QTimer::singleShot(100, window.get(), [&] { delete pane.data(); });
    // Both timers are set before the dialog opens. The pane goes at 100 ms and the dialog at 250
    // ms, so there is a stretch in which the dialog is open and its asker is gone.
    QTimer::singleShot(250, window.get(), closeOpenDialog);
    ui::FileDialogs::system().openFile(pane, QStringLiteral("Logo kiezen"), {ui::allFilesFilter()},
                                       [&](const QString&) { answered = true; });
    EXPECT_TRUE(waitUntil([&] { return pane.isNull(); }));
    // Waits well past the 250 ms at which the dialog is closed, so an answer that came late would
    // still be seen.
    QTest::qWait(400);
    EXPECT_FALSE(answered);
    // A window that closes with its dialog open takes the dialog along.
    ui::FileDialogs::system().openFiles(window.get(), QStringLiteral("Bon importeren"), {}, [](const QStringList&) {});
    window.reset();
    QTest::qWait(100);

    // The list screens' own context menus ("Vernieuwen").
    QPointer<QWidget> accounts = makeBankAccountsScreen(BankEnvironment::fromContext(*context), navigator);
    accounts->resize(600, 400);
    accounts->show();
    QWidget* page = nullptr;
    // The page is recognised by having actions of its own, since those make up its context menu.
    // With several such children the last one found is used.
    for (QWidget* child : accounts->findChildren<QWidget*>())
        if (!child->actions().isEmpty()) page = child;
    ASSERT_NE(page, nullptr);
    // Set before the event is sent, so that the deletion happens with the menu open, also if
    // showing the menu were to keep control.
    QTimer::singleShot(100, [&] { delete accounts.data(); });
    QTimer::singleShot(250, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    QContextMenuEvent ask(QContextMenuEvent::Mouse, QPoint(10, 10), page->mapToGlobal(QPoint(10, 10)));
    // sendEvent() delivers at once, so a handler that ran a menu loop of its own would still be on
    // the stack when the screen is deleted.
    QApplication::sendEvent(page, &ask);
    EXPECT_TRUE(waitUntil([&] { return accounts.isNull(); }));
    QTest::qWait(400);
}

// Saving over a file that is there asks first, without a loop of its own:
// Qt's own question ran one under the file dialog, in a message box on the
// stack that went with the asker's window when that closed meanwhile. Here
// the window goes while the question is open (no sanitizer report, no
// answer, the file as it was); over a window that stays, "Vervangen" hands
// the file over and "Annuleren" an empty choice.
TEST_F(DurableTest, ASaveOverAFileThatIsThereAsksWithoutALoopOfItsOwn) {
    // No sign-in here: the file dialogs need a window and a path, not the environment.
    const auto existing = folder.path() / "factuur.pdf";
    std::filesystem::create_directories(existing.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before a dialog looks at the file.
    std::ofstream(existing) << "%PDF-1.4 eerder";
    const QString path = QString::fromStdString(existing.string());
    const auto openDialog = []() -> QFileDialog* {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) return dialog;
        return nullptr;
    };
    const auto contents = [&] {
        std::ifstream in(existing);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    int answers = 0;
    QString answer;
    // Opens the dialog, chooses the existing file and presses save. It returns with the question
    // still to be dealt with; the answer arrives later in the two variables above, which therefore
    // have to outlive the dialog.
    const auto save = [&](QWidget* asker, const std::function<void()>& meanwhile) {
        ui::FileDialogs::system().saveFile(asker, QStringLiteral("Opslaan als…"), path,
                                           {ui::nameFilter(QStringLiteral("PDF-bestanden"), {"pdf"})},
                                           [&](const QString& chosen) {
                                               ++answers;
                                               answer = chosen;
                                           });
        EXPECT_TRUE(waitUntil([&] { return openDialog() != nullptr; }));
        QFileDialog* dialog = openDialog();
        if (dialog == nullptr) return;
        dialog->selectFile(path);
        // Started before accept(), so it fires 50 ms later with the question open. Were accept()
        // to run a loop, the timer would fire inside it.
        if (meanwhile) QTimer::singleShot(50, meanwhile);
        // accept() is protected in QFileDialog; calling it by name through the meta-object reaches
        // it as the button would.
        QMetaObject::invokeMethod(dialog, "accept");  // the person presses "Opslaan"
    };

    auto window = std::make_unique<QWidget>();
    window->resize(800, 600);
    window->show();
    // The window is owned out here and reset from within the timer, so the asker goes while its
    // dialog and the question still exist.
    save(window.get(), [&] { window.reset(); });
    EXPECT_TRUE(waitUntil([&] { return window == nullptr; }));
    QTest::qWait(200);
    // With the asker gone the callback is not called at all, which differs from cancelling below,
    // where it is called with an empty path.
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(contents(), "%PDF-1.4 eerder");

    for (const auto& [button, expected] : {std::pair{QStringLiteral("Vervangen"), path},
                                           std::pair{QStringLiteral("Annuleren"), QString()}}) {
        auto stays = std::make_unique<QWidget>();
        stays->resize(800, 600);
        stays->show();
        // The counter is shared with the rounds before, so it starts again at zero for each
        // button.
        answers = 0;
        save(stays.get(), {});
        QMessageBox* question = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            // The question is looked up as a child of the asker's window, so it goes when that
            // window does.
            question = stays->findChild<QMessageBox*>(QStringLiteral("replaceFileQuestion"));
            return question != nullptr && question->isVisible();
        })) << button.toStdString();
        EXPECT_EQ(answers, 0) << "nothing is handed over while the question is open";
        // Without a question there is no button to press, and the waits below could not succeed.
        if (question == nullptr) continue;
        for (QAbstractButton* choice : question->buttons())
            if (choice->text() == button) choice->click();
        EXPECT_TRUE(waitUntil([&] { return answers == 1; })) << button.toStdString();
        // "Vervangen" gives back the chosen path, and "Annuleren" gives an empty string, so a
        // caller can tell that the request has ended.
        EXPECT_EQ(answer, expected) << button.toStdString();
    }
}

// Three files, of which the middle one is empty: the run has to go on without its screen and past
// the file it cannot send.
TEST_F(DurableTest, AnInboxUploadGoesOnAfterTheInboxIsLeftAndSkipsABadFileByName) {
    auto& env = signedIn();
    const std::string path = "/api/native/v1/mirabo/upload";
    server.route("POST", path, [](const RecordedRequest&) { return StandInReply::json(200, {{"ids", {"rc-u"}}}); });
    // The first upload is held, which freezes the run at file 1 of 3 while the inbox is closed and
    // opened again.
    server.hold("POST", path);
    const auto receipts = folder.path() / "bonnen";
    std::filesystem::create_directories(receipts);
    std::vector<std::filesystem::path> files;
    for (const char* name : {"eerste.pdf", "leeg.pdf", "derde.pdf"}) {
        files.push_back(receipts / name);
        std::ofstream out(files.back());
        // "leeg.pdf" is created but nothing is written to it, so it exists with a length of zero.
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
    // Two more files follow after the release, hence the longer limit.
    ASSERT_TRUE(watch.waitUntil([&] { return !model->isUploading(); }, std::chrono::seconds(30)));
    EXPECT_LT(watch.longestStallMs(), EventLoopStallWatch::kLimitMs);
    // Three files minus the empty one: that one is refused on this side and never reaches the
    // server.
    EXPECT_EQ(server.count("POST", path), 2u);
    EXPECT_TRUE(model->uploadStatus().message.contains(QStringLiteral("leeg.pdf is overgeslagen: Het bestand is leeg.")))
        << model->uploadStatus().message.toStdString();
    (void)env;
}

// "Synchroniseer" on the inbox: a run that was started is followed to its
// end after the inbox is left; back on the inbox the bar shows it, and no
// second run starts over it.
TEST_F(DurableTest, ACloudFolderRunGoesOnAfterTheInboxIsLeft) {
    signedIn();
    const std::string path = "/api/native/v1/mirabo/sync";
    // POST starts the run and gives the first figures; GET reports on it later. The run holds five
    // files: 3 done and 2 pending at first, 5 done and 0 pending at the end.
    const nlohmann::json started{{"pending", 2}, {"done", 3}, {"failed", 0}, {"permanent", 0}};
    const nlohmann::json ended{{"pending", 0}, {"done", 5}, {"failed", 0}, {"permanent", 0}};
    server.route("POST", path, [started](const RecordedRequest&) { return StandInReply::json(200, started); });
    server.route("GET", path, [ended](const RecordedRequest&) { return StandInReply::json(200, ended); });
    // Holding the start keeps the run active while the first inbox goes and the second one is
    // made.
    server.hold("POST", path);
    QWidget* inbox = makeMiraboScreen(*context, MiraboRepository::InboxFilter::alle, nullptr);
    inbox->findChild<MiraboScreenModel*>()->cloud().syncNow();
    ASSERT_TRUE(waitUntil([&] { return server.count("POST", path) == 1; }));
    EventLoopStallWatch watch;
    watch.step([&] { delete inbox; });

    std::unique_ptr<QWidget> again(makeMiraboScreen(*context, MiraboRepository::InboxFilter::alle, nullptr));
    auto* model = again->findChild<MiraboScreenModel*>();
    EXPECT_TRUE(model->cloud().isSyncing());
    EXPECT_EQ(model->statusBar().kind, CloudFolderSync::Bar::Case::loading);
    // Has to be ignored: a second POST would show up in the count at the end.
    model->cloud().syncNow();  // the button of the screen shown again: the run is already on
    server.release("POST", path);
    // The run ends when the polled figures have nothing pending, which takes at least one request
    // after the start.
    ASSERT_TRUE(watch.waitUntil([&] { return !model->cloud().isSyncing(); }, std::chrono::seconds(20)));
    EXPECT_EQ(model->cloud().bar().kind, CloudFolderSync::Bar::Case::success) << model->cloud().bar().message.toStdString();
    EXPECT_EQ(server.count("POST", path), 1u);
    EXPECT_LT(watch.longestStallMs(), EventLoopStallWatch::kLimitMs);
}

// A run of several receipts keeps what it has not sent on disk: a program
// killed midway names those files at the next start, once.
TEST(MiraboUploadJournal, AKilledRunNamesItsUnsentFilesOnceAtTheNextStart) {
    // The preferences stand for what stays on disk, so they outlive the first run and are handed
    // to the next.
    auto preferences = std::make_shared<InMemoryPreferences>();
    test::JoinedWork work;
    {
        // The upload never answers: the program "dies" with the first file in flight.
        MiraboUploadRun run([](std::string, std::string, std::string, std::string, MiraboUploadRun::UploadDone) {},
                            work, SystemClock::shared());
        // The journal is attached before files are added, so that the list is stored from the
        // first file on.
        run.keepJournal(preferences, MiraboUploadRun::kJournalKey);
        run.add({"/tmp/bonnen/a.pdf", "/tmp/bonnen/b.pdf", "/tmp/bonnen/c.pdf"});
        // Already written while the first file is in flight; a list saved at the end of the run
        // would be lost when the program is killed.
        ASSERT_TRUE(preferences->string(MiraboUploadRun::kJournalKey).has_value());
    }
    MiraboUploadRun next([](std::string, std::string, std::string, std::string, MiraboUploadRun::UploadDone) {}, work,
                         SystemClock::shared());
    next.keepJournal(preferences, MiraboUploadRun::kJournalKey);
    // The file in flight counts as unsent too, because no answer came for it. The names come
    // without their folders and in the order in which they were added.
    EXPECT_EQ(next.takeUnsentFromLastTime(), (QStringList{"a.pdf", "b.pdf", "c.pdf"}));
    // Taking the names also clears them, so the user is told once.
    EXPECT_TRUE(next.takeUnsentFromLastTime().isEmpty());
    // A run that ends leaves nothing behind.
    next.abandon();
    EXPECT_FALSE(preferences->string(MiraboUploadRun::kJournalKey).has_value());
}

// The first of three files is held at the server when the user signs out. The run has to stop
// there, and the user has to hear how many receipts were dropped.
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
    // The inbox is closed before the sign-out, so the message cannot come from that screen and has
    // to arrive as a notice.
    inbox.reset();
    bool signedOut = false;
    // Signing out starts while the upload is still held; the release comes after it, so the answer
    // finds a session that is ending.
    env.signOut([&] { signedOut = true; });
    server.release("POST", path);
    ASSERT_TRUE(waitUntil([&] { return signedOut; }));
    // All three count: the two that were waiting and the one whose answer had not come in.
    EXPECT_EQ(env.lastWorkNotice(), QStringLiteral("3 bonnen zijn niet verstuurd: de sessie is beëindigd."));
    QTest::qWait(300);
    EXPECT_EQ(server.count("POST", path), 1u);
    // The run is looked up through the context, as the screens do, and must have ended and not
    // just paused.
    EXPECT_FALSE(MiraboUploadRun::of(*context)->isRunning());
}

// Quit while a team member's change is held by the server: it is the
// session's work like every change a user asks for, so quit gives it its
// while and names it when it has not landed.
TEST_F(DurableTest, QuitNamesAHeldTeamChange) {
    auto& env = signedIn();
    const std::string path = "/api/native/v1/members/user-colleague";
    // No reply is routed, as the test needs the request to hang and not to succeed.
    server.hold("PATCH", path);
    TeamMembersModel team(TeamEnvironment::fromContext(*context));
    NativeTeamMember member;
    member.userId = "user-colleague";
    member.role = "member";
    team.changeRole(member, "admin");
    ASSERT_TRUE(server.waitForRequests("PATCH", path, 1));
    // The server holds the change for longer than the 300 ms given, so it is returned as the one
    // change that has not landed.
    EXPECT_EQ(env.finishUserChanges(std::chrono::milliseconds(300)), 1u);
    server.release("PATCH", path);
    // The cancelled or answered call must have left the session's work before the fixture is taken
    // down.
    ASSERT_TRUE(waitUntil([&] { return env.sessionWork().runningChangeCount() == 0; }));
}

// Quit: a change still on its way gets a short while to land; what is left
// after the bound is counted (and named in the log) before it is cancelled.
TEST_F(DurableTest, QuitLetsRunningChangesLandWithinABoundAndCountsTheRest) {
    auto& env = signedIn();
    // Read on a worker and set on the main thread, hence atomic; shared because a job can outlast
    // the function that started it.
    auto open = std::make_shared<std::atomic<bool>>(false);
    // Declared outside the lambda, so it lives on while the jobs started by change() are running.
    BackgroundWork own;
    // A change the user asked for, held until `open`; the session's own
    // long-lived tasks run beside it and are not waited for.
    const auto change = [&] {
        runSessionApiCall(
            &env.sessionWork(), own, nullptr, env.apiClient(),
            [open](const SyncAPIClient&, std::stop_token stop) {
                // The job also ends when a stop is requested, so the cancellation at the end of
                // the bound can finish it even though open is still false.
                while (!open->load() && !stop.stop_requested())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return true;
            },
            [](std::optional<bool>, std::exception_ptr) {}, [](std::optional<bool>, std::exception_ptr) {});
    };
    change();
    // The timer belongs to this thread, so it can fire only if finishUserChanges() keeps the event
    // loop turning while it waits. The change then lands after about 200 ms, far within the bound.
    QTimer::singleShot(200, [open] { open->store(true); });
    EXPECT_EQ(env.finishUserChanges(std::chrono::seconds(20)), 0u);

    // Closed again before the second change starts, or that one would end at once and leave
    // nothing to count.
    open->store(false);
    change();
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(env.finishUserChanges(std::chrono::milliseconds(300)), 1u);
    // The bound was 300 ms; the margin is wide for slow machines, yet far below a wait that has no
    // end.
    EXPECT_LT(waited.elapsed(), 5000);
    EXPECT_EQ(AppEnvironment::unsentChangesText(1), QStringLiteral("De server heeft 1 wijziging nog niet bevestigd."));
    EXPECT_EQ(AppEnvironment::unsentChangesText(3), QStringLiteral("De server heeft 3 wijzigingen nog niet bevestigd."));
    open->store(true);
    ASSERT_TRUE(waitUntil([&] { return env.sessionWork().runningChangeCount() == 0; }));
}

TEST_F(DurableTest, ADeletedOrganisationSignsOutWhateverPaneIsShownByThen) {
    auto& env = signedIn();
    const std::string path = "/api/native/v1/org/delete";
    server.route("POST", path, [](const RecordedRequest&) { return StandInReply::json(200, nlohmann::json::object()); });
    server.hold("POST", path);
    // A local draft, so that the end of the test can show that the organisation's data has gone
    // from the device.
    const std::string draftId = env.invoices()->createDraft("org-1", std::nullopt).id;
    ScreenRegistry registry;
    registerDataPrivacyPanes(registry);
    // The pane is made through the registry, by its key, as the settings window would get it.
    auto* pane = static_cast<AvgPrivacyScreen*>(registry.settingsPanes.at("avg")(*context, nullptr));
    pane->model().setOrgName(QStringLiteral("Studio Noord"));
    // The confirmation repeats the organisation's name exactly, as the user has to type it before
    // deleting.
    pane->model().setConfirmName(QStringLiteral("Studio Noord"));
    pane->model().deleteAccount();
    ASSERT_TRUE(waitUntil([&] { return server.count("POST", path) == 1; }));
    EventLoopStallWatch watch;
    // The sign-out follows from the server's answer, which arrives after the pane that asked has
    // gone; tied to the pane, it would not happen.
    watch.step([&] { delete pane; });  // another pane is shown now
    server.release("POST", path);
    ASSERT_TRUE(watch.waitUntil([&] { return env.sessionState() == AppEnvironment::SessionState::signedOut; }));
    EXPECT_LT(watch.longestStallMs(), EventLoopStallWatch::kLimitMs);
    const auto invoices = env.invoices();
    // After a sign-out there may be no invoice repository at all, or one in which the draft is
    // missing; both count as gone.
    EXPECT_FALSE(invoices && invoices->fetchInvoice(draftId).has_value());
    EXPECT_EQ(server.count("POST", path), 1u);
}

TEST_F(DurableTest, AFailureAfterTheSheetHasGoneBecomesANotice) {
    auto& env = signedIn();
    const std::string path = "/api/native/v1/invoices/inv-d2/payments";
    server.route("POST", path, [](const RecordedRequest&) { return StandInReply::json(500, {{"error", "kapot"}}); });
    server.hold("POST", path);
    auto* window = new QWidget;
    auto* sheet = makeRegisterPaymentSheet(InvoicesEnvironment::fromContext(*context), "inv-d2", 10000, {}, window);
    sheet->show();
    sheet->setAmountText(QStringLiteral("10"));
    // Here the pool is free, so the request is already at the server when the window closes. The
    // table covers the other moment, with the job still queued.
    sheet->registerPayment();
    ASSERT_TRUE(waitUntil([&] { return server.count("POST", path) == 1; }));
    delete window;
    server.release("POST", path);
    // The sheet can no longer show its error, so the text it would have shown is expected as a
    // notice.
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
    auto* sheet = makeRegisterPaymentSheet(InvoicesEnvironment::fromContext(*context), "inv-d3", 10000, {}, window);
    sheet->show();
    sheet->setAmountText(QStringLiteral("10"));
    sheet->registerPayment();
    ASSERT_TRUE(waitUntil([&] { return server.count("POST", path) == 1; }));
    delete window;
    bool signedOut = false;
    EventLoopStallWatch watch;
    // The call to signOut() itself is timed: it has to return at once and report through its
    // callback, although a request is still held.
    watch.step([&] { env.signOut([&] { signedOut = true; }); });
    // The sign-out cancels the call and waits for it on a worker, not on the main thread.
    server.release("POST", path);
    ASSERT_TRUE(watch.waitUntil([&] { return signedOut; }));
    EXPECT_LT(watch.longestStallMs(), EventLoopStallWatch::kLimitMs);
    EXPECT_EQ(env.sessionState(), AppEnvironment::SessionState::signedOut);
    // Nothing of the organisation is left on the device.
    const auto invoices = env.invoices();
    EXPECT_FALSE(invoices && invoices->fetchInvoice(draftId).has_value());
    // Cancelling the payment must not lead to a second attempt, as the server did receive the
    // first.
    EXPECT_EQ(server.count("POST", path), 1u);
}

// Follows one deletion through an open sidebar, the database and a late write. After it, nothing
// may bring the draft back, neither on screen nor on the server.
TEST_F(DurableTest, ADeletedDraftIsGoneForEveryWindowAndWrite) {
    auto& env = signedIn();
    auto invoices = *env.invoices();
    const auto draft = invoices.createDraft("org-1", std::nullopt);
    // The draft's settings sidebar, open in its own window.
    QWidget window;
    QWidget* placed = nullptr;
    // The host calls back with a new sidebar, or with null when there is none to show. The
    // previous one is deleted first, so placed always points at the current sidebar or at nothing.
    auto* host = new InvoiceSidebarHost(
        InvoicesEnvironment::fromContext(*context), draft.id, [&](QWidget* sidebar) {
            delete placed;
            placed = sidebar;
            if (sidebar) sidebar->setParent(&window);
        },
        {}, qtTimerFactory(), &window);
    // Shows the settings sidebar while the draft exists, so that its removal below is a real
    // change.
    host->follow(detailOf(env, draft.id));
    ASSERT_EQ(host->kind(), InvoiceSidebarHost::Kind::settings);

    // Deleted from the list in the other window, and everything pushed.
    invoices.deleteDraft(draft);
    // Both conditions are needed: an empty outbox alone does not show that a push was answered.
    // Afterwards the requests are cleared, so that any push seen later comes from the late edit.
    ASSERT_TRUE(waitUntil([&] { return env.pendingChangeCount() == 0 && answered("POST", kPushRoute) > 0; }));
    server.clearRequests();

    const auto detail = detailOf(env, draft.id);
    EXPECT_FALSE(detail.has_value());
    // Following an empty detail is how the host learns that the invoice has gone; it must then
    // take its sidebar away through the callback.
    host->follow(detail);
    EXPECT_EQ(host->kind(), InvoiceSidebarHost::Kind::none);
    EXPECT_EQ(placed, nullptr);

    // A late edit of the header is refused and queues nothing.
    DraftInvoiceRecord edited = draft;
    edited.referenceNumber = "REF-9";
    // Throwing tells the caller that the row has gone; an update that silently matched no row
    // could still have queued a change for it.
    EXPECT_THROW(invoices.updateDraftHeader(edited, {"referenceNumber"}), RecordGoneError);
    invoices.keepLocalChanges(draft.id);
    // A write pushes by itself after a delay of kPushAfterWrite. Waiting twice that long means a
    // push that was wrongly planned would have gone out.
    QTest::qWait(2 * static_cast<int>(AppEnvironment::kPushAfterWrite.count()));
    EXPECT_EQ(env.pendingChangeCount(), 0);
    EXPECT_EQ(server.count("POST", kPushRoute), 0u);
}

TEST_F(DurableTest, ACustomerEditPushesByItself) {
    auto& env = signedIn();
    auto customers = *env.customers();
    // Pushes from signing in are dropped, so the first one found below belongs to the new
    // customer.
    server.clearRequests();
    CustomerRecord fresh;
    fresh.organizationId = "org-1";
    fresh.companyName = "Bakkerij Zuid";
    auto customer = customers.createCustomer(fresh);
    // No screen asks for a sync: the write itself does.
    ASSERT_TRUE(waitUntil([&] { return answered("POST", kPushRoute) >= 1; }));
    EXPECT_NE(server.requests("POST", kPushRoute).front().body.find("Bakkerij Zuid"), std::string::npos);
    // The first change has to be off the list before the second is made, or its push could be
    // taken for the one that carries the city.
    ASSERT_TRUE(waitUntil([&] { return env.pendingChangeCount() == 0; }));

    server.clearRequests();
    customer.city = "Utrecht";
    // The second argument names the fields that changed.
    customers.updateCustomer(customer, {"city"});
    ASSERT_TRUE(waitUntil([&] { return answered("POST", kPushRoute) >= 1; }));
    EXPECT_NE(server.requests("POST", kPushRoute).front().body.find("Utrecht"), std::string::npos);
}

TEST_F(DurableTest, TheChipCountsChangesThatWait) {
    auto& env = signedIn();
    std::unique_ptr<ui::SyncChip> chip(shell::syncChip(env));
    // The counts below start from a settled state, in which no change is waiting.
    ASSERT_TRUE(waitUntil([&] { return env.syncStatus().kind() == SyncDisplayStatus::Case::synced; }));
    server.clearRequests();
    // Holding the push keeps the draft waiting long enough to look at the chip.
    server.hold("POST", kPushRoute);
    (void)env.invoices()->createDraft("org-1", std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return server.count("POST", kPushRoute) == 1; }));
    // A change that has been sent but not answered still counts as waiting, because it can yet
    // fail.
    EXPECT_EQ(env.pendingChangeCount(), 1);
    EXPECT_TRUE(chip->status().title.contains(QStringLiteral("1 wijziging wacht")))
        << chip->status().title.toStdString();
    chip->resize(chip->sizeHint());
    ui::test::ScreenTest::grab(*chip, "sync-chip-pending");
    // Signing out now drops that change: the question says so.
    std::unique_ptr<QMessageBox> question(shell::openSignOutConfirmation(nullptr, {}, env.pendingChangeCount()));
    // The unique_ptr owns the box, so it must not delete itself on closing as well.
    question->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(question->informativeText(), QStringLiteral("1 wijziging is nog niet naar de server verstuurd."));
    question.reset();
    server.release("POST", kPushRoute);
    ASSERT_TRUE(waitUntil([&] { return env.pendingChangeCount() == 0; }));
    // The title follows the count back down once the answer is in, without the chip being made
    // again.
    EXPECT_FALSE(chip->status().title.contains(QStringLiteral("wacht"))) << chip->status().title.toStdString();
}

TEST(SyncChipTitle, CountsWaitingChangesInEveryState) {
    EXPECT_EQ(SyncDisplayStatus::synced().titleWithPending(0), "Gesynchroniseerd");
    // One takes the singular noun and verb, and more than one the plural. In the synced state the
    // count replaces the title, as a waiting change contradicts "Gesynchroniseerd".
    EXPECT_EQ(SyncDisplayStatus::synced().titleWithPending(1), "1 wijziging wacht");
    EXPECT_EQ(SyncDisplayStatus::synced().titleWithPending(3), "3 wijzigingen wachten");
    // Offline counts what waits now, not what waited at the end of the last pass.
    EXPECT_EQ(SyncDisplayStatus::offline(0).titleWithPending(2), "Offline — 2 wijzigingen wachten");
    EXPECT_EQ(SyncDisplayStatus::failed("x", TimePoint{}).titleWithPending(1),
              "Synchronisatie mislukt — 1 wijziging wacht");
    EXPECT_EQ(SyncDisplayStatus::syncing().titleWithPending(2), "Synchroniseren… — 2 wijzigingen wachten");
    // A conflict needs the user's attention, so its title stays as it is and leaves the waiting
    // changes out.
    EXPECT_EQ(SyncDisplayStatus::conflicts(1).titleWithPending(2), "1 conflict vereist aandacht");
}

}  // namespace
}  // namespace brevanto::testing
