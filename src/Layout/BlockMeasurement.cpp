/*
 * Turns one configured layout block plus the invoice data into a measured block: its height and
 * what goes in it, as text runs, table rows, child blocks or image settings. A call first resolves
 * fonts, paddings, colour and locale into one settings value, fills the fields shared by the block
 * types, and then branches on the type. Texts, the item table and the amounts each have their own
 * path, and these paths read the same settings so that measuring and styling agree. Columns call
 * back into the same entry point for their children, so nesting is handled by recursion. The
 * functions keep no state of their own between calls; results travel in the measured block, which
 * is moved into the table and amount functions and returned by them.
 */
#include "Layout/BlockMeasurement.hpp"

#include <algorithm>
#include <functional>

#include "Layout/BlockRules.hpp"
#include "Layout/FontMetrics.hpp"
#include "Layout/LineAmounts.hpp"
#include "Layout/PageGeometry.hpp"
#include "Layout/TextWrapping.hpp"
#include "Layout/UnicodeText.hpp"
#include "Layout/Variables.hpp"
#include "Support/Checked.hpp"

namespace brevanto {

// Colour is overwritten in every case, while weight and style replace the run's own values only
// when given. An empty optional therefore means "leave as it is", not "reset to normal".
TextRun restyleRun(TextRun run, const std::string& color, std::optional<double> weight,
                   std::optional<std::string> style) {
    run.color = color;
    if (weight) run.fontWeight = weight;
    if (style) run.fontStyle = std::move(style);
    return run;
}

// Settles every fallback once, so the measuring functions need not repeat it. A value on the block
// wins over the document's typography and colours; absent paddings and letter spacing become 0.
// The width is that of the whole block, with its side paddings still included.
BlockSettings resolveBlockSettings(const BlockConfig& block, const InvoiceDocument& document, double width) {
    const auto& typography = document.layout.typography;
    BlockSettings s;
    s.dutch = isDutchLocale(document.locale);
    s.paddingTop = block.paddingTop.value_or(0);
    s.paddingRight = block.paddingRight.value_or(0);
    s.paddingBottom = block.paddingBottom.value_or(0);
    s.paddingLeft = block.paddingLeft.value_or(0);
    // Kept at 1 or more so that wrapping never gets a zero or negative width: a width of 100 with
    // side paddings of 60 and 60 would give -20, and becomes 1.
    s.contentWidth = std::max(width - s.paddingLeft - s.paddingRight, 1.0);
    // A block's own font family replaces both families, so headings and body text in that block
    // look alike; only without it do the two typography families apply.
    s.headingFamily = block.fontFamily.value_or(typography.headingFontFamily);
    s.bodyFamily = block.fontFamily.value_or(typography.bodyFontFamily);
    s.headingSize = typography.headingFontSize;
    s.bodySize = typography.bodyFontSize;
    s.smallSize = typography.smallPrintFontSize;
    if (block.fontSize) {
        if (block.type == BlockType::titleBlock || block.type == BlockType::documentMetaBlock) {
            s.headingSize = *block.fontSize;
        } else {
            // Both sizes are set because organisation and footer texts are measured at smallSize
            // and other texts at bodySize; the block's font size has to reach either kind.
            s.bodySize = *block.fontSize;
            s.smallSize = *block.fontSize;
        }
    }
    s.letterSpacing = block.letterSpacing.value_or(0);
    s.weight = block.fontWeight ? block.fontWeight->value : 400;
    // Only the exact value "italic" counts; an absent or different style ends up as "normal".
    s.italic = block.fontStyle == "italic";
    s.style = s.italic ? "italic" : "normal";
    s.color = block.color.value_or(document.layout.colors.textColor);
    return s;
}

namespace {

// Empty text counts as blank too. Only these six ASCII characters are skipped, so a text that
// holds just a non-breaking space is not blank.
bool isBlankText(std::string_view text) {
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
    return true;
}

// Weight and style are passed on only when the block asks for them. The fallback weight of 400 in
// the settings is used for measuring but is not written over the runs here.
std::vector<TextRun> restyled(std::vector<TextRun> runs, const BlockConfig& block, const BlockSettings& s) {
    std::optional<double> weight;
    if (block.fontWeight) weight = block.fontWeight->value;
    std::optional<std::string> style;
    if (s.italic) style = "italic";
    for (auto& run : runs) run = restyleRun(std::move(run), s.color, weight, style);
    return runs;
}

// Wrapped text at the block's paddings; sets runs and height (paddings included).
void setWrappedText(MeasuredBlock& out, const BlockConfig& block, const BlockSettings& s, std::string_view text,
                    const std::string& family, double size, double lineHeight, std::string_view alignment) {
    // The paddings go in as the origin of the lines, so the runs come back already placed inside
    // the block. The layout's height covers the text alone, which is why the vertical paddings are
    // added below.
    auto layout = layoutTextLines(text, size, lineHeight, s.contentWidth, s.paddingLeft, s.paddingTop, family,
                                  alignment, s.letterSpacing, s.weight, s.style);
    out.contentRuns = restyled(std::move(layout.runs), block, s);
    out.height = s.paddingTop + s.paddingBottom + layout.height;
}

// A reverse-charge invoice: the invoice's treatment, or one of its lines'.
bool isReverseCharge(const InvoiceDocument& document) {
    const auto treatment = vatTreatmentFromKey(document.content.vatTreatment);
    if (treatment == LayoutVatTreatment::verlegd) return true;
    // Checks all lines of the invoice, whatever section filter a block may have, so one
    // reverse-charged line is enough to mark the whole invoice.
    for (const auto& [key, sums] : vatGroups(document.content.lineItems, treatment))
        if (key == "verlegd") return true;
    return false;
}

// Whether a text block of the layout (or of its columns) holds `text`.
bool templateShows(const InvoiceDocument& document, const std::string& text) {
    // A std::function held by name, because the search has to call itself for blocks nested in
    // columns. It captures itself by reference, which holds as long as it is used only inside this
    // call.
    const std::function<bool(const std::vector<BlockConfig>&)> holds = [&](const std::vector<BlockConfig>& blocks) {
        for (const auto& block : blocks) {
            // Skipping a hidden block also skips its columns, so text below a hidden block does
            // not count as shown.
            if (!block.visible) continue;
            // A plain, case-sensitive substring search in the configured content. An empty search
            // text would match any content, so the caller checks for blank text first.
            if (block.content && block.content->find(text) != std::string::npos) return true;
            for (const auto* list : {&block.columnsLeft, &block.columnsRight})
                if (*list && holds(**list)) return true;
        }
        return false;
    };
    if (holds(document.layout.blocks)) return true;
    // The zone and its list of sub-blocks are both optional, hence the two tests before the list
    // is searched.
    for (const auto* zone : {&document.layout.headerZone, &document.layout.footerZone})
        if (*zone && (*zone)->subBlocks && holds(*(*zone)->subBlocks)) return true;
    return false;
}

// Works in a fixed order: choose the source text, fill in the variables, add the VAT number if
// needed, and only then test for blank. The VAT number has to be compared with the substituted
// text, since the template may carry it through a variable.
void measureTemplateText(MeasuredBlock& out, const BlockConfig& block, const InvoiceDocument& document,
                         const BlockSettings& s) {
    // The built-in text applies only when the block has no content at all. Content that is present
    // but empty stays empty and does not bring the built-in text back.
    std::string source = block.content ? *block.content : builtInBlockText(block.type, s.dutch).value_or("");
    std::string text = substituteVariables(source, buildVariableValues(document));
    // The law asks for the customer's VAT number on a reverse-charge
    // invoice: where the template's text does not carry it, it is added.
    if (block.type == BlockType::customerBlock && isReverseCharge(document) && document.content.customerSnapshot) {
        const auto& vat = document.content.customerSnapshot->vatNumber;
        if (vat && !isBlankText(*vat) && text.find(*vat) == std::string::npos) {
            // The line feed is added only after existing text, so a customer block that was blank
            // starts with the VAT line instead of an empty line.
            if (!isBlankText(text)) text += "\n";
            text += std::string(s.dutch ? "BTW-nummer: " : "VAT number: ") + *vat;
        }
    }
    // Comes after the VAT line, so a blank customer text that gained a number is still shown. A
    // blank result sets an empty list of runs and height 0, without even the paddings.
    if (isBlankText(text)) {
        out.contentRuns = std::vector<TextRun>{};
        out.height = 0;
        return;
    }
    double size = block.type == BlockType::organizationBlock ? s.smallSize : s.bodySize;
    double factor = block.lineHeight.value_or(document.layout.typography.lineHeightBody);
    setWrappedText(out, block, s, text, s.bodyFamily, size, factor, block.alignment);
}

// Intro, notes and footer texts: nothing to show gives height 0.
void measureContentText(MeasuredBlock& out, const BlockConfig& block, const InvoiceDocument& document,
                        const BlockSettings& s, const std::optional<std::string>& text, double size,
                        std::string_view alignment) {
    // Tests for empty, not for blank: a text of spaces only is still laid out and takes up height.
    // Variables are not substituted on this path.
    if (!text || text->empty()) {
        out.contentRuns = std::vector<TextRun>{};
        out.height = 0;
        return;
    }
    setWrappedText(out, block, s, *text, s.bodyFamily, size, document.layout.typography.lineHeightBody, alignment);
}

// Lays out at most one child per side, the first of each list, and takes its height from the
// taller side. Children are measured through measureBlock, so a child may itself be a columns
// block.
void measureColumnsBlock(MeasuredBlock& out, const BlockConfig& block, const InvoiceDocument& document,
                         double width) {
    auto split = columnsBlockSplit(block, width);
    std::vector<LaidOutBlock::ChildBlock> children;
    // Returns the height this side needs, or -1 when it shows nothing. As a side effect it appends
    // the measured child to the list, so calling it twice for one side would add the child twice.
    auto side = [&](const std::optional<std::vector<BlockConfig>>& list, double childWidth, double x) -> double {
        if (!list || list->empty() || !list->front().visible) return -1;
        const auto& child = list->front();
        auto measured = measureBlock(child, document, childWidth);
        // Written as a negated comparison so that a NaN height is dropped along with zero and
        // negative ones.
        if (!(measured.height > 0)) return -1;
        LaidOutBlock::ChildBlock c;
        c.id = measured.id;
        c.type = measured.type;
        c.x = x;
        // Both children start at the same top edge; a shorter one is not centred or stretched.
        c.y = split.top;
        c.width = childWidth;
        c.height = measured.height;
        c.contentRuns = std::move(measured.contentRuns);
        c.rows = std::move(measured.rows);
        c.imageUrl = std::move(measured.imageUrl);
        c.imageMaxWidth = measured.imageMaxWidth;
        c.imageMaxHeight = measured.imageMaxHeight;
        c.imagePosition = std::move(measured.imagePosition);
        c.backgroundColor = std::move(measured.backgroundColor);
        c.letterSpacingEm = measured.letterSpacingEm;
        c.textDecoration = std::move(measured.textDecoration);
        children.push_back(std::move(c));
        // The child's spacingAfter counts towards the height of the columns block but is not part
        // of the child's own height. A child of 40 with spacing 6 is stored as 40 and needs 46.
        return measured.height + child.spacingAfter;
    };
    // The left side is measured in its own statement before the right one, which fixes the order
    // of the children: left first, then right.
    double leftNeed = std::max(side(block.columnsLeft, split.leftWidth, split.leftX), 0.0);
    double rightNeed = side(block.columnsRight, split.rightWidth, split.rightX);
    // The right side counts for at least 24, so a columns block without visible children still has
    // height: the top offset, 24 and the bottom padding. With 40 needed on the left and nothing on
    // the right the result is max(40, 24) = 40.
    rightNeed = std::max(24.0, rightNeed);
    // With no children the field stays unset instead of becoming an empty list.
    if (!children.empty()) out.children = std::move(children);
    out.height = split.top + std::max(leftNeed, rightNeed) + block.paddingBottom.value_or(0);
}

}  // namespace

// The entry point for every block type. The fields shared by all types are filled in before the
// switch, because the table and amount functions receive this half-filled block and add only
// height and content to it.
MeasuredBlock measureBlock(const BlockConfig& block, const InvoiceDocument& document, double width) {
    FontMetrics::registerBundledFont();
    const BlockSettings s = resolveBlockSettings(block, document, width);
    const auto& typography = document.layout.typography;
    const auto& content = document.content;

    MeasuredBlock out;
    out.id = laidOutBlockId(block);
    out.type = block.type;
    // The setting is optional; comparing with true makes an absent value count as false.
    out.keepTogether = block.keepTogether == true;
    out.alignment = block.alignment;
    out.spacingBefore = block.spacingBefore;
    out.spacingAfter = block.spacingAfter;
    if (block.asFooter == true) out.asFooter = true;
    out.pageVisibility = block.pageVisibility;
    out.backgroundColor = block.backgroundColor;
    out.letterSpacingEm = block.letterSpacing;
    out.textDecoration = block.textDecoration;
    out.blockColor = s.color;

    // There is no default case: a block type without a case here would be returned with just the
    // shared fields set.
    switch (block.type) {
        case BlockType::organizationBlock:
        case BlockType::customerBlock:
        case BlockType::documentMetaBlock:
        case BlockType::paymentBlock:
            measureTemplateText(out, block, document, s);
            break;
        case BlockType::titleBlock: {
            // The word for the title is used only when the invoice has no title. A title that is
            // present but empty is passed on as it is.
            std::string title = content.title ? *content.title : (s.dutch ? "Factuur" : "Invoice");
            setWrappedText(out, block, s, title, s.headingFamily, s.headingSize, typography.lineHeightHeading,
                           block.alignment);
            break;
        }
        case BlockType::introBlock:
            measureContentText(out, block, document, s, content.introText, s.bodySize, block.alignment);
            break;
        case BlockType::notesBlock:
            measureContentText(out, block, document, s, content.notesExternal, s.bodySize, block.alignment);
            break;
        case BlockType::footerBlock:
            // The footer is centred whatever alignment the block has, unlike the intro and notes
            // above.
            measureContentText(out, block, document, s, content.footerText, s.smallSize, "center");
            break;
        case BlockType::textBlock: {
            std::string source = block.content.value_or("");
            std::string text = substituteVariables(source, buildVariableValues(document));
            // Three outcomes: resolved text is wrapped; a blank template gets a fixed area of 60
            // plus paddings, so paddings of 5 and 5 give 70; a template that had content but
            // resolved to nothing, such as a lone variable without a value, collapses to height 0.
            if (!text.empty()) {
                setWrappedText(out, block, s, text, s.bodyFamily, s.bodySize,
                               block.lineHeight.value_or(typography.lineHeightBody), block.alignment);
            } else if (isBlankText(source)) {
                out.height = s.paddingTop + 60 + s.paddingBottom;
            } else {
                out.contentRuns = std::vector<TextRun>{};
                out.height = 0;
            }
            break;
        }
        case BlockType::imageBlock:
        case BlockType::logoBlock:
            out.imageUrl = block.imageUrl;
            out.imageMaxWidth = block.imageMaxWidth;
            out.imageMaxHeight = block.imageMaxHeight;
            // Without a position of its own the image follows the block's alignment.
            out.imagePosition = block.imagePosition ? block.imagePosition : std::optional<std::string>(block.alignment);
            // Reserves the configured maximum height, or 60 without one. The image itself is not
            // opened here, so its real proportions do not affect the layout.
            out.height = s.paddingTop + block.imageMaxHeight.value_or(60) + s.paddingBottom;
            break;
        case BlockType::spacerBlock:
            // A spacer takes its size from spacingBefore: 20 with paddings of 2 and 3 gives height
            // 25.
            out.height = block.spacingBefore + s.paddingTop + s.paddingBottom;
            break;
        case BlockType::dividerBlock:
            out.height = s.paddingTop + 4 + s.paddingBottom;
            break;
        case BlockType::columnsBlock:
            measureColumnsBlock(out, block, document, width);
            break;
        case BlockType::lineItemsBlock:
            // The half-filled block is moved away and the result returned at once, so nothing may
            // read it after this call.
            return measureLineItemsTable(block, document, std::move(out), s, width);
        case BlockType::subtotalBlock:
        case BlockType::vatBlock:
        case BlockType::totalsBlock:
            return measureAmountBlock(block, document, std::move(out), s);
    }
    return out;
}

// ---- Line-items table ----

std::string quantityCellText(const InvoiceLineItem& line, std::string_view locale) {
    // Hours are used only when the quantity is absent. A quantity of 0 does not fall back to the
    // hours but gives an empty cell; an absent quantity with 150 hundredths of hours shows one and
    // a half.
    std::optional<std::int64_t> value = line.quantityHundredths ? line.quantityHundredths : line.hoursHundredths;
    if (!value || *value == 0) return {};
    return formatQuantityHundredths(*value, locale);
}

namespace {

// The key links a column to its alignment setting and to the text chosen for its cells; x is
// measured from the block's left edge, padding included.
struct TableColumn {
    std::string key;
    std::string label;
    double x = 0;
    double width = 0;
    std::string alignment;
};

std::string columnAlignment(const TableConfig& table, const std::string& key, std::string_view fallback) {
    if (table.columnAlignments) {
        auto found = table.columnAlignments->find(key);
        if (found != table.columnAlignments->end()) return found->second;
    }
    return std::string(fallback);
}

}  // namespace

// Builds the rows from top to bottom: an optional section row, the header, then one row per
// invoice line. Column positions are settled first, because the header, the cells and the wrapping
// of descriptions all depend on them.
MeasuredBlock measureLineItemsTable(const BlockConfig& block, const InvoiceDocument& document, MeasuredBlock base,
                                    const BlockSettings& settings, double width) {
    const auto& layout = document.layout;
    const auto& table = layout.table;
    const std::string family = block.fontFamily.value_or(layout.typography.bodyFontFamily);
    const double size = block.fontSize.value_or(layout.typography.tableFontSize);
    const double factor = block.lineHeight.value_or(layout.typography.lineHeightTable);
    const double lh = size * factor;
    const double weight = settings.weight;
    const std::string style = settings.style;
    const double letterSpacing = settings.letterSpacing;
    // The most specific setting wins: the padding for this side, then the general cell padding,
    // then the row padding of the document's spacing.
    const double padTop = table.cellPaddingTop.value_or(table.cellPadding.value_or(layout.spacing.tableRowPaddingY));
    const double padBottom =
        table.cellPaddingBottom.value_or(table.cellPadding.value_or(layout.spacing.tableRowPaddingY));
    const double rowPadding = padTop + padBottom;
    const double pl = settings.paddingLeft;
    const double cw = std::max(width - pl - block.paddingRight.value_or(0), 1.0);
    const bool zebra = table.zebra.value_or(table.zebraRows);
    const bool dutch = settings.dutch;

    // The extra is added to a configured width only, not to the fallback: a configured rate width
    // of 60 becomes 70, while an absent one stays 65.
    auto widthFor = [&](const char* key, double absent, double extra) {
        auto found = table.columnWidths.find(key);
        return found == table.columnWidths.end() ? absent : found->second + extra;
    };
    // The description has to stay first: its width is filled in afterwards through index 0, and
    // the sum of the other widths starts at index 1.
    std::vector<TableColumn> columns;
    columns.push_back({"omschrijving", dutch ? "Omschrijving" : "Description", 0, 0,
                       columnAlignment(table, "omschrijving", "left")});
    if (table.showQuantityColumn && isFieldVisible("aantal", block))
        columns.push_back({"aantal", dutch ? "Aantal" : "Qty", 0, widthFor("qty", 50, 0),
                           columnAlignment(table, "aantal", "right")});
    if (table.showRateColumn && isFieldVisible("tarief", block))
        columns.push_back({"tarief", dutch ? "Tarief" : "Rate", 0, widthFor("rate", 65, 10),
                           columnAlignment(table, "tarief", "right")});
    if (table.showLineTotalColumn && isFieldVisible("bedrag", block))
        columns.push_back({"bedrag", dutch ? "Bedrag" : "Amount", 0, widthFor("amount", 80, 0),
                           columnAlignment(table, "bedrag", "right")});
    double others = 0;
    for (std::size_t i = 1; i < columns.size(); ++i) others += columns[i].width;
    // The description takes what the other columns leave. With a table width of 500 and columns of
    // 50, 65 and 80 it gets 305.
    columns[0].width = cw - others;
    // Starts after the left padding and adds up the widths. With padding 10 and the widths above,
    // the columns begin at 10, 315, 365 and 430.
    double x = pl;
    for (auto& column : columns) {
        column.x = x;
        x += column.width;
    }

    std::vector<LayoutTableRow> rows;
    double sectionHeight = 0;
    // Trimmed first, so a filter of spaces and tabs only gives no section row.
    std::string filter(block.sectionFilter ? trimSpacesAndTabs(*block.sectionFilter) : std::string_view());
    // Only an explicit false hides the section row; an absent setting shows it.
    if (!filter.empty() && block.showSectionHeader != false) {
        std::string label(block.sectionLabel ? trimSpacesAndTabs(*block.sectionLabel) : std::string_view());
        LayoutTableRow row;
        row.lineItemId = std::string(kSectionRowId);
        // One cell over the full table width, with the filter itself as the text when the label is
        // missing or blank.
        row.cells.push_back({label.empty() ? filter : label, pl, cw, "left", std::nullopt});
        row.isSectionHeader = true;
        row.height = rowPadding + lh * 1.2;
        row.cellPaddingPt = padTop;
        row.lineHeightPt = lh * 1.2;
        row.fontFamily = family;
        row.fontSize = size;
        row.fontWeight = weight;
        row.fontStyle = style;
        row.textColor = block.color;
        // Read before the row is moved into the list; it stays 0 without a section row, so the
        // header then starts at 0.
        sectionHeight = row.height;
        rows.push_back(std::move(row));
    }

    LayoutTableRow header;
    header.lineItemId = std::string(kHeaderRowId);
    for (const auto& column : columns) header.cells.push_back({column.label, column.x, column.width, column.alignment, std::nullopt});
    header.y = sectionHeight;
    header.height = rowPadding + lh;
    header.isHeader = true;
    if (table.headerStyle == "background")
        header.backgroundColor =
            table.headerBackgroundColor.value_or(layout.colors.tableHeaderBackground.value_or("#f0f0f0"));
    // An explicit setting decides either way: false removes the line even for the "underline"
    // style. Only when it is absent does the style decide.
    if (table.headerBorderBottom == true || (!table.headerBorderBottom && table.headerStyle == "underline"))
        header.borderBottom = LayoutTableRow::BorderSpec{table.headerBorderColor.value_or(layout.colors.borderColor),
                                                         "solid",
                                                         table.headerBorderWeight.value_or(layout.colors.dividerWeight)};
    header.cellPaddingPt = padTop;
    header.lineHeightPt = lh;
    header.fontFamily = table.headerFontFamily.value_or(family);
    header.fontSize = table.headerFontSize.value_or(size);
    header.fontWeight = table.headerFontWeight ? table.headerFontWeight->value : 700;
    header.fontStyle = table.headerFontStyle;
    header.textColor = table.headerTextColor;
    const double headerHeight = header.height;
    rows.push_back(std::move(header));

    auto lines = filterLineItemsBySection(document.content.lineItems, block.sectionFilter);
    auto treatment = vatTreatmentFromKey(document.content.vatTreatment);
    const double descriptionWidth = columns[0].width;
    // The limit works only when wrapped descriptions are off and the maximum is at least 1, which
    // also keeps the later conversion to an unsigned count from seeing a negative number.
    const bool limited = !table.allowWrappedDescriptions && table.maxDescriptionLines && *table.maxDescriptionLines >= 1;
    const std::string separatorStyle = table.rowSeparator.value_or(table.tableBorderStyle);
    double offset = sectionHeight + headerHeight;
    double bodyHeight = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        auto wrap = [&](std::string_view text) {
            return wrapTextLines(text, size, descriptionWidth, letterSpacing, family, weight, style);
        };
        std::string measured = line.description;
        // Wraps the description, keeps the first lines and joins them with line feeds, so the
        // count below covers only those. A description of five lines with a maximum of two is
        // measured as two.
        if (limited) {
            auto all = wrap(line.description);
            auto keep = std::min<std::size_t>(all.size(), static_cast<std::size_t>(*table.maxDescriptionLines));
            measured.clear();
            for (std::size_t k = 0; k < keep; ++k) measured += (k ? "\n" : "") + all[k];
        }
        auto wrapped = wrapTextParagraphs(measured, size, descriptionWidth, letterSpacing, family, weight, style);
        // An empty description still counts as one line, so the row keeps a normal height for its
        // other cells.
        double lineCount = static_cast<double>(std::max<std::size_t>(wrapped.size(), 1));
        std::string descriptionText;
        // Stays unset unless the wrapped lines are handed over. When set, it has one entry per
        // wrapped line, in the same order as the lines joined in descriptionText.
        std::optional<std::vector<bool>> descriptionDirections;
        if (table.allowWrappedDescriptions) {
            // The lines go to the drawing one per line feed, each with its
            // paragraph's direction.
            descriptionDirections.emplace();
            for (std::size_t k = 0; k < wrapped.size(); ++k) {
                descriptionText += (k ? "\n" : "") + wrapped[k].text;
                descriptionDirections->push_back(wrapped[k].rightToLeft);
            }
        } else {
            descriptionText = line.description;
        }

        LayoutTableRow row;
        row.lineItemId = line.id;
        // Cells follow the same column list as the header, so their number and positions match it
        // even when columns are hidden.
        for (const auto& column : columns) {
            std::string text;
            if (column.key == "omschrijving") {
                row.cells.push_back({descriptionText, column.x, column.width, column.alignment, descriptionDirections});
                continue;
            }
            if (column.key == "aantal")
                text = quantityCellText(line, document.locale);
            else if (column.key == "tarief")
                text = formatRate(line.unitPriceCents, document.locale, document.currency);
            else
                text = formatMoney(lineAmounts(line, treatment).exclCents, document.locale, document.currency);
            row.cells.push_back({std::move(text), column.x, column.width, column.alignment, std::nullopt});
        }
        // Counted from the top of the first row; the block's top padding is not in it and enters
        // only the total height below.
        row.y = offset;
        row.height = rowPadding + lh * lineCount;
        // Counts from zero and over invoice lines only, so the second, fourth and later even lines
        // are shaded, whether or not there is a section row.
        if (zebra && i % 2 == 1) row.backgroundColor = "#f9f9f9";
        // Separators come between lines; the last one gets none.
        if (separatorStyle != "none" && i + 1 < lines.size())
            row.borderBottom = LayoutTableRow::BorderSpec{table.rowSeparatorColor.value_or(layout.colors.borderColor),
                                                          separatorStyle,
                                                          table.rowSeparatorWeight.value_or(layout.colors.dividerWeight)};
        row.cellPaddingPt = padTop;
        row.lineHeightPt = lh;
        row.fontFamily = family;
        row.fontSize = size;
        row.fontWeight = weight;
        row.fontStyle = style;
        row.textColor = block.color;
        offset += row.height;
        bodyHeight += row.height;
        rows.push_back(std::move(row));
    }

