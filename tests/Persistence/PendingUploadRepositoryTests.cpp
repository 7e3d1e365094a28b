// The upload queue on a database file: enqueue, claim order, failures, the
// start-up reset, completion with its file, and the staged-path checks.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "Persistence/DatabaseError.hpp"
#include "Persistence/ActionQueueRepository.hpp"
#include "Persistence/PendingUploadRepository.hpp"
#include "RepositoryTestDatabase.hpp"
#include "Support/UUID.hpp"
#include "Sync/JSONCoding.hpp"

namespace brevanto::testing::stores {
namespace {

using Status = PendingUploadRecord::Status;

// Drives the upload queue through the life of a row: enqueue stores it as wachtend, claimNext
// turns it to bezig, and markFailed reopens it as fout, or complete deletes it together with its
// staged file. The tests go through the repository and then check the table with plain SQL, so
// both views must agree. The queue, the database and the clock are shared by the helpers within a
// test, and enqueue moves the clock so that rows have distinct ages. Files are a separate matter:
// a row only names a path, and a test that needs the file calls stage as well.
class PendingUploadRepositoryTest : public StoreTest {
protected:
    // The queue takes uploadFolder in the initialiser list, so that member has to stay declared
    // before queue. The directory is created here because stage opens files in it without creating
    // it.
    PendingUploadRepositoryTest()
        : uploadFolder(folder.path() / "container" / "PendingUploads"), queue(database, uploadFolder, clock) {
        std::filesystem::create_directories(uploadFolder);
    }

    // Stores a row without creating a file. The clock moves one second after each call, so rows
    // queued in succession get increasing creation times and the tests can tell which is oldest.
    PendingUploadRecord enqueue(const std::string& key, const std::string& name = "bon.pdf") {
        auto record = queue.enqueue(name, "application/pdf", "shareExtension", "PendingUploads/" + name, key);
        EXPECT_TRUE(record.has_value());
        clock.advance(std::chrono::seconds(1));
        return *record;
    }
    // The temporary stream closes at the end of its statement, so the file is complete on disk
    // when the path is returned.
    std::filesystem::path stage(const std::string& name) {
        const auto path = uploadFolder / name;
        std::ofstream(path) << "%PDF-1.4";
        return path;
    }
    // A row that is gone gives a marker text instead of an empty optional, so a failed comparison
    // says what happened.
    std::string status(const std::string& id) {
        return value<std::string>("SELECT status FROM pending_upload WHERE id = ?", {id}).value_or("<no row>");
    }

