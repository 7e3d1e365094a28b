// Font resolution against organisation variants and a fixed set of installed
// files, and widths measured at 1 point.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "Layout/FontMetrics.hpp"
#include "LayoutTestFonts.hpp"

namespace brevanto {
namespace {

// Checks the path from a font request to a width: a family, weight and style resolve to a
// PostScript name, and that name picks the face that is measured or drawn. Organisation variants
// are tried first, then the installed fonts, and what is left is reported as missing and measured
// in the fallback face. FontMetrics keeps its variants, font source, caches and list of missing
// families in static state shared by the whole process. SetUp therefore resets it through
// useTestFonts before each test of this fixture, and a test that changes the variants affects
// later lookups in the same test.
class FontMetricsTest : public ::testing::Test {
protected:
    void SetUp() override { testing::useTestFonts(); }
};

TEST_F(FontMetricsTest, OrganisationVariantsMatchStyleFirstThenNearestWeight) {
    // The fourth entry repeats the family, weight and style of the first under another name, to
    // show that the earlier one is chosen.
    FontMetrics::setOrgFontVariants({{"Inter", 400, "normal", "Inter-Regular"},
                                     {"Inter", 700, "normal", "Inter-Bold"},
                                     {"Inter", 400, "italic", "Inter-Italic"},
                                     {"Inter", 400, "normal", "Inter-Regular-Second"}});
    struct Case {
        double weight;
        const char* style;
        const char* expected;
    };
    // Style outranks weight: 600 italic takes the italic at 400, although a normal variant at 700
    // is nearer. Among normal variants 600 is 100 away from 700 and 200 from 400, so bold wins. No
    // variant is "oblique", and that request ends at the regular face.
    for (const auto& c : {Case{600, "italic", "Inter-Italic"}, Case{600, "normal", "Inter-Bold"},
                          Case{300, "oblique", "Inter-Regular"}, Case{700, "normal", "Inter-Bold"},
                          Case{400, "normal", "Inter-Regular"}}) {
        EXPECT_EQ(FontMetrics::resolveFont("Inter", c.weight, c.style), FontResolution::orgVariant(c.expected))
            << c.weight << " " << c.style;
    }
    // Equally near: the earlier variant wins.
    FontMetrics::setOrgFontVariants({{"Grid", 300, "normal", "Grid-Light"}, {"Grid", 500, "normal", "Grid-Medium"}});
    // 400 lies 100 from both 300 and 500, so list order decides.
    EXPECT_EQ(FontMetrics::resolveFont("Grid", 400, "normal"), FontResolution::orgVariant("Grid-Light"));
    // Organisation variants win over an installed family of the same name, in any style.
    FontMetrics::setOrgFontVariants({{"DejaVu Sans", 400, "normal", "Org-DejaVu"}});
    // Neither the weight nor the style fits the single variant, yet it is still preferred to the
    // installed bold or italic face.
    EXPECT_EQ(FontMetrics::resolveFont("DejaVu Sans", 700, "italic"), FontResolution::orgVariant("Org-DejaVu"));
}

TEST_F(FontMetricsTest, HelveticaResolvesToItsInstalledStandIn) {
    struct Case {
        double weight;
        const char* style;
        const char* expected;
    };
    // The style is compared by exact case: "Italic" is not "italic" and gives the upright face.
    for (const auto& c : {Case{400, "normal", "LiberationSans"}, Case{700, "normal", "LiberationSans-Bold"},
                          Case{400, "italic", "LiberationSans-Italic"}, Case{700, "italic", "LiberationSans-BoldItalic"},
                          Case{400, "Italic", "LiberationSans"}}) {
        EXPECT_EQ(FontMetrics::resolveFont("Helvetica", c.weight, c.style), FontResolution::systemFont(c.expected))
            << c.weight << " " << c.style;
    }
    EXPECT_EQ(FontMetrics::resolveFont("DejaVu Sans", 700, "normal"), FontResolution::systemFont("DejaVuSans-Bold"));
    EXPECT_TRUE(FontMetrics::missingFontFamilies().empty());
}

// A failed lookup still returns a result that carries the requested name but no PostScript name.
// The name also goes into a set that stays until it is cleared.
TEST_F(FontMetricsTest, UnknownFamiliesAreMissingAndRemembered) {
    auto result = FontMetrics::resolveFont("Comic Nope", 400, "normal");
    EXPECT_TRUE(result.isMissing());
    EXPECT_EQ(result.requestedFamily(), "Comic Nope");
    EXPECT_FALSE(result.postscriptName());
    EXPECT_TRUE(FontMetrics::resolveFont("helvetica", 400, "normal").isMissing());  // names are exact
    EXPECT_EQ(FontMetrics::missingFontFamilies(), (std::set<std::string>{"Comic Nope", "helvetica"}));
    FontMetrics::clearMissingFontFamilies();
    EXPECT_TRUE(FontMetrics::missingFontFamilies().empty());

    // An empty family is missing too, but is not put on the list, as there is no name to report.
    EXPECT_EQ(FontMetrics::resolveFont("", 700, "italic"), FontResolution::missing(""));
    EXPECT_TRUE(FontMetrics::missingFontFamilies().empty());
}

// The name already picks one face, so the requested weight of 400 does not turn the bold into a
// regular.
TEST_F(FontMetricsTest, APostScriptNameAsFamilyResolvesToItself) {
    EXPECT_EQ(FontMetrics::resolveFont("DejaVuSans-Bold", 400, "normal"), FontResolution::systemFont("DejaVuSans-Bold"));
}

TEST_F(FontMetricsTest, CachedAnswersLastUntilTheVariantsChange) {
    const std::string serif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
    // This miss goes into the resolution cache, and the steps below depend on it being there.
    EXPECT_TRUE(FontMetrics::resolveFont("DejaVu Serif", 400, "normal").isMissing());
    EXPECT_EQ(FontMetrics::registerFontFile(serif), (std::vector<std::string>{"DejaVuSerif"}));
    // Refreshes the font lists but leaves cached resolutions alone, so the newly registered file
    // is not yet found.
    FontMetrics::invalidateSystemFontLists();
    EXPECT_TRUE(FontMetrics::resolveFont("DejaVu Serif", 400, "normal").isMissing());  // still cached
    // Setting the variants, even to an empty list, drops the cached resolutions, and the next
    // lookup sees the registered file.
    FontMetrics::setOrgFontVariants({});
    EXPECT_EQ(FontMetrics::resolveFont("DejaVu Serif", 400, "normal"), FontResolution::systemFont("DejaVuSerif"));
    EXPECT_DOUBLE_EQ(FontMetrics::measureTextWidth("Hello", std::string("DejaVuSerif")), 5541.0 / 2048);

    FontMetrics::setOrgFontVariants({{"DejaVu Serif", 400, "normal", "DejaVuSans"}});
    EXPECT_EQ(FontMetrics::resolveFont("DejaVu Serif", 400, "normal"), FontResolution::orgVariant("DejaVuSans"));
}

// Weights between the hundreds get a value in between: 450 gives 0.115, where 400 gives 0.0. Below
// 100 the value stops falling, so 50 gives the same -0.8 as 100.
TEST_F(FontMetricsTest, WeightTraitAndCacheKey) {
    for (auto [weight, trait] : {std::pair{150.0, -0.7}, {50.0, -0.8}, {100.0, -0.8}, {1000.0, 0.62},
                                 {400.0, 0.0}, {450.0, 0.115}, {700.0, 0.4}, {850.0, 0.59}}) {
        EXPECT_NEAR(FontMetrics::coreTextWeightTrait(weight), trait, 1e-12) << weight;
    }
    // Not-a-number gets the value of the regular weight, 400.
    EXPECT_EQ(FontMetrics::coreTextWeightTrait(std::nan("")), 0.0);
    // The weight is written with its decimal, so that 450.5 does not share a cache entry with a
    // whole weight.
    EXPECT_EQ(FontMetrics::resolutionCacheKey("Inter", 400, "normal"), "Inter|400.0|normal");
    EXPECT_EQ(FontMetrics::resolutionCacheKey("Inter", 450.5, "normal"), "Inter|450.5|normal");
}

TEST_F(FontMetricsTest, GoldenWidthsAtOnePoint) {
    // Unkerned strings equal the sum of the faces' advances over units-per-em.
    EXPECT_DOUBLE_EQ(FontMetrics::measureTextWidth("0123456789"), 11510.0 / 2048);  // Roboto, the fallback
    // An unknown face name is no error: the width is that of the fallback face, the same 11510
    // units as above.
    EXPECT_DOUBLE_EQ(FontMetrics::measureTextWidth("0123456789", std::string("NoSuchFace")), 11510.0 / 2048);
    EXPECT_DOUBLE_EQ(FontMetrics::measureTextWidth("Hello", std::string("LiberationSans")), 4667.0 / 2048);
    // Kerning applies: "AVATAR" is narrower than its advances (8194 / 2048).
    EXPECT_DOUBLE_EQ(FontMetrics::measureTextWidth("AVATAR", std::string("LiberationSans")), 7586.0 / 2048);
    // Widths scale with the size, so "Hello" at 10 points is ten times its 4667 units.
    EXPECT_DOUBLE_EQ(FontMetrics::measureStyledTextWidth("Hello", "Helvetica", "normal", 10, 400), 46670.0 / 2048);
    EXPECT_DOUBLE_EQ(FontMetrics::measureStyledTextWidth("Hello", "Nope", "normal", 10, 400),
                     10 * FontMetrics::measureTextWidth("Hello"));
    EXPECT_DOUBLE_EQ(FontMetrics::measureFallbackFaceWidth("0123456789", 2), 2 * 11510.0 / 2048);
    EXPECT_EQ(FontMetrics::measureTextWidth(""), 0);
    EXPECT_EQ(FontMetrics::measureStyledTextWidth("", "Helvetica", "normal", 10, 400), 0);
    EXPECT_GT(FontMetrics::measureTextWidth("Hello", std::string("LiberationSans-Bold")),
              FontMetrics::measureTextWidth("Hello", std::string("LiberationSans")));
}

// A text's characters, each with its advance as the text shaped whole sets it:
// one entry per character as the reader sees it, adding up to the text's width
// (kerning included), in the named face and in the fallback face.
TEST_F(FontMetricsTest, CharacterAdvancesAddUpToTheWidth) {
    // Four letters of two bytes each, read from right to left. Followed by the eight characters of
    // " werkdag" they make the twelve expected below.
    const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
    struct Case {
        std::string text;
        std::optional<std::string> face;
        std::size_t characters;
    };
    // Characters are not bytes or code points: the "e" and the combining accent after it count as
    // one, so that six-byte text has three characters.
    for (const auto& c : {Case{"AVATAR", std::string("LiberationSans"), 6}, Case{"0123456789", std::nullopt, 10},
                          Case{"e\xCC\x81t\xC3\xA9", std::string("LiberationSans"), 3},
                          Case{hebrew + " werkdag", std::string("DejaVuSans"), 12}}) {
        const auto characters = FontMetrics::characterAdvances(c.text, c.face);
        ASSERT_EQ(characters.size(), c.characters) << c.text;
        double sum = 0;
        for (const auto& character : characters) {
            EXPECT_GT(character.advance, 0) << c.text;
            sum += character.advance;
        }
        // The end of a character is a byte offset into the text, so the last one must equal the
        // text's size.
        EXPECT_EQ(characters.back().end, c.text.size());
        EXPECT_NEAR(sum, FontMetrics::measureTextWidth(c.text, c.face), 1e-9) << c.text;
    }
    EXPECT_EQ(FontMetrics::characterAdvances("AV", std::string("LiberationSans")).at(1).end, 2u);
    EXPECT_TRUE(FontMetrics::characterAdvances("").empty());
}

TEST_F(FontMetricsTest, WidthCacheServesRepeatsAndEmptiesItselfWhole) {
    FontMetrics::measureTextWidth("Factuur");
    // Counted after the first measurement, so that the repeat must add nothing. The same text in
    // another face adds one, because the face is part of the key.
    auto count = FontMetrics::widthCacheCount();
    FontMetrics::measureTextWidth("Factuur");
    EXPECT_EQ(FontMetrics::widthCacheCount(), count);
    FontMetrics::measureTextWidth("Factuur", std::string("LiberationSans"));
    EXPECT_EQ(FontMetrics::widthCacheCount(), count + 1);

    testing::useTestFonts();  // empty caches
    for (int i = 0; i < 8001; ++i) FontMetrics::measureTextWidth(std::to_string(i));
    // The cache still holds all 8001 texts here. The next new text empties it first and is then
    // the single entry left.
    EXPECT_EQ(FontMetrics::widthCacheCount(), 8001u);
    FontMetrics::measureTextWidth("one more");
    EXPECT_EQ(FontMetrics::widthCacheCount(), 1u);
}

// Drawing must use the face that was measured, or text would not fit its computed width. No name
// and an unknown name therefore both give Roboto, as they do when measuring.
TEST_F(FontMetricsTest, DrawingGetsTheBytesOfTheMeasuredFace) {
    auto fallback = FontMetrics::fontFaceData(std::nullopt);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->postscriptName, "Roboto-Regular");
    EXPECT_GT(fallback->size, 100000u);
    auto liberation = FontMetrics::fontFaceData(std::string("LiberationSans-Bold"));
    ASSERT_TRUE(liberation);
    EXPECT_EQ(liberation->postscriptName, "LiberationSans-Bold");
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would already end.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(liberation->bytes), 4), std::string("\0\1\0\0", 4));
    EXPECT_EQ(FontMetrics::fontFaceData(std::string("Unknown"))->postscriptName, "Roboto-Regular");
}

