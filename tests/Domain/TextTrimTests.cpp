#include <gtest/gtest.h>

#include <string>

#include "Domain/TextTrim.hpp"

namespace brevanto {
namespace {

TEST(TextTrim, RemovesSpaceSeparatorsAndTabsButKeepsLineBreaks) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {" \t Acme \t", "Acme"},
        {"\xC2\xA0" "Acme" "\xE2\x80\x83", "Acme"},          // no-break space, em space
        {"\xE3\x80\x80" "Acme" "\xE2\x80\xAF", "Acme"},      // ideographic space, narrow no-break space
        {"a  b", "a  b"},                                    // inner spaces stay
        {"\nAcme\n", "\nAcme\n"},                            // line feed is no space
        {" \r\n ", "\r\n"},
        {" \xE2\x80\xA8 ", "\xE2\x80\xA8"},                  // line separator U+2028 stays
        {"\xE2\x80\x8B" "a", "\xE2\x80\x8B" "a"},            // zero-width space is Cf, not Zs
        {" \xFF ", "\xFF"},                                  // a stray byte is kept
        {"caf\xC3\xA9 ", "caf\xC3\xA9"},                     // a two-byte letter at the end stays whole
    };
    for (const auto& c : cases) EXPECT_EQ(trimSpaces(c.in), c.out) << c.in;
}

TEST(TextTrim, BlankMeansNothingLeft) {
    EXPECT_TRUE(isBlank(" \t\xC2\xA0"));
    EXPECT_FALSE(isBlank("\n"));
    EXPECT_FALSE(isBlank(" x "));
}

}  // namespace
}  // namespace brevanto
