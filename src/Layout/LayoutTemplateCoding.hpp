#pragma once
// Strict JSON decoding and key-dropping encoding of layout templates.
//
// Keys as written, case-sensitive; a required key that is missing, null or of
// the wrong JSON type fails the whole template with a DecodingError naming the
// key path; optional keys that are missing or null stay unset; unknown keys are
// dropped; encoding writes optional keys only when set. FontWeight alone reads
// leniently. Columns blocks may nest kMaxBlockNestingDepth levels deep.
#include <string_view>

#include "Layout/InvoiceLayoutConfig.hpp"
#include "Sync/JSONCoding.hpp"

namespace brevanto {

// A JSON number as it stands; "bold" 700; any other string, and any other
// non-null value, 400. Written as a number.
template <>
struct JSONCoder<FontWeight> {
    static constexpr CodingValueKind valueKind = CodingValueKind::number;
    static FontWeight decode(const JSONValue& value, CodingPath& path);
    static JSONValue encode(const FontWeight& weight) { return JSONValue(weight.value); }
};

// Throws DecodingError (decodeJSON<InvoiceLayoutConfig> reads a JSONValue).
InvoiceLayoutConfig decodeInvoiceLayoutConfig(std::string_view jsonText);
JSONValue encodeInvoiceLayoutConfig(const InvoiceLayoutConfig& config);

}  // namespace brevanto
