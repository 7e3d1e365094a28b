#include "Intelligence/UnicodeText.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace brevanto {
namespace {

// Walks the grapheme boundaries of a UTF-8 text; boundaries are byte offsets.
class GraphemeBoundaries {
public:
    explicit GraphemeBoundaries(std::string_view text) {
        UErrorCode status = U_ZERO_ERROR;
        text_ = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
        iterator_.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_SUCCESS(status)) iterator_->setText(text_, status);
        if (U_FAILURE(status)) {
            utext_close(text_);
            throw std::runtime_error(std::string("grapheme segmentation unavailable: ") + u_errorName(status));
        }
    }
    ~GraphemeBoundaries() { utext_close(text_); }
    GraphemeBoundaries(const GraphemeBoundaries&) = delete;
    GraphemeBoundaries& operator=(const GraphemeBoundaries&) = delete;

    // The next boundary after the current one, or -1 at the end.
    std::int32_t next() { return iterator_->next(); }

private:
    UText* text_ = nullptr;
    std::unique_ptr<icu::BreakIterator> iterator_;
};

bool isSpace(UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; }

bool isWhitespaceOrNewline(UChar32 c) {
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
        if (c < 0 || !trimmed(c)) break;
        start = next;
    }
    std::int32_t end = length;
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

std::size_t graphemeCount(std::string_view text) {
    if (text.empty()) return 0;
    GraphemeBoundaries boundaries(text);
    std::size_t count = 0;
    while (boundaries.next() != icu::BreakIterator::DONE) ++count;
    return count;
}

std::string_view graphemePrefix(std::string_view text, std::size_t count) {
    if (count == 0) return text.substr(0, 0);
    if (text.size() <= count) return text;  // never more characters than bytes
    GraphemeBoundaries boundaries(text);
    std::int32_t end = 0;
    for (std::size_t taken = 0; taken < count; ++taken) {
        const auto boundary = boundaries.next();
        if (boundary == icu::BreakIterator::DONE) return text;
        end = boundary;
    }
    return text.substr(0, static_cast<std::size_t>(end));
}

std::string_view trimmingSpaces(std::string_view text) { return trimming(text, isSpace); }

std::string_view trimmingWhitespaceAndNewlines(std::string_view text) {
    return trimming(text, isWhitespaceOrNewline);
}

std::string uppercased(std::string_view text) {
    auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    unicode.toUpper(icu::Locale::getRoot());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

}  // namespace brevanto
