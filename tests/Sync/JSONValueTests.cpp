#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "Sync/JSONCoding.hpp"
#include "Sync/JSONValue.hpp"

using namespace brevanto;

namespace {

JSONValue roundTrip(const JSONValue& value) { return JSONValue::parse(value.serialize()); }

}  // namespace

TEST(JSONValue, DecodesEveryKindAndSurvivesARoundTrip) {
    const auto value = JSONValue::parse(R"({"a": 1, "b": [true, null, "x"]})");
    ASSERT_TRUE(value.isObject());
    EXPECT_EQ(*value.find("a"), JSONValue(1.0));
    EXPECT_TRUE(value.find("a")->isNumber());
    const auto* b = value.find("b")->arrayValue();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->size(), 3u);
    EXPECT_EQ((*b)[0].kind(), JSONValue::Kind::boolean);
    EXPECT_EQ((*b)[1].kind(), JSONValue::Kind::null);
    EXPECT_EQ((*b)[2], JSONValue("x"));
    EXPECT_EQ(roundTrip(value), value);
}

TEST(JSONValue, KeepsTheKindOfEveryNestedLevel) {
    const auto value = JSONValue::parse(
        R"([{"lines": [{"amount": 4.25, "tags": ["a", {"deep": [null, false, {"n": -3}]}]}]}])");
    const auto again = roundTrip(value);
    EXPECT_EQ(again, value);
    const auto& deep = *(*(*again.arrayValue())[0].find("lines")->arrayValue())[0]
                            .find("tags")
                            ->arrayValue();
    const auto& inner = *deep[1].find("deep")->arrayValue();
    EXPECT_TRUE(inner[0].isNull());
    EXPECT_EQ(inner[1].boolValue(), false);
    EXPECT_EQ(inner[2].find("n")->integerValue(), -3);
}

// Objects hold their members in key order whatever order the text or the code
// gives them in: every key is found, a key read twice keeps its last value, and
// one given twice by hand keeps its first (as a map would).
TEST(JSONValue, ObjectMembersAreFoundInAnyOrder) {
    const auto read = JSONValue::parse(R"({"b": 1, "a": 2, "c": {"z": 1, "y": 2}, "a": 4, "ab": 5})");
    ASSERT_TRUE(read.isObject());
    EXPECT_EQ(read.objectValue()->size(), 4u);
    for (const auto& [key, expected] : {std::pair{"a", 4}, {"ab", 5}, {"b", 1}}) {
        ASSERT_NE(read.find(key), nullptr) << key;
        EXPECT_EQ(read.find(key)->integerValue(), expected) << key;
    }
    EXPECT_EQ(read.find("c")->find("y")->integerValue(), 2);
    EXPECT_EQ(read.find("aa"), nullptr);
    EXPECT_EQ(read.serialize(), R"({"a":4,"ab":5,"b":1,"c":{"y":2,"z":1}})");

    JSONValue::Object built{{"k", JSONValue(1)}, {"a", JSONValue(2)}, {"k", JSONValue(3)}};
    EXPECT_EQ(built.at("k").integerValue(), 1);
    built["m"] = JSONValue(5);
    built.insert_or_assign("a", JSONValue(7));
    EXPECT_FALSE(built.emplace("m", JSONValue(6)).second);
    EXPECT_EQ(built.erase("k"), 1u);
    EXPECT_EQ(built.erase("k"), 0u);
    EXPECT_THROW((void)built.at("k"), std::out_of_range);
    EXPECT_EQ(JSONValue(built).serialize(), R"({"a":7,"m":5})");
    EXPECT_EQ(JSONValue(built), JSONValue::parse(R"({"m": 5, "a": 7})"));
}

