#pragma once
// The result of a layout run: pages with every block, run, row and cell at its
// final place. Passive records; all positions are absolute page coordinates in
// points (origin top-left, y downwards), except blocks inside a zone, which are
// placed relative to their zone's top.
#include <optional>
#include <string>
#include <vector>

#include "Layout/InvoiceLayoutConfig.hpp"

namespace brevanto {

struct TextRun {
    std::string text;
    double x = 0;
    double y = 0;
    double width = 0;
    double fontSize = 0;
    std::string fontFamily;
    std::optional<std::string> color;
    std::optional<double> fontWeight;
    std::optional<std::string> fontStyle;
    // The direction of the paragraph the line was wrapped from, by which the
    // drawing orders the line; absent: the line's own first strong character.
    std::optional<bool> rightToLeft;
};

struct TableCell {
    std::string text;
    double x = 0;
    double width = 0;
    std::string alignment;
    // For a text wrapped beforehand into lines (one per line feed): the
    // direction of the paragraph each line was wrapped from, by which the
    // drawing orders it. Absent (or shorter than the lines): each line counts
    // as a paragraph of its own.
    std::optional<std::vector<bool>> rightToLeftLines;
};

struct LayoutTableRow {
    struct BorderSpec {
        std::string color;
        std::string style;  // "dashed", anything else solid
        double weight = 0;
    };

    std::string lineItemId;  // the line's id, "__header__" or "__section__"
    std::vector<TableCell> cells;
    double y = 0;
    double height = 0;
    bool isHeader = false;
    std::optional<bool> isSectionHeader;
    std::optional<std::string> backgroundColor;
    std::optional<BorderSpec> borderBottom;
    std::optional<double> cellPaddingPt;
    std::optional<double> lineHeightPt;
    std::optional<std::string> fontFamily;
    std::optional<double> fontSize;
    std::optional<double> fontWeight;
    std::optional<std::string> fontStyle;
    std::optional<std::string> textColor;
};

inline constexpr std::string_view kHeaderRowId = "__header__";
inline constexpr std::string_view kSectionRowId = "__section__";

struct LaidOutBlock {
    // A block inside a columns block: the fields of LaidOutBlock except
    // isContinuation, children and blockColor.
    struct ChildBlock {
        std::string id;
        BlockType type = BlockType::textBlock;
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        std::optional<std::vector<TextRun>> contentRuns;
        std::optional<std::vector<LayoutTableRow>> rows;
        std::optional<std::string> imageUrl;
        std::optional<double> imageMaxWidth;
        std::optional<double> imageMaxHeight;
        std::optional<std::string> imagePosition;
        std::optional<std::string> backgroundColor;
        std::optional<double> letterSpacingEm;
        std::optional<std::string> textDecoration;
    };

    std::string id;
    BlockType type = BlockType::textBlock;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    std::optional<std::vector<TextRun>> contentRuns;
    std::optional<std::vector<LayoutTableRow>> rows;
    std::optional<bool> isContinuation;
    std::optional<std::vector<ChildBlock>> children;
    std::optional<std::string> imageUrl;
    std::optional<double> imageMaxWidth;
    std::optional<double> imageMaxHeight;
    std::optional<std::string> imagePosition;
    std::optional<std::string> backgroundColor;
    std::optional<double> letterSpacingEm;
    std::optional<std::string> textDecoration;
    std::optional<std::string> blockColor;
};

struct LaidOutZone {
    double height = 0;
    std::optional<std::string> backgroundColor;
    std::vector<LaidOutBlock> subBlocks;
};

struct LaidOutPage {
    int pageIndex = 0;
    double width = 0;
    double height = 0;
    std::vector<LaidOutBlock> blocks;
    std::optional<LaidOutZone> headerZone;
    std::optional<LaidOutZone> footerZone;
};

struct LaidOutDocument {
    std::vector<LaidOutPage> pages;
    std::optional<std::string> pageBackgroundColor;
};

}  // namespace brevanto
