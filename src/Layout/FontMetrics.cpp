/*
 * Finds, loads and measures the fonts of a layout, and hands out the bytes of the same faces for
 * drawing. A family, weight and style resolve to a PostScript name, first among the organisation's
 * variants, then in a catalogue of installed faces; that name leads to a loaded face or, failing
 * that, to the bundled one. Text is cut into stretches by the face that has its characters, and
 * each stretch is shaped with HarfBuzz for its width at 1 point. One process-wide registry holds
 * the catalogue and caches behind a non-recursive mutex, so code holding it must not call
 * functions that lock it again.
 */
#include "Layout/FontMetrics.hpp"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "Support/Graphemes.hpp"

extern "C" {
// Start and one-past-the-end of the embedded font; its size is the distance between the two.
extern const unsigned char brevanto_roboto_regular_ttf[];
extern const unsigned char brevanto_roboto_regular_ttf_end[];
}

namespace brevanto {
namespace {

// A cache that has reached its limit is emptied whole before the next insertion, so it never holds
// more entries than this.
constexpr std::size_t kWidthCacheLimit = 8001;
constexpr std::size_t kFaceCacheLimit = 201;
// Takes the place of the PostScript name in width cache keys when text is measured without a name.
constexpr std::string_view kFallbackKey = "~roboto~";

// A HarfBuzz face and font at units-per-em scale, with the bytes behind them.
struct LoadedFace {
    hb_blob_t* blob = nullptr;
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;
    unsigned upem = 0;
    // Its owner keeps the bytes alive that the blob above only points to.
    FontFaceData data;

    LoadedFace() = default;
    // A copy would destroy the same HarfBuzz objects a second time.
    LoadedFace(const LoadedFace&) = delete;
    LoadedFace& operator=(const LoadedFace&) = delete;
    // The body runs before the members are destroyed, so the HarfBuzz objects are gone before data
    // releases the bytes they read.
    ~LoadedFace() {
        if (font) hb_font_destroy(font);
        if (face) hb_face_destroy(face);
        if (blob) hb_blob_destroy(blob);
    }
};

using FacePtr = std::shared_ptr<const LoadedFace>;

// Builds a face from bytes kept alive by `owner`; nothing when the bytes hold no
// usable face (no glyphs or no units-per-em).
FacePtr loadFace(const unsigned char* bytes, std::size_t size, unsigned index, std::shared_ptr<const void> owner,
                 std::string postscriptName) {
    // HarfBuzz takes the blob length as an unsigned int, so larger sizes are refused before the
    // cast.
    if (!bytes || size == 0 || size > UINT32_MAX) return nullptr;
    auto loaded = std::make_shared<LoadedFace>();
    // Read-only mode makes the blob refer to the bytes without copying them; storing owner in data
    // below is what keeps them valid.
    loaded->blob = hb_blob_create(reinterpret_cast<const char*>(bytes), static_cast<unsigned>(size),
                                  HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    loaded->face = hb_face_create(loaded->blob, index);
    // hb_face_create does not return null for unusable bytes but a face without glyphs, so the
    // glyph count is the test. Returning early frees what was created through the destructor.
    if (hb_face_get_glyph_count(loaded->face) == 0) return nullptr;
    loaded->upem = hb_face_get_upem(loaded->face);
    if (loaded->upem == 0) return nullptr;
    loaded->font = hb_font_create(loaded->face);  // HarfBuzz's own OpenType functions
    // With the scale set to units-per-em, advances come out in font units. Dividing by upem then
    // gives the width at 1 point: 1024 units in a 2048-unit face are 0.5.
    hb_font_set_scale(loaded->font, static_cast<int>(loaded->upem), static_cast<int>(loaded->upem));
    loaded->data = FontFaceData{bytes, size, index, std::move(owner), std::move(postscriptName)};
    return loaded;
}

// A file that cannot be opened gives null; an empty one gives an empty string, which readFontFaces
// turns away.
std::shared_ptr<const std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (!in && !in.eof()) return nullptr;
    return std::make_shared<const std::string>(std::move(buffer).str());
}

// A face of a file is mapped rather than read into memory: only the pages
// that measuring and drawing touch become resident, and they are the page
// cache's, shared with every other program that uses the same font.
FacePtr loadInstalledFace(const InstalledFace& face) {
    // A face registered from memory has no file to map; its shared bytes become the owner instead.
    if (face.data) {
        return loadFace(reinterpret_cast<const unsigned char*>(face.data->data()), face.data->size(), face.faceIndex,
                        face.data, face.postscriptName);
    }
    hb_blob_t* mapped = hb_blob_create_from_file_or_fail(face.path.c_str());
    if (!mapped) return nullptr;
    // Takes over the one reference from the create call. loadFace stores this pointer, so the
    // mapping lasts as long as the face and is released at once if loading fails.
    const std::shared_ptr<hb_blob_t> owner(mapped, hb_blob_destroy);
    unsigned length = 0;
    const char* bytes = hb_blob_get_data(mapped, &length);
    return loadFace(reinterpret_cast<const unsigned char*>(bytes), length, face.faceIndex, owner, face.postscriptName);
}

// Reads a name from the font's name table, asking for English first and then without a language;
// the first non-empty answer counts.
std::string otName(hb_face_t* face, hb_ot_name_id_t id) {
    for (hb_language_t language : {hb_language_from_string("en", -1), HB_LANGUAGE_INVALID}) {
        // Without a buffer the call only reports the length of the name.
        unsigned length = hb_ot_name_get_utf8(face, id, language, nullptr, nullptr);
        if (length == 0) continue;
        // HarfBuzz also writes a terminating zero, which needs one extra byte; afterwards size
        // holds the length without it, and the string is cut to that.
        std::string text(length + 1, '\0');
        unsigned size = length + 1;
        hb_ot_name_get_utf8(face, id, language, &size, text.data());
        text.resize(size);
        return text;
    }
    return {};
}

std::vector<InstalledFace> facesOfBlob(hb_blob_t* blob, const std::string& path,
                                       const std::shared_ptr<const std::string>& data) {
    std::vector<InstalledFace> out;
    unsigned count = hb_face_count(blob);
    // A font collection holds several faces in one file; each becomes an entry of its own, told
    // apart by its index.
    for (unsigned index = 0; index < count; ++index) {
        hb_face_t* face = hb_face_create(blob, index);
        if (hb_face_get_glyph_count(face) > 0) {
            InstalledFace entry;
            // A face can be found under its typographic family as well as its plain family name;
            // when both are equal the name is listed once.
            for (hb_ot_name_id_t id : {HB_OT_NAME_ID_TYPOGRAPHIC_FAMILY, HB_OT_NAME_ID_FONT_FAMILY}) {
                auto name = otName(face, id);
                if (!name.empty() && std::find(entry.families.begin(), entry.families.end(), name) ==
                                         entry.families.end())
                    entry.families.push_back(name);
            }
            entry.postscriptName = otName(face, HB_OT_NAME_ID_POSTSCRIPT_NAME);
            hb_font_t* font = hb_font_create(face);
            entry.weight = hb_style_get_value(font, HB_STYLE_TAG_WEIGHT);
            // A slanted face without a true italic design counts as italic too.
            entry.italic = hb_style_get_value(font, HB_STYLE_TAG_ITALIC) > 0 ||
                           hb_style_get_value(font, HB_STYLE_TAG_SLANT_ANGLE) != 0;
            hb_font_destroy(font);
            entry.path = path;
            entry.data = data;
            entry.faceIndex = index;
            // A face with neither a PostScript name nor a family could never be looked up, so it
            // is left out.
            if (!entry.postscriptName.empty() || !entry.families.empty()) out.push_back(std::move(entry));
        }
        hb_face_destroy(face);
    }
    return out;
}

// The installed faces, indexed by family and by PostScript name.
struct Catalogue {
    // The indexes below store positions in this vector, so it must not change after construction.
    std::vector<InstalledFace> faces;
    std::set<std::string> familyNames;
    std::set<std::string> postscriptNames;
    std::multimap<std::string, std::size_t> byFamily;
    std::map<std::string, std::size_t> byPostscriptName;

