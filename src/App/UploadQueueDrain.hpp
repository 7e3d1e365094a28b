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
#include "App/ReceiptUploader.hpp"

namespace brevanto {

class UploadQueueDrain {
public:
    // The same services the uploader uses.
    using Services = ReceiptUploader::Services;

    explicit UploadQueueDrain(Services services);

    // One drain; never throws (a cancellation ends it without a sync request).
    void drainPendingUploads(std::stop_token stop = {}) const;

private:
    enum class Pass { next, stop };
    Pass runPass(const std::stop_token& stop) const;

    Services services_;
};

}  // namespace brevanto
