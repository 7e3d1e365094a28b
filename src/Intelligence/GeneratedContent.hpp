#pragma once
// What the on-device language model produces for a guided request: a tree of
// values whose records keep their properties in the order they were generated.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevanto {

class GeneratedContent {
public:
    enum class Kind { null, boolean, number, string, array, structure };

    GeneratedContent() = default;  // null
    static GeneratedContent boolean(bool value);
    static GeneratedContent number(double value);
    static GeneratedContent string(std::string value);
    static GeneratedContent array(std::vector<GeneratedContent> elements);
    // A record; names are unique (a repeated name keeps its first value).
    static GeneratedContent structure(std::vector<std::pair<std::string, GeneratedContent>> properties);

    [[nodiscard]] Kind kind() const noexcept { return kind_; }
    [[nodiscard]] bool isNull() const noexcept { return kind_ == Kind::null; }
    // The value of a kind; each throws std::logic_error for another kind.
    [[nodiscard]] bool boolValue() const;
    [[nodiscard]] double numberValue() const;
    [[nodiscard]] const std::string& stringValue() const;
    [[nodiscard]] const std::vector<GeneratedContent>& elements() const;  // array

    // A record's property names in order, and the value under one (nullptr when
    // absent or not a record).
    [[nodiscard]] const std::vector<std::string>& propertyNames() const noexcept { return names_; }
    [[nodiscard]] const GeneratedContent* property(std::string_view name) const noexcept;

    friend bool operator==(const GeneratedContent&, const GeneratedContent&) = default;

    [[nodiscard]] static std::string_view kindName(Kind kind) noexcept;

private:
    Kind kind_ = Kind::null;
    bool bool_ = false;
    double number_ = 0;
    std::string string_;
    std::vector<GeneratedContent> elements_;  // array elements, or record values
    std::vector<std::string> names_;          // record property names, parallel to elements_
};

}  // namespace brevanto