    explicit Catalogue(std::vector<InstalledFace> list) : faces(std::move(list)) {
        for (std::size_t i = 0; i < faces.size(); ++i) {
            for (const auto& family : faces[i].families) {
                familyNames.insert(family);
                // Entries with an equal key keep their insertion order in a multimap, so bestFace
                // meets the faces of a family in catalogue order.
                byFamily.emplace(family, i);
            }
            if (!faces[i].postscriptName.empty()) {
                postscriptNames.insert(faces[i].postscriptName);
                byPostscriptName.emplace(faces[i].postscriptName, i);  // first face wins
            }
        }
    }

    // The face of `family` nearest to the request: slant first, then weight.
    const InstalledFace* bestFace(const std::string& family, double weight, bool italic) const {
        // Stays null when the family has no faces.
        const InstalledFace* best = nullptr;
        double bestDistance = 0;
        bool bestSlantMatches = false;
        double trait = FontMetrics::coreTextWeightTrait(weight);
        auto [begin, end] = byFamily.equal_range(family);
        for (auto it = begin; it != end; ++it) {
            const auto& face = faces[it->second];
            bool slantMatches = face.italic == italic;
            double distance = std::fabs(FontMetrics::coreTextWeightTrait(face.weight) - trait);
            // A matching slant beats any difference in weight, and on equal distance the earlier
            // face stays. For a request of 600 (trait 0.3) with faces of 400 (0.0) and 700 (0.4)
            // in the same slant, the distances are 0.3 and 0.1, so 700 is chosen.
            if (!best || (slantMatches && !bestSlantMatches) ||
                (slantMatches == bestSlantMatches && distance < bestDistance)) {
                best = &face;
                bestDistance = distance;
                bestSlantMatches = slantMatches;
            }
        }
        return best;
    }
};

struct Registry {
    // Guards the fields below. Loaded faces and the catalogue are shared pointers, so a caller can
    // go on using one after releasing the lock, even if it is dropped here.
    std::mutex lock;
    std::vector<OrgFontVariant> variants;
    std::unordered_map<std::string, FontResolution> resolutions;
    std::set<std::string> missingFamilies;
    std::shared_ptr<const FontSource> source;
    // Kept apart from the source's faces so that they are added again each time the catalogue is
    // rebuilt.
    std::vector<InstalledFace> registeredFaces;
    std::shared_ptr<const Catalogue> catalogue;  // absent until first need
    std::unordered_map<std::string, double> widths;
    std::unordered_map<std::string, FacePtr> faces;
    // Records that loading was tried, not that it worked; fallback can still be null.
    bool fallbackLoaded = false;
    FacePtr fallback;
    // For characters a text's face lacks: the installed face fontconfig
    // picks for each (none: no face has it), and those faces by file.
    std::unordered_map<char32_t, FacePtr> fallbackByCharacter;
    std::map<std::pair<std::string, int>, FacePtr> fallbackFaces;
};

Registry& registry() {
    // The static is initialised once even if several threads arrive together, and as it is never
    // deleted, a thread still measuring at exit finds it intact.
    static Registry* instance = new Registry();  // lives for the whole process
    return *instance;
}

// Caller holds the lock.
std::shared_ptr<const Catalogue> catalogueLocked(Registry& r) {
    // Built while the lock is held, so threads that need it at the same time wait for one
    // catalogue instead of each building their own.
    if (!r.catalogue) {
        if (!r.source) r.source = std::make_shared<FontconfigFontSource>();
        auto faces = r.source->installedFaces();
        // Registered faces follow those of the source; for a PostScript name present in both, the
        // source's face is the one found.
        faces.insert(faces.end(), r.registeredFaces.begin(), r.registeredFaces.end());
        r.catalogue = std::make_shared<const Catalogue>(std::move(faces));
    }
    return r.catalogue;
}

std::shared_ptr<const Catalogue> catalogue() {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    return catalogueLocked(r);
}

// The loaded face for a PostScript name; nothing when no installed face has it
// or its file holds no usable face.
FacePtr faceFor(const std::string& postscriptName) {
    auto& r = registry();
    {
        std::lock_guard guard(r.lock);
        // The lock is released after this check because catalogue() takes it again.
        if (auto it = r.faces.find(postscriptName); it != r.faces.end()) return it->second;
    }
    auto list = catalogue();
    auto found = list->byPostscriptName.find(postscriptName);
    if (found == list->byPostscriptName.end()) return nullptr;
    FacePtr loaded = loadInstalledFace(list->faces[found->second]);
    // A failed load is not remembered; the next request for the name tries again.
    if (!loaded) return nullptr;
    // Loading ran without the lock, so two threads may load the same face. The later one replaces
    // the cache entry, and the earlier stays alive for whoever holds it.
    std::lock_guard guard(r.lock);
    if (r.faces.size() >= kFaceCacheLimit) r.faces.clear();
    r.faces[postscriptName] = loaded;
    return loaded;
}

FacePtr fallbackFace() {
    // Must come before the guard, since it takes the same lock.
    FontMetrics::registerBundledFont();
    auto& r = registry();
    std::lock_guard guard(r.lock);
    return r.fallback;
}

// The face measurement uses: the named one when usable, else the fallback face,
// else the Helvetica stand-in.
FacePtr measuringFace(const std::optional<std::string>& postscriptName) {
    if (postscriptName) {
        if (auto face = faceFor(*postscriptName)) return face;
    }
    if (auto face = fallbackFace()) return face;
    auto helvetica = FontMetrics::resolveFont("Helvetica", 400, "normal").postscriptName();
    // Skips the lookup when Helvetica resolves to the very name that has just failed.
    if (helvetica && helvetica != postscriptName) return faceFor(*helvetica);
    return nullptr;
}

double shapedWidth(const LoadedFace& face, std::string_view text) {
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    // Sets direction, script and language from the text itself; hb_shape needs them to be set.
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(face.font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    std::int64_t total = 0;
    // Advances are summed as 64-bit integers in font units, and only the total is divided.
    for (unsigned i = 0; i < count; ++i) total += positions[i].x_advance;
    hb_buffer_destroy(buffer);
    return static_cast<double>(total) / face.upem;
}

// Sum of the nominal glyphs' advances, without shaping.
double glyphAdvanceWidth(const LoadedFace& face, std::string_view text) {
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    unsigned count = 0;
    // Without shaping, the buffer still holds Unicode characters, not glyph numbers, which is why
    // each one is mapped below.
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    std::int64_t total = 0;
    for (unsigned i = 0; i < count; ++i) {
        hb_codepoint_t glyph = 0;
        // A character the face lacks counts with the advance of glyph 0, the placeholder glyph.
        if (!hb_font_get_nominal_glyph(face.font, infos[i].codepoint, &glyph)) glyph = 0;
        total += hb_font_get_glyph_h_advance(face.font, glyph);
    }
    hb_buffer_destroy(buffer);
    return static_cast<double>(total) / face.upem;
}

// Calls `add(byte, advance)` for each glyph of `text` with the byte offset (in
// `text`) of the character it belongs to and its advance at 1 point: the shaped
// glyphs, or the nominal ones when shaping gives no width, as measurement does.
template <typename Add>
void eachGlyphAdvance(const LoadedFace& face, std::string_view text, Add add) {
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(face.font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
    std::int64_t total = 0;
    for (unsigned i = 0; i < count; ++i) total += positions[i].x_advance;
    // The total is needed before the first call of add, because it decides which of the two sets
    // of advances is reported.
    if (total > 0) {
        for (unsigned i = 0; i < count; ++i)
            add(std::size_t(infos[i].cluster), static_cast<double>(positions[i].x_advance) / face.upem);
    } else {
        // Shaping has replaced the characters in the buffer by glyphs, so the text is put in again
        // to read the characters.
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
        infos = hb_buffer_get_glyph_infos(buffer, &count);
        for (unsigned i = 0; i < count; ++i) {
            hb_codepoint_t glyph = 0;
            if (!hb_font_get_nominal_glyph(face.font, infos[i].codepoint, &glyph)) glyph = 0;
            add(std::size_t(infos[i].cluster), static_cast<double>(hb_font_get_glyph_h_advance(face.font, glyph)) / face.upem);
        }
    }
    hb_buffer_destroy(buffer);
}

// Returns a copy, because the string found belongs to the pattern and goes away with it. A value
// that is not there gives an empty string.
std::string fcString(FcPattern* pattern, const char* object, int n = 0) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, n, &value) != FcResultMatch || !value) return {};
    return reinterpret_cast<const char*>(value);
}

bool hasGlyph(const LoadedFace& face, char32_t character) {
    hb_codepoint_t glyph = 0;
    // Glyph 0 is the placeholder for characters without a glyph, so it does not count as having
    // one.
    return hb_font_get_nominal_glyph(face.font, character, &glyph) && glyph != 0;
}

// fontconfig's current configuration is not safe to change while another
// thread matches in it: every use of it here goes through this lock.
std::mutex& fontconfigLock() {
    static std::mutex lock;
    return lock;
}

// The installed face that fontconfig would draw `character` with, when that
// face has it.
FacePtr fallbackFaceFor(char32_t character) {
    auto& r = registry();
    {
        std::lock_guard guard(r.lock);
        // An entry may be null, meaning that no face was found; that answer is reused as well and
        // saves a new search.
        if (auto it = r.fallbackByCharacter.find(character); it != r.fallbackByCharacter.end()) return it->second;
    }
    std::string path;
    int index = 0;
    std::string postscriptName;
    {
        // Held for the matching only and released before the registry lock is taken again, so the
        // two locks are never held together.
        std::lock_guard guard(fontconfigLock());
        FcPattern* pattern = FcPatternCreate();
        FcCharSet* wanted = FcCharSetCreate();
        FcCharSetAddChar(wanted, static_cast<FcChar32>(character));
        FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
        // FcFontMatch expects a pattern that has been through both substitutions: the
        // configuration's rules first, then the defaults.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
            FcCharSet* has = nullptr;
            // FcFontMatch returns the nearest font even when it lacks the character, so its
            // character set is checked before it is accepted.
            if (FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch && has &&
                FcCharSetHasChar(has, static_cast<FcChar32>(character))) {
                path = fcString(match, FC_FILE);
                FcPatternGetInteger(match, FC_INDEX, 0, &index);
                postscriptName = fcString(match, FC_POSTSCRIPT_NAME);
            }
            FcPatternDestroy(match);
        }
        FcCharSetDestroy(wanted);
        FcPatternDestroy(pattern);
    }
    FacePtr face;
    if (!path.empty()) {
        // Faces are kept by file and index, so the many characters of one script share a single
        // loaded face.
        const auto key = std::make_pair(path, index);
        {
            std::lock_guard guard(r.lock);
            if (auto it = r.fallbackFaces.find(key); it != r.fallbackFaces.end()) face = it->second;
        }
        if (!face) {
            InstalledFace installed;
            installed.path = path;
            installed.faceIndex = static_cast<unsigned>(index);
            // The path serves as the name when fontconfig knows no PostScript name.
            installed.postscriptName = postscriptName.empty() ? path : postscriptName;
            face = loadInstalledFace(installed);
            std::lock_guard guard(r.lock);
            r.fallbackFaces[key] = face;
        }
        // The last word goes to the test that measurement itself uses, in case fontconfig's
        // character set and the loaded face disagree.
        if (face && !hasGlyph(*face, character)) face = nullptr;
    }
    std::lock_guard guard(r.lock);
    // Only the answers per character are dropped here; the loaded faces stay in fallbackFaces.
    if (r.fallbackByCharacter.size() >= 4096) r.fallbackByCharacter.clear();
    r.fallbackByCharacter[character] = face;
    return face;
}

