// Characters as a reader sees them: counting and cutting UTF-8 text by
// extended grapheme clusters.
#include <gtest/gtest.h>

#include <string>

#include "Support/Graphemes.hpp"

using namespace brevanto;

TEST(Graphemes, CountAndPrefixByCluster) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t count;
        std::string firstTwo;
    } cases[] = {
        {"empty", "", 0, ""},
        {"ascii", "abc", 3, "ab"},
        {"combining accent", "e\xCC\x81" "e", 2, "e\xCC\x81" "e"},
        {"precomposed", "\xC3\xA9t\xC3\xA9", 3, "\xC3\xA9t"},
        {"carriage return and line feed", "\r\nx", 2, "\r\nx"},
        {"family emoji", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7!", 2,
         "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7!"},
        {"flag", "\xF0\x9F\x87\xB3\xF0\x9F\x87\xB1" "a" "b", 3, "\xF0\x9F\x87\xB3\xF0\x9F\x87\xB1" "a"},
        {"invalid bytes", "\xFF\xFE" "a", 3, "\xFF\xFE"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(graphemeCount(c.text), c.count) << c.name;
        EXPECT_EQ(graphemePrefix(c.text, 2), c.firstTwo) << c.name;
        EXPECT_EQ(graphemePrefix(c.text, 0), "") << c.name;
        EXPECT_EQ(graphemePrefix(c.text, 100), c.text) << c.name;
        // Each character's end, in one pass, agrees with the count and the prefixes.
        const auto ends = graphemeEnds(c.text);
        EXPECT_EQ(ends.size(), c.count) << c.name;
        if (ends.size() >= 2) EXPECT_EQ(ends[1], c.firstTwo.size()) << c.name;
        if (!ends.empty()) EXPECT_EQ(ends.back(), c.text.size()) << c.name;
    }
}

TEST(Graphemes, PrefixNeverCutsInsideACharacter) {
    std::string text;
    for (int i = 0; i < 50; ++i) text += "o\xCC\x88";  // o with a combining diaeresis
    const auto cut = graphemePrefix(text, 7);
    EXPECT_EQ(cut.size(), 7u * 3u);
    EXPECT_EQ(graphemeCount(text), 50u);
    EXPECT_EQ(graphemeCount(std::string(text).substr(cut.size())), 43u);
}
