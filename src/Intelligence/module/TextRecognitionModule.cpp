// The text recognition module: the only place that links Tesseract,
// Leptonica and Poppler (see Intelligence/TextRecognitionModule.hpp).
#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <poppler/Error.h>
#include <poppler/GlobalParams.h>
#include <poppler/PDFDoc.h>
#include <poppler/Page.h>
#include <poppler/SplashOutputDev.h>
#include <poppler/Stream.h>
#include <poppler/splash/SplashBitmap.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>

#include "Intelligence/TextRecognitionModule.hpp"

namespace brevanto {
namespace {

constexpr const char* recognitionLanguages = "nld+eng";

void initialiseLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!globalParams) globalParams = std::make_unique<GlobalParams>();
        // Broken documents are reported by the result, not on the terminal.
        setErrorCallback([](ErrorCategory, Goffset, const char*) {});
        setMsgSeverity(L_SEVERITY_NONE);
    });
}

bool startsWith(DocumentBytes bytes, std::initializer_list<std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// The pixel count of a doubled page side: truncated, at least 1 and at most
// what the recogniser takes; nothing otherwise (also for NaN and infinities).
std::optional<int> pixelSide(double points) {
    const double pixels = std::trunc(points * TesseractOCRProvider::renderScale);
    if (!(pixels >= 1) || pixels > TesseractOCRProvider::maximumSide) return std::nullopt;
    return static_cast<int>(pixels);
}

// PDF bytes, as the PDF reader itself tells them: "%PDF-" within the first 1024 bytes.
bool looksLikePDF(DocumentBytes bytes) {
    static constexpr std::string_view header = "%PDF-";
    const auto window = bytes.first(std::min<std::size_t>(bytes.size(), 1024));
    return std::search(window.begin(), window.end(), header.begin(), header.end()) != window.end();
}

// Page 1 of a PDF at twice its media box. `isDocument` tells whether the bytes
// were a PDF with a page 1 at all; only then does the result decide.
std::optional<BitmapImage> renderPDFPage(DocumentBytes bytes, bool& isDocument) {
    isDocument = false;
    initialiseLibraries();
    // The stream reads the caller's bytes in place; the document owns the stream.
    auto* stream = new MemStream(reinterpret_cast<const char*>(bytes.data()), 0,
                                 static_cast<Goffset>(bytes.size()), Object(objNull));
    PDFDoc document(stream);
    if (!document.isOk() || document.getNumPages() < 1) return std::nullopt;
    Page* page = document.getPage(1);
    if (page == nullptr) return std::nullopt;
    isDocument = true;
    const auto width = pixelSide(page->getMediaWidth());
    const auto height = pixelSide(page->getMediaHeight());
    if (!width || !height) return std::nullopt;

    SplashColor paper{0xff, 0xff, 0xff, 0xff};  // transparent areas come out white
    SplashOutputDev output(splashModeRGB8, 4, false, paper, true);
    output.startDoc(&document);
    // The page as it lies in its media box: its own /Rotate is undone.
    const int rotate = (360 - page->getRotate() % 360) % 360;
    const double dpi = 72.0 * TesseractOCRProvider::renderScale;
    document.displayPageSlice(&output, 1, dpi, dpi, rotate, true, false, false, 0, 0, *width, *height);
    SplashBitmap* bitmap = output.getBitmap();
    if (bitmap == nullptr || bitmap->getDataPtr() == nullptr || bitmap->getWidth() != *width ||
        bitmap->getHeight() != *height) {
        return std::nullopt;
    }

    BitmapImage image{*width, *height, static_cast<int>(dpi), {}};
    image.rgba.resize(static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height) * 4);
    const auto* rows = bitmap->getDataPtr();
    const auto rowSize = static_cast<std::size_t>(bitmap->getRowSize());
    auto* out = image.rgba.data();
    for (int y = 0; y < *height; ++y) {
        const auto* in = rows + static_cast<std::size_t>(y) * rowSize;
        for (int x = 0; x < *width; ++x, in += 3, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 0xff;
        }
    }
    return image;
}

