/*
 * Turns blocks measured relative to their own corner into blocks at page coordinates, and cuts
 * tables and rows into smaller pieces. Placement works on copies, so the measured block stays
 * unchanged and can be placed again. Cutting happens before placement: a tall row can be divided
 * by its text lines, chosen rows are restacked under a header, and the result is again a measured
 * block that is placed like the others.
 */
#include "Layout/BlockPlacement.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace brevanto {
namespace {

void moveRuns(std::optional<std::vector<TextRun>>& runs, double dx, double dy) {
    if (!runs) return;
    for (auto& run : *runs) {
        run.x += dx;
        run.y += dy;
    }
}

// The row holds the vertical offset and its cells the horizontal ones, so each takes only its own
// part of the shift.
void moveRows(std::optional<std::vector<LayoutTableRow>>& rows, double dx, double dy) {
    if (!rows) return;
    for (auto& row : *rows) {
        row.y += dy;
        for (auto& cell : row.cells) cell.x += dx;
    }
}

}  // namespace

LaidOutBlock placeMeasuredBlock(const MeasuredBlock& block, double y, double x, double width) {
    LaidOutBlock out;
    out.id = block.id;
    out.type = block.type;
    out.x = x;
    out.y = y;
    out.width = width;
    out.height = block.height;
    out.contentRuns = block.contentRuns;
    moveRuns(out.contentRuns, x, y);
    out.rows = block.rows;
    moveRows(out.rows, x, y);
    if (block.children) {
        out.children = *block.children;
        // Runs and rows of a child are relative to that child, so they move by both offsets, and
        // this must come before child.x and child.y change. With x 40, child.x 100 and a run at 5,
        // the run lands at 145 and the child at 140; shifting the child first would count the 40
        // twice.
        for (auto& child : *out.children) {
            moveRuns(child.contentRuns, x + child.x, y + child.y);
            moveRows(child.rows, x + child.x, y + child.y);
            child.x += x;
            child.y += y;
        }
    }
    out.isContinuation = block.isContinuation;
    out.imageUrl = block.imageUrl;
    out.imageMaxWidth = block.imageMaxWidth;
    out.imageMaxHeight = block.imageMaxHeight;
    out.imagePosition = block.imagePosition;
    out.backgroundColor = block.backgroundColor;
    out.letterSpacingEm = block.letterSpacingEm;
    out.textDecoration = block.textDecoration;
    out.blockColor = block.blockColor;
    return out;
}

LaidOutBlock placeMeasuredBlockAt(const MeasuredBlock& block, double x, double y, double width, bool continuation) {
    // The two functions take x and y in opposite order, and as both are doubles the compiler would
    // not notice a swap.
    LaidOutBlock out = placeMeasuredBlock(block, y, x, width);
    // Replaces the mark copied from the measured block, so false clears it.
    out.isContinuation = continuation ? std::optional<bool>(true) : std::nullopt;
    return out;
}

// The pointer refers into `rows` and is valid only as long as that vector is neither changed nor
// destroyed.
const LayoutTableRow* firstHeaderRow(const std::vector<LayoutTableRow>& rows) {
    for (const auto& row : rows)
        if (row.isHeader) return &row;
    return nullptr;
}

// With a header of height 20 and body rows of 18, first 2 and count 2 give offsets 0, 20 and 38
// and a height of 56. A count running past the end is cut off at the last body row.
MeasuredBlock tablePart(const MeasuredBlock& table, const LayoutTableRow* header,
                        const std::vector<LayoutTableRow>& bodyRows, std::size_t first, std::size_t count) {
    MeasuredBlock part = table;
    std::vector<LayoutTableRow> rows;
    double offset = 0;
    if (header) {
        rows.push_back(*header);
        rows.back().y = 0;
        offset = header->height;
    }
    for (std::size_t i = first; i < first + count && i < bodyRows.size(); ++i) {
        rows.push_back(bodyRows[i]);
        rows.back().y = offset;
        offset += bodyRows[i].height;
    }
    part.rows = std::move(rows);
    part.height = offset;
    return part;
}

namespace {

// The views point into `text`, which must outlive them. Empty text gives one empty line, and a
// trailing line break adds an empty last line.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

// A `from` at or past the end gives an empty string, which is how a cell with fewer lines than the
// cut gets an empty second part.
std::string joined(const std::vector<std::string_view>& lines, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to && i < lines.size(); ++i) {
        if (i > from) out += '\n';
        out += lines[i];
    }
    return out;
}

}  // namespace

// A row cut after as many of its lines as fit in `room` (its padding
// included): the first part keeps every cell's first lines, the second the
// rest of them, with the row's padding each. Nothing when not one line fits,
// all of them do, or the row's text is not in lines.
std::optional<std::pair<LayoutTableRow, LayoutTableRow>> splitTableRow(const LayoutTableRow& row, double room) {
    if (!row.lineHeightPt || !(*row.lineHeightPt > 0) || row.isHeader || row.isSectionHeader == true)
        return std::nullopt;
    const double lineHeight = *row.lineHeightPt;
    std::vector<std::vector<std::string_view>> cells;
    std::size_t lineCount = 0;
    for (const auto& cell : row.cells) {
        cells.push_back(linesOf(cell.text));
        lineCount = std::max(lineCount, cells.back().size());
    }
    // The tallest cell sets the line count and what remains of the height is padding. A height of
    // 58 with 4 lines of 12 leaves 10; a room of 35 then holds 2 lines, and both parts become 34
    // high.
    const double padding = row.height - lineHeight * static_cast<double>(lineCount);
    if (lineCount < 2 || padding < -0.01) return std::nullopt;
    // The small addition keeps an exact fit from being floored to one line less by rounding.
    const double fitting = std::floor((room - std::max(padding, 0.0)) / lineHeight + 1e-9);
    // Written as a negation so that NaN is refused too; it also keeps negative values from the
    // unsigned conversion below.
    if (!(fitting >= 1)) return std::nullopt;
    const std::size_t kept = static_cast<std::size_t>(fitting);
    if (kept >= lineCount) return std::nullopt;
    LayoutTableRow head = row;
    LayoutTableRow tail = row;
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
        head.cells[i].text = joined(cells[i], 0, kept);
        tail.cells[i].text = joined(cells[i], kept, cells[i].size());
        if (const auto& directions = row.cells[i].rightToLeftLines) {
            // The flags are cut at the same line as the text, limited to their own count so that a
            // shorter list is not overrun.
            const auto cut = directions->begin() + static_cast<std::ptrdiff_t>(std::min(kept, directions->size()));
            head.cells[i].rightToLeftLines = std::vector<bool>(directions->begin(), cut);
            tail.cells[i].rightToLeftLines = std::vector<bool>(cut, directions->end());
        }
    }
    head.height = std::max(padding, 0.0) + lineHeight * static_cast<double>(kept);
    tail.height = std::max(padding, 0.0) + lineHeight * static_cast<double>(lineCount - kept);
    head.borderBottom.reset();  // the row goes on on the next page
    return std::make_pair(std::move(head), std::move(tail));
}

}  // namespace brevanto