    base.rows = std::move(rows);
    // A table is described by its rows, so any text runs are cleared.
    base.contentRuns.reset();
    base.height = settings.paddingTop + settings.paddingBottom + sectionHeight + headerHeight + bodyHeight;
    if (table.rowsPerPage && *table.rowsPerPage >= 1)
        base.rowsPerPage = static_cast<int>(std::min<std::int64_t>(*table.rowsPerPage, 1'000'000));
    return base;
}

// ---- Subtotal, VAT and totals ----

namespace {

std::string vatRateLabel(int rate, bool dutch) { return std::string(dutch ? "BTW " : "VAT ") + std::to_string(rate) + "%"; }
std::string reverseChargeLabel(bool dutch) { return dutch ? "BTW verlegd" : "VAT reverse-charge"; }

// What a subtotal of one treatment is called after "Subtotaal": its rate, as
// a reader of the invoice knows it, never the treatment's key.
std::string subtotalGroupLabel(const std::string& key, bool dutch) {
    switch (vatTreatmentFromKey(key)) {
        case LayoutVatTreatment::verlegd: return dutch ? "verlegd" : "reverse-charge";
        case LayoutVatTreatment::exempt: return dutch ? "vrijgesteld" : "exempt";
        default: return std::to_string(ratePercent(vatTreatmentFromKey(key))) + "%";
    }
}

// Places one line without wrapping it. In a content width of 200, a text 80 wide starts 60 in when
// centred and 120 in when right-aligned.
TextRun alignedLine(const std::string& text, double yOffset, double size, const std::string& family,
                    const BlockConfig& block, const BlockSettings& s) {
    double w = text.empty() ? 0 : FontMetrics::measureStyledTextWidth(text, family, s.style, size, s.weight);
    const double cw = s.contentWidth;
    double offset = 0;
    if (block.alignment == "left")
        offset = 0;
    else if (block.alignment == "center")
        offset = std::max(0.0, (cw - w) / 2);
    else
        offset = std::max(0.0, cw - w);
    // A text wider than the content area starts at the left padding, because the offset is held at
    // 0 or more, and its recorded width is cut to the content width.
    TextRun run;
    run.text = text;
    run.x = s.paddingLeft + offset;
    run.y = s.paddingTop + yOffset;
    run.width = std::min(cw, w);
    run.fontSize = size;
    run.fontFamily = family;
    std::optional<double> weight;
    if (block.fontWeight) weight = block.fontWeight->value;
    std::optional<std::string> style;
    if (s.italic) style = "italic";
    return restyleRun(std::move(run), s.color, weight, style);
}

}  // namespace

