// Decoding and encoding of layout templates: the built-in template, the strict
// record rules (a table of broken templates), lenient font weights, nesting cap.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Layout/BuiltInLayout.hpp"
#include "Layout/LayoutTemplateCoding.hpp"

namespace brevanto {
namespace {

// The seven required objects, one block, no optional key.
constexpr std::string_view kMinimalTemplate = R"({
  "page": {"pageSize": "A4", "orientation": "portrait", "marginTop": 40, "marginRight": 40,
           "marginBottom": 40, "marginLeft": 40, "contentWidthMode": "fullWithinMargins"},
  "typography": {"headingFontFamily": "Helvetica", "bodyFontFamily": "Helvetica", "headingFontSize": 20,
                 "bodyFontSize": 9, "metaFontSize": 8, "tableFontSize": 9, "smallPrintFontSize": 7,
                 "lineHeightHeading": 1.3, "lineHeightBody": 1.4, "lineHeightTable": 1.3},
  "spacing": {"blockGap": 16, "sectionGap": 24, "rowGap": 0, "tableRowPaddingY": 5, "tableRowPaddingX": 4,
              "headerBottomGap": 24, "footerTopGap": 16, "totalsTopGap": 8},
  "colors": {"textColor": "#101114", "mutedTextColor": "#6A6E78", "accentColor": "#101114",
             "borderColor": "#E4E6EA", "dividerWeight": 0.5},
  "logo": {"visible": true, "position": "topLeft", "maxWidth": 120, "maxHeight": 60, "marginBottom": 16},
  "blocks": [{"type": "textBlock", "visible": true, "order": 0, "alignment": "left",
              "spacingBefore": 0, "spacingAfter": 0}],
  "table": {"showUnitColumn": false, "showHoursColumn": true, "showQuantityColumn": false, "showRateColumn": true,
            "showVatColumn": false, "showDiscountColumn": false, "showLineTotalColumn": true,
            "allowWrappedDescriptions": true, "columnWidths": {}, "headerStyle": "underline",
            "zebraRows": false, "tableBorderStyle": "none"}
})";

// Sets (or with a null `value` pointer, removes) the member at a path of object
// keys and array indexes inside a JSON tree.
using PathStep = std::variant<std::string, std::size_t>;
// Copies its way down the path: each level copies the object or array it passes through, replaces
// one child with the result of the deeper call and wraps the copy again, so `root` stays as it
// was. A JSONValue() as value writes an explicit null, whereas std::nullopt takes the member out,
// and the tests need both. Removal works for a path that ends in an object key. For {"page",
// "marginTop"} the call at step 0 copies the root object, step 1 copies "page", and step 2 returns
// the value.
JSONValue edited(const JSONValue& root, const std::vector<PathStep>& path, const std::optional<JSONValue>& value,
                 std::size_t at = 0) {
    // The path is used up, so the new value takes the place of the whole subtree. A removal that
    // ends in an object key stops one level higher and doesn't get here, which is why `value` can
    // be dereferenced.
    if (at == path.size()) return *value;
    if (const auto* key = std::get_if<std::string>(&path[at])) {
        JSONValue::Object members = *root.objectValue();
        // The removal happens in the parent object, because a child can't erase itself.
        if (at + 1 == path.size() && !value) {
            members.erase(*key);
        } else {
            // A key that isn't there yet starts from JSONValue(), since at() would throw for it.
            // That is how optional keys such as "twoColumnEnabled", absent from the minimal
            // template, get added.
            members[*key] = edited(members.count(*key) ? members.at(*key) : JSONValue(), path, value, at + 1);
        }
        return JSONValue(std::move(members));
    }
    JSONValue::Array elements = *root.arrayValue();
    auto index = std::get<std::size_t>(path[at]);
    // at() throws for an index past the end, so an array element can be replaced but not appended.
    elements.at(index) = edited(elements.at(index), path, value, at + 1);
    return JSONValue(std::move(elements));
}

// Parses the text anew on each call, so a test owns its tree and no edit can reach another test.
JSONValue minimal() { return JSONValue::parse(kMinimalTemplate); }

// Builds a block with the same six keys as the one in kMinimalTemplate. The type is pasted into
// the JSON text unescaped, so it must be a plain name without quotes or backslashes.
JSONValue block(std::string_view type) {
    return JSONValue::parse(R"({"type": ")" + std::string(type) +
                            R"(", "visible": true, "order": 0, "alignment": "left", "spacingBefore": 0, "spacingAfter": 0})");
}

