/*
 * Takes a document through text recognition, structuring and scoring, and throws at the first step
 * that fails, so a returned submission has passed them all. One model decides availability, backs
 * the default structurer and names the version reported with the result. The parts are shared and
 * const, and extract keeps no state between calls.
 */
#include "Intelligence/FoundationModelsExtractionPipeline.hpp"

#include <sys/utsname.h>

#include <cstdint>
#include <stdexcept>

#include "Intelligence/ExtractionError.hpp"
#include "Intelligence/ExtractionScoring.hpp"
#include "Intelligence/FoundationModelsInvoiceStructurer.hpp"
#include "Intelligence/UnicodeText.hpp"
#include "Support/Cancellation.hpp"

namespace brevanto {

FoundationModelsExtractionPipeline::FoundationModelsExtractionPipeline(
    std::shared_ptr<const OCRProvider> ocrProvider, std::shared_ptr<const InvoiceStructurer> structurer,
    std::shared_ptr<const LanguageModel> model)
    : ocrProvider_(std::move(ocrProvider)), structurer_(std::move(structurer)), model_(std::move(model)) {
    // The model is required even when a structurer is given, because isAvailable and
    // onDeviceModelVersion use it directly. Checking first also means the default structurer below
    // gets a non-null model.
    if (!ocrProvider_ || !model_) throw std::invalid_argument("the extraction pipeline needs a recogniser and a model");
    if (!structurer_) structurer_ = std::make_shared<const FoundationModelsInvoiceStructurer>(model_);
}

bool FoundationModelsExtractionPipeline::isAvailable() const { return model_->isAvailable(); }

ExtractionSubmission FoundationModelsExtractionPipeline::extract(DocumentBytes documentData,
                                                                 std::stop_token stop) const {
    if (!model_->isAvailable()) throw ExtractionError::modelUnavailable();
    const auto recognised = ocrProvider_->extractText(documentData, stop);
    if (trimmingWhitespaceAndNewlines(recognised.text).empty()) throw ExtractionError::unreadableDocument();
    auto data = structurer_->structure(recognised.text, stop);
    // The structurer may return normally after a stop: extractTotal turns every failure into an
    // absent total, cancellation included. This check keeps such a result from being scored.
    throwIfCancelled(stop);
    const double confidence = ExtractionScoring::calculateConfidence(recognised.confidence, data);
    // Written as a negated >= so that a NaN confidence is refused too; confidence <
    // confidenceThreshold would let it through.
    if (!(confidence >= confidenceThreshold)) throw ExtractionError::lowConfidence(confidence);
    return {ExtractionSource::deviceFoundationModels, confidence, onDeviceModelVersion(), std::move(data)};
}

std::string FoundationModelsExtractionPipeline::onDeviceModelVersion() const {
    return model_->name() + "/" + currentOperatingSystemVersion();
}

std::string operatingSystemVersion(std::string_view release) {
    std::string out;
    std::size_t position = 0;
    for (int part = 0; part < 3; ++part) {
        std::uint64_t value = 0;
        bool digits = false;
        if (part == 0 || (position < release.size() && release[position] == '.')) {
            if (part > 0) ++position;
            while (position < release.size() && release[position] >= '0' && release[position] <= '9') {
                // Capping at UINT32_MAX on each digit keeps value * 10 far inside 64 bits, however
                // long the run of digits.
                value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(release[position] - '0'),
                                                UINT32_MAX);
                digits = true;
                ++position;
            }
        }
        // For "6.x.3" the second part has no digits, so the position jumps to the end and the
        // result is "6.0.0"; the 3 is not taken for a patch number.
        if (!digits) {
            // What follows is no version number: the rest counts as 0.
            position = release.size();
        }
        if (part > 0) out += '.';
        out += std::to_string(value);
    }
    return out;
}

std::string currentOperatingSystemVersion() {
    utsname names{};
    if (uname(&names) != 0) return "0.0.0";
    return operatingSystemVersion(names.release);
}

}  // namespace brevanto
