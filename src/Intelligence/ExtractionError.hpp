#pragma once
// The failure of an on-device reading. Carries no user-facing text: the caller
// decides what to log or show.
#include <stdexcept>

namespace brevanto {

class ExtractionError : public std::runtime_error {
public:
    enum class Kind { lowConfidence, modelUnavailable, unreadableDocument };

    static ExtractionError lowConfidence(double confidence);
    static ExtractionError modelUnavailable();
    static ExtractionError unreadableDocument();

    [[nodiscard]] Kind kind() const noexcept { return kind_; }
    // The computed confidence of a lowConfidence failure; 0 for the other kinds.
    [[nodiscard]] double confidence() const noexcept { return confidence_; }

    // Same kind and, for lowConfidence, numerically equal confidences.
    friend bool operator==(const ExtractionError& lhs, const ExtractionError& rhs) noexcept;

private:
    ExtractionError(Kind kind, double confidence);

    Kind kind_;
    double confidence_;
};

}  // namespace brevanto