    std::filesystem::path uploadFolder;
    PendingUploadRepository queue;
};

TEST_F(PendingUploadRepositoryTest, EnqueueStoresAWaitingRowAndReturnsIt) {
    const auto record = queue.enqueue("bon.pdf", "application/pdf", "app", "PendingUploads/bon.pdf", "key-1");
    ASSERT_TRUE(record);
    EXPECT_TRUE(isUUID(record->id));
    EXPECT_EQ(record->status, Status::wachtend);
    EXPECT_EQ(record->attempts, 0);
    EXPECT_FALSE(record->submitDone);
    EXPECT_FALSE(record->lastError);
    EXPECT_EQ(record->createdAt, "2025-06-15T10:00:00.000Z");
    EXPECT_EQ(queue.openUploads(), std::vector<PendingUploadRecord>{*record});
    EXPECT_EQ(value<std::string>("SELECT status FROM pending_upload"), "wachtend");
    EXPECT_EQ(value<std::int64_t>("SELECT submit_done FROM pending_upload"), 0);
    // A queued upload lives in its own table and adds no entry to the outbox.
    EXPECT_EQ(count("outbox_change"), 0);
}

// The waiting count adds uploads to outbox entries: one upload gives 1, claiming it leaves 1, and
// one outbox entry beside it makes 2.
TEST_F(PendingUploadRepositoryTest, AQueuedReceiptCountsAsAWaitingChange) {
    const ActionQueueRepository outbox(database);
    auto waiting = outbox.observeWaitingChangeCount();
    std::stop_source stop;
    EXPECT_EQ(waiting.next(stop.get_token()), 0);
    enqueue("key-1");
    EXPECT_EQ(waiting.next(stop.get_token()), 1);
    // Being sent it still waits; the outbox's own entries count beside it.
    ASSERT_TRUE(queue.claimNext());
    database.write([](DatabaseConnection& db) {
        return db.execute("INSERT INTO outbox_change (idempotency_key, entity_type, entity_id, operation, "
                          "client_revision, payload, client_timestamp, created_at) VALUES ('c-1', 'customer', 'k-1', "
                          "'update', 1, '{}', '2025-06-15T10:00:00.000Z', '2025-06-15T10:00:00.000Z')");
    });
    // Two writes since the last read: the claim (still one) and the entry (two).
    auto seen = waiting.next(stop.get_token());
    // The stream may deliver the claim's value separately or go directly to the latest one. A
    // first 1 is therefore skipped once, and the value after it has to be 2.
    if (seen == 1) seen = waiting.next(stop.get_token());
    EXPECT_EQ(seen, 2);
}

TEST_F(PendingUploadRepositoryTest, AKeyAlreadyQueuedIsIgnoredWhateverItsState) {
    const auto first = enqueue("key-1");
    for (const char* state : {"wachtend", "bezig", "fout"}) {
        // The table holds a single row, so the update needs no WHERE. The key blocks a second
        // enqueue in each of the three states, and the refusal is an empty result, not an
        // exception.
        exec("UPDATE pending_upload SET status = ?", {state});
        EXPECT_FALSE(queue.enqueue("ander.pdf", "image/png", "app", "PendingUploads/ander.pdf", "key-1")) << state;
    }
    EXPECT_EQ(count("pending_upload"), 1);
    EXPECT_EQ(value<std::string>("SELECT file_name FROM pending_upload"), first.fileName);
}

TEST_F(PendingUploadRepositoryTest, RelativePathsOutsideTheUploadFolderAreRefused) {
    // The list covers a missing or empty name, another folder, parent steps, a hidden file, a
    // subfolder, a backslash and a different case of the folder name. The entry with a NUL passes
    // its length of 18 (15 for the folder and slash, 3 for the name), because a string built from
    // the literal alone would end at the NUL and become the acceptable "PendingUploads/a".
    const std::vector<std::string> refused = {
        "", "PendingUploads/", "PendingUploads", "bon.pdf", "Other/bon.pdf", "/etc/passwd",
        "PendingUploads/../brevanto.sqlite", "PendingUploads/..", "PendingUploads/.hidden",
        "PendingUploads/sub/bon.pdf", "PendingUploads/a\\b.pdf", "PendingUploads/a..b", std::string("PendingUploads/a\0b", 18),
        "pendinguploads/bon.pdf", "PendingUploads//bon.pdf"};
    for (const auto& path : refused) {
        try {
            // The key differs per path, so a duplicate key cannot be the reason that no row is
            // stored.
            queue.enqueue("bon.pdf", "application/pdf", "app", path, "key-" + path);
            ADD_FAILURE() << "accepted " << path;
        } catch (const PendingUploadError& error) {
            EXPECT_EQ(error.errorCase(), PendingUploadError::Case::invalidRelativePath) << path;
        }
    }
    EXPECT_EQ(count("pending_upload"), 0);
    // Spaces, brackets, hyphens and a single dot in the name are fine; the check is on where the
    // path leads, not on plain characters.
    EXPECT_TRUE(queue.enqueue("b.pdf", "application/pdf", "app", "PendingUploads/Bon 2025-06 (1).pdf", "ok"));
}

TEST_F(PendingUploadRepositoryTest, ClaimNextReturnsNothingWithoutOpenRows) {
    EXPECT_FALSE(queue.claimNext());
    const auto record = enqueue("key-1");
    ASSERT_TRUE(queue.claimNext());
    // The only row is bezig now, and a claimed row is not handed out again until it fails or is
    // reset.
    EXPECT_FALSE(queue.claimNext());
    EXPECT_EQ(status(record.id), "bezig");
}

TEST_F(PendingUploadRepositoryTest, ClaimedRowShowsBezigAndLeavesTheOpenList) {
    const auto record = enqueue("key-1");
    const auto claimed = queue.claimNext();
    ASSERT_TRUE(claimed);
    EXPECT_EQ(claimed->id, record.id);
    // The returned record already carries the new status, not the one the row had before the
    // claim.
    EXPECT_EQ(claimed->status, Status::bezig);
    EXPECT_TRUE(queue.openUploads().empty());
}

TEST_F(PendingUploadRepositoryTest, WaitingRowsAreClaimedBeforeFailedOnes) {
    const auto failing = enqueue("key-old");
    const auto waiting = enqueue("key-new");
    ASSERT_EQ(queue.claimNext()->id, failing.id);
    queue.markFailed(failing.id, "HTTP 500");
    // The failed row is older, yet the waiting one goes first.
    EXPECT_EQ(queue.claimNext()->id, waiting.id);
    // A failed row can be claimed again without the clock moving on, once no waiting row is left.
    EXPECT_EQ(queue.claimNext()->id, failing.id);
    EXPECT_FALSE(queue.claimNext());
}

// Two rounds of claim and failure bring attempts from 0 to 2. The later message replaces the
// earlier one, and the row is open again after each failure.
TEST_F(PendingUploadRepositoryTest, MarkFailedCountsTheAttemptAndReopensTheRow) {
    const auto record = enqueue("key-1");
    queue.claimNext();
    queue.markFailed(record.id, "Geen verbinding");
    queue.claimNext();
    queue.markFailed(record.id, "Time-out");
    const auto open = queue.openUploads();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].status, Status::fout);
    EXPECT_EQ(open[0].attempts, 2);
    EXPECT_EQ(open[0].lastError, "Time-out");
}

