// Wrapping text into lines and runs, measured with the fixed test fonts.
#include <gtest/gtest.h>

#include "Layout/TextWrapping.hpp"
#include "Layout/UnicodeText.hpp"
#include "LayoutTestFonts.hpp"

namespace brevanto {
namespace {

class TextWrappingTest : public ::testing::Test {
protected:
    void SetUp() override { testing::useTestFonts(); }

    static double width(std::string_view piece, double size = 10, double spacing = 0) {
        return measureTextPiece(piece, size, spacing, "Helvetica", 400, "normal");
    }
    static std::vector<std::string> wrap(std::string_view text, double maxWidth, double size = 10) {
        return wrapTextLines(text, size, maxWidth, 0, "Helvetica", 400, "normal");
    }
};

TEST_F(TextWrappingTest, LinesBreakAtNinetyTwoPercentOfTheWidth) {
    double line = width("factuur") + width(" ") + width("regel");
    // The joined line fits as long as it stays within 0.92 × maxWidth.
    EXPECT_EQ(wrap("factuur regel", (line + 0.01) / 0.92), (std::vector<std::string>{"factuur regel"}));
    EXPECT_EQ(wrap("factuur regel", (line - 0.01) / 0.92), (std::vector<std::string>{"factuur", "regel"}));
    EXPECT_EQ(wrap("een twee drie", 0), (std::vector<std::string>{"een", "twee", "drie"}));
    EXPECT_EQ(wrap("een twee", -10), (std::vector<std::string>{"een", "twee"}));
}

TEST_F(TextWrappingTest, WhiteSpaceRunsCollapseToOneSpace) {
    for (std::string_view text : {"a  b", "a\tb", " a b ", "a\xC2\xA0" "b", "a\xE2\x80\x83\tb", "a\r\nb", "a\fb"})
        EXPECT_EQ(wrap(text, 1000), (std::vector<std::string>{"a b"})) << text;
    EXPECT_EQ(wrap("", 1000), (std::vector<std::string>{""}));
    EXPECT_EQ(wrap(" \t ", 1000), (std::vector<std::string>{""}));
}

TEST_F(TextWrappingTest, LineFeedsCutParagraphsAndEmptyOnesStay) {
    EXPECT_EQ(wrap("A\n\nB", 1000), (std::vector<std::string>{"A", "", "B"}));
    EXPECT_EQ(wrap("A\n", 1000), (std::vector<std::string>{"A", ""}));
    auto layout = layoutTextLines("A\n\nB", 10, 1.5, 200, 5, 100, "Helvetica", "left", 0, 400, "normal");
    ASSERT_EQ(layout.runs.size(), 3u);
    EXPECT_EQ(layout.runs[1].text, "");
    EXPECT_EQ(layout.runs[1].width, 0);
    EXPECT_DOUBLE_EQ(layout.runs[2].y, 100 + 2 * 10 * 1.5);
    EXPECT_DOUBLE_EQ(layout.height, 45);
    EXPECT_EQ(layout.runs[0].fontFamily, "Helvetica");
    EXPECT_EQ(layout.runs[0].fontSize, 10);
    EXPECT_FALSE(layout.runs[0].color || layout.runs[0].fontWeight || layout.runs[0].fontStyle);
}

TEST_F(TextWrappingTest, AlignmentPlacesEachRunWithinTheWidth) {
    double w = width("Totaal");
    struct Case {
        const char* alignment;
        double x;
    };
    for (auto c : {Case{"left", 20}, Case{"right", 20 + 100 - w}, Case{"center", 20 + (100 - w) / 2},
                   Case{"Right", 20}, Case{"CENTER", 20}, Case{"justify", 20}}) {
        auto layout = layoutTextLines("Totaal", 10, 1.2, 100, 20, 0, "Helvetica", c.alignment, 0, 400, "normal");
        ASSERT_EQ(layout.runs.size(), 1u);
        EXPECT_DOUBLE_EQ(layout.runs[0].x, c.x) << c.alignment;
        EXPECT_DOUBLE_EQ(layout.runs[0].width, w);
    }
    // A word wider than the width is broken into pieces, each aligned within the width.
    auto layout = layoutTextLines("Onderhoudswerkzaamheden", 10, 1.2, 30, 20, 0, "Helvetica", "right", 0, 400, "normal");
    ASSERT_GT(layout.runs.size(), 1u);
    std::string joined;
    for (const auto& run : layout.runs) {
        EXPECT_LE(run.width, 30);
        EXPECT_DOUBLE_EQ(run.x, 20 + 30 - run.width);
        joined += run.text;
    }
    EXPECT_EQ(joined, "Onderhoudswerkzaamheden");
    // Text of white space only: one empty run placed as if 0 wide.
    auto blank = layoutTextLines("  ", 10, 1.2, 100, 20, 0, "Helvetica", "center", 0, 400, "normal");
    ASSERT_EQ(blank.runs.size(), 1u);
    EXPECT_DOUBLE_EQ(blank.runs[0].x, 70);
}

TEST_F(TextWrappingTest, LetterSpacingCountsCharactersAsTheReaderSeesThem) {
    EXPECT_NEAR(width("abcde", 10, 0.1) - width("abcde", 10, 0), 5, 1e-9);
    EXPECT_NEAR(width(" ", 10, 0.1) - width(" ", 10, 0), 1, 1e-9);
    EXPECT_NEAR(width("e\xCC\x81", 10, 0.1) - width("e\xCC\x81", 10, 0), 1, 1e-9);  // e + combining acute
    // A family emoji (four people joined by zero-width joiners) is one character.
    std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6";
    EXPECT_NEAR(width(family, 10, 0.1) - width(family, 10, 0), 1, 1e-9);
    // The run width is the joined line, letter spacing included.
    auto layout = layoutTextLines("ab cd", 10, 1.2, 1000, 0, 0, "Helvetica", "left", 0.1, 400, "normal");
    EXPECT_NEAR(layout.runs[0].width, width("ab cd") + 5, 1e-9);
}

TEST_F(TextWrappingTest, SegmentsStackEachOnItsOwnLines) {
    std::vector<MultiRunSegment> segments{{"Kop", 12, "Helvetica", 700, "normal"},
                                          {"een\ntwee", 10, "Helvetica", 400, "normal"}};
    auto layout = layoutTextSegments(segments, 1.5, 300, 40, 100, 0);
    ASSERT_EQ(layout.runs.size(), 3u);
    EXPECT_DOUBLE_EQ(layout.runs[0].y, 100);
    EXPECT_DOUBLE_EQ(layout.runs[1].y, 118);
    EXPECT_DOUBLE_EQ(layout.runs[2].y, 133);
    EXPECT_DOUBLE_EQ(layout.height, 48);
    EXPECT_EQ(layout.runs[0].fontSize, 12);
    EXPECT_EQ(layout.runs[2].x, 40);
    EXPECT_DOUBLE_EQ(layout.runs[0].width, measureTextPiece("Kop", 12, 0, "Helvetica", 700, "normal"));
    EXPECT_GT(layout.runs[0].width, measureTextPiece("Kop", 12, 0, "Helvetica", 400, "normal"));

    auto none = layoutTextSegments({}, 1.5, 300, 0, 0, 0);
    EXPECT_TRUE(none.runs.empty());
    EXPECT_EQ(none.height, 0);
    auto empty = layoutTextSegments({{"", 8, "Helvetica", 400, "normal"}}, 1.5, 300, 0, 0, 0);
    EXPECT_EQ(empty.runs.size(), 1u);
    EXPECT_DOUBLE_EQ(empty.height, 12);
}

// A run without spaces wider than the box (a web address, an order reference,
// an account number) is broken where it does not fit; every character stays.
TEST_F(TextWrappingTest, AnUnbrokenRunWiderThanTheBoxBreaksWithoutLosingText) {
    const std::string run = "https://projecten.example.nl/klant/" + std::string(120, 'x') + "/fase-2";
    const double maxWidth = 120;
    for (const std::string& text : {run, "Zie " + run + " voor de stand"}) {
        auto lines = wrap(text, maxWidth);
        ASSERT_GT(lines.size(), 3u) << text;
        std::string joined;
        for (const auto& line : lines) {
            EXPECT_LE(width(line), maxWidth + 1e-9) << line;
            EXPECT_FALSE(line.empty());
            joined += line;
        }
        std::string unspaced = text;
        std::erase(unspaced, ' ');
        std::erase(joined, ' ');
        EXPECT_EQ(joined, unspaced);
    }
    // The words after the run go on on its last piece's line.
    auto lines = wrap("Zie " + run + " voor", maxWidth);
    EXPECT_EQ(lines.front(), "Zie");
    EXPECT_TRUE(lines.back().ends_with("-2 voor")) << lines.back();
    // A single character wider than the line stands alone; characters are never cut.
    EXPECT_EQ(wrap("WWW", 1), (std::vector<std::string>{"W", "W", "W"}));
    const std::string accented = "e\xCC\x81";  // e + combining acute, one character
    EXPECT_EQ(wrap(accented + accented, 1), (std::vector<std::string>{accented, accented}));
}

// Around the box: a word that passes the line-filling limit (0.92 of the width)
// but fits the width stands whole on a line of its own; only a word wider than
// the width is broken, and then into pieces that fill it, nothing lost.
TEST_F(TextWrappingTest, OnlyAWordWiderThanTheBoxIsBroken) {
    const std::string word = "Bouwcombinatie-Noordoostpolder";
    const double w = width(word);
    struct Case {
        double share;  // the word's width as a share of the box
        bool broken;
    };
    for (auto c : {Case{0.91, false}, Case{0.92, false}, Case{0.96, false}, Case{1.0, false}, Case{1.004, true},
                   Case{1.5, true}}) {
        const double maxWidth = w / c.share;
        for (const std::string& before : {std::string(), std::string("Aan ")}) {
            auto lines = wrap(before + word + " bv", maxWidth);
            std::vector<std::string> expected;
            if (!before.empty()) expected.push_back("Aan");
            if (!c.broken) {
                // " bv" still fits behind the word only below the limit.
                if (w + width(" bv") <= 0.92 * maxWidth)
                    expected.push_back(word + " bv");
                else
                    expected.insert(expected.end(), {word, "bv"});
                EXPECT_EQ(lines, expected) << c.share << " '" << before << "'";
                continue;
            }
            ASSERT_GE(lines.size(), expected.size() + 2) << c.share;
            std::string joined;
            for (std::size_t i = expected.size(); i < lines.size(); ++i) {
                EXPECT_LE(width(lines[i]), maxWidth + 1e-9) << lines[i];
                joined += lines[i];
            }
            EXPECT_EQ(joined.substr(0, word.size()), word) << c.share;
            EXPECT_EQ(lines[expected.size()].substr(0, 4), "Bouw");
            EXPECT_TRUE(lines.back().ends_with("bv")) << lines.back();
            EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + std::ptrdiff_t(expected.size())),
                      expected);
        }
    }
}

