/*
 * Maps the layout template records to and from JSON. Each record has one table that names its keys
 * and says which are required, and the same table serves decoding and encoding, so a member
 * missing from it is neither read nor written. Most entries come from the general field helpers;
 * string-keyed maps and the block lists of columns have their own here. Decoding runs from the
 * root table down through the nested records, while a counter per thread keeps track of how deep
 * the columns blocks are nested.
 */
#include "Layout/LayoutTemplateCoding.hpp"

#include <map>
#include <string>

namespace brevanto {

// Reports no failure, so the path is unused. The word must match exactly: "bold" gives 700, while
// "Bold" and "700" as strings give 400. A number is not clamped or rounded, so 550 stays 550.
FontWeight JSONCoder<FontWeight>::decode(const JSONValue& value, CodingPath&) {
    if (auto number = value.numberValue()) return FontWeight{*number};
    if (const auto* text = value.stringValue()) return FontWeight{*text == "bold" ? 700.0 : 400.0};
    return FontWeight{400};
}

namespace {

// Shared by both map fields below, which deal with missing and null values themselves. An empty
// object gives an empty map; a value that is no object fails.
template <typename V>
std::map<std::string, V> decodeStringMap(const JSONValue& value, CodingPath& path) {
    const auto* members = value.objectValue();
    // failType must not return, since `members` is dereferenced right after.
    if (members == nullptr) path.failType("object", value);
    std::map<std::string, V> out;
    for (const auto& [key, element] : *members) {
        // The step lives for one pass of the loop, so it covers the decoding of just this element
        // and its key does not linger for the next.
        CodingPathStep step(path, std::string_view(key));
        out.emplace(key, JSONCoder<V>::decode(element, path));
    }
    return out;
}

// The counterpart of decodeStringMap: each value goes through the coder of its own type, and an
// empty map becomes an empty object rather than being left out.
template <typename V>
JSONValue encodeStringMap(const std::map<std::string, V>& map) {
    JSONValue::Object out;
    for (const auto& [key, element] : map) out.emplace(key, JSONCoder<V>::encode(element));
    return JSONValue(std::move(out));
}

// A JSON object of one value type, held as std::map (required: never absent).
template <auto Member, typename V>
auto requiredMap(std::string_view key) {
    using R = typename coding_detail::MemberPointer<decltype(Member)>::Class;
    // The member pointer is a template argument, not a parameter, so the two lambdas need no
    // capture to reach the member.
    return CodingField<R>{key, FieldPresence::required, CodingValueKind::object,
                          [](R& record, const JSONValue* value, CodingPath& path) {
                              // A null pointer means the key is missing, a JSON null that it is
                              // there without a value. Both fail, with different errors, and the
                              // pointer has to be tested before isNull is called on it.
                              if (value == nullptr) coding_detail::failMissingKey(path);
                              if (value->isNull()) coding_detail::failNullValue(path, "object");
                              record.*Member = decodeStringMap<V>(*value, path);
                          },
                          [](const R& record, std::string_view k, JSONValue::Object& out) {
                              // Written unconditionally, even for an empty map; leaving the key
                              // out would make the output fail its own decoding.
                              out.insert_or_assign(std::string(k), encodeStringMap(record.*Member));
                          }};
}

template <auto Member, typename V>
auto optionalMap(std::string_view key) {
    using R = typename coding_detail::MemberPointer<decltype(Member)>::Class;
    return CodingField<R>{key, FieldPresence::optional, CodingValueKind::object,
                          [](R& record, const JSONValue* value, CodingPath& path) {
                              // Missing and null are treated alike, so a null does not survive a
                              // round trip: it decodes to an unset member, and encoding then
                              // leaves the key out.
                              if (value == nullptr || value->isNull()) {
                                  // Assigned explicitly, so a record that already held a map does
                                  // not keep it.
                                  record.*Member = std::nullopt;
                              } else {
                                  record.*Member = decodeStringMap<V>(*value, path);
                              }
                          },
                          [](const R& record, std::string_view k, JSONValue::Object& out) {
                              // Tests whether the optional is set, not whether the map has
                              // entries: an empty map is still written, as an empty object.
                              if (const auto& member = record.*Member)
                                  out.insert_or_assign(std::string(k), encodeStringMap(*member));
                          }};
}

// Columns blocks nest: every block list inside a block counts one level, and a
// block deeper than kMaxBlockNestingDepth fails the decode before the stack can
// run out (templates come from the server).
thread_local int enclosingColumnLists = 0;

// Used for both column lists of a block. It differs from an ordinary optional list by the depth
// check, which needs the count before the recursion into the list starts.
template <auto Member>
CodingField<BlockConfig> nestedBlocks(std::string_view key) {
    return CodingField<BlockConfig>{
        key, FieldPresence::optional, CodingValueKind::array,
        [](BlockConfig& record, const JSONValue* value, CodingPath& path) {
            // Handled before the depth check, so a block at the deepest level may leave its
            // columns out or set them to null. Even an empty list there fails, because the check
            // does not look at the contents.
            if (value == nullptr || value->isNull()) {
                record.*Member = std::nullopt;
                return;
            }
            // The blocks of this list sit at level enclosingColumnLists + 2.
            if (enclosingColumnLists + 2 > kMaxBlockNestingDepth)
                path.fail(DecodingError::Kind::dataCorrupted,
                          "columns blocks nested deeper than " + std::to_string(kMaxBlockNestingDepth) + " levels");
            // The destructor takes the count back on every way out of this scope, also when an
            // exception passes through. Without that, one failed template would leave less depth
            // for the next one on the same thread. It also lets the left and right lists of a
            // block start from the same count.
            struct Level {
                Level() { ++enclosingColumnLists; }
                ~Level() { --enclosingColumnLists; }
            } level;
            // Decoding the list reads each block through BlockConfig::codingFields and so comes
            // back to this function for deeper columns. With 14 lists open the blocks are at level
            // 16 and pass; with 15 they would be at level 17 and fail.
            record.*Member = JSONCoder<std::vector<BlockConfig>>::decode(*value, path);
        },
        [](const BlockConfig& record, std::string_view k, JSONValue::Object& out) {
            // Encoding has no depth check: a config built in code with deeper columns is written
            // out, but the result cannot be decoded again.
            if (const auto& member = record.*Member)
                out.insert_or_assign(std::string(k), JSONCoder<std::vector<BlockConfig>>::encode(*member));
        }};
}

}  // namespace

using namespace field;

// The table is a local static: it is built on the first call, once even when threads race for it,
// and the reference stays valid until program exit. The other tables below work the same way.
// Margins are required even when 0, while the page's own width and height may be missing.
const CodingFields<PageConfig>& PageConfig::codingFields() {
    static const CodingFields<PageConfig> fields{
        required<&PageConfig::pageSize>("pageSize"),
        optional<&PageConfig::width>("width"),
        optional<&PageConfig::height>("height"),
        required<&PageConfig::orientation>("orientation"),
        required<&PageConfig::marginTop>("marginTop"),
        required<&PageConfig::marginRight>("marginRight"),
        required<&PageConfig::marginBottom>("marginBottom"),
        required<&PageConfig::marginLeft>("marginLeft"),
        required<&PageConfig::contentWidthMode>("contentWidthMode"),
    };
    return fields;
}

// The two weights use the lenient FontWeight coder above, so "bold" and 700 mean the same here.
// Sizes and line heights have no such leeway about being present; the zeros in the struct do not
// stand in for a missing key.
const CodingFields<TypographyConfig>& TypographyConfig::codingFields() {
    using T = TypographyConfig;
    static const CodingFields<T> fields{
        required<&T::headingFontFamily>("headingFontFamily"),
        required<&T::bodyFontFamily>("bodyFontFamily"),
        optional<&T::amountFontFamily>("amountFontFamily"),
        required<&T::headingFontSize>("headingFontSize"),
        required<&T::bodyFontSize>("bodyFontSize"),
        required<&T::metaFontSize>("metaFontSize"),
        required<&T::tableFontSize>("tableFontSize"),
        required<&T::smallPrintFontSize>("smallPrintFontSize"),
        required<&T::lineHeightHeading>("lineHeightHeading"),
        required<&T::lineHeightBody>("lineHeightBody"),
        required<&T::lineHeightTable>("lineHeightTable"),
        optional<&T::letterSpacingHeading>("letterSpacingHeading"),
        optional<&T::letterSpacingBody>("letterSpacingBody"),
        optional<&T::headingFontWeight>("headingFontWeight"),
        optional<&T::headingFontStyle>("headingFontStyle"),
        optional<&T::bodyFontWeight>("bodyFontWeight"),
        optional<&T::bodyFontStyle>("bodyFontStyle"),
    };
    return fields;
}

// All of these are required, so a template without a gap has to say 0; leaving out one key fails
// the whole template.
const CodingFields<SpacingConfig>& SpacingConfig::codingFields() {
    using T = SpacingConfig;
    static const CodingFields<T> fields{
        required<&T::blockGap>("blockGap"),
        required<&T::sectionGap>("sectionGap"),
        required<&T::rowGap>("rowGap"),
        required<&T::tableRowPaddingY>("tableRowPaddingY"),
        required<&T::tableRowPaddingX>("tableRowPaddingX"),
        required<&T::headerBottomGap>("headerBottomGap"),
        required<&T::footerTopGap>("footerTopGap"),
        required<&T::totalsTopGap>("totalsTopGap"),
    };
    return fields;
}

// tableHeaderBackground is also a key of TableConfig. The two sit in different JSON objects and
// fill different members, and decoding does not copy one to the other.
const CodingFields<ColorConfig>& ColorConfig::codingFields() {
    using T = ColorConfig;
    static const CodingFields<T> fields{
        required<&T::textColor>("textColor"),
        required<&T::mutedTextColor>("mutedTextColor"),
        required<&T::accentColor>("accentColor"),
        required<&T::borderColor>("borderColor"),
        required<&T::dividerWeight>("dividerWeight"),
        optional<&T::tableHeaderBackground>("tableHeaderBackground"),
    };
    return fields;
}

// The size limits and the margin are required even when `visible` is false.
const CodingFields<LogoConfig>& LogoConfig::codingFields() {
    using T = LogoConfig;
    static const CodingFields<T> fields{
        required<&T::visible>("visible"),
        required<&T::position>("position"),
        required<&T::maxWidth>("maxWidth"),
        required<&T::maxHeight>("maxHeight"),
        required<&T::marginBottom>("marginBottom"),
    };
    return fields;
}

// The record as a whole is optional in the root, but once it is given all its keys must be there:
// an object with just "enabled" fails.
const CodingFields<FooterPageNumbering>& FooterPageNumbering::codingFields() {
    using T = FooterPageNumbering;
    static const CodingFields<T> fields{
        required<&T::enabled>("enabled"),
        required<&T::format>("format"),
        required<&T::position>("position"),
    };
    return fields;
}

// The table describes a type that contains itself. This works because nestedBlocks only stores
// functions here and the recursion starts when a block is decoded; calling codingFields again
// while this static is being built would be undefined behaviour. The two column lists must stay
// with nestedBlocks, since the general optional field would skip the depth check.
const CodingFields<BlockConfig>& BlockConfig::codingFields() {
    using T = BlockConfig;
    static const CodingFields<T> fields{
        required<&T::type>("type"),
        optional<&T::id>("id"),
        required<&T::visible>("visible"),
        required<&T::order>("order"),
        required<&T::alignment>("alignment"),
        required<&T::spacingBefore>("spacingBefore"),
        required<&T::spacingAfter>("spacingAfter"),
        optional<&T::fontFamily>("fontFamily"),
        optional<&T::fontSize>("fontSize"),
        optional<&T::fontWeight>("fontWeight"),
        optional<&T::fontStyle>("fontStyle"),
        optional<&T::textDecoration>("textDecoration"),
        optional<&T::textAlign>("textAlign"),
        optional<&T::letterSpacing>("letterSpacing"),
        optional<&T::lineHeight>("lineHeight"),
        optional<&T::color>("color"),
        optional<&T::backgroundColor>("backgroundColor"),
        optional<&T::paddingTop>("paddingTop"),
        optional<&T::paddingRight>("paddingRight"),
        optional<&T::paddingBottom>("paddingBottom"),
        optional<&T::paddingLeft>("paddingLeft"),
        optional<&T::marginTop>("marginTop"),
        optional<&T::marginBottom>("marginBottom"),
        optional<&T::keepTogether>("keepTogether"),
        optional<&T::locked>("locked"),
        optional<&T::variant>("variant"),
        optional<&T::column>("column"),
        optional<&T::pageVisibility>("pageVisibility"),
        optional<&T::asFooter>("asFooter"),
        optional<&T::name>("name"),
        optional<&T::imageUrl>("imageUrl"),
        optional<&T::imagePngDataUrl>("imagePngDataUrl"),
        optional<&T::imagePosition>("imagePosition"),
        optional<&T::imageMaxWidth>("imageMaxWidth"),
        optional<&T::imageMaxHeight>("imageMaxHeight"),
        optional<&T::imageNaturalWidth>("imageNaturalWidth"),
        optional<&T::imageNaturalHeight>("imageNaturalHeight"),
        nestedBlocks<&T::columnsLeft>("columnsLeft"),
        nestedBlocks<&T::columnsRight>("columnsRight"),
        optional<&T::columnsRatio>("columnsRatio"),
        optional<&T::columnsGutter>("columnsGutter"),
        optional<&T::sectionFilter>("sectionFilter"),
        optional<&T::showSectionHeader>("showSectionHeader"),
        optional<&T::sectionLabel>("sectionLabel"),
        optionalMap<&T::visibleFields, bool>("visibleFields"),
        optional<&T::content>("content"),
        optional<&T::verticalAlign>("verticalAlign"),
    };
    return fields;
}

// Serves all four zone keys of the root. subBlocks needs no nestedBlocks: a zone does not sit
// inside a column, so its blocks start at level 1 like those of the body, and their own columns
// are counted from there.
const CodingFields<ZonePanelConfig>& ZonePanelConfig::codingFields() {
    using T = ZonePanelConfig;
    static const CodingFields<T> fields{
        required<&T::height>("height"),
        optional<&T::backgroundColor>("backgroundColor"),
        optional<&T::subBlocks>("subBlocks"),
    };
    return fields;
}

// columnWidths must be present but may be an empty object, whereas columnAlignments may be
// missing. zebraRows and zebra are separate keys read into separate members; decoding neither
// compares nor merges them, so a reader sees both.
const CodingFields<TableConfig>& TableConfig::codingFields() {
    using T = TableConfig;
    static const CodingFields<T> fields{
        required<&T::showUnitColumn>("showUnitColumn"),
        required<&T::showHoursColumn>("showHoursColumn"),
        required<&T::showQuantityColumn>("showQuantityColumn"),
        required<&T::showRateColumn>("showRateColumn"),
        required<&T::showVatColumn>("showVatColumn"),
        required<&T::showDiscountColumn>("showDiscountColumn"),
        required<&T::showLineTotalColumn>("showLineTotalColumn"),
        required<&T::allowWrappedDescriptions>("allowWrappedDescriptions"),
        optional<&T::maxDescriptionLines>("maxDescriptionLines"),
        requiredMap<&T::columnWidths, double>("columnWidths"),
        optionalMap<&T::columnAlignments, std::string>("columnAlignments"),
        required<&T::headerStyle>("headerStyle"),
        required<&T::zebraRows>("zebraRows"),
        required<&T::tableBorderStyle>("tableBorderStyle"),
        optional<&T::tableHeaderBackground>("tableHeaderBackground"),
        optional<&T::headerBackgroundColor>("headerBackgroundColor"),
        optional<&T::zebra>("zebra"),
        optional<&T::cellPadding>("cellPadding"),
        optional<&T::cellPaddingTop>("cellPaddingTop"),
        optional<&T::cellPaddingBottom>("cellPaddingBottom"),
        optional<&T::rowSeparator>("rowSeparator"),
        optional<&T::rowSeparatorColor>("rowSeparatorColor"),
        optional<&T::rowSeparatorWeight>("rowSeparatorWeight"),
        optional<&T::headerBorderBottom>("headerBorderBottom"),
        optional<&T::headerBorderColor>("headerBorderColor"),
        optional<&T::headerBorderWeight>("headerBorderWeight"),
        optional<&T::headerFontFamily>("headerFontFamily"),
        optional<&T::headerFontSize>("headerFontSize"),
        optional<&T::headerFontWeight>("headerFontWeight"),
        optional<&T::headerFontStyle>("headerFontStyle"),
        optional<&T::headerTextColor>("headerTextColor"),
        optional<&T::rowsPerPage>("rowsPerPage"),
    };
    return fields;
}

// The flags for continuation zones and the zones themselves are independent keys:
// headerContinuationEnabled may be true with no headerContinuation, and decoding accepts it.
// Readers have to check both.
const CodingFields<InvoiceLayoutConfig>& InvoiceLayoutConfig::codingFields() {
    using T = InvoiceLayoutConfig;
    static const CodingFields<T> fields{
        optional<&T::preset>("preset"),
        required<&T::page>("page"),
        required<&T::typography>("typography"),
        required<&T::spacing>("spacing"),
        required<&T::colors>("colors"),
        required<&T::logo>("logo"),
        required<&T::blocks>("blocks"),
        required<&T::table>("table"),
        optional<&T::twoColumnEnabled>("twoColumnEnabled"),
        optional<&T::columnRatio>("columnRatio"),
        optional<&T::columnGutter>("columnGutter"),
        optional<&T::footerPageNumbering>("footerPageNumbering"),
        optional<&T::continuationHeaderBlocks>("continuationHeaderBlocks"),
        optional<&T::pageBackgroundColor>("pageBackgroundColor"),
        optional<&T::orgPalette>("orgPalette"),
        optional<&T::headerZone>("headerZone"),
        optional<&T::footerZone>("footerZone"),
        optional<&T::headerContinuationEnabled>("headerContinuationEnabled"),
        optional<&T::headerContinuation>("headerContinuation"),
        optional<&T::footerContinuationEnabled>("footerContinuationEnabled"),
        optional<&T::footerContinuation>("footerContinuation"),
    };
    return fields;
}

// Parses the text first and then decodes the value. Neither failure is caught here, so the caller
// gets a complete config or the error, not a partly filled record.
InvoiceLayoutConfig decodeInvoiceLayoutConfig(std::string_view jsonText) {
    return decodeJSON<InvoiceLayoutConfig>(JSONValue::parse(jsonText));
}

// Gives a JSON value rather than text, so turning it into a string is left to the caller.
JSONValue encodeInvoiceLayoutConfig(const InvoiceLayoutConfig& config) { return encodeJSON(config); }

}  // namespace brevanto
