/*
 * Trims UTF-8 text at both ends by decoding one code point at a time and testing it with
 * isTrimmedSpace. The result is a view into the caller's text, so nothing is copied and that text
 * must outlive it. A sequence that cannot be decoded stops the trim at that end.
 */
#include "Domain/TextTrim.hpp"

#include <cstddef>
#include <optional>

namespace brevanto {

bool isTrimmedSpace(char32_t c) {
    return c == U'\t' || c == U' ' || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

namespace {

struct Decoded {
    char32_t codePoint;
    std::size_t length;
};

// The code point that starts at `at`; nothing for a byte that starts no valid sequence.
std::optional<Decoded> decodeAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return Decoded{lead, 1};
    std::size_t length = 0;
    char32_t value = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        return std::nullopt;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (at + length > text.size()) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
        // Each continuation byte adds six bits: E2 80 83 gives 2, then 0x80, then 0x2003, the em
        // space.
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    return Decoded{value, length};
}

}  // namespace

std::string_view trimmedSpaces(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        const auto decoded = decodeAt(text, start);
        if (!decoded || !isTrimmedSpace(decoded->codePoint)) break;
        start += decoded->length;
    }
    std::size_t end = text.size();
    while (end > start) {
        // Step back to the start of the last sequence (at most four bytes).
        std::size_t lead = end - 1;
        while (lead > start && end - lead < 4 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
        const auto decoded = decodeAt(text, lead);
        // The sequence must end exactly at `end`: after "x", an em space and a stray continuation
        // byte, it ends one byte short and nothing is cut.
        if (!decoded || lead + decoded->length != end || !isTrimmedSpace(decoded->codePoint)) break;
        end = lead;
    }
    return text.substr(start, end - start);
}

}  // namespace brevanto
