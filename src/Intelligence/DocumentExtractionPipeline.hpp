#pragma once
// The seams of the on-device document reader. Every call blocks until it is
// done and is meant for a worker thread; implementations keep no mutable state,
// so one instance serves any number of concurrent calls. Cancellation is
// cooperative through the stop token.
#include <cstdint>
#include <span>
#include <stop_token>
#include <string>

#include "Intelligence/ExtractedInvoiceData.hpp"

namespace brevanto {

// The bytes of a PDF, JPEG or PNG file.
using DocumentBytes = std::span<const std::uint8_t>;

// The document reader the application holds, one per process.
class DocumentExtractionPipeline {
public:
    virtual ~DocumentExtractionPipeline() = default;
    // True when the pipeline can run on this device right now; asked afresh
    // each time.
    [[nodiscard]] virtual bool isAvailable() const = 0;
    // Fails with ExtractionError, or with the error the text recognition or the
    // structurer raised.
    [[nodiscard]] virtual ExtractionSubmission extract(DocumentBytes documentData,
                                                       std::stop_token stop = {}) const = 0;
};

// Turns document bytes into text.
class OCRProvider {
public:
    virtual ~OCRProvider() = default;
    [[nodiscard]] virtual OCRResult extractText(DocumentBytes documentData,
                                                std::stop_token stop = {}) const = 0;
};

// Turns recognised text into invoice fields.
class InvoiceStructurer {
public:
    virtual ~InvoiceStructurer() = default;
    [[nodiscard]] virtual ExtractedInvoiceData structure(const std::string& ocrText,
                                                         std::stop_token stop = {}) const = 0;
};

// For a device without an on-device model: never available, and every
// extraction fails with modelUnavailable without looking at the document.
class UnavailableExtractionPipeline final : public DocumentExtractionPipeline {
public:
    [[nodiscard]] bool isAvailable() const override { return false; }
    [[nodiscard]] ExtractionSubmission extract(DocumentBytes documentData,
                                               std::stop_token stop = {}) const override;
};

}  // namespace brevanto
