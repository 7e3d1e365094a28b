#pragma once
// Receipt upload: a file the user adds to the inbox reaches the server on one
// of three roads. Offline it is staged in the pending-upload folder and queued;
// otherwise the device reads it first (when the on-device model is available)
// and uploads it with the request that the server skip its own reading, then
// offers its reading for every inbox item the upload created; when the
// device cannot read it, the server reads it. A failure that looks like a
// lost connection or rate limiting queues the file for the upload drain.
//
// The steps block (pipeline, network, database) and run on a worker thread;
// `syncNow` is called from that thread and must hand over to the main thread
// itself.
#include <exception>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "APIClient/InboxModels.hpp"
#include "App/ActionErrorMessage.hpp"
#include "App/PendingUploadStore.hpp"
#include "Intelligence/ExtractedInvoiceData.hpp"

namespace brevanto {

class DocumentExtractionPipeline;
class PendingUploadRepository;
class SyncAPIClient;

// The road one upload took.
struct UploadOutcome {
    enum class Case { onDevice, server, queued };
    Case kind = Case::queued;
    std::vector<std::string> ids;  // the inbox items the upload created, in the server's order

    static UploadOutcome onDevice(std::vector<std::string> ids) { return {Case::onDevice, std::move(ids)}; }
    static UploadOutcome server(std::vector<std::string> ids) { return {Case::server, std::move(ids)}; }
    static UploadOutcome queued() { return {Case::queued, {}}; }
    bool operator==(const UploadOutcome&) const = default;
};

// The pipeline's submission as the body of an extraction submission.
ExtractionSubmissionDTO makeExtractionSubmissionDTO(const ExtractionSubmission& submission);

// Whether an upload failure may wait in the queue: a failure of the transport
// (no connection, time-out) or rate limiting. Any other APIError is final.
bool isQueueableUploadFailure(const std::exception_ptr& failure);

class ReceiptUploader {
public:
    struct Services {
        std::shared_ptr<const DocumentExtractionPipeline> documentPipeline;
        std::shared_ptr<const SyncAPIClient> apiClient;
        std::shared_ptr<const PendingUploadRepository> pendingUploads;
        PendingUploadStore store;
        std::function<void()> syncNow;  // asks for a sync now; returns at once
    };

    explicit ReceiptUploader(Services services);

    // `offline`: the displayed sync status was offline when the upload began.
    // Throws the server road's final APIError or the queue's failure.
    UploadOutcome uploadReceipt(bool offline, std::string_view data, const std::string& fileName,
                                const std::string& mimeType, const std::string& source,
                                std::stop_token stop = {}) const;
    // Stages the file as "<new key>_<fileName>" and records it; returns queued.
    UploadOutcome queueReceipt(std::string_view data, const std::string& fileName, const std::string& mimeType,
                               const std::string& source) const;

private:
    UploadOutcome serverRoad(std::string_view data, const std::string& fileName, const std::string& mimeType,
                             const std::string& source, const std::stop_token& stop) const;

    Services services_;
};

}  // namespace brevanto
