/*
 * Empties the upload queue row by row, with runPass handling one claimed row from staged file to
 * completed upload. Its return value says whether to go on to the next row, while an exception
 * means a failed upload or a cancellation and ends the drain without a sync. Database errors
 * around claiming or completing a row are absorbed, so they never count as a failed upload.
 */
#include "App/UploadQueueDrain.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "APIClient/InboxAPI.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "App/ReceiptUploader.hpp"
#include "Intelligence/DocumentExtractionPipeline.hpp"
#include "Persistence/PendingUploadRepository.hpp"
#include "Support/Cancellation.hpp"
#include "Support/CappedFile.hpp"
#include "Support/Log.hpp"

namespace brevanto {

namespace fs = std::filesystem;

namespace {

// The staged file's bytes, never through a symbolic link; nothing when it is
// missing, no regular file or unreadable.
std::optional<std::string> readStagedFile(const fs::path& path) {
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link. O_NONBLOCK
    // keeps it from hanging on a named pipe without a writer, before the type check below can
    // refuse it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> bytes;
    // Type and size come from the open descriptor, so they describe the file being read even if
    // the path is replaced meanwhile.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        std::string text(static_cast<std::size_t>(info.st_size), '\0');
        if (readIntoBuffer(fd, text)) bytes = std::move(text);
    }
    ::close(fd);
    return bytes;
}

// Formats ids for the log line: a and b become ["a", "b"], and no ids become []. Nothing is
// escaped.
std::string listNotation(const std::vector<std::string>& ids) {
    std::string text = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) text += ", ";
        text += "\"" + ids[i] + "\"";
    }
    return text + "]";
}

}  // namespace

UploadQueueDrain::UploadQueueDrain(Services services) : services_(std::move(services)) {}

void UploadQueueDrain::drainPendingUploads(std::stop_token stop) const {
    std::size_t passes = 0;
    try {
        // The count is taken once and bounds the loop: rows queued during the drain cannot prolong
        // it, nor can a row whose deletion failed. With three open rows there are at most three
        // passes.
        passes = services_.pendingUploads->openUploads().size();
    } catch (const std::exception&) {
        return;
    }
    if (passes == 0) return;
    try {
        for (std::size_t i = 0; i < passes; ++i) {
            if (runPass(stop) == Pass::stop) break;
        }
    } catch (const CancellationError&) {
        return;
    } catch (const std::exception&) {
        return;  // an upload failed: no sync
    }
    if (stop.stop_requested()) return;
    // Also reached when a pass found no row to claim or the claim itself failed, since Pass::stop
    // is not an error.
    if (services_.syncNow) services_.syncNow();
}

UploadQueueDrain::Pass UploadQueueDrain::runPass(const std::stop_token& stop) const {
    // Tested before claiming, so a cancellation between passes leaves the next row unclaimed.
    if (stop.stop_requested()) throw CancellationError();
    std::optional<PendingUploadRecord> row;
    try {
        row = services_.pendingUploads->claimNext();
    } catch (const std::exception&) {
        return Pass::stop;
    }
    if (!row) return Pass::stop;

    const auto file = services_.store.url(row->relativePath);
    const auto bytes = file ? readStagedFile(*file) : std::nullopt;
    if (!bytes) {
        try {
            // No file is handed over because none could be read; the drain then continues with the
            // next row.
            services_.pendingUploads->complete(row->id, std::nullopt);
        } catch (const std::exception&) {
        }
        Log::console("AppEnvironment", "PendingUpload " + row->id + ": bestand ontbreekt — overgeslagen");
        return Pass::next;
    }

    // Stays empty when the device has no reading; the upload below then sets needsServerExtraction
    // to true.
    std::optional<ExtractionSubmission> submission;
    if (services_.documentPipeline->isAvailable()) {
        try {
            submission = services_.documentPipeline->extract(
                DocumentBytes(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()), stop);
        } catch (const CancellationError&) {
            // Without this rethrow the catch-all below would take a cancellation for a failed
            // reading and the upload would still start.
            throw;
        } catch (...) {
            // any failed reading: the server reads it
        }
    }

    std::vector<std::string> ids;
    try {
        ids = services_.apiClient->inbox().uploadMiraboDocument(*bytes, row->fileName, row->mimeType, row->source,
                                                                !submission.has_value(), stop);
    } catch (const CancellationError&) {
        // The row stays "bezig" until the next start resets it.
        throw;
    } catch (const std::exception& error) {
        // The inner try keeps a database error from replacing the upload error, which the bare
        // throw below passes on to end the drain.
        try {
            services_.pendingUploads->markFailed(row->id, error.what());
        } catch (const std::exception&) {
        }
        Log::console("AppEnvironment", "PendingUpload " + row->id + " upload mislukt: " +
                                           describeServiceFailure(std::current_exception()));
        throw;
    }

    if (submission) {
        for (const auto& id : ids) {
            try {
                (void)services_.apiClient->inbox().submitExtraction(id, makeExtractionSubmissionDTO(*submission), stop);
            } catch (const CancellationError&) {
                throw;
            } catch (const std::exception&) {
                // The document is already uploaded, so a refused reading does not fail the row;
                // the remaining ids are still offered.
                Log::console("AppEnvironment", "PendingUpload drain: submitExtraction mislukt voor " + id + ": " +
                                                   describeServiceFailure(std::current_exception()) +
                                                   " — server pakt het over");
            }
        }
    }
    // The upload has succeeded by now, so an error while completing the row is swallowed and the
    // pass still counts as done.
    try {
        services_.pendingUploads->complete(row->id, file);
    } catch (const std::exception&) {
    }
    Log::console("AppEnvironment", "PendingUpload " + row->id + " voltooid: " + listNotation(ids));
    return Pass::next;
}

}  // namespace brevanto
