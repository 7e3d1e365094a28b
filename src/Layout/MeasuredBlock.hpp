#pragma once
// A block after measurement and before placement: its height at the width it
// was measured at, and its content positioned relative to its own top-left
// corner. Pagination only moves measured blocks around.
#include <optional>
#include <string>
#include <vector>

#include "Layout/LaidOutDocument.hpp"

namespace brevanto {

struct MeasuredBlock {
    std::string id;  // the block's id, else "block-<kind>"
    BlockType type = BlockType::textBlock;
    double height = 0;
    bool keepTogether = false;
    std::optional<std::vector<TextRun>> contentRuns;
    std::optional<std::vector<LayoutTableRow>> rows;
    std::string alignment;
    double spacingBefore = 0;
    double spacingAfter = 0;
    std::optional<bool> isContinuation;
    std::optional<int> rowsPerPage;
    std::optional<bool> asFooter;  // true or absent
    std::optional<std::string> pageVisibility;
    std::optional<std::vector<LaidOutBlock::ChildBlock>> children;
    std::optional<std::string> imageUrl;
    std::optional<double> imageMaxWidth;
    std::optional<double> imageMaxHeight;
    std::optional<std::string> imagePosition;
    std::optional<std::string> backgroundColor;
    std::optional<double> letterSpacingEm;
    std::optional<std::string> textDecoration;
    std::optional<std::string> blockColor;
};

}  // namespace brevanto