// Collects the names without their values, so a comparison with an expected set fails on a surplus
// key as well as on a missing one. The argument must be a JSON object, because the result of
// objectValue() is dereferenced unchecked.
std::set<std::string> keysOf(const JSONValue& object) {
    std::set<std::string> keys;
    for (const auto& [key, _] : *object.objectValue()) keys.insert(key);
    return keys;
}

// Checks sample values after decoding, then encodes the result again and compares it with the
// source text, which covers the values that aren't checked one by one.
TEST(LayoutTemplateCoding, BuiltInTemplateDecodesWithFourteenOrderedBlocksAndReencodesWithoutUnsetKeys) {
    const auto& layout = defaultLayout();
    EXPECT_EQ(layout.preset, "classic");
    ASSERT_EQ(layout.blocks.size(), 14u);
    // The orders run from 0 to 13 without gaps and equal the list positions, so the indexes used
    // below also stand for the order.
    for (std::size_t i = 0; i < layout.blocks.size(); ++i) EXPECT_EQ(layout.blocks[i].order, static_cast<int>(i));
    EXPECT_EQ(layout.blocks[7].type, BlockType::lineItemsBlock);
    EXPECT_EQ(layout.blocks[7].id, "lines");
    EXPECT_EQ(layout.blocks[13].alignment, "center");
    EXPECT_EQ(layout.page.pageSize, "A4");
    EXPECT_EQ(layout.page.marginLeft, 40);
    EXPECT_EQ(layout.typography.headingFontWeight, FontWeight{700});
    // Compared with false and not merely tested: an unset optional differs from false, so this
    // passes only if the template sets the key.
    EXPECT_EQ(layout.twoColumnEnabled, false);
    // Tests presence, not value. Each operand converts to bool by whether it holds something, so
    // even a font size of 0 would count as set and fail here.
    EXPECT_FALSE(layout.headerZone || layout.footerZone || layout.columnRatio || layout.blocks[0].fontSize);
    EXPECT_FALSE(layout.colors.tableHeaderBackground);

    auto encoded = encodeInvoiceLayoutConfig(layout);
    EXPECT_EQ(keysOf(encoded), (std::set<std::string>{"preset", "page", "typography", "spacing", "colors", "logo",
                                                       "blocks", "table", "twoColumnEnabled"}));
    // The six keys that block() also writes, plus the id. None of the many other block keys may
    // appear, not even as null.
    EXPECT_EQ(keysOf((*encoded.find("blocks")->arrayValue())[0]),
              (std::set<std::string>{"type", "id", "visible", "order", "alignment", "spacingBefore", "spacingAfter"}));
    // Twelve is also the number of keys in the "table" object of kMinimalTemplate, so no optional
    // table key has been written.
    EXPECT_EQ(keysOf(*encoded.find("table")).size(), 12u);
    // Compares whole trees, so a value changed by decoding or encoding shows up here even if its
    // key is right.
    EXPECT_EQ(encoded, JSONValue::parse(defaultLayoutJSON));
}

TEST(LayoutTemplateCoding, MinimalTemplateDecodesWithEveryOptionalUnsetAndDropsUnknownKeys) {
    // Puts unknown keys at the top level and inside a block, and explicit nulls on optional keys
    // at the top level and inside "typography". Decoding must ignore the former and read the
    // latter as unset, at whatever depth they stand.
    auto withExtras = edited(edited(minimal(), {"somethingNew"}, JSONValue(1)), {"twoColumnEnabled"}, JSONValue());
    withExtras = edited(withExtras, {"typography", "letterSpacingBody"}, JSONValue());
    withExtras = edited(withExtras, {"blocks", std::size_t{0}, "futureKey"}, JSONValue("x"));
    auto layout = decodeJSON<InvoiceLayoutConfig>(withExtras);
    // Joined with ||, so a single optional that holds a value makes the check fail.
    EXPECT_FALSE(layout.preset || layout.twoColumnEnabled || layout.columnRatio || layout.columnGutter ||
                 layout.footerPageNumbering || layout.continuationHeaderBlocks || layout.pageBackgroundColor ||
                 layout.orgPalette || layout.headerZone || layout.footerZone || layout.headerContinuationEnabled ||
                 layout.headerContinuation || layout.footerContinuationEnabled || layout.footerContinuation);
    EXPECT_FALSE(layout.typography.letterSpacingBody || layout.table.zebra || layout.table.rowsPerPage);
    // The column widths are a plain map and not an optional: the key has to be there, but an empty
    // object is accepted.
    EXPECT_TRUE(layout.table.columnWidths.empty());
    const auto& b = layout.blocks.at(0);
    EXPECT_FALSE(b.id || b.fontWeight || b.columnsLeft || b.visibleFields || b.content || b.pageVisibility);

    auto encoded = encodeInvoiceLayoutConfig(layout);
    EXPECT_EQ(encoded, minimal());  // unknown keys gone, nulls not written
}

