// JSONValue::parse on any text: a value or DecodingError; a parsed value
// serialises, and its text parses back to an equal value.
#include "FuzzTarget.hpp"
#include "Sync/JSONCoding.hpp"
#include "Sync/JSONValue.hpp"

using namespace brevanto;

BREVANTO_FUZZ_TARGET(json_value) {
    JSONValue value;
    try {
        value = JSONValue::parse(fuzz::textOf(data, size));
    } catch (const DecodingError&) {
        return 0;
    }
    const std::string text = value.serialize();
    const JSONValue again = JSONValue::parse(text);
    if (!(again == value)) fuzz::fault("JSON text does not parse back to the value it was written from");
    if (again.serialize() != text) fuzz::fault("JSON text is not stable over a second round trip");
    return 0;
}
