// The payment sheet against the stand-in server: the amount as typed in Dutch
// notation, the balance, the body sent (its day an Amsterdam day whatever the
// machine's zone), sync-now after success, failures and offline.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

#include "APIClient/CurlHTTPTransport.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TokenStore.hpp"
#include "Screens/Invoices/RegisterPaymentSheet.hpp"
#include "UI/AmountText.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/support/ScreenTest.hpp"
#include "support/StandInServer.hpp"
#include "support/Waiting.hpp"

namespace brevanto::testing {
namespace {

// The same id goes to the server's issueTokens and to the client in SetUp, so the tokens belong to
// the device the client works as.
constexpr const char* kPaymentDevice = "8a2f4c6e-0b1d-4e3f-9a5c-7d9e1f3a5b7c";
constexpr const char* kPaymentsPath = "/api/native/v1/invoices/inv-3/payments";
namespace Colors = ui::BrevantoTokens::Colors;

// Only the amount is filled in, because the balance tests add up nothing but cents; the other
// fields keep their defaults.
InvoicePaymentRecord paid(std::int64_t cents) {
    InvoicePaymentRecord record;
    record.amountCents = cents;
    return record;
}

// Each test gets its own server, token store and client from SetUp, then calls open() to build the
// sheet. The sheet is declared last and reset in TearDown, so it goes before the client, clock and
// counter it was given.
class PaymentSheetTest : public ui::test::ScreenTest {
protected:
    StandInServer server;
    std::shared_ptr<InMemoryTokenStore> store = std::make_shared<InMemoryTokenStore>();
    std::shared_ptr<SyncAPIClient> client;
    // 8 March 2026, 23:30 UTC: already the 9th in Amsterdam, still the 8th in London.
    ManualClock clock{std::chrono::sys_days{std::chrono::year{2026} / 3 / 8} + std::chrono::hours(23) +
                      std::chrono::minutes(30)};
    // Counts the calls of the sheet's second callback: 1 after a registered payment, 0 as long as
    // attempts have failed.
    int syncs = 0;
    std::unique_ptr<RegisterPaymentSheet> sheet;

    void SetUp() override {
        ScreenTest::SetUp();
        const auto tokens = server.issueTokens("org-1", kPaymentDevice);
        store->save(TokenPair{tokens.accessToken, tokens.refreshToken, tokens.expiresIn});
        client = std::make_shared<SyncAPIClient>(server.baseURL(), store, kPaymentDevice, std::make_shared<CurlHTTPTransport>());
        // This is the standing reply for a payment. Replies queued with enqueue are used up first,
        // which is how single tests bring in a failure without replacing the route.
        server.route("POST", kPaymentsPath, [](const RecordedRequest&) {
            return StandInReply::json(200, {{"id", "inv-3"}, {"status", "paid"}, {"totalCents", 10000}});
        });
    }
    void TearDown() override { sheet.reset(); }

