// The receipt detail's rules and actions: the data form and its save, the VAT
// group, the receipt actions with their exact requests, order-confirmation
// answers, linking and reverse billing, against the stand-in server.
#include "Screens/Inbox/MiraboDetailModel.hpp"
#include "Screens/Inbox/MiraboPresentation.hpp"
#include "InboxFixture.hpp"

namespace brevanto::testing {
namespace {

using mirabo::VatRow;

// Amounts are whole cents in an int64, so 1250 is twelve and a half euros. Text made from them has
// a decimal comma, two decimals and no thousands separator: 5 becomes "0,05" and 123456789 becomes
// "1234567,89".
TEST(MiraboAmountText, FormatAndParse) {
    EXPECT_EQ(mirabo::formatAmountText(1250), "12,50");
    EXPECT_EQ(mirabo::formatAmountText(5), "0,05");
    EXPECT_EQ(mirabo::formatAmountText(-250), "-2,50");
    EXPECT_EQ(mirabo::formatAmountText(123456789), "1234567,89");
    // The smallest int64 has no positive counterpart, so a formatter that negates first and then
    // splits off the cents would overflow here.
    EXPECT_EQ(mirabo::formatAmountText(INT64_MIN), "-92233720368547758,08");

    // An empty optional means the text is not an amount, which has to stay distinct from a valid
    // zero.
    struct Case {
        QString text;
        std::optional<std::int64_t> cents;
    };
    // A point counts as the decimal sign before two digits ("12.50" is 1250 cents) but groups
    // thousands before three ("12.500" is 1250000 cents). A third decimal rounds half away from
    // zero, so 12.5 cents gives 13 and -12.5 gives -13. A tab, spaces and a no-break space around
    // the number are dropped, while a line break makes the text invalid. The 301-digit number must
    // be refused rather than overflow the cents.
    for (const auto& c : std::vector<Case>{{"1.234,56", 123456},
                                           {"12.50", 1250},
                                           {"12.500", 1250000},
                                           {",50", 50},
                                           {"0,125", 13},
                                           {"-0,125", -13},
                                           {"-3,2", -320},
                                           {"\t 12,5\u00a0", 1250},
                                           {"+7", 700},
                                           {"1e2", std::nullopt},
                                           {"   ", std::nullopt},
                                           {"", std::nullopt},
                                           {"12 €", 1200},
                                           {"\n12", std::nullopt},
                                           {"+-1", std::nullopt},
                                           {"inf", std::nullopt},
                                           {"nan", std::nullopt},
                                           {"1" + QString(300, '0'), std::nullopt}}) {
        EXPECT_EQ(mirabo::parseAmountText(c.text), c.cents) << c.text.toStdString();
    }
}

// The rows depend on what was stored. No breakdown at all gives an estimate of 21% contained in
// the total: 100 cents / 1.21 is 82.6, so net 83, and VAT takes the remaining 17, which keeps the
// sum exact. An empty list, unreadable JSON or a rate given as a string gives one "Bedrag" row and
// zero VAT instead.
TEST(MiraboVat, RowsFollowTheBreakdown) {
    // The breakdown's amounts are in euros, while the total and the expected rows are in cents. In
    // the two-rate case 21.0 and 0.9 euros are 2190 cents, which leaves 13000 - 2190 = 10810 as
    // net.
    struct Case {
        std::optional<std::string> breakdown;
        std::int64_t total;
        std::vector<VatRow> rows;
    };
    // When the VAT is recalculated, each rate's share follows from the net it implies. With 21.0
    // at 21% and 9.0 at 9% both nets are 100 euros, so the gross is 230. A total of 1000 cents
    // then holds 1000 * 21 / 230 = 91 and 1000 * 9 / 230 = 39, and the net is the remaining 870.
    // The label gets "herberekend" so that a recalculated figure can be told from one that was
    // read.
    const std::vector<Case> cases{
        {std::nullopt, 12100, {{"Excl. BTW", 10000}, {"BTW (21% geschat)", 2100}}},
        {std::nullopt, 100, {{"Excl. BTW", 83}, {"BTW (21% geschat)", 17}}},
        {std::nullopt, 10, {{"Excl. BTW", 8}, {"BTW (21% geschat)", 2}}},
        {std::nullopt, -12100, {{"Excl. BTW", -10000}, {"BTW (21% geschat)", -2100}}},
        {"[]", 5000, {{"Bedrag", 5000}, {"BTW (0%)", 0}}},
        {R"([{"rate":"21","amount":1}])", 5000, {{"Bedrag", 5000}, {"BTW (0%)", 0}}},
        {"geen json", 5000, {{"Bedrag", 5000}, {"BTW (0%)", 0}}},
        {R"([{"rate":21,"amount":21.0},{"rate":9,"amount":0.9}])", 13000,
         {{"Excl. BTW", 10810}, {"BTW (21%)", 2100}, {"BTW (9%)", 90}}},
        {R"([{"rate":5.5,"amount":0.05,"x":1}])", 100, {{"Excl. BTW", 95}, {"BTW (5.5%)", 5}}},
        {R"([{"rate":5.5,"amount":0.125}])", 100, {{"Excl. BTW", 87}, {"BTW (5.5%)", 13}}},
        // A part without VAT: the VAT read stands while the amount holds it;
        // only an amount below the VAT read (a negative net) has the VAT
        // follow the amount.
        {R"([{"rate":21,"amount":8.68}])", 10000, {{"Excl. BTW", 9132}, {"BTW (21%)", 868}}},
        {R"([{"rate":21,"amount":8.68},{"rate":0,"amount":0}])", 10000,
         {{"Excl. BTW", 9132}, {"BTW (21%)", 868}, {"BTW (0%)", 0}}},
        {R"([{"rate":21,"amount":8.68},{"rate":0,"amount":0}])", 5000,
         {{"Excl. BTW", 4132}, {"BTW (21%)", 868}, {"BTW (0%)", 0}}},
        {R"([{"rate":21,"amount":8.68},{"rate":0,"amount":0}])", 868,
         {{"Excl. BTW", 0}, {"BTW (21%)", 868}, {"BTW (0%)", 0}}},
        {R"([{"rate":21,"amount":8.68},{"rate":0,"amount":0}])", 500,
         {{"Excl. BTW", 413}, {"BTW (21% herberekend)", 87}, {"BTW (0% herberekend)", 0}}},
        // An amount the read VAT does not fit: the VAT follows the amount,
        // never a negative net (€ 121,65 beside € 192,08 at 9%).
        {R"([{"rate":21,"amount":50}])", 1000, {{"Excl. BTW", 826}, {"BTW (21% herberekend)", 174}}},
        {R"([{"rate":9,"amount":192.08}])", 12165, {{"Excl. BTW", 11161}, {"BTW (9% herberekend)", 1004}}},
        {R"([{"rate":21,"amount":21.0},{"rate":9,"amount":9.0}])", 1000,
         {{"Excl. BTW", 870}, {"BTW (21% herberekend)", 91}, {"BTW (9% herberekend)", 39}}},
        {R"([{"rate":21,"amount":-21.0}])", -500, {{"Excl. BTW", -413}, {"BTW (21% herberekend)", -87}}},
        {R"([{"rate":21,"amount":-21.0}])", -5000, {{"Excl. BTW", -2900}, {"BTW (21%)", -2100}}},
        // A VAT of the other sign than the amount: never beside it, both ways round.
        {R"([{"rate":21,"amount":21.0}])", -3600, {{"Excl. BTW", -2975}, {"BTW (21% herberekend)", -625}}},
        {R"([{"rate":21,"amount":21.0}])", -1500, {{"Excl. BTW", -1240}, {"BTW (21% herberekend)", -260}}},
        {R"([{"rate":21,"amount":-21.0}])", 1500, {{"Excl. BTW", 1240}, {"BTW (21% herberekend)", 260}}},
        {R"([{"rate":21,"amount":21.0}])", 0, {{"Excl. BTW", 0}, {"BTW (21% herberekend)", 0}}},
        {R"([{"rate":21,"amount":1e300}])", 1000, {{"Excl. BTW", 0}, {"BTW (21%)", 0}}},
    };
    // Whole vectors are compared, so the order and labels of the rows count as much as the
    // amounts. The streamed breakdown and total tell which case failed, with "-" for no breakdown.
    for (const auto& c : cases)
        EXPECT_EQ(mirabo::vatRows(c.breakdown, c.total), c.rows) << c.breakdown.value_or("-") << " " << c.total;
    // Rates keep a decimal point and lose a trailing zero, unlike amounts, which use a comma and
    // two decimals.
    EXPECT_EQ(mirabo::vatRateText(9.75), "9.75");
    EXPECT_EQ(mirabo::vatRateText(21.0), "21");
}

// The mappings turn known values into their current name or label and hand back unknown ones
// unchanged: "iets" stays "iets" and "ocr" stays "ocr". A value the client does not know is
// therefore shown as it is, not replaced by a default.
TEST(MiraboDetailRules, TypesSourcesAndPanes) {
    EXPECT_EQ(mirabo::normalizedInvoiceType(std::nullopt), "inkomend");
    EXPECT_EQ(mirabo::normalizedInvoiceType("regular"), "inkomend");
    EXPECT_EQ(mirabo::normalizedInvoiceType("credit"), "creditfactuur");
    EXPECT_EQ(mirabo::normalizedInvoiceType("iets"), "iets");
    EXPECT_EQ(mirabo::sourceLabel("device-fm"), "Lokaal verwerkt (Apple Intelligence)");
    EXPECT_EQ(mirabo::sourceLabel("server-claude"), "Verwerkt op server");
    EXPECT_EQ(mirabo::sourceLabel("ocr"), "ocr");
    // The stored preference picks a locale for the date field. "iso" maps to en_CA, whose short
    // dates put the year first, and no preference falls back to Dutch.
    EXPECT_EQ(mirabo::dateFieldLocale("en-gb"), "en_GB");
    EXPECT_EQ(mirabo::dateFieldLocale("iso"), "en_CA");
    EXPECT_EQ(mirabo::dateFieldLocale(std::nullopt), "nl_NL");

    // An order confirmation without a file has nothing to show beside the inspector, so the
    // document pane is left out.
    auto record = receipt("r");
    record.emailType = "order_confirmation";
    EXPECT_FALSE(mirabo::showsDocumentPane(record));
    // Only the presence of the path is looked at: an empty string already brings the pane back.
    record.thumbnailPath = "";
    EXPECT_TRUE(mirabo::showsDocumentPane(record));
    record.thumbnailPath.reset();
    // The type is compared exactly, capitals included. This spelling is no order confirmation, so
    // the pane shows although the record has no file.
    record.emailType = "Order_Confirmation";
    EXPECT_TRUE(mirabo::showsDocumentPane(record));
    EXPECT_FALSE(mirabo::isOrderConfirmation(record));
}

// Runs the model without a screen, against the database, server, clock and timers of InboxTest.
// Tests put a record in the database, call an action on the model, and then check the request the
// server recorded and the state the model shows.
class MiraboDetailTest : public InboxTest {
protected:
    // Counts the syncs the model asks for. Tests compare it with the number of actions that
    // succeeded so far.
    int syncRequests = 0;
    bool offline = false;

