#pragma once
// The layout template: one JSON object (the root InvoiceLayoutConfig) with a
// nested record for each group of settings. Every record is a plain value;
// optional keys that the template leaves out stay unset (no defaults at
// decoding time) and each reader applies its own fallback.
//
// Decoding and encoding: LayoutTemplateCoding.hpp.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Domain/RawValue.hpp"

namespace brevanto {

template <typename R>
class CodingFields;

// A CSS-style numeric weight (400 regular, 700 bold). Read leniently from JSON:
// any number as it stands, "bold" 700, any other string or non-number 400.
struct FontWeight {
    double value = 400;
    friend bool operator==(const FontWeight&, const FontWeight&) = default;
};

// The named page sizes, in points.
struct PageSizes {
    struct Size {
        double width;
        double height;
    };
    static constexpr Size a4{595.28, 841.89};
    static constexpr Size letter{612, 792};
};

struct PageConfig {
    static const CodingFields<PageConfig>& codingFields();  // JSON keys, LayoutTemplateCoding.cpp

    std::string pageSize;  // "Custom", "Letter", anything else A4
    std::optional<double> width;
    std::optional<double> height;
    std::string orientation;  // "landscape" turns the page
    double marginTop = 0;
    double marginRight = 0;
    double marginBottom = 0;
    double marginLeft = 0;
    std::string contentWidthMode;  // "fixed" takes `width` as the content basis
};

struct TypographyConfig {
    static const CodingFields<TypographyConfig>& codingFields();  // JSON keys, LayoutTemplateCoding.cpp

    std::string headingFontFamily;
    std::string bodyFontFamily;
    std::optional<std::string> amountFontFamily;
    double headingFontSize = 0;
    double bodyFontSize = 0;
    double metaFontSize = 0;
    double tableFontSize = 0;
    double smallPrintFontSize = 0;
    double lineHeightHeading = 0;
    double lineHeightBody = 0;
    double lineHeightTable = 0;
    std::optional<double> letterSpacingHeading;
    std::optional<double> letterSpacingBody;
    std::optional<FontWeight> headingFontWeight;
    std::optional<std::string> headingFontStyle;
    std::optional<FontWeight> bodyFontWeight;
    std::optional<std::string> bodyFontStyle;
};

struct SpacingConfig {
    static const CodingFields<SpacingConfig>& codingFields();  // JSON keys, LayoutTemplateCoding.cpp

    double blockGap = 0;
    double sectionGap = 0;
    double rowGap = 0;
    double tableRowPaddingY = 0;
    double tableRowPaddingX = 0;
    double headerBottomGap = 0;
    double footerTopGap = 0;
    double totalsTopGap = 0;
};

struct ColorConfig {
    static const CodingFields<ColorConfig>& codingFields();  // JSON keys, LayoutTemplateCoding.cpp

    std::string textColor;
    std::string mutedTextColor;
    std::string accentColor;
    std::string borderColor;
    double dividerWeight = 0;
    std::optional<std::string> tableHeaderBackground;
};

struct LogoConfig {
    static const CodingFields<LogoConfig>& codingFields();  // JSON keys, LayoutTemplateCoding.cpp

    bool visible = false;
    std::string position;
    double maxWidth = 0;
    double maxHeight = 0;
    double marginBottom = 0;
};

struct FooterPageNumbering {
    static const CodingFields<FooterPageNumbering>& codingFields();  // JSON keys, LayoutTemplateCoding.cpp

    bool enabled = false;
    std::string format;
    std::string position;
};

enum class BlockType {
    organizationBlock,
    customerBlock,
    documentMetaBlock,
    titleBlock,
    introBlock,
    lineItemsBlock,
    subtotalBlock,
    vatBlock,
    totalsBlock,
    paymentBlock,
    notesBlock,
    footerBlock,
    imageBlock,
    logoBlock,
    textBlock,
    spacerBlock,
    dividerBlock,
    columnsBlock,
};

template <>
struct RawValues<BlockType> {
    static constexpr std::array<RawCase<BlockType>, 18> cases{{
        {BlockType::organizationBlock, "organizationBlock"},
        {BlockType::customerBlock, "customerBlock"},
        {BlockType::documentMetaBlock, "documentMetaBlock"},
        {BlockType::titleBlock, "titleBlock"},
        {BlockType::introBlock, "introBlock"},
        {BlockType::lineItemsBlock, "lineItemsBlock"},
        {BlockType::subtotalBlock, "subtotalBlock"},
        {BlockType::vatBlock, "vatBlock"},
        {BlockType::totalsBlock, "totalsBlock"},
        {BlockType::paymentBlock, "paymentBlock"},
        {BlockType::notesBlock, "notesBlock"},
        {BlockType::footerBlock, "footerBlock"},
        {BlockType::imageBlock, "imageBlock"},
        {BlockType::logoBlock, "logoBlock"},
        {BlockType::textBlock, "textBlock"},
        {BlockType::spacerBlock, "spacerBlock"},
        {BlockType::dividerBlock, "dividerBlock"},
        {BlockType::columnsBlock, "columnsBlock"},
    }};
};

// One block of a template body, of a zone or of a columns block's column.
// 47 keys; the six without std::optional are required.
struct BlockConfig {
    static const CodingFields<BlockConfig>& codingFields();  // JSON keys, LayoutTemplateCoding.cpp

