// Drawing laid-out pages with cairo and checking the PDF with poppler: pages,
// media boxes, text positions against the laid-out runs, embedded fonts, the
// colour that marks a missing font, footers on every page, and JPEG images.
#include <cairo.h>
#include <gtest/gtest.h>
// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>
#include <jpeglib.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "Layout/DocumentLayout.hpp"
#include "Layout/FontMetrics.hpp"
#include "Layout/PageDrawing.hpp"
#include "Layout/PdfRendering.hpp"
#include "Layout/TextWrapping.hpp"
#include "LayoutFixtures.hpp"
#include "LayoutTestFonts.hpp"

namespace brevanto {
namespace {

// The document takes its own copy of the bytes (raw data would only be borrowed).
std::unique_ptr<poppler::document> openPdf(const std::string& bytes) {
    poppler::byte_array data(bytes.begin(), bytes.end());
    // Yields a null pointer if poppler can't read the bytes, so callers check the result before
    // they use it.
    return std::unique_ptr<poppler::document>(poppler::document::load_from_data(&data));
}

// to_utf8() returns a byte vector with a length, which is copied by its range and not as a C
// string.
std::string utf8(const poppler::ustring& text) {
    auto bytes = text.to_utf8();
    return std::string(bytes.begin(), bytes.end());
}

// Words as poppler cuts them: at spaces and no-break spaces.
std::vector<std::string> words(const std::string& text) {
    // Starts with one empty word, so the result has at least one element and firstWord and
    // lastWord can take front() and back() even for empty text.
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A no-break space is two bytes in UTF-8. At the last byte of the text compare() has just
        // one byte to look at and reports a difference, so nothing is read past the end.
        bool nbsp = text.compare(i, 2, "\xC2\xA0") == 0;
        if (text[i] == ' ' || nbsp) {
            // Opens a new word only if the current one has letters. Leading spaces and double
            // spaces therefore produce no empty words.
            if (!out.back().empty()) out.emplace_back();
            // Skips the second byte of the no-break space, which would otherwise start the next
            // word.
            if (nbsp) ++i;
        } else {
            out.back() += text[i];
        }
    }
    // A space at the end has opened a word that got no letters: "a b " gives "a", "b" and an empty
    // one, which is dropped. A sole empty word stays.
    if (out.back().empty() && out.size() > 1) out.pop_back();
    return out;
}
std::string firstWord(const std::string& text) { return words(text).front(); }
std::string lastWord(const std::string& text) { return words(text).back(); }

// Pixels of the missing-font colour (with anti-aliasing tolerance) on a rendered page.
int missingColourPixels(const poppler::page& page) {
    // Renders without smoothing, so that glyph pixels carry the full colour and not a blend with
    // the paper. At 144 dpi a point is two pixels wide, which gives thin strokes more pixels to
    // count.
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, false);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, false);
    poppler::image image = renderer.render_page(&page, 144, 144);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        // Steps by bytes_per_row because rows may be longer than width × 4. The cast comes before
        // the multiplication so that it isn't done in int.
        const auto* row = reinterpret_cast<const unsigned char*>(image.const_data()) + std::size_t(y) * image.bytes_per_row();
        for (int x = 0; x < image.width(); ++x) {
            const unsigned char* p = row + x * 4;  // BGRA
            // The colour sought is red 209, green 61, blue 28, with each channel allowed to be up
            // to 11 off.
            if (std::abs(p[2] - 209) < 12 && std::abs(p[1] - 61) < 12 && std::abs(p[0] - 28) < 12) ++count;
        }
    }
    return count;
}

// Every word poppler reads on a page.
std::vector<std::string> pageWords(const poppler::page& page) {
    std::vector<std::string> out;
    for (const auto& word : page.text_list()) out.push_back(utf8(word.text()));
    return out;
}

// Compares whole words, so "Subtotaal" is not counted as a "Totaal".
std::size_t countOf(const std::vector<std::string>& words, const std::string& word) {
    return static_cast<std::size_t>(std::count(words.begin(), words.end(), word));
}

// (red, green, blue) of a page rendered at 72 dpi.
std::array<int, 3> renderedAt(const poppler::image& image, int x, int y) {
    // At 72 dpi one pixel is one point, so layout positions can be used as they are. The position
    // isn't checked and must lie inside the image.
    const auto* p = reinterpret_cast<const unsigned char*>(image.const_data()) + std::size_t(y) * image.bytes_per_row() +
                    std::size_t(x) * 4;  // BGRA
    return {p[2], p[1], p[0]};
}

// Compares channel by channel. The wide tolerance allows for JPEG compression and scaling, yet
// still keeps red, blue and white apart.
bool near(std::array<int, 3> a, std::array<int, 3> b, int tolerance = 40) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

// An EXIF APP1 segment that holds only the orientation tag.
std::string exifWithOrientation(int orientation, bool bigEndian) {
    // Length given explicitly, since the two zero bytes would otherwise end the string. The
    // segment comes to 32 bytes: 6 here, 8 of header, 2 for the entry count, 12 for the entry and
    // 4 for the next directory.
    std::string app1("Exif\0\0", 6);
    // Writes numbers in the byte order that the header announces, so the same calls below serve
    // both kinds of file.
    auto put16 = [&](int v) {
        if (bigEndian) app1 += {char(v >> 8), char(v & 0xff)};
        else app1 += {char(v & 0xff), char(v >> 8)};
    };
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) app1 += char(bigEndian ? (v >> (24 - 8 * i)) & 0xff : (v >> (8 * i)) & 0xff);
    };
    app1 += bigEndian ? std::string("MM\0*", 4) : std::string("II*\0", 4);
    // The offset of the directory counts from the byte-order mark, not from the start of the
    // segment. At 8 it follows directly after the header.
    put32(8);
    put16(1);
    put16(0x0112);
    put16(3);
    put32(1);
    // A 16-bit value sits in the first half of the entry's four-byte value field, in either byte
    // order, and the zero that follows fills the rest. Written with put32 it would land in the
    // wrong half in a big-endian file.
    put16(orientation);
    put16(0);
    // No further directory follows.
    put32(0);
    return app1;
}

