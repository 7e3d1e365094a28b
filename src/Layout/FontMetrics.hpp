#pragma once
// The layout engine's process-wide font registry: which concrete face (a
// PostScript name) answers a template's font request, and how wide a text is in
// a face at 1 point. One lock guards all state; every operation may be called
// from any thread.
//
// Installed faces come from a FontSource: fontconfig's font list by default, or
// a fixed list of files (tests). Resolution looks families and PostScript names
// up in our own catalogue of that list, never through fontconfig's closest-match
// search, so a family that nothing provides stays `missing`. A small alias table
// maps families no Linux system has ("Helvetica") to metric-compatible ones.
//
// Widths are HarfBuzz advances at units-per-em (unhinted, size-independent),
// divided by units-per-em. The fallback face (Roboto Regular) is compiled into
// the library.
#include <cstddef>
#include <memory>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace brevanto {

// One face of an organisation font, registered under `postscriptName`.
struct OrgFontVariant {
    std::string family;
    double weight = 400;
    std::string style;  // "normal" or "italic"
    std::string postscriptName;
    friend bool operator==(const OrgFontVariant&, const OrgFontVariant&) = default;
};

class FontResolution {
public:
    enum class Kind { orgVariant, systemFont, missing };

    static FontResolution orgVariant(std::string postscriptName) {
        return {Kind::orgVariant, std::move(postscriptName)};
    }
    static FontResolution systemFont(std::string postscriptName) {
        return {Kind::systemFont, std::move(postscriptName)};
    }
    static FontResolution missing(std::string requestedFamily) { return {Kind::missing, std::move(requestedFamily)}; }

    Kind kind() const noexcept { return kind_; }
    bool isMissing() const noexcept { return kind_ == Kind::missing; }
    // The face's name for orgVariant and systemFont; none for missing.
    std::optional<std::string> postscriptName() const {
        if (kind_ == Kind::missing) return std::nullopt;
        return text_;
    }
    // The family asked for, for missing; empty otherwise.
    std::string requestedFamily() const { return kind_ == Kind::missing ? text_ : std::string(); }

    friend bool operator==(const FontResolution&, const FontResolution&) = default;

private:
    FontResolution(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

// One face of an installed or registered font file.
struct InstalledFace {
    std::vector<std::string> families;  // every family name the face answers to
    std::string postscriptName;
    double weight = 400;  // CSS scale
    bool italic = false;
    std::string path;                         // file on disk, or empty when `data` holds the bytes
    std::shared_ptr<const std::string> data;  // in-memory font file
    unsigned faceIndex = 0;
};

// Where the catalogue of installed faces comes from.
class FontSource {
public:
    virtual ~FontSource() = default;
    virtual std::vector<InstalledFace> installedFaces() const = 0;
};

// The fonts fontconfig knows on this machine (its list, not its matching).
class FontconfigFontSource final : public FontSource {
public:
    std::vector<InstalledFace> installedFaces() const override;
};

// A fixed list of font files, read with HarfBuzz (names from the name table,
// weight and slant from OS/2). Files that cannot be read are skipped.
class FontFileSource final : public FontSource {
public:
    explicit FontFileSource(std::vector<std::string> paths) : paths_(std::move(paths)) {}
    std::vector<InstalledFace> installedFaces() const override;

private:
    std::vector<std::string> paths_;
};

// The faces of one font file or of in-memory font data (empty when unreadable).
std::vector<InstalledFace> readFontFaces(const std::string& path);
std::vector<InstalledFace> readFontFaces(std::shared_ptr<const std::string> data);

// The bytes of the face that measurement uses, for drawing with the same glyphs.
struct FontFaceData {
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    unsigned faceIndex = 0;
    std::shared_ptr<const void> owner;  // keeps `bytes` alive
    std::string postscriptName;
};

namespace FontMetrics {

// Families that no Linux system carries, with the metric-compatible families
// that stand in for them, in order of preference.
struct FontAlias {
    std::string_view family;
    std::vector<std::string_view> substitutes;
};
const std::vector<FontAlias>& fontAliases();

void setOrgFontVariants(std::vector<OrgFontVariant> variants);
void invalidateSystemFontLists();

FontResolution resolveFont(std::string_view family, double weight, std::string_view style);

std::set<std::string> missingFontFamilies();
void clearMissingFontFamilies();

// Width of `text` at 1 point in the face named `postscriptName` (the fallback
// face when none is given or the name is unusable). Empty text measures 0.
double measureTextWidth(std::string_view text, const std::optional<std::string>& postscriptName = std::nullopt);
// The advance of each character (grapheme cluster) of `text` at 1 point in the
// face measureTextWidth uses, as the text shaped whole sets it: one entry per
// character in text order, with the byte offset where the character ends. The
// advances add up to measureTextWidth(text). One shaping pass, not cached: for
// cutting a long text without measuring each of its prefixes.
struct CharacterAdvance {
    std::size_t end = 0;
    double advance = 0;
};
std::vector<CharacterAdvance> characterAdvances(std::string_view text,
                                                const std::optional<std::string>& postscriptName = std::nullopt);

double measureStyledTextWidth(std::string_view text, std::string_view family, std::string_view style, double fontSize,
                              double weight);
double measureFallbackFaceWidth(std::string_view text, double fontSize);

// Loads the compiled-in fallback face once.
void registerBundledFont();

// CSS weight to the platform weight trait the descriptor matching works with.
double coreTextWeightTrait(double weight);

// "Inter|400.0|normal"
std::string resolutionCacheKey(std::string_view family, double weight, std::string_view style);

// Replaces the source of installed faces (nullptr: fontconfig) and forgets the
// registered font files and every cached answer, face and width.
void setFontSource(std::shared_ptr<const FontSource> source);

// Registers an organisation font file or font data so that its PostScript names
// can be measured and resolved; returns the PostScript names of its faces. A file
// registers only the faces that FreeType opens and loads glyphs of (none of a
// damaged file: the answer is then empty).
// Callers then call setOrgFontVariants and invalidateSystemFontLists.
std::vector<std::string> registerFontFile(const std::string& path);
std::vector<std::string> registerFontData(std::string bytes);
// Adds a font file to fontconfig's application fonts, where the fallback
// search for a character looks too. Called on the interface thread, which
// also changes and reads fontconfig through the interface's font database.
void addFileToFontconfig(const std::string& path);

// The face measurement uses for `postscriptName` (fallback face when none or
// unusable); empty only when no face at all can be loaded.
std::optional<FontFaceData> fontFaceData(const std::optional<std::string>& postscriptName);

// A stretch of a text (byte offsets) and the face that draws it: none for the
// text's own face, else an installed face that has glyphs the own face lacks
// (fontconfig's choice). A character no installed face has stays with the own
// face; joiners and variation selectors stay with the character before them.
struct FallbackRun {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::optional<FontFaceData> face;
};
std::vector<FallbackRun> fallbackRuns(std::string_view text, const std::function<bool(char32_t)>& ownFaceHas);

// Number of entries in the width cache.
std::size_t widthCacheCount();

}  // namespace FontMetrics
}  // namespace brevanto
