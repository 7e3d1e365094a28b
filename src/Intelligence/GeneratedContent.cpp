/*
 * Builds and reads a tree of tagged values: each factory starts from a null node, sets the tag and
 * fills the storage that goes with it. The typed readers test the tag first and throw on a
 * mismatch, while the lookup by property name answers nullptr instead. Arrays and records share
 * one vector of children; a record adds a parallel vector of names, so the same index must mean
 * the same property in both.
 */
#include "Intelligence/GeneratedContent.hpp"

#include <algorithm>
#include <stdexcept>

namespace brevanto {
namespace {

[[noreturn]] void wrongKind(std::string_view wanted, GeneratedContent::Kind found) {
    throw std::logic_error("generated content is " + std::string(GeneratedContent::kindName(found)) +
                           ", not " + std::string(wanted));
}

}  // namespace

GeneratedContent GeneratedContent::boolean(bool value) {
    GeneratedContent content;
    content.kind_ = Kind::boolean;
    content.bool_ = value;
    return content;
}

GeneratedContent GeneratedContent::number(double value) {
    GeneratedContent content;
    content.kind_ = Kind::number;
    content.number_ = value;
    return content;
}

GeneratedContent GeneratedContent::string(std::string value) {
    GeneratedContent content;
    content.kind_ = Kind::string;
    content.string_ = std::move(value);
    return content;
}

GeneratedContent GeneratedContent::array(std::vector<GeneratedContent> elements) {
    GeneratedContent content;
    content.kind_ = Kind::array;
    content.elements_ = std::move(elements);
    return content;
}

GeneratedContent GeneratedContent::structure(
    std::vector<std::pair<std::string, GeneratedContent>> properties) {
    GeneratedContent content;
    content.kind_ = Kind::structure;
    // A repeated name is skipped before either push, which keeps both vectors the same length: a =
    // 1, b = 2, a = 3 becomes a = 1, b = 2.
    for (auto& [name, value] : properties) {
        if (std::find(content.names_.begin(), content.names_.end(), name) != content.names_.end()) continue;
        content.names_.push_back(std::move(name));
        content.elements_.push_back(std::move(value));
    }
    return content;
}

bool GeneratedContent::boolValue() const {
    if (kind_ != Kind::boolean) wrongKind("boolean", kind_);
    return bool_;
}

double GeneratedContent::numberValue() const {
    if (kind_ != Kind::number) wrongKind("number", kind_);
    return number_;
}

const std::string& GeneratedContent::stringValue() const {
    if (kind_ != Kind::string) wrongKind("string", kind_);
    return string_;
}

// A record keeps its values in the same vector but is refused here; its values are reached through
// property().
const std::vector<GeneratedContent>& GeneratedContent::elements() const {
    if (kind_ != Kind::array) wrongKind("array", kind_);
    return elements_;
}

// The pointer refers into this node's own vector, so it must not outlive the node. A property
// stored as null gives a non-null pointer to a null node.
const GeneratedContent* GeneratedContent::property(std::string_view name) const noexcept {
    if (kind_ != Kind::structure) return nullptr;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] == name) return &elements_[i];
    }
    return nullptr;
}

std::string_view GeneratedContent::kindName(Kind kind) noexcept {
    switch (kind) {
        case Kind::null: return "null";
        case Kind::boolean: return "boolean";
        case Kind::number: return "number";
        case Kind::string: return "string";
        case Kind::array: return "array";
        case Kind::structure: return "structure";
    }
    return "unknown";
}

}  // namespace brevanto
