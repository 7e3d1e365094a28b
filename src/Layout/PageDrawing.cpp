/*
 * Paints one laid-out page onto a cairo context: page background, header zone, blocks, then footer
 * zone, later items covering earlier ones. Positions come from the layout; what is decided here is
 * glyph shaping, wrapping of left-aligned table cells and image fitting. Text goes from a
 * TextStyle, which picks a face, through splitting by direction and by covering face, to HarfBuzz
 * shaping at size 1 and glyphs scaled to the wanted size. Faces sit in a process-wide map behind a
 * mutex, shaped lines in a per-thread cache that relies on those faces staying put.
 */
#include "Layout/PageDrawing.hpp"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Layout/FontMetrics.hpp"
#include "Layout/TextWrapping.hpp"
#include "Layout/UnicodeText.hpp"

namespace brevanto {

// Reads RRGGBB, or RRGGBBAA with alpha last, after an optional '#'. The text's length selects the
// layout, and a length other than 6 or 8 gives kUnreadableColor. For "#e5e7eb" the value becomes
// 0xe5e7eb, so red is 0xe5 / 255, about 0.898, and alpha is 1.
LayoutColor colorFromHex(std::string_view text) {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    std::uint64_t value = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) break;
        value = (value << 4) | std::uint64_t(digit);
    }
    auto channel = [&](int shift) { return double((value >> shift) & 0xff) / 255.0; };
    if (text.size() == 8) return {channel(24), channel(16), channel(8), channel(0)};
    if (text.size() == 6) return {channel(16), channel(8), channel(0), 1};
    return kUnreadableColor;
}

namespace {

// ---- Faces: the measuring bytes, as a cairo face and a HarfBuzz font ----

struct DrawingFace {
    // FreeType and the HarfBuzz blob both point into these bytes without copying them, so they
    // must outlive this object.
    FontFaceData data;
    FT_Face ftFace = nullptr;
    cairo_font_face_t* cairoFace = nullptr;
    hb_blob_t* blob = nullptr;
    hb_face_t* hbFace = nullptr;
    hb_font_t* hbFont = nullptr;
    double upem = 1000;
    double ascender = 0;  // per unit of size
    // Positive below the baseline, the reverse of HarfBuzz's sign.
    double descender = 0;
    double lineGap = 0;
    double underlineOffset = -0.1;
    double underlineThickness = 0.05;
    double strikeoutOffset = 0.3;
    double strikeoutThickness = 0.05;

    DrawingFace() = default;
    DrawingFace(const DrawingFace&) = delete;
    DrawingFace& operator=(const DrawingFace&) = delete;
    ~DrawingFace() {
        if (hbFont) hb_font_destroy(hbFont);
        if (hbFace) hb_face_destroy(hbFace);
        if (blob) hb_blob_destroy(blob);
        if (cairoFace) cairo_font_face_destroy(cairoFace);  // frees the FreeType face with its last reference
        else if (ftFace) FT_Done_Face(ftFace);
    }
};

// Guards the face map and the FreeType library, which two threads must not use at once to open
// faces.
std::mutex& faceLock() {
    static std::mutex lock;
    return lock;
}

FT_Library freetype() {
    static FT_Library library = [] {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0) return static_cast<FT_Library>(nullptr);
        return lib;
    }();
    return library;
}

// Cairo identifies user data by this object's address, so its content does not matter.
const cairo_user_data_key_t kFaceKey{};