// A JPEG of `width` × `height` whose left half is red and right half blue (as
// stored), with an optional APP1 segment.
std::string jpegOf(int width, int height, const std::string& app1 = {}) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error handler has to be in place before jpeg_create_compress, which already reports its
    // errors through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // The library allocates the buffer itself, as `buffer` starts out null, and sets pointer and
    // size when compression finishes.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    // A marker can be written only after jpeg_start_compress and before the first scanline, which
    // puts it near the front of the file.
    if (!app1.empty())
        jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(app1.data()), unsigned(app1.size()));
    // One row is enough: the picture is the same on each line, so the loop below writes this row
    // again and again.
    std::vector<unsigned char> row(std::size_t(width) * 3);
    for (int x = 0; x < width; ++x) {
        const bool left = x < width / 2;
        row[std::size_t(x) * 3] = left ? 255 : 0;
        row[std::size_t(x) * 3 + 1] = 0;
        row[std::size_t(x) * 3 + 2] = left ? 0 : 255;
    }
    // jpeg_write_scanlines advances next_scanline, which is what ends the loop.
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Copied before the buffer is freed. jpeg_destroy_compress doesn't release this buffer, so it
    // is freed here by hand.
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

class PdfRenderingTest : public ::testing::Test {
protected:
    // Runs before each test, so one that changes the font source can't influence the next.
    void SetUp() override { testing::useTestFonts(); }
};

