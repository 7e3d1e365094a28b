#include "Layout/BlockPlacement.hpp"

namespace brevanto {
namespace {

void moveRuns(std::optional<std::vector<TextRun>>& runs, double dx, double dy) {
    if (!runs) return;
    for (auto& run : *runs) {
        run.x += dx;
        run.y += dy;
    }
}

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
    LaidOutBlock out = placeMeasuredBlock(block, y, x, width);
    out.isContinuation = continuation ? std::optional<bool>(true) : std::nullopt;
    return out;
}

const LayoutTableRow* firstHeaderRow(const std::vector<LayoutTableRow>& rows) {
    for (const auto& row : rows)
        if (row.isHeader) return &row;
    return nullptr;
}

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

}  // namespace brevanto
