/*
 * Takes a receipt to the server or into the queue, and decides after each failure which road comes
 * next. uploadReceipt() tries the device's reading first and falls back on serverRoad() or
 * queueReceipt(); serverRoad() can itself end in the queue. isQueueableUploadFailure() separates
 * failures that may wait from those the caller must see. A reply that cannot be decoded is thrown
 * on both roads and never leads to a second upload, because the server may already hold the file.
 */
#include "App/ReceiptUploader.hpp"

#include <charconv>

#include "APIClient/InboxAPI.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "Intelligence/DocumentExtractionPipeline.hpp"
#include "Intelligence/ExtractionError.hpp"
#include "Persistence/PendingUploadRepository.hpp"
#include "Support/Cancellation.hpp"
#include "Support/Log.hpp"
#include "Support/UUID.hpp"
#include "Sync/JSONCoding.hpp"

namespace brevanto {

namespace {

// Without a precision, to_chars gives the shortest text that reads back as the same double, such
// as "0.42". That fits easily in 64 characters, so the result's error code is not examined.
std::string shortestDecimal(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

DocumentBytes bytesOf(std::string_view data) {
    return {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
}

// The fallback's console line, chosen by the error.
void logFallback(const std::exception_ptr& failure) {
    // The type behind an exception_ptr shows only by rethrowing it, and the pointer must not be
    // null. An ExtractionError returns from its handler; anything else falls through the empty one
    // to the general line below.
    try {
        std::rethrow_exception(failure);
    } catch (const ExtractionError& error) {
        if (error.kind() == ExtractionError::Kind::lowConfidence) {
            Log::console("AppEnvironment", "On-device extractie lage confidence (" +
                                               shortestDecimal(error.confidence()) + ") — server-pad");
        }
        return;  // modelUnavailable and unreadableDocument: no line
    } catch (...) {
    }
    Log::console("AppEnvironment", "On-device extractie fout: " + describeServiceFailure(failure) + " — server-pad");
}

}  // namespace

ExtractionSubmissionDTO makeExtractionSubmissionDTO(const ExtractionSubmission& submission) {
    ExtractionSubmissionDTO dto;
    // Only serverClaude maps to the server's source text; every other value is sent as the
    // device's.
    dto.source = submission.source == ExtractionSource::serverClaude ? std::string(ExtractionSubmissionDTO::serverSource)
                                                                     : std::string(ExtractionSubmissionDTO::deviceSource);
    dto.confidence = submission.confidence;
    dto.modelVersion = submission.modelVersion;
    const ExtractedInvoiceData& result = submission.result;
    dto.result.isInvoice = result.isInvoice;
    dto.result.senderCompany = result.senderCompany;
    dto.result.senderAddress = result.senderAddress;
    dto.result.senderCountry = result.senderCountry;
    dto.result.senderVatNumber = result.senderVatNumber;
    dto.result.senderKvkNumber = result.senderKvkNumber;
    dto.result.totalAmountCents = result.totalAmountCents;
    dto.result.currency = result.currency;
    dto.result.invoiceDate = result.invoiceDate;
    dto.result.invoiceNumber = result.invoiceNumber;
    for (const auto& line : result.lines) {
        // The values are matched by position, so their order must follow the DTO's line type.
        dto.result.lines.push_back({line.description, line.quantity, line.unitPrice, line.amount});
    }
    for (const auto& vat : result.vatBreakdown) dto.result.vatBreakdown.push_back({vat.rate, vat.amount});
    return dto;
}

// Needs a non-null pointer. Cancellation, a decoding failure and each APIError except rateLimited
// give false.
bool isQueueableUploadFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError&) {
        return false;
    } catch (const SyncAPIClient::APIError& error) {
        return error.errorCase() == SyncAPIClient::APIError::Case::rateLimited;
    } catch (const DecodingError&) {
        // A 2xx answer that does not decode: the server took the file.
        return false;
    } catch (...) {
        // Whatever has no handler above counts as a transport failure, so a new kind of final
        // error needs a handler of its own.
        return true;
    }
}

ReceiptUploader::ReceiptUploader(Services services) : services_(std::move(services)) {}

// The outcome rests on three locals: the submission, the ids and the latest failure. Offline is
// decided first, before the pipeline is even asked whether it is available.
UploadOutcome ReceiptUploader::uploadReceipt(bool offline, std::string_view data, const std::string& fileName,
                                             const std::string& mimeType, const std::string& source,
                                             std::stop_token stop) const {
    if (offline) return queueReceipt(data, fileName, mimeType, source);
    if (!services_.documentPipeline->isAvailable()) return serverRoad(data, fileName, mimeType, source, stop);

    // Set on every path that leaves the submission or the ids empty, so logFallback() below always
    // gets a real exception.
    std::exception_ptr fallback;
    std::optional<ExtractionSubmission> submission;
    try {
        submission = services_.documentPipeline->extract(bytesOf(data), stop);
    } catch (const CancellationError&) {
        // Caught ahead of the general handler, or a cancelled reading would carry on as an upload
        // on the server road.
        throw;
    } catch (...) {
        fallback = std::current_exception();
    }

    if (submission) {
        // The optional tells a failed upload from one that created no items: an empty list is
        // still a success and returns onDevice.
        std::optional<std::vector<std::string>> ids;
        try {
            // The false asks the server to leave the reading to the device; serverRoad() sends
            // true in its place.
            ids = services_.apiClient->inbox().uploadMiraboDocument(std::string(data), fileName, mimeType, source,
                                                                   false, stop);
        } catch (const CancellationError&) {
            throw;
        } catch (const SyncAPIClient::APIError& error) {
            // A reply that does not decode came from a server that took the
            // file: uploading it again on the server road would duplicate it.
            if (error.errorCase() == SyncAPIClient::APIError::Case::invalidResponse) throw;
            fallback = std::current_exception();
        } catch (const DecodingError&) {
            throw;
        } catch (...) {
            fallback = std::current_exception();
        }
        // A rate-limited upload, for example, is queued here. An APIError that is neither that nor
        // invalidResponse skips this block and gets a second try on the server road.
        if (!ids && isQueueableUploadFailure(fallback)) {
            // The reading is dropped: the drain reads the document again.
            try {
                return queueReceipt(data, fileName, mimeType, source);
            } catch (...) {
                // The queue's failure replaces the upload's, so the log names the later one, and
                // the server road still gets its turn.
                fallback = std::current_exception();
            }
        }
        if (ids) {
            for (const auto& id : *ids) {
                // Each item has its own try: with three ids and a failure on the second, the third
                // is still submitted. The upload itself already succeeded, so the failure is
                // logged and not thrown.
                try {
                    (void)services_.apiClient->inbox().submitExtraction(id, makeExtractionSubmissionDTO(*submission),
                                                                        stop);
                } catch (const CancellationError&) {
                    throw;
                } catch (...) {
                    Log::console("AppEnvironment", "submitExtraction mislukt voor " + id + ": " +
                                                       describeServiceFailure(std::current_exception()) +
                                                       " — server pakt het over");
                }
            }
            // Calling an empty std::function would throw, so a service without syncNow is skipped.
            if (services_.syncNow) services_.syncNow();
            return UploadOutcome::onDevice(std::move(*ids));
        }
    }
    logFallback(fallback);
    return serverRoad(data, fileName, mimeType, source, stop);
}

UploadOutcome ReceiptUploader::serverRoad(std::string_view data, const std::string& fileName,
                                          const std::string& mimeType, const std::string& source,
                                          const std::stop_token& stop) const {
    // Declared outside the try so that the sync request below stays outside it too: an exception
    // from there must not be taken for a failed upload and queue a file the server has.
    std::vector<std::string> ids;
    try {
        ids = services_.apiClient->inbox().uploadMiraboDocument(std::string(data), fileName, mimeType, source, true,
                                                               stop);
    } catch (...) {
        if (!isQueueableUploadFailure(std::current_exception())) throw;
        // When queueing fails as well, the caller sees that exception and not the upload's.
        return queueReceipt(data, fileName, mimeType, source);
    }
    if (services_.syncNow) services_.syncNow();
    return UploadOutcome::server(std::move(ids));
}

UploadOutcome ReceiptUploader::queueReceipt(std::string_view data, const std::string& fileName,
                                            const std::string& mimeType, const std::string& source) const {
    // The stored copy carries the key (two picks of "bon.jpg" never meet on
    // disk); the queue sends it under the name the user picked.
    const std::string key = makeUUID();
    const std::string name = key + "_" + fileName;
    // The file is stored before the row is added, so a row never names a file that was not
    // written. A fileName with a "/" makes save() throw, and nothing is queued. The same key
    // stands in the stored name and in the row.
    const auto [file, relativePath] = services_.store.save(data, name);
    (void)file;
    (void)services_.pendingUploads->enqueue(fileName, mimeType, source, relativePath, key);
    Log::console("AppEnvironment", "Bon in wachtrij: " + relativePath);
    return UploadOutcome::queued();
}

}  // namespace brevanto
