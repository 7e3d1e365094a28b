#pragma once
// Placeholders in e-mail texts: "{{", one or more ASCII letters, digits or
// underscores, "}}" (keys are case-sensitive; "{{ naam }}", "{{a-b}}" and "{{}}"
// are no placeholders). A variable text field shows the placeholders of the
// variables it offers as chips and everything else as text; this splits a plain
// text into those runs. Plain C++, no Qt: the same rule for UTF-8 and UTF-16.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "UI/VariableCatalog.hpp"

namespace brevanto::ui {

// The definitions offered to one field, by key.
class VariableLookup {
public:
    explicit VariableLookup(const std::vector<VariableGroup>& groups);

    // The definition with exactly this key. When two offered definitions share a
    // key (a list that did not go through VariableCatalog::merged), the first wins.
    const VariableDefinition* find(std::string_view key) const;
    bool empty() const { return definitions_.empty(); }

private:
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    std::vector<VariableDefinition> definitions_;
    std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> byKey_;
};

struct VariableTextRun {
    std::size_t offset = 0;  // in code units of the text split
    std::size_t length = 0;
    const VariableDefinition* definition = nullptr;  // a chip when set, else text
};

// The runs of a text, front to back, covering all of it: a chip for every
// placeholder whose key is offered, text for the rest (unknown placeholders
// included, braces and all). Neighbouring text is one run; an empty text has none.
// Placeholders are found left to right without overlap, so "{{{bedrag}}}" is
// "{", a chip and "}".
std::vector<VariableTextRun> splitVariableText(std::string_view text, const VariableLookup& lookup);
std::vector<VariableTextRun> splitVariableText(std::u16string_view text, const VariableLookup& lookup);

}  // namespace brevanto::ui