// The next character of UTF-8 `text` from `at` (moved past it); a broken
// sequence reads as U+FFFD, one byte at a time.
char32_t nextCharacter(std::string_view text, std::size_t& at) {
    // The caller must make sure that at lies inside the text.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // The leading bits of the first byte give the length of the sequence: 0xxxxxxx is 1, 110xxxxx
    // is 2, 1110xxxx is 3 and 11110xxx is 4. Other bytes cannot start a character and give 0.
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + static_cast<std::size_t>(length) > text.size()) {
        // Moving on by at least one byte on every path is what lets the loop in faceStretches end.
        ++at;
        return 0xFFFD;
    }
    // The mask removes the length bits. For the bytes E2 82 AC it is 0x0F and leaves 0x2; adding
    // six bits from each of the next two gives 0x82 and then 0x20AC, the euro sign.
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        if ((byte(at + static_cast<std::size_t>(i)) & 0xC0) != 0x80) {
            ++at;
            return 0xFFFD;
        }
        value = (value << 6) | (byte(at + static_cast<std::size_t>(i)) & 0x3F);
    }
    at += static_cast<std::size_t>(length);
    return value;
}

// Characters that belong to the one before them: joiners, variation
// selectors and emoji modifiers.
bool staysWithPrevious(char32_t c) {
    return c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0100 && c <= 0xE01EF);
}