    // The callbacks capture the fixture, so a model made from them must be gone before the fixture
    // is. Both repositories work on the same database that insert() writes to, which is how a
    // later insert reaches an open model.
    InboxEnvironment detailEnvironment() {
        InboxEnvironment deps;
        deps.mirabo = [this] { return std::optional<MiraboRepository>(MiraboRepository(database)); };
        deps.org = [this] { return std::optional<OrgRepository>(OrgRepository(database)); };
        deps.client = clientSource();
        deps.syncNow = [this] { ++syncRequests; };
        deps.isOffline = [this] { return offline; };
        deps.timers = timers.factory();
        deps.clock = &clock;
        return deps;
    }
    // The form is filled asynchronously after start(), so the wait has to come before a test reads
    // or sets a field. It uses EXPECT because ASSERT can only be used in functions that return
    // void.
    std::unique_ptr<MiraboDetailModel> open(const IncomingInvoiceRecord& record) {
        insert(record);
        auto model = std::make_unique<MiraboDetailModel>(detailEnvironment(), record);
        model->start();
        EXPECT_TRUE(waitUntil([&] { return model->didPopulate(); }));
        return model;
    }
    // Waits until the model is idle again after an action.
    bool idle(const MiraboDetailModel& model) {
        // Each kind of action has its own busy flag, so all four must be down. The wait means
        // something only because an action raises its flag before it returns; otherwise it would
        // pass before the request had begun.
        return waitUntil([&] {
            return !model.isWorking() && !model.isSaving() && !model.isReextracting() && !model.isCreatingReverse();
        });
    }
    // Gives null JSON when no such request was recorded, so a comparison with an expected body
    // fails with a readable message instead of reading past an empty list.
    nlohmann::json lastBody(const std::string& method, const std::string& path) {
        const auto requests = server.requests(method, path);
        return requests.empty() ? nlohmann::json() : requests.back().json();
    }
};

TEST_F(MiraboDetailTest, TheFormFillsOnceAndSavesTheTypedValues) {
    auto record = receipt("r1");
    record.extractedAmount = 1250;
    record.senderEmail = "bon@winkel.nl";
    // Midnight UTC on the 14th is still the evening of the 13th in New York, so a conversion to
    // local time would show the wrong day.
    record.extractedInvoiceDate = "2025-03-14T00:00:00Z";
    auto model = open(record);
    EXPECT_EQ(model->senderCompany(), "");
    EXPECT_EQ(model->senderEmail(), "bon@winkel.nl");
    EXPECT_EQ(model->amountText(), "12,50");
    EXPECT_TRUE(model->hasInvoiceDate());
    EXPECT_FALSE(model->hasChanges());

    // The stored day is 14 March whatever the device's zone (tests run in New York).
    model->chooseInvoiceDay(CalendarDay{std::chrono::year{2025}, std::chrono::March, std::chrono::day{14}});
    EXPECT_FALSE(model->hasChanges());
    // Another day counts as a change. The 14th is then chosen again so that the saved body below
    // carries the stored date.
    model->chooseInvoiceDay(CalendarDay{std::chrono::year{2025}, std::chrono::March, std::chrono::day{13}});
    EXPECT_TRUE(model->hasChanges());
    model->chooseInvoiceDay(CalendarDay{std::chrono::year{2025}, std::chrono::March, std::chrono::day{14}});

    // This is the same 1250 cents as "12,50", but changes are judged by the typed text. The
    // request still carries the parsed number.
    model->setAmountText("12,5");
    EXPECT_TRUE(model->hasChanges());
    // An emptied company is sent as "" and not left out, unlike an empty amount.
    model->setSenderCompany("");
    server.enqueue("PATCH", "/api/native/v1/mirabo/r1", StandInReply::json(200, nlohmann::json::object()));
    model->save();
    // Checked before events run again: the flag must be up as soon as save() returns.
    EXPECT_TRUE(model->isSaving());
    ASSERT_TRUE(idle(*model));
    EXPECT_EQ(lastBody("PATCH", "/api/native/v1/mirabo/r1"),
              (nlohmann::json{{"extractedSenderCompany", ""},
                              {"senderEmail", "bon@winkel.nl"},
                              {"extractedAmount", 1250},
                              {"extractedInvoiceDate", "2025-03-14T00:00:00Z"}}));
    EXPECT_EQ(syncRequests, 1);
    EXPECT_TRUE(model->showsSaved());
    // The saved mark goes away by a timer, which the test fires by hand instead of waiting. The 1
    // says exactly one such timer was pending.
    EXPECT_EQ(timers.fire(MiraboDetailModel::kSavedIndicator), 1);
    EXPECT_FALSE(model->showsSaved());
    EXPECT_TRUE(model->hasChanges());  // "12,5" still differs from "12,50"

    // A later record value does not refill the form.
    auto changed = record;
    // The stored record moves on while the form is open. shown() follows it, but the fields keep
    // what was typed, or a sync would wipe out someone's editing.
    changed.extractedAmount = 999;
    changed.revision = 2;
    insert(changed);
    ASSERT_TRUE(waitUntil([&] { return model->shown().extractedAmount == 999; }));
    EXPECT_EQ(model->amountText(), "12,5");

    // Cleared amount: left out; a plain stored date reads too.
    model->setAmountText("");
    server.enqueue("PATCH", "/api/native/v1/mirabo/r1",
                   StandInReply::json(409, {{"error", "Bon is al verwerkt"}}));
    model->save();
    ASSERT_TRUE(idle(*model));
    // The earlier save did send an amount, so this check would also fail if the second save had
    // sent nothing and the last body were still the first one.
    EXPECT_FALSE(lastBody("PATCH", "/api/native/v1/mirabo/r1").contains("extractedAmount"));
    EXPECT_EQ(model->actionError(), QString("Bon is al verwerkt"));
}

// A date enters the request only if the receipt had one or the user chose one. The day the field
// merely proposes must not be saved as if it had been read from the receipt.
TEST_F(MiraboDetailTest, ADateIsSentOnlyOnceOneIsChosen) {
    auto record = receipt("r2");
    record.extractedInvoiceDate = "2025-02-01";  // a plain stored date is a day too
    auto model = open(record);
    EXPECT_TRUE(model->hasInvoiceDate());
    EXPECT_EQ(model->invoiceDay(), (CalendarDay{std::chrono::year{2025}, std::chrono::February, std::chrono::day{1}}));

    auto undated = receipt("r3");
    auto other = open(undated);
    EXPECT_FALSE(other->hasInvoiceDate());
    // Without a stored date the field proposes today in Amsterdam, taken from the test clock, and
    // the form still counts as unchanged.
    EXPECT_EQ(other->invoiceDay(), amsterdamDay(clock.now()));
    EXPECT_FALSE(other->hasChanges());
    // Choosing the proposed day leaves the field looking the same but turns the proposal into a
    // choice, so the model has to remember the choice itself and not just compare days.
    other->chooseInvoiceDay(amsterdamDay(clock.now()));  // today counts as a change
    EXPECT_TRUE(other->hasChanges());
    // A 500 with plain text is no message for the user, so the save's own sentence is shown
    // instead of "kapot".
    server.enqueue("PATCH", "/api/native/v1/mirabo/r3", StandInReply::text(500, "kapot"));
    other->save();
    ASSERT_TRUE(idle(*other));
    EXPECT_EQ(lastBody("PATCH", "/api/native/v1/mirabo/r3"),
              (nlohmann::json{{"extractedSenderCompany", ""},
                              {"senderEmail", ""},
                              {"extractedInvoiceDate", "2025-03-14T00:00:00Z"}}));
    EXPECT_EQ(other->actionError(), QString("Geen verbinding — bewerken vereist internet."));
}

// Goes through the actions one after another on the same model, waiting for idle in between
// because an action started while another runs is dropped. Actions without parameters still post
// an empty JSON object.
TEST_F(MiraboDetailTest, ReceiptActionsSendTheirRequests) {
    auto record = receipt("r9", "gecategoriseerd");
    record.pdfPath = "docs/r9.pdf";
    record.category = "zakelijk";
    auto model = open(record);
    const std::string base = "/api/native/v1/mirabo/r9";

    // The server accepted the request but started nothing. That is still a success for the model:
    // no error is shown and a sync is asked for.
    server.enqueue("POST", base + "/reextract", StandInReply::json(200, {{"dispatched", false}}));
    model->reextract();
    ASSERT_TRUE(idle(*model));
    EXPECT_EQ(server.requests("POST", base + "/reextract").at(0).body, "{}");
    EXPECT_FALSE(model->actionError());

    server.enqueue("POST", base + "/archive", StandInReply::json(200, nlohmann::json::object()));
    model->archive();
    ASSERT_TRUE(idle(*model));
    EXPECT_EQ(server.requests("POST", base + "/archive").at(0).body, "{}");

    // Categorise twice with the category it has: both are sent.
    for (int i = 0; i < 2; ++i) {
        server.enqueue("POST", base + "/categorize", StandInReply::json(200, nlohmann::json::object()));
        model->categorize("zakelijk");
        ASSERT_TRUE(idle(*model));
    }
    ASSERT_EQ(server.count("POST", base + "/categorize"), 2u);
    EXPECT_EQ(lastBody("POST", base + "/categorize"), (nlohmann::json{{"category", "zakelijk"}}));

    // As with categories, picking the type it was just given is sent again, so three choices make
    // three requests.
    for (const char* type : {"inkomend", "inkomend", "reverse_billing"}) {
        server.enqueue("POST", base + "/invoice-type", StandInReply::json(200, nlohmann::json::object()));
        model->setInvoiceType(type);
        ASSERT_TRUE(idle(*model));
    }
    ASSERT_EQ(server.count("POST", base + "/invoice-type"), 3u);
    EXPECT_EQ(lastBody("POST", base + "/invoice-type"), (nlohmann::json{{"invoiceType", "reverse_billing"}}));
    // One sync for each success: 1 re-extraction, 1 archive, 2 categories and 3 invoice types.
    EXPECT_EQ(syncRequests, 7);

    // A second press while one runs makes one call.
    server.hold("POST", base + "/categorize");
    server.enqueue("POST", base + "/categorize", StandInReply::json(200, nlohmann::json::object()));
    model->categorize("prive");
    model->categorize("gemengd");
    server.release("POST", base + "/categorize");
    ASSERT_TRUE(idle(*model));
    EXPECT_EQ(server.count("POST", base + "/categorize"), 3u);

    // Failures: the server's text for a conflict, else the action's own.
    server.enqueue("POST", base + "/archive", StandInReply::json(422, {{"unexpected", true}}));
    model->archive();
    ASSERT_TRUE(idle(*model));
    EXPECT_EQ(model->actionError(), QString("De actie kon niet worden uitgevoerd."));
    server.enqueue("POST", base + "/reextract", StandInReply::text(503, ""));
    model->reextract();
    ASSERT_TRUE(idle(*model));
    EXPECT_EQ(model->actionError(), QString("Opnieuw uitlezen is niet gelukt. Controleer je verbinding."));

    bool closed = false;
    QObject::connect(model.get(), &MiraboDetailModel::closeRequested, [&] { closed = true; });
    server.enqueue("DELETE", base, StandInReply::json(200, nlohmann::json::object()));
    model->deleteReceipt();
    // Waits for the signal and not for idle(), which would time out: a successful delete leaves
    // isWorking() true.
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_EQ(server.requests("DELETE", base).at(0).body, "");
    EXPECT_TRUE(model->isWorking());  // stays busy while the screen goes
}

// Candidates for linking are other receipts with exactly the same sender address that are not
// order confirmations themselves. An archived invoice still qualifies; the address with a capital
// O does not. Of the three receipts inserted here only inv-a is left.
TEST_F(MiraboDetailTest, OrderConfirmationAnswersLinkingAndReverseBilling) {
    auto record = receipt("oc");
    record.emailType = "order_confirmation";
    record.senderEmail = "orders@leverancier.nl";
    auto same = receipt("inv-a", "gearchiveerd");
    same.senderEmail = "orders@leverancier.nl";
    auto otherCase = receipt("inv-b");
    otherCase.senderEmail = "Orders@leverancier.nl";
    auto anotherConfirmation = receipt("oc-2");
    anotherConfirmation.senderEmail = "orders@leverancier.nl";
    anotherConfirmation.emailType = "order_confirmation";
    for (const auto& r : {same, otherCase, anotherConfirmation}) insert(r);
    auto model = open(record);
    const std::string path = "/api/native/v1/mirabo/oc/order-confirmation";

    // A standing route answers all three posts, since dismissing, snoozing and linking share one
    // path and differ only in their body.
    server.route("POST", path, [](const RecordedRequest&) { return StandInReply::json(200, nlohmann::json::object()); });
    model->dismissOrderConfirmation();
    ASSERT_TRUE(idle(*model));
    model->snoozeOrderConfirmation("2w");
    ASSERT_TRUE(idle(*model));

    bool pickerShown = false;
    bool pickerDone = false;
    QObject::connect(model.get(), &MiraboDetailModel::linkPickerRequested, [&] { pickerShown = true; });
    QObject::connect(model.get(), &MiraboDetailModel::linkPickerFinished, [&] { pickerDone = true; });
    // The candidates are loaded first and the picker is asked for by signal, so the list is
    // complete by the time a screen opens it.
    model->loadLinkCandidates();
    ASSERT_TRUE(waitUntil([&] { return pickerShown; }));
    ASSERT_EQ(model->linkCandidates().size(), 1u);
    EXPECT_EQ(model->linkCandidates()[0].id, "inv-a");
    model->linkOrderConfirmation("inv-a");
    ASSERT_TRUE(waitUntil([&] { return pickerDone; }));

    const auto requests = server.requests("POST", path);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].json(), (nlohmann::json{{"action", "dismiss"}}));
    EXPECT_EQ(requests[1].json(), (nlohmann::json{{"action", "snooze"}, {"preset", "2w"}}));
    EXPECT_EQ(requests[2].json(), (nlohmann::json{{"action", "link"}, {"linkedId", "inv-a"}}));