TEST_F(PendingUploadRepositoryTest, ResetInProgressOnlyTouchesClaimedRows) {
    const auto claimed = enqueue("a");
    const auto failed = enqueue("b");
    const auto waiting = enqueue("c");
    // Claims take the oldest waiting row first, so these two calls reach a and b and leave c
    // alone. That gives one row in each state before the reset: a bezig, b fout, c wachtend.
    queue.claimNext();  // a
    queue.claimNext();  // b
    queue.markFailed(failed.id, "kapot");
    queue.resetInProgress();
    EXPECT_EQ(status(claimed.id), "wachtend");
    EXPECT_EQ(status(failed.id), "fout");
    EXPECT_EQ(status(waiting.id), "wachtend");
    // The reset keeps the attempt already counted for the failed row.
    EXPECT_EQ(value<std::int64_t>("SELECT attempts FROM pending_upload WHERE id = ?", {failed.id}), 1);
}

TEST_F(PendingUploadRepositoryTest, MarkSubmittedSetsOnlyTheFlag) {
    const auto record = enqueue("a");
    queue.markSubmitted(record.id);
    // An unknown id is accepted silently and changes nothing.
    queue.markSubmitted("no-such-row");
    const auto open = queue.openUploads();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_TRUE(open[0].submitDone);
    EXPECT_EQ(open[0].status, Status::wachtend);
}

// Covers three endings: a row with its file, a row completed without a path, whose file stays on
// disk, and a row whose file is missing, which still completes without an error.
TEST_F(PendingUploadRepositoryTest, CompleteDeletesTheRowAndThenItsFile) {
    const auto withFile = enqueue("a", "bon.pdf");
    const auto withoutFile = enqueue("b", "foto.jpg");
    const auto gone = enqueue("c", "weg.pdf");
    const auto file = stage("bon.pdf");
    const auto kept = stage("foto.jpg");

    queue.complete(withFile.id, queue.stagedFileLocation(withFile));
    queue.complete(withoutFile.id, std::nullopt);
    queue.complete(gone.id, queue.stagedFileLocation(gone));  // the file never existed

    EXPECT_EQ(count("pending_upload"), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::exists(kept));
}

// The paths are a sibling of the upload folder, the database file, a route back out through "..",
// and a subfolder. The row must survive each refusal, so a rejected path leaves the upload in the
// queue.
TEST_F(PendingUploadRepositoryTest, CompleteRefusesAFileOutsideTheUploadFolder) {
    const auto record = enqueue("a");
    const auto outside = folder.path() / "container" / "elders.pdf";
    std::ofstream(outside) << "x";
    // This local path hides the fixture's database member within the test; count still reads
    // through the fixture.
    const auto database = folder.path() / "brevanto.sqlite";
    for (const auto& path : {outside, database, uploadFolder / ".." / "elders.pdf", uploadFolder / "sub" / "x.pdf"}) {
        EXPECT_THROW(queue.complete(record.id, path), PendingUploadError) << path;
    }
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_TRUE(std::filesystem::exists(database));
    EXPECT_EQ(count("pending_upload"), 1);
}

TEST_F(PendingUploadRepositoryTest, StagedFileLocationLiesInTheUploadFolder) {
    auto record = enqueue("a", "bon.pdf");
    EXPECT_EQ(queue.stagedFileLocation(record), uploadFolder / "bon.pdf");
    // Only the record in memory is changed. The path is checked again when the location is worked
    // out, and a bad one gives an empty result instead of an exception.
    record.relativePath = "PendingUploads/../../etc/passwd";  // a row written by something else
    EXPECT_FALSE(queue.stagedFileLocation(record));
}

