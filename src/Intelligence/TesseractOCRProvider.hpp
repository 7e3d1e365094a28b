#pragma once
// Text recognition of an uploaded receipt or invoice with Tesseract (Dutch,
// then English). The document is told from its bytes alone: page 1 of a PDF,
// rendered at twice its media box, or a JPEG or PNG picture at its own size;
// anything else is unreadable. The page is flattened onto white before it is
// read (transparent pixels would otherwise read as black).
//
// Reading happens in two steps: the page read as a structured document (its
// transcript, confidence 0.9), and, when that finds nothing, line by line with
// the recogniser's own confidences.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Intelligence/DocumentExtractionPipeline.hpp"

namespace brevanto {

// The recogniser itself failed (its language data missing, an image it cannot
// take). Not an ExtractionError: it is passed on as it stands.
class TextRecognitionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An opaque picture: rows from the top, 4 bytes per pixel in the order R, G, B, A.
struct BitmapImage {
    int width = 0;
    int height = 0;
    int pixelsPerInch = 0;  // 0 when unknown
    std::vector<std::uint8_t> rgba;
};

// One line found by the line-by-line reading; no text when the recogniser
// offered no candidate for it.
struct RecognizedLine {
    std::optional<std::string> text;
    float confidence = 0;
};

class TesseractOCRProvider final : public OCRProvider {
public:
    static constexpr double renderScale = 2;  // pixels per PDF point
    static constexpr double documentConfidence = 0.9;
    // The largest side the recogniser takes; larger pages give no image.
    static constexpr int maximumSide = 32767;

    // Fails with ExtractionError::unreadableDocument when the bytes give no
    // image, with TextRecognitionError when the recogniser fails, and with
    // CancellationError when stopped.
    [[nodiscard]] OCRResult extractText(DocumentBytes documentData, std::stop_token stop = {}) const override;

    // The picture of the document, or nothing; never fails.
    [[nodiscard]] static std::optional<BitmapImage> renderImage(DocumentBytes documentData);
    // The page's transcript with confidence 0.9, or nothing when it is empty.
    [[nodiscard]] static std::optional<OCRResult> recognizeDocument(const BitmapImage& image, std::stop_token stop = {});
    [[nodiscard]] static OCRResult recognizeText(const BitmapImage& image, std::stop_token stop = {});
};

// The line-by-line result: the lines with text joined by "\n"; the confidence
// is the sum of their confidences (in single precision) over the number of
// lines, those without text included, kept within 0 to 1. No lines: empty text
// with confidence 0.
OCRResult joinRecognizedLines(const std::vector<RecognizedLine>& lines);

}  // namespace brevanto