// A range of bytes, with end excluded, that is shaped with one face.
struct FaceStretch {
    std::size_t begin = 0;
    std::size_t end = 0;
    FacePtr face;  // null: the text's own face
};

// The stretches follow one another without gaps and cover the whole text. If the own face lacks
// only the euro sign, "a€b" gives the byte ranges 0 to 1, 1 to 4 and 4 to 5, the middle one with
// another face.
std::vector<FaceStretch> faceStretches(std::string_view text, const std::function<bool(char32_t)>& ownFaceHas) {
    std::vector<FaceStretch> stretches;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t begin = at;
        const char32_t character = nextCharacter(text, at);
        FacePtr face;
        // Giving a joiner or modifier a face of its own would cut an emoji sequence into pieces
        // that are shaped separately.
        if (!stretches.empty() && staysWithPrevious(character)) {
            // Characters below 0x20 are control characters; they stay with the own face and start
            // no search.
            face = stretches.back().face;
        } else if (character >= 0x20 && !ownFaceHas(character)) {
            face = fallbackFaceFor(character);
        }
        // Two null faces compare equal too, so text in the own face stays in one piece and keeps
        // its kerning and ligatures.
        if (!stretches.empty() && stretches.back().face == face) {
            stretches.back().end = at;
        } else {
            stretches.push_back({begin, at, face});
        }
    }
    return stretches;
}

}  // namespace

