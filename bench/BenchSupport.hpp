#pragma once
// Shared pieces of the benchmarks: a temporary folder, realistic pulled
// changes built from the wire fixtures, and a bare sqlite3 connection for the
// baselines (fixed SQL, bound values, no layers of ours in between).
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Persistence/DatabaseSyncStore.hpp"
#include "Persistence/DatabaseValue.hpp"
#include "Sync/JSONValue.hpp"
#include "Sync/SyncWire.hpp"

namespace brevanto::bench {

class BenchFolder {
public:
    BenchFolder() {
        std::random_device device;
        path_ = std::filesystem::temp_directory_path() / ("brevanto-bench-" + std::to_string(device()));
        std::filesystem::create_directories(path_);
    }
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
    std::filesystem::path file(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A payload of the wire fixtures (tests/Sync/fixtures/payloads/<type>.json)
// without its tombstone, so that pulled rows are live rows.
inline JSONValue::Object fixturePayload(SyncEntityType type) {
    const auto path = std::filesystem::path(BREVANTO_SOURCE_DIR) / "tests/Sync/fixtures/payloads" /
                      (std::string(raw(type)) + ".json");
    std::ifstream in(path);
    if (!in) throw std::runtime_error("missing fixture " + path.string());
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    JSONValue::Object payload = *JSONValue::parse(text).objectValue();
    payload.erase("deletedAt");
    return payload;
}

// `count` pulled changes in a realistic mix: per 20 changes 3 customers, 4
// invoices, 9 invoice lines and 4 bank transactions, every one a new entity.
inline std::vector<PullChange> pulledChanges(std::int64_t count) {
    const JSONValue::Object customer = fixturePayload(SyncEntityType::customer);
    const JSONValue::Object invoice = fixturePayload(SyncEntityType::draftInvoice);
    const JSONValue::Object line = fixturePayload(SyncEntityType::invoiceLine);
    const JSONValue::Object bank = fixturePayload(SyncEntityType::bankTransaction);
    std::vector<PullChange> changes;
    changes.reserve(static_cast<std::size_t>(count));
    std::string lastInvoice = "inv-0";
    std::string lastCustomer = "cus-0";
    for (std::int64_t i = 0; i < count; ++i) {
        const auto slot = i % 20;
        PullChange change;
        change.operation = SyncOperation::update;
        change.serverRevision = i + 1;
        change.changedAt = "2026-03-01T09:00:00.000Z";
        JSONValue::Object payload;
        if (slot < 3) {
            change.entityType = SyncEntityType::customer;
            change.entityId = lastCustomer = "cus-" + std::to_string(i);
            payload = customer;
            payload["companyName"] = JSONValue("Klant " + std::to_string(i) + " B.V.");
        } else if (slot < 7) {
            change.entityType = SyncEntityType::draftInvoice;
            change.entityId = lastInvoice = "inv-" + std::to_string(i);
            payload = invoice;
            payload["customerId"] = JSONValue(lastCustomer);
            payload["invoiceNumber"] = JSONValue("2026-" + std::to_string(100000 + i));
            payload["totalCents"] = JSONValue(std::int64_t(1000 + i % 90000));
        } else if (slot < 16) {
            change.entityType = SyncEntityType::invoiceLine;
            change.entityId = "lin-" + std::to_string(i);
            payload = line;
            payload["invoiceId"] = JSONValue(lastInvoice);
            payload["description"] = JSONValue("Werkzaamheden week " + std::to_string(i % 52 + 1));
            payload["sortOrder"] = JSONValue(slot);
        } else {
            change.entityType = SyncEntityType::bankTransaction;
            change.entityId = "bnk-" + std::to_string(i);
            payload = bank;
            payload["amountCents"] = JSONValue(std::int64_t(-(i % 50000)));
        }
        payload["id"] = JSONValue(change.entityId);
        payload["revision"] = JSONValue(change.serverRevision);
        change.payload = JSONValue(std::move(payload));
        changes.push_back(std::move(change));
    }
    return changes;
}

// A bare connection to a database file, for the baselines.
class BareConnection {
public:
    explicit BareConnection(const std::filesystem::path& path) {
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot open " + path.string());
        execute("PRAGMA journal_mode = WAL");
        execute("PRAGMA synchronous = FULL");  // as the product's writer
    }
    ~BareConnection() { sqlite3_close_v2(db_); }
    BareConnection(const BareConnection&) = delete;
    BareConnection& operator=(const BareConnection&) = delete;

    void execute(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            std::string text = message ? message : "?";
            sqlite3_free(message);
            throw std::runtime_error(text);
        }
    }
    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + ": " + sql);
        return statement;
    }
    void step(sqlite3_stmt* statement) {
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

inline void bind(sqlite3_stmt* statement, int index, const DatabaseValue& value) {
    if (const auto* integer = value.integer()) {
        sqlite3_bind_int64(statement, index, *integer);
    } else if (const auto* real = value.real()) {
        sqlite3_bind_double(statement, index, *real);
    } else if (const auto* text = value.text()) {
        sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_null(statement, index);
    }
}

// A database file with `invoices` invoices among the realistic mix (their
// customers, lines and bank transactions): up to kPulledInvoices pulled with
// the mix, past it the pulled invoices copied under new ids (the other
// entities stay as many).
struct InvoiceBooks {
    static constexpr std::int64_t kPulledInvoices = 10'000;
    BenchFolder folder;
    std::filesystem::path path = folder.file("books.sqlite");
    std::int64_t pulled = 0;
    explicit InvoiceBooks(std::int64_t invoices);
    // The id of the n-th invoice to edit (among those pulled).
    // One pulled invoice of each 20 changes: "inv-<20k + 3>", k below pulled / 4.
    std::string invoiceToEdit(std::int64_t n) const { return "inv-" + std::to_string(3 + 20 * (n % (pulled / 4))); }
};

// The books of each size, made once per process.
InvoiceBooks& invoiceBooks(std::int64_t invoices);

// Peak resident memory of this process so far, in kibibytes.
std::int64_t peakResidentKiB();

// This benchmark program started again as a child process with `arguments`,
// its standard input and output on pipes (standard error is shared). Used for
// figures a fresh process must give (memory of one side, a first document)
// and for a peer that must not share the measured process (the stand-in
// server). The destructor closes the child's input and waits for it.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // One line of the child's output, without its line feed; throws at the
    // end of its output.
    std::string readLine();
    // Closes the child's input and waits; its exit status.
    int wait();

private:
    int pid_ = -1;
    int input_ = -1;
    std::FILE* output_ = nullptr;
};

// The words of a line separated by spaces.
std::vector<std::string> words(const std::string& line);

}  // namespace brevanto::bench
