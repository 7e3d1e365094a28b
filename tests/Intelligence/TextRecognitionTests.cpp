/*
 * Checks that text is read from pictures and PDFs and that unreadable input is refused. The
 * helpers draw known text with Cairo into PNG or PDF bytes in memory, and Leptonica turns a PNG
 * into a JPEG, so no sample files are needed. The tests pass those bytes to TesseractOCRProvider,
 * look at the size of the rendered image and search the recognised text for the drawn words. The
 * last test gives joinRecognizedLines hand-made lines.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <leptonica/allheaders.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "Intelligence/ExtractionError.hpp"
#include "Intelligence/TesseractOCRProvider.hpp"

namespace brevanto {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Bytes = std::vector<std::uint8_t>;

// Cairo and fontconfig keep their font caches for the life of the process;
// they are let go at exit so that the leak checker sees only real leaks.
class DrawingCachesRelease final : public ::testing::Environment {
public:
    // Cairo goes first, because its font caches still refer to fontconfig data that FcFini frees.
    void TearDown() override {
        cairo_debug_reset_static_data();
        FcFini();
    }
};
// Initialised at namespace scope, so the environment is registered before the tests run.
// GoogleTest owns and deletes the object.
const auto* const kDrawingCaches = ::testing::AddGlobalTestEnvironment(new DrawingCachesRelease);

// Cairo may call this many times with consecutive pieces, so it appends. closure is the Bytes
// object being filled.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<Bytes*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

// top is the baseline of the first line, not its upper edge. At size 36 and top 60 the three
// invoice lines sit at 60, 117.6 and 175.2, inside the 260 pixel picture.
void drawLines(cairo_t* cr, const std::vector<std::string>& lines, double size, double left, double top) {
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        cairo_move_to(cr, left, top + static_cast<double>(i) * size * 1.6);
        cairo_show_text(cr, lines[i].c_str());
    }
}

const std::vector<std::string> kInvoice{"Bakkerij Korenschoof", "Factuurnummer 2026-0042", "Totaal te betalen 121,00"};

// Black text on a white page, or on a fully transparent one.
Bytes drawPNG(const std::vector<std::string>& lines, bool transparent = false) {
    // A new ARGB32 surface starts out fully transparent, so leaving out the white paint is enough
    // for the transparent variant.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 900, 260);
    cairo_t* cr = cairo_create(surface);
    if (!transparent) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
    }
    drawLines(cr, lines, 36, 30, 60);
    cairo_destroy(cr);
    Bytes png;
    cairo_surface_write_to_png_stream(surface, appendBytes, &png);
    cairo_surface_destroy(surface);
    return png;
}

// One page per list of lines, at the given size in points.
Bytes drawPDF(const std::vector<std::vector<std::string>>& pages, double width = 595.28, double height = 841.89) {
    Bytes pdf;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendBytes, &pdf, width, height);
    cairo_t* cr = cairo_create(surface);
    for (const auto& lines : pages) {
        drawLines(cr, lines, 16, 50, 80);
        // Emits the page even if nothing was drawn, which is how the blank page arises.
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    // Finishing writes the end of the PDF through appendBytes, so it must happen before pdf is
    // returned.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return pdf;
}

Bytes toJPEG(const Bytes& png) {
    PIX* pix = pixReadMemPng(png.data(), png.size());
    // JPEG has no alpha channel, so it is removed first. The result is a handle of its own and
    // needs its own pixDestroy.
    PIX* rgb = pixRemoveAlpha(pix);
    l_uint8* data = nullptr;
    size_t size = 0;
    pixWriteMemJpeg(&data, &size, rgb, 90, 0);
    Bytes jpeg(data, data + size);
    lept_free(data);
    pixDestroy(&rgb);
    pixDestroy(&pix);
    return jpeg;
}

void expectInvoiceWords(const std::string& text) {
    EXPECT_THAT(text, HasSubstr("Korenschoof"));
    EXPECT_THAT(text, HasSubstr("2026-0042"));
    EXPECT_THAT(text, HasSubstr("121,00"));
}

TEST(TextRecognition, ReadsPicturesByTheirBytes) {
    const TesseractOCRProvider provider;
    const auto png = drawPNG(kInvoice);
    const struct {
        const char* name;
        Bytes bytes;
    } pictures[] = {{"PNG", png}, {"JPEG", toJPEG(png)}, {"transparent PNG", drawPNG(kInvoice, true)}};
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.name);
        const auto image = TesseractOCRProvider::renderImage(picture.bytes);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 900);
        EXPECT_EQ(image->height, 260);
        const auto result = provider.extractText(picture.bytes);
        expectInvoiceWords(result.text);
        EXPECT_EQ(result.confidence, 0.9);  // read as a document
    }
}

TEST(TextRecognition, ReadsOnlyPageOneOfAPDFAtTwiceItsSize) {
    const auto pdf = drawPDF({kInvoice, {"Herinnering tweede pagina"}, {"Aanmaning derde pagina"}});
    const auto image = TesseractOCRProvider::renderImage(pdf);
    ASSERT_TRUE(image);
    // 595.28 points doubled are 1190.56 and 841.89 doubled are 1683.78; the fractions are dropped,
    // not rounded up.
    EXPECT_EQ(image->width, 1190);
    EXPECT_EQ(image->height, 1683);

    const auto result = TesseractOCRProvider().extractText(pdf);
    expectInvoiceWords(result.text);
    EXPECT_THAT(result.text, Not(HasSubstr("Herinnering")));
    EXPECT_THAT(result.text, Not(HasSubstr("Aanmaning")));
}

TEST(TextRecognition, DocumentsAreReadSideBySide) {
    const TesseractOCRProvider provider;  // one instance serves every thread
    const Bytes documents[] = {drawPDF({kInvoice}), drawPNG(kInvoice), drawPDF({kInvoice}, 400, 300)};
    std::string texts[std::size(documents)];
    {
        // The jthreads join when this vector is destroyed at the end of the block, so the texts
        // are complete before they are read. Each thread writes its own element and needs no lock.
        std::vector<std::jthread> readers;
        for (std::size_t i = 0; i < std::size(documents); ++i) {
            readers.emplace_back([&, i] { texts[i] = provider.extractText(documents[i]).text; });
        }
    }
    for (const auto& text : texts) expectInvoiceWords(text);
}

TEST(TextRecognition, BlankPageGivesEmptyTextWithoutFailing) {
    const auto result = TesseractOCRProvider().extractText(drawPDF({{}}, 200, 100));
    EXPECT_EQ(result.text, "");
    EXPECT_EQ(result.confidence, 0.0);
}

TEST(TextRecognition, UnreadableBytes) {
    const Bytes gif{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff,
                    ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, ';'};
    const Bytes heic{0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0,
                     'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'};
    auto truncatedPNG = drawPNG(kInvoice);
    // 40 bytes keep the PNG signature and header chunk, which take 33, but no usable picture data,
    // so the start looks right and decoding must still fail.
    truncatedPNG.resize(40);
    const Bytes notAPDF{'%', 'P', 'D', 'F', '-', '1', '.', '7', '\n', 'x'};
    // The tiny page in the last case doubles to 0.8 by 0.8, which leaves no whole pixel to draw.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {{"GIF", gif},
                 {"HEIC", heic},
                 {"empty", {}},
                 {"truncated PNG", truncatedPNG},
                 {"a PDF header only", notAPDF},
                 {"a page of 0.4 by 0.4 points", drawPDF({{"x"}}, 0.4, 0.4)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(TesseractOCRProvider::renderImage(c.bytes));
        try {
            (void)TesseractOCRProvider().extractText(c.bytes);
            ADD_FAILURE() << "read";
        } catch (const ExtractionError& error) {
            EXPECT_EQ(error, ExtractionError::unreadableDocument());
        }
    }
}

TEST(TextRecognition, JoinsRecognisedLines) {
    // The confidence is the mean over the lines, where one without candidate counts as 0 and its
    // own value is ignored: (0.5 + 0 + 1.0) / 3 = 0.5. Leaving that line out would give 0.75. The
    // result stays between 0 and 1.
    const struct {
        const char* name;
        std::vector<RecognizedLine> lines;
        std::string text;
        double confidence;
    } cases[] = {
        {"a line without candidate still counts", {{"Totaal", 0.5f}, {std::nullopt, 0.7f}, {"121,00", 1.0f}},
         "Totaal\n121,00", 0.5},
        {"no lines", {}, "", 0.0},
        {"only lines without candidate", {{std::nullopt, 0.9f}}, "", 0.0},
        {"above one", {{"a", 1.5f}}, "a", 1.0},
        {"below zero", {{"a", -0.5f}}, "a", 0.0},
    };
    for (const auto& c : cases) {
        const auto result = joinRecognizedLines(c.lines);
        EXPECT_EQ(result.text, c.text) << c.name;
        EXPECT_EQ(result.confidence, c.confidence) << c.name;
    }
}

}  // namespace
}  // namespace brevanto
