/*
 * Builds the surroundings in which the background services run under test, with the document
 * reader as the scripted part. ServiceTest opens a database and upload folder in a temporary
 * folder, then signs an API client in at a local server by saving tokens which that server issued.
 * A test queues readings or exceptions on the pipeline and replies on the server, runs the
 * service, and then inspects the recorded requests, the rows, the log and the sync counter. The
 * members depend on each other, so their declaration order is part of the design.
 */
#pragma once
// Pieces of the background-service tests: a real database file and upload
// folder in a temporary folder, an API client signed in at the stand-in
// server, and a scripted document reader (the extraction pipeline is a seam).
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <exception>
#include <mutex>
#include <variant>

#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TokenStore.hpp"
#include "App/PendingUploadStore.hpp"
#include "AppTestSupport.hpp"
#include "Intelligence/DocumentExtractionPipeline.hpp"
#include "Intelligence/ExtractionError.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/PendingUploadRepository.hpp"
#include "Support/Log.hpp"

namespace brevanto::testing {

class ScriptedPipeline final : public DocumentExtractionPipeline {
public:
    using Answer = std::variant<ExtractionSubmission, std::exception_ptr>;

    bool isAvailable() const override { return available; }
    // Records the document first, so a reading that fails counts as well, then takes the oldest
    // answer from the script. A scripted exception is thrown, and so is modelUnavailable when the
    // script is empty.
    ExtractionSubmission extract(DocumentBytes data, std::stop_token) const override {
        std::lock_guard lock(mutex_);
        documents_.emplace_back(reinterpret_cast<const char*>(data.data()), data.size());
        Answer answer = answers_.empty() ? Answer(std::make_exception_ptr(ExtractionError::modelUnavailable()))
                                         : answers_.front();
        if (!answers_.empty()) answers_.pop_front();
        if (auto* failure = std::get_if<std::exception_ptr>(&answer)) std::rethrow_exception(*failure);
        return std::get<ExtractionSubmission>(answer);
    }
    void answer(Answer next) {
        std::lock_guard lock(mutex_);
        answers_.push_back(std::move(next));
    }
    std::size_t extractCount() const {
        std::lock_guard lock(mutex_);
        return documents_.size();
    }

    // Independent of the script: extract does not look at it, so honouring it is up to the caller.
    std::atomic<bool> available{true};

private:
    // Mutable because extract is const in the interface yet has to use up answers and record
    // documents.
    mutable std::mutex mutex_;
    mutable std::deque<Answer> answers_;
    mutable std::vector<std::string> documents_;
};

inline ExtractionSubmission sampleSubmission() {
    ExtractionSubmission submission;
    submission.source = ExtractionSource::deviceFoundationModels;
    submission.confidence = 0.82;
    submission.modelVersion = "fm-1";
    submission.result.isInvoice = true;
    submission.result.senderCompany = "Drukkerij Noord";
    // In cents, and consistent with the lines below: 2 x 50.00 = 100.00, plus 21% VAT of 21.00,
    // makes 121.00, so 12100.
    submission.result.totalAmountCents = 12100;
    submission.result.currency = "EUR";
    submission.result.lines = {{"Flyers", 2.0, 50.0, 100.0}};
    submission.result.vatBreakdown = {{21.0, 21.0}};
    submission.result._totalSource = TotalAmountSource::derivedFromLines;
    return submission;
}

// A reply of the receipt upload with these inbox items.
inline StandInReply uploadReply(std::vector<std::string> ids) { return StandInReply::json(200, {{"ids", ids}}); }

struct ServiceTest : ::testing::Test {
    ServiceTest()
        : database(AppDatabase::openOnDisk(folder.path() / "brevanto.sqlite")),
          store(folder.path() / "Container", folder.path() / "Support"),
          repository(std::make_shared<PendingUploadRepository>(database, folder.path() / "Container" / "PendingUploads")),
          tokens(std::make_shared<InMemoryTokenStore>()),
          client(std::make_shared<SyncAPIClient>(server.baseURL(), tokens, "device-1")) {
        const auto issued = server.issueTokens("org-1", "device-1");
        // Saved before a test can send anything, so that the client's requests carry tokens the
        // server knows.
        tokens->save(TokenPair{issued.accessToken, issued.refreshToken, issued.expiresIn});
        std::filesystem::create_directories(folder.path() / "Container" / "PendingUploads");
    }

    std::function<void()> countingSyncNow() {
        // Captures the fixture, so the returned function must not outlive it.
        return [this] { syncRequests.fetch_add(1); };
    }
    std::int64_t count(const std::string& sql) {
        // -1 stands for a query without a value, which keeps it apart from a real count of zero.
        return database.read([&](DatabaseConnection& db) { return db.fetchValue<std::int64_t>(sql); }).value_or(-1);
    }
    std::vector<PendingUploadRecord> rows() { return repository->openUploads(); }
    std::filesystem::path uploadFolder() const { return folder.path() / "Container" / "PendingUploads"; }
    // A multipart request's form field `name`.
    static std::string formField(const RecordedRequest& request, const std::string& name) {
        for (const auto& part : request.formParts) {
            if (part.name == name) return part.content;
        }
        // A marker rather than an empty string, so that a missing field differs from one sent
        // empty.
        return "<none>";
    }

    // Members are built in this order and destroyed in reverse: the folder and server must come
    // before the database, store and client that use them, and the folder outlasts the open
    // database.
    TemporaryFolder folder;
    StandInServer server;
    AppDatabase database;
    PendingUploadStore store;
    std::shared_ptr<PendingUploadRepository> repository;
    std::shared_ptr<InMemoryTokenStore> tokens;
    std::shared_ptr<SyncAPIClient> client;
    std::shared_ptr<ScriptedPipeline> pipeline = std::make_shared<ScriptedPipeline>();
    std::atomic<int> syncRequests{0};
    ScopedLogCapture logCapture;
};

}  // namespace brevanto::testing