    BlockType type = BlockType::textBlock;
    std::optional<std::string> id;
    bool visible = true;
    std::int64_t order = 0;
    std::string alignment;  // "left", "center", "right"; anything else left
    double spacingBefore = 0;
    double spacingAfter = 0;
    std::optional<std::string> fontFamily;
    std::optional<double> fontSize;
    std::optional<FontWeight> fontWeight;
    std::optional<std::string> fontStyle;
    std::optional<std::string> textDecoration;
    std::optional<std::string> textAlign;
    std::optional<double> letterSpacing;  // em
    std::optional<double> lineHeight;     // factor of the font size
    std::optional<std::string> color;
    std::optional<std::string> backgroundColor;
    std::optional<double> paddingTop;
    std::optional<double> paddingRight;
    std::optional<double> paddingBottom;
    std::optional<double> paddingLeft;
    std::optional<double> marginTop;
    std::optional<double> marginBottom;
    std::optional<bool> keepTogether;
    std::optional<bool> locked;
    std::optional<std::string> variant;
    std::optional<std::string> column;          // "left", "right", "full"
    std::optional<std::string> pageVisibility;  // "first-only", "all", "continuation-only"
    std::optional<bool> asFooter;
    std::optional<std::string> name;
    std::optional<std::string> imageUrl;
    std::optional<std::string> imagePngDataUrl;
    std::optional<std::string> imagePosition;
    std::optional<double> imageMaxWidth;
    std::optional<double> imageMaxHeight;
    std::optional<double> imageNaturalWidth;
    std::optional<double> imageNaturalHeight;
    std::optional<std::vector<BlockConfig>> columnsLeft;
    std::optional<std::vector<BlockConfig>> columnsRight;
    std::optional<double> columnsRatio;
    std::optional<double> columnsGutter;
    std::optional<std::string> sectionFilter;
    std::optional<bool> showSectionHeader;
    std::optional<std::string> sectionLabel;
    std::optional<std::map<std::string, bool>> visibleFields;
    std::optional<std::string> content;
    std::optional<std::string> verticalAlign;
};

// Deepest nesting of columns blocks a template may have (a body block counts as
// level 1); a deeper template fails to decode.
inline constexpr int kMaxBlockNestingDepth = 16;

struct ZonePanelConfig {
    static const CodingFields<ZonePanelConfig>& codingFields();  // JSON keys, LayoutTemplateCoding.cpp

    double height = 0;
    std::optional<std::string> backgroundColor;
    std::optional<std::vector<BlockConfig>> subBlocks;
};

// The line-items table settings shared by every line-items block. 32 keys; the
// twelve without std::optional are required.
struct TableConfig {
    static const CodingFields<TableConfig>& codingFields();  // JSON keys, LayoutTemplateCoding.cpp

    bool showUnitColumn = false;
    bool showHoursColumn = false;
    bool showQuantityColumn = false;
    bool showRateColumn = false;
    bool showVatColumn = false;
    bool showDiscountColumn = false;
    bool showLineTotalColumn = false;
    bool allowWrappedDescriptions = false;
    std::optional<std::int64_t> maxDescriptionLines;
    std::map<std::string, double> columnWidths;  // "qty", "rate", "amount"
    std::optional<std::map<std::string, std::string>> columnAlignments;
    std::string headerStyle;  // "background", "underline", anything else neither
    bool zebraRows = false;
    std::string tableBorderStyle;
    std::optional<std::string> tableHeaderBackground;
    std::optional<std::string> headerBackgroundColor;
    std::optional<bool> zebra;
    std::optional<double> cellPadding;
    std::optional<double> cellPaddingTop;
    std::optional<double> cellPaddingBottom;
    std::optional<std::string> rowSeparator;
    std::optional<std::string> rowSeparatorColor;
    std::optional<double> rowSeparatorWeight;
    std::optional<bool> headerBorderBottom;
    std::optional<std::string> headerBorderColor;
    std::optional<double> headerBorderWeight;
    std::optional<std::string> headerFontFamily;
    std::optional<double> headerFontSize;
    std::optional<FontWeight> headerFontWeight;
    std::optional<std::string> headerFontStyle;
    std::optional<std::string> headerTextColor;
    std::optional<std::int64_t> rowsPerPage;
};

// The root of a layout template: 21 keys.
struct InvoiceLayoutConfig {
    static const CodingFields<InvoiceLayoutConfig>& codingFields();  // JSON keys, LayoutTemplateCoding.cpp

    std::optional<std::string> preset;
    PageConfig page;
    TypographyConfig typography;
    SpacingConfig spacing;
    ColorConfig colors;
    LogoConfig logo;
    std::vector<BlockConfig> blocks;
    TableConfig table;
    std::optional<bool> twoColumnEnabled;
    std::optional<double> columnRatio;
    std::optional<double> columnGutter;
    std::optional<FooterPageNumbering> footerPageNumbering;
    std::optional<std::vector<std::string>> continuationHeaderBlocks;
    std::optional<std::string> pageBackgroundColor;
    std::optional<std::vector<std::string>> orgPalette;
    std::optional<ZonePanelConfig> headerZone;
    std::optional<ZonePanelConfig> footerZone;
    std::optional<bool> headerContinuationEnabled;
    std::optional<ZonePanelConfig> headerContinuation;
    std::optional<bool> footerContinuationEnabled;
    std::optional<ZonePanelConfig> footerContinuation;
};

}  // namespace brevanto