TEST_F(FontMetricsTest, ConcurrentMeasuringWhileTheRegistryChanges) {
    // Measured before the threads start, as the value that each of them must keep getting. The
    // variants swapped in below are for Inter only, so the answer for Helvetica may not change.
    const double expected = FontMetrics::measureTextWidth("Hello", std::string("LiberationSans"));
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; !stop && i < 2000; ++i) {
                auto resolution = FontMetrics::resolveFont("Helvetica", 400, "normal");
                if (FontMetrics::measureTextWidth("Hello", resolution.postscriptName()) != expected) ++wrong;
                // Each thread counts from its own multiple of 100000 and stays under 2000 rounds,
                // so the texts never coincide and each adds a new width while the others read.
                FontMetrics::measureTextWidth(std::to_string(t * 100000 + i), resolution.postscriptName());
            }
        });
    }
    for (int i = 0; i < 50; ++i) {
        FontMetrics::setOrgFontVariants({{"Inter", 400, "normal", "Inter-Regular"}});
        FontMetrics::invalidateSystemFontLists();
    }
    // The workers hold references to stop, wrong and expected, so they must be joined before the
    // test reads the count or returns.
    stop = true;
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(wrong, 0);
}

// The machine's own font list, as the application uses it: the set-up installs
// Liberation Sans, so the built-in template's Helvetica never prints as missing.
TEST(FontconfigFontSource, ListsTheInstalledStandInForHelvetica) {
    auto faces = FontconfigFontSource().installedFaces();
    // Without this flag the test would also pass if the loop never met the face.
    bool found = false;
    for (const auto& face : faces) {
        if (face.postscriptName != "LiberationSans") continue;
        found = true;
        EXPECT_NE(std::find(face.families.begin(), face.families.end(), "Liberation Sans"), face.families.end());
        EXPECT_FALSE(face.italic);
        EXPECT_EQ(face.weight, 400);
    }
    EXPECT_TRUE(found);
    // Without a source of its own FontMetrics uses the machine's fonts again.
    FontMetrics::setFontSource(nullptr);
    EXPECT_EQ(FontMetrics::resolveFont("Helvetica", 700, "normal"), FontResolution::systemFont("LiberationSans-Bold"));
    EXPECT_TRUE(FontMetrics::resolveFont("Brevanto Nonexistent Sans", 400, "normal").isMissing());
    // Puts the test fonts back, since the source is shared with the tests that run after this one.
    testing::useTestFonts();
}

}  // namespace
}  // namespace brevanto