std::vector<FontMetrics::FallbackRun> FontMetrics::fallbackRuns(std::string_view text,
                                                                const std::function<bool(char32_t)>& ownFaceHas) {
    std::vector<FallbackRun> runs;
    for (auto& stretch : faceStretches(text, ownFaceHas)) {
        // A run left without a face belongs to the text's own face.
        FallbackRun run{stretch.begin, stretch.end, std::nullopt};
        if (stretch.face) {
            run.face = stretch.face->data;
            run.face->owner = stretch.face;  // the face holds its bytes
        }
        runs.push_back(std::move(run));
    }
    return runs;
}

std::vector<InstalledFace> FontconfigFontSource::installedFaces() const {
    std::vector<InstalledFace> out;
    // Loads a configuration separate from fontconfig's current one, so the font list is read
    // afresh and must be destroyed here.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return out;
    FcPattern* pattern = FcPatternCreate();
    // The listed patterns carry only these properties; one that is read below has to be named
    // here.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_POSTSCRIPT_NAME, FC_WEIGHT, FC_SLANT, FC_FILE, FC_INDEX,
                                            static_cast<char*>(nullptr));
    FcFontSet* set = FcFontList(config, pattern, objects);
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcPattern* font = set->fonts[i];
            int index = 0;
            FcPatternGetInteger(font, FC_INDEX, 0, &index);
            if ((index >> 16) != 0) continue;  // named instance of a variable font
            InstalledFace face;
            for (int n = 0;; ++n) {
                auto family = fcString(font, FC_FAMILY, n);
                // An empty string marks the end of the family names.
                if (family.empty()) break;
                face.families.push_back(std::move(family));
            }
            face.postscriptName = fcString(font, FC_POSTSCRIPT_NAME);
            face.path = fcString(font, FC_FILE);
            if (face.path.empty()) continue;
            // This default remains when the pattern has no weight.
            double weight = FC_WEIGHT_REGULAR;
            FcPatternGetDouble(font, FC_WEIGHT, 0, &weight);
            // Converts from fontconfig's own scale to the OpenType one used everywhere else here;
            // regular becomes 400.
            face.weight = FcWeightToOpenTypeDouble(weight);
            int slant = FC_SLANT_ROMAN;
            FcPatternGetInteger(font, FC_SLANT, 0, &slant);
            // Oblique faces count as italic as well.
            face.italic = slant != FC_SLANT_ROMAN;
            face.faceIndex = static_cast<unsigned>(index);
            out.push_back(std::move(face));
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    // fontconfig's list order is not stable between runs; the catalogue's is.
    std::stable_sort(out.begin(), out.end(), [](const InstalledFace& a, const InstalledFace& b) {
        // The order matters beyond tidiness: among faces with the same PostScript name the
        // catalogue keeps the first.
        return std::tie(a.path, a.faceIndex) < std::tie(b.path, b.faceIndex);
    });
    return out;
}

