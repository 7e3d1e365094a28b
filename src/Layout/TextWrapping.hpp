#pragma once
// Running text into lines and positioned runs. Widths come from FontMetrics:
// width(piece) = fontSize × measureTextWidth(piece) + fontSize × letterSpacing ×
// characters (grapheme clusters). Nothing here fails or keeps state.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Layout/FontMetrics.hpp"
#include "Layout/LaidOutDocument.hpp"

namespace brevanto {

// One styled piece of text for layoutTextSegments.
struct MultiRunSegment {
    std::string text;
    double fontSize = 0;
    std::string fontFamily;
    double fontWeight = 400;
    std::string fontStyle = "normal";
};

struct TextLayout {
    std::vector<TextRun> runs;
    double height = 0;
};

// Width of one piece of text in the resolved font, letter spacing included.
double measureTextPiece(std::string_view piece, double fontSize, double letterSpacing, std::string_view fontFamily,
                        double fontWeight, std::string_view fontStyle);

// The display lines of `text` (at least one): paragraphs at line feeds, white
// space collapsed, words added while the line stays within 0.92 × maxWidth. A
// word that passes that limit but fits maxWidth stands whole on a line of its
// own. Only a word wider than maxWidth itself (a web address, a reference, an
// account number written without spaces), which would be cut at the box's
// edge, is broken between characters, so that no line is wider than maxWidth
// unless a single character is.
std::vector<std::string> wrapTextLines(std::string_view text, double fontSize, double maxWidth, double letterSpacing,
                                       std::string_view fontFamily, double fontWeight, std::string_view fontStyle);

// The lines of wrapTextLines, each with the direction of its paragraph.
struct WrappedLine {
    std::string text;
    bool rightToLeft = false;
};
std::vector<WrappedLine> wrapTextParagraphs(std::string_view text, double fontSize, double maxWidth,
                                            double letterSpacing, std::string_view fontFamily, double fontWeight,
                                            std::string_view fontStyle);

// Breaks one word wider than `box` into pieces of at least one character that
// fit it, holding every byte of the word in order. `characters` are the word's
// characters with their advances in points, as FontMetrics::characterAdvances
// gives them for the word set whole (scaled, spacing included): a piece takes
// the characters whose advances add up to the box, and gives back characters
// while `width` of the piece on its own exceeds the box. Time in proportion to
// the word's length: the word is never measured prefix by prefix.
std::vector<std::string_view> breakLongWord(std::string_view word, double box,
                                            const std::vector<FontMetrics::CharacterAdvance>& characters,
                                            const std::function<double(std::string_view)>& width);

// One run per line, aligned "left" (any other value), "right" or "center"
// within maxWidth; height = fontSize × lineHeight × lines.
TextLayout layoutTextLines(std::string_view text, double fontSize, double lineHeight, double maxWidth, double x,
                           double y, std::string_view fontFamily, std::string_view alignment, double letterSpacing,
                           double fontWeight, std::string_view fontStyle);

// The segments stacked, each on its own lines, left aligned.
TextLayout layoutTextSegments(const std::vector<MultiRunSegment>& segments, double lineHeight, double maxWidth,
                              double x, double y, double letterSpacing);

}  // namespace brevanto
