/*
 * Turns text into display lines and positioned runs from measured font widths. wrapTextParagraphs
 * does the line breaking: it splits at line feeds, collapses white space and fills lines word by
 * word, handing a word wider than the box to breakLongWord. wrapTextLines keeps just the strings
 * of that result, while the two layout functions give each line a position and a width. Wrapping
 * and layout both measure through measureTextPiece, so letter spacing counts the same way in each.
 */
#include "Layout/TextWrapping.hpp"

#include "Layout/FontMetrics.hpp"
#include "Layout/UnicodeText.hpp"

namespace brevanto {

// Letter spacing is counted after every grapheme, the last one included. That makes widths
// additive: a line, a space and a word can be summed without measuring the joined text, apart from
// kerning where they meet.
double measureTextPiece(std::string_view piece, double fontSize, double letterSpacing, std::string_view fontFamily,
                        double fontWeight, std::string_view fontStyle) {
    if (piece.empty()) return 0;
    auto resolution = FontMetrics::resolveFont(fontFamily, fontWeight, fontStyle);
    double glyphs = fontSize * FontMetrics::measureTextWidth(piece, resolution.postscriptName());
    return glyphs + fontSize * letterSpacing * static_cast<double>(graphemeCount(piece));
}

// The pieces are views into `word`, so the caller must keep its bytes alive while using them. With
// a box of 10 and three characters of advance 4, the first piece takes two (8, since 12 would pass
// 10) and the second takes the last one.
std::vector<std::string_view> breakLongWord(std::string_view word, double box,
                                            const std::vector<FontMetrics::CharacterAdvance>& characters,
                                            const std::function<double(std::string_view)>& width) {
    std::vector<std::string_view> pieces;
    std::size_t begin = 0;  // the piece's first byte
    std::size_t first = 0;  // the piece's first character
    while (first < characters.size()) {
        // As many characters as their advances fit in the box, at least one.
        std::size_t last = first + 1;  // one past the piece's last character
        // The first character is taken without a test, so a character wider than the box still
        // makes a piece and the loop moves forward.
        double sum = characters[first].advance;
        while (last < characters.size() && sum + characters[last].advance <= box) sum += characters[last++].advance;
        // Set on its own a piece may come out a little wider (a kerning pair
        // cut in two): it gives back characters until it fits.
        while (last - first > 1 && width(word.substr(begin, characters[last - 1].end - begin)) > box) --last;
        // Clamped so that a character end past the word cannot push `begin` beyond it, where a
        // later substr would throw.
        const std::size_t end = std::min(characters[last - 1].end, word.size());
        pieces.push_back(word.substr(begin, end - begin));
        begin = end;
        first = last;
    }
    // When there are pieces, the last one is stretched from its own start to the end of the word,
    // which leaves no gap and no overlap. A word without any characters comes back whole, so a
    // non-empty word gives at least one piece.
    if (begin < word.size()) {
        // Bytes the characters did not account for stay with the last piece.
        if (pieces.empty())
            pieces.push_back(word);
        else
            pieces.back() = word.substr(static_cast<std::size_t>(pieces.back().data() - word.data()));
    }
    return pieces;
}

// Each line is filled greedily and never revisited. `line` and `lineWidth` describe the line being
// built; emit moves it into the result, and startLine must then refill it before more words are
// added.
std::vector<WrappedLine> wrapTextParagraphs(std::string_view text, double fontSize, double maxWidth,
                                            double letterSpacing, std::string_view fontFamily, double fontWeight,
                                            std::string_view fontStyle) {
    // Empty text still yields one empty line, so callers get one line of height for it.
    if (text.empty()) return {WrappedLine{}};
    auto width = [&](std::string_view piece) {
        return measureTextPiece(piece, fontSize, letterSpacing, fontFamily, fontWeight, fontStyle);
    };
    // For a maxWidth of 100, words join a line up to 92. A single word of 95 stands whole, and one
    // of 101 is broken.
    const double limit = 0.92 * maxWidth;
    const double space = width(" ");  // a space's glyph plus one letter spacing
    std::vector<WrappedLine> lines;
    for (const auto& paragraph : splitAtLineFeeds(text)) {
        std::string collapsed = collapseWhiteSpace(paragraph);
        // A paragraph with nothing but white space keeps its place as a blank line.
        if (collapsed.empty()) {
            lines.emplace_back();
            continue;
        }
        // Decided once for the paragraph, so its wrapped lines share one direction even if a line
        // alone would read differently.
        const bool rightToLeft = isRightToLeftParagraph(collapsed);
        std::string line;
        double lineWidth = 0;
        auto emit = [&] { lines.push_back({std::move(line), rightToLeft}); };
        auto startLine = [&](std::string_view word, double wordWidth) {
            if (maxWidth > 0 && wordWidth > maxWidth) {
                // A run wider than the box would be cut at its edge: it is broken
                // between characters into pieces that fill the box, each on a line
                // of its own, and the last one goes on with the words after it. A
                // word that fits the box stands whole on its line, however far it
                // passes the line-filling limit. (Without a positive width every
                // word simply stands on its own line.)
                const auto font = FontMetrics::resolveFont(fontFamily, fontWeight, fontStyle);
                auto characters = FontMetrics::characterAdvances(word, font.postscriptName());
                // Brought to the same scale as measureTextPiece, because breakLongWord compares
                // the sums with maxWidth directly.
                for (auto& character : characters)
                    character.advance = fontSize * character.advance + fontSize * letterSpacing;
                auto pieces = breakLongWord(word, maxWidth, characters, width);
                for (std::size_t k = 0; k + 1 < pieces.size(); ++k) {
                    line = pieces[k];
                    emit();
                }
                // There is a last piece here, since a word with a positive width is not empty. It
                // is measured anew because lineWidth must describe this piece, not the whole word.
                word = pieces.back();
                wordWidth = width(word);
            }
            line = word;
            lineWidth = wordWidth;
        };
        std::size_t start = 0;
        // After the last word `end` is the size of the string, so `start` becomes one more than
        // that and the loop ends.
        while (start <= collapsed.size()) {
            std::size_t end = collapsed.find(' ', start);
            if (end == std::string::npos) end = collapsed.size();
            std::string_view word(collapsed.data() + start, end - start);
            double wordWidth = width(word);
            // True just for the first word of the paragraph; later words find the line filled by
            // startLine.
            if (line.empty()) {
                startLine(word, wordWidth);
            } else if (lineWidth + space + wordWidth > limit) {
                emit();
                startLine(word, wordWidth);
            } else {
                line.append(" ").append(word);
                // The sum avoids measuring the growing line again for each word.
                lineWidth += space + wordWidth;
            }
            start = end + 1;
        }
        // The last line is still pending when the words run out.
        emit();
    }
    return lines;
}

std::vector<std::string> wrapTextLines(std::string_view text, double fontSize, double maxWidth, double letterSpacing,
                                       std::string_view fontFamily, double fontWeight, std::string_view fontStyle) {
    std::vector<std::string> lines;
    for (auto& line : wrapTextParagraphs(text, fontSize, maxWidth, letterSpacing, fontFamily, fontWeight, fontStyle))
        lines.push_back(std::move(line.text));
    return lines;
}

// Takes one run from each wrapped line, with y growing by fontSize × lineHeight. At size 10 and
// line height 1.2, three lines start at y, y + 12 and y + 24, and the height is 36.
TextLayout layoutTextLines(std::string_view text, double fontSize, double lineHeight, double maxWidth, double x,
                           double y, std::string_view fontFamily, std::string_view alignment, double letterSpacing,
                           double fontWeight, std::string_view fontStyle) {
    auto lines = wrapTextParagraphs(text, fontSize, maxWidth, letterSpacing, fontFamily, fontWeight, fontStyle);
    TextLayout out;
    out.runs.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Measured on the whole line rather than taken from the wrapping sums, and before the text
        // is moved into the run below.
        double w = measureTextPiece(lines[i].text, fontSize, letterSpacing, fontFamily, fontWeight, fontStyle);
        double runX = x;
        if (alignment == "right")
            runX = x + maxWidth - w;
        else if (alignment == "center")
            runX = x + (maxWidth - w) * 0.5;
        TextRun run;
        run.text = std::move(lines[i].text);
        run.rightToLeft = lines[i].rightToLeft;
        run.x = runX;
        run.y = y + fontSize * lineHeight * static_cast<double>(i);
        run.width = w;
        run.fontSize = fontSize;
        run.fontFamily = std::string(fontFamily);
        out.runs.push_back(std::move(run));
    }
    out.height = fontSize * lineHeight * static_cast<double>(out.runs.size());
    return out;
}

