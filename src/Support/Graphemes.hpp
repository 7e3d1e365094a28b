#pragma once
// Characters as a reader sees them (extended grapheme clusters, through ICU) in
// UTF-8 text: "é" written with a combining accent, an emoji sequence, or a
// carriage return followed by a line feed each count once. A byte that is not
// valid UTF-8 counts as one character of its own.
#include <cstddef>
#include <string_view>
#include <vector>

namespace brevanto {

// The number of user-perceived characters.
std::size_t graphemeCount(std::string_view text);

// The first `count` user-perceived characters (the whole text when shorter);
// never cuts inside a character.
std::string_view graphemePrefix(std::string_view text, std::size_t count);

// The byte offset at which each user-perceived character ends, in order (the
// last one is the text's size); empty for an empty text. One pass over the text.
std::vector<std::size_t> graphemeEnds(std::string_view text);

}  // namespace brevanto
