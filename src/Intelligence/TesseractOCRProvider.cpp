/*
 * Turns document bytes into text through the function table of a module loaded on demand.
 * extractText renders the page, tries the structured reading, and falls back to the line-by-line
 * reading when the first finds nothing or fails. The module reports trouble as a status, which
 * checked() turns into exceptions before a text or line is used.
 */
#include "Intelligence/TesseractOCRProvider.hpp"

#include <algorithm>

#include "Intelligence/ExtractionError.hpp"
#include "Intelligence/TextRecognitionModule.hpp"
#include "Support/Cancellation.hpp"
#include "Support/LoadableModule.hpp"

namespace brevanto {
namespace {

// The module, opened on the first reading; a missing module is the
// recogniser failing.
const TextRecognitionModule& recognitionModule() {
    try {
        return moduleTable<TextRecognitionModule>(kTextRecognitionModule, kTextRecognitionEntry);
    } catch (const ModuleUnavailable& error) {
        throw TextRecognitionError(std::string("the text recogniser is not installed: ") + error.what());
    }
}

RecognitionOutcome checked(RecognitionOutcome outcome) {
    if (outcome.status == RecognitionOutcome::Status::cancelled) throw CancellationError();
    if (outcome.status == RecognitionOutcome::Status::failed) throw TextRecognitionError(outcome.failure);
    return outcome;
}

}  // namespace

std::optional<BitmapImage> TesseractOCRProvider::renderImage(DocumentBytes documentData) {
    try {
        // Opening the module is inside the try as well, so a missing module also ends as no image
        // here.
        return recognitionModule().renderImage(documentData);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<OCRResult> TesseractOCRProvider::recognizeDocument(const BitmapImage& image, std::stop_token stop) {
    auto transcript = checked(recognitionModule().recognizeDocument(image, stop)).text;
    if (transcript.empty()) return std::nullopt;
    return OCRResult{std::move(transcript), documentConfidence};
}

OCRResult TesseractOCRProvider::recognizeText(const BitmapImage& image, std::stop_token stop) {
    return joinRecognizedLines(checked(recognitionModule().recognizeLines(image, stop)).lines);
}

OCRResult TesseractOCRProvider::extractText(DocumentBytes documentData, std::stop_token stop) const {
    // Rendering takes no stop token and cannot be interrupted, so a stop already requested is
    // honoured before it starts.
    throwIfCancelled(stop);
    (void)recognitionModule();  // a missing module says so, rather than calling the document unreadable
    const auto image = renderImage(documentData);
    if (!image) throw ExtractionError::unreadableDocument();
    try {
        if (auto result = recognizeDocument(*image, stop)) return *result;
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        // A failing document reading is silent: the line-by-line reading follows.
    }
    return recognizeText(*image, stop);
}

OCRResult joinRecognizedLines(const std::vector<RecognizedLine>& lines) {
    // Returns early because the average below divides by the number of lines.
    if (lines.empty()) return {"", 0};
    std::string text;
    // A flag rather than a test for empty text, so that a first line holding an empty string still
    // gets its line break.
    bool first = true;
    float sum = 0;
    for (const auto& line : lines) {
        // Such a line adds nothing to the sum but still counts in the divisor: 0.9 and 0.6 with
        // text plus one without give 1.5 / 3 = 0.5.
        if (!line.text) continue;
        if (!first) text += '\n';
        text += *line.text;
        first = false;
        sum += line.confidence;
    }
    double confidence = static_cast<double>(sum) / static_cast<double>(lines.size());
    confidence = std::min(confidence, 1.0);
    if (confidence < 0) confidence = 0;
    return {std::move(text), confidence};
}

}  // namespace brevanto
