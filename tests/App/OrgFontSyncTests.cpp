// The organisation font sync against the stand-in server, with a temporary
// data folder: files and manifest, what the layout engine then resolves and
// embeds, the cache when the server is away, damaged files, and the rules of
// the summary message and the marking.
#include <gtest/gtest.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-font.h>

#include <QThread>
#include <cstdlib>
#include <fstream>

#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TokenStore.hpp"
#include "App/OrgFontSync.hpp"
#include "AppTestSupport.hpp"
#include "Layout/BuiltInLayout.hpp"
#include "Layout/DocumentLayout.hpp"
#include "Layout/FontMetrics.hpp"
#include "Layout/LayoutTestFonts.hpp"
#include "Layout/PdfRendering.hpp"
#include "Support/UUID.hpp"
#include "support/StandInServer.hpp"

namespace brevanto {
namespace {

using testing::StandInFontVariant;
using testing::StandInServer;
namespace Fonts = OrgFontSync;

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class OrgFontSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process's data home for this test; the sync reads it for every folder.
        previousDataHome = std::getenv("XDG_DATA_HOME") ? std::optional<std::string>(std::getenv("XDG_DATA_HOME"))
                                                        : std::nullopt;
        setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
        testing::useTestFonts();
        // Each test is an organisation of its own: the synchronised set lasts for the process.
        const auto issued = server.issueTokens(organization, "device-1");
        tokens->save(TokenPair{issued.accessToken, issued.refreshToken, issued.expiresIn});
    }
    void TearDown() override {
        if (previousDataHome)
            setenv("XDG_DATA_HOME", previousDataHome->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        testing::useTestFonts();
    }

    // Spelled out by hand and not asked of fontsDirectory(), so a change of the folder's place on
    // disk makes these tests fail.
    std::filesystem::path cache() const { return folder.path() / "Brevanto" / "Fonts" / organization; }
    // Runs the whole pass on the calling thread, so files, manifest and error are settled when it
    // returns. Without force, an organisation that is already marked is skipped.
    void pass(bool force = false) { Fonts::runPass(*client, organization, force); }
    // Counts downloads apart from requests for the list. The total runs on through a test and is
    // not reset between passes, so a second pass shows as an increase, such as from 2 to 3.
    std::size_t fileRequests() const {
        std::size_t count = 0;
        for (const auto& request : server.requests())
            if (request.path.ends_with("/file")) ++count;
        return count;
    }
    // The default PostScript name is the one belonging to the first standard font, whose bytes the
    // tests use as a real file. The engine reports a resolved face by this name, whatever family
    // the variant claims.
    static StandInFontVariant variant(std::string id, std::string family, std::string bytes,
                                      std::string postscriptName = "LiberationSerif") {
        return {std::move(id), std::move(family), 400, "normal", "x", "org-fonts/x.ttf", std::move(postscriptName),
                std::move(bytes)};
    }

    testing::TemporaryFolder folder;
    std::optional<std::string> previousDataHome;
    StandInServer server;
    std::shared_ptr<InMemoryTokenStore> tokens = std::make_shared<InMemoryTokenStore>();
    // Built from server and tokens, so both must be declared above it. The token store is filled
    // only in SetUp, before the first request.
    std::shared_ptr<SyncAPIClient> client = std::make_shared<SyncAPIClient>(server.baseURL(), tokens, "device-1");
    std::string organization = "org-" + makeUUID();
};

TEST_F(OrgFontSyncTest, PassWritesFilesAndManifestAndTheLayoutEmbedsTheFaces) {
    pass();
    for (const char* id : {"fv-serif-400", "fv-serif-700", "fv-mono-400", "fv-mono-400i"})
        EXPECT_TRUE(std::filesystem::exists(cache() / (std::string(id) + ".ttf"))) << id;
    const auto manifest = Fonts::decodeManifest(readAll(cache() / "variants.json"));
    ASSERT_TRUE(manifest);
    ASSERT_EQ(manifest->size(), 4u);
    // The entry is found by position, so this relies on the manifest keeping the variants in a
    // fixed order, with the italic fourth.
    EXPECT_EQ(manifest->at(3), (Fonts::CachedVariantMeta{"fv-mono-400i", "Liberation Mono", 400, "italic",
                                                          "LiberationMono-Italic", "ttf"}));
    // The first count is of font files in the folder, the second of manifest entries. They part
    // when a file is removed, giving 3 and 4, or when the list is emptied, giving 4 and 0.
    EXPECT_EQ(Fonts::loadManifest(organization), (Fonts::ManifestCounts{4, 4}));
    EXPECT_FALSE(Fonts::lastError());
    EXPECT_TRUE(Fonts::syncedOrganizations().contains(organization));

    struct Face {
        const char* family;
        double weight;
        const char* style;
        const char* postscriptName;
    } faces[] = {{"Liberation Serif", 400, "normal", "LiberationSerif"},
                 {"Liberation Serif", 700, "normal", "LiberationSerif-Bold"},
                 {"Liberation Mono", 400, "normal", "LiberationMono"},
                 {"Liberation Mono", 400, "italic", "LiberationMono-Italic"}};
    for (const auto& face : faces)
        EXPECT_EQ(FontMetrics::resolveFont(face.family, face.weight, face.style),
                  FontResolution::orgVariant(face.postscriptName))
            << face.postscriptName;

    // A page in one of them embeds that face.
    auto document = sampleInvoiceDocument({}, std::nullopt);
    document.layout.typography.bodyFontFamily = "Liberation Mono";
    auto bytes = renderPDF(layoutDocument(document));
    ASSERT_TRUE(bytes);
    // Poppler takes over the contents of the buffer when loading succeeds, so it is given a copy
    // of its own.
    poppler::byte_array data(bytes->begin(), bytes->end());
    std::unique_ptr<poppler::document> pdf(poppler::document::load_from_data(&data));
    ASSERT_TRUE(pdf);
    bool embedded = false;
    // The name is searched and not compared whole, because a font embedded as a subset carries a
    // tag such as "ABCDEF+" in front of its name.
    for (const auto& font : pdf->fonts())
        if (font.name().find("LiberationMono") != std::string::npos && font.is_embedded()) embedded = true;
    EXPECT_TRUE(embedded);
}

TEST_F(OrgFontSyncTest, MarkedOrganisationIsLeftAloneAndTheCacheServesWhenOffline) {
    pass();
    const auto requests = server.requests().size();
    pass();
    EXPECT_EQ(server.requests().size(), requests);  // a second pass without force asks nothing

    // With the engine's list emptied, the bold face found below can only have come from the files
    // on disk, not from the earlier pass.
    FontMetrics::setOrgFontVariants({});
    server.stop();
    // Force gets past the mark, so the pass does try the stopped server. It reports the failure
    // and still registers the cached files.
    pass(true);
    const auto message = Fonts::lastError();
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->starts_with("Lettertypen ophalen mislukt: ")) << *message;
    EXPECT_EQ(FontMetrics::resolveFont("Liberation Serif", 700, "normal"),
              FontResolution::orgVariant("LiberationSerif-Bold"));
}

