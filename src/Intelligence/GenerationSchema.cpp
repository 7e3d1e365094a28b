/*
 * Checks a generated answer by walking it together with its schema and throwing at the first
 * misfit. validateRecord follows the schema's properties, so extra ones in the answer go
 * unnoticed, and passes each present value to validateValue, which hands array elements back to
 * validateRecord. The path grows on the way down, so a message can name a place such as
 * lines[2].amount below the type name.
 */
#include "Intelligence/GenerationSchema.hpp"

#include <string>

#include "Intelligence/LanguageModel.hpp"

namespace brevanto {
namespace {

using ValueType = GenerationSchemaProperty::ValueType;

[[noreturn]] void reject(const std::string& path, const std::string& problem) {
    throw GenerationError(GenerationError::Kind::decodingFailure, "generated " + path + ": " + problem);
}

GeneratedContent::Kind expectedKind(ValueType type) {
    switch (type) {
        case ValueType::string: return GeneratedContent::Kind::string;
        case ValueType::boolean: return GeneratedContent::Kind::boolean;
        case ValueType::decimal: return GeneratedContent::Kind::number;
        case ValueType::array: return GeneratedContent::Kind::array;
    }
    return GeneratedContent::Kind::null;
}

void validateRecord(const GenerationSchema& schema, const GeneratedContent& content, const std::string& path);

void validateValue(const GenerationSchemaProperty& property, const GeneratedContent& value, const std::string& path) {
    // The kind is settled first because numberValue() and elements() below throw std::logic_error,
    // not GenerationError, for another kind.
    const auto wanted = expectedKind(property.valueType);
    if (value.kind() != wanted) {
        reject(path, std::string(GeneratedContent::kindName(value.kind())) + " where " +
                         std::string(GeneratedContent::kindName(wanted)) + " is expected");
    }
    for (const auto& guide : property.guides) {
        // A guide counts only for the value type it fits; on another type it is passed over.
        if (guide.kind == GenerationGuide::Kind::range && property.valueType == ValueType::decimal) {
            const double number = value.numberValue();
            // Written as a negated "inside" test so that NaN, which fails both comparisons, is
            // rejected too. The bounds belong to the range: for 0 to 100, 100 passes and 100.5
            // does not.
            if (!(number >= guide.lowerBound && number <= guide.upperBound)) reject(path, "outside its range");
        }
        if (guide.kind == GenerationGuide::Kind::maximumCount && property.valueType == ValueType::array &&
            value.elements().size() > guide.count) {
            reject(path, "more than " + std::to_string(guide.count) + " elements");
        }
    }
    // Without an element schema only the array's kind and count are checked.
    if (property.valueType == ValueType::array && property.elementSchema != nullptr) {
        const auto& elements = value.elements();
        for (std::size_t i = 0; i < elements.size(); ++i) {
            validateRecord(*property.elementSchema, elements[i], path + "[" + std::to_string(i) + "]");
        }
    }
}

void validateRecord(const GenerationSchema& schema, const GeneratedContent& content, const std::string& path) {
    if (content.kind() != GeneratedContent::Kind::structure) {
        reject(path, std::string(GeneratedContent::kindName(content.kind())) + " where a " + schema.typeName +
                         " is expected");
    }
    for (const auto& property : schema.properties) {
        const auto* value = content.property(property.name);
        const auto propertyPath = path + "." + property.name;
        // Missing and null count as the same. An optional null must be skipped here, since
        // validateValue would reject its kind.
        if (value == nullptr || value->isNull()) {
            if (!property.isOptional) reject(propertyPath, "required value missing");
            continue;
        }
        validateValue(property, *value, propertyPath);
    }
}

}  // namespace

// The pointer refers into this schema's properties and is valid only while that vector is
// unchanged.
const GenerationSchemaProperty* GenerationSchema::property(std::string_view name) const noexcept {
    for (const auto& candidate : properties) {
        if (candidate.name == name) return &candidate;
    }
    return nullptr;
}

void GenerationSchema::validate(const GeneratedContent& content) const { validateRecord(*this, content, typeName); }

}  // namespace brevanto