struct PixDeleter {
    void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixPointer = std::unique_ptr<PIX, PixDeleter>;

std::optional<BitmapImage> decodePicture(DocumentBytes bytes) {
    initialiseLibraries();
    PixPointer decoded;
    if (startsWith(bytes, {0xFF, 0xD8, 0xFF})) {
        l_int32 warnings = 0;
        decoded.reset(pixReadMemJpeg(bytes.data(), bytes.size(), 0, 1, &warnings, 0));
    }
    if (!decoded && startsWith(bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) {
        decoded.reset(pixReadMemPng(bytes.data(), bytes.size()));
    }
    if (!decoded) return std::nullopt;

    PixPointer colour(pixConvertTo32(decoded.get()));
    if (!colour) return std::nullopt;
    if (pixGetSpp(colour.get()) == 4) {
        colour.reset(pixAlphaBlendUniform(colour.get(), 0xffffff00));
        if (!colour) return std::nullopt;
    }
    const auto width = static_cast<int>(pixGetWidth(colour.get()));
    const auto height = static_cast<int>(pixGetHeight(colour.get()));
    if (width < 1 || height < 1 || width > TesseractOCRProvider::maximumSide ||
        height > TesseractOCRProvider::maximumSide) {
        return std::nullopt;
    }

    BitmapImage image{width, height, static_cast<int>(pixGetXRes(colour.get())), {}};
    image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    const l_uint32* words = pixGetData(colour.get());
    const auto wordsPerLine = static_cast<std::size_t>(pixGetWpl(colour.get()));
    auto* out = image.rgba.data();
    for (int y = 0; y < height; ++y) {
        const l_uint32* line = words + static_cast<std::size_t>(y) * wordsPerLine;
        for (int x = 0; x < width; ++x, out += 4) {
            const l_uint32 pixel = line[x];
            out[0] = static_cast<std::uint8_t>(pixel >> L_RED_SHIFT);
            out[1] = static_cast<std::uint8_t>(pixel >> L_GREEN_SHIFT);
            out[2] = static_cast<std::uint8_t>(pixel >> L_BLUE_SHIFT);
            out[3] = 0xff;
        }
    }
    return image;
}

// What the recogniser itself complains about.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One recognition pass of Tesseract over an image.
class Recognizer {
public:
    Recognizer(const BitmapImage& image, tesseract::PageSegMode mode) {
        if (api_.Init(nullptr, recognitionLanguages) != 0) {
            throw Failure("the text recogniser could not load its language data (" +
                          std::string(recognitionLanguages) + ")");
        }
        api_.SetVariable("debug_file", "/dev/null");
        api_.SetPageSegMode(mode);
        api_.SetImage(image.rgba.data(), image.width, image.height, 4, image.width * 4);
        if (image.pixelsPerInch > 0) api_.SetSourceResolution(image.pixelsPerInch);
    }
    ~Recognizer() { api_.End(); }
    Recognizer(const Recognizer&) = delete;
    Recognizer& operator=(const Recognizer&) = delete;

    // False when stopped.
    bool recognize(const std::stop_token& stop) {
        if (stop.stop_requested()) return false;
        // Let the recogniser's parallel parts take only the cores that are
        // free: its worker threads spin while they wait, and on a busy
        // machine a full team turns a page of about one second into minutes.
        omp_set_dynamic(1);
        tesseract::ETEXT_DESC monitor;
        monitor.cancel_this = const_cast<std::stop_token*>(&stop);
        monitor.cancel = [](void* token, int) { return static_cast<std::stop_token*>(token)->stop_requested(); };
        const int status = api_.Recognize(&monitor);
        if (stop.stop_requested()) return false;
        if (status != 0) throw Failure("the text recogniser could not read the image");
        return true;
    }

    tesseract::TessBaseAPI& api() { return api_; }

private:
    tesseract::TessBaseAPI api_;
};

std::string takeText(char* text) {
    std::unique_ptr<char[]> owned(text);
    return owned ? std::string(owned.get()) : std::string();
}

std::optional<BitmapImage> renderImage(DocumentBytes documentData) {
    try {
        if (documentData.empty()) return std::nullopt;
        if (looksLikePDF(documentData)) {
            bool isDocument = false;
            auto page = renderPDFPage(documentData, isDocument);
            // A PDF with a page 1 decides on its own, also when the page is too small.
            if (isDocument) return page;
        }
        return decodePicture(documentData);
    } catch (...) {
        return std::nullopt;
    }
}

template <typename Read>
RecognitionOutcome recognizeWith(const BitmapImage& image, tesseract::PageSegMode mode, const std::stop_token& stop,
                                 Read read) {
    RecognitionOutcome outcome;
    try {
        Recognizer recognizer(image, mode);
        if (!recognizer.recognize(stop)) {
            outcome.status = RecognitionOutcome::Status::cancelled;
            return outcome;
        }
        read(recognizer.api(), outcome);
    } catch (const std::exception& error) {
        outcome = RecognitionOutcome{RecognitionOutcome::Status::failed, {}, {}, error.what()};
    } catch (...) {
        outcome = RecognitionOutcome{RecognitionOutcome::Status::failed, {}, {}, "the text recogniser failed"};
    }
    return outcome;
}

RecognitionOutcome recognizeDocument(const BitmapImage& image, const std::stop_token& stop) {
    return recognizeWith(image, tesseract::PSM_AUTO, stop, [](tesseract::TessBaseAPI& api, RecognitionOutcome& out) {
        out.text = takeText(api.GetUTF8Text());
    });
}

RecognitionOutcome recognizeLines(const BitmapImage& image, const std::stop_token& stop) {
    // Scattered text that the page layout did not take as a document.
    return recognizeWith(image, tesseract::PSM_SPARSE_TEXT, stop,
                         [](tesseract::TessBaseAPI& api, RecognitionOutcome& out) {
                             std::unique_ptr<tesseract::ResultIterator> iterator(api.GetIterator());
                             if (!iterator) return;
                             do {
                                 RecognizedLine line;
                                 line.confidence = iterator->Confidence(tesseract::RIL_TEXTLINE) / 100.0f;
                                 auto text = takeText(iterator->GetUTF8Text(tesseract::RIL_TEXTLINE));
                                 while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
                                 if (!text.empty()) line.text = std::move(text);
                                 out.lines.push_back(std::move(line));
                             } while (iterator->Next(tesseract::RIL_TEXTLINE));
                         });
}

const TextRecognitionModule table{&renderImage, &recognizeDocument, &recognizeLines};

}  // namespace
}  // namespace brevanto

extern "C" __attribute__((visibility("default"))) const brevanto::TextRecognitionModule*
brevanto_text_recognition_module() {
    return &brevanto::table;
}
