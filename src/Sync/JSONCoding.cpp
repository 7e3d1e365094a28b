/*
 * Holds the untemplated half of record decoding: failure reporting and the integer check that the
 * header's coders call. While decoding descends, the coders push keys and indexes onto a
 * CodingPath; a failure turns those views into owned keys and throws a DecodingError, whose
 * message is composed once at construction. The fail functions must not return, because callers go
 * on to use the value they have just ruled out.
 */
#include "Sync/JSONCoding.hpp"

namespace brevanto {

namespace {

// Gives, for example, "typeMismatch at changes[3].entityType: Expected string but found number 7".
std::string describe(DecodingError::Kind kind, const std::vector<CodingKey>& path,
                     const std::string& debugDescription) {
    std::string text(DecodingError::kindName(kind));
    const auto where = DecodingError::formatPath(path);
    text += where.empty() ? " at the root" : " at " + where;
    if (!debugDescription.empty()) text += ": " + debugDescription;
    return text;
}

std::string shortText(const JSONValue& value) {
    // Serializing can itself throw, on invalid UTF-8 or a non-finite number; falling back to the
    // kind name keeps the original decoding failure from being replaced.
    try {
        auto text = value.serialize();
        // Counts bytes: 40 stay whole, 41 become 37 plus three dots.
        if (text.size() > 40) text = text.substr(0, 37) + "...";
        return text;
    } catch (const JSONEncodingError&) {
        return std::string(JSONValue::kindName(value.kind()));
    }
}

}  // namespace

// The base class is initialised first, so describe() reads the path and text before they are moved
// into the members.
DecodingError::DecodingError(Kind kind, std::vector<CodingKey> codingPath,
                             std::string debugDescription)
    : std::runtime_error(describe(kind, codingPath, debugDescription)),
      kind_(kind),
      codingPath_(std::move(codingPath)),
      debugDescription_(std::move(debugDescription)) {}

std::string DecodingError::pathString() const { return formatPath(codingPath_); }

std::string_view DecodingError::kindName(Kind kind) noexcept {
    switch (kind) {
        case Kind::keyNotFound: return "keyNotFound";
        case Kind::valueNotFound: return "valueNotFound";
        case Kind::typeMismatch: return "typeMismatch";
        case Kind::dataCorrupted: return "dataCorrupted";
    }
    return "unknown";
}

std::string DecodingError::formatPath(std::span<const CodingKey> path) {
    std::string out;
    for (const auto& step : path) {
        if (const auto* key = std::get_if<std::string>(&step)) {
            // No dot at the start, so a path from a root array reads "[0].id".
            if (!out.empty()) out += '.';
            out += *key;
        } else {
            out += '[' + std::to_string(std::get<std::size_t>(step)) + ']';
        }
    }
    return out;
}

void CodingPath::fail(DecodingError::Kind kind, std::string debugDescription) const {
    std::vector<CodingKey> path;
    path.reserve(steps_.size());
    for (const auto& step : steps_) {
        if (const auto* key = std::get_if<std::string_view>(&step)) {
            // Copied because the view may point into the JSON value, which can be destroyed before
            // the error is caught.
            path.emplace_back(std::string(*key));
        } else {
            path.emplace_back(std::get<std::size_t>(step));
        }
    }
    throw DecodingError(kind, std::move(path), std::move(debugDescription));
}

void CodingPath::failType(std::string_view expected, const JSONValue& found) const {
    fail(DecodingError::Kind::typeMismatch,
         "Expected " + std::string(expected) + " but found " +
             std::string(JSONValue::kindName(found.kind())) + " " + shortText(found));
}

std::int64_t decodeJSONInteger(const JSONValue& value, CodingPath& path, std::int64_t min,
                               std::int64_t max) {
    if (!value.isNumber()) path.failType("integer", value);
    const auto integer = value.integerValue();
    // Both bounds are inclusive, and callers narrow the result with a plain cast: for an 8-bit
    // signed member 127 passes and 128 fails here instead of wrapping.
    if (!integer || *integer < min || *integer > max) {
        path.fail(DecodingError::Kind::dataCorrupted,
                  "Parsed JSON number <" + shortText(value) + "> does not fit the integer field");
    }
    return *integer;
}

void failUnknownRawValue(CodingPath& path, std::string_view text) {
    path.fail(DecodingError::Kind::dataCorrupted,
              "Cannot initialize from invalid raw value \"" + std::string(text) + "\"");
}

namespace coding_detail {

// The record coder pushes the key before looking it up, so the path already ends with the missing
// one.
void failMissingKey(CodingPath& path) {
    path.fail(DecodingError::Kind::keyNotFound, "No value associated with the key");
}

// Reached for required fields only; a null element in a list of strings goes to the string coder
// and fails as typeMismatch.
void failNullValue(CodingPath& path, std::string_view expected) {
    path.fail(DecodingError::Kind::valueNotFound,
              "Expected " + std::string(expected) + " but found null instead");
}

}  // namespace coding_detail

}  // namespace brevanto