TEST_F(PendingUploadRepositoryTest, RowsThatDoNotDecodeFailTheRead) {
    enqueue("a");
    exec("UPDATE pending_upload SET status = 'klaar!'");
    // The row is fetched directly and decoded by hand, so the unknown status meets fromRow itself,
    // whatever the list query selects.
    const auto row = database.read([](DatabaseConnection& db) { return db.fetchOne("SELECT * FROM pending_upload"); });
    EXPECT_THROW(PendingUploadRecord::fromRow(*row), RecordDecodingError);

    exec("UPDATE pending_upload SET status = 'fout', last_error = NULL");
    // A NULL last_error is valid even on a failed row, so this one decodes.
    EXPECT_EQ(queue.openUploads().size(), 1u);
    // A required column read as another kind makes the whole list fail.
    exec("UPDATE pending_upload SET attempts = 'veel'");
    EXPECT_THROW(queue.openUploads(), RecordDecodingError);
}

// Only wachtend and fout count as open, so the count runs 0, 1, 0, 1 through enqueue, claim and
// failure. One value is read after each write, which keeps the steps apart.
TEST_F(PendingUploadRepositoryTest, OpenCountFollowsEveryCommittedChange) {
    auto counts = queue.observeOpenCount();
    EXPECT_EQ(nextOf(counts), 0);
    const auto record = enqueue("a");
    EXPECT_EQ(nextOf(counts), 1);
    queue.claimNext();
    EXPECT_EQ(nextOf(counts), 0);
    queue.markFailed(record.id, "x");
    EXPECT_EQ(nextOf(counts), 1);

    // An observation started late begins with the current rows; it does not wait for another
    // write.
    auto list = queue.observeOpenUploads();
    const auto open = nextOf(list);
    ASSERT_TRUE(open);
    ASSERT_EQ(open->size(), 1u);
    EXPECT_EQ((*open)[0].status, Status::fout);
}

// Four threads empty the queue together. A total of 40 claims with 40 distinct ids proves that no
// row was missed or claimed twice: one shared row would give a total of 41 against 40 ids.
TEST_F(PendingUploadRepositoryTest, ConcurrentClaimsNeverShareARow) {
    constexpr int kRows = 40;
    for (int i = 0; i < kRows; ++i) enqueue("key-" + std::to_string(i), "bon" + std::to_string(i) + ".pdf");
    std::vector<std::vector<std::string>> claimedBy(4);
    {
        // The jthreads join when this block ends, so the results are read only after the last
        // claim.
        std::vector<std::jthread> drains;
        for (auto& claimed : claimedBy) {
            // Each thread appends to its own vector, and the outer vector already has its four
            // elements, so the references stay valid and no lock is needed.
            drains.emplace_back([&] {
                PendingUploadRepository copy = queue;
                while (auto record = copy.claimNext()) claimed.push_back(record->id);
            });
        }
    }
    std::set<std::string> all;
    std::size_t total = 0;
    for (const auto& claimed : claimedBy) {
        total += claimed.size();
        all.insert(claimed.begin(), claimed.end());
    }
    EXPECT_EQ(total, static_cast<std::size_t>(kRows));
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kRows));
}

// The JSON form carries every field under its camelCase name, the status as
// its raw text, and reads back the same value.
TEST(PendingUploadRecordCoding, RoundTripsWithCamelCaseKeys) {
    // The initialiser is positional, so it depends on the order of the record's fields. The
    // values, with attempts 3 and submitDone true, are not defaults, so a field lost on the way
    // shows up in the comparison.
    const PendingUploadRecord record{"u-1",          "bon.pdf", "application/pdf", "share", "PendingUploads/bon.pdf",
                                     "key-1",        Status::fout, 3,              true,    "2026-12-16T09:00:00.000Z",
                                     "Geen verbinding"};
    const JSONValue json = encodeJSON(record);
    const auto* object = json.objectValue();
    ASSERT_NE(object, nullptr);
    std::set<std::string> keys;
    for (const auto& [key, value] : *object) keys.insert(key);
    EXPECT_EQ(keys, (std::set<std::string>{"id", "fileName", "mimeType", "source", "relativePath", "idempotencyKey",
                                           "status", "attempts", "submitDone", "createdAt", "lastError"}));
    EXPECT_EQ(*json.find("status")->stringValue(), "fout");
    EXPECT_EQ(json.find("submitDone")->boolValue(), true);
    EXPECT_EQ(decodeJSON<PendingUploadRecord>(json), record);

    JSONValue::Object missing = *object;
    // A missing required field is a decoding error; it is not filled with an empty text.
    missing.erase("relativePath");
    EXPECT_THROW(decodeJSON<PendingUploadRecord>(JSONValue(missing)), DecodingError);
}

}  // namespace
}  // namespace brevanto::testing::stores
