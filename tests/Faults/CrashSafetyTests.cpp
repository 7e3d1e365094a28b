// Crash safety: a child process writes through the repositories and applies
// pulled pages, and is killed with SIGKILL at random moments. After every kill
// the file must open, pass SQLite's integrity check, hold every local edit
// either whole (row, outbox entry, invoice totals) or not at all, and hold a
// cursor that never points past a page that was not applied. The writer
// reports each commit as it returns; every commit reported before a kill must
// be in the file after it. BREVANTO_FAULT_KILLS sets the number of kills
// (default 30; 300 for a long round). A second run lets the writer also sync
// with the stand-in server beside its edits, and holds every row to the sync's
// rules after each kill.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "APIClient/CurlHTTPTransport.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TokenStore.hpp"
#include "CrashWriterPages.hpp"
#include "FaultsSupport.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "Sync/SyncEngine.hpp"
#include "support/StandInServer.hpp"

using namespace brevanto;
using namespace brevanto::testing;

namespace {

// The number of kills: BREVANTO_FAULT_KILLS when it is a whole number from 1, else 30.
int faultKills() {
    const char* text = std::getenv("BREVANTO_FAULT_KILLS");
    if (text == nullptr || *text == '\0') return 30;
    char* end = nullptr;
    const long kills = std::strtol(text, &end, 10);
    if (*end != '\0' || kills < 1 || kills > 100000) return 30;
    return static_cast<int>(kills);
}

// One commit the writer reported: kind, id and value.
struct ReportedCommit {
    std::string kind;
    std::string id;
    std::string value;
};

// The commits in the writer's output; a last line cut short by the kill
// (no line feed yet) was not reported.
std::vector<ReportedCommit> reportedCommits(const std::string& log) {
    std::vector<ReportedCommit> commits;
    std::size_t start = 0;
    for (std::size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = log.substr(start, end - start);
        if (line.rfind("commit\t", 0) != 0) continue;
        const auto first = line.find('\t', 7);
        const auto second = first == std::string::npos ? first : line.find('\t', first + 1);
        if (second == std::string::npos) continue;
        commits.push_back({line.substr(7, first - 7), line.substr(first + 1, second - first - 1), line.substr(second + 1)});
    }
    return commits;
}

std::int64_t count(DatabaseConnection& db, const std::string& sql, const StatementArguments& arguments = {}) {
    return db.fetchValue<std::int64_t>(sql, arguments).value_or(-1);
}

// Each query counts rows that break one rule; every count must be 0.
const std::vector<std::pair<const char*, const char*>> kBrokenRules = {
    {"local customer without its outbox entry",
     "SELECT COUNT(*) FROM customer c WHERE c.id NOT LIKE 'pull-%' AND NOT EXISTS (SELECT 1 FROM outbox_change o "
     "WHERE o.entity_type = 'customer' AND o.entity_id = c.id)"},
    {"customer outbox entry without its row",
     "SELECT COUNT(*) FROM outbox_change o WHERE o.entity_type = 'customer' AND NOT EXISTS (SELECT 1 FROM customer c "
     "WHERE c.id = o.entity_id)"},
    {"draft invoice without its outbox entry",
     "SELECT COUNT(*) FROM draft_invoice d WHERE NOT EXISTS (SELECT 1 FROM outbox_change o WHERE o.entity_type = "
     "'draftInvoice' AND o.entity_id = d.id)"},
    {"invoice outbox entry without its row",
     "SELECT COUNT(*) FROM outbox_change o WHERE o.entity_type = 'draftInvoice' AND NOT EXISTS (SELECT 1 FROM "
     "draft_invoice d WHERE d.id = o.entity_id)"},
    {"invoice line without its outbox entry",
     "SELECT COUNT(*) FROM invoice_line l WHERE NOT EXISTS (SELECT 1 FROM outbox_change o WHERE o.entity_type = "
     "'invoiceLine' AND o.entity_id = l.id)"},
    {"deleted invoice line without its queued delete",
     "SELECT COUNT(*) FROM invoice_line l WHERE l.deleted_at IS NOT NULL AND NOT EXISTS (SELECT 1 FROM outbox_change "
     "o WHERE o.entity_type = 'invoiceLine' AND o.entity_id = l.id AND o.operation = 'delete')"},
    {"line outbox entry without its row",
     "SELECT COUNT(*) FROM outbox_change o WHERE o.entity_type = 'invoiceLine' AND NOT EXISTS (SELECT 1 FROM "
     "invoice_line l WHERE l.id = o.entity_id)"},
    {"pulled row without a synced state",
     "SELECT (SELECT COUNT(*) FROM customer WHERE id LIKE 'pull-%' AND sync_state <> 'synced')"},
};

// What one look at the file after a kill found; empty `broken` means sound.
struct Survey {
    std::vector<std::string> broken;
    std::int64_t cursorPage = 0;
    std::int64_t localEdits = 0;
};

std::string text(const DatabaseValue& value) {
    return value.isNull() ? std::string() : decodeDatabaseValue<std::string>(value, "value", "text");
}

// Every reported commit is in the file, with its value.
void checkReportedCommits(DatabaseConnection& db, std::int64_t cursorPage, const std::vector<ReportedCommit>& commits,
                          std::vector<std::string>& broken) {
    std::map<std::string, std::string> customers;
    for (const Row& row : db.fetchAll("SELECT id, company_name FROM customer")) customers[text(row[0])] = text(row[1]);
    std::set<std::string> drafts;
    for (const Row& row : db.fetchAll("SELECT id FROM draft_invoice")) drafts.insert(text(row[0]));
    std::map<std::string, std::pair<std::string, bool>> lines;
    for (const Row& row : db.fetchAll("SELECT id, description, deleted_at IS NOT NULL FROM invoice_line"))
        lines[text(row[0])] = {text(row[1]), decodeDatabaseValue<std::int64_t>(row[2], "deleted", "deleted") == 1};

    for (const ReportedCommit& commit : commits) {
        bool kept = false;
        if (commit.kind == "customer") {
            const auto found = customers.find(commit.id);
            kept = found != customers.end() && found->second == commit.value;
        } else if (commit.kind == "draft") {
            kept = drafts.contains(commit.id);
        } else if (commit.kind == "line") {
            const auto found = lines.find(commit.id);
            kept = found != lines.end() && found->second.first == commit.value;
        } else if (commit.kind == "lineDeleted") {
            const auto found = lines.find(commit.id);
            kept = found != lines.end() && found->second.second;
        } else if (commit.kind == "page") {
            kept = cursorPage >= std::stoll(commit.id);
        }
        if (!kept) broken.push_back("reported commit lost: " + commit.kind + " " + commit.id + " " + commit.value);
    }
}

Survey survey(const std::filesystem::path& path, const std::vector<ReportedCommit>& commits) {
    Survey result;
    AppDatabase database = AppDatabase::openOnDisk(path);
    database.read([&](DatabaseConnection& db) {
        const auto integrity = db.fetchValue<std::string>("PRAGMA integrity_check");
        if (integrity != "ok") result.broken.push_back("integrity_check: " + integrity.value_or("<nothing>"));
        for (const auto& [rule, sql] : kBrokenRules) {
            if (const auto n = count(db, sql); n != 0) result.broken.push_back(std::string(rule) + ": " + std::to_string(n));
        }
        result.cursorPage = crashWriterPageOf(db.fetchValue<std::string>("SELECT cursor_token FROM sync_cursor WHERE id = 1"));
        // Every page up to the cursor is there in full, and nothing of a later one.
        const std::int64_t half = kCrashWriterPageSize / 2;
        const auto pulledCustomers = count(db, "SELECT COUNT(*) FROM customer WHERE id LIKE 'pull-%' AND id NOT LIKE 'pull-bank-%'");
        const auto pulledBank = count(db, "SELECT COUNT(*) FROM bank_transaction WHERE id LIKE 'pull-bank-%'");
        if (pulledCustomers != result.cursorPage * half || pulledBank != result.cursorPage * half) {
            result.broken.push_back("cursor at page " + std::to_string(result.cursorPage) + " with " +
                                    std::to_string(pulledCustomers) + " pulled customers and " +
                                    std::to_string(pulledBank) + " pulled transactions");
        }
        if (result.cursorPage > 0) {
            const auto lastOfPage = count(db, "SELECT COUNT(*) FROM customer WHERE id = ?",
                                          {crashWriterCustomerId(result.cursorPage, half - 1)});
            if (lastOfPage != 1) result.broken.push_back("the cursor's own page is not all there");
        }
        result.localEdits = count(db, "SELECT COUNT(*) FROM outbox_change");
        checkReportedCommits(db, result.cursorPage, commits, result.broken);
    });
    // Totals: recomputing them from the lines changes nothing.
    const auto invoiceIds = database.read([](DatabaseConnection& db) {
        std::vector<std::string> ids;
        for (const Row& row : db.fetchAll("SELECT id, subtotal_cents, vat_cents, total_cents FROM draft_invoice"))
            ids.push_back(decodeDatabaseValue<std::string>(row[0], "id", "id"));
        return ids;
    });
    struct Undo {};
    for (const auto& id : invoiceIds) {
        try {
            database.write([&](DatabaseConnection& db) {
                const auto before = db.fetchOne("SELECT subtotal_cents, vat_cents, total_cents FROM draft_invoice WHERE id = ?", {id});
                InvoiceRepository::recalculateTotals(id, db);
                const auto after = db.fetchOne("SELECT subtotal_cents, vat_cents, total_cents FROM draft_invoice WHERE id = ?", {id});
                for (std::size_t i = 0; i < 3; ++i) {
                    if (!((*before)[i] == (*after)[i])) {
                        result.broken.push_back("totals of invoice " + id + " do not follow its lines");
                        break;
                    }
                }
                throw Undo{};
            });
        } catch (const Undo&) {
        }
    }
    return result;
}

std::uintmax_t fileSize(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(CrashSafety, EditsAndPulledPagesSurviveSigkillWhole) {
    FaultFolder folder;
    const auto database = folder.file("brevanto.sqlite");
    const auto output = folder.file("writer.log");
    std::mt19937_64 random(faultSeed(20261216));

    const int kills = faultKills();
    std::int64_t lastPage = 0;
    int killedWhileRunning = 0;
    for (int kill = 0; kill < kills; ++kill) {
        {
            const auto logged = fileSize(output);
            ChildProcess child({BREVANTO_CRASH_WRITER, database.string(), std::to_string(random())}, output);
            // Early kills land in opening and migrating; later ones among the
            // writes, once this child has committed its first step (however
            // slow a sanitizer build starts).
            if (kill >= 3) {
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (fileSize(output) == logged && child.running() && std::chrono::steady_clock::now() < giveUp)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kill < 3 ? 5 + random() % 40 : random() % 250));
            ASSERT_TRUE(child.running()) << "the writer ended by itself (status " << child.exitStatus() << ")";
            child.kill();
            ++killedWhileRunning;
        }
        const Survey found = survey(database, reportedCommits(readText(output)));
        for (const auto& broken : found.broken) ADD_FAILURE() << "after kill " << kill + 1 << ": " << broken;
        ASSERT_TRUE(found.broken.empty());
        EXPECT_GE(found.cursorPage, lastPage) << "the cursor went back";
        lastPage = found.cursorPage;
    }
    EXPECT_EQ(killedWhileRunning, kills);

    // The kills landed among real work: pages were applied, edits queued, and
    // commits of every kind reported and found.
    const auto commits = reportedCommits(readText(output));
    const Survey last = survey(database, commits);
    EXPECT_TRUE(last.broken.empty());
    EXPECT_GT(last.cursorPage, 0);
    EXPECT_GT(last.localEdits, 0);
    std::set<std::string> kinds;
    for (const auto& commit : commits) kinds.insert(commit.kind);
    EXPECT_EQ(kinds, (std::set<std::string>{"customer", "draft", "line", "lineDeleted", "page"}));
}

// A first sync writes several pages in one write with the last one's cursor.
// A kill inside such a write, after one page's rows and before the next
// page's, leaves the file as it was before the write: no row of it without
// its cursor, and the cursor never past a page; the writer after it takes
// the same pages again from the stored cursor.
TEST(CrashSafety, AKillBetweenTwoPagesOfOneWriteLosesAndSkipsNoPage) {
    FaultFolder folder;
    const auto database = folder.file("brevanto.sqlite");
    const auto output = folder.file("writer.log");
    std::mt19937_64 random(faultSeed(20261219));

    // Runs a writer that applies pages in groups until it has reported
    // `pages` more of them, then kills it.
    const auto runGrouped = [&](std::int64_t pages) {
        const auto reported = [&] {
            std::int64_t n = 0;
            for (const auto& commit : reportedCommits(readText(output))) n += commit.kind == "page" ? 1 : 0;
            return n;
        };
        const std::int64_t before = reported();
        ChildProcess child({BREVANTO_CRASH_WRITER, database.string(), std::to_string(random()), "grouped"}, output);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (reported() < before + pages && child.running() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(child.running()) << "the writer ended by itself (status " << child.exitStatus() << ")";
        child.kill();
    };

    runGrouped(3);
    const Survey first = survey(database, reportedCommits(readText(output)));
    for (const auto& broken : first.broken) ADD_FAILURE() << "after the first writer: " << broken;
    ASSERT_GT(first.cursorPage, 0);

    {
        ChildProcess child({BREVANTO_CRASH_WRITER, database.string(), std::to_string(random()), "die-inside-group"},
                           output);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (child.running() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_FALSE(child.running()) << "the writer did not die inside its write";
    }
    const Survey inside = survey(database, reportedCommits(readText(output)));
    for (const auto& broken : inside.broken) ADD_FAILURE() << "after the kill inside the write: " << broken;
    EXPECT_EQ(inside.cursorPage, first.cursorPage) << "the cursor moved with a write that never committed";
    {
        AppDatabase file = AppDatabase::openOnDisk(database);
        file.read([&](DatabaseConnection& db) {
            EXPECT_EQ(count(db, "SELECT COUNT(*) FROM customer WHERE id = ?",
                            {crashWriterCustomerId(first.cursorPage + 1, 0)}),
                      0)
                << "a row of the write that never committed is in the file";
        });
    }

    // The next writer goes on from the stored cursor: the two pages come in,
    // with every page before them still whole.
    runGrouped(3);
    const Survey after = survey(database, reportedCommits(readText(output)));
    for (const auto& broken : after.broken) ADD_FAILURE() << "after the next writer: " << broken;
    EXPECT_GE(after.cursorPage, first.cursorPage + 2);
}

namespace {

// The rules of a writer that syncs: a row that says it holds a local edit has
// its outbox entry, a row without one is synced at the revision the server
// holds, and no row is in conflict (this device is the only writer).
const std::vector<std::pair<const char*, const char*>> kSyncedRules = {
    {"customer marked pending without its outbox entry",
     "SELECT COUNT(*) FROM customer c WHERE c.sync_state IN ('localOnly', 'pendingUpload', 'tombstoned') AND NOT "
     "EXISTS (SELECT 1 FROM outbox_change o WHERE o.entity_type = 'customer' AND o.entity_id = c.id)"},
    {"draft marked pending without its outbox entry",
     "SELECT COUNT(*) FROM draft_invoice d WHERE d.sync_state IN ('localOnly', 'pendingUpload', 'tombstoned') AND NOT "
     "EXISTS (SELECT 1 FROM outbox_change o WHERE o.entity_type = 'draftInvoice' AND o.entity_id = d.id)"},
    {"line marked pending without its outbox entry",
     "SELECT COUNT(*) FROM invoice_line l WHERE l.sync_state IN ('localOnly', 'pendingUpload', 'tombstoned') AND NOT "
     "EXISTS (SELECT 1 FROM outbox_change o WHERE o.entity_type = 'invoiceLine' AND o.entity_id = l.id)"},
    {"row in conflict",
     "SELECT (SELECT COUNT(*) FROM customer WHERE sync_state = 'conflict') + (SELECT COUNT(*) FROM draft_invoice "
     "WHERE sync_state = 'conflict') + (SELECT COUNT(*) FROM invoice_line WHERE sync_state = 'conflict')"},
    {"outbox entry without its row",
     "SELECT COUNT(*) FROM outbox_change o WHERE NOT EXISTS (SELECT 1 FROM customer WHERE id = o.entity_id) AND NOT "
     "EXISTS (SELECT 1 FROM draft_invoice WHERE id = o.entity_id) AND NOT EXISTS (SELECT 1 FROM invoice_line WHERE "
     "id = o.entity_id)"},
};

const std::map<std::string, std::string> kSyncedTables = {
    {"customer", "customer"}, {"draft_invoice", "draftInvoice"}, {"invoice_line", "invoiceLine"}};

// What breaks the rules in the file now; `lastPass` also asks that nothing waits.
std::vector<std::string> syncedSurvey(const std::filesystem::path& path, const StandInServer& server,
                                      const std::vector<ReportedCommit>& commits, bool lastPass) {
    std::vector<std::string> broken;
    AppDatabase database = AppDatabase::openOnDisk(path);
    database.read([&](DatabaseConnection& db) {
        const auto integrity = db.fetchValue<std::string>("PRAGMA integrity_check");
        if (integrity != "ok") broken.push_back("integrity_check: " + integrity.value_or("<nothing>"));
        for (const auto& [rule, sql] : kSyncedRules) {
            if (const auto n = count(db, sql); n != 0) broken.push_back(std::string(rule) + ": " + std::to_string(n));
        }
        for (const auto& [table, type] : kSyncedTables) {
            for (const Row& row : db.fetchAll("SELECT id, revision, deleted_at IS NOT NULL FROM " + table +
                                              " WHERE sync_state = 'synced'")) {
                const std::string id = text(row[0]);
                const auto revision = decodeDatabaseValue<std::int64_t>(row[1], "revision", table);
                const auto held = server.entity("org-1", type, id);
                if (!held || held->serverRevision != revision) {
                    broken.push_back(table + " " + id + " synced at revision " + std::to_string(revision) +
                                     ", the server holds " + (held ? std::to_string(held->serverRevision) : "nothing"));
                }
            }
        }
        if (lastPass && count(db, "SELECT COUNT(*) FROM outbox_change") != 0) broken.push_back("changes still wait");
        // Every reported edit is there, or on the server: a line deleted and
        // synced leaves the file with its delete's copy from the server.
        std::set<std::string> deletedLines;
        for (const auto& commit : commits)
            if (commit.kind == "lineDeleted") deletedLines.insert(commit.id);
        for (const auto& commit : commits) {
            bool kept = true;
            if (commit.kind == "customer") {
                kept = db.fetchValue<std::string>("SELECT company_name FROM customer WHERE id = ?", {commit.id}) ==
                       commit.value;
            } else if (commit.kind == "draft") {
                kept = count(db, "SELECT COUNT(*) FROM draft_invoice WHERE id = ?", {commit.id}) == 1;
            } else if (commit.kind == "line" || commit.kind == "lineDeleted") {
                const auto row = db.fetchOne("SELECT description, deleted_at IS NOT NULL FROM invoice_line WHERE id = ?",
                                             {commit.id});
                const bool deleted = deletedLines.contains(commit.id);
                if (row) {
                    kept = (commit.kind == "line" ? text((*row)[0]) == commit.value : true) &&
                           (!deleted || decodeDatabaseValue<std::int64_t>((*row)[1], "deleted", "line") == 1);
                } else {
                    // Gone from the file: only after the server took its delete
                    // (a delete the kill kept from being reported included).
                    const auto held = server.entity("org-1", "invoiceLine", commit.id);
                    kept = held && held->deleted;
                }
            }
            if (!kept) broken.push_back("reported commit lost: " + commit.kind + " " + commit.id + " " + commit.value);
        }
        if (lastPass) {
            for (const auto& commit : commits) {
                if (commit.kind == "customer" && !server.entity("org-1", "customer", commit.id))
                    broken.push_back("customer " + commit.id + " never reached the server");
            }
        }
    });
    return broken;
}

}  // namespace

TEST(CrashSafety, SyncPassesBesideTheEditsLeaveNoRowInAFalseStateAcrossSigkills) {
    FaultFolder folder;
    StandInServer server;
    const auto tokens = server.issueTokens("org-1", kCrashWriterDeviceId);
    const auto database = folder.file("brevanto.sqlite");
    const auto output = folder.file("writer.log");
    std::mt19937_64 random(faultSeed(20261219));

    // Half the kills of the writer that never pushes: each run now also waits on
    // the loopback exchanges.
    const int kills = std::max(faultKills() / 2, 1);
    for (int kill = 0; kill < kills; ++kill) {
        {
            const auto logged = fileSize(output);
            ChildProcess child({BREVANTO_CRASH_WRITER, database.string(), std::to_string(random()), server.baseURL(),
                                tokens.accessToken, tokens.refreshToken},
                               output);
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (fileSize(output) == logged && child.running() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 300));
            ASSERT_TRUE(child.running()) << "the writer ended by itself (status " << child.exitStatus() << ")";
            child.kill();
        }
        for (const auto& broken : syncedSurvey(database, server, reportedCommits(readText(output)), false))
            ADD_FAILURE() << "after kill " << kill + 1 << ": " << broken;
        ASSERT_FALSE(::testing::Test::HasFailure());
    }

    // One more writer, left to finish: two passes bring everything in step.
    {
        AppDatabase file = AppDatabase::openOnDisk(database);
        auto store = std::make_shared<DatabaseSyncStore>(file);
        auto client = std::make_shared<SyncAPIClient>(
            server.baseURL(),
            std::make_shared<InMemoryTokenStore>(TokenPair{tokens.accessToken, tokens.refreshToken, tokens.expiresIn}),
            kCrashWriterDeviceId, std::make_shared<CurlHTTPTransport>());
        SyncEngine engine(kCrashWriterDeviceId, store, client,
                          {SyncEntityType::customer, SyncEntityType::draftInvoice, SyncEntityType::invoiceLine});
        engine.sync(SyncTrigger::manual);
        engine.sync(SyncTrigger::manual);
        EXPECT_EQ(engine.status().kind(), SyncEngineStatus::Case::idle) << describe(engine.status());
    }
    const auto commits = reportedCommits(readText(output));
    for (const auto& broken : syncedSurvey(database, server, commits, true)) ADD_FAILURE() << "at the end: " << broken;

    // The kills landed among real work: passes ran and edits of every kind were made.
    std::set<std::string> kinds;
    for (const auto& commit : commits) kinds.insert(commit.kind);
    EXPECT_EQ(kinds, (std::set<std::string>{"customer", "draft", "line", "lineDeleted", "pass"}));
    EXPECT_GT(server.count("POST", "/api/sync/push"), 0u);
}