// Compares the PDF with the layout it was drawn from. For each run it looks for the first word at
// the run's left edge, and for right-aligned text it looks for the last word at the right edge, so
// a difference between measured and drawn widths shows up.
TEST_F(PdfRenderingTest, SampleInvoiceMatchesItsLayout) {
    auto document = sampleInvoiceDocument({}, std::nullopt);
    auto laid = layoutDocument(document);
    auto bytes = renderPDF(laid);
    ASSERT_TRUE(bytes);
    // The file is a copy for looking at; the checks use the bytes in memory.
    std::ofstream(std::string(BREVANTO_LAYOUT_OUTPUT_DIR) + "/sample-invoice.pdf", std::ios::binary) << *bytes;

    auto pdf = openPdf(*bytes);
    ASSERT_TRUE(pdf);
    // Equal page counts let one index serve both the layout and the PDF in the loop below.
    ASSERT_EQ(pdf->pages(), int(laid.pages.size()));
    auto fonts = pdf->fonts();
    ASSERT_FALSE(fonts.empty());
    for (const auto& font : fonts) EXPECT_TRUE(font.is_embedded()) << font.name();

    // The left margin plus the A4 content width, 595.28 less two margins of 40.
    const double contentRight = 40 + 515.28;
    // Count what was really checked. The loops skip empty and left-aligned text, so without the
    // minimums at the end the test could pass on an empty layout.
    std::size_t checkedRuns = 0, checkedCells = 0, rightAligned = 0;
    for (std::size_t i = 0; i < laid.pages.size(); ++i) {
        std::unique_ptr<poppler::page> page(pdf->create_page(int(i)));
        auto box = page->page_rect(poppler::media_box);
        EXPECT_NEAR(box.width(), 595.28, 0.01);
        EXPECT_NEAR(box.height(), 841.89, 0.01);
        EXPECT_EQ(missingColourPixels(*page), 0);
        auto words = page->text_list();
        // Succeeds if some word has the text, stands at about the height `y` and has a box that
        // `accept` agrees with. The 4 points of slack are for the gap between the top of a run and
        // the top of the word's box. A word that occurs more often is told apart by its place.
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
                    // Looks for the first word alone, because poppler cuts a run into words and
                    // knows nothing of the run as a whole.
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
                        // Cell text starts below the row's padding, so the padding is added to the
                        // row's top. A row without padding counts as 0.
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
    EXPECT_GE(rightAligned, 7u);
}

TEST_F(PdfRenderingTest, SameDocumentSameBytesWithoutCreationDate) {
    auto laid = layoutDocument(sampleInvoiceDocument({}, std::nullopt));
    auto first = renderPDF(laid);
    // Renders the same layout twice, so a difference can only come from the rendering.
    auto second = renderPDF(laid);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    // Both renderings can fall within the same second and then carry equal dates, so the
    // comparison above would not notice them. Hence the search for the keys themselves.
    EXPECT_EQ(first->find("/CreationDate"), std::string::npos);
    EXPECT_EQ(first->find("/ModDate"), std::string::npos);
}

// A character the text's face lacks (an emoji) is measured and drawn with an
// installed face that has it, instead of the own face's empty box.
TEST_F(PdfRenderingTest, TextFallsBackToAFaceThatHasTheGlyph) {
    const std::string party = "\xF0\x9F\x8E\x89";  // U+1F389
    const std::string text = "Feest " + party + " klaar";
    // Pretends that the text's own face has just ASCII, so the split doesn't depend on a real
    // font. The text falls into three pieces: "Feest " with its space, the emoji, and " klaar".
    const auto runs = FontMetrics::fallbackRuns(text, [](char32_t c) { return c < 0x80; });
    ASSERT_EQ(runs.size(), 3u);
    // An empty face means that the text's own face is used for this piece.
    EXPECT_FALSE(runs[0].face);
    ASSERT_TRUE(runs[1].face) << "no installed face has U+1F389 (scripts/setup installs one)";
    // begin and end are byte offsets: the emoji runs from 6 to 10, as it takes four bytes in
    // UTF-8.
    EXPECT_EQ(text.substr(runs[1].begin, runs[1].end - runs[1].begin), party);
    EXPECT_FALSE(runs[2].face);
    const std::string fallbackName = runs[1].face->postscriptName;

    LaidOutDocument document;
    LaidOutPage page;
    page.width = 300;
    page.height = 100;
    LaidOutBlock block;
    // The run is put together by hand, so the drawing code has to find the fallback face itself.
    block.contentRuns = std::vector<TextRun>{TextRun{text, 10, 10, 200, 14, "Roboto", "#000000", {}, {}, {}}};
    page.blocks.push_back(block);
    document.pages.push_back(page);
    auto pdf = openPdf(*renderPDF(document));
    ASSERT_TRUE(pdf);
    bool embedded = false;
    // Searches for the first six letters anywhere in the name, because an embedded subset carries
    // a tag in front of its font name.
    for (const auto& font : pdf->fonts())
        if (font.name().find(fallbackName.substr(0, 6)) != std::string::npos && font.is_embedded()) embedded = true;
    EXPECT_TRUE(embedded) << "the fallback face " << fallbackName << " is not in the PDF";
}

// Everything poppler reads on every page, white space left out.
std::string documentText(const std::string& bytes) {
    // Joining the words without spaces is what makes a run that was broken over several lines
    // whole again, so it can be searched for in one piece.
    auto pdf = openPdf(bytes);
    std::string out;
    // A PDF that can't be opened gives empty text, through the test on `pdf` in the loop
    // condition.
    for (int i = 0; pdf && i < pdf->pages(); ++i) {
        std::unique_ptr<poppler::page> page(pdf->create_page(i));
        for (const auto& word : page->text_list()) out += utf8(word.text());
    }
    return out;
}

// Counts without overlap, since the search goes on after the end of each hit. `part` must not be
// empty, or the search would not move forward.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// A run without spaces in a line's description (an IBAN, an order reference)
// and in the notes (a project address) is broken inside the column and every
// character of it reaches the PDF, as often as it occurs.
TEST_F(PdfRenderingTest, LongUnbrokenRunsArePrintedWhole) {
    std::string reference;
    // Each piece is eight characters with its own number, so a piece that is lost, repeated or
    // moved changes the text. 33 pieces make 264 characters, cut back to 260 below.
    for (int i = 0; reference.size() < 260; ++i) reference += "NL" + std::to_string(10 + i) + "BREV";
    reference.resize(260);
    const std::string address = "https://projecten.example.nl/" + std::string(131, 'p');
    ASSERT_EQ(address.size(), 160u);
    // Tries both table settings, because single-line and wrapped descriptions must both break a
    // run that is too long for the column.
    for (bool wrapped : {false, true}) {
        // A fresh document for each pass, so nothing from the first setting is left in the second.
        auto document = sampleInvoiceDocument({}, std::nullopt);
        ASSERT_FALSE(document.content.lineItems.empty());
        document.content.lineItems[0].description = "Order " + reference;
        document.content.lineItems[1].description = address + " " + address;
        document.content.notesExternal = "Stand van zaken: " + address;
        document.layout.table.allowWrappedDescriptions = wrapped;
        auto laid = layoutDocument(document);
        auto bytes = renderPDF(laid);
        ASSERT_TRUE(bytes);
        std::ofstream(std::string(BREVANTO_LAYOUT_OUTPUT_DIR) + "/long-runs-" + (wrapped ? "wrapped" : "plain") + ".pdf",
                      std::ios::binary)
            << *bytes;
        const std::string text = documentText(*bytes);
        // Exactly once: zero would mean lost characters, two a piece that was printed again.
        EXPECT_EQ(occurrences(text, reference), 1u) << "wrapped " << wrapped;
        // Two in the description of the second line and one in the notes.
        EXPECT_EQ(occurrences(text, address), 3u) << "wrapped " << wrapped;
    }
}

// A wrapped line of mixed Dutch, Hebrew and Arabic text is ordered on its own
// with its paragraph's direction: its Latin words read forwards, in the drawing
// and in the text layer, and its Hebrew word stands right of them.
TEST_F(PdfRenderingTest, MixedDirectionLinesKeepTheirLatinWordsForwards) {
    const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";           // shalom
    const std::string arabic = "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7";  // marhaba
    const std::string city = "\xE2\x80\x99s-Hertogenbosch";
    // Begins with a Hebrew word, which makes the paragraph's direction right to left.
    const std::string paragraph = hebrew + " " + city + " " + arabic + " werkdag " + hebrew + " 15% korting " + arabic;
    // One face that has all three scripts, so that each line is shaped as one piece.
    auto layout = layoutTextLines(paragraph, 12, 1.3, 150, 20, 20, "DejaVu Sans", "left", 0, 400, "normal");
    // The width of 150 must force a break, as the test is about lines that are ordered one by one.
    ASSERT_GE(layout.runs.size(), 2u);
    LaidOutDocument document;
    LaidOutPage page;
    page.width = 300;
    page.height = 200;
    LaidOutBlock block;
    // Takes the runs as the wrapping made them, so wrapping and drawing are tested together
    // without the rest of the layout.
    block.contentRuns = layout.runs;
    page.blocks.push_back(block);
    document.pages.push_back(page);
    auto bytes = renderPDF(document);
    ASSERT_TRUE(bytes);
    std::ofstream(std::string(BREVANTO_LAYOUT_OUTPUT_DIR) + "/mixed-directions.pdf", std::ios::binary) << *bytes;
    auto pdf = openPdf(*bytes);
    std::unique_ptr<poppler::page> rendered(pdf->create_page(0));
    std::vector<std::string> words = pageWords(*rendered);
    std::string all;
    // Searches in the joined words, since poppler may cut a line differently where the direction
    // changes.
    for (const auto& word : words) all += word + " ";
    // (The apostrophe between a Hebrew word and a Latin one takes the paragraph's direction.)
    for (const std::string& latin : {std::string("s-Hertogenbosch"), std::string("werkdag"), std::string("korting"), std::string("15%")})
        EXPECT_NE(all.find(latin), std::string::npos) << latin << " in: " << all;
    // The city's name backwards, which is what would appear if the letters were put in visual
    // order from right to left.
    EXPECT_EQ(all.find("hcsobnegotreH"), std::string::npos) << all;
    // In a right-to-left paragraph the first (Hebrew) word is drawn right of the Latin one after it.
    double hebrewX = -1, cityX = -1;
    for (const auto& word : rendered->text_list()) {
        // Keeps to the first line, where the Hebrew word and the city stand next to each other.
        if (std::abs(word.bbox().y() - layout.runs[0].y) > 4) continue;
        if (utf8(word.text()).find("Hertogenbosch") != std::string::npos) cityX = word.bbox().x();
        // 0xD7 is the first byte of the Hebrew letters used here; the Arabic ones begin with 0xD8
        // or 0xD9. The first hit is kept. A value still at −1 means not found and is caught by the
        // assertions below.
        if (utf8(word.text()).find("\xD7") != std::string::npos && hebrewX < 0) hebrewX = word.bbox().x();
    }
    ASSERT_GE(cityX, 0) << all;
    ASSERT_GE(hebrewX, 0) << all;
    EXPECT_GT(hebrewX, cityX);
}

// The words poppler reads inside a rectangle of a page, one list per printed
// line from the top, each from left to right.
std::vector<std::vector<std::string>> printedLines(const poppler::page& page, double left, double top, double right,
                                                   double bottom) {
    std::vector<std::pair<poppler::rectf, std::string>> found;
    for (const auto& word : page.text_list()) {
        const auto box = word.bbox();
        // A word belongs to the rectangle if its top left corner lies in it. The half point of
        // slack at the left and top keeps words that start just on the edge.
        if (box.x() >= left - 0.5 && box.x() < right && box.y() >= top - 0.5 && box.y() < bottom)
            found.emplace_back(box, utf8(word.text()));
    }
    // Tops that differ by 3 points or less count as the same line and are ordered by x. This
    // relies on words of one line being closer together than that and on lines being further
    // apart.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return std::abs(a.first.y() - b.first.y()) > 3 ? a.first.y() < b.first.y() : a.first.x() < b.first.x();
    });
    std::vector<std::vector<std::string>> lines;
    // Lies far above any word, so the first word opens a line and lines.back() is valid.
    double lineY = -100;
    for (const auto& [box, text] : found) {
        // Compared with the first word of the current line, using the same 3 points as the sort.
        if (std::abs(box.y() - lineY) > 3) {
            lines.emplace_back();
            lineY = box.y();
        }
        lines.back().push_back(text);
    }
    return lines;
}

