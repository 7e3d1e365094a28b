// Shared-file import (with the trust rules for the folder other programs
// write into) and the upload queue drain, against the stand-in server and a
// real database and folder.
#include <fstream>

#include "App/SharedFileImporter.hpp"
#include "App/UploadQueueDrain.hpp"
#include "ServiceTestSupport.hpp"
#include "Sync/JSONValue.hpp"

namespace brevanto::testing {
namespace {

// Each import or drain is made by a new object, so what one run leaves for the next sits in the
// database, the folder and the fixture, much as after a restart of the app.
struct UploadQueueTest : ServiceTest {
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before an import reads it. Binary mode keeps the bytes and the size as given.
    void write(const std::string& name, const std::string& text) {
        std::ofstream(uploadFolder() / name, std::ios::binary) << text;
    }
    // The sidecar's own name and the file name inside it are given apart, so a test can let a
    // sidecar point at another file, a missing one or a path outside the folder.
    void writeSidecar(const std::string& sidecar, const std::string& filename, const std::string& key,
                      const std::string& mimeType = "application/pdf") {
        nlohmann::json meta{{"filename", filename}, {"mimeType", mimeType}, {"source", "share"},
                            {"idempotencyKey", key}, {"createdAt", "2026-12-16T09:00:00Z"}};
        write(sidecar, meta.dump());
    }
    // symlink_status looks at the entry itself and does not follow it, so a link counts as present
    // whatever has become of its target.
    bool exists(const std::string& name) const { return std::filesystem::exists(std::filesystem::symlink_status(uploadFolder() / name)); }
    void importOnce() { SharedFileImporter(store, *repository).importSharedFiles(); }
    void drainOnce() { UploadQueueDrain({pipeline, client, repository, store, countingSyncNow()}).drainPendingUploads(); }
    // Returns all uploads since the start of the test, not only those of the last drain, so the
    // counts add up over several drains.
    std::vector<RecordedRequest> uploads() { return server.requests("POST", "/api/native/v1/mirabo/upload"); }
};

// The second half repeats the same sidecar, as when a share is offered twice.
TEST_F(UploadQueueTest, ImportRecordsTheSharedFileOnceAndDeletesTheSidecar) {
    write("a.pdf", "%PDF-1.7 a");
    writeSidecar("a.pdf.meta.json", "a.pdf", "k");

    importOnce();
    auto queued = rows();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].fileName, "a.pdf");
    EXPECT_EQ(queued[0].relativePath, "PendingUploads/a.pdf");
    EXPECT_EQ(queued[0].idempotencyKey, "k");
    EXPECT_EQ(queued[0].source, "share");
    EXPECT_FALSE(exists("a.pdf.meta.json"));
    // Only the sidecar goes at import; the file itself has to stay for the drain to upload.
    EXPECT_TRUE(exists("a.pdf"));
    EXPECT_TRUE(logCapture.contains("[AppEnvironment] importSharedFiles: geïmporteerd a.pdf"));

    // The same idempotency key as the recorded row: no second row is made, yet the sidecar is
    // removed, or it would come back at every import.
    writeSidecar("a.pdf.meta.json", "a.pdf", "k");
    importOnce();
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_FALSE(exists("a.pdf.meta.json"));
}

TEST_F(UploadQueueTest, UnreadableOrOrphanSidecarsAreDeletedOthersIgnored) {
    // Lacks the ending ".meta.json", so it is no sidecar and must be left alone.
    write("x.json", "{}");
    write("broken.meta.json", R"({"filename":"b.pdf","mimeType":"application/pdf","source":"s","idempotencyKey":"k2"})");
    // A sound sidecar whose file was never written.
    writeSidecar("gone.pdf.meta.json", "gone.pdf", "k3");
    importOnce();
    EXPECT_TRUE(exists("x.json"));
    EXPECT_FALSE(exists("broken.meta.json"));  // no createdAt
    EXPECT_FALSE(exists("gone.pdf.meta.json"));
    EXPECT_TRUE(rows().empty());
    // These sidecars are cleared away without a refusal in the log; that word is kept for the ones
    // that break a trust rule.
    EXPECT_FALSE(logCapture.contains("geweigerd"));
}

