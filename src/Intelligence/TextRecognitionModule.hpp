#pragma once
// The table of the text recognition module (libbrevanto-ocr.so, built from
// src/Intelligence/module/): Tesseract, Leptonica and Poppler are linked only
// there, so that they are mapped the first time a document is read and never
// at start. Nothing in the table throws: a failure comes back as a status,
// which TesseractOCRProvider turns into its own errors.
#include <stop_token>
#include <string>
#include <vector>

#include "Intelligence/TesseractOCRProvider.hpp"

namespace brevanto {

struct RecognitionOutcome {
    enum class Status { done, cancelled, failed };
    Status status = Status::done;
    std::string text;                    // the transcript (document reading)
    std::vector<RecognizedLine> lines;   // the lines (line-by-line reading)
    std::string failure;                 // the recogniser's complaint, when failed
};

struct TextRecognitionModule {
    // The picture of the document, or nothing.
    std::optional<BitmapImage> (*renderImage)(DocumentBytes documentData);
    // The page read as a structured document.
    RecognitionOutcome (*recognizeDocument)(const BitmapImage& image, const std::stop_token& stop);
    // The page read line by line, with the recogniser's confidences.
    RecognitionOutcome (*recognizeLines)(const BitmapImage& image, const std::stop_token& stop);
};

inline constexpr const char* kTextRecognitionModule = "ocr";
inline constexpr const char* kTextRecognitionEntry = "brevanto_text_recognition_module";

}  // namespace brevanto
