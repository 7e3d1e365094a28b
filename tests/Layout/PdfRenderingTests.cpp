// Drawing laid-out pages with cairo and checking the PDF with poppler: pages,
// media boxes, text positions against the laid-out runs, embedded fonts, and
// the colour that marks a missing font.
#include <cairo.h>
#include <gtest/gtest.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>

#include "Layout/DocumentLayout.hpp"
#include "Layout/PageDrawing.hpp"
#include "Layout/PdfRendering.hpp"
#include "LayoutFixtures.hpp"
#include "LayoutTestFonts.hpp"

namespace brevanto {
namespace {

// The document takes its own copy of the bytes (raw data would only be borrowed).
std::unique_ptr<poppler::document> openPdf(const std::string& bytes) {
    poppler::byte_array data(bytes.begin(), bytes.end());
    return std::unique_ptr<poppler::document>(poppler::document::load_from_data(&data));
}

std::string utf8(const poppler::ustring& text) {
    auto bytes = text.to_utf8();
    return std::string(bytes.begin(), bytes.end());
}

// Words as poppler cuts them: at spaces and no-break spaces.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool nbsp = text.compare(i, 2, "\xC2\xA0") == 0;
        if (text[i] == ' ' || nbsp) {
            if (!out.back().empty()) out.emplace_back();
            if (nbsp) ++i;
        } else {
            out.back() += text[i];
        }
    }
    if (out.back().empty() && out.size() > 1) out.pop_back();
    return out;
}
std::string firstWord(const std::string& text) { return words(text).front(); }
std::string lastWord(const std::string& text) { return words(text).back(); }

// Pixels of the missing-font colour (with anti-aliasing tolerance) on a rendered page.
int missingColourPixels(const poppler::page& page) {
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, false);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, false);
    poppler::image image = renderer.render_page(&page, 144, 144);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(image.const_data()) + std::size_t(y) * image.bytes_per_row();
        for (int x = 0; x < image.width(); ++x) {
            const unsigned char* p = row + x * 4;  // BGRA
            if (std::abs(p[2] - 209) < 12 && std::abs(p[1] - 61) < 12 && std::abs(p[0] - 28) < 12) ++count;
        }
    }
    return count;
}

class PdfRenderingTest : public ::testing::Test {
protected:
    void SetUp() override { testing::useTestFonts(); }
};

TEST_F(PdfRenderingTest, SampleInvoiceMatchesItsLayout) {
    auto document = sampleInvoiceDocument({}, std::nullopt);
    auto laid = layoutDocument(document);
    auto bytes = renderPDF(laid);
    ASSERT_TRUE(bytes);
    std::ofstream(std::string(BREVANTO_LAYOUT_OUTPUT_DIR) + "/sample-invoice.pdf", std::ios::binary) << *bytes;

    auto pdf = openPdf(*bytes);
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->pages(), int(laid.pages.size()));
    auto fonts = pdf->fonts();
    ASSERT_FALSE(fonts.empty());
    for (const auto& font : fonts) EXPECT_TRUE(font.is_embedded()) << font.name();

    const double contentRight = 40 + 515.28;
    std::size_t checkedRuns = 0, checkedCells = 0, rightAligned = 0;
    for (std::size_t i = 0; i < laid.pages.size(); ++i) {
        std::unique_ptr<poppler::page> page(pdf->create_page(int(i)));
        auto box = page->page_rect(poppler::media_box);
        EXPECT_NEAR(box.width(), 595.28, 0.01);
        EXPECT_NEAR(box.height(), 841.89, 0.01);
        EXPECT_EQ(missingColourPixels(*page), 0);
        auto words = page->text_list();
        auto findWord = [&](const std::string& text, double y, auto&& accept) {
            for (const auto& word : words)
                if (utf8(word.text()) == text && std::abs(word.bbox().y() - y) < 4 && accept(word.bbox()))
                    return true;
            return false;
        };
        for (const auto& block : laid.pages[i].blocks) {
            if (block.contentRuns)
                for (const auto& run : *block.contentRuns) {
                    if (run.text.empty()) continue;
                    EXPECT_TRUE(findWord(firstWord(run.text), run.y,
                                         [&](const poppler::rectf& r) { return std::abs(r.x() - run.x) <= 0.1; }))
                        << "left edge of '" << run.text << "'";
                    // Right-aligned runs (amounts, document details) end on the content edge.
                    if (std::abs(run.x + run.width - contentRight) < 1e-6) {
                        EXPECT_TRUE(findWord(lastWord(run.text), run.y, [&](const poppler::rectf& r) {
                            return std::abs(r.x() + r.width() - contentRight) <= 0.1;
                        })) << "right edge of '" << run.text << "'";
                        ++rightAligned;
                    }
                    ++checkedRuns;
                }
            if (block.rows)
                for (const auto& row : *block.rows)
                    for (const auto& cell : row.cells) {
                        if (cell.alignment != "right" || cell.text.empty()) continue;
                        EXPECT_TRUE(findWord(lastWord(cell.text), row.y + row.cellPaddingPt.value_or(0),
                                             [&](const poppler::rectf& r) {
                                                 return std::abs(r.x() + r.width() - (cell.x + cell.width)) <= 0.1;
                                             }))
                            << "right-aligned cell '" << cell.text << "'";
                        ++checkedCells;
                    }
        }
    }
    EXPECT_GT(checkedRuns, 20u);
    EXPECT_GT(checkedCells, 5u);
    EXPECT_GE(rightAligned, 9u);
}

