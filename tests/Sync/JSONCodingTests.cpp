/*
 * Runs structs with a coding field table through decodeJSON and encodeJSON and checks what each
 * presence rule does in both directions. Most tests start from one minimal JSON object, change or
 * drop a single key with withMember, and decode the result. They then look at the struct, at its
 * re-encoded form, or at the kind and key path of the DecodingError. As only one key differs from
 * an object known to decode, a failure can be traced to that key.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Domain/VatTreatment.hpp"
#include "Sync/JSONCoding.hpp"

using namespace brevanto;

namespace {

struct Inner {
    std::string name;
    std::optional<std::int64_t> count;
    // The table is a function-local static: it is built on the first call and handed out by
    // reference, so the reference stays valid for later callers. Each entry ties a member pointer
    // to the key used in the JSON.
    static const CodingFields<Inner>& codingFields() {
        static const CodingFields<Inner> fields{
            field::required<&Inner::name>("name"),
            field::optional<&Inner::count>("count"),
        };
        return fields;
    }
};

// One member of each kind and presence rule.
struct Sample {
    std::string text;
    std::int64_t integer = 0;
    bool flag = false;
    VatTreatment treatment{};
    // Required, yet JSON null is a legal value here, because a JSONValue can hold null itself.
    // Only a missing key is an error for this member.
    JSONValue free;
    std::optional<JSONValue> optionalFree;
    std::optional<bool> optionalFlag;
    std::optional<VatTreatment> optionalTreatment;
    std::optional<Inner> inner;
    std::vector<Inner> list;
    std::optional<std::string> alwaysWritten;
    // Unlike a plain optional, this tells a key that was not sent from one sent as null, and both
    // states survive encoding.
    Patch<std::string> edited;
    // An int is narrower than the 64-bit integer member, so a number can be a valid JSON integer
    // and still not fit here.
    std::optional<int> small;

    static const CodingFields<Sample>& codingFields() {
        using R = Sample;
        static const CodingFields<R> fields{
            field::required<&R::text>("text"),
            field::required<&R::integer>("integer"),
            field::required<&R::flag>("flag"),
            field::required<&R::treatment>("treatment"),
            field::required<&R::free>("free"),
            field::optional<&R::optionalFree>("optionalFree"),
            field::optional<&R::optionalFlag>("optionalFlag"),
            field::optional<&R::optionalTreatment>("optionalTreatment"),
            field::optional<&R::inner>("inner"),
            field::required<&R::list>("list"),
            field::nullable<&R::alwaysWritten>("alwaysWritten"),
            field::patch<&R::edited>("edited"),
            field::optional<&R::small>("small"),
        };
        return fields;
    }
};

// Holds the six required keys and nothing else. A new required member in Sample needs a key here
// too, or every test that starts from this text fails to decode.
constexpr const char* kMinimal =
    R"({"text": "", "integer": 7, "flag": true, "treatment": "nl_9", "free": null, "list": []})";

// The null pointer removes the key, while the text "null" stores a JSON null, so the two cases
// must not be mixed up. Other text is parsed and replaces or adds the member. The base text has to
// be an object.
JSONValue withMember(const char* base, const std::string& key, const char* valueText) {
    // The members are copied out here because the parsed value is a temporary that is gone after
    // this statement.
    auto members = *JSONValue::parse(base).objectValue();
    if (valueText == nullptr) {
        members.erase(key);
    } else {
        members.insert_or_assign(key, JSONValue::parse(valueText));
    }
    return JSONValue(std::move(members));
}

}  // namespace

TEST(JSONCoding, MinimalObjectDecodesWithEveryOptionalAbsent) {
    const auto sample = decodeJSON<Sample>(JSONValue::parse(kMinimal));
    EXPECT_EQ(sample.text, "");
    EXPECT_EQ(sample.integer, 7);
    EXPECT_TRUE(sample.flag);
    EXPECT_EQ(sample.treatment, VatTreatment::nl9);
    EXPECT_TRUE(sample.free.isNull());
    EXPECT_FALSE(sample.optionalFree);
    EXPECT_FALSE(sample.optionalFlag);
    EXPECT_FALSE(sample.inner);
    EXPECT_TRUE(sample.edited.isAbsent());

    // Absent optionals are left out; the nullable member is written as null.
    const auto encoded = encodeJSON(sample);
    // Six required members plus alwaysWritten make seven.
    EXPECT_EQ(encoded.objectValue()->size(), 7u);
    ASSERT_NE(encoded.find("alwaysWritten"), nullptr);
    EXPECT_TRUE(encoded.find("alwaysWritten")->isNull());
    EXPECT_EQ(encoded.find("edited"), nullptr);
}

TEST(JSONCoding, NullAndMissingOptionalsDecodeAlike) {
    for (const char* key : {"optionalFree", "optionalFlag", "optionalTreatment", "inner",
                            "alwaysWritten", "small"}) {
        const auto missing = encodeJSON(decodeJSON<Sample>(withMember(kMinimal, key, nullptr)));
        const auto null = encodeJSON(decodeJSON<Sample>(withMember(kMinimal, key, "null")));
        EXPECT_EQ(missing, null) << key;
        // The nullable member is the exception: it is written as null for both inputs, so its key
        // is there to be found.
        if (std::string(key) != "alwaysWritten") {
            EXPECT_EQ(null.find(key), nullptr) << key;
        }
    }
}

TEST(JSONCoding, PatchMemberKeepsItsThreeStates) {
    const auto absent = decodeJSON<Sample>(JSONValue::parse(kMinimal));
    const auto null = decodeJSON<Sample>(withMember(kMinimal, "edited", "null"));
    const auto value = decodeJSON<Sample>(withMember(kMinimal, "edited", "\"x\""));
    EXPECT_TRUE(absent.edited.isAbsent());
    EXPECT_TRUE(null.edited.isNull());
    ASSERT_TRUE(value.edited.hasValue());
    EXPECT_EQ(value.edited.value(), "x");
    EXPECT_EQ(encodeJSON(absent).find("edited"), nullptr);
    EXPECT_TRUE(encodeJSON(null).find("edited")->isNull());
    EXPECT_EQ(*encodeJSON(value).find("edited"), JSONValue("x"));
}

TEST(JSONCoding, FailuresNameTheirKindAndKeyPath) {
    using K = DecodingError::Kind;
    struct Case {
        const char* key;
        const char* value;  // nullptr: remove the key
        K kind;
        const char* path;
    };
    // The kind depends on how far decoding gets. For integer, the string "12" is the wrong JSON
    // kind and gives typeMismatch, while 12.5 is a number that the member cannot hold and gives
    // dataCorrupted. In the same way 4294967296, which is 2^32, is too large for small. Paths join
    // nested keys with dots and count list items from zero, so the bad count of the second item is
    // list[1].count.
    const Case cases[] = {
        {"text", nullptr, K::keyNotFound, "text"},
        {"text", "null", K::valueNotFound, "text"},
        {"text", "12", K::typeMismatch, "text"},
        {"integer", "\"12\"", K::typeMismatch, "integer"},
        {"integer", "12.5", K::dataCorrupted, "integer"},
        {"integer", "18446744073709551615", K::dataCorrupted, "integer"},
        {"small", "4294967296", K::dataCorrupted, "small"},
        {"flag", "1", K::typeMismatch, "flag"},
        {"flag", "\"true\"", K::typeMismatch, "flag"},
        {"treatment", "\"NL_21\"", K::dataCorrupted, "treatment"},
        {"optionalTreatment", "\"nl_21 \"", K::dataCorrupted, "optionalTreatment"},
        {"optionalFlag", "0", K::typeMismatch, "optionalFlag"},
        {"free", nullptr, K::keyNotFound, "free"},
        {"inner", "{}", K::keyNotFound, "inner.name"},
        {"inner", "[]", K::typeMismatch, "inner"},
        {"list", R"([{"name": "a"}, {"name": "b", "count": "3"}])", K::typeMismatch,
         "list[1].count"},
        {"list", "{}", K::typeMismatch, "list"},
        {"edited", "false", K::typeMismatch, "edited"},
    };
    for (const auto& c : cases) {
        try {
            (void)decodeJSON<Sample>(withMember(kMinimal, c.key, c.value));
            ADD_FAILURE() << c.key << " = " << (c.value ? c.value : "(missing)") << " decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << error.what();
            EXPECT_EQ(error.pathString(), c.path) << error.what();
        }
    }
    EXPECT_THROW((void)decodeJSON<Sample>(JSONValue::parse("[]")), DecodingError);
}

TEST(JSONCoding, IntegralNumbersWrittenWithAFractionAreIntegers) {
    const auto sample = decodeJSON<Sample>(withMember(kMinimal, "integer", "21.0"));
    EXPECT_EQ(sample.integer, 21);
    // This is 2^53 + 1. Passing through a double would round it to 9007199254740992, so the exact
    // result shows that integers take another route.
    const auto big = decodeJSON<Sample>(withMember(kMinimal, "integer", "9007199254740993"));
    EXPECT_EQ(big.integer, 9007199254740993);
    EXPECT_EQ(encodeJSON(big).find("integer")->serialize(), "9007199254740993");
}

// The checks below use positions, such as 8 for inner and 11 for edited. Adding a field anywhere
// but at the end of the table shifts them.
TEST(JSONCoding, FieldTableListsKeysAndKindsInDeclarationOrder) {
    const auto& fields = Sample::codingFields();
    ASSERT_EQ(fields.size(), 13u);
    EXPECT_EQ(fields.keys().front(), "text");
    EXPECT_EQ(fields[3].valueKind, CodingValueKind::enumeration);
    EXPECT_EQ(fields[4].valueKind, CodingValueKind::freeJSON);
    EXPECT_EQ(fields[8].valueKind, CodingValueKind::object);
    EXPECT_EQ(fields[8].presence, FieldPresence::optional);
    EXPECT_EQ(fields[10].presence, FieldPresence::nullable);
    EXPECT_EQ(fields[11].presence, FieldPresence::patch);
}
