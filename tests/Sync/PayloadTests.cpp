/*
 * Decodes wire fixtures of the sync entity types into their payload records and compares what
 * comes out when the records are encoded again. The helpers load a fixture, keep, drop or replace
 * some of its keys, and send it through reencode, which picks the record for the entity type.
 * Table-driven tests apply this to whole payloads, to payloads cut down to their required keys,
 * and to payloads with one wrong value. The later tests look at single records, where free JSON,
 * defaults, stored text and large integers need closer checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Sync/BankPayloads.hpp"
#include "Sync/CustomerPayloads.hpp"
#include "Sync/EntityPayloads.hpp"
#include "Sync/InboxPayloads.hpp"
#include "Sync/InvoicePayloads.hpp"
#include "Sync/OrgSettingsPayload.hpp"
#include "Sync/ProposalPayloads.hpp"
#include "Sync/SchedulePayloads.hpp"
#include "Sync/TemplatePayloads.hpp"
#include "WireFixtures.hpp"

using namespace brevanto;
using brevanto::testing::loadWireFixture;

namespace {

// The result holds only what the record R can carry, so comparing it with the input shows which
// keys were dropped, added or changed on the way.
template <typename R>
JSONValue viaRecord(const JSONValue& payload) {
    return encodeJSON(decodeJSON<R>(payload));
}

// Decodes a payload as the record of its entity type and encodes it again.
JSONValue reencode(SyncEntityType type, const JSONValue& payload) {
    // The switch has no default label. A new entity type needs its own case here, as well as a row
    // in requiredKeys and a fixture.
    switch (type) {
        case SyncEntityType::draftInvoice: return viaRecord<DraftInvoicePayload>(payload);
        case SyncEntityType::invoiceLine: return viaRecord<InvoiceLinePayload>(payload);
        case SyncEntityType::creditNote: return viaRecord<CreditNotePayload>(payload);
        case SyncEntityType::customer: return viaRecord<CustomerPayload>(payload);
        case SyncEntityType::contact: return viaRecord<ContactPersonPayload>(payload);
        case SyncEntityType::invoicePayment: return viaRecord<InvoicePaymentPayload>(payload);
        case SyncEntityType::invoiceReminder: return viaRecord<InvoiceReminderPayload>(payload);
        case SyncEntityType::invoiceTemplate: return viaRecord<InvoiceTemplatePayload>(payload);
        case SyncEntityType::orgSettings: return viaRecord<OrgSettingsPayload>(payload);
        case SyncEntityType::orgVariable: return viaRecord<OrgVariablePayload>(payload);
        case SyncEntityType::emailTemplate: return viaRecord<EmailTemplatePayload>(payload);
        case SyncEntityType::invoiceSchedule: return viaRecord<InvoiceSchedulePayload>(payload);
        case SyncEntityType::appNotification: return viaRecord<AppNotificationPayload>(payload);
        case SyncEntityType::incomingInvoice: return viaRecord<IncomingInvoicePayload>(payload);
        case SyncEntityType::miraboRule: return viaRecord<MiraboRulePayload>(payload);
        case SyncEntityType::proposal: return viaRecord<ProposalPayload>(payload);
        case SyncEntityType::proposalRecipient: return viaRecord<ProposalRecipientPayload>(payload);
        case SyncEntityType::proposalShareLink: return viaRecord<ProposalShareLinkPayload>(payload);
        case SyncEntityType::bankAccount: return viaRecord<BankAccountPayload>(payload);
        case SyncEntityType::bankTransaction: return viaRecord<BankTransactionPayload>(payload);
    }
    // Reached only by a value without a case. The null returned here equals no object payload, so
    // the round-trip comparison fails instead of passing unnoticed.
    return {};
}

// The file name is the raw name of the type, so changing that name means renaming its fixture as
// well.
JSONValue fixture(SyncEntityType type) {
    return loadWireFixture("payloads/" + std::string(raw(type)) + ".json");
}

// Names in the set that the object lacks are skipped without an error. A caller that needs all of
// them has to compare the sizes afterwards.
JSONValue onlyKeys(const JSONValue& object, const std::set<std::string>& keys) {
    JSONValue::Object out;
    for (const auto& [key, value] : *object.objectValue()) {
        if (keys.count(key)) out.emplace(key, value);
    }
    return JSONValue(std::move(out));
}

// A name that the object does not hold is ignored, so one set can serve fixtures that carry only
// some of its keys.
JSONValue without(const JSONValue& object, const std::set<std::string>& keys) {
    JSONValue::Object out;
    for (const auto& [key, value] : *object.objectValue()) {
        if (!keys.count(key)) out.emplace(key, value);
    }
    return JSONValue(std::move(out));
}

// Works on a copy, so the fixture passed in can be used again. An existing member is overwritten
// and a missing one is added; passing {} as the value stores a JSON null.
JSONValue with(const JSONValue& object, const std::string& key, const JSONValue& value) {
    auto members = *object.objectValue();
    members.insert_or_assign(key, value);
    return JSONValue(std::move(members));
}

// Collects the keys that may stand in a payload without being part of its record: the ones listed
// for the table of this type and one made-up key for fields that a later server might add.
// Decoding has to pass over them, and encoding must not bring them back.
std::set<std::string> undeclaredKeys(SyncEntityType type) {
    std::set<std::string> keys{"addedByANewerServer"};
    for (const auto& extra : undeclaredTableKeys(type)) keys.emplace(extra.key);
    return keys;
}

// The keys each payload requires.
const std::vector<std::pair<SyncEntityType, std::set<std::string>>>& requiredKeys() {
    using T = SyncEntityType;
    // The order of the rows matters, because another test takes the invoiceSchedule row by its
    // index, 11. New rows belong at the end, and the expected count of 20 has to grow with them.
    static const std::vector<std::pair<T, std::set<std::string>>> table{
        {T::draftInvoice, {"id", "organizationId", "status", "issueDate", "vatTreatment",
                           "subtotalCents", "vatCents", "totalCents", "createdAt", "updatedAt",
                           "revision"}},
        {T::invoiceLine, {"id", "invoiceId", "sortOrder", "description", "lineMode", "createdAt",
                          "updatedAt", "revision"}},
        {T::creditNote, {"id", "organizationId", "status", "issueDate", "vatTreatment",
                         "subtotalCents", "vatCents", "totalCents", "createdAt", "updatedAt",
                         "revision"}},
        {T::customer, {"id", "organizationId", "companyName", "createdAt", "updatedAt", "revision"}},
        {T::contact, {"id", "contactId", "name", "createdAt", "revision"}},
        {T::invoicePayment, {"id", "invoiceId", "organizationId", "amountCents", "paymentDate",
                             "createdAt", "revision"}},
        {T::invoiceReminder, {"id", "organizationId", "invoiceId", "sentAt", "revision"}},
        {T::invoiceTemplate, {"id", "orgId", "name", "createdAt", "updatedAt", "revision"}},
        {T::orgSettings, {"id", "organizationId", "revision"}},
        {T::orgVariable, {"id", "organizationId", "key", "createdAt", "updatedAt", "revision"}},
        {T::emailTemplate, {"id", "organizationId", "name", "createdAt", "updatedAt", "revision"}},
        {T::invoiceSchedule, {"id", "organizationId", "customerId", "billingMode", "unitsPerWeek",
                              "rateCents", "workdays", "billingFrequency", "billingDay",
                              "billingTime", "invoiceDescriptionTemplate", "descriptionTemplate",
                              "active", "createdAt", "updatedAt", "revision"}},
        {T::appNotification, {"id", "organizationId", "kind", "title", "createdAt", "revision"}},
        {T::incomingInvoice, {"id", "organizationId", "createdAt", "updatedAt", "revision"}},
        {T::miraboRule, {"id", "organizationId", "senderEmailPattern", "suggestedCategory", "isSkip",
                         "matchCount", "createdAt", "updatedAt", "revision"}},
        {T::proposal, {"id", "organizationId", "title", "status", "createdAt", "updatedAt",
                       "revision"}},
        {T::proposalRecipient, {"id", "proposalId", "createdAt", "revision"}},
        {T::proposalShareLink, {"id", "proposalId", "token", "createdAt", "revision"}},
        {T::bankAccount, {"id", "organizationId", "createdAt", "updatedAt", "revision"}},
        {T::bankTransaction, {"id", "organizationId", "amountCents", "transactionDate", "createdAt",
                              "updatedAt", "revision"}},
    };
    return table;
}

// Runs the callback and hands back the DecodingError it throws, so that the caller can check kind
// and path. Exceptions of other types are not caught and end the test.
DecodingError decodeFailure(const std::function<void()>& decode) {
    try {
        decode();
    } catch (const DecodingError& error) {
        return error;
    }
    // ADD_FAILURE records the failure and carries on, which a function with a return value needs;
    // the fatal FAIL works only in functions returning void.
    ADD_FAILURE() << "decoded without error";
    // A placeholder to let the caller continue. Its kind may happen to match the expected one, but
    // the test has already been marked as failed.
    return DecodingError(DecodingError::Kind::dataCorrupted, {}, "none");
}

}  // namespace

TEST(Payloads, EveryFullPayloadRoundTripsLessUndeclaredKeys) {
    for (const auto type : kAllSyncEntityTypes) {
        const auto payload = fixture(type);
        // Taking the undeclared keys out of the expected value, but not out of the input, is what
        // tests that decoding tolerates them and encoding leaves them out.
        const auto expected = without(payload, undeclaredKeys(type));
        EXPECT_EQ(reencode(type, payload), expected) << raw(type);
        // The fixture fills every declared key.
        EXPECT_EQ(expected.objectValue()->size(), payloadKeys(type).size()) << raw(type);
    }
}

// Tests the required set from both sides: these keys are enough to decode, and taking away or
// nulling any one of them makes decoding fail.
TEST(Payloads, OnlyTheRequiredKeysDecodeAndEachIsNeeded) {
    ASSERT_EQ(requiredKeys().size(), 20u);
    for (const auto& [type, keys] : requiredKeys()) {
        const auto minimal = onlyKeys(fixture(type), keys);
        // onlyKeys passes over names it cannot find, so a fixture without some required key would
        // otherwise show up later as a confusing decode error.
        ASSERT_EQ(minimal.objectValue()->size(), keys.size()) << raw(type);
        // Equality here also shows that decoding fills in no defaults: an invented value for an
        // optional member would appear as an extra key.
        EXPECT_EQ(reencode(type, minimal), minimal) << raw(type);

        // Every optional key holding null is left out again.
        auto nulls = *minimal.objectValue();
        // Builds the minimal payload plus a null for each declared key outside the required set.
        // The result must encode like the minimal payload, so null and absent mean the same for
        // these records.
        for (const auto& key : payloadKeys(type)) {
            if (!keys.count(std::string(key.key))) nulls.emplace(std::string(key.key), JSONValue());
        }
        EXPECT_EQ(reencode(type, JSONValue(nulls)), minimal) << raw(type);

        for (const auto& key : keys) {
            // type is a structured binding, and some compilers refuse to capture one directly in a
            // lambda. The init-capture makes an ordinary copy and avoids that. The error must name
            // exactly the key that was removed.
            const auto missing = decodeFailure([&, type = type] { (void)reencode(type, without(minimal, {key})); });
            EXPECT_EQ(missing.kind(), DecodingError::Kind::keyNotFound) << raw(type) << "." << key;
            EXPECT_EQ(missing.pathString(), key);
            // The empty braces become a null JSONValue. The key is then present without a value,
            // which is reported as valueNotFound and not as keyNotFound.
            const auto null = decodeFailure([&, type = type] { (void)reencode(type, with(minimal, key, {})); });
            EXPECT_EQ(null.kind(), DecodingError::Kind::valueNotFound) << raw(type) << "." << key;
        }
    }
}

TEST(Payloads, WrongFormsFailTheWholePayloadAtTheirKey) {
    using K = DecodingError::Kind;
    using T = SyncEntityType;
    struct Case {
        T type;
        const char* key;
        const char* value;
        K kind;
        const char* path;
    };
    // Two kinds are easy to confuse. A value of the wrong JSON type is a typeMismatch, with no
    // conversion attempted: 0 is not accepted for archived, nor "21" for vatRateDefault. A value
    // of the right type that the member cannot hold is dataCorrupted: 21.5 for vatRateDefault, the
    // unknown name nl_19, or 18446744073709551616, which is 2^64 and too large for a 64-bit
    // integer. Errors inside nested objects and lists carry the full path, such as
    // lines[0].sortOrder.
    const Case cases[] = {
        {T::draftInvoice, "syncState", R"("Synced")", K::dataCorrupted, "syncState"},
        {T::draftInvoice, "vatTreatment", R"("nl_19")", K::dataCorrupted, "vatTreatment"},
        {T::draftInvoice, "subtotalCents", "12.5", K::dataCorrupted, "subtotalCents"},
        {T::draftInvoice, "snapshotData", R"({"orgName": "A", "orgAddress": "B",
            "customerCompanyName": "C"})", K::keyNotFound, "snapshotData.customerAddress"},
        {T::draftInvoice, "snapshotData", R"({"orgName": "A", "orgAddress": "B",
            "customerCompanyName": "C", "customerAddress": "D", "orgKvkNumber": 1234})",
         K::typeMismatch, "snapshotData.orgKvkNumber"},
        {T::invoiceLine, "lineMode", R"("hourly")", K::dataCorrupted, "lineMode"},
        {T::invoiceLine, "vatTreatmentOverride", R"("NL_21")", K::dataCorrupted,
         "vatTreatmentOverride"},
        {T::customer, "archived", "0", K::typeMismatch, "archived"},
        {T::customer, "defaultHourlyRate", R"("9500")", K::typeMismatch, "defaultHourlyRate"},
        {T::customer, "syncState", R"("deleted")", K::dataCorrupted, "syncState"},
        {T::orgSettings, "vatRateDefault", "21.5", K::dataCorrupted, "vatRateDefault"},
        {T::orgSettings, "vatRateDefault", R"("21")", K::typeMismatch, "vatRateDefault"},
        {T::invoiceSchedule, "workdays", R"({"ma": 800, "di": 800, "wo": 800, "do": 800,
            "vr": 800, "za": 0})", K::keyNotFound, "workdays.zo"},
        {T::invoiceSchedule, "lines", R"([{"id": "l1", "description": "Huur", "amountCents": 100,
            "vatTreatment": "nl_21"}])", K::keyNotFound, "lines[0].sortOrder"},
        {T::incomingInvoice, "imapUid", R"("12")", K::typeMismatch, "imapUid"},
        {T::incomingInvoice, "extractedAmount", R"("12")", K::typeMismatch, "extractedAmount"},
        {T::incomingInvoice, "extractionAttempts", R"("12")", K::typeMismatch,
         "extractionAttempts"},
        {T::miraboRule, "isSkip", "0", K::typeMismatch, "isSkip"},
        {T::proposal, "isTemplate", "1", K::typeMismatch, "isTemplate"},
        {T::bankTransaction, "amountCents", "12.5", K::dataCorrupted, "amountCents"},
        {T::bankTransaction, "bunqTransactionId", R"("9007199254740993")", K::typeMismatch,
         "bunqTransactionId"},
        {T::bankAccount, "bunqAccountId", R"("77")", K::typeMismatch, "bunqAccountId"},
        {T::bankTransaction, "bunqAccountId", "18446744073709551616", K::dataCorrupted,
         "bunqAccountId"},
    };
    for (const auto& c : cases) {
        // The rest of the fixture stays as it was, so the changed key is the only new reason for
        // decoding to fail.
        const auto payload = with(fixture(c.type), c.key, JSONValue::parse(c.value));
        const auto error = decodeFailure([&] { (void)reencode(c.type, payload); });
        EXPECT_EQ(error.kind(), c.kind) << raw(c.type) << ": " << error.what();
        EXPECT_EQ(error.pathString(), c.path) << raw(c.type) << ": " << error.what();
    }

    // The organisation of a layout template travels only under orgId.
    auto renamed = *without(fixture(T::invoiceTemplate), {"orgId"}).objectValue();
    // The extra organizationId is not a key of this record and does not stand in for orgId, so the
    // error still names orgId.
    renamed.emplace("organizationId", JSONValue("org-1"));
    const auto error = decodeFailure([&] { (void)reencode(T::invoiceTemplate, JSONValue(renamed)); });
    EXPECT_EQ(error.pathString(), "orgId");
}

TEST(Payloads, FreeJSONIsCarriedAsItStandsAndNullMeansAbsent) {
    const auto invoice = fixture(SyncEntityType::draftInvoice);
    // The samples cover text, a whole number, a fraction, a list and an empty object. The null
    // inside the list's object has to survive, because only a null in place of the whole
    // layoutConfig counts as absent.
    for (const char* layout : {R"("tekst")", "12", "4.25", "[1, {\"a\": null}]", "{}"}) {
        const auto value = JSONValue::parse(layout);
        const auto decoded = decodeJSON<DraftInvoicePayload>(with(invoice, "layoutConfig", value));
        ASSERT_TRUE(decoded.layoutConfig) << layout;
        EXPECT_EQ(*decoded.layoutConfig, value);
        EXPECT_EQ(*encodeJSON(decoded).find("layoutConfig"), value);
    }
    // The member could hold a JSON null as a value, but decoding makes it an empty optional, and
    // encoding then leaves the key out.
    const auto nullLayout = decodeJSON<DraftInvoicePayload>(with(invoice, "layoutConfig", {}));
    EXPECT_FALSE(nullLayout.layoutConfig);
    EXPECT_EQ(encodeJSON(nullLayout).find("layoutConfig"), nullptr);

    const auto nullLines = decodeJSON<IncomingInvoicePayload>(
        with(fixture(SyncEntityType::incomingInvoice), "extractedLines", {}));
    EXPECT_FALSE(nullLines.extractedLines);
}

// Keeps two things apart: what a record holds after decoding, where a missing key stays empty, and
// what a record made in code starts with, where declared defaults apply.
TEST(Payloads, AbsentValuesStayAbsentAndDeclaredValuesAreOnlyForCode) {
    const auto customer = decodeJSON<CustomerPayload>(
        without(fixture(SyncEntityType::customer), {"archived", "paymentTermsOverride"}));
    EXPECT_FALSE(customer.archived.has_value());
    EXPECT_FALSE(customer.paymentTermsOverride.has_value());
    const auto invoice = decodeJSON<DraftInvoicePayload>(fixture(SyncEntityType::draftInvoice));
    // Zero is a value of its own here and must not be read as "no override".
    EXPECT_EQ(invoice.paymentTermsOverride, 0);

    // Index 11 is the invoiceSchedule row of requiredKeys, so the payload has none of the optional
    // keys checked below.
    const auto pulled = decodeJSON<InvoiceSchedulePayload>(onlyKeys(
        fixture(SyncEntityType::invoiceSchedule), requiredKeys()[11].second));
    // Each operand asks whether the optional holds something, not what it holds. A
    // reviewWindowHours filled in with its default 0 would therefore count as present and fail the
    // check.
    EXPECT_FALSE(pulled.scheduleType || pulled.billingMoment || pulled.lines ||
                 pulled.reviewWindowHours || pulled.indexationMode || pulled.indexationAnchor ||
                 pulled.autoSend);

    // Value-initialising keeps the defaults declared in the record. Changing one alters what new
    // schedules start with, not how pulled ones are read.
    const InvoiceSchedulePayload made{};
    EXPECT_EQ(made.scheduleType, "hourly");
    EXPECT_EQ(made.billingMoment, "advance");
    // The default is a present but empty list, which is different from the empty optional that a
    // pulled record gets when the key is missing.
    EXPECT_EQ(made.lines, std::vector<ScheduleLinePayload>{});
    EXPECT_EQ(made.reviewWindowHours, 0);
    EXPECT_EQ(made.indexationMode, "none");
    EXPECT_EQ(made.indexationAnchor, "jan_1");
    EXPECT_FALSE(made.autoSend);
}

TEST(Payloads, ScheduleColumnTextsDecodeAsWorkdaysAndLines) {
    // A week without work has to spell out its days as zeros, as the next text does; an empty
    // object is refused.
    EXPECT_THROW((void)decodeJSONText<WorkdayConfig>("{}"), DecodingError);
    const auto idle = decodeJSONText<WorkdayConfig>(
        R"({"ma": 0, "di": 0, "wo": 0, "do": 0, "vr": 0, "za": 0, "zo": 0})");
    EXPECT_EQ(idle, (WorkdayConfig{0, 0, 0, 0, 0, 0, 0}));
    // The values follow the order ma, di, wo, do, vr, za, zo, so vr gets 400 and the weekend 0.
    const WorkdayConfig week{800, 800, 800, 800, 400, 0, 0};
    // The word do is reserved in C++, so the member must have another name. This check pins the
    // key it is written under.
    EXPECT_EQ(*encodeJSON(week).find("do"), JSONValue(800));
    EXPECT_EQ(decodeJSONText<WorkdayConfig>(encodeJSONText(week)), week);

    EXPECT_TRUE(decodeJSONText<std::vector<ScheduleLinePayload>>("[]").empty());
    const auto lines = decodeJSONText<std::vector<ScheduleLinePayload>>(
        R"([{"id": "l1", "description": "Huur {maandnaam}", "amountCents": 150000,
             "vatTreatment": "btw_hoog", "sortOrder": 1}])");
    ASSERT_EQ(lines.size(), 1u);
    // On a schedule line the VAT treatment is plain text and is carried as it stands, whereas an
    // invoice refuses a treatment name it does not know.
    EXPECT_EQ(lines[0].vatTreatment, "btw_hoog");
    // Equality has to take sortOrder into account, or a line that only moved would look unchanged.
    auto moved = lines[0];
    moved.sortOrder = 2;
    EXPECT_NE(moved, lines[0]);
}

// Unlike decodeJSON, fromStorage does not throw for the inputs tried here. Missing text, text that
// is cut off and an object without the required keys all give an empty result, so callers test the
// optional.
TEST(Payloads, StoredSnapshotIsReadOnlyWhenItDecodes) {
    EXPECT_FALSE(InvoiceSnapshotPayload::fromStorage(std::nullopt));
    EXPECT_FALSE(InvoiceSnapshotPayload::fromStorage(std::string()));
    EXPECT_FALSE(InvoiceSnapshotPayload::fromStorage(std::string("{}")));
    EXPECT_FALSE(InvoiceSnapshotPayload::fromStorage(std::string("{\"orgName\":")));
    // The unknown key legacy is passed over, and the missing orgKvkNumber leaves its member empty,
    // so neither prevents the snapshot from being read.
    const auto snapshot = InvoiceSnapshotPayload::fromStorage(std::string(
        R"({"orgName": "Studio Noord", "orgAddress": "Kade 1, Groningen",
            "customerCompanyName": "Bakkerij De Vries", "customerAddress": "", "legacy": 1})"));
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->customerAddress, "");
    EXPECT_FALSE(snapshot->orgKvkNumber);
}

// The two ids are 2^53 + 1 and 2^62 - 1. A double would round them to 2^53 and 2^62, so they stay
// correct only if no step in between uses one.
TEST(Payloads, BankTransactionNumbersBeyondDoublePrecisionSurvive) {
    const auto payload = fixture(SyncEntityType::bankTransaction);
    const auto transaction = decodeJSON<BankTransactionPayload>(payload);
    EXPECT_EQ(transaction.bunqTransactionId, 9007199254740993);
    EXPECT_EQ(transaction.bunqAccountId, 4611686018427387903);
    const auto text = encodeJSONText(transaction);
    // Looks at the text itself to show that the id is written as a bare integer, not in quotes or
    // with an exponent.
    EXPECT_NE(text.find("\"bunqTransactionId\":9007199254740993"), std::string::npos) << text;
    EXPECT_EQ(decodeJSONText<BankTransactionPayload>(text).bunqTransactionId, 9007199254740993);
}

TEST(Payloads, LineYieldsItsCalculationInput) {
    // The two keys are removed so that the last checks can show calcLine passing on empty members
    // as empty, without working out an amount or a treatment.
    const auto line = decodeJSON<InvoiceLinePayload>(
        without(fixture(SyncEntityType::invoiceLine), {"amountCents", "vatTreatmentOverride"}));
    const auto calc = line.calcLine();
    EXPECT_EQ(calc.lineMode, LineMode::hoursRate);
    EXPECT_EQ(calc.quantityHundredths, line.quantityHundredths);
    EXPECT_EQ(calc.unitPriceCents, line.unitPriceCents);
    EXPECT_FALSE(calc.amountCents);
    EXPECT_FALSE(calc.vatTreatmentOverride);
}

TEST(Payloads, UndeclaredTableKeysAreListedApartFromTheRecordKeys) {
    // Copies the declared keys in table order, so that the checks below can search them by name
    // and by position.
    const auto keysOf = [](SyncEntityType type) {
        std::vector<std::string> keys;
        for (const auto& key : payloadKeys(type)) keys.emplace_back(key.key);
        return keys;
    };
    const auto customer = keysOf(SyncEntityType::customer);
    EXPECT_EQ(std::count(customer.begin(), customer.end(), "language"), 0);
    // This check and the ones using index 1 depend on the order of the lists, so a key inserted
    // earlier breaks them even when the contents are right.
    EXPECT_EQ(undeclaredTableKeys(SyncEntityType::customer).front().key, "language");
    EXPECT_EQ(undeclaredTableKeys(SyncEntityType::orgSettings).size(), 5u);
    EXPECT_EQ(undeclaredTableKeys(SyncEntityType::incomingInvoice)[1].valueKind,
              CodingValueKind::number);
    // With nothing listed for this type, the made-up server key is the only one that
    // undeclaredKeys returns for it.
    EXPECT_TRUE(undeclaredTableKeys(SyncEntityType::bankTransaction).empty());
    EXPECT_EQ(keysOf(SyncEntityType::invoiceTemplate)[1], "orgId");
}