TEST_F(UploadQueueTest, UntrustedSidecarsAreRefusedLoggedAndTheirFilesNeverRecorded) {
    write("ok.pdf", "%PDF-1.7");
    write(".hidden.pdf", "%PDF-1.7");
    // The link lies inside the folder under a harmless name, but leads to the database one level
    // up.
    std::filesystem::create_symlink(folder.path() / "brevanto.sqlite", uploadFolder() / "link.pdf");
    write("tekst.pdf", "geen pdf");
    // One byte over the limit, the smallest size that must be refused.
    const std::string big(SharedFiles::kMaxFileBytes + 1, 'x');
    write("big.pdf", big);
    // The file name is a std::string and not a char pointer, because one row carries a NUL inside
    // it.
    struct Row {
        const char* sidecar;
        std::string filename;
        std::string mimeType;
    };
    // The rows cover a way up, an absolute path, a backslash, a NUL, a hidden file, a refused
    // type, a link, a file over the limit and a text posing as a PDF. In the NUL row the 8
    // characters are "ok.pdf", the NUL and "x": read only up to the NUL, the name would point at
    // the sound ok.pdf. The type row names that same sound file, so there the type alone decides.
    const std::vector<Row> table{
        {"up.meta.json", "../x", "application/pdf"},
        {"abs.meta.json", "/etc/passwd", "application/pdf"},
        {"back.meta.json", "a\\b.pdf", "application/pdf"},
        {"nul.meta.json", std::string("ok.pdf\0x", 8), "application/pdf"},
        {"dot.meta.json", ".hidden.pdf", "application/pdf"},
        {"type.meta.json", "ok.pdf", "text/html"},
        {"link.meta.json", "link.pdf", "application/pdf"},
        {"big.meta.json", "big.pdf", "application/pdf"},
        {"text.meta.json", "tekst.pdf", "application/pdf"},
    };
    int key = 0;
    // Every sidecar gets its own key, so none can be passed over as a duplicate of another.
    for (const auto& row : table) writeSidecar(row.sidecar, row.filename, "key-" + std::to_string(++key), row.mimeType);
    // A sidecar that is itself a link to somebody else's file.
    std::filesystem::create_symlink(folder.path() / "brevanto.sqlite", uploadFolder() / "linked.meta.json");

    importOnce();

    EXPECT_TRUE(rows().empty());
    // A refused sidecar is deleted too, and each one is named in the log so the refusal can be
    // traced.
    for (const auto& row : table) {
        EXPECT_FALSE(exists(row.sidecar)) << row.sidecar;
        EXPECT_TRUE(logCapture.contains(std::string("importSharedFiles: geweigerd ") + row.sidecar)) << row.sidecar;
    }
    EXPECT_TRUE(logCapture.contains("importSharedFiles: geweigerd linked.meta.json (symbolische koppeling)"));
    EXPECT_FALSE(exists("linked.meta.json"));
    // Removing the linked sidecar must take away the link only, never the file it leads to.
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "brevanto.sqlite"));  // the link's target is untouched
}

TEST_F(UploadQueueTest, DrainUploadsOneAtATimeAndStopsAtTheFirstFailure) {
    // Without on-device reading every upload has to ask the server for the extraction, which is
    // checked at the end.
    pipeline->available = false;
    write("r1.pdf", "one");
    write("r2.pdf", "two");
    ASSERT_TRUE(repository->enqueue("r1.pdf", "application/pdf", "share", "PendingUploads/r1.pdf", "k1"));
    // Keeps the two rows apart in time, so that r1 is the older one and the order does not hang on
    // two equal moments.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(repository->enqueue("r2.pdf", "application/pdf", "share", "PendingUploads/r2.pdf", "k2"));
    server.enqueue("POST", "/api/native/v1/mirabo/upload", StandInReply::json(500, {{"error", "stuk"}}));

    drainOnce();

    // The 500 on the first file ends the drain: the second is not tried, and no sync is asked for.
    ASSERT_EQ(uploads().size(), 1u);
    EXPECT_EQ(syncRequests.load(), 0);
    const auto failed = repository->openUploads();
    ASSERT_EQ(failed.size(), 2u);
    // Looked up by key, so the check does not lean on the order in which open uploads are
    // returned.
    const auto r1 = std::find_if(failed.begin(), failed.end(), [](const auto& r) { return r.idempotencyKey == "k1"; });
    // A failed upload stays among the open ones with its attempt counted, which lets the next
    // drain take it up again.
    EXPECT_EQ(r1->status, PendingUploadRecord::Status::fout);
    EXPECT_EQ(r1->attempts, 1);
    EXPECT_TRUE(logCapture.contains("[AppEnvironment] PendingUpload " + r1->id + " upload mislukt: "));

    // Two replies for the two rows that are still open, the failed one and the untried one.
    server.enqueue("POST", "/api/native/v1/mirabo/upload", uploadReply({"in-2"}));
    server.enqueue("POST", "/api/native/v1/mirabo/upload", uploadReply({"in-1"}));
    drainOnce();
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(exists("r1.pdf"));
    EXPECT_FALSE(exists("r2.pdf"));
    // One sync for the whole drain, not one per file; the failed drain before added none.
    EXPECT_EQ(syncRequests.load(), 1);
    for (const auto& request : uploads()) EXPECT_EQ(formField(request, "needsServerExtraction"), "true");
    // One failed upload and two that succeeded make 3. Any extraction submission would have raised
    // the number.
    EXPECT_EQ(server.requests().size(), 3u);  // no extraction submission without the model
}