// The bytes are needed only while the names and styles are read. The entries keep the path, and
// loadInstalledFace maps the file when a face is first used.
std::vector<InstalledFace> readFontFaces(const std::string& path) {
    auto bytes = readFile(path);
    if (!bytes || bytes->empty() || bytes->size() > UINT32_MAX) return {};
    hb_blob_t* blob = hb_blob_create(bytes->data(), static_cast<unsigned>(bytes->size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    auto faces = facesOfBlob(blob, path, nullptr);
    hb_blob_destroy(blob);
    return faces;
}

std::vector<InstalledFace> readFontFaces(std::shared_ptr<const std::string> data) {
    if (!data || data->empty() || data->size() > UINT32_MAX) return {};
    hb_blob_t* blob =
        hb_blob_create(data->data(), static_cast<unsigned>(data->size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    // With no path to return to, each entry shares the data and keeps it alive.
    auto faces = facesOfBlob(blob, std::string(), data);
    hb_blob_destroy(blob);
    return faces;
}

// Files are read in the order of paths_; one that cannot be read adds no faces.
std::vector<InstalledFace> FontFileSource::installedFaces() const {
    std::vector<InstalledFace> out;
    for (const auto& path : paths_) {
        auto faces = readFontFaces(path);
        std::move(faces.begin(), faces.end(), std::back_inserter(out));
    }
    return out;
}

namespace FontMetrics {

void addFileToFontconfig(const std::string& path) {
    std::lock_guard guard(fontconfigLock());
    // Adds the file to fontconfig's current configuration, the one that fallbackFaceFor searches
    // for single characters.
    FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str()));
}

const std::vector<FontAlias>& fontAliases() {
    // Substitutes are tried in this order, and only after the requested name was found neither as
    // a family nor as a PostScript name.
    static const std::vector<FontAlias> aliases{
        {"Helvetica", {"Liberation Sans", "Nimbus Sans", "Nimbus Sans L"}},
    };
    return aliases;
}

double coreTextWeightTrait(double weight) {
    // A NaN would pass both range checks below and reach the conversion to an index, so it is
    // answered first, with the value for 400.
    if (std::isnan(weight)) return 0.0;
    // One value for each weight from 100 to 900. The steps are uneven, so nearness in traits can
    // differ from nearness in weights.
    static constexpr std::array<double, 9> traits{-0.8, -0.6, -0.4, 0.0, 0.23, 0.3, 0.4, 0.56, 0.62};
    if (weight <= 100) return traits.front();
    if (weight >= 900) return traits.back();
    double position = (weight - 100) / 100;
    auto lower = static_cast<std::size_t>(std::floor(position));
    double fraction = position - static_cast<double>(lower);
    if (lower >= traits.size() - 1) return traits.back();
    // Interpolates between neighbours: 450 gives position 3.5, so lower is 3, fraction is 0.5 and
    // the result is 0.0 + 0.5 * 0.23 = 0.115.
    return traits[lower] + fraction * (traits[lower + 1] - traits[lower]);
}

std::string resolutionCacheKey(std::string_view family, double weight, std::string_view style) {
    std::array<char, 64> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), weight);
    std::string number = ec == std::errc() ? std::string(buffer.data(), end) : std::string("0");
    // Whole numbers get a decimal part, so weight 400 in style normal gives a key ending in
    // "|400.0|normal".
    if (std::isfinite(weight) && number.find_first_of(".e") == std::string::npos) number += ".0";
    std::string key;
    key.reserve(family.size() + number.size() + style.size() + 2);
    key.append(family).append("|").append(number).append("|").append(style);
    return key;
}

void setOrgFontVariants(std::vector<OrgFontVariant> variants) {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    r.variants = std::move(variants);
    // Cached answers may name a face that the new variants replace. Widths can stay, as they are
    // stored by PostScript name.
    r.resolutions.clear();
}

void invalidateSystemFontLists() {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    // The next lookup builds it again from the source and the registered faces.
    r.catalogue.reset();
}

namespace {

std::optional<FontResolution> matchOrgVariant(const std::vector<OrgFontVariant>& variants, std::string_view family,
                                              double weight, std::string_view style) {
    std::vector<const OrgFontVariant*> ofFamily;
    for (const auto& v : variants)
        if (v.family == family) ofFamily.push_back(&v);
    // Only a family without any variant goes on to the installed fonts; once there is one, a
    // variant is always chosen.
    if (ofFamily.empty()) return std::nullopt;
    for (const auto* v : ofFamily)
        if (v->weight == weight && v->style == style) return FontResolution::orgVariant(v->postscriptName);
    auto nearest = [weight](const std::vector<const OrgFontVariant*>& list) {
        const OrgFontVariant* best = nullptr;
        for (const auto* v : list)
            if (!best || std::fabs(v->weight - weight) < std::fabs(best->weight - weight)) best = v;
        return best;
    };
    std::vector<const OrgFontVariant*> ofStyle;
    for (const auto* v : ofFamily)
        if (v->style == style) ofStyle.push_back(v);
    // The style comes before the weight: a request for 600 italic with variants 400 italic and 700
    // normal takes 400 italic. Neither list passed on is empty, so chosen is never null.
    const OrgFontVariant* chosen = nearest(ofStyle.empty() ? ofFamily : ofStyle);
    return FontResolution::orgVariant(chosen->postscriptName);
}

FontResolution systemLookup(std::string_view family, double weight, std::string_view style) {
    bool italic = style == "italic";
    auto list = catalogue();
    std::string name(family);
    if (list->familyNames.count(name)) {
        // A resolution is passed on as a PostScript name, so a face without one is no use here and
        // the search goes on.
        if (const auto* face = list->bestFace(name, weight, italic); face && !face->postscriptName.empty())
            return FontResolution::systemFont(face->postscriptName);
    }
    if (list->postscriptNames.count(name)) return FontResolution::systemFont(name);
    for (const auto& alias : fontAliases()) {
        if (alias.family != family) continue;
        for (auto substitute : alias.substitutes) {
            std::string substituteName(substitute);
            if (!list->familyNames.count(substituteName)) continue;
            if (const auto* face = list->bestFace(substituteName, weight, italic); face && !face->postscriptName.empty())
                return FontResolution::systemFont(face->postscriptName);
        }
    }
    return FontResolution::missing(name);
}

}  // namespace

FontResolution resolveFont(std::string_view family, double weight, std::string_view style) {
    // An empty family is reported as missing but neither cached nor added to the list of missing
    // families.
    if (family.empty()) return FontResolution::missing(std::string());
    auto& r = registry();
    std::string key = resolutionCacheKey(family, weight, style);
    std::vector<OrgFontVariant> variants;
    {
        std::lock_guard guard(r.lock);
        if (auto it = r.resolutions.find(key); it != r.resolutions.end()) return it->second;
        // Copied so that matching can run without the lock, which systemLookup needs for the
        // catalogue.
        variants = r.variants;
    }
    auto result = matchOrgVariant(variants, family, weight, style);
    if (!result) result = systemLookup(family, weight, style);
    std::lock_guard guard(r.lock);
    // A missing result is cached like the others, which saves repeating the whole search for each
    // text in that family.
    r.resolutions.insert_or_assign(key, *result);
    if (result->isMissing()) r.missingFamilies.insert(std::string(family));
    return *result;
}

std::set<std::string> missingFontFamilies() {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    // Returns a copy made under the lock, so later changes do not reach the caller.
    return r.missingFamilies;
}

void clearMissingFontFamilies() {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    r.missingFamilies.clear();
}

void registerBundledFont() {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    if (r.fallbackLoaded) return;
    r.fallbackLoaded = true;  // a failed load is never retried
    auto size = static_cast<std::size_t>(brevanto_roboto_regular_ttf_end - brevanto_roboto_regular_ttf);
    r.fallback = loadFace(brevanto_roboto_regular_ttf, size, 0, nullptr, "Roboto-Regular");
}

double measureTextWidth(std::string_view text, const std::optional<std::string>& postscriptName) {
    if (text.empty()) return 0;
    auto& r = registry();
    std::string key;
    key.reserve(text.size() + 32);
    // The separator byte keeps name and text apart; without it, name "A" with text "BC" and name
    // "AB" with text "C" would share a key.
    key.append(postscriptName ? std::string_view(*postscriptName) : kFallbackKey).append("\x01").append(text);
    {
        std::lock_guard guard(r.lock);
        if (auto it = r.widths.find(key); it != r.widths.end()) return it->second;
    }
    registerBundledFont();
    // Remains 0, and is cached as such, when no face can be loaded at all.
    double width = 0;
    if (auto face = measuringFace(postscriptName)) {
        // Each stretch with the face that draws it: the own face, or the
        // installed face that has the characters it lacks.
        const auto stretches = faceStretches(text, [&](char32_t c) { return hasGlyph(*face, c); });
        for (const auto& stretch : stretches) {
            const LoadedFace& drawn = stretch.face ? *stretch.face : *face;
            const std::string_view part = text.substr(stretch.begin, stretch.end - stretch.begin);
            double partWidth = shapedWidth(drawn, part);
            // When shaping gives a stretch no width, the plain advances of its characters are used
            // instead.
            if (!(partWidth > 0)) partWidth = glyphAdvanceWidth(drawn, part);
            width += partWidth;
        }
    }
    std::lock_guard guard(r.lock);
    if (r.widths.size() >= kWidthCacheLimit) r.widths.clear();
    r.widths.insert_or_assign(std::move(key), width);
    return width;
}

std::vector<CharacterAdvance> characterAdvances(std::string_view text, const std::optional<std::string>& postscriptName) {
    std::vector<CharacterAdvance> characters;
    const std::vector<std::size_t> ends = graphemeEnds(text);
    characters.reserve(ends.size());
    // One entry for each grapheme, holding the byte offset where it ends, so a letter with
    // combining marks is a single entry.
    for (std::size_t end : ends) characters.push_back({end, 0.0});
    if (characters.empty()) return characters;
    registerBundledFont();
    auto face = measuringFace(postscriptName);
    // Without a face the list still has its full length, with every advance 0.
    if (!face) return characters;
    const auto stretches = faceStretches(text, [&](char32_t c) { return hasGlyph(*face, c); });
    for (const auto& stretch : stretches) {
        const LoadedFace& drawn = stretch.face ? *stretch.face : *face;
        eachGlyphAdvance(drawn, text.substr(stretch.begin, stretch.end - stretch.begin), [&](std::size_t byte, double advance) {
            // byte counts from the start of the stretch. The glyph goes to the first grapheme that
            // ends after it: with ends 1, 4 and 5, a glyph at byte 1 belongs to index 1. A
            // ligature's whole advance goes to the grapheme it starts in, and the minimum keeps
            // the index within the list.
            const auto at = std::upper_bound(ends.begin(), ends.end(), stretch.begin + byte) - ends.begin();
            characters[std::min(std::size_t(at), characters.size() - 1)].advance += advance;
        });
    }
    return characters;
}

double measureStyledTextWidth(std::string_view text, std::string_view family, std::string_view style, double fontSize,
                              double weight) {
    if (text.empty()) return 0;
    auto resolution = resolveFont(family, weight, style);
    // Cached widths are for 1 point and serve all sizes: a cached 2.5 gives 30 at size 12.
    return fontSize * measureTextWidth(text, resolution.postscriptName());
}

double measureFallbackFaceWidth(std::string_view text, double fontSize) {
    if (text.empty()) return 0;
    return fontSize * measureTextWidth(text, std::nullopt);
}

// Drops what was derived from the former source, registered faces included, so fonts have to be
// registered after the source is set. The variants and the bundled face do not depend on the
// source and stay. A null source makes the next lookup use fontconfig.
void setFontSource(std::shared_ptr<const FontSource> source) {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    r.source = std::move(source);
    r.registeredFaces.clear();
    r.catalogue.reset();
    r.resolutions.clear();
    r.missingFamilies.clear();
    r.widths.clear();
    r.faces.clear();
}

namespace {
std::vector<std::string> registerFaces(std::vector<InstalledFace> faces) {
    std::vector<std::string> names;
    // The names are collected first, because the loop below moves the faces away.
    for (const auto& face : faces)
        if (!face.postscriptName.empty()) names.push_back(face.postscriptName);
    auto& r = registry();
    std::lock_guard guard(r.lock);
    for (auto& face : faces) {
        // Removes a face already loaded under this name, so that the next request looks it up in
        // the rebuilt catalogue.
        r.faces.erase(face.postscriptName);
        r.registeredFaces.push_back(std::move(face));
    }
    r.catalogue.reset();
    return names;
}
}  // namespace

namespace {
// True when FreeType, which draws the face, opens it and loads its first and last
// glyphs: a cut-off file or a page of text fails here even where the table
// directory still reads.
bool freetypeOpens(const std::string& bytes, unsigned faceIndex) {
    // Each call has a library of its own, so no FreeType state is shared between threads.
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    FT_Face face = nullptr;
    bool opens = FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                    static_cast<FT_Long>(bytes.size()), static_cast<FT_Long>(faceIndex), &face) == 0;
    if (opens) {
        // Loading without scaling works before any size has been set. Glyph numbers start at 0, so
        // the last of 100 glyphs is 99.
        opens = face->num_glyphs > 0 && FT_Load_Glyph(face, 0, FT_LOAD_NO_SCALE) == 0 &&
                FT_Load_Glyph(face, static_cast<FT_UInt>(face->num_glyphs - 1), FT_LOAD_NO_SCALE) == 0;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return opens;
}
}  // namespace

std::vector<std::string> registerFontFile(const std::string& path) {
    auto bytes = readFile(path);
    if (!bytes) return {};
    std::vector<InstalledFace> faces;
    // Each face of a collection is tested by itself; those that fail are left out and the others
    // are still registered.
    for (auto& face : readFontFaces(path))
        if (freetypeOpens(*bytes, face.faceIndex)) faces.push_back(std::move(face));
    return registerFaces(std::move(faces));
}

std::vector<std::string> registerFontData(std::string bytes) {
    // The bytes move into one shared string that all faces found in them refer to.
    return registerFaces(readFontFaces(std::make_shared<const std::string>(std::move(bytes))));
}

std::optional<FontFaceData> fontFaceData(const std::optional<std::string>& postscriptName) {
    // Chooses the face just as measurement does, so what is drawn matches the measured widths.
    auto face = measuringFace(postscriptName);
    if (!face) return std::nullopt;
    FontFaceData data = face->data;
    data.owner = face;  // the face holds its bytes
    return data;
}

std::size_t widthCacheCount() {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    // Lies between 0 and kWidthCacheLimit.
    return r.widths.size();
}

}  // namespace FontMetrics
}  // namespace brevanto