TEST_F(PdfRenderingTest, SameDocumentSameBytesWithoutCreationDate) {
    auto laid = layoutDocument(sampleInvoiceDocument({}, std::nullopt));
    auto first = renderPDF(laid);
    auto second = renderPDF(laid);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(first->find("/CreationDate"), std::string::npos);
    EXPECT_EQ(first->find("/ModDate"), std::string::npos);
}

TEST_F(PdfRenderingTest, MissingFontsShowInTheirOwnColour) {
    LaidOutDocument document;
    LaidOutPage page;
    page.width = 200;
    page.height = 100;
    LaidOutBlock block;
    block.contentRuns = std::vector<TextRun>{TextRun{"Ontbrekend lettertype", 10, 10, 100, 14, "", "#000000", {}, {}}};
    page.blocks.push_back(block);
    document.pages.push_back(page);
    auto pdf = openPdf(*renderPDF(document));
    std::unique_ptr<poppler::page> rendered(pdf->create_page(0));
    EXPECT_GT(missingColourPixels(*rendered), 20);
}

TEST_F(PdfRenderingTest, PageSizesAndSkippedPages) {
    EXPECT_FALSE(renderPDF(LaidOutDocument{}));
    LaidOutPage a4;
    a4.width = 595.28;
    a4.height = 841.89;
    LaidOutPage zeroWide = a4;
    zeroWide.width = 0;
    EXPECT_FALSE(renderPDF(LaidOutDocument{{zeroWide, a4}, std::nullopt}));
    LaidOutPage nan = a4;
    nan.height = std::nan("");
    EXPECT_FALSE(renderPDF(LaidOutDocument{{nan}, std::nullopt}));

    LaidOutPage zeroHigh = a4;
    zeroHigh.height = 0;
    LaidOutPage letter = a4;
    letter.width = 612;
    letter.height = 792;
    auto pdf = openPdf(*renderPDF(LaidOutDocument{{a4, zeroHigh, letter, a4}, std::nullopt}));
    ASSERT_EQ(pdf->pages(), 3);
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<poppler::page> page(pdf->create_page(i));
        EXPECT_NEAR(page->page_rect(poppler::media_box).width(), 595.28, 0.01);
        EXPECT_NEAR(page->page_rect(poppler::media_box).height(), 841.89, 0.01);
    }
}

TEST(ColorFromHex, Forms) {
    struct Case {
        const char* text;
        LayoutColor color;
    } cases[] = {
        {"#1f2937", {0x1f / 255.0, 0x29 / 255.0, 0x37 / 255.0, 1}},
        {"1f2937", {0x1f / 255.0, 0x29 / 255.0, 0x37 / 255.0, 1}},
        {"#00000080", {0, 0, 0, 128 / 255.0}},
        {"#ff000080", {1, 0, 0, 128 / 255.0}},
        {"#fff", kUnreadableColor},
        {"#f00", kUnreadableColor},
        {"", kUnreadableColor},
        {"#zzzzzz", {0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        auto color = colorFromHex(c.text);
        EXPECT_NEAR(color.red, c.color.red, 1e-12) << c.text;
        EXPECT_NEAR(color.green, c.color.green, 1e-12) << c.text;
        EXPECT_NEAR(color.blue, c.color.blue, 1e-12) << c.text;
        EXPECT_NEAR(color.alpha, c.color.alpha, 1e-12) << c.text;
    }
}

// ---- Drawing on an image surface ----

class PageDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::useTestFonts();
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 600, 400);
        context = cairo_create(surface);
        page.width = 600;
        page.height = 400;
    }
    void TearDown() override {
        cairo_destroy(context);
        cairo_surface_destroy(surface);
    }
    void draw(std::optional<std::string> background = std::nullopt) {
        drawPage(context, {&page, &images, 1, std::move(background)});
        cairo_surface_flush(surface);
    }
    // (red, green, blue) at a pixel.
    std::array<int, 3> at(int x, int y) const {
        const auto* data = cairo_image_surface_get_data(surface);
        std::uint32_t p;
        std::memcpy(&p, data + y * cairo_image_surface_get_stride(surface) + x * 4, 4);
        return {int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
    }
    static std::shared_ptr<const LayoutImage> redImage(int width, int height) {
        auto image = std::make_shared<LayoutImage>();
        image->width = width;
        image->height = height;
        image->pixels.assign(std::size_t(width) * std::size_t(height), 0xffff0000u);
        return image;
    }
    LaidOutBlock imageBlock(std::optional<std::string> position) {
        LaidOutBlock block;
        block.type = BlockType::imageBlock;
        block.x = 100;
        block.y = 150;
        block.width = 300;
        block.height = 100;
        block.imageUrl = "logo";
        block.imagePosition = std::move(position);
        return block;
    }

    cairo_surface_t* surface = nullptr;
    cairo_t* context = nullptr;
    LaidOutPage page;
    DocumentImageMap images;
    using RGB = std::array<int, 3>;
    static constexpr RGB red{255, 0, 0}, white{255, 255, 255};
};

