/*
 * Gives send-sheet tests a signed-in API client, a seeded database and a sheet ready to act on.
 * SetUp saves tokens in the store before the client is built over it, then opens the database and
 * registers the server's replies. A test seeds its rows, calls open(), which wires model and sheet
 * to services(), and then works the widgets or calls submitAndWait(). The sheet, its model and the
 * fixture share the flags, counters and clock through pointers and lambdas, so the sheet has to go
 * before the fixture does. TearDown sees to that.
 */
#pragma once
// The send sheet against real parts: a migrated database file seeded with the
// organisation's settings and templates, the stand-in server on loopback with
// the invoice e-mail routes, and scripted file dialogs. The sync request and
// the offline flag are the two seams the sheet is given.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "APIClient/CurlHTTPTransport.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TokenStore.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Screens/Invoices/SendInvoiceModel.hpp"
#include "Screens/Invoices/SendInvoiceSheet.hpp"
#include "Support/Calendar.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/support/ScreenTest.hpp"
#include "UI/support/ScriptedFileDialogs.hpp"
#include "support/StandInServer.hpp"
#include "support/Waiting.hpp"

namespace brevanto::testing {

inline constexpr const char* kDevice = "3b9e1f0c-2d4a-4c7e-9f10-5a6b7c8d9e01";
// The id in this path is the one open() hands to the model and invoiceRecord() carries. SetUp
// appends the action to it, as in "/api/native/v1/invoices/inv-1/send".
inline const std::string kInvoicePath = "/api/native/v1/invoices/inv-1";
inline const std::string kAliasesPath = "/api/native/v1/email/gmail-aliases";
inline const std::string kUploadPath = "/api/native/v1/invoices/attachments";

// Counts hour and minute as time elapsed since the start of that Amsterdam day: (2027, 1, 15, 9)
// is nine hours after midnight, which in winter is 08:00 UTC.
inline TimePoint amsterdamTime(int year, unsigned month, unsigned day, int hour, int minute = 0) {
    return startOfAmsterdamDay(CalendarDay{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}}) +
           std::chrono::hours(hour) + std::chrono::minutes(minute);
}

class SendSheetTest : public ui::test::ScreenTest {
protected:
    StandInServer server;
    std::shared_ptr<InMemoryTokenStore> store = std::make_shared<InMemoryTokenStore>();
    std::shared_ptr<SyncAPIClient> apiClient;
    // Declared before the database, so that on destruction the database closes its file before the
    // directory is removed.
    QTemporaryDir folder;
    // Empty until SetUp, because the path comes from the temporary folder. exec() and the org
    // source dereference it without a check, so neither may run earlier.
    std::optional<AppDatabase> database;
    // Read through a lambda at the moment the sheet asks, so a test may switch it while the sheet
    // is open.
    bool offline = false;
    int syncRequests = 0;
    // Has to stay above the clock, which is initialised from it. The date lies well after the due
    // date of invoiceRecord(), 30 April 2025.
    TimePoint now = amsterdamTime(2027, 1, 15, 9);
    ManualClock clock{now};
    test::ScriptedFileDialogs dialogs;
    std::unique_ptr<SendInvoiceSheet> sheet;