TEST_F(OrgFontSyncTest, CacheRegistrationFollowsTheManifestOnly) {
    pass();
    // Removed by hand, and a manifest entry that would step out of the folder.
    std::filesystem::remove(cache() / "fv-serif-700.ttf");
    // A real font is placed exactly where "../x" with extension "ttf" leads from the cache folder.
    // If "Buiten" stays missing, it is because the identifier was refused and not because the file
    // was absent.
    std::filesystem::copy_file(cache() / "fv-mono-400.ttf", folder.path() / "Brevanto" / "Fonts" / "x.ttf");
    auto entries = *Fonts::decodeManifest(readAll(cache() / "variants.json"));
    std::string text = Fonts::encodeManifest(entries);
    // Position 1 is just after the opening bracket, and the trailing comma joins the new entry to
    // those behind it, so the list must not be empty.
    text.insert(1, R"({"variantId": "../x", "family": "Buiten", "weight": 400, "style": "normal",
                       "postscriptName": "LiberationMono", "ext": "ttf"},)");
    std::ofstream(cache() / "variants.json", std::ios::binary | std::ios::trunc) << text;
    // The text now holds five entries. The escaping one is skipped, which leaves 4, against the 3
    // files still in the folder.
    EXPECT_EQ(Fonts::loadManifest(organization), (Fonts::ManifestCounts{3, 4}));

    FontMetrics::setOrgFontVariants({});
    Fonts::registerCachedFonts(cache());
    EXPECT_EQ(FontMetrics::resolveFont("Liberation Serif", 400, "normal"),
              FontResolution::orgVariant("LiberationSerif"));
    EXPECT_TRUE(FontMetrics::resolveFont("Buiten", 400, "normal").isMissing());
    // The removed bold answers with the regular face of its family, as the engine picks the nearest weight.
    EXPECT_NE(FontMetrics::resolveFont("Liberation Serif", 700, "normal"),
              FontResolution::orgVariant("LiberationSerif-Bold"));

    // Without a manifest the engine keeps what it had.
    std::filesystem::remove(cache() / "variants.json");
    Fonts::registerCachedFonts(cache());
    EXPECT_EQ(FontMetrics::resolveFont("Liberation Mono", 400, "normal"), FontResolution::orgVariant("LiberationMono"));
}

