#pragma once
// Characters as a reader sees them (extended grapheme clusters, through ICU) in
// UTF-8 text: "é" written with a combining accent, an emoji sequence, or a
// carriage return followed by a line feed each count once. A byte that is not
// valid UTF-8 counts as one character of its own.
#include <cstddef>
#include <string_view>

namespace brevanto {

// The number of user-perceived characters.
std::size_t graphemeCount(std::string_view text);

// The first `count` user-perceived characters (the whole text when shorter);
// never cuts inside a character.
std::string_view graphemePrefix(std::string_view text, std::size_t count);

}  // namespace brevanto
