#pragma once
// The one trim of typed text: removes, at both ends of UTF-8 text, the
// Unicode space separators (general category Zs: the ordinary space, the
// no-break space, the en and em spaces, the ideographic space, ...) and the
// tab. Line breaks (line feed, carriage return, U+2028, U+2029) are no space
// here and stay. Bytes that are not valid UTF-8 are kept as they are.
#include <string>
#include <string_view>

namespace brevanto {

// Whether the code point is a space separator (Zs) or the tab.
bool isTrimmedSpace(char32_t codePoint);

std::string_view trimmedSpaces(std::string_view text);

inline std::string trimSpaces(std::string_view text) { return std::string(trimmedSpaces(text)); }

// Nothing is left after trimming.
inline bool isBlank(std::string_view text) { return trimmedSpaces(text).empty(); }

}  // namespace brevanto