// Compares two decodes of the same number, once built from a double and once from an integer. This
// covers a field that takes fractions; an order of 2.5, by contrast, is refused in the table of
// broken templates below.
TEST(LayoutTemplateCoding, IntegralNumbersReadTheSameWithOrWithoutFraction) {
    auto a = decodeJSON<InvoiceLayoutConfig>(edited(minimal(), {"page", "marginTop"}, JSONValue(40.0)));
    auto b = decodeJSON<InvoiceLayoutConfig>(edited(minimal(), {"page", "marginTop"}, JSONValue(40)));
    EXPECT_EQ(a.page.marginTop, b.page.marginTop);
}

// One row of the table of failures. The tree is built when `make` is called in the loop, and
// `what` is printed to tell which row failed.
struct BrokenTemplate {
    const char* what;
    std::function<JSONValue()> make;
};

// Each row starts from a template that decodes and spoils one thing, apart from the empty object,
// which lacks everything. A fault at any depth must fail the whole template: no block is skipped
// and no default is filled in for the spoiled value.
TEST(LayoutTemplateCoding, TemplatesThatBreakARuleAnywhereFailAsAWhole) {
    // In the rows below, std::nullopt as the last argument removes a key and JSONValue() sets it
    // to null. Required keys must fail either way, while an optional key may be null but not of a
    // wrong type.
    const std::vector<BrokenTemplate> cases{
        {"empty object", [] { return JSONValue::parse("{}"); }},
        {"blocks null", [] { return edited(minimal(), {"blocks"}, JSONValue()); }},
        {"page missing", [] { return edited(minimal(), {"page"}, std::nullopt); }},
        {"boolean as string", [] { return edited(minimal(), {"twoColumnEnabled"}, JSONValue("true")); }},
        {"boolean as 1", [] { return edited(minimal(), {"logo", "visible"}, JSONValue(1)); }},
        {"required number as string", [] { return edited(minimal(), {"page", "marginTop"}, JSONValue("40")); }},
        {"unread required key missing", [] { return edited(minimal(), {"typography", "metaFontSize"}, std::nullopt); }},
        {"optional key of wrong type", [] { return edited(minimal(), {"columnRatio"}, JSONValue("0.5")); }},
        {"block without alignment",
         [] { return edited(minimal(), {"blocks", std::size_t{0}, "alignment"}, std::nullopt); }},
        {"block visible null", [] { return edited(minimal(), {"blocks", std::size_t{0}, "visible"}, JSONValue()); }},
        {"fractional order", [] { return edited(minimal(), {"blocks", std::size_t{0}, "order"}, JSONValue(2.5)); }},
        {"unknown block type", [] { return edited(minimal(), {"blocks", std::size_t{0}, "type"}, JSONValue("chartBlock")); }},
        {"block type capitalised",
         [] { return edited(minimal(), {"blocks", std::size_t{0}, "type"}, JSONValue("TextBlock")); }},
        {"block type lower case",
         [] { return edited(minimal(), {"blocks", std::size_t{0}, "type"}, JSONValue("textblock")); }},
        {"visibleFields value not boolean",
         [] {
             // The entries of a map are checked one by one, so a string among the booleans is
             // enough to refuse the template.
             return edited(minimal(), {"blocks", std::size_t{0}, "visibleFields"},
                           JSONValue::parse(R"({"bedrag": "no"})"));
         }},
        {"table without columnWidths", [] { return edited(minimal(), {"table", "columnWidths"}, std::nullopt); }},
        {"columnWidths value not a number",
         [] { return edited(minimal(), {"table", "columnWidths"}, JSONValue::parse(R"({"qty": "40"})")); }},
        {"columnAlignments value not a string",
         [] { return edited(minimal(), {"table", "columnAlignments"}, JSONValue::parse(R"({"aantal": 1})")); }},
        {"fractional rowsPerPage", [] { return edited(minimal(), {"table", "rowsPerPage"}, JSONValue(1.5)); }},
        {"zone without height", [] { return edited(minimal(), {"headerZone"}, JSONValue::parse("{}")); }},
        {"broken zone sub-block",
         [] {
             // The height is given, so the zone itself is in order and the failure has to come
             // from the sub-block, which has a type and nothing else.
             auto zone = JSONValue::parse(R"({"height": 60, "subBlocks": [{"type": "titleBlock"}]})");
             return edited(minimal(), {"footerContinuation"}, zone);
         }},
        {"broken columns child",
         [] {
             // The child lacks just its order and sits in an otherwise complete columns block,
             // which shows that the strict rules hold for nested blocks too.
             auto columns = edited(block("columnsBlock"), {"columnsRight"},
                                   JSONValue(JSONValue::Array{edited(block("textBlock"), {"order"}, std::nullopt)}));
             // A complete block goes first, so decoding has already succeeded for one element when
             // it meets the faulty one.
             return edited(minimal(), {"blocks"}, JSONValue(JSONValue::Array{block("textBlock"), columns}));
         }},
        {"page numbering without format",
         [] {
             // Two of the keys are given and the format is left out, so that one absence must
             // cause the failure.
             return edited(minimal(), {"footerPageNumbering"}, JSONValue::parse(R"({"enabled": true, "position": "r"})"));
         }},
        {"palette of numbers", [] { return edited(minimal(), {"orgPalette"}, JSONValue::parse("[1, 2]")); }},
    };
    for (const auto& c : cases) {
        // Goes through text because the three functions below take text. The trees serialize to
        // well-formed JSON, so what fails is a rule for the record and not the parsing.
        auto text = c.make().serialize();
        // The same text goes through the three entry points: the first throws, the second returns
        // nothing, and the third falls back to the built-in template.
        EXPECT_THROW(decodeInvoiceLayoutConfig(text), DecodingError) << c.what;
        EXPECT_FALSE(decodeLayoutConfig(text)) << c.what;
        // "classic" identifies the built-in template. The minimal template has no preset, so a
        // partly decoded one could not give this answer.
        EXPECT_EQ(layoutConfigOrDefault(text).preset, "classic") << c.what;
    }
}