// Looks for the byte that begins Hebrew letters in UTF-8. Bytes inside other characters lie
// between 0x80 and 0xBF, so they can't be mistaken for it.
bool isHebrew(const std::string& word) { return word.find('\xD7') != std::string::npos; }

// Each wrapped line is ordered by its paragraph's direction, in a table
// description and in a text block: in a Dutch paragraph a line that begins
// with a Hebrew word still begins at the left; in a Hebrew paragraph a line
// that begins with a Latin word begins at the right.
TEST_F(PdfRenderingTest, WrappedLinesKeepTheirParagraphsDirection) {
    const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";  // shalom
    std::string body;
    // Words only: a number next to a Hebrew word rightly joins its direction.
    const std::string words[] = {hebrew, "werkdag", "ontwerp", hebrew + hebrew, "pagina's", "\xC3\xA0",
                                 "'s-Hertogenbosch", "Vertaling", hebrew};
    // Picks 200 words by a fixed arithmetic sequence, so the text is mixed but the same on each
    // run. The multiplication may wrap, which is well defined for unsigned. The choice uses the
    // higher bits of `pick`.
    for (unsigned i = 0, pick = 7; i < 200; ++i, pick = pick * 1103515245u + 12345u) body += words[(pick >> 16) % 9] + " ";
    body.pop_back();
    // The body is the same in both; the first word alone sets the direction of the paragraph.
    const std::string dutch = "Vertaling " + body;
    const std::string rightToLeft = hebrew + " " + body;
    auto document = sampleInvoiceDocument({}, std::nullopt);
    ASSERT_GE(document.content.lineItems.size(), 2u);
    document.layout.typography.bodyFontFamily = "DejaVu Sans";  // all of it in one face
    document.layout.table.allowWrappedDescriptions = true;
    document.content.lineItems[0].description = dutch;
    document.content.lineItems[1].description = rightToLeft;
    document.content.notesExternal = dutch;
    auto laid = layoutDocument(document);
    auto bytes = renderPDF(laid);
    ASSERT_TRUE(bytes);
    std::ofstream(std::string(BREVANTO_LAYOUT_OUTPUT_DIR) + "/wrapped-directions.pdf", std::ios::binary) << *bytes;
    auto pdf = openPdf(*bytes);

    // Count the lines that put the rule to the test, those that begin in the script that runs
    // against the paragraph. Lines that begin and end in the paragraph's own script would look
    // right even if the direction were taken from the line.
    int leftToRightLinesFromHebrew = 0, rightToLeftLinesFromLatin = 0;
    // `lines` as laid out, `printed` as poppler reads them.
    auto check = [&](const std::vector<std::string>& lines, const std::vector<std::vector<std::string>>& printed,
                     bool paragraphRightToLeft) {
        // Lines are compared by index, so the counts must agree first. An ASSERT in here leaves
        // just this call, and the test goes on with the next row or block.
        ASSERT_EQ(printed.size(), lines.size());
        for (std::size_t k = 0; k < lines.size(); ++k) {
            const bool fromHebrew = isHebrew(firstWord(lines[k]));
            const bool toHebrew = isHebrew(lastWord(lines[k]));
            const auto& words = printed[k];
            ASSERT_FALSE(words.empty());
            SCOPED_TRACE("line " + std::to_string(k) + " '" + lines[k] + "'");
            if (!paragraphRightToLeft) {
                // Read from the left: the line's first word at the left, its last at the right.
                if (fromHebrew && !toHebrew) ++leftToRightLinesFromHebrew;
                // For Hebrew, only the script is compared. Two Hebrew words at the start of the
                // line are drawn right to left among themselves, so the leftmost one is the second
                // word and not the first.
                EXPECT_TRUE(fromHebrew ? isHebrew(words.front()) : words.front() == firstWord(lines[k])) << words.front();
                EXPECT_TRUE(toHebrew ? isHebrew(words.back()) : words.back() == lastWord(lines[k])) << words.back();
            } else {
                // Read from the right: a Hebrew first word at the right, a Hebrew last word at the left.
                if (!fromHebrew && toHebrew) ++rightToLeftLinesFromLatin;
                // Latin ends aren't compared in this branch: of two Latin words that begin the
                // line, the second stands furthest to the right.
                if (fromHebrew) EXPECT_TRUE(isHebrew(words.back())) << words.back();
                if (toHebrew) EXPECT_TRUE(isHebrew(words.front())) << words.front();
            }
        }
    };
    // Splits a cell's text at its line breaks, as a table cell holds its wrapped lines in one
    // string. Text without a break gives one line.
    auto linesOf = [](const std::string& text) {
        std::vector<std::string> lines(1);
        for (char c : text) {
            if (c == '\n')
                lines.emplace_back();
            else
                lines.back().push_back(c);
        }
        return lines;
    };
    bool sawTable = false, sawNotes = false;
    for (std::size_t p = 0; p < laid.pages.size(); ++p) {
      std::unique_ptr<poppler::page> page(pdf->create_page(int(p)));
      for (const auto& block : laid.pages[p].blocks) {
        if (block.rows) {
            for (const auto& row : *block.rows) {
                // Rows are recognised by the id of their line item, since their place in the table
                // and on the pages depends on the layout.
                const bool first = row.lineItemId == document.content.lineItems[0].id;
                if (!first && row.lineItemId != document.content.lineItems[1].id) continue;
                const auto& cell = row.cells.at(0);
                SCOPED_TRACE(first ? "Dutch description" : "Hebrew description");
                // The cell's own rectangle limits the search, so words of neighbouring columns and
                // rows stay out. The first item is the left-to-right one.
                check(linesOf(cell.text), printedLines(*page, cell.x, row.y, cell.x + cell.width, row.y + row.height),
                      !first);
                sawTable = true;
            }
        }
        // Finds the notes by their first word, which opens the `dutch` text. Here each wrapped
        // line is a run of its own, unlike in a table cell.
        if (block.contentRuns && !block.contentRuns->empty() && block.contentRuns->front().text.starts_with("Vertaling")) {
            SCOPED_TRACE("notes");
            std::vector<std::string> lines;
            for (const auto& run : *block.contentRuns) lines.push_back(run.text);
            check(lines, printedLines(*page, block.x, block.y, block.x + block.width, block.y + block.height), false);
            sawNotes = true;
        }
      }
    }
    // Without these flags the test would pass if the rows or the notes were not found at all.
    EXPECT_TRUE(sawTable);
    EXPECT_TRUE(sawNotes);
    // Makes sure that the generated text has given enough telling lines. A change to the words,
    // font or column widths may call for another text.
    EXPECT_GE(leftToRightLinesFromHebrew, 3);
    EXPECT_GE(rightToLeftLinesFromLatin, 2);
}

