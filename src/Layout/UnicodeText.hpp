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

// The direction of a paragraph by the Unicode bidirectional algorithm's rule:
// its first strongly directional character; left to right when it has none.
bool isRightToLeftParagraph(std::string_view paragraph);

// True when the line holds a character by which the bidirectional algorithm
// could order a left-to-right paragraph's line otherwise than it stands: a
// right-to-left letter, an Arabic digit, or an embedding, override or isolate.
bool mayReorder(std::string_view line);

// One stretch of a line in one direction, as byte offsets into the line.
struct DirectionalRun {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool rightToLeft = false;
};

// The stretches of one line in the order they are drawn from left to right,
// ordered by the Unicode bidirectional algorithm with the given paragraph
// direction (the line on its own, as a wrapped line is ordered). Empty for an
// empty line; one left-to-right stretch when ICU cannot order it.
std::vector<DirectionalRun> visualRuns(std::string_view line, bool rightToLeftParagraph);

// True when the locale text, lower-cased, begins with "nl".
bool isDutchLocale(std::string_view locale);

}  // namespace layouttext
}  // namespace brevanto
