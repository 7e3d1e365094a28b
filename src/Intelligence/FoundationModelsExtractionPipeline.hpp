#pragma once
// The document reader the application uses: text recognition, structuring by
// the on-device model, scoring, and the confidence below which the document
// is left to the server.
#include <memory>
#include <string>
#include <string_view>

#include "Intelligence/DocumentExtractionPipeline.hpp"
#include "Intelligence/LanguageModel.hpp"

namespace brevanto {

class FoundationModelsExtractionPipeline final : public DocumentExtractionPipeline {
public:
    static constexpr double confidenceThreshold = 0.45;  // accepted at or above

    // Without a structurer, one on `model` is made.
    explicit FoundationModelsExtractionPipeline(std::shared_ptr<const OCRProvider> ocrProvider,
                                                std::shared_ptr<const InvoiceStructurer> structurer = nullptr,
                                                std::shared_ptr<const LanguageModel> model = defaultLanguageModel());

    [[nodiscard]] bool isAvailable() const override;

    // In order: modelUnavailable (the document is not looked at), the
    // recogniser's failure, unreadableDocument for blank text, the structurer's
    // failure, lowConfidence with the computed confidence.
    [[nodiscard]] ExtractionSubmission extract(DocumentBytes documentData, std::stop_token stop = {}) const override;

    // The model's name, "/", and the operating system's version as
    // major.minor.patch.
    [[nodiscard]] std::string onDeviceModelVersion() const;

    [[nodiscard]] const std::shared_ptr<const OCRProvider>& ocrProvider() const noexcept { return ocrProvider_; }
    [[nodiscard]] const std::shared_ptr<const InvoiceStructurer>& structurer() const noexcept { return structurer_; }

private:
    std::shared_ptr<const OCRProvider> ocrProvider_;
    std::shared_ptr<const InvoiceStructurer> structurer_;
    std::shared_ptr<const LanguageModel> model_;
};

// "major.minor.patch" from an operating-system release text such as
// "6.1.0-18-amd64" or "26.0.1": the leading dot-separated numbers, missing
// ones as 0, each without leading zeros.
std::string operatingSystemVersion(std::string_view release);

// The running system's version by operatingSystemVersion().
std::string currentOperatingSystemVersion();

}  // namespace brevanto
