#pragma once
// Unicode-aware text helpers on UTF-8 strings: counting and cutting by
// user-perceived characters (extended grapheme clusters), trimming and
// upper-casing. Bytes that are not valid UTF-8 each count as one character and
// are never trimmed.
#include <cstddef>
#include <string>
#include <string_view>

namespace brevanto {

// The number of user-perceived characters.
std::size_t graphemeCount(std::string_view text);

// The first `count` user-perceived characters (the whole text when shorter);
// never cuts inside a character.
std::string_view graphemePrefix(std::string_view text, std::size_t count);

// Without space separators (Unicode Zs) and tabs at either end; line breaks stay.
std::string_view trimmingSpaces(std::string_view text);

// Without white space and line breaks at either end: tab, U+000A to U+000D,
// U+0085 and the separators Zs, Zl and Zp.
std::string_view trimmingWhitespaceAndNewlines(std::string_view text);

// Upper-cased with the full Unicode case mapping of the root locale.
std::string uppercased(std::string_view text);

}  // namespace brevanto