// The counterpart of the check for zero such pixels in the sample invoice: it shows that the
// colour is drawn and that the count can find it.
TEST_F(PdfRenderingTest, MissingFontsShowInTheirOwnColour) {
    LaidOutDocument document;
    LaidOutPage page;
    page.width = 200;
    page.height = 100;
    LaidOutBlock block;
    block.contentRuns = std::vector<TextRun>{TextRun{"Ontbrekend lettertype", 10, 10, 100, 14, "", "#000000", {}, {}, {}}};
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
    // The first page decides: if it has no usable size there is no PDF, even though the second
    // page is a normal one.
    EXPECT_FALSE(renderPDF(LaidOutDocument{{zeroWide, a4}, std::nullopt}));
    LaidOutPage nan = a4;
    // Not a number must be refused as well, although it fails any comparison with zero.
    nan.height = std::nan("");
    EXPECT_FALSE(renderPDF(LaidOutDocument{{nan}, std::nullopt}));

    LaidOutPage zeroHigh = a4;
    zeroHigh.height = 0;
    LaidOutPage letter = a4;
    letter.width = 612;
    letter.height = 792;
    // Further on, an unusable page is merely skipped: four pages go in and three come out.
    auto pdf = openPdf(*renderPDF(LaidOutDocument{{a4, zeroHigh, letter, a4}, std::nullopt}));
    ASSERT_EQ(pdf->pages(), 3);
    // The letter page in the middle also gets A4 measures, because the whole document takes the
    // size of its first page.
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<poppler::page> page(pdf->create_page(i));
        EXPECT_NEAR(page->page_rect(poppler::media_box).width(), 595.28, 0.01);
        EXPECT_NEAR(page->page_rect(poppler::media_box).height(), 841.89, 0.01);
    }
}