TEST_F(OrgFontSyncTest, DamagedFilesAreNotHandedOverAndAreDownloadedAgain) {
    const std::string real = StandInServer::standardFonts().front().bytes;
    // The first variant is the opening third of a real font, so its first bytes are genuine and a
    // look at the file's start alone would not reject it. The second is an error page delivered in
    // place of a font.
    server.setFonts(organization, {variant("cut", "Afgekapt", real.substr(0, real.size() / 3)),
                                   variant("page", "Foutpagina", "<html><body>Er ging iets mis</body></html>")});
    pass();
    EXPECT_TRUE(FontMetrics::resolveFont("Afgekapt", 400, "normal").isMissing());
    EXPECT_TRUE(FontMetrics::resolveFont("Foutpagina", 400, "normal").isMissing());
    EXPECT_FALSE(std::filesystem::exists(cache() / "cut.ttf"));
    EXPECT_FALSE(std::filesystem::exists(cache() / "page.ttf"));
    EXPECT_EQ(Fonts::lastError(), "2 lettertype(n) niet opgehaald \xE2\x80\x94 Afgekapt 400: het bestand is geen "
                                  "bruikbaar lettertype; Foutpagina 400: het bestand is geen bruikbaar lettertype");
    // Nothing usable came through, so the organisation stays unmarked. That is what lets the later
    // pass ask the server again without force.
    EXPECT_FALSE(Fonts::syncedOrganizations().contains(organization));
    EXPECT_EQ(fileRequests(), 2u);

    // Mended on the server: the next pass downloads the file again and uses it.
    server.setFonts(organization, {variant("cut", "Afgekapt", real)});
    pass();
    EXPECT_EQ(fileRequests(), 3u);
    EXPECT_EQ(FontMetrics::resolveFont("Afgekapt", 400, "normal"), FontResolution::orgVariant("LiberationSerif"));
    EXPECT_FALSE(Fonts::lastError());
}

TEST_F(OrgFontSyncTest, DownloadFailuresBecomeFailureLines) {
    const std::string real = StandInServer::standardFonts().front().bytes;
    auto unnamed = variant("nameless", "Naamloos", real);
    unnamed.postscriptName.reset();
    // One variant of the five is usable. The "huge" one is 4 * 1024 * 1024 + 1 = 4194305 bytes
    // long and is refused for its size.
    server.setFonts(organization,
                    {variant("empty", "Leeg", ""), variant("huge", "Groot", std::string(4 * 1024 * 1024 + 1, 'x')),
                     unnamed, variant("../escape", "Ontsnapt", real), variant("good", "Goed", real)});
    pass();
    // Four variants fall away but the message counts two: the nameless and the escaping one are
    // left out before any download and are not reported. The three file requests are for "empty",
    // "huge" and "good".
    EXPECT_EQ(Fonts::lastError(), "2 lettertype(n) niet opgehaald \xE2\x80\x94 Leeg 400: leeg antwoord; Groot 400: "
                                  "Het antwoord van de server is te groot en is niet verwerkt.");
    // One variant came through, so the organisation counts as synchronised.
    EXPECT_TRUE(Fonts::syncedOrganizations().contains(organization));
    EXPECT_EQ(Fonts::loadManifest(organization), (Fonts::ManifestCounts{1, 1}));
    EXPECT_EQ(fileRequests(), 3u);  // nothing asked for the nameless or the escaping variant
}