// The rows are queued but their files are never written, as when somebody emptied the folder.
TEST_F(UploadQueueTest, MissingFilesAreSkippedAndTheDrainEndsWithOneSync) {
    for (const char* key : {"m1", "m2", "m3"}) {
        ASSERT_TRUE(repository->enqueue(std::string(key) + ".pdf", "application/pdf", "share",
                                        "PendingUploads/" + std::string(key) + ".pdf", key));
    }
    drainOnce();
    EXPECT_TRUE(rows().empty());
    // The table is counted directly as well, so the rows are really gone from the database.
    EXPECT_EQ(count("SELECT COUNT(*) FROM pending_upload"), 0);
    int skipped = 0;
    // Each message that matches adds one, as true counts as 1: one line per skipped file is
    // expected.
    for (const auto& line : logCapture.messages(LogCategory::app)) skipped += line.ends_with(": bestand ontbreekt — overgeslagen");
    EXPECT_EQ(skipped, 3);
    // The sync is asked for although nothing was uploaded.
    EXPECT_EQ(syncRequests.load(), 1);
    EXPECT_TRUE(uploads().empty());
}

// One file can give several items: the server answers a single upload with the ids "a" and "b",
// and the one reading made on the device must go to both.
TEST_F(UploadQueueTest, OnDeviceReadingIsSubmittedForEveryItemAndTheRowCompletes) {
    pipeline->answer(sampleSubmission());
    write("s.pdf", "scan");
    const auto row = repository->enqueue("s.pdf", "application/pdf", "share", "PendingUploads/s.pdf", "ks");
    ASSERT_TRUE(row);
    server.enqueue("POST", "/api/native/v1/mirabo/upload", uploadReply({"a", "b"}));
    server.route("POST", "/api/native/v1/mirabo/a/extraction", [](const RecordedRequest&) {
        return StandInReply::json(200, {{"accepted", true}, {"source", "device-fm"}});
    });
    server.route("POST", "/api/native/v1/mirabo/b/extraction", [](const RecordedRequest&) {
        return StandInReply::json(200, {{"accepted", true}, {"source", "device-fm"}});
    });

    drainOnce();

    ASSERT_EQ(uploads().size(), 1u);
    // The device has read the file, so the server is told not to do it again.
    EXPECT_EQ(formField(uploads()[0], "needsServerExtraction"), "false");
    const auto a = server.requests("POST", "/api/native/v1/mirabo/a/extraction");
    const auto b = server.requests("POST", "/api/native/v1/mirabo/b/extraction");
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    // Both items receive the same body: the reading belongs to the file and not to one item.
    EXPECT_EQ(a[0].body, b[0].body);
    EXPECT_TRUE(logCapture.contains("[AppEnvironment] PendingUpload " + row->id + " voltooid: [\"a\", \"b\"]"));
    EXPECT_TRUE(rows().empty());
}

TEST_F(UploadQueueTest, AStagedFileReplacedByALinkIsNeverSent) {
    // The row is queued before anything stands at its path, and the link then takes the place of
    // the staged file. The check at import has thus had no say, and the drain must look for
    // itself.
    ASSERT_TRUE(repository->enqueue("l.pdf", "application/pdf", "share", "PendingUploads/l.pdf", "kl"));
    std::filesystem::create_symlink(folder.path() / "brevanto.sqlite", uploadFolder() / "l.pdf");
    drainOnce();
    EXPECT_TRUE(uploads().empty());
    // The row is dropped and not kept as a failure, so it is not tried again; the link's target
    // stays where it is.
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "brevanto.sqlite"));
}

}  // namespace
}  // namespace brevanto::testing