// The sample has one VAT rate, so one subtotal and one rate are expected. A block drawn twice
// would double the counts.
TEST_F(PdfRenderingTest, SampleInvoicePrintsEachAmountOnce) {
    auto document = sampleInvoiceDocument({}, std::nullopt);
    auto laid = layoutDocument(document);
    ASSERT_EQ(laid.pages.size(), 1u);
    auto pdf = openPdf(*renderPDF(laid));
    std::unique_ptr<poppler::page> page(pdf->create_page(0));
    const auto text = pageWords(*page);
    EXPECT_EQ(countOf(text, "Subtotaal"), 1u);
    EXPECT_EQ(countOf(text, "Totaal"), 1u);
    EXPECT_EQ(countOf(text, "21%"), 1u);
}

// The subtotal block of an invoice with three rates names each group by its
// rate, from the highest down, in the printed text as in the layout.
TEST_F(PdfRenderingTest, ThreeRateSubtotalsPrintTheirRatesNotTheirKeys) {
    auto document = sampleInvoiceDocument({}, std::nullopt);
    // Listed as 0 %, 21 %, 9 %, so the expected order can't simply be that of the lines. The
    // second line has no key of its own and follows the invoice.
    document.content.lineItems = {testing::makeLine("z", "Nul", 100, 27113, "nl_0"),
                                  testing::makeLine("e", "Eenentwintig", 100, 66250),
                                  testing::makeLine("n", "Negen", 100, 13749, "nl_9")};
    auto laid = layoutDocument(document);
    ASSERT_EQ(laid.pages.size(), 1u);
    auto pdf = openPdf(*renderPDF(laid));
    std::unique_ptr<poppler::page> page(pdf->create_page(0));
    // The lines of the block, read top to bottom: "Subtotaal" and what follows it on its line.
    std::vector<std::pair<double, std::string>> labels;
    const auto list = page->text_list();
    // Takes the word that poppler lists next as the label. The bound i + 1 makes sure there is
    // one.
    for (std::size_t i = 0; i + 1 < list.size(); ++i)
        if (utf8(list[i].text()) == "Subtotaal") labels.emplace_back(list[i].bbox().y(), utf8(list[i + 1].text()));
    // Sorts by height on the page, since poppler's order need not be from top to bottom.
    std::sort(labels.begin(), labels.end());
    std::vector<std::string> shown;
    for (const auto& [y, label] : labels) shown.push_back(label);
    EXPECT_EQ(shown, (std::vector<std::string>{"21%", "9%", "0%"}));
    for (const auto& word : pageWords(*page)) EXPECT_EQ(word.find("nl_"), std::string::npos) << word;
}

TEST_F(PdfRenderingTest, ThreePageInvoiceHasItsFooterOnEveryPage) {
    auto document = sampleInvoiceDocument({}, std::nullopt);
    // Sixty lines are enough to fill three pages; the count is asserted below because the loop
    // relies on it.
    document.content.lineItems = testing::numberedLines(60);
    auto laid = layoutDocument(document);
    ASSERT_EQ(laid.pages.size(), 3u);
    auto bytes = renderPDF(laid);
    std::ofstream(std::string(BREVANTO_LAYOUT_OUTPUT_DIR) + "/three-page-invoice.pdf", std::ios::binary) << *bytes;
    auto pdf = openPdf(*bytes);
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<poppler::page> page(pdf->create_page(i));
        bool footer = false;
        // The account number must stand in the lowest 80 points of the page, so one printed higher
        // up doesn't pass for a footer.
        for (const auto& word : page->text_list())
            if (utf8(word.text()) == "NL91ABNA0417164300" && word.bbox().y() > 841.89 - 80) footer = true;
        EXPECT_TRUE(footer) << "page " << i + 1;
    }
}

TEST_F(PdfRenderingTest, JpegLogoIsEmbeddedAsDctDataAndDrawnUpright) {
    // Stored 80 × 40, red left, blue right; orientation 6 turns it a quarter
    // clockwise: upright 40 × 80, red on top.
    const std::string jpeg = jpegOf(80, 40, exifWithOrientation(6, false));
    LaidOutPage page;
    page.width = 200;
    page.height = 200;
    // The box is 40 × 80, exactly the upright size, so the picture fills it from (20, 20) to (60,
    // 100) without scaling or empty edges.
    LaidOutBlock logo;
    logo.type = BlockType::logoBlock;
    logo.x = 20;
    logo.y = 20;
    logo.width = 40;
    logo.height = 80;
    logo.imageUrl = "logo.jpg";
    page.blocks.push_back(logo);
    // The key has to equal the block's imageUrl, by which the drawing finds the picture.
    DocumentImageMap images{{"logo.jpg", decodeLayoutImage(jpeg)}};
    ASSERT_TRUE(images["logo.jpg"]);
    auto bytes = renderPDF(LaidOutDocument{{page}, std::nullopt}, images);
    ASSERT_TRUE(bytes);
    // DCTDecode is the PDF filter for JPEG data, so its name shows that the picture wasn't stored
    // as plain pixels.
    EXPECT_NE(bytes->find("/DCTDecode"), std::string::npos);
    // The file itself went in, not its pixels (80 × 40 × 3 bytes would be larger).
    EXPECT_NE(bytes->find(jpeg.substr(jpeg.size() - 64)), std::string::npos);

    auto pdf = openPdf(*bytes);
    std::unique_ptr<poppler::page> rendered(pdf->create_page(0));
    poppler::page_renderer renderer;
    poppler::image image = renderer.render_page(rendered.get(), 72, 72);
    using RGB = std::array<int, 3>;
    // The halves meet at y = 60. The points probed lie 25 above and below that, and the last one,
    // at 110, is under the box, where the paper must still be white.
    EXPECT_TRUE(near(renderedAt(image, 40, 35), RGB{255, 0, 0}));   // upper half red
    EXPECT_TRUE(near(renderedAt(image, 40, 85), RGB{0, 0, 255}));   // lower half blue
    EXPECT_TRUE(near(renderedAt(image, 40, 110), RGB{255, 255, 255}));
}