    RegisterPaymentSheet& open(std::int64_t total = 10000, std::vector<InvoicePaymentRecord> payments = {}) {
        // The new sheet is built before the assignment destroys the old one, so tests that open a
        // second sheet call sheet.reset() first. The client is captured as a shared_ptr copy,
        // while the counter is reached through the fixture, which must therefore outlive the
        // sheet.
        sheet = std::make_unique<RegisterPaymentSheet>([c = client] { return c; }, [this] { ++syncs; }, "inv-3", total,
                                                       std::move(payments), clock);
        sheet->show();
        settle();
        return *sheet;
    }
    // Finds the label by its object name. findChild returns null for an unknown name and the
    // callers use the result at once, so renaming "outstandingAmount" or "totalAmount" in the
    // sheet means changing the tests too.
    ui::AmountText* amount(const char* name) const { return sheet->findChild<ui::AmountText*>(QString::fromLatin1(name)); }
};

TEST(PaymentAmount, DutchNotationInCents) {
    const std::vector<std::pair<const char*, std::optional<std::int64_t>>> cases = {
        {"1.234,56", 123456}, {"12,5", 1250},        {"€ 50", 5000},          {"1.5", 150},
        {" 7,25\t", 725},     {"0,005", 1},          {"0", std::nullopt},     {"-5", std::nullopt},
        {"abc", std::nullopt}, {"1,2,3", std::nullopt}, {"1 234,56", 123456}, {"", std::nullopt},
        {"€", std::nullopt},   {"\n5", std::nullopt},  {"inf", std::nullopt},   {"nan", std::nullopt},
        {"1e300", std::nullopt}, {"0x10", std::nullopt}, {"92233720368547758,07", std::nullopt},
        {"1e3", std::nullopt}, {",50", 50}, {"1.500", 150000}, {"999.999.999,99", 99999999999},
        {"1.000.000.000", std::nullopt},
    };
    // The euro sign takes three bytes in UTF-8, so the text has to be read with fromUtf8 to reach
    // the parser as one character.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(RegisterPaymentSheet::parsedAmountCents(QString::fromUtf8(text)), expected) << text;
}

TEST_F(PaymentSheetTest, TheBalanceFollowsTotalAndPayments) {
    // 2500 + 7500 covers the total of 10000, so 0 is outstanding and the amount has the ordinary
    // text colour; below, 10000 - 2500 leaves 7500 in the danger colour.
    open(10000, {paid(2500), paid(7500)});
    EXPECT_EQ(sheet->paidCents(), 10000);
    EXPECT_EQ(amount("outstandingAmount")->text(), ui::AmountText::text(0, ui::AmountText::Sign::none));
    EXPECT_EQ(amount("outstandingAmount")->textColor(), Colors::fg.color());
    sheet.reset();
    open(10000, {paid(2500)});
    EXPECT_EQ(amount("outstandingAmount")->text(), ui::AmountText::text(7500, ui::AmountText::Sign::none));
    EXPECT_EQ(amount("outstandingAmount")->textColor(), Colors::dangerFg.color());
    sheet.reset();
    // An invoice of zero without payments still shows a formatted zero, not an empty label.
    open(0, {});
    EXPECT_EQ(amount("totalAmount")->text(), ui::AmountText::text(0, ui::AmountText::Sign::none));
}

TEST_F(PaymentSheetTest, RegistersTheAmountOnTheAmsterdamDayAndSyncs) {
    // The machine is in London: its day is still the 8th.
    const char* previous = std::getenv("TZ");
    // The pointer from getenv may no longer be valid after setenv, so the value is copied first;
    // later the pointer is only tested for null.
    const std::string saved = previous ? previous : "";
    setenv("TZ", "Europe/London", 1);
    // The C library takes over a changed TZ for local time when tzset is called.
    tzset();
    open();
    EXPECT_FALSE(sheet->registerButton()->isEnabled());
    sheet->amountField()->lineEdit()->setText(QString());
    // Typing key by key sends the text through the line edit as a person would, so the button has
    // to become enabled from the edits themselves.
    QTest::keyClicks(sheet->amountField()->lineEdit(), QStringLiteral("1.234,56"));
    EXPECT_EQ(sheet->amountText(), QStringLiteral("1.234,56"));
    EXPECT_TRUE(sheet->registerButton()->isEnabled());
    sheet->setMethod(QStringLiteral("ideal"));
    // A note of two spaces is not an empty note: it is expected in the body unchanged, whereas
    // AnEmptyNoteIsLeftOut covers the missing one.
    sheet->setNotes(QStringLiteral("  "));
    grab(*sheet, "register-payment");
    sheet->registerButton()->click();
    // The sending state must be set within the click itself, before any event runs, because it is
    // what keeps the next press from sending again.
    EXPECT_TRUE(sheet->isSending());
    EXPECT_FALSE(sheet->registerButton()->isEnabled());
    sheet->registerButton()->click();  // a second press while it is in flight
    ASSERT_TRUE(waitUntil([&] { return !sheet->isSending(); }));
    // One request proves that the second press did nothing, and the assertion also guards the
    // index [0] below.
    ASSERT_EQ(server.count("POST", kPaymentsPath), 1u);
    const auto body = server.requests("POST", kPaymentsPath)[0].json();
    // Comparing the whole object also catches extra fields. 23:30 UTC on 8 March is 00:30 on the
    // 9th in Amsterdam, so the date is 2026-03-09 although London still has the 8th.
    EXPECT_EQ(body, (nlohmann::json{{"amountCents", 123456}, {"paymentDate", "2026-03-09"}, {"method", "ideal"},
                                    {"notes", "  "}}));
    EXPECT_EQ(syncs, 1);
    EXPECT_FALSE(sheet->isVisible());
    // A variable that was not set is removed again, because an empty TZ is not the same as none.
    if (previous) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

TEST_F(PaymentSheetTest, AnEmptyNoteIsLeftOut) {
    open();
    // No note is set here, and registerPayment is called directly instead of through the button.
    sheet->setAmountText(QStringLiteral("50"));
    sheet->registerPayment();
    ASSERT_TRUE(waitUntil([&] { return !sheet->isSending(); }));
    EXPECT_FALSE(server.requests("POST", kPaymentsPath)[0].json().contains("notes"));
}

TEST_F(PaymentSheetTest, FailuresKeepTheSheetOpenWithTheirText) {
    // The queued replies are used in order: the first attempt gets the 422, whose text is shown as
    // it is, and the second gets the 500, whose "kapot" gives way to the sheet's own failedText.
    server.enqueue("POST", kPaymentsPath, StandInReply::json(422, {{"error", "Bedrag is hoger dan openstaand."}}));
    server.enqueue("POST", kPaymentsPath, StandInReply::json(500, {{"error", "kapot"}}));
    open();
    sheet->setAmountText(QStringLiteral("12,50"));
    sheet->registerPayment();
    ASSERT_TRUE(waitUntil([&] { return !sheet->isSending(); }));
    EXPECT_EQ(sheet->errorMessage(), QStringLiteral("Bedrag is hoger dan openstaand."));
    EXPECT_TRUE(sheet->isVisible());
    // The typed amount survives the failure, so it can be corrected and sent again.
    EXPECT_EQ(sheet->amountText(), QStringLiteral("12,50"));
    grab(*sheet, "register-payment-error");
    // The second attempt runs on the same sheet, so a failure must also end the sending state.
    sheet->registerPayment();
    ASSERT_TRUE(waitUntil([&] { return !sheet->isSending(); }));
    EXPECT_EQ(sheet->errorMessage(), RegisterPaymentSheet::failedText);
    EXPECT_EQ(syncs, 0);
}

TEST_F(PaymentSheetTest, ATakenPaymentWithAnUnreadableReplyStillCountsAsRegistered) {
    // The server booked it (2xx); reporting a failure would invite a second payment.
    server.enqueue("POST", kPaymentsPath, StandInReply::json(201, {{"unexpected", true}}));
    open();
    sheet->setAmountText(QStringLiteral("50"));
    sheet->registerPayment();
    ASSERT_TRUE(waitUntil([&] { return !sheet->isSending(); }));
    // The reply has none of the id, status and totalCents of the usual one; the 201 alone decides
    // that there is no error, one sync and a closed sheet.
    EXPECT_FALSE(sheet->errorMessage().has_value());
    EXPECT_EQ(syncs, 1);
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(PaymentSheetTest, OfflineDisablesRegistering) {
    open();
    sheet->setAmountText(QStringLiteral("10"));
    // The amount is valid and the button enabled beforehand, so being offline is the only reason
    // left for it to be disabled below.
    EXPECT_TRUE(sheet->registerButton()->isEnabled());
    sheet->setOffline(true);
    EXPECT_FALSE(sheet->registerButton()->isEnabled());
    EXPECT_TRUE(sheet->findChild<QWidget*>(QStringLiteral("offlineAlert"))->isVisibleTo(sheet.get()));
    // The direct call goes past the disabled button, so registerPayment has to check for offline
    // itself; no request may reach the server.
    sheet->registerPayment();
    settle();
    EXPECT_EQ(server.count("POST", kPaymentsPath), 0u);
    EXPECT_TRUE(sheet->isVisible());
    grab(*sheet, "register-payment-offline");
}

}  // namespace
}  // namespace brevanto::testing