// Totals give up to three lines plus an optional note; subtotal and VAT blocks give one line per
// VAT group. A section filter on the block narrows the amounts to the lines of that section.
MeasuredBlock measureAmountBlock(const BlockConfig& block, const InvoiceDocument& document, MeasuredBlock base,
                                 const BlockSettings& s) {
    const auto lh = s.bodySize * block.lineHeight.value_or(document.layout.typography.lineHeightBody);
    const auto lines = filterLineItemsBySection(document.content.lineItems, block.sectionFilter);
    const auto treatment = vatTreatmentFromKey(document.content.vatTreatment);
    const bool dutch = s.dutch;
    const std::string subtotalLabel = dutch ? "Subtotaal" : "Subtotal";
    std::vector<TextRun> runs;
    auto money = [&](std::int64_t cents) { return formatMoney(cents, document.locale, document.currency); };

    if (block.type == BlockType::totalsBlock) {
        std::int64_t excl = 0, vat = 0;
        // VAT is added up from the amounts of the single lines, in whole cents, instead of being
        // computed from the summed net amount. The total is the sum of the two figures shown, so
        // the three lines always agree.
        for (const auto& line : lines) {
            auto amounts = lineAmounts(line, treatment);
            excl = checkedAdd(excl, amounts.exclCents);
            vat = checkedAdd(vat, amounts.vatCents);
        }
        std::int64_t total = checkedAdd(excl, vat);
        std::string vatLabel;
        // Without a treatment on the invoice the label names 21 percent; the amount beside it
        // still comes from the lines.
        if (!document.content.vatTreatment)
            vatLabel = vatRateLabel(21, dutch);
        else if (*document.content.vatTreatment == "verlegd")
            vatLabel = reverseChargeLabel(dutch);
        else
            vatLabel = vatRateLabel(ratePercent(treatment), dutch);
        std::vector<std::pair<std::string, double>> entries;
        // Moves down only for entries that are shown, so a hidden subtotal or VAT line leaves no
        // gap above the next one.
        double y = 0;
        if (isFieldVisible("subtotaal", block)) {
            entries.emplace_back(subtotalLabel + "  " + money(excl), y);
            y += lh;
        }
        if (isFieldVisible("btw", block)) {
            entries.emplace_back(vatLabel + "  " + money(vat), y);
            y += lh;
        }
        if (isFieldVisible("totaal", block)) entries.emplace_back(std::string(dutch ? "Totaal" : "Total") + "  " + money(total), y);
        for (const auto& [text, offset] : entries) runs.push_back(alignedLine(text, offset, s.bodySize, s.headingFamily, block, s));
        // At least one line of height is kept, even with all three entries hidden. The note below
        // starts at the same height: three entries at a line height of 12 put it 36 under the top
        // padding.
        base.height = s.paddingTop + s.paddingBottom + lh * static_cast<double>(std::max<std::size_t>(entries.size(), 1));
        // The organisation's reverse-charge note under the totals, unless a
        // block of the template already shows it.
        const auto& note = document.content.reverseChargeNote;
        // The reverse-charge test looks at the whole invoice, not just at the lines this block's
        // filter selects.
        if (note && !isBlankText(*note) && isReverseCharge(document) && !templateShows(document, *note)) {
            const double top = lh * static_cast<double>(std::max<std::size_t>(entries.size(), 1));
            auto placed = layoutTextLines(*note, s.smallSize, document.layout.typography.lineHeightBody, s.contentWidth,
                                          s.paddingLeft, s.paddingTop + top, s.bodyFamily, block.alignment,
                                          s.letterSpacing, s.weight, s.style);
            for (auto& run : restyled(std::move(placed.runs), block, s)) runs.push_back(std::move(run));
            base.height += placed.height;
        }
    } else {
        auto groups = vatGroups(lines, treatment);
        for (std::size_t i = 0; i < groups.size(); ++i) {
            const auto& [key, sums] = groups[i];
            std::string text;
            if (block.type == BlockType::subtotalBlock) {
                text = subtotalLabel;
                // The group is named only when there are several to tell apart; a single subtotal
                // stays plain.
                if (groups.size() >= 2) text += " " + subtotalGroupLabel(key, dutch);
                text += "  " + money(sums.exclCents);
            } else {
                std::string label = key == "verlegd" ? reverseChargeLabel(dutch)
                                                     : vatRateLabel(ratePercent(vatTreatmentFromKey(key)), dutch);
                text = label + "  " + money(sums.vatCents);
            }
            runs.push_back(alignedLine(text, lh * static_cast<double>(i), s.bodySize, s.bodyFamily, block, s));
        }
        // Unlike the totals there is no minimum of one line: without VAT groups the block is only
        // as high as its paddings.
        base.height = s.paddingTop + s.paddingBottom + lh * static_cast<double>(groups.size());
    }
    base.contentRuns = std::move(runs);
    return base;
}

}  // namespace brevanto