// Segments do not share lines: each is wrapped by itself with its own font and starts below the
// previous one. A segment with empty text still takes one line of its size, and an empty list
// gives no runs and height 0.
TextLayout layoutTextSegments(const std::vector<MultiRunSegment>& segments, double lineHeight, double maxWidth,
                              double x, double y, double letterSpacing) {
    TextLayout out;
    double top = y;
    for (const auto& segment : segments) {
        auto lines = wrapTextParagraphs(segment.text, segment.fontSize, maxWidth, letterSpacing, segment.fontFamily,
                                   segment.fontWeight, segment.fontStyle);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            TextRun run;
            // Must come before the move of the text, which leaves the line without its content.
            run.width = measureTextPiece(lines[i].text, segment.fontSize, letterSpacing, segment.fontFamily,
                                         segment.fontWeight, segment.fontStyle);
            run.text = std::move(lines[i].text);
            run.rightToLeft = lines[i].rightToLeft;
            run.x = x;
            run.y = top + segment.fontSize * lineHeight * static_cast<double>(i);
            run.fontSize = segment.fontSize;
            run.fontFamily = segment.fontFamily;
            out.runs.push_back(std::move(run));
        }
        // Each segment adds its own line height, so `top` stays correct when sizes differ between
        // segments.
        double advance = segment.fontSize * lineHeight * static_cast<double>(lines.size());
        top += advance;
        out.height += advance;
    }
    return out;
}

}  // namespace brevanto