    void SetUp() override {
        ScreenTest::SetUp();
        // The tokens belong to the same device id that the client is built with below.
        const auto tokens = server.issueTokens("org-1", kDevice);
        store->save(TokenPair{tokens.accessToken, tokens.refreshToken, tokens.expiresIn});
        apiClient = std::make_shared<SyncAPIClient>(server.baseURL(), store, kDevice,
                                                    std::make_shared<CurlHTTPTransport>());
        database.emplace(AppDatabase::openOnDisk(folder.filePath(QStringLiteral("brevanto.sqlite")).toStdString()));
        // The plain answer: no Gmail account and no aliases. open() waits for the aliases to
        // settle, so this route needs a reply even in tests that ignore the sender. A test can
        // register its own.
        server.route("GET", kAliasesPath,
                     [](const RecordedRequest&) { return StandInReply::json(200, {{"isGmail", false}, {"aliases", nlohmann::json::array()}}); });
        // Captured by value below, since the handlers run long after this local has gone.
        const nlohmann::json sent{{"id", "inv-1"}, {"status", "sent"}, {"totalCents", 121000}};
        for (const char* action : {"/send", "/resend"})
            server.route("POST", kInvoicePath + action, [sent](const RecordedRequest&) { return StandInReply::json(200, sent); });
        server.route("POST", kInvoicePath + "/schedule", [](const RecordedRequest&) {
            return StandInReply::json(200, {{"id", "inv-1"}, {"status", "scheduled"}});
        });
        // Echoes the level from the request, so the answer follows what the sheet sent; a body
        // without a level gets an empty string.
        server.route("POST", kInvoicePath + "/reminders", [](const RecordedRequest& r) {
            return StandInReply::json(200, {{"id", "inv-1"}, {"level", r.json().value("level", "")}, {"reminderId", "rem-1"}});
        });
        // Each uploaded file comes back with a key of its name and its size.
        server.route("POST", kUploadPath, [](const RecordedRequest& r) {
            // Starts as an array so that a request without files answers [] and not null. A part
            // "a.pdf" of 3 bytes becomes key "key-a.pdf" with size 3.
            nlohmann::json list = nlohmann::json::array();
            for (const auto& part : r.formParts)
                list.push_back({{"key", "key-" + part.filename}, {"filename", part.filename},
                                {"contentType", part.contentType}, {"size", part.content.size()}});
            return StandInReply::json(200, {{"attachments", list}});
        });
    }

    void TearDown() override {
        // The sheet goes while the server, database, dialogs and clock it points at still exist;
        // settling afterwards lets leftover events run before those members are destroyed.
        sheet.reset();
        settle();
    }

    void exec(const std::string& sql, const StatementArguments& arguments = {}) {
        database->write([&](DatabaseConnection& db) { return db.execute(sql, arguments); });
    }
    // Without an argument the default language is stored as NULL, which is a different case from
    // an organisation that chose Dutch.
    void seedOrg(std::optional<std::string> defaultLanguage = std::nullopt) {
        exec("INSERT INTO org_settings (id, organization_id, org_name, iban, bic, payment_terms_days, default_language) "
             "VALUES ('s-1', 'org-1', 'Studio Noord', 'NL91ABNA0417164300', 'ABNANL2A', 14, ?)",
             {defaultLanguage});
    }
    // An absent type or language is stored as NULL. The flag is bound as an integer, 0 or 1.
    void seedTemplate(const std::string& id, const std::string& name, std::optional<std::string> type,
                      std::optional<std::string> language, const std::string& subject, const std::string& body,
                      bool isDefault = false) {
        exec("INSERT INTO email_template (id, organization_id, name, type, language, subject, body, is_default, "
             "created_at, updated_at) VALUES (?, 'org-1', ?, ?, ?, ?, ?, ?, '2025-01-01T00:00:00Z', "
             "'2025-01-01T00:00:00Z')",
             {id, name, type, language, subject, body, static_cast<std::int64_t>(isDefault)});
    }
    // Two invoice templates in Dutch and English, and one for credit notes.
    void seedTemplates() {
        // The body spells one placeholder with single braces and the others with double, so a
        // message composed from this template meets both spellings.
        seedTemplate("t-nl", "Factuur NL", "invoice", "nl", "Factuur {{factuurnummer}} van {{org_naam}}",
                     "Beste {{klant_naam}},\n\nIn de bijlage factuur {factuurnummer} van {{bedrag}}, te betalen voor "
                     "{{vervaldatum}}.\n\n{{betaal_factuur}}\n\nGroet,\n{{org_naam}}");
        seedTemplate("t-en", "Invoice EN", "invoice", "en", "Invoice {{factuurnummer}}", "Dear {{klant_naam}}", true);
        // A second Dutch invoice template that is not the default either, so type and language
        // together do not single out one row.
        seedTemplate("t-kort", "Kort", "invoice", "nl", "Kort: {{factuurnummer}}", "Kort bericht");
        seedTemplate("t-credit", "Creditnota", "credit_note", "nl", "Creditnota {{factuurnummer}}", "Hierbij de creditnota.");
        seedTemplate("t-r2", "Tweede herinnering", "reminder_2", "nl", "2e herinnering {{factuurnummer}}",
                     "Wij missen nog {{bedrag}}.");
    }