TEST_F(OrgFontSyncTest, ServerWithoutFontsClearsTheEngineList) {
    pass();
    server.setFonts(organization, {});
    // The first pass marked the organisation, so without force the emptied list would not be
    // noticed.
    pass(true);
    // An empty list is still written out, and decodes to zero entries. With no manifest at all,
    // registerCachedFonts() would leave the engine's list as it was.
    EXPECT_EQ(readAll(cache() / "variants.json"), "[]");
    // The registered file still answers as a face of this process, but no longer as an organisation font.
    EXPECT_NE(FontMetrics::resolveFont("Liberation Mono", 400, "normal").kind(), FontResolution::Kind::orgVariant);
    EXPECT_FALSE(Fonts::lastError());
    // Files of fonts the server no longer lists stay on disk.
    EXPECT_EQ(Fonts::loadManifest(organization), (Fonts::ManifestCounts{4, 0}));
}

TEST_F(OrgFontSyncTest, AsynchronousPassReportsBackOnTheMainThread) {
    testing::qtApplication();
    QObject receiver;
    bool done = false;
    Fonts::sync(client, organization, false, &receiver, [&] {
        // The flag records the thread as well as the call: it stays false if the callback runs on
        // a worker, and the wait below then fails.
        done = QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    EXPECT_TRUE(testing::waitUntil([&] { return done; }));
    EXPECT_EQ(FontMetrics::resolveFont("Liberation Mono", 400, "italic"),
              FontResolution::orgVariant("LiberationMono-Italic"));

    // Synchronised in this run: the next call without force asks the server
    // nothing and reports before it returns, so that a window waiting for it
    // lays out at once.
    const auto requests = server.requests().size();
    bool again = false;
    Fonts::sync(client, organization, false, &receiver, [&] { again = true; });
    EXPECT_TRUE(again);
    EXPECT_EQ(server.requests().size(), requests);
    bool forced = false;
    Fonts::sync(client, organization, true, &receiver, [&] { forced = true; });
    // The test has not run the event loop since the call, so a report that comes back through the
    // loop cannot have set the flag yet.
    EXPECT_FALSE(forced) << "with force a pass runs on a worker first";
    EXPECT_TRUE(testing::waitUntil([&] { return forced; }));
}

TEST(OrgFontSyncRules, SummaryAndMarking) {
    // The message gives the full count but spells out only the first three failures, so D and E do
    // not appear in it.
    const std::vector<std::string> five{"A 400: x", "B 400: x", "C 700: x", "D 400: x", "E 400: x"};
    struct Case {
        const char* name;
        std::vector<std::string> failures;
        // Tells an organisation without fonts, which is marked and gets no message, from one whose
        // listed fonts all failed, which is not marked.
        bool listed;
        std::size_t usable;
        // Failures decide the message first. Without them, a listed set with nothing usable gives
        // kNoneCameThrough, and the remaining cases give no message.
        std::optional<std::string> message;
        // Marked when something is usable or nothing was listed. Failures have no say: five of
        // them beside 2 usable variants still mark the organisation.
        bool marks;
    } cases[] = {
        {"five failures", five, true, 2,
         "5 lettertype(n) niet opgehaald \xE2\x80\x94 A 400: x; B 400: x; C 700: x", true},
        {"none came through", {}, true, 0, std::string(Fonts::kNoneCameThrough), false},
        {"failures and nothing usable", {"A 400: x"}, true, 0,
         "1 lettertype(n) niet opgehaald \xE2\x80\x94 A 400: x", false},
        {"no variants at all", {}, false, 0, std::nullopt, true},
        {"all usable", {}, true, 3, std::nullopt, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Fonts::summaryMessage(c.failures, c.listed, c.usable), c.message) << c.name;
        EXPECT_EQ(Fonts::marksSynchronised(c.listed, c.usable), c.marks) << c.name;
    }
    EXPECT_EQ(Fonts::failureLine("Inter", 700, "leeg antwoord"), "Inter 700: leeg antwoord");
}

TEST(OrgFontSyncRules, ExtensionsStylesAndPathComponents) {
    // An ending of "otf" in either case is kept, and the other keys here, even "a.woff2" and the
    // empty one, give "ttf".
    for (const auto& [key, ext] : std::vector<std::pair<std::string, std::string>>{
             {"org/fonts/a.OTF", "otf"}, {"a.otf", "otf"}, {"a.ttf", "ttf"}, {"a.woff2", "ttf"}, {"", "ttf"}})
        EXPECT_EQ(Fonts::fileExtension(key), ext) << key;
    EXPECT_EQ(Fonts::normalisedStyle("italic"), "italic");
    // Unlike the extension, the style is matched with case, so a capital letter is enough to make
    // it "normal".
    EXPECT_EQ(Fonts::normalisedStyle("Italic"), "normal");
    EXPECT_EQ(Fonts::normalisedStyle("oblique"), "normal");
    // The identifier becomes a folder name, so one that is empty, climbs to the parent or holds a
    // separator gives no directory.
    EXPECT_FALSE(Fonts::fontsDirectory(""));
    EXPECT_FALSE(Fonts::fontsDirectory(".."));
    EXPECT_FALSE(Fonts::fontsDirectory("a/b"));
    EXPECT_TRUE(Fonts::fontsDirectory("org-1"));
}

TEST(OrgFontSyncRules, ManifestDecoding) {
    const std::string good = R"({"variantId": "v", "family": "F", "weight": 400, "style": "normal",
                                 "postscriptName": "P", "ext": "ttf"})";
    struct Case {
        const char* name;
        std::string text;
        // Empty where the whole text must be refused, otherwise the number of entries that remain.
        // A wrong type or a missing key spoils the entire manifest, while a well-formed entry with
        // an unacceptable identifier or extension is only skipped, leaving 1 of 2.
        std::optional<std::size_t> entries;
    } cases[] = {
        {"one entry", "[" + good + "]", 1},
        {"empty", "[]", 0},
        {"not an array", good, std::nullopt},
        {"not JSON", "[{", std::nullopt},
        {"weight as text", R"([{"variantId": "v", "family": "F", "weight": "400", "style": "normal",
                                "postscriptName": "P", "ext": "ttf"}])", std::nullopt},
        {"key missing", R"([{"variantId": "v", "family": "F", "weight": 400, "style": "normal", "ext": "ttf"}])",
         std::nullopt},
        {"escaping identifier skipped", "[" + good + R"(, {"variantId": "../x", "family": "F", "weight": 400,
                                         "style": "normal", "postscriptName": "P", "ext": "ttf"}])", 1},
        {"other extension skipped", "[" + good + R"(, {"variantId": "w", "family": "F", "weight": 400,
                                     "style": "normal", "postscriptName": "P", "ext": "sh"}])", 1},
    };
    for (const auto& c : cases) {
        const auto decoded = Fonts::decodeManifest(c.text);
        // Stops the test on a mismatch, so c.entries is sure to hold a value where it is
        // dereferenced below.
        ASSERT_EQ(decoded.has_value(), c.entries.has_value()) << c.name;
        if (decoded) {
            EXPECT_EQ(decoded->size(), *c.entries) << c.name;
        }
    }
    // Weight 700, italic and "otf" differ from the values used in the cases above, so a field that
    // is lost or replaced by a usual value on the way out or back would show.
    const std::vector<Fonts::CachedVariantMeta> entries{{"v", "F", 700, "italic", "P-BoldItalic", "otf"}};
    EXPECT_EQ(Fonts::decodeManifest(Fonts::encodeManifest(entries)), entries);
}

}  // namespace
}  // namespace brevanto
