/*
 * Builds the reader's errors through one named function per kind, so a confidence is given just
 * where it means something and the other kinds carry 0. The message text is made once, at
 * construction, by describe.
 */
#include "Intelligence/ExtractionError.hpp"

#include <string>

namespace brevanto {
namespace {

std::string describe(ExtractionError::Kind kind, double confidence) {
    switch (kind) {
        case ExtractionError::Kind::lowConfidence:
            // std::to_string writes six decimals, so 0.5 reads as 0.500000.
            return "extraction confidence too low (" + std::to_string(confidence) + ")";
        case ExtractionError::Kind::modelUnavailable:
            return "on-device language model unavailable";
        case ExtractionError::Kind::unreadableDocument:
            return "document unreadable";
    }
    // Reached only by a value outside the enumerators.
    return "extraction failed";
}

}  // namespace

ExtractionError::ExtractionError(Kind kind, double confidence)
    : std::runtime_error(describe(kind, confidence)), kind_(kind), confidence_(confidence) {}

ExtractionError ExtractionError::lowConfidence(double confidence) {
    return ExtractionError(Kind::lowConfidence, confidence);
}
ExtractionError ExtractionError::modelUnavailable() { return ExtractionError(Kind::modelUnavailable, 0); }
ExtractionError ExtractionError::unreadableDocument() {
    return ExtractionError(Kind::unreadableDocument, 0);
}

bool operator==(const ExtractionError& lhs, const ExtractionError& rhs) noexcept {
    if (lhs.kind_ != rhs.kind_) return false;
    // The confidence counts for lowConfidence alone; two such errors holding NaN are unequal.
    return lhs.kind_ != ExtractionError::Kind::lowConfidence || lhs.confidence_ == rhs.confidence_;
}

}  // namespace brevanto
