#pragma once
// The Unicode rules the layout engine counts and cuts text by (through ICU):
// characters as the reader sees them (grapheme clusters), the white-space class
// of the regular expression "\s" ([\t\n\f\r\p{Z}]), case mapping. Texts are UTF-8.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Support/Graphemes.hpp"

namespace brevanto {
// Own namespace for the link: the document reader has text helpers of the
// same names.
inline namespace layouttext {

// True for a code point of "\s": tab, line feed, form feed, carriage return and
// every Unicode separator (the no-break space included).
bool isPatternWhiteSpace(char32_t c);

// Every run of "\s" becomes one space; spaces at both ends are removed.
std::string collapseWhiteSpace(std::string_view text);

// Lower case by the root locale's rules.
std::string lowercased(std::string_view text);

// Cuts at every line feed that is not the second half of a carriage return and
// line feed pair (that pair is one character and no cut). Empty parts stay.
std::vector<std::string> splitAtLineFeeds(std::string_view text);

// Without the spaces and tabs at both ends.
std::string_view trimSpacesAndTabs(std::string_view text);

// True when the locale text, lower-cased, begins with "nl".
bool isDutchLocale(std::string_view locale);

}  // namespace layouttext
}  // namespace brevanto