// A run of 64,000 characters without a space is broken into pieces that each
// fill the box (one more character would not fit), never inside a character
// (an accent written as a combining mark stays with its letter), and the
// pieces hold the whole run.
TEST_F(TextWrappingTest, AVeryLongRunWrapsWhole) {
    const std::string accented = "e\xCC\x81";  // e + combining acute, one character
    std::string run;
    for (int i = 0; i < 4'000; ++i) run += "NL" + std::to_string(91 + i % 9) + "ABNA" + accented + "0417164";  // 16 characters
    const double maxWidth = 180;
    auto lines = wrap(run, maxWidth);
    ASSERT_GT(lines.size(), 100u);
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        ASSERT_FALSE(line.empty());
        EXPECT_FALSE(line.starts_with("\xCC\x81")) << i;
        EXPECT_LE(width(line), maxWidth + 1e-9) << i;
        if (i + 1 < lines.size()) {
            const std::string next = lines[i + 1].starts_with("e\xCC\x81") ? accented : lines[i + 1].substr(0, 1);
            EXPECT_GT(width(line + next), maxWidth) << i << ": " << line;
        }
        joined += line;
    }
    EXPECT_EQ(joined, run);
}

// Each run carries its paragraph's direction, by which the drawing orders it.
TEST_F(TextWrappingTest, RunsCarryTheirParagraphsDirection) {
    const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";  // shalom
    auto layout = layoutTextLines(hebrew + " 's-Hertogenbosch\nFactuur " + hebrew, 10, 1.2, 1000, 0, 0, "Helvetica",
                                  "left", 0, 400, "normal");
    ASSERT_EQ(layout.runs.size(), 2u);
    EXPECT_EQ(layout.runs[0].rightToLeft, true);
    EXPECT_EQ(layout.runs[1].rightToLeft, false);
    // A line of a right-to-left paragraph that begins with Latin keeps its paragraph's direction.
    auto narrow = layoutTextSegments({{hebrew + " Hertogenbosch Hertogenbosch", 10, "Helvetica", 400, "normal"}}, 1.2,
                                     width("Hertogenbosch") / 0.92 + 1, 0, 0, 0);
    ASSERT_EQ(narrow.runs.size(), 3u);
    EXPECT_EQ(narrow.runs[2].text, "Hertogenbosch");
    EXPECT_EQ(narrow.runs[2].rightToLeft, true);
}

