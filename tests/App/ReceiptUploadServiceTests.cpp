// Receipt upload: the offline queue, the on-device road with its extraction
// submissions, the fallback lines and the server road, against the stand-in
// server and a real database and upload folder.
#include <fstream>

#include "App/ReceiptUploader.hpp"
#include "APIClient/InboxModels.hpp"
#include "ServiceTestSupport.hpp"
#include "Sync/JSONCoding.hpp"

namespace brevanto::testing {
namespace {

using Case = UploadOutcome::Case;

// Adds the uploader and its upload endpoint to ServiceTest. What carries over between two uploads
// in a test lives in the fixture's database, folder, server and pipeline script, not in the
// uploader.
struct ReceiptUploadTest : ServiceTest {
    // Builds a new uploader on each call, over the same shared collaborators.
    ReceiptUploader uploader() {
        return ReceiptUploader({pipeline, client, repository, store, countingSyncNow()});
    }
    UploadOutcome upload(bool offline = false) {
        return uploader().uploadReceipt(offline, "%PDF-1.4 bon", "bon.pdf", "application/pdf", "file");
    }
    // Filters on the upload path, so extraction submissions are not counted here.
    std::vector<RecordedRequest> uploads() { return server.requests("POST", "/api/native/v1/mirabo/upload"); }
    // Taken by value so that the replies can be moved into the server's queue, in the order given.
    void answerUploads(std::vector<StandInReply> replies) {
        for (auto& reply : replies) server.enqueue("POST", "/api/native/v1/mirabo/upload", std::move(reply));
    }
};

TEST_F(ReceiptUploadTest, OfflineQueuesWithoutReadingOrSending) {
    const UploadOutcome outcome = upload(/*offline=*/true);

    EXPECT_EQ(outcome, UploadOutcome::queued());
    // No answer was scripted, but extract would still have recorded its call, so zero proves that
    // no reading was tried.
    EXPECT_EQ(pipeline->extractCount(), 0u);
    EXPECT_TRUE(server.requests().empty());
    const auto queued = rows();
    ASSERT_EQ(queued.size(), 1u);
    const std::string& key = queued[0].idempotencyKey;
    EXPECT_EQ(key.size(), 36u);
    EXPECT_EQ(queued[0].fileName, "bon.pdf") << "sent under the picked file's own name";
    // One key serves both the row and the stored file's name, so two queued receipts called
    // bon.pdf do not collide on disk.
    EXPECT_EQ(queued[0].relativePath, "PendingUploads/" + key + "_bon.pdf");
    EXPECT_EQ(queued[0].mimeType, "application/pdf");
    EXPECT_EQ(queued[0].source, "file");
    EXPECT_TRUE(std::filesystem::exists(uploadFolder() / (key + "_bon.pdf")));
    EXPECT_TRUE(logCapture.contains("[AppEnvironment] Bon in wachtrij: PendingUploads/" + key + "_bon.pdf"));
    // Queueing alone asks for no sync.
    EXPECT_EQ(syncRequests.load(), 0);
}

TEST_F(ReceiptUploadTest, OnDeviceReadingIsOfferedForEveryItemEvenWhenOneSubmissionFails) {
    pipeline->answer(sampleSubmission());
    // in-2 comes before in-1 on purpose: the outcome must keep the server's order, and the item
    // whose submission fails is the first, so the second shows that the loop goes on.
    answerUploads({uploadReply({"in-2", "in-1"})});
    server.enqueue("POST", "/api/native/v1/mirabo/in-2/extraction", StandInReply::json(500, {{"error", "kapot"}}));
    server.enqueue("POST", "/api/native/v1/mirabo/in-1/extraction",
                   StandInReply::json(200, {{"accepted", true}, {"source", "device-fm"}}));

    EXPECT_EQ(upload(), UploadOutcome::onDevice({"in-2", "in-1"}));

    ASSERT_EQ(uploads().size(), 1u);
    // The device has read the document, so the server is told not to.
    EXPECT_EQ(formField(uploads()[0], "needsServerExtraction"), "false");
    EXPECT_EQ(formField(uploads()[0], "source"), "file");
    const auto first = server.requests("POST", "/api/native/v1/mirabo/in-2/extraction");
    const auto second = server.requests("POST", "/api/native/v1/mirabo/in-1/extraction");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    // One reading is submitted for both items: the bodies are identical, the item being named in
    // the path.
    EXPECT_EQ(first[0].body, second[0].body);
    const auto body = second[0].json();
    EXPECT_EQ(body["source"], "device-fm");
    EXPECT_EQ(body["modelVersion"], "fm-1");
    EXPECT_EQ(body["result"]["totalAmountCents"], 12100);
    // sampleSubmission sets _totalSource, so its absence shows that the field is kept out of the
    // request.
    EXPECT_FALSE(body["result"].contains("_totalSource"));
    // A failed submission is logged with its item and changes neither the outcome nor the other
    // submission.
    EXPECT_TRUE(logCapture.contains("[AppEnvironment] submitExtraction mislukt voor in-2: "));
    // One sync for the whole upload, not one per item.
    EXPECT_EQ(syncRequests.load(), 1);
    EXPECT_TRUE(rows().empty());
}

TEST_F(ReceiptUploadTest, EmptyAnswersGiveEmptyLists) {
    pipeline->answer(sampleSubmission());
    answerUploads({uploadReply({}), uploadReply({})});
    EXPECT_EQ(upload(), UploadOutcome::onDevice({}));
    // With the pipeline unavailable the second upload takes the server road, which shows in the
    // kind of outcome alone, as both lists are empty.
    pipeline->available = false;
    EXPECT_EQ(upload(), UploadOutcome::server({}));
    // Two uploads and nothing more: submissions go out per returned id, and there were none.
    EXPECT_EQ(server.requests().size(), 2u);  // no submission
}

TEST_F(ReceiptUploadTest, FailedReadingsFallBackToTheServerRoad) {
    struct Row {
        const char* name;
        bool available;
        std::exception_ptr failure;
        // The log line expected for the failure; nullopt means that it must pass without one.
        std::optional<std::string> line;
    };
    const std::vector<Row> table{
        {"unavailable", false, nullptr, std::nullopt},
        {"modelUnavailable", true, std::make_exception_ptr(ExtractionError::modelUnavailable()), std::nullopt},
        {"unreadable", true, std::make_exception_ptr(ExtractionError::unreadableDocument()), std::nullopt},
        {"lowConfidence", true, std::make_exception_ptr(ExtractionError::lowConfidence(0.3)),
         "[AppEnvironment] On-device extractie lage confidence (0.3) — server-pad"},
        {"other", true, std::make_exception_ptr(std::runtime_error("model stuk")),
         "[AppEnvironment] On-device extractie fout: model stuk — server-pad"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        // A capture per row, so that a line logged for an earlier row can neither satisfy nor
        // spoil this one's check.
        ScopedLogCapture lines;
        server.clearRequests();
        pipeline->available = row.available;
        // The unavailable row scripts nothing because extract is not reached there; an unread
        // answer would stay queued and be served to the next row.
        if (row.failure) pipeline->answer(row.failure);
        answerUploads({uploadReply({"in-9"})});

        EXPECT_EQ(upload(), UploadOutcome::server({"in-9"}));
        ASSERT_EQ(uploads().size(), 1u);
        EXPECT_EQ(formField(uploads()[0], "needsServerExtraction"), "true");
        if (row.line) {
            EXPECT_TRUE(lines.contains(*row.line));
        } else {
            // This text begins both scripted lines, so its absence rules out either of them.
            EXPECT_FALSE(lines.contains("On-device extractie"));
        }
    }
}

TEST_F(ReceiptUploadTest, ServerRefusalOnTheDeviceRoadIsRetriedOnceOnTheServerRoadThenReported) {
    pipeline->answer(sampleSubmission());
    // One refusal for each road. With a single one, the second attempt would not meet the scripted
    // 500.
    answerUploads({StandInReply::json(500, {{"error", "x"}}), StandInReply::json(500, {{"error", "x"}})});

    try {
        (void)upload();
        FAIL() << "expected httpError";
    } catch (const SyncAPIClient::APIError& error) {
        // The caller receives the error of the server road, unwrapped.
        EXPECT_EQ(error, SyncAPIClient::APIError::httpError(500));
    }
    ASSERT_EQ(uploads().size(), 2u);
    EXPECT_EQ(formField(uploads()[0], "needsServerExtraction"), "false");
    EXPECT_EQ(formField(uploads()[1], "needsServerExtraction"), "true");
    // A refused upload on the device road is logged under the same text as a failed reading, since
    // both lead to the server road.
    EXPECT_TRUE(logCapture.contains("[AppEnvironment] On-device extractie fout: "));
    EXPECT_TRUE(rows().empty());
    // Neither queued nor synced: a 500 is an answer from the server, unlike a lost connection.
    EXPECT_EQ(syncRequests.load(), 0);
}

TEST_F(ReceiptUploadTest, LostConnectionOrRateLimitQueuesEvenAfterAGoodReading) {
    StandInReply dropped = uploadReply({"in-1"});
    // The connection breaks instead of delivering the reply, so the client cannot tell whether the
    // file arrived.
    dropped.dropConnection = true;
    const std::vector<std::pair<const char*, StandInReply>> table{
        {"connection lost", dropped},
        {"rate limited", StandInReply::json(429, {{"error", "rustig"}})},
    };
    for (const auto& [name, reply] : table) {
        SCOPED_TRACE(name);
        // Scripted again in each round, because extract uses up an answer when it gives it.
        pipeline->answer(sampleSubmission());
        answerUploads({reply});
        EXPECT_EQ(upload(), UploadOutcome::queued());
    }
    // The rows add up over both rounds, one for each.
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_EQ(uploads().size(), 2u);  // never a second upload on the server road
}

TEST_F(ReceiptUploadTest, ServerRoadOfflineQueuesAndAStoppedServerToo) {
    pipeline->available = false;
    // The caller still says it is online; the failed connection itself must lead to the queue.
    server.stop();
    EXPECT_EQ(upload(), UploadOutcome::queued());
    EXPECT_EQ(rows().size(), 1u);
}

// A 2xx answer that does not decode came from a server that took the file:
// the API client's decoding error reaches the caller, nothing is queued or
// sent again.
TEST_F(ReceiptUploadTest, UndecodableSuccessIsNeverQueuedOrResent) {
    for (const bool onDevice : {true, false}) {
        SCOPED_TRACE(onDevice ? "device road" : "server road");
        server.clearRequests();
        pipeline->available = onDevice;
        // Scripted for the device round only, since the server road would leave the answer unread.
        if (onDevice) pipeline->answer(sampleSubmission());
        answerUploads({StandInReply::text(200, "<html>ok</html>", "text/html")});
        EXPECT_THROW((void)upload(), DecodingError);
        // One upload on either road: unlike a 500, an undecodable 200 must not send the device
        // road on to the server road.
        EXPECT_EQ(uploads().size(), 1u);
    }
    EXPECT_TRUE(rows().empty());
}

TEST_F(ReceiptUploadTest, QueueFailureReachesTheCallerWhenOffline) {
    // The fixture's constructor made this folder, so it has to go before a file can take its name.
    std::filesystem::remove_all(uploadFolder());
    std::filesystem::create_directories(uploadFolder().parent_path());
    { std::ofstream blocker(uploadFolder()); }  // a file where the folder should be
    try {
        (void)upload(/*offline=*/true);
        FAIL() << "expected a store error";
    } catch (const PendingUploadStoreError& error) {
        EXPECT_EQ(error.errorCase(), PendingUploadStoreError::Case::cannotCreateDirectory);
        EXPECT_TRUE(std::string(error.what()).starts_with("Kan de uploadmap niet aanmaken: "));
    }
    // The file could not be stored, so no row may point to it.
    EXPECT_TRUE(rows().empty());
}

TEST(ExtractionSubmissionDTOTest, CopiesTheReadingAndNamesItsSource) {
    ExtractionSubmission submission = sampleSubmission();
    submission.source = ExtractionSource::serverClaude;
    submission.modelVersion.reset();
    const ExtractionSubmissionDTO dto = makeExtractionSubmissionDTO(submission);

    EXPECT_EQ(dto.source, "server-claude");
    EXPECT_DOUBLE_EQ(dto.confidence, 0.82);
    EXPECT_FALSE(dto.modelVersion.has_value());
    // Accepts both encodings of an absent version: no key at all, or a key holding null.
    EXPECT_FALSE(encodeJSON(dto).find("modelVersion") != nullptr && !encodeJSON(dto).find("modelVersion")->isNull());
    EXPECT_EQ(dto.result.senderCompany, "Drukkerij Noord");
    ASSERT_EQ(dto.result.lines.size(), 1u);
    EXPECT_EQ(dto.result.lines[0], (ExtractionLineItemDTO{"Flyers", 2.0, 50.0, 100.0}));
    ASSERT_EQ(dto.result.vatBreakdown.size(), 1u);
    EXPECT_EQ(dto.result.vatBreakdown[0], (ExtractionVatItemDTO{21.0, 21.0}));
    // The same reading under the other source, so that both names sent to the server are pinned.
    submission.source = ExtractionSource::deviceFoundationModels;
    EXPECT_EQ(makeExtractionSubmissionDTO(submission).source, "device-fm");
}

}  // namespace
}  // namespace brevanto::testing
