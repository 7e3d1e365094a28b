#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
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

TEST(JSONValue, TextWithoutAJSONFormFailsToEncode) {
    EXPECT_THROW((void)JSONValue(std::string("\xff")).serialize(), JSONEncodingError);
    EXPECT_THROW((void)JSONValue(std::numeric_limits<double>::infinity()).serialize(), JSONEncodingError);
}
