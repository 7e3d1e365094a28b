#pragma once
// Turning measured blocks into placed ones: page position given, every run,
// row, cell and column child moved from block-relative to page coordinates.
#include <optional>
#include <utility>
#include <vector>

#include "Layout/MeasuredBlock.hpp"

namespace brevanto {

// Carries id, type, height, isContinuation, image fields, background colour,
// letter spacing, text decoration and block colour.
LaidOutBlock placeMeasuredBlock(const MeasuredBlock& block, double y, double x, double width);

// The same with the continuation mark given (true, or absent).
LaidOutBlock placeMeasuredBlockAt(const MeasuredBlock& block, double x, double y, double width, bool continuation);

// The first row marked as header, if any.
const LayoutTableRow* firstHeaderRow(const std::vector<LayoutTableRow>& rows);

// A row cut after as many of its lines as fit in `room` (its padding
// included): the first part keeps every cell's first lines, the second the
// rest of them, with the row's padding each. Nothing when not one line fits,
// all of them do, or the row's text is not in lines.
std::optional<std::pair<LayoutTableRow, LayoutTableRow>> splitTableRow(const LayoutTableRow& row, double room);

// A part of a split table: the header row at offset 0 (when given), then the
// body rows restacked edge to edge; the part's height is the final offset.
MeasuredBlock tablePart(const MeasuredBlock& table, const LayoutTableRow* header,
                        const std::vector<LayoutTableRow>& bodyRows, std::size_t first, std::size_t count);

}  // namespace brevanto
