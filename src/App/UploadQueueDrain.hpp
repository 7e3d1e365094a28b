#pragma once
// Works through the open rows of the upload queue one at a time: reads each
// file on the device when it can, uploads it, offers the device's reading
// for every created inbox item, then deletes the row and its file. The first
// upload that fails marks its row "fout" and ends the drain, so the rest
// waits for the next one; a drain that ran to its end asks for a sync now.
//
// Blocking (files, pipeline, network, database): run it on a worker thread.
// The "one drain at a time" flag lives with the caller on the main thread.
#include <functional>
#include <memory>
#include <stop_token>

#include "App/PendingUploadStore.hpp"

namespace brevanto {

class DocumentExtractionPipeline;
class PendingUploadRepository;
class SyncAPIClient;

class UploadQueueDrain {
public:
    struct Services {
        std::shared_ptr<const DocumentExtractionPipeline> documentPipeline;
        std::shared_ptr<const SyncAPIClient> apiClient;
        std::shared_ptr<const PendingUploadRepository> pendingUploads;
        PendingUploadStore store;
        std::function<void()> syncNow;
    };

    explicit UploadQueueDrain(Services services);

    // One drain; never throws (a cancellation ends it without a sync request).
    void drainPendingUploads(std::stop_token stop = {}) const;

private:
    enum class Pass { next, stop };
    Pass runPass(const std::stop_token& stop) const;

    Services services_;
};

}  // namespace brevanto