TEST(JSONValue, EqualityFollowsKindAndValue) {
    struct Case {
        const char* lhs;
        const char* rhs;
        bool equal;
    };
    const Case cases[] = {
        {"1", "1.0", true},
        {"1", "\"1\"", false},
        {"1", "true", false},
        {"0", "false", false},
        {"[]", "{}", false},
        {"[]", "null", false},
        {"{}", "null", false},
        {"[1, 2]", "[2, 1]", false},
        {R"({"a": 1, "b": 2})", R"({"b": 2, "a": 1})", true},
        {R"({"a": 1})", R"({"a": 1, "b": null})", false},
        {"\"12\"", "12", false},
        {"null", "null", true},
        // Canonically equivalent spellings of "é".
        {"\"caf\\u00e9\"", "\"cafe\\u0301\"", true},
        {"\"cafe\"", "\"caf\\u00e9\"", false},
        {"9007199254740993", "9007199254740992", false},
        {"1e2", "100", true},
        {"0.5", "0.5", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JSONValue::parse(c.lhs) == JSONValue::parse(c.rhs), c.equal)
            << c.lhs << " vs " << c.rhs;
    }
}

TEST(JSONValue, IntegersBeyondDoublePrecisionStayExact) {
    // 2^53 + 1 and the largest 64-bit values are not representable as doubles.
    for (const char* text : {"9007199254740993", "9223372036854775807", "-9223372036854775808"}) {
        const auto value = JSONValue::parse(text);
        ASSERT_TRUE(value.isInteger()) << text;
        EXPECT_EQ(std::to_string(*value.integerValue()), text);
        EXPECT_EQ(value.serialize(), text);
    }
    // Integral numbers written in code as doubles are written as integers.
    EXPECT_EQ(JSONValue(1250.0).serialize(), "1250");
    EXPECT_EQ(JSONValue(0.92).serialize(), "0.92");
    // Out of the 64-bit range a number is a double.
    const auto huge = JSONValue::parse("18446744073709551616");
    EXPECT_FALSE(huge.isInteger());
    EXPECT_FALSE(huge.integerValue().has_value());
    EXPECT_DOUBLE_EQ(*huge.numberValue(), 18446744073709551616.0);
}

TEST(JSONValue, CopiesAreIndependentValues) {
    JSONValue::Object members{{"a", JSONValue(1)}};
    const JSONValue original(members);
    members["a"] = JSONValue(2);
    const JSONValue changed(members);
    const JSONValue copy = original;
    EXPECT_EQ(copy, original);
    EXPECT_NE(copy, changed);
    EXPECT_EQ(*copy.find("a"), JSONValue(1));
}

TEST(JSONValue, MalformedTextFailsAsDataCorrupted) {
    for (const char* text : {"", "{", "[1,]", "{\"a\" 1}", "tru", "\"\xff\""}) {
        try {
            (void)JSONValue::parse(text);
            ADD_FAILURE() << "parsed: " << text;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted) << text;
        }
    }
}

TEST(JSONValue, RefusesHostileNestingDepth) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_THROW((void)JSONValue::parse(deep), DecodingError);
    const std::string fine = std::string(100, '[') + std::string(100, ']');
    EXPECT_NO_THROW((void)JSONValue::parse(fine));
}