// The message path joins object keys with dots and puts array indexes in brackets, counted from 0.
TEST(LayoutTemplateCoding, FailureNamesThePathOfTheBrokenValue) {
    auto text = edited(minimal(), {"blocks", std::size_t{0}, "visible"}, JSONValue()).serialize();
    try {
        decodeInvoiceLayoutConfig(text);
        // Without this line the test would pass if nothing were thrown. FAIL() records the failure
        // and returns from the test.
        FAIL() << "decoded";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.pathString(), "blocks[0].visible");
    }
}

// A number is kept as it is, fractions included. Exactly "bold" gives 700, and any other string in
// the table gives 400, even "Bold" and "700". Booleans, arrays and objects give 400 as well, so a
// strange weight doesn't cost the user the whole template.
TEST(LayoutTemplateCoding, FontWeightReadsLenientlyAndIsWrittenAsANumber) {
    const std::vector<std::pair<JSONValue, double>> cases{
        {JSONValue("bold"), 700}, {JSONValue("normal"), 400}, {JSONValue("semibold"), 400},
        {JSONValue("Bold"), 400}, {JSONValue("700"), 400},    {JSONValue(550), 550},
        {JSONValue(650.5), 650.5}, {JSONValue(true), 400},     {JSONValue::parse("[700]"), 400},
        {JSONValue::parse("{}"), 400},
    };
    for (const auto& [json, expected] : cases) {
        auto layout = decodeJSON<InvoiceLayoutConfig>(edited(minimal(), {"typography", "headingFontWeight"}, json));
        // Has to be an ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(layout.typography.headingFontWeight) << json.serialize();
        EXPECT_EQ(layout.typography.headingFontWeight->value, expected) << json.serialize();
        auto encoded = encodeInvoiceLayoutConfig(layout);
        const auto* written = encoded.find("typography")->find("headingFontWeight");
        // Checks both the pointer and the kind before the number is read. A weight that came in as
        // "bold" must go out as 700 and not as text.
        ASSERT_TRUE(written && written->isNumber());
        EXPECT_EQ(*written->numberValue(), expected);
    }
    // Null is the exception to the lenient reading: it leaves the weight unset and doesn't turn
    // into 400.
    auto unset = decodeJSON<InvoiceLayoutConfig>(edited(minimal(), {"typography", "bodyFontWeight"}, JSONValue()));
    EXPECT_FALSE(unset.typography.bodyFontWeight);
}