    // Reverse billing opens the editor of the invoice the server made.
    QString opened;
    QObject::connect(model.get(), &MiraboDetailModel::openInvoiceRequested, [&](const QString& id) { opened = id; });
    server.enqueue("POST", "/api/native/v1/mirabo/oc/reverse-billing", StandInReply::json(200, {{"invoiceId", "inv-77"}}));
    model->createReverseBilling();
    EXPECT_TRUE(model->isCreatingReverse());
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, "inv-77");
    EXPECT_EQ(server.requests("POST", "/api/native/v1/mirabo/oc/reverse-billing").at(0).body, "{}");
    // Dismiss, snooze, link and reverse billing each asked for one sync.
    EXPECT_EQ(syncRequests, 4);

    server.enqueue("POST", "/api/native/v1/mirabo/oc/reverse-billing", StandInReply::text(500, ""));
    model->createReverseBilling();
    ASSERT_TRUE(idle(*model));
    EXPECT_EQ(model->actionError(), QString("Doorbelasting aanmaken is niet gelukt. Controleer je verbinding."));
}

// Of the five other receipts three remain: the deleted one and the one whose address differs in
// case are left out, and the open receipt does not list itself. The archived one stays. They are
// sorted by invoice date, February before January, with the undated one last.
TEST_F(MiraboDetailTest, RelatedReceiptsOfTheSameSenderNewestFirst) {
    auto record = receipt("me");
    record.senderEmail = "a@b.nl";
    auto dated = receipt("x1", "gearchiveerd");
    dated.senderEmail = "a@b.nl";
    dated.extractedInvoiceDate = "2025-01-01T00:00:00Z";
    auto newer = receipt("x2");
    newer.senderEmail = "a@b.nl";
    newer.extractedInvoiceDate = "2025-02-01T00:00:00Z";
    auto undated = receipt("x3");
    undated.senderEmail = "a@b.nl";
    auto deleted = receipt("x4");
    deleted.senderEmail = "a@b.nl";
    deleted.deletedAt = "2025-02-02T00:00:00Z";
    auto otherCase = receipt("x5");
    otherCase.senderEmail = "A@b.nl";
    for (const auto& r : {dated, newer, undated, deleted, otherCase}) insert(r);
    auto model = open(record);
    ASSERT_TRUE(waitUntil([&] { return model->related().size() == 3; }));
    EXPECT_EQ(model->related()[0].id, "x2");
    EXPECT_EQ(model->related()[1].id, "x1");
    EXPECT_EQ(model->related()[2].id, "x3");

    // The VAT group follows the typed amount.
    model->setAmountText("0");
    EXPECT_FALSE(model->vatRows());
    // This receipt has no breakdown, so 12100 cents gets the 21% estimate: net 10000 and VAT 2100
    // in the second row.
    model->setAmountText("121,00");
    ASSERT_TRUE(model->vatRows());
    EXPECT_EQ(model->vatRows()->at(1), (VatRow{"BTW (21% geschat)", 2100}));
}

