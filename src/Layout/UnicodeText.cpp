/*
 * Cleans, cuts and orders UTF-8 text with ICU's character data. Code points are decoded in place
 * with byte offsets kept, so collapseWhiteSpace and visualRuns can point back into the original
 * bytes. eachDirection feeds bidirectional classes to isRightToLeftParagraph and mayReorder, which
 * both stop at the first character that settles the question. visualRuns asks mayReorder first and
 * opens ICU's bidirectional engine only when the line's order could change. No state is kept
 * between calls.
 */
#include "Layout/UnicodeText.hpp"

#include <unicode/locid.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace brevanto {
// Own namespace for the link: the document reader has text helpers of the
// same names.
inline namespace layouttext {

// The four control characters are named because their Unicode category is control, not separator.
// Vertical tab (U+000B) and next line (U+0085) are therefore not white space here.
bool isPatternWhiteSpace(char32_t c) {
    if (c == U'\t' || c == U'\n' || c == U'\f' || c == U'\r') return true;
    auto type = u_charType(static_cast<UChar32>(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

std::string collapseWhiteSpace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pendingSpace = false;
    int32_t length = static_cast<int32_t>(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    for (int32_t i = 0; i < length;) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT gives a negative value for an ill-formed sequence; it counts as text, and its
        // bytes are copied unchanged.
        if (c >= 0 && isPatternWhiteSpace(static_cast<char32_t>(c))) {
            pendingSpace = true;
            continue;
        }
        // A space is written only once the next visible character arrives, so runs at either end
        // vanish: " a \t b " becomes "a b".
        if (pendingSpace && !out.empty()) out.push_back(' ');
        pendingSpace = false;
        out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return out;
}

std::string lowercased(std::string_view text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale keeps the result independent of the machine's language settings, such as the
    // Turkish dotless i.
    unicode.toLower(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

std::vector<std::string> splitAtLineFeeds(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The line feed itself is dropped, but a carriage return and line feed pair stays inside
        // its part: "a\r\nb\nc" gives "a\r\nb" and "c".
        if (text[i] != '\n' || (i > 0 && text[i - 1] == '\r')) continue;
        parts.emplace_back(text.substr(start, i - start));
        start = i + 1;
    }
    // Added even when empty, so there is at least one part and "a\n" gives "a" and "".
    parts.emplace_back(text.substr(start));
    return parts;
}

std::string_view trimSpacesAndTabs(std::string_view text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(" \t");
    // The view points into the caller's bytes and is valid only as long as they are.
    return text.substr(first, last - first + 1);
}

namespace {

// Calls `visit(direction)` with the bidirectional class of each code point of
// UTF-8 `text` until it returns false; ASCII is classed without ICU.
template <typename Visit>
void eachDirection(std::string_view text, Visit visit) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = bytes[i];
        if (c < 0x80) {
            ++i;
            const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            if (!visit(letter ? U_LEFT_TO_RIGHT : u_charDirection(c))) return;
            continue;
        }
        U8_NEXT(bytes, i, length, c);
        // An ill-formed sequence is passed on as neutral, so it never decides a direction.
        if (!visit(c < 0 ? U_OTHER_NEUTRAL : u_charDirection(c))) return;
    }
}

}  // namespace

bool isRightToLeftParagraph(std::string_view paragraph) {
    // The first character of class L, R or AL decides, as ICU's base direction does.
    bool rightToLeft = false;
    eachDirection(paragraph, [&](UCharDirection direction) {
        if (direction == U_LEFT_TO_RIGHT) return false;
        if (direction == U_RIGHT_TO_LEFT || direction == U_RIGHT_TO_LEFT_ARABIC) {
            rightToLeft = true;
            return false;
        }
        // Digits, spaces and punctuation decide nothing, so the search goes on past them.
        return true;
    });
    return rightToLeft;
}

bool mayReorder(std::string_view line) {
    bool found = false;
    eachDirection(line, [&](UCharDirection direction) {
        switch (direction) {
            case U_RIGHT_TO_LEFT:
            case U_RIGHT_TO_LEFT_ARABIC:
            case U_ARABIC_NUMBER:
            case U_LEFT_TO_RIGHT_EMBEDDING:
            case U_LEFT_TO_RIGHT_OVERRIDE:
            case U_RIGHT_TO_LEFT_EMBEDDING:
            case U_RIGHT_TO_LEFT_OVERRIDE:
            case U_POP_DIRECTIONAL_FORMAT:
            case U_LEFT_TO_RIGHT_ISOLATE:
            case U_RIGHT_TO_LEFT_ISOLATE:
            case U_FIRST_STRONG_ISOLATE:
            case U_POP_DIRECTIONAL_ISOLATE: found = true; return false;
            default: return true;
        }
    });
    return found;
}

std::vector<DirectionalRun> visualRuns(std::string_view line, bool rightToLeftParagraph) {
    if (line.empty()) return {};
    const std::vector<DirectionalRun> whole{{0, line.size(), false}};
    // Most lines: a left-to-right paragraph's line without a character that
    // could turn or embed anything is one stretch as it stands.
    if (!rightToLeftParagraph && !mayReorder(line)) return whole;
    icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(line.data(), static_cast<int32_t>(line.size())));
    // UTF-16 offsets back to byte offsets of the line.
    std::vector<std::size_t> byteAt(static_cast<std::size_t>(unicode.length()) + 1, line.size());
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(line.data());
        const auto length = static_cast<int32_t>(line.size());
        int32_t unit = 0;
        for (int32_t i = 0; i < length && unit < unicode.length();) {
            const int32_t start = i;
            UChar32 c;
            U8_NEXT(bytes, i, length, c);
            // A code point from U+10000 up takes two UTF-16 units, both mapped to its first byte.
            // For "a", a four-byte emoji and "b" the table is 0, 1, 1, 5, 6, the last entry being
            // the line's end.
            const int32_t units = (c >= 0x10000) ? 2 : 1;
            for (int32_t k = 0; k < units && unit < unicode.length(); ++k) byteAt[static_cast<std::size_t>(unit++)] = std::size_t(start);
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_openSized(unicode.length(), 0, &status);
    if (U_FAILURE(status) || !bidi) return whole;
    // The explicit level, 1 or 0, stops ICU from guessing a direction from this line alone. ICU
    // keeps a pointer to the text, so the string must outlive the bidi object.
    ubidi_setPara(bidi, unicode.getBuffer(), unicode.length(), rightToLeftParagraph ? 1 : 0, nullptr, &status);
    const int32_t count = U_SUCCESS(status) ? ubidi_countRuns(bidi, &status) : 0;
    std::vector<DirectionalRun> runs;
    for (int32_t r = 0; U_SUCCESS(status) && r < count; ++r) {
        int32_t start = 0, length = 0;
        const UBiDiDirection direction = ubidi_getVisualRun(bidi, r, &start, &length);
        // Runs come in drawing order, but start and length are offsets in reading order. A
        // right-to-left run thus still has begin before end, and its bytes are not reversed.
        const std::size_t begin = byteAt[static_cast<std::size_t>(start)];
        const std::size_t end = byteAt[static_cast<std::size_t>(start + length)];
        if (end > begin) runs.push_back({begin, end, direction == UBIDI_RTL});
    }
    // Closed before the status is checked, so both returns below release it.
    ubidi_close(bidi);
    if (U_FAILURE(status) || runs.empty()) return whole;
    return runs;
}

bool isDutchLocale(std::string_view locale) { return lowercased(locale).starts_with("nl"); }

}  // namespace layouttext
}  // namespace brevanto