// Fills in each of the 47 block keys, so a key that is forgotten in the decoder or in the encoder
// is missing from the result. A new block key belongs in this text, and the count below goes up
// with it.
TEST(LayoutTemplateCoding, EveryBlockKeySurvivesARoundTrip) {
    auto full = JSONValue::parse(R"({
      "type": "columnsBlock", "id": "c", "visible": true, "order": 3, "alignment": "right",
      "spacingBefore": 1, "spacingAfter": 2, "fontFamily": "Inter", "fontSize": 10, "fontWeight": "bold",
      "fontStyle": "italic", "textDecoration": "underline", "textAlign": "left", "letterSpacing": 0.1,
      "lineHeight": 1.2, "color": "#000000", "backgroundColor": "#ffffff", "paddingTop": 1, "paddingRight": 2,
      "paddingBottom": 3, "paddingLeft": 4, "marginTop": 5, "marginBottom": 6, "keepTogether": true,
      "locked": false, "variant": "v", "column": "left", "pageVisibility": "all", "asFooter": false,
      "name": "n", "imageUrl": "/api/uploads/a.png", "imagePngDataUrl": "data:image/png;base64,AA==",
      "imagePosition": "center", "imageMaxWidth": 100, "imageMaxHeight": 50, "imageNaturalWidth": 400,
      "imageNaturalHeight": 200, "columnsLeft": [], "columnsRight": [], "columnsRatio": 0.3,
      "columnsGutter": 8, "sectionFilter": "Design", "showSectionHeader": false, "sectionLabel": "L",
      "visibleFields": {"bedrag": false, "aantal": true}, "content": "{{factuurnummer}}", "verticalAlign": "top"
    })");
    // decodeJSON keeps imageUrl as written. decodeLayoutConfig would put the PNG data address in
    // its place, and the comparison below would fail.
    auto decoded = decodeJSON<BlockConfig>(full);
    EXPECT_EQ(decoded.fontWeight, FontWeight{700});
    auto encoded = encodeJSON(decoded);
    EXPECT_EQ(keysOf(encoded).size(), 47u);
    // The weight is the one permitted difference, "bold" having become 700. The empty column lists
    // must come back as empty lists and not vanish.
    EXPECT_EQ(encoded, edited(full, {"fontWeight"}, JSONValue(700)));
}

// Builds from the inside out and fills just the left column, so the depth can be measured later by
// following columnsLeft.
JSONValue columnsNestedTo(int levels) {
    // levels = 1: a plain text block; each further level wraps it in a columns block.
    JSONValue current = block("textBlock");
    // Wraps levels − 1 times: for 3 levels it runs for level 2 and level 3, giving columns,
    // columns, text.
    for (int level = 2; level <= levels; ++level)
        current = edited(block("columnsBlock"), {"columnsLeft"}, JSONValue(JSONValue::Array{current}));
    return current;
}