// The limit is met while reading: what follows the 513th level is never read,
// so a page of millions of brackets is refused at its start and a broken tail
// after the limit is not what the error reports.
TEST(JSONValue, RefusesNestingAsItReads) {
    const auto refusal = [](const std::string& text) -> std::optional<DecodingError> {
        try {
            (void)JSONValue::parse(text);
        } catch (const DecodingError& error) {
            return error;
        }
        return std::nullopt;
    };
    const std::string tooDeep = "JSON nested deeper than 512 levels";

    // Fifteen million brackets, under the page cap.
    const std::string page = std::string(15'000'000, '[') + std::string(15'000'000, ']');
    const auto pageError = refusal(page);
    ASSERT_TRUE(pageError);
    EXPECT_EQ(pageError->kind(), DecodingError::Kind::dataCorrupted);
    EXPECT_EQ(pageError->debugDescription(), tooDeep);
    EXPECT_EQ(pageError->codingPath().size(), 513U);

    const auto brokenTail = refusal(std::string(600, '[') + "not JSON at all");
    ASSERT_TRUE(brokenTail);
    EXPECT_EQ(brokenTail->debugDescription(), tooDeep);

    // The path names where the refused value sits, keys and indexes included.
    std::string mixed = R"({"lines": [7, )";
    mixed += std::string(600, '[') + std::string(600, ']') + "]}";
    const auto mixedError = refusal(mixed);
    ASSERT_TRUE(mixedError);
    ASSERT_EQ(mixedError->codingPath().size(), 513U);
    EXPECT_EQ(mixedError->codingPath()[0], CodingKey(std::string("lines")));
    EXPECT_EQ(mixedError->codingPath()[1], CodingKey(std::size_t{1}));
    EXPECT_EQ(mixedError->codingPath()[2], CodingKey(std::size_t{0}));

    // The boundary: a value 512 levels deep is read, one at 513 is not.
    EXPECT_FALSE(refusal(std::string(512, '[') + "1" + std::string(512, ']')));
    EXPECT_FALSE(refusal(std::string(513, '[') + std::string(513, ']')));
    const auto justOver = refusal(std::string(513, '[') + "1" + std::string(513, ']'));
    ASSERT_TRUE(justOver);
    EXPECT_EQ(justOver->debugDescription(), tooDeep);
    // Wide documents at the limit are not affected by the bookkeeping.
    EXPECT_FALSE(refusal(R"({"a": [1, 2, {"b": [3, [4, 5]], "c": {}}], "d": "e"})"));
}

// Values cost far more memory than their text: a document may spend 65536
// units whatever its size, beyond that one for every 4 bytes (a value is one
// unit, a member's key one more, a container two). Real records are well
// within that; a page of zeros, of empty objects or of one key repeated is not.
TEST(JSONValue, RefusesMoreValuesThanItsSizeAllows) {
    const auto refused = [](const std::string& text) {
        try {
            (void)JSONValue::parse(text);
        } catch (const DecodingError& error) {
            return error.debugDescription().starts_with("JSON holds more values than its size allows");
        }
        return false;
    };
    const auto zeros = [](std::size_t count) {
        std::string text = "[";
        for (std::size_t i = 0; i < count; ++i) text += i == 0 ? "0" : ",0";
        return text + "]";
    };
    // The floor: the array (2) and 65534 zeros are read, one zero more is not.
    EXPECT_FALSE(refused(zeros(65534)));
    EXPECT_TRUE(refused(zeros(65535)));
    EXPECT_TRUE(refused(zeros(200'000)));
    std::string repeated = "{";
    std::string empties = "[";
    for (int i = 0; i < 100'000; ++i) {
        repeated += i == 0 ? R"("a":0)" : R"(,"a":0)";
        empties += i == 0 ? "{}" : ",{}";
    }
    EXPECT_TRUE(refused(repeated + "}"));
    EXPECT_TRUE(refused(empties + "]"));
    // Records as the server sends them, 20000 of them (about 2 MB), are read.
    std::string records = "[";
    for (int i = 0; i < 20'000; ++i) {
        if (i > 0) records += ',';
        records += R"({"id":"c8b5f2a4-0000-4000-8000-)" + std::to_string(100000000000 + i) +
                   R"(","qty":1,"vatRate":21,"paid":false,"notes":null,"lines":[],"meta":{}})";
    }
    records += "]";
    EXPECT_FALSE(refused(records));
}

TEST(JSONValue, TextWithoutAJSONFormFailsToEncode) {
    EXPECT_THROW((void)JSONValue(std::string("\xff")).serialize(), JSONEncodingError);
    EXPECT_THROW((void)JSONValue(std::numeric_limits<double>::infinity()).serialize(), JSONEncodingError);
}
