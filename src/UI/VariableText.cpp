/*
 * Cuts a text into plain stretches and known placeholders in one scan from left to right. A
 * placeholder is recognised by its shape first and looked up by its key second, and UTF-8 and
 * UTF-16 go through the same template. The resulting runs point into the lookup, which therefore
 * has to outlive them.
 */
#include "UI/VariableText.hpp"

namespace brevanto::ui {
namespace {

template <typename Char>
bool isKeyUnit(Char c) {
    return (c >= Char('a') && c <= Char('z')) || (c >= Char('A') && c <= Char('Z')) ||
           (c >= Char('0') && c <= Char('9')) || c == Char('_');
}

// The length of the placeholder that starts at `at`, or 0. After "{{" the key
// can only run up to the first unit that is not a key unit, so there is at most
// one match from each position.
template <typename Char>
std::size_t placeholderAt(std::basic_string_view<Char> text, std::size_t at) {
    // at is below text.size(), so the subtraction cannot wrap. Five units is the shortest
    // placeholder, as in "{{a}}".
    if (text.size() - at < 5 || text[at] != Char('{') || text[at + 1] != Char('{')) return 0;
    std::size_t end = at + 2;
    while (end < text.size() && isKeyUnit(text[end])) ++end;
    if (end == at + 2 || text.size() - end < 2 || text[end] != Char('}') || text[end + 1] != Char('}')) return 0;
    return end + 2 - at;
}

template <typename Char>
std::vector<VariableTextRun> split(std::basic_string_view<Char> text, const VariableLookup& lookup) {
    // In "Hi {{x}}{{iban}}" with just iban offered, the scan steps over "{{x}}" but leaves cursor
    // at 0. At 8 it finds iban and adds the text run {0, 8} and the chip {8, 8}. cursor is then
    // 16, the end, and the empty rest adds no run.
    std::vector<VariableTextRun> runs;
    auto appendText = [&runs](std::size_t offset, std::size_t length) {
        if (length == 0) return;
        if (!runs.empty() && !runs.back().definition && runs.back().offset + runs.back().length == offset)
            runs.back().length += length;
        else
            runs.push_back({offset, length, nullptr});
    };
    std::size_t cursor = 0;
    std::size_t at = 0;
    std::string key;
    while (at < text.size()) {
        std::size_t length = placeholderAt(text, at);
        if (length == 0) {
            ++at;
            continue;
        }
        // The length includes the four braces.
        key.assign(length - 4, '\0');
        for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<char>(text[at + 2 + i]);  // ASCII
        if (const VariableDefinition* definition = lookup.find(key)) {
            appendText(cursor, at - cursor);
            runs.push_back({at, length, definition});
            cursor = at + length;
        }
        at += length;
    }
    appendText(cursor, text.size() - cursor);
    return runs;
}

}  // namespace

VariableLookup::VariableLookup(const std::vector<VariableGroup>& groups)
    : definitions_(VariableCatalog::flatten(groups)) {
    byKey_.reserve(definitions_.size());
    // The map holds positions, not pointers, so it stays right when a lookup is copied.
    for (std::size_t i = 0; i < definitions_.size(); ++i) byKey_.emplace(definitions_[i].key, i);  // first stays
}

const VariableDefinition* VariableLookup::find(std::string_view key) const {
    auto found = byKey_.find(key);
    return found == byKey_.end() ? nullptr : &definitions_[found->second];
}

std::vector<VariableTextRun> splitVariableText(std::string_view text, const VariableLookup& lookup) {
    return split(text, lookup);
}

// Offsets count UTF-16 units here and bytes in the overload above: in "é{{bic}}" the chip starts
// at 1 here and at 2 there.
std::vector<VariableTextRun> splitVariableText(std::u16string_view text, const VariableLookup& lookup) {
    return split(text, lookup);
}

}  // namespace brevanto::ui