TEST_F(PageDrawingTest, PageBackground) {
    draw();
    EXPECT_EQ(at(5, 5), white);
    draw("#f8f8f8");
    EXPECT_EQ(at(5, 5), (RGB{0xf8, 0xf8, 0xf8}));
}

TEST_F(PageDrawingTest, ImagesKeepTheirAspectInsideTheirBox) {
    images["logo"] = redImage(200, 100);
    struct Case {
        std::optional<std::string> position;
        int left;
    } cases[] = {{std::nullopt, 100}, {"right", 200}, {"center", 150}};
    for (const auto& c : cases) {
        page.blocks = {imageBlock(c.position)};
        draw();
        EXPECT_EQ(at(c.left + 1, 200), red) << c.position.value_or("none");
        EXPECT_EQ(at(c.left - 1, 200), white) << c.position.value_or("none");
        EXPECT_EQ(at(c.left + 198, 200), red) << c.position.value_or("none");
        EXPECT_EQ(at(c.left + 201, 200), white) << c.position.value_or("none");
    }
    // A 400 × 400 box: factor 2, drawn 400 × 200, past the block, top at y − 50.
    auto big = imageBlock(std::nullopt);
    big.imageMaxWidth = 400;
    big.imageMaxHeight = 400;
    page.blocks = {big};
    draw();
    EXPECT_EQ(at(101, 101), red);
    EXPECT_EQ(at(101, 99), white);
    EXPECT_EQ(at(498, 298), red);
    EXPECT_EQ(at(502, 200), white);

    auto unknown = imageBlock(std::nullopt);
    unknown.imageUrl = "elders";
    unknown.backgroundColor = "#0000ff";
    page.blocks = {unknown};
    draw();
    EXPECT_EQ(at(200, 200), (RGB{0, 0, 255}));
}

TEST_F(PageDrawingTest, DividerAndFooterBand) {
    LaidOutBlock divider;
    divider.type = BlockType::dividerBlock;
    divider.x = 10;
    divider.y = 100;
    divider.width = 200;
    divider.height = 20;
    divider.blockColor = "#000000";
    page.blocks = {divider};
    page.footerZone = LaidOutZone{60, std::string("#00ff00"), {}};
    LaidOutBlock inZone;
    inZone.x = 300;
    inZone.y = 10;
    inZone.width = 20;
    inZone.height = 5;
    inZone.backgroundColor = "#0000ff";
    page.footerZone->subBlocks.push_back(inZone);
    draw();
    // A 1 pt line centred on y 110 covers half of pixel rows 109 and 110.
    EXPECT_EQ(at(100, 110), (RGB{127, 127, 127}));
    EXPECT_EQ(at(100, 109), (RGB{127, 127, 127}));
    EXPECT_EQ(at(100, 108), white);
    EXPECT_EQ(at(100, 111), white);
    EXPECT_EQ(at(215, 110), white);
    EXPECT_EQ(at(5, 341), (RGB{0, 255, 0}));
    EXPECT_EQ(at(5, 339), white);
    EXPECT_EQ(at(305, 352), (RGB{0, 0, 255}));  // 400 − 60 + 10 + 2
}

TEST(LayoutImage, DecodesPngWithinItsLimits) {
    // A 2 × 1 PNG made by cairo itself.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 1);
    std::string png;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &png);
    cairo_surface_destroy(surface);
    auto image = decodeLayoutImage(png);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 2);
    EXPECT_EQ(image->height, 1);
    EXPECT_FALSE(decodeLayoutImage(png, {png.size() - 1, 100, 100}));  // too many bytes
    EXPECT_FALSE(decodeLayoutImage(png, {1 << 20, 1, 100}));            // too many pixels
    EXPECT_FALSE(decodeLayoutImage(png.substr(0, 40)));                 // cut short
    EXPECT_FALSE(decodeLayoutImage("GIF89a not a png at all, long enough"));
}

}  // namespace
}  // namespace brevanto