// Faces live for the process, keyed by name and the bytes they were made from
// (a new font source gives new bytes, so new faces).
const DrawingFace* drawingFaceOf(const std::optional<FontFaceData>& data) {
    if (!data || !data->bytes) return nullptr;
    std::lock_guard guard(faceLock());
    static std::map<std::pair<std::string, const void*>, std::unique_ptr<DrawingFace>> faces;
    auto key = std::make_pair(data->postscriptName, static_cast<const void*>(data->bytes));
    if (auto it = faces.find(key); it != faces.end()) return it->second.get();
    auto face = std::make_unique<DrawingFace>();
    face->data = *data;
    if (!freetype() || FT_New_Memory_Face(freetype(), face->data.bytes, static_cast<FT_Long>(face->data.size),
                                          static_cast<FT_Long>(face->data.faceIndex), &face->ftFace) != 0)
        return nullptr;
    face->cairoFace = cairo_ft_font_face_create_for_ft_face(face->ftFace, 0);
    FT_Face ft = face->ftFace;
    // Cairo may hold the font face longer than this object does, so the FreeType face is tied to
    // cairo's reference count and closed when that reaches zero.
    cairo_font_face_set_user_data(face->cairoFace, &kFaceKey, ft, [](void* f) { FT_Done_Face(static_cast<FT_Face>(f)); });
    face->blob = hb_blob_create(reinterpret_cast<const char*>(face->data.bytes),
                                static_cast<unsigned>(face->data.size), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    face->hbFace = hb_face_create(face->blob, face->data.faceIndex);
    face->upem = hb_face_get_upem(face->hbFace);
    face->hbFont = hb_font_create(face->hbFace);
    // With the scale set to upem, HarfBuzz returns positions in font units, without rounding to a
    // size.
    hb_font_set_scale(face->hbFont, int(face->upem), int(face->upem));
    hb_font_extents_t extents{};
    hb_font_get_h_extents(face->hbFont, &extents);
    face->ascender = extents.ascender / face->upem;
    // HarfBuzz gives the descender as a negative number: -200 at 1000 units per em becomes 0.2.
    face->descender = -extents.descender / face->upem;
    face->lineGap = extents.line_gap / face->upem;
    hb_position_t value = 0;
    if (hb_ot_metrics_get_position(face->hbFont, HB_OT_METRICS_TAG_UNDERLINE_OFFSET, &value))
        face->underlineOffset = value / face->upem;
    if (hb_ot_metrics_get_position(face->hbFont, HB_OT_METRICS_TAG_UNDERLINE_SIZE, &value) && value > 0)
        face->underlineThickness = value / face->upem;
    if (hb_ot_metrics_get_position(face->hbFont, HB_OT_METRICS_TAG_STRIKEOUT_OFFSET, &value) && value > 0)
        face->strikeoutOffset = value / face->upem;
    if (hb_ot_metrics_get_position(face->hbFont, HB_OT_METRICS_TAG_STRIKEOUT_SIZE, &value) && value > 0)
        face->strikeoutThickness = value / face->upem;
    auto* raw = face.get();
    faces.emplace(key, std::move(face));
    return raw;
}

// A null result means no face could be made; lineWidthOf, showLine and showWrapped check for it
// and then measure or draw nothing.
const DrawingFace* drawingFace(const std::optional<std::string>& postscriptName) {
    return drawingFaceOf(FontMetrics::fontFaceData(postscriptName));
}

// A run of glyphs at 1 point, from the same shaping that measurement does.
struct ShapedLine {
    std::vector<cairo_glyph_t> glyphs;  // positions at size 1, origin 0
    double width = 0;
};

// `text` is one stretch of a single direction; its glyphs come back in the
// order they are drawn from left to right.
ShapedLine shapeWithHarfBuzz(const DrawingFace& face, std::string_view text, double trackingPerSize,
                             bool rightToLeft) {
    ShapedLine line;
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text.data(), int(text.size()), 0, int(text.size()));
    hb_buffer_set_direction(buffer, rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(face.hbFont, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    std::int64_t pen = 0;
    double tracking = 0;
    for (unsigned i = 0; i < count; ++i) {
        cairo_glyph_t glyph;
        glyph.index = infos[i].codepoint;
        glyph.x = (pen + positions[i].x_offset) / face.upem + tracking;
        // HarfBuzz's y axis points up, cairo's down.
        glyph.y = -positions[i].y_offset / face.upem;
        line.glyphs.push_back(glyph);
        pen += positions[i].x_advance;
        // Tracking follows the last glyph of a cluster, so glyphs that belong together, such as a
        // letter and its mark, are not pulled apart. With two clusters of 500 units at 1000 per em
        // and tracking 0.1, the second starts at 0.6 and the width is 1.2: the end of the line
        // carries tracking too.
        if (i + 1 == count || infos[i + 1].cluster != infos[i].cluster) tracking += trackingPerSize;
    }
    hb_buffer_destroy(buffer);
    line.width = pen / face.upem + tracking;
    return line;
}

// Shaping is the dearest step of drawing text, and a document shapes the same
// texts again and again (a wrapped cell measures its candidate lines, then
// draws them; amounts and headings repeat). Shaped lines are kept per thread,
// keyed by face (faces live for the process), tracking and text; the store is
// emptied when it grows large.
const ShapedLine& shape(const DrawingFace& face, std::string_view text, double trackingPerSize,
                        bool rightToLeft = false) {
    thread_local std::unordered_map<std::string, ShapedLine> shaped;
    // Pointer, tracking and direction take a fixed number of bytes ahead of the text, so two
    // different inputs cannot form the same key, whatever bytes the text holds.
    std::string key(sizeof(const DrawingFace*) + sizeof(double) + 1 + text.size(), '\0');
    const DrawingFace* facePointer = &face;
    std::memcpy(key.data(), &facePointer, sizeof facePointer);
    std::memcpy(key.data() + sizeof facePointer, &trackingPerSize, sizeof trackingPerSize);
    key[sizeof facePointer + sizeof trackingPerSize] = rightToLeft ? 'r' : 'l';
    std::memcpy(key.data() + sizeof facePointer + sizeof trackingPerSize + 1, text.data(), text.size());
    if (auto found = shaped.find(key); found != shaped.end()) return found->second;
    // Emptying the store invalidates references handed out earlier; growing it does not. A caller
    // therefore finishes with a returned line, or copies it, before shaping the next one.
    if (shaped.size() >= 8192) shaped.clear();
    return shaped.emplace(std::move(key), shapeWithHarfBuzz(face, text, trackingPerSize, rightToLeft)).first->second;
}

// One styled text: a face (or the fallback face for a missing font), size, colour.
struct TextStyle {
    const DrawingFace* face = nullptr;
    std::optional<std::string> measuredAs;  // the face's name for FontMetrics; none: the fallback face
    double size = 0;
    LayoutColor color;
    double tracking = 0;  // points between characters
    bool underline = false;
    bool strike = false;
};

// Picks face and colour together: a missing font gets the fallback face and missingFontColor in
// place of the requested colour, and leaves measuredAs unset. Tracking and decoration are left for
// the caller to set.
TextStyle textStyle(const std::string& family, double weight, bool italic, double size,
                    const std::optional<std::string>& color) {
    TextStyle style;
    style.size = size;
    auto resolution = FontMetrics::resolveFont(family, weight, italic ? "italic" : "normal");
    if (resolution.isMissing()) {
        style.face = drawingFace(std::nullopt);
        style.color = missingFontColor;
    } else {
        style.measuredAs = resolution.postscriptName();
        style.face = drawingFace(style.measuredAs);
        style.color = colorFromHex(color.value_or("#101114"));
    }
    return style;
}

void setColor(cairo_t* cr, const LayoutColor& c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

// The stretches of a line and the face that draws each: the style's own, or
// the installed face that has the characters it lacks (as measurement does).
struct FaceStretch {
    std::string_view text;
    const DrawingFace* face;
};

// Splits the text by which face has its characters, in text order. style.face must not be null;
// callers check it first.
std::vector<FaceStretch> faceStretches(const TextStyle& style, std::string_view text) {
    std::vector<FaceStretch> stretches;
    const DrawingFace* own = style.face;
    auto runs = FontMetrics::fallbackRuns(text, [own](char32_t c) {
        hb_codepoint_t glyph = 0;
        // Glyph 0 is the font's missing-glyph shape, so it counts as not covered.
        return hb_font_get_nominal_glyph(own->hbFont, c, &glyph) && glyph != 0;
    });
    for (const auto& run : runs) {
        const DrawingFace* face = run.face ? drawingFaceOf(run.face) : own;
        stretches.push_back({text.substr(run.begin, run.end - run.begin), face ? face : own});
    }
    return stretches;
}

// Width in points of the text as one unbroken line. Shaping happens at size 1, so tracking goes in
// divided by the size and the result is multiplied back: tracking 0.6 at size 12 is passed as
// 0.05. The trailing tracking is part of the width.
double lineWidthOf(const TextStyle& style, std::string_view text) {
    if (!style.face || text.empty()) return 0;
    double width = 0;
    for (const auto& stretch : faceStretches(style, text))
        width += shape(*stretch.face, stretch.text, style.size > 0 ? style.tracking / style.size : 0).width * style.size;
    return width;
}

// Draws one line with its top-left corner at (x, top). The line is ordered on
// its own by the bidirectional algorithm with its paragraph's direction
// (absent: the line's own): each stretch of one direction is shaped in that
// direction, and the stretches follow each other from left to right.
void showLine(cairo_t* cr, const TextStyle& style, std::string_view text, double x, double top,
              std::optional<bool> rightToLeftParagraph = std::nullopt) {
    if (!style.face || text.empty() || !(style.size > 0)) return;
    // The ascender hangs from `top`: top 100, ascender 0.9 and size 10 put the baseline at 109.
    const double baseline = top + style.face->ascender * style.size;
    cairo_save(cr);
    cairo_set_font_size(cr, style.size);
    cairo_font_options_t* options = cairo_font_options_create();
    // Hinting would snap glyph shapes and advances to the pixel grid, and the drawn text would no
    // longer match widths measured without it.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    setColor(cr, style.color);
    double pen = x;
    const bool paragraphRightToLeft = rightToLeftParagraph ? *rightToLeftParagraph : isRightToLeftParagraph(text);
    for (const auto& run : visualRuns(text, paragraphRightToLeft)) {
        auto stretches = faceStretches(style, text.substr(run.begin, run.end - run.begin));
        // faceStretches keeps text order, while a right-to-left run is drawn from its last stretch
        // to its first.
        if (run.rightToLeft) std::reverse(stretches.begin(), stretches.end());
        for (const auto& stretch : stretches) {
            // A copy, because the glyphs are moved into page coordinates below and the cached line
            // must stay at size 1 with origin 0.
            ShapedLine line = shape(*stretch.face, stretch.text, style.tracking / style.size, run.rightToLeft);
            for (auto& glyph : line.glyphs) {
                glyph.x = pen + glyph.x * style.size;
                glyph.y = baseline + glyph.y * style.size;
            }
            cairo_set_font_face(cr, stretch.face->cairoFace);
            cairo_set_font_size(cr, style.size);
            cairo_show_glyphs(cr, line.glyphs.data(), int(line.glyphs.size()));
            pen += line.width * style.size;
        }
    }
    const double width = pen - x;
    // The rule is centred on y and spans the width just drawn, trailing tracking included. y grows
    // downwards, so an underline offset of -0.1 at size 10 puts it 1 point below the baseline.
    auto rule = [&](double y, double thickness) {
        cairo_rectangle(cr, x, y - thickness / 2, width, thickness);
        cairo_fill(cr);
    };
    if (style.underline)
        rule(baseline - style.face->underlineOffset * style.size, style.face->underlineThickness * style.size);
    else if (style.strike)
        rule(baseline - style.face->strikeoutOffset * style.size, style.face->strikeoutThickness * style.size);
    cairo_restore(cr);
}

// The characters of `text` with their widths in the style, tracking included.
std::vector<FontMetrics::CharacterAdvance> characterWidthsOf(const TextStyle& style, std::string_view text) {
    auto characters = FontMetrics::characterAdvances(text, style.measuredAs);
    for (auto& character : characters) character.advance = character.advance * style.size + style.tracking;
    return characters;
}

// Lines of a cell laid out inside a rectangle, wrapping at its width; a word
// wider than the cell is broken between characters, so nothing of it is cut off
// at the cell's edge. Each line is ordered with its paragraph's direction: the
// one `rightToLeftLines` gives for a text wrapped beforehand, else its own.
void showWrapped(cairo_t* cr, const TextStyle& style, std::string_view text, double x, double top, double width,
                 const std::optional<std::vector<bool>>& rightToLeftLines) {
    if (!style.face) return;
    const double lineHeight = (style.face->ascender + style.face->descender + style.face->lineGap) * style.size;
    auto measure = [&](std::string_view piece) { return lineWidthOf(style, piece); };
    double y = top;
    const auto paragraphs = splitAtLineFeeds(text);
    for (std::size_t index = 0; index < paragraphs.size(); ++index) {
        const std::string& paragraph = paragraphs[index];
        // The flags are matched to paragraphs by position; a paragraph beyond the end of the list
        // falls back to its own direction.
        const bool rightToLeft = rightToLeftLines && index < rightToLeftLines->size() ? (*rightToLeftLines)[index]
                                                                                      : isRightToLeftParagraph(paragraph);
        std::string line;
        std::size_t start = 0;
        auto flush = [&] {
            showLine(cr, style, line, x, y, rightToLeft);
            y += lineHeight;
            line.clear();
        };
        // `<=` lets an empty paragraph pass once, so a blank line still takes up its height. After
        // the last word start becomes size + 1, which ends the loop.
        while (start <= paragraph.size()) {
            std::size_t end = paragraph.find(' ', start);
            if (end == std::string::npos) end = paragraph.size();
            std::string_view word(paragraph.data() + start, end - start);
            std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
            double candidateWidth = measure(candidate);
            // The line is full without this word: draw it and start the next one with the word
            // alone, dropping the space between them.
            if (!line.empty() && candidateWidth > width) {
                flush();
                candidate = std::string(word);
                candidateWidth = measure(candidate);
            }
            // What is still too wide here is a single word, as the line was empty or has just been
            // flushed. Its pieces but the last are drawn at once; the last stays open so that
            // following words can join it. A cell without width skips this, since no piece could
            // fit.
            if (width > 0 && candidateWidth > width) {
                auto pieces = breakLongWord(candidate, width, characterWidthsOf(style, candidate), measure);
                for (std::size_t k = 0; k + 1 < pieces.size(); ++k) {
                    line = std::string(pieces[k]);
                    flush();
                }
                candidate = std::string(pieces.back());
            }
            line = std::move(candidate);
            start = end + 1;
        }
        flush();
    }
}

void fillRect(cairo_t* cr, double x, double y, double w, double h, const LayoutColor& color) {
    cairo_save(cr);
    setColor(cr, color);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    cairo_restore(cr);
}

void strokeLine(cairo_t* cr, double x0, double y0, double x1, double y1, const LayoutColor& color, double width,
                bool dashed) {
    cairo_save(cr);
    setColor(cr, color);
    cairo_set_line_width(cr, width);
    if (dashed) {
        const double dashes[2] = {4, 3};
        cairo_set_dash(cr, dashes, 2, 0);
    }
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Draws the parts of a page on one context. It borrows the context and the image map, which must
// outlive it; images may be null, and image blocks then show no picture.
struct Drawer {
    cairo_t* cr;
    const DocumentImageMap* images;

    void textRun(const TextRun& run, std::optional<double> letterSpacingEm,
                 const std::optional<std::string>& decoration) {
        TextStyle style = textStyle(run.fontFamily, run.fontWeight.value_or(400), run.fontStyle == "italic",
                                    run.fontSize, run.color);
        // Letter spacing is given in em: 0.05 at font size 12 is 0.6 points.
        if (letterSpacingEm && *letterSpacingEm != 0) style.tracking = run.fontSize * *letterSpacingEm;
        style.underline = decoration == "underline";
        style.strike = !style.underline && decoration == "line-through";
        showLine(cr, style, run.text, run.x, run.y, run.rightToLeft);
    }

    void tableRow(double blockX, const LayoutTableRow& row) {
        const double padding = row.cellPaddingPt.value_or(0);
        double tableWidth = 0;
        for (const auto& cell : row.cells) tableWidth += cell.width;
        if (row.backgroundColor) fillRect(cr, blockX, row.y, tableWidth, row.height, colorFromHex(*row.backgroundColor));
        // A section header shows the text of its first cell, unclipped and at 1.15 times the row's
        // size (9 becomes 10.35), and returns before the bottom border.
        if (row.isSectionHeader == true && !row.cells.empty()) {
            TextStyle style = textStyle(row.fontFamily.value_or(""), 500, false, row.fontSize.value_or(9) * 1.15,
                                        row.textColor);
            showLine(cr, style, row.cells.front().text, row.cells.front().x, row.y + padding);
            return;
        }
        const double size = row.fontSize.value_or(9);
        const double weight = row.fontWeight.value_or(row.isHeader ? 700 : 400);
        TextStyle style = textStyle(row.fontFamily.value_or(""), weight, row.fontStyle == "italic", size, row.textColor);
        const double lineHeight = row.lineHeightPt.value_or(size);
        // Centres the font size in the line height: height 14 and size 10 move the text down 2
        // points. A line height below the size does not move it up.
        const double offset = std::max(0.0, (lineHeight - size) * 0.5);
        const double top = row.y + padding + offset;
        for (const auto& cell : row.cells) {
            // cairo_clip can only shrink the clip, so each cell sets its own between save and
            // restore; otherwise the second cell would be cut to the first one's rectangle.
            cairo_save(cr);
            cairo_rectangle(cr, cell.x, row.y, cell.width, row.height);
            cairo_clip(cr);
            // Left-aligned cells wrap; right-aligned and centred ones stay on one line, placed by
            // its measured width: a 30 point text in a 50 point cell at x 100 starts at 120 when
            // right-aligned.
            if (cell.alignment == "right")
                showLine(cr, style, cell.text, cell.x + cell.width - lineWidthOf(style, cell.text), top);
            else if (cell.alignment == "center")
                showLine(cr, style, cell.text, cell.x + cell.width * 0.5 - lineWidthOf(style, cell.text) * 0.5, top);
            else
                showWrapped(cr, style, cell.text, cell.x, top, cell.width, cell.rightToLeftLines);
            cairo_restore(cr);
        }
        // Drawn once the cell clips are lifted, because half of the stroke lies below the row's
        // rectangle.
        if (row.borderBottom) {
            const auto& border = *row.borderBottom;
            strokeLine(cr, blockX, row.y + row.height, blockX + tableWidth, row.y + row.height,
                       colorFromHex(border.color), border.weight, border.style == "dashed");
        }
    }

    template <typename B>
    void image(const B& block) {
        // Shared by blocks and child blocks, which name their image fields alike. Without an image
        // reference, a bitmap or a positive size nothing is drawn here, and the caller goes on
        // with the block's text.
        if (!block.imageUrl || !images || images->empty()) return;
        auto found = images->find(*block.imageUrl);
        if (found == images->end() || !found->second) return;
        const LayoutImage& bitmap = *found->second;
        if (!(block.width > 0) || !(block.height > 0) || bitmap.width <= 0 || bitmap.height <= 0) return;
        auto box = [](const std::optional<double>& max, double fallback) {
            return max && std::isfinite(*max) && *max > 0 ? *max : fallback;
        };
        const double boxWidth = box(block.imageMaxWidth, block.width);
        const double boxHeight = box(block.imageMaxHeight, block.height);
        // The smaller ratio keeps the proportions and fits both sides, enlarging small bitmaps
        // too: 400 x 200 pixels in a 100 x 100 box gives 0.25 and a 100 x 50 picture.
        const double factor = std::min(boxWidth / bitmap.width, boxHeight / bitmap.height);
        const double drawnWidth = bitmap.width * factor;
        const double drawnHeight = bitmap.height * factor;
        double x = block.x;
        if (block.imagePosition == "right")
            x = block.x + (block.width - drawnWidth);
        else if (block.imagePosition == "center")
            x = block.x + (block.width - drawnWidth) * 0.5;
        const double y = block.y + (block.height - drawnHeight) * 0.5;
        const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, bitmap.width);
        // The pixels are handed over packed at 4 bytes each, so a stride with padding would make
        // cairo read rows from the wrong place.
        if (stride != bitmap.width * 4) return;
        cairo_matrix_t toStored;
        cairo_matrix_init_identity(&toStored);
        cairo_surface_t* surface = nullptr;
        // Targets that can carry a JPEG, such as PDF, get the file itself; others, and a failed
        // jpegSurface, use the decoded pixels with toStored left as identity.
        if (bitmap.jpegData && cairo_surface_supports_mime_type(cairo_get_target(cr), CAIRO_MIME_TYPE_JPEG))
            surface = jpegSurface(bitmap, toStored);
        // Cairo reads the bitmap in place through this surface. It serves as a source and is not
        // drawn on, which is why the const_cast is acceptable.
        if (!surface)
            surface = cairo_image_surface_create_for_data(
                reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(bitmap.pixels.data())), CAIRO_FORMAT_ARGB32,
                bitmap.width, bitmap.height, stride);
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_scale(cr, factor, factor);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
        cairo_pattern_set_matrix(pattern, &toStored);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
        cairo_set_source(cr, pattern);
        cairo_rectangle(cr, 0, 0, bitmap.width, bitmap.height);
        cairo_fill(cr);
        cairo_restore(cr);
        cairo_pattern_destroy(pattern);
        cairo_surface_destroy(surface);
    }

    // The JPEG's stored pixels with the file attached, so that a PDF embeds the file
    // itself; `toStored` turns the upright drawing space into the stored pixels.
    static cairo_surface_t* jpegSurface(const LayoutImage& bitmap, cairo_matrix_t& toStored) {
        const int o = bitmap.jpegOrientation;
        // Orientations 5 to 8 swap the sides: an upright 300 x 400 picture is stored as 400 x 300.
        const bool turned = o >= 5;
        const int w = turned ? bitmap.height : bitmap.width, h = turned ? bitmap.width : bitmap.height;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            return nullptr;
        }
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int v = 0; v < bitmap.height; ++v)
            for (int u = 0; u < bitmap.width; ++u) {
                const auto at = storedPixelOf(o, u, v, w, h);
                std::memcpy(data + std::size_t(at.y) * std::size_t(stride) + std::size_t(at.x) * 4,
                            &bitmap.pixels[std::size_t(v) * std::size_t(bitmap.width) + std::size_t(u)], 4);
            }
        cairo_surface_mark_dirty(surface);
        // The surface may outlive the bitmap, so a heap-held shared_ptr keeps the JPEG bytes alive
        // until cairo calls the release function.
        auto* keep = new std::shared_ptr<const std::string>(bitmap.jpegData);
        const auto status = cairo_surface_set_mime_data(
            surface, CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>((*keep)->data()), (*keep)->size(),
            [](void* closure) { delete static_cast<std::shared_ptr<const std::string>*>(closure); }, keep);
        // On failure cairo does not take over the closure; the surface is still returned and
        // serves with its pixels alone.
        if (status != CAIRO_STATUS_SUCCESS) delete keep;
        // Pattern space from the upright space: x = xx·u + xy·v + x0, y = yx·u + yy·v + y0.
        struct Turn {
            double xx, yx, xy, yy, x0, y0;
        };
        // Indexed by orientation, with entry 0 a filler equal to entry 1; the offsets are
        // fractions of the stored size. Orientation 6 with w 400 and h 300 gives x = v and y = 300
        // - u, so the upright corner (0, 0) reads from (0, 300), the stored picture's lower left.
        const Turn turns[9] = {{1, 0, 0, 1, 0, 0},  {1, 0, 0, 1, 0, 0},  {-1, 0, 0, 1, 1, 0},
                               {-1, 0, 0, -1, 1, 1}, {1, 0, 0, -1, 0, 1}, {0, 1, 1, 0, 0, 0},
                               {0, -1, 1, 0, 0, 1},  {0, -1, -1, 0, 1, 1}, {0, 1, -1, 0, 1, 0}};
        const Turn& t = turns[o >= 1 && o <= 8 ? o : 1];
        cairo_matrix_init(&toStored, t.xx, t.yx, t.xy, t.yy, t.x0 * w, t.y0 * h);
        return surface;
    }

    template <typename B>
    void content(const B& block) {
        if (block.contentRuns)
            for (const auto& run : *block.contentRuns) textRun(run, block.letterSpacingEm, block.textDecoration);
        if (block.rows)
            for (const auto& row : *block.rows) tableRow(block.x, row);
    }

    // The order decides what covers what: background first, then picture or divider, then text,
    // then the children on top.
    void block(const LaidOutBlock& b) {
        if (b.backgroundColor) fillRect(cr, b.x, b.y, b.width, b.height, colorFromHex(*b.backgroundColor));
        if (b.type == BlockType::imageBlock || b.type == BlockType::logoBlock)
            image(b);
        else if (b.type == BlockType::dividerBlock)
            strokeLine(cr, b.x, b.y + b.height * 0.5, b.x + b.width, b.y + b.height * 0.5,
                       colorFromHex(b.blockColor.value_or("#e5e7eb")), 1, false);
        content(b);
        if (b.children)
            for (const auto& child : *b.children) {
                if (child.backgroundColor)
                    fillRect(cr, child.x, child.y, child.width, child.height, colorFromHex(*child.backgroundColor));
                if (child.type == BlockType::imageBlock || child.type == BlockType::logoBlock) image(child);
                content(child);
            }
    }

    // Blocks in a zone are placed relative to the zone's top-left corner, hence the translation;
    // the background is filled before it, in page coordinates over the full page width. A footer
    // 60 high on a page of 842 starts at 782.
    void zone(const LaidOutZone& z, bool footer, const LaidOutPage& page) {
        const double top = footer ? page.height - z.height : 0;
        if (z.backgroundColor) fillRect(cr, 0, top, page.width, z.height, colorFromHex(*z.backgroundColor));
        if (z.subBlocks.empty()) return;
        cairo_save(cr);
        cairo_translate(cr, 0, top);
        for (const auto& b : z.subBlocks) block(b);
        cairo_restore(cr);
    }
};

}  // namespace

void drawPage(cairo_t* context, const PageDrawingInput& input) {
    if (!context || !input.page) return;
    const LaidOutPage& page = *input.page;
    cairo_save(context);
    cairo_scale(context, input.scale, input.scale);
    cairo_set_fill_rule(context, CAIRO_FILL_RULE_WINDING);
    cairo_set_antialias(context, CAIRO_ANTIALIAS_DEFAULT);
    // Must come before the zones and blocks, because an opaque background covers whatever the page
    // area already holds.
    fillRect(context, 0, 0, page.width, page.height, colorFromHex(input.pageBackgroundColor.value_or("#FFFFFF")));
    Drawer drawer{context, input.images};
    if (page.headerZone) drawer.zone(*page.headerZone, false, page);
    for (const auto& b : page.blocks) drawer.block(b);
    if (page.footerZone) drawer.zone(*page.footerZone, true, page);
    cairo_restore(context);
}

}  // namespace brevanto