    static DraftInvoiceRecord invoiceRecord() {
        DraftInvoiceRecord invoice;
        invoice.id = "inv-1";
        invoice.invoiceNumber = "2025-0007";
        invoice.status = "finalized";
        invoice.issueDate = "2025-04-01";
        invoice.dueDate = "2025-04-30";
        invoice.vatTreatment = "nl_21";
        // In cents, VAT included: 100000 net plus 21% (21000) makes 121000, or 1210 euros.
        invoice.totalCents = 121000;
        return invoice;
    }
    static CustomerRecord customerRecord() {
        CustomerRecord customer;
        customer.id = "c-1";
        // The angle brackets would read as a tag if the name went into HTML unescaped.
        customer.companyName = "Bakkerij <Noord>";
        customer.billingEmail = "boekhouding@bakkerij.nl";
        return customer;
    }

    // Call it after SetUp: the client is captured as it is at that moment, while the database,
    // flag and counter are reached through the fixture on use. The result must not outlive the
    // fixture.
    InvoicesEnvironment services() {
        InvoicesEnvironment s;
        s.client = [client = apiClient] { return client; };
        s.org = [this]() -> std::optional<OrgRepository> { return OrgRepository(*database); };
        s.isOffline = [this] { return offline; };
        s.syncNow = [this] { ++syncRequests; };
        s.clock = &clock;
        return s;
    }

    // Opens the sheet and waits until the message is composed.
    SendInvoiceSheet& open(email::SendMode mode, std::optional<DraftInvoiceRecord> invoice = invoiceRecord(),
                           std::optional<CustomerRecord> customer = customerRecord()) {
        // The id is passed separately from the record, so the model still knows its invoice when a
        // test gives nullopt for the invoice.
        auto* model = new SendInvoiceModel(services(), "inv-1", std::move(invoice), std::move(customer),
                                           std::move(mode));
        // A second open() replaces the sheet, and references from the first call then dangle.
        sheet = std::make_unique<SendInvoiceSheet>(model, &dialogs);
        sheet->resize(680, 880);
        sheet->show();
        // An EXPECT, because a fatal assertion cannot be used in a function that returns a value.
        EXPECT_TRUE(waitUntil([&] { return sheet->model()->isPrepared() && sheet->model()->aliasesSettled(); }));
        settle();
        return *sheet;
    }
    SendInvoiceModel& model() { return *sheet->model(); }

    // Presses the confirm button and waits for the outcome or the failure.
    void submitAndWait() {
        ASSERT_TRUE(sheet->submitButton()->isEnabled());
        sheet->submitButton()->click();
        // Sending must have begun before click() returns. Otherwise the wait below would find "not
        // sending" at once and pass without an outcome.
        ASSERT_TRUE(model().isSending());
        ASSERT_TRUE(waitUntil([&] { return !model().isSending(); }));
        settle();
    }

    // A file of `bytes` bytes in the temporary folder (sparse when large).
    QString makeFile(const QString& name, qint64 bytes, char fill = 'x') {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Up to and including 1048576 bytes the content is really written with the fill character;
        // one byte more and the file is just given its length, so the fill is not used.
        if (bytes <= 1 << 20) file.write(QByteArray(bytes, fill));
        else file.resize(bytes);
        return path;
    }

};

}  // namespace brevanto::testing