// The same amount shows the same VAT typed, saved and reopened: the rule
// looks at the amount, not at whether it differs from the stored one.
TEST_F(MiraboDetailTest, TheReadVatFollowsAnAmountBelowItTypedSavedAndReopened) {
    auto record = receipt("btw");
    record.extractedAmount = 10000;
    record.extractedVatBreakdown = R"([{"rate":21,"amount":8.68},{"rate":0,"amount":0}])";
    auto model = open(record);
    const std::vector<VatRow> asRead{{"Excl. BTW", 9132}, {"BTW (21%)", 868}, {"BTW (0%)", 0}};
    const std::vector<VatRow> rescaled{{"Excl. BTW", 413}, {"BTW (21% herberekend)", 87}, {"BTW (0% herberekend)", 0}};
    EXPECT_EQ(model->vatRows(), asRead);
    // 5000 cents still holds the 868 of VAT that was read, so only the net changes: 5000 - 868 =
    // 4132.
    model->setAmountText("50,00");
    EXPECT_EQ(model->vatRows(), (std::vector<VatRow>{{"Excl. BTW", 4132}, {"BTW (21%)", 868}, {"BTW (0%)", 0}}));
    // Going back to the first amount must give the first rows again, so a recalculation may not
    // overwrite the breakdown that was read.
    model->setAmountText("100,00");
    EXPECT_EQ(model->vatRows(), asRead);
    // 500 is below 868, so the VAT is recalculated: 500 * 21 / 121 = 86.8, rounded to 87, with 413
    // as net.
    model->setAmountText("5,00");
    EXPECT_EQ(model->vatRows(), rescaled);

    // Saved: the server's record comes back with the amount, the form stays.
    server.enqueue("PATCH", "/api/native/v1/mirabo/btw", StandInReply::json(200, nlohmann::json::object()));
    model->save();
    ASSERT_TRUE(idle(*model));
    EXPECT_EQ(lastBody("PATCH", "/api/native/v1/mirabo/btw")["extractedAmount"], 500);
    // The server's reply here carries no record, so the test inserts what a sync would bring: the
    // new amount with the breakdown as first read.
    auto saved = record;
    saved.extractedAmount = 500;
    saved.revision = 2;
    insert(saved);
    ASSERT_TRUE(waitUntil([&] { return model->shown().extractedAmount == 500; }));
    // The typed "5,00" now equals the text made from the stored 500 cents, so nothing is left to
    // save.
    EXPECT_FALSE(model->hasChanges());
    EXPECT_EQ(model->vatRows(), rescaled);

    // Reopened, and a receipt read so in the first place: the same.
    model.reset();
    auto reopened = open(saved);
    EXPECT_EQ(reopened->amountText(), "5,00");
    EXPECT_EQ(reopened->vatRows(), rescaled);
}

}  // namespace
}  // namespace brevanto::testing
