/*
 * Trims and upper-cases UTF-8 text with ICU. Both trimmers share one template that steps inward
 * from each end, code point by code point, until its predicate refuses one. They return a view
 * into the caller's bytes, which must outlive it; upper-casing returns a new string.
 */
#include "Intelligence/UnicodeText.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace brevanto {
namespace {

bool isSpace(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

bool isWhitespaceOrNewline(UChar32 c) {
    // These are control characters in Unicode's categories, so the separator test below would miss
    // them.
    if (c == '\t' || (c >= 0x0A && c <= 0x0D) || c == 0x85) return true;
    const auto type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

template <typename Predicate>
std::string_view trimming(std::string_view text, Predicate trimmed) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        // ICU yields a negative value for malformed bytes, which ends the trimming; start has not
        // moved yet, so they are kept.
        if (c < 0 || !trimmed(c)) break;
        start = next;
    }
    std::int32_t end = length;
    // Stopping at start keeps the length from going negative: text trimmed away entirely gives an
    // empty view.
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !trimmed(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

}  // namespace

std::string_view trimmingSpaces(std::string_view text) { return trimming(text, isSpace); }

std::string_view trimmingWhitespaceAndNewlines(std::string_view text) {
    return trimming(text, isWhitespaceOrNewline);
}

std::string uppercased(std::string_view text) {
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    // The root locale keeps the result independent of the system's language; the text may grow, as
    // ß becomes SS.
    unicode.toUpper(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

}  // namespace brevanto
