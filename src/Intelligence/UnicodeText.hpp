#pragma once
// Unicode-aware text helpers on UTF-8 strings: trimming and upper-casing (counting
// and cutting by user-perceived characters is Support/Graphemes). Bytes that are
// not valid UTF-8 are never trimmed.
#include <cstddef>
#include <string>
#include <string_view>

#include "Support/Graphemes.hpp"

namespace brevanto {

// Without space separators (Unicode Zs) and tabs at either end; line breaks stay.
std::string_view trimmingSpaces(std::string_view text);

// Without white space and line breaks at either end: tab, U+000A to U+000D,
// U+0085 and the separators Zs, Zl and Zp.
std::string_view trimmingWhitespaceAndNewlines(std::string_view text);

// Upper-cased with the full Unicode case mapping of the root locale.
std::string uppercased(std::string_view text);

}  // namespace brevanto
