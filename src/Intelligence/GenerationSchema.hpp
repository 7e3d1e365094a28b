#pragma once
// The shape of a guided-generation answer, handed to the on-device model with
// every request: the record's properties in order, with value type, whether
// the model may leave it out, its constraints and the description the model
// reads.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Intelligence/GeneratedContent.hpp"

namespace brevanto {

struct GenerationGuide {
    enum class Kind { range, maximumCount };

    Kind kind = Kind::range;
    double lowerBound = 0;  // range, closed
    double upperBound = 0;
    std::size_t count = 0;  // maximumCount

    static GenerationGuide range(double lower, double upper) { return {Kind::range, lower, upper, 0}; }
    static GenerationGuide maximumCount(std::size_t count) { return {Kind::maximumCount, 0, 0, count}; }

    bool operator==(const GenerationGuide&) const = default;
};

struct GenerationSchema;

struct GenerationSchemaProperty {
    enum class ValueType { string, boolean, decimal, array };

    std::string name;
    std::string description;
    ValueType valueType = ValueType::string;
    bool isOptional = false;
    std::vector<GenerationGuide> guides;
    // For an array: the schema of its elements (records). Static lifetime.
    const GenerationSchema* elementSchema = nullptr;
};

struct GenerationSchema {
    using Property = GenerationSchemaProperty;

    std::string typeName;
    std::optional<std::string> description;
    std::vector<Property> properties;

    [[nodiscard]] const Property* property(std::string_view name) const noexcept;

    // Checks an answer against the schema: every required property present and
    // not null, every present value of its type, within its range and count,
    // elements checked by their own schema. Throws GenerationError
    // (decodingFailure) naming the first offending property.
    void validate(const GeneratedContent& content) const;
};

}  // namespace brevanto
