/*
 * Checks that the record types in AllRecords agree with their SQLite tables and survive the trip
 * to a row and back. The typed tests run once for each record type: fullRecord fills a record
 * through recordFields(), encodeRecord turns it into column and value pairs, and these are
 * compared with the schema from tableInfo or saved and fetched again. clearOptionals makes the
 * counterpart whose NULLs show which fields are optional. The plain tests at the end cover details
 * of single records and helpers, such as the schedule's error column, booleans, hashing, key names
 * and calcLine().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>

#include "Persistence/AppDatabase.hpp"
#include "Persistence/BankRecords.hpp"
#include "Persistence/CustomerRecords.hpp"
#include "Persistence/InboxRecords.hpp"
#include "Persistence/InvoiceRecords.hpp"
#include "Persistence/OrgRecords.hpp"
#include "Persistence/ProposalRecords.hpp"
#include "Persistence/ScheduleRecords.hpp"

namespace brevanto {
namespace {

// Picks the sample by the member's type at compile time, so a record can be filled without naming
// its fields. Index 4, for example, gives text ending in "-4", true, 4.25 or 5'000'000'035. A type
// that is not optional, text, bool or double reaches the last branch and must accept a
// std::int64_t.
template <typename M>
void assignSample(M& target, std::string_view key, std::size_t index) {
    if constexpr (IsOptional<M>::value) {
        // An optional is filled through its inner type, so it gets the same kind of sample as a
        // required field would.
        typename M::value_type value{};
        assignSample(value, key, index);
        target = value;
    } else if constexpr (std::is_same_v<M, std::string>) {
        target = std::string(key) + "-" + std::to_string(index);
    } else if constexpr (std::is_same_v<M, bool>) {
        // Booleans alternate by position, so two of them in one record can hold the same value.
        target = index % 2 == 0;
    } else if constexpr (std::is_same_v<M, double>) {
        // A quarter plus a small whole number is exact in binary, so the value read back can be
        // compared with ==.
        target = 0.25 + static_cast<double>(index);
    } else {
        target = static_cast<std::int64_t>(index + 1) * 1'000'000'007LL;  // beyond 32 bits
    }
}

// A record with every field set, each to a value of its own.
template <typename R>
R fullRecord() {
    R record{};
    std::size_t index = 0;
    // The comma fold runs from left to right, so index follows the order of recordFields() and a
    // record type gets the same values on each call. The tests count on this when they build the
    // full record twice and pair up the results.
    std::apply([&](const auto&... f) { (assignSample(record.*(f.member), f.key, index++), ...); }, R::recordFields());
    return record;
}

// Empties the optional fields and leaves the required ones as they were. The members come from
// recordFields(), so an optional field is covered as soon as it is listed there.
template <typename R>
void clearOptionals(R& record) {
    std::apply(
        [&](const auto&... f) {
            (
                [&](auto& member) {
                    // member is a reference, so decay_t strips that before IsOptional looks at the
                    // type. The if constexpr keeps reset() from being compiled for required
                    // members, which have no such method.
                    if constexpr (IsOptional<std::decay_t<decltype(member)>>::value) member.reset();
                }(record.*(f.member)),
                ...);
        },
        R::recordFields());
}

// notNull and primaryKey are kept apart because SQLite does not report a TEXT PRIMARY KEY as NOT
// NULL unless the table declares it so. The tests join the two to decide whether a column is
// required.
struct ColumnInfo {
    std::string name;
    std::string type;
    bool notNull;
    bool hasDefault;
    bool primaryKey;
};

std::vector<ColumnInfo> tableInfo(DatabaseConnection& db, std::string_view table) {
    std::vector<ColumnInfo> columns;
    for (const Row& row : db.fetchAll("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)", {table})) {
        // row[3] is dflt_value, the fourth column of the SELECT list, so the two must stay in
        // step. It is NULL when the column declares no default.
        columns.push_back({row.get<std::string>("name"), row.get<std::string>("type"), row.get<bool>("notnull"),
                           !row[3].isNull(), row.get<bool>("pk")});
    }
    return columns;
}

template <typename R>
class RecordBindingTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each one has a database of its own and
    // finds no rows from another.
    AppDatabase db = AppDatabase::makeInMemory();

    // A table name can't be bound as a parameter, so it is joined into the SQL from the record's
    // own constant, while the id is bound.
    std::optional<R> fetch(const std::string& id) {
        return db.read([&](DatabaseConnection& c) {
            return c.fetchRecord<R>("SELECT * FROM " + std::string(R::databaseTableName) + " WHERE id = ?", {id});
        });
    }
};

using AllRecords = ::testing::Types<CustomerRecord, ContactPersonRecord, DraftInvoiceRecord, InvoiceLineRecord,
                                    CreditNoteRecord, InvoicePaymentRecord, InvoiceReminderRecord,
                                    InvoiceTemplateRecord, OrgSettingsRecord, OrgVariableRecord, EmailTemplateRecord,
                                    InvoiceScheduleRecord, AppNotificationRecord, IncomingInvoiceRecord,
                                    MiraboRuleRecord, ProposalRecord, ProposalRecipientRecord,
                                    ProposalShareLinkRecord, BankAccountRecord, BankTransactionRecord>;
// Each case is named after its record's table.
struct RecordTableName {
    template <typename R>
    static std::string GetName(int) {
        return std::string(R::databaseTableName);
    }
};
TYPED_TEST_SUITE(RecordBindingTest, AllRecords, RecordTableName);

// Every field has the column of its snake-case name, with the table's type and
// nullability; the table has no column without a field (schedules' error aside).
TYPED_TEST(RecordBindingTest, FieldsMatchTheTableColumnByColumn) {
    using R = TypeParam;
    const auto info = this->db.read([](DatabaseConnection& c) { return tableInfo(c, R::databaseTableName); });
    const auto encoded = encodeRecord(fullRecord<R>());
    std::set<std::string> fieldColumns;
    for (const auto& [column, value] : encoded) fieldColumns.insert(column);
    std::set<std::string> tableColumns;
    for (const auto& c : info) tableColumns.insert(c.name);
    if constexpr (std::is_same_v<R, InvoiceScheduleRecord>) tableColumns.erase("last_sync_error");
    EXPECT_EQ(fieldColumns, tableColumns);

    R cleared = fullRecord<R>();
    clearOptionals(cleared);
    // The two encodings are paired by index below, which works because both list the same fields
    // in the same order. A NULL in the cleared one marks an optional field.
    const auto encodedCleared = encodeRecord(cleared);
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const auto& [column, value] = encoded[i];
        const auto it = std::find_if(info.begin(), info.end(), [&, &column = column](const ColumnInfo& c) { return c.name == column; });
        ASSERT_NE(it, info.end()) << column;
        const bool optional = encodedCleared[i].second.isNull();
        // Fails in both directions: for an optional field on a required column and for a required
        // field on a nullable one.
        EXPECT_EQ(optional, !(it->notNull || it->primaryKey)) << column;
        // The full record holds no NULL, so each value shows its kind. What is neither text nor
        // real counts as an integer, booleans included.
        const std::string expectedType = value.text() ? "TEXT" : value.real() ? "REAL" : "INTEGER";
        EXPECT_EQ(it->type, expectedType) << column;
    }
}

TYPED_TEST(RecordBindingTest, SavesFetchesAndClearsOptionalFieldsWithNull) {
    using R = TypeParam;
    const R full = fullRecord<R>();
    this->db.write([&](DatabaseConnection& c) { full.save(c); });
    EXPECT_EQ(this->fetch(full.id), full);

    R cleared = full;
    clearOptionals(cleared);
    // Changing a required field too makes the copy differ from full even for a record type without
    // optional fields.
    cleared.syncState = "pendingUpload";
    EXPECT_NE(cleared, full);
    // The second save has the same id and must overwrite the row. The count of 1 further down
    // shows that no second row was added.
    this->db.write([&](DatabaseConnection& c) { cleared.save(c); });
    EXPECT_EQ(this->fetch(full.id), cleared);

    const auto raw = this->db.read([&](DatabaseConnection& c) {
        return *c.fetchOne("SELECT * FROM " + std::string(R::databaseTableName) + " WHERE id = ?", {full.id});
    });
    // Looks at the stored row without the record decoder, so a cleared field has to be a real NULL
    // in the table.
    for (const auto& [column, value] : encodeRecord(cleared)) {
        if (value.isNull()) {
            EXPECT_TRUE(raw.find(column)->isNull()) << column;
        }
    }
    EXPECT_EQ(this->db.read([](DatabaseConnection& c) {
                  return c.fetchValue<std::int64_t>("SELECT count(*) FROM " + std::string(R::databaseTableName));
              }),
              1);
    // Unlike save, insert must fail when the id is already there.
    EXPECT_THROW(this->db.write([&](DatabaseConnection& c) { full.insert(c); }), DatabaseError);
}

TYPED_TEST(RecordBindingTest, DecodesByNameFromColumnsInAnotherOrder) {
    using R = TypeParam;
    const R full = fullRecord<R>();
    this->db.write([&](DatabaseConnection& c) { full.save(c); });
    auto columns = recordColumns<R>();
    std::reverse(columns.begin(), columns.end());
    // The extra column comes first and the others follow in reverse, so a decoder that went by
    // position would read wrong values.
    std::string list = "'ignored' AS unknown_extra";
    for (const auto& column : columns) list += ", \"" + column + "\"";
    const auto decoded = this->db.read([&](DatabaseConnection& c) {
        return c.fetchRecords<R>("SELECT " + list + " FROM " + std::string(R::databaseTableName));
    });
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded.front(), full);
}

TYPED_TEST(RecordBindingTest, RequiredFieldMissingNullOrOfAnotherKindFailsDecoding) {
    using R = TypeParam;
    const auto encoded = encodeRecord(fullRecord<R>());
    R cleared = fullRecord<R>();
    clearOptionals(cleared);
    const auto encodedCleared = encodeRecord(cleared);
    // Row takes the column names through a shared pointer, so the rows built below can use one
    // list.
    auto names = std::make_shared<std::vector<std::string>>();
    std::vector<DatabaseValue> values;
    for (const auto& [column, value] : encoded) {
        names->push_back(column);
        values.push_back(value);
    }
    // The unchanged row must decode first; otherwise the failures below could come from something
    // other than the altered field.
    EXPECT_NO_THROW(decodeRecord<R>(Row(names, values)));
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const std::string key = camelCase(encoded[i].first);
        auto withValue = [&](DatabaseValue replacement) {
            auto changed = values;
            changed[i] = std::move(replacement);
            return Row(names, changed);
        };
        // Text is replaced by an integer and everything else by the text "7", so even text that
        // looks like a number must be refused. Optional fields go through this check as well,
        // since it comes before the skip below.
        const DatabaseValue wrongKind = encoded[i].second.text() ? DatabaseValue(std::int64_t{7}) : DatabaseValue("7");
        try {
            decodeRecord<R>(withValue(wrongKind));
            ADD_FAILURE() << key << " accepted a value of another kind";
        } catch (const RecordDecodingError& error) {
            EXPECT_EQ(error.key(), key);
        }
        if (encodedCleared[i].second.isNull()) continue;  // optional: NULL and missing are absent
        // The name list is copied before erasing, because names is shared with the rows that
        // withValue builds. Name and value go at the same index to keep the two lists aligned.
        auto without = std::make_shared<std::vector<std::string>>(*names);
        auto fewer = values;
        without->erase(without->begin() + static_cast<std::ptrdiff_t>(i));
        fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
        // The field is tried once as NULL and once with its column left out; both must report the
        // same key and the table's name.
        for (const Row& row : {withValue(DatabaseValue()), Row(without, fewer)}) {
            try {
                decodeRecord<R>(row);
                ADD_FAILURE() << key << " decoded without a value";
            } catch (const RecordDecodingError& error) {
                EXPECT_EQ(error.key(), key);
                EXPECT_EQ(error.recordType(), R::databaseTableName);
            }
        }
    }
}

// A row given only its NOT NULL columns without a default reads back with the
// table defaults, revision 1 and "synced", every optional field absent.
TYPED_TEST(RecordBindingTest, RowWithOnlyItsRequiredColumnsReadsBackWithTheDefaults) {
    using R = TypeParam;
    this->db.write([](DatabaseConnection& c) {
        std::string names;
        std::string marks;
        StatementArguments arguments;
        // Builds the INSERT from the schema, so a new required column is picked up without a
        // change here. Two such columns give the marks "?, ?".
        for (const auto& column : tableInfo(c, R::databaseTableName)) {
            if (!(column.notNull || column.primaryKey) || column.hasDefault) continue;
            names += (names.empty() ? "" : ", ") + column.name;
            marks += marks.empty() ? "?" : ", ?";
            // Each argument is text, so this works only while the required columns without a
            // default are text. A numeric one would keep "v-..." as text and then fail to decode.
            arguments.emplace_back(column.name == "id" ? std::string("minimal") : "v-" + column.name);
        }
        c.execute("INSERT INTO " + std::string(R::databaseTableName) + " (" + names + ") VALUES (" + marks + ")",
                  arguments);
    });
    const auto record = this->fetch("minimal");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->revision, 1);
    EXPECT_EQ(record->syncState, "synced");
    for (const auto& [column, value] : encodeRecord(*record)) {
        const auto info = this->db.read([](DatabaseConnection& c) { return tableInfo(c, R::databaseTableName); });
        const auto it = std::find_if(info.begin(), info.end(), [&, &column = column](const ColumnInfo& c) { return c.name == column; });
        // A nullable column left out of the INSERT must come back NULL, so this also fails when
        // such a column is given a default other than NULL.
        if (!it->notNull && !it->primaryKey) {
            EXPECT_TRUE(value.isNull()) << column;
        }
    }
}

TEST(RecordDetails, ScheduleSaveLeavesTheSyncErrorColumnAlone) {
    auto db = AppDatabase::makeInMemory();
    auto schedule = fullRecord<InvoiceScheduleRecord>();
    // The table has one column more than these 30, last_sync_error, which the record does not
    // carry.
    EXPECT_EQ(encodeRecord(schedule).size(), 30u);
    db.write([&](DatabaseConnection& c) {
        schedule.save(c);
        c.execute("UPDATE invoice_schedule SET last_sync_error = 'refused' WHERE id = ?", {schedule.id});
    });
    // Flipping a field makes the second save a real change. If save replaced the whole row instead
    // of updating its own columns, 'refused' would be lost.
    schedule.active = !schedule.active;
    db.write([&](DatabaseConnection& c) { schedule.save(c); });
    EXPECT_EQ(db.read([](DatabaseConnection& c) { return c.fetchValue<std::string>("SELECT last_sync_error FROM invoice_schedule"); }),
              "refused");
    EXPECT_EQ(db.read([](DatabaseConnection& c) { return c.fetchRecord<InvoiceScheduleRecord>("SELECT * FROM invoice_schedule"); }),
              schedule);
}

TEST(RecordDetails, BooleansStoreOneOrZeroAndReadAnyOtherIntegerAsTrue) {
    auto db = AppDatabase::makeInMemory();
    auto person = fullRecord<ContactPersonRecord>();
    person.isPrimary = true;
    person.isInvoiceContact = std::nullopt;
    db.write([&](DatabaseConnection& c) { person.save(c); });
    auto raw = db.read([](DatabaseConnection& c) { return *c.fetchOne("SELECT is_primary, is_invoice_contact FROM contact_person"); });
    EXPECT_EQ(raw[0], DatabaseValue(std::int64_t{1}));
    EXPECT_TRUE(raw[1].isNull());
    // These values are written past the record, which itself stores 1 for true. The 2 must read as
    // true, and the 0 as a present false rather than an absent value.
    db.write([](DatabaseConnection& c) { c.execute("UPDATE contact_person SET is_primary = 2, is_invoice_contact = 0"); });
    auto read = db.read([](DatabaseConnection& c) { return c.fetchRecord<ContactPersonRecord>("SELECT * FROM contact_person"); });
    EXPECT_EQ(read->isPrimary, true);
    EXPECT_EQ(read->isInvoiceContact, false);
}

TEST(RecordDetails, IncomingInvoicesHashOverAllFields) {
    const auto invoice = fullRecord<IncomingInvoiceRecord>();
    auto other = invoice;
    EXPECT_EQ(std::hash<IncomingInvoiceRecord>{}(invoice), std::hash<IncomingInvoiceRecord>{}(other));
    // The sample value has .25 as its fraction, so 0.93 is certain to differ from it. One changed
    // field has to be enough to change the hash.
    other.extractionConfidence = 0.93;
    EXPECT_NE(other, invoice);
    EXPECT_NE(std::hash<IncomingInvoiceRecord>{}(invoice), std::hash<IncomingInvoiceRecord>{}(other));
}

TEST(RecordDetails, KeysMapToSnakeCaseColumnsAndBack) {
    // Each capital becomes an underscore and a small letter, and back again, so imapUid gives
    // imap_uid. A key of one word stays as it is.
    for (const auto& [key, column] : std::vector<std::pair<std::string, std::string>>{
             {"organizationId", "organization_id"},
             {"orgId", "org_id"},
             {"isStandaloneCreditNote", "is_standalone_credit_note"},
             {"indexationPercentBps", "indexation_percent_bps"},
             {"imapUid", "imap_uid"},
             {"id", "id"}}) {
        EXPECT_EQ(snakeCase(key), column);
        EXPECT_EQ(camelCase(column), key);
    }
}

TEST(RecordDetails, CalcLineReadsModeAndOverrideStrictly) {
    struct Case {
        std::string lineMode;
        std::optional<std::string> vatOverride;
        LineMode mode;
        std::optional<VatTreatment> treatment;
    };
    // Matching is exact, including case: "Fixed" and an empty mode fall back to hoursRate, while
    // "NL_21" and the unknown "nl_22" give no override instead of an error.
    for (const auto& c : std::vector<Case>{
             {"fixed", std::nullopt, LineMode::fixed, std::nullopt},
             {"qty_price", "nl_0", LineMode::qtyPrice, VatTreatment::nl0},
             {"hours_rate", "verlegd", LineMode::hoursRate, VatTreatment::verlegd},
             {"Fixed", "NL_21", LineMode::hoursRate, std::nullopt},
             {"", "nl_22", LineMode::hoursRate, std::nullopt},
         }) {
        InvoiceLineRecord line = fullRecord<InvoiceLineRecord>();
        line.lineMode = c.lineMode;
        line.vatTreatmentOverride = c.vatOverride;
        // The missing quantity must arrive as missing and the amount unchanged, which shows that
        // calcLine() hands the numbers on without working them out.
        line.quantityHundredths = std::nullopt;
        line.amountCents = 12345;
        const CalcLine calc = line.calcLine();
        EXPECT_EQ(calc.lineMode, c.mode) << c.lineMode;
        EXPECT_EQ(calc.vatTreatmentOverride, c.treatment) << c.vatOverride.value_or("-");
        EXPECT_EQ(calc.amountCents, 12345);
        EXPECT_EQ(calc.quantityHundredths, std::nullopt);
        EXPECT_EQ(calc.unitPriceCents, line.unitPriceCents);
    }
}

}  // namespace
}  // namespace brevanto