TEST(LayoutTemplateCoding, ColumnsBlocksNestSixteenLevelsAndNoDeeper) {
    // Replaces the whole block list, so the nested block is the sole one in the template.
    auto withBlock = [](const JSONValue& b) {
        return edited(minimal(), {"blocks"}, JSONValue(JSONValue::Array{b})).serialize();
    };
    auto sixteen = decodeInvoiceLayoutConfig(withBlock(columnsNestedTo(kMaxBlockNestingDepth)));
    // The outermost block counts as level 1, and each step to the first left child adds one, so
    // sixteen levels take fifteen steps. The walk ends at the text block, which has no left
    // children. The pointer goes into `sixteen`, which must stay alive during the loop.
    int depth = 1;
    for (const BlockConfig* b = &sixteen.blocks[0]; b->columnsLeft && !b->columnsLeft->empty();
         b = &b->columnsLeft->front())
        ++depth;
    // Compares with a literal 16, so a change of kMaxBlockNestingDepth is noticed here as well as
    // in the two decodes below.
    EXPECT_EQ(depth, 16);
    EXPECT_THROW(decodeInvoiceLayoutConfig(withBlock(columnsNestedTo(17))), DecodingError);
    // Far beyond the limit the outcome is the same DecodingError as one level beyond it.
    EXPECT_THROW(decodeInvoiceLayoutConfig(withBlock(columnsNestedTo(200))), DecodingError);
    // The cap holds in zones too, and a failed decode leaves the next one unaffected.
    auto zone = edited(JSONValue::parse(R"({"height": 10})"), {"subBlocks"},
                       JSONValue(JSONValue::Array{columnsNestedTo(17)}));
    EXPECT_THROW(decodeInvoiceLayoutConfig(edited(minimal(), {"headerZone"}, zone).serialize()), DecodingError);
    // Sixteen levels use up the full allowance. If the failed decodes above had left even one
    // level counted, this one would throw.
    EXPECT_NO_THROW(decodeInvoiceLayoutConfig(withBlock(columnsNestedTo(16))));
}

// Covers absent text, empty text, JSON that breaks off, an object without the required keys, a
// string with a byte that isn't UTF-8, and a root that is an array. None of them may throw out of
// these two functions.
TEST(LayoutTemplateDecoding, EmptyOrUnreadableTextGivesNothingOrTheBuiltInTemplate) {
    for (std::optional<std::string> text : {std::optional<std::string>(), std::optional<std::string>(""),
                                            std::optional<std::string>("{"), std::optional<std::string>("{}"),
                                            std::optional<std::string>("\"\xFF\""), std::optional<std::string>("[1]")}) {
        EXPECT_FALSE(decodeLayoutConfig(text));
        EXPECT_EQ(layoutConfigOrDefault(text).preset, "classic");
    }
    // The counterpart: a decoder that returned nothing for any input would pass the loop above but
    // not this line.
    EXPECT_TRUE(decodeLayoutConfig(std::string(kMinimalTemplate)));
}

// Tests what decodeLayoutConfig does after the plain decoding: it prefers the PNG data address and
// fills in absent column lists.
TEST(LayoutTemplateDecoding, DecodedTemplatesPreferPngDataAddressesAndFindTheirLogo) {
    auto logo = edited(edited(block("logoBlock"), {"imageUrl"}, JSONValue("/api/uploads/logo.svg")),
                       {"imagePngDataUrl"}, JSONValue("data:image/png;base64,AAAA"));
    // Sets the right column and leaves the left one out, so one block tests both the nested logo
    // and the absent list.
    auto columns = edited(block("columnsBlock"), {"columnsRight"}, JSONValue(JSONValue::Array{logo}));
    auto text = edited(minimal(), {"blocks"}, JSONValue(JSONValue::Array{logo, columns})).serialize();
    auto layout = decodeLayoutConfig(text);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->blocks[0].imageUrl, "data:image/png;base64,AAAA");
    ASSERT_TRUE(layout->blocks[1].columnsLeft);  // absent list becomes empty
    EXPECT_TRUE(layout->blocks[1].columnsLeft->empty());
    // The replacement of the address must also reach logos inside a column.
    EXPECT_EQ(layout->blocks[1].columnsRight->at(0).imageUrl, "data:image/png;base64,AAAA");

    // Passes just the columns block, so the logo can be found only by looking inside its columns.
    EXPECT_TRUE(layoutHasOwnLogo({layout->blocks[1]}));
    auto empty = decodeJSON<BlockConfig>(edited(block("logoBlock"), {"imageUrl"}, JSONValue("")));
    auto image = decodeJSON<BlockConfig>(edited(block("imageBlock"), {"imageUrl"}, JSONValue("/a.png")));
    // Neither block counts: the logo block has no address to show, and the other block has an
    // address but isn't a logo block.
    EXPECT_FALSE(layoutHasOwnLogo({empty, image}));
    EXPECT_FALSE(layoutHasOwnLogo(defaultLayout().blocks));
}

}  // namespace
}  // namespace brevanto