// A line's stretches from left to right, each as "<" (right to left) or ">"
// and its text.
std::vector<std::string> drawnOrder(std::string_view line, bool rightToLeftParagraph) {
    std::vector<std::string> out;
    for (const auto& run : visualRuns(line, rightToLeftParagraph))
        out.push_back((run.rightToLeft ? "<" : ">") + std::string(line.substr(run.begin, run.end - run.begin)));
    return out;
}

// A line is ordered by its paragraph's direction, not by its own first word: a
// line of a Dutch paragraph that begins with a Hebrew word still reads from
// left to right, and a right-to-left paragraph's line from right to left.
TEST(VisualRuns, ALineIsOrderedByItsParagraphsDirection) {
    const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";           // shalom
    const std::string arabicDigits = "\xD9\xA1\xD9\xA2";                    // Arabic-Indic 1 2
    struct Case {
        std::string line;
        bool rightToLeftParagraph;
        std::vector<std::string> drawn;
    };
    for (const auto& c : {Case{"Factuur 2024 \xE2\x82\xAC 45", false, {">Factuur 2024 \xE2\x82\xAC 45"}},
                          Case{hebrew + " werkdag", false, {"<" + hebrew, "> werkdag"}},
                          Case{"werkdag " + hebrew, true, {"< " + hebrew, ">werkdag"}},
                          Case{hebrew + " werkdag", true, {">werkdag", "<" + hebrew + " "}},
                          Case{"Totaal " + arabicDigits, false, {">Totaal ", ">" + arabicDigits}}}) {
        EXPECT_EQ(drawnOrder(c.line, c.rightToLeftParagraph), c.drawn) << c.line;
    }
    EXPECT_TRUE(drawnOrder("", false).empty());
}

}  // namespace
}  // namespace brevanto