TEST(LayoutImage, JpegOrientationsTurnThePixelsUpright) {
    // Stored 80 × 40, red left, blue right. Where red ends up once upright:
    using RGB = std::array<int, 3>;
    struct Case {
        int orientation;
        bool bigEndian;
        int width, height;
        int redX, redY, blueX, blueY;  // a red and a blue pixel of the upright image
    } cases[] = {
        {1, false, 80, 40, 10, 20, 70, 20},  // as stored
        {2, true, 80, 40, 70, 20, 10, 20},   // mirrored
        {3, false, 80, 40, 70, 20, 10, 20},  // half a turn
        {6, true, 40, 80, 20, 10, 20, 70},   // a quarter clockwise: red on top
        {8, false, 40, 80, 20, 70, 20, 10},  // a quarter anticlockwise: red below
        {5, false, 40, 80, 20, 10, 20, 70},  // transposed
        {7, true, 40, 80, 20, 70, 20, 10},   // transversed
    };
    for (const auto& c : cases) {
        auto image = decodeLayoutImage(jpegOf(80, 40, exifWithOrientation(c.orientation, c.bigEndian)));
        ASSERT_TRUE(image) << c.orientation;
        // Orientations 5 to 8 swap width and height; the sizes reported are those after turning.
        EXPECT_EQ(image->width, c.width) << c.orientation;
        EXPECT_EQ(image->height, c.height) << c.orientation;
        // The original orientation is kept, although the pixels have already been turned.
        EXPECT_EQ(image->jpegOrientation, c.orientation);
        auto rgb = [&](int x, int y) {
            // Pixels are 32-bit numbers with red in bits 16 to 23, green in 8 to 15 and blue in 0
            // to 7. The rows follow one another without padding.
            const std::uint32_t p = image->pixels[std::size_t(y) * std::size_t(image->width) + std::size_t(x)];
            return RGB{int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
        };
        EXPECT_TRUE(near(rgb(c.redX, c.redY), RGB{255, 0, 0})) << c.orientation;
        EXPECT_TRUE(near(rgb(c.blueX, c.blueY), RGB{0, 0, 255})) << c.orientation;
    }
}

TEST(LayoutImage, JpegWithinTheSameLimitsAsPng) {
    const std::string jpeg = jpegOf(64, 32);
    auto image = decodeLayoutImage(jpeg);
    ASSERT_TRUE(image);
    // A file without an EXIF segment counts as orientation 1, upright as stored.
    EXPECT_EQ(image->jpegOrientation, 1);
    ASSERT_TRUE(image->jpegData);
    // The file's own bytes are kept next to the pixels, which is what lets the PDF carry the JPEG
    // unchanged.
    EXPECT_EQ(*image->jpegData, jpeg);
    // The limits are bytes, pixels and longest side, in that order. Each line sets one of them
    // just one too low and leaves the others ample: 64 × 32 = 2048 pixels against 2047, and a side
    // of 64 against 63.
    EXPECT_FALSE(decodeLayoutImage(jpeg, {jpeg.size() - 1, 100000, 100}));  // too many bytes
    EXPECT_FALSE(decodeLayoutImage(jpeg, {1 << 20, 64 * 32 - 1, 100}));     // too many pixels
    EXPECT_FALSE(decodeLayoutImage(jpeg, {1 << 20, 100000, 63}));           // too wide
    EXPECT_FALSE(decodeLayoutImage(jpeg.substr(0, jpeg.size() / 2)));        // cut short
    EXPECT_FALSE(decodeLayoutImage(std::string("\xFF\xD8\xFF\xE0 not a jpeg after all")));
}

// Whatever can't be read as an orientation from 1 to 8 gives 1. The row that is cut keeps 24
// bytes, which end exactly where the entry's value would begin.
TEST(LayoutImage, ExifOrientationReading) {
    struct Case {
        const char* name;
        std::string app1;
        int orientation;
    } cases[] = {
        {"little-endian", exifWithOrientation(8, false), 8},
        {"big-endian", exifWithOrientation(3, true), 3},
        {"out of range", exifWithOrientation(9, false), 1},
        {"not exif", "XMP data here, nothing else", 1},
        {"cut inside the entry", exifWithOrientation(6, false).substr(0, 24), 1},
        {"empty", "", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(exifOrientation(c.app1), c.orientation) << c.name;
    std::string farOffset = exifWithOrientation(6, false);
    // Byte 10 is the lowest byte of the directory offset in a little-endian file. The offset goes
    // from 8 to 240, while the segment is 32 bytes long.
    farOffset[6 + 4] = char(0xf0);  // IFD offset past the end
    EXPECT_EQ(exifOrientation(farOffset), 1);
}

// Six digits give an opaque colour and eight give one with alpha, 0x80 being 128 / 255; the # may
// be left out. Three-digit forms are not expanded and give kUnreadableColor. Letters that aren't
// hex digits, at the right length, give opaque black.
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
        // The surface has the size of the page, so one point is one pixel and tests can use layout
        // positions as pixel positions.
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 600, 400);
        context = cairo_create(surface);
        page.width = 600;
        page.height = 400;
    }
    void TearDown() override {
        // The context goes first, as it still refers to the surface.
        cairo_destroy(context);
        cairo_surface_destroy(surface);
    }
    // May be called several times in a test. The page background is painted over the whole page
    // each time, so nothing of an earlier drawing remains.
    void draw(std::optional<std::string> background = std::nullopt) {
        drawPage(context, {&page, &images, 1, std::move(background)});
        // Cairo may still hold back drawing; without the flush the pixel data read by at() could
        // be out of date.
        cairo_surface_flush(surface);
    }
    // (red, green, blue) at a pixel.
    std::array<int, 3> at(int x, int y) const {
        const auto* data = cairo_image_surface_get_data(surface);
        std::uint32_t p;
        // Cairo stores a pixel as a 32-bit number in the machine's byte order, so it is read as a
        // whole and taken apart by shifts. Rows are stepped by the stride, which may exceed width
        // × 4.
        std::memcpy(&p, data + y * cairo_image_surface_get_stride(surface) + x * 4, 4);
        return {int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
    }
    static std::shared_ptr<const LayoutImage> redImage(int width, int height) {
        auto image = std::make_shared<LayoutImage>();
        image->width = width;
        image->height = height;
        // Opaque red, with alpha in the top byte.
        image->pixels.assign(std::size_t(width) * std::size_t(height), 0xffff0000u);
        return image;
    }
    // The box is 300 × 100 at (100, 150). A picture of 200 × 100 fits in height and leaves 100 of
    // width, so its position can be seen.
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

    // Both are owned by the fixture: made in SetUp and released in TearDown, so each test draws on
    // a new surface.
    cairo_surface_t* surface = nullptr;
    cairo_t* context = nullptr;
    LaidOutPage page;
    // Looked up by the imageUrl of a block. Tests fill it before they draw.
    DocumentImageMap images;
    using RGB = std::array<int, 3>;
    static constexpr RGB red{255, 0, 0}, white{255, 255, 255};
};

// A page without a background colour is still painted, in white; the second drawing covers the
// first.
TEST_F(PageDrawingTest, PageBackground) {
    draw();
    EXPECT_EQ(at(5, 5), white);
    draw("#f8f8f8");
    EXPECT_EQ(at(5, 5), (RGB{0xf8, 0xf8, 0xf8}));
}

TEST_F(PageDrawingTest, ImagesKeepTheirAspectInsideTheirBox) {
    // At 200 × 100 the picture fits at factor 1. It starts at 100 without a position, at 100 + 300
    // − 200 = 200 for "right", and at 150 for "center".
    images["logo"] = redImage(200, 100);
    struct Case {
        std::optional<std::string> position;
        int left;
    } cases[] = {{std::nullopt, 100}, {"right", 200}, {"center", 150}};
    for (const auto& c : cases) {
        page.blocks = {imageBlock(c.position)};
        draw();
        // Probes just inside and just outside both vertical edges, so a wrong position and a wrong
        // width both show.
        EXPECT_EQ(at(c.left + 1, 200), red) << c.position.value_or("none");
        EXPECT_EQ(at(c.left - 1, 200), white) << c.position.value_or("none");
        EXPECT_EQ(at(c.left + 198, 200), red) << c.position.value_or("none");
        EXPECT_EQ(at(c.left + 201, 200), white) << c.position.value_or("none");
    }
    // A 400 × 400 box: factor 2, drawn 400 × 200, past the block, top at y − 50.
    auto big = imageBlock(std::nullopt);
    // The maximum sizes replace the block's own 300 × 100 as the box to fit in. The picture stays
    // centred on the block's middle, y = 200, and so covers rows 100 to 299.
    big.imageMaxWidth = 400;
    big.imageMaxHeight = 400;
    page.blocks = {big};
    draw();
    EXPECT_EQ(at(101, 101), red);
    EXPECT_EQ(at(101, 99), white);
    EXPECT_EQ(at(498, 298), red);
    EXPECT_EQ(at(502, 200), white);

    // An address that isn't in the map draws no picture, but the block's background must still
    // appear.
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
    // The band is 60 high and is placed against the bottom of the page, so it starts at 400 − 60 =
    // 340.
    page.footerZone = LaidOutZone{60, std::string("#00ff00"), {}};
    // A block in a zone is placed relative to the zone: y = 10 means 350 on the page.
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
    // The divider ends at 10 + 200 = 210, so 215 is past it.
    EXPECT_EQ(at(215, 110), white);
    // One row inside the band and one row above it.
    EXPECT_EQ(at(5, 341), (RGB{0, 255, 0}));
    EXPECT_EQ(at(5, 339), white);
    EXPECT_EQ(at(305, 352), (RGB{0, 0, 255}));  // 400 − 60 + 10 + 2
}

TEST(LayoutImage, DecodesPngWithinItsLimits) {
    // A 2 × 1 PNG made by cairo itself.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 1);
    std::string png;
    // Cairo calls back with pieces of the file. The lambda can't capture anything, as cairo takes
    // a plain function pointer, so the string travels through the closure argument.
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
    // The limits are one byte and, on the next line, one pixel too small for this file, while the
    // others are ample.
    EXPECT_FALSE(decodeLayoutImage(png, {png.size() - 1, 100, 100}));  // too many bytes
    EXPECT_FALSE(decodeLayoutImage(png, {1 << 20, 1, 100}));            // too many pixels
    EXPECT_FALSE(decodeLayoutImage(png.substr(0, 40)));                 // cut short
    EXPECT_FALSE(decodeLayoutImage("GIF89a not a png at all, long enough"));
}

}  // namespace
}  // namespace brevanto
