#include "Support/Graphemes.hpp"

#include <unicode/brkiter.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <memory>

namespace brevanto {
namespace {

// One character iterator per thread: making one loads ICU's rules, which costs
// more than segmenting a line of text.
icu::BreakIterator* characterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    return iterator.get();
}

// Calls `boundary(end)` for each character's end offset in bytes until it returns false.
// Without ICU's rules (its data missing) every code point counts as a character.
template <typename Boundary>
void eachCharacterEnd(std::string_view text, Boundary boundary) {
    const auto length = static_cast<std::int32_t>(text.size());
    UErrorCode status = U_ZERO_ERROR;
    UText local = UTEXT_INITIALIZER;
    UText* utext = utext_openUTF8(&local, text.data(), length, &status);
    // The iterator keeps a shallow copy of the text, which the next call replaces before use.
    icu::BreakIterator* iterator = characterIterator();
    if (iterator && U_SUCCESS(status)) iterator->setText(utext, status);
    if (iterator && U_SUCCESS(status)) {
        iterator->first();
        for (std::int32_t end = iterator->next(); end != icu::BreakIterator::DONE; end = iterator->next())
            if (!boundary(end)) break;
    } else {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        for (std::int32_t i = 0; i < length;) {
            UChar32 c;
            U8_NEXT(bytes, i, length, c);
            if (!boundary(i)) break;
        }
    }
    utext_close(utext);
}

}  // namespace

std::size_t graphemeCount(std::string_view text) {
    if (text.empty()) return 0;
    std::size_t count = 0;
    eachCharacterEnd(text, [&](std::int32_t) {
        ++count;
        return true;
    });
    return count;
}

std::string_view graphemePrefix(std::string_view text, std::size_t count) {
    if (count == 0) return text.substr(0, 0);
    if (text.size() <= count) return text;  // never more characters than bytes
    std::size_t taken = 0, end = 0;
    eachCharacterEnd(text, [&](std::int32_t boundary) {
        end = static_cast<std::size_t>(boundary);
        return ++taken < count;
    });
    return text.substr(0, end);
}

std::vector<std::size_t> graphemeEnds(std::string_view text) {
    std::vector<std::size_t> ends;
    if (text.empty()) return ends;
    eachCharacterEnd(text, [&](std::int32_t boundary) {
        ends.push_back(static_cast<std::size_t>(boundary));
        return true;
    });
    return ends;
}

}  // namespace brevanto
