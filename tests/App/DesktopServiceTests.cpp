// Web sessions, the widget snapshot, the update checker and "--share".
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "APIClient/CurlHTTPTransport.hpp"
#include "App/ShareCommand.hpp"
#include "App/SharedFileImporter.hpp"
#include "App/UpdateController.hpp"
#include "App/WebSessionPresenter.hpp"
#include "App/WidgetSnapshot.hpp"
#include "ServiceTestSupport.hpp"
#include "Support/Calendar.hpp"

namespace brevanto::testing {
namespace {

struct WebSessionTest : ServiceTest {
    std::vector<std::string> opened;
    ManualClock clock{*parseMoment("2026-12-16T10:00:00.000Z")};
    WebBridgePresenter presenter{"https://app.brevanto.nl",
                                 [this](const std::string& url) {
                                     opened.push_back(url);
                                     return true;
                                 },
                                 clock};
};

TEST_F(WebSessionTest, OnlyHttpsPagesOnTheServicesHostOpen) {
    const std::vector<std::pair<std::string, bool>> table{
        {"https://app.brevanto.nl/web/session/abc", true},
        {"https://APP.brevanto.nl/x", true},
        {"http://app.brevanto.nl/x", false},
        {"https://app.brevanto.nl:8443/x", false},
        {"https://evil.example/app.brevanto.nl", false},
        {"https://app.brevanto.nl.evil.example/x", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& [url, allowed] : table) EXPECT_EQ(presenter.isAllowed(url), allowed) << url;
}

TEST_F(WebSessionTest, QuickRepeatsOpenOnePageAndTheAddressIsNeverLogged) {
    WebBridgePresenter toStandIn(server.baseURL(), [this](const std::string& url) {
        opened.push_back(url);
        return true;
    }, clock);
    auto open = [&](const std::string& url) { (void)toStandIn.open(url); };
    EXPECT_TRUE(WebSessions::openWebSession(*client, "/settings/integrations", open));
    EXPECT_TRUE(WebSessions::openWebSession(*client, "/settings/integrations", open));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(server.count("POST", "/api/native/web-session"), 2u);
    EXPECT_EQ(server.requests("POST", "/api/native/web-session")[0].json()["next"], "/settings/integrations");
    clock.advance(WebBridgePresenter::kRepeatWindow);
    EXPECT_TRUE(WebSessions::openWebSession(*client, "/account", open));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_NE(opened[0], opened[1]);  // a new one-time address every time
    for (const auto& url : opened) EXPECT_FALSE(logCapture.contains(url));
}

TEST_F(WebSessionTest, AFailedOrBadLinkRequestOpensNothing) {
    server.enqueue("POST", "/api/native/web-session", StandInReply::json(200, {{"url", "geen adres"}}));
    server.enqueue("POST", "/api/native/web-session", StandInReply::json(500, {{"error", "x"}}));
    auto open = [this](const std::string& url) { opened.push_back(url); };
    EXPECT_FALSE(WebSessions::openWebSession(*client, "/x", open));
    EXPECT_FALSE(WebSessions::openWebSession(*client, "/x", open));
    EXPECT_TRUE(opened.empty());
}

TEST(WidgetSnapshotTest, DecodesTheSharedFormatStrictly) {
    const auto good = WidgetSnapshot::decode(
        R"({"outstandingCents":123456,"outstandingCount":3,"overdueCents":-5,"overdueCount":1,"generatedAt":1.5,"extra":true})");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->outstandingCents, 123456);
    EXPECT_EQ(good->overdueCents, -5);
    EXPECT_EQ(formatMoment(good->generatedAt), "2001-01-01T00:00:01.500Z");
    for (const char* bad : {
             R"({"outstandingCents":1,"outstandingCount":1,"overdueCents":1,"overdueCount":1,"generatedAt":"2026-01-01T00:00:00Z"})",
             R"({"outstandingCents":1,"outstandingCount":1,"overdueCents":1,"generatedAt":0})",
             R"({"outstandingCents":"1","outstandingCount":1,"overdueCents":1,"overdueCount":1,"generatedAt":0})",
             "niet json", "[]"}) {
        EXPECT_FALSE(WidgetSnapshot::decode(bad)) << bad;
    }
}

TEST(WidgetSnapshotTest, ReadsTheContainersFileAndNothingWithoutIt) {
    TemporaryFolder folder;
    const AppLocations locations = AppLocations::under(folder.path());
    EXPECT_FALSE(WidgetSnapshotWriter::read(locations));  // no file yet
    const auto file = WidgetSnapshotWriter::fileURL(locations);
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, locations.containerRoot / "snapshot.json");
    std::ofstream(*file) << R"({"outstandingCents":1,"outstandingCount":2,"overdueCents":3,"overdueCount":4,"generatedAt":0})";
    EXPECT_EQ(WidgetSnapshotWriter::read(locations)->overdueCount, 4);

    AppLocations unavailable = locations;
    unavailable.containerRoot = "/proc/brevanto-no-container";
    EXPECT_FALSE(WidgetSnapshotWriter::fileURL(unavailable));
    EXPECT_FALSE(WidgetSnapshotWriter::read(unavailable));
}

struct UpdaterTest : ::testing::Test {
    AppUpdater updater(std::optional<std::string> feed) {
        return AppUpdater(std::move(feed), "1.3", std::make_shared<CurlHTTPTransport>(), [this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    StandInServer server;
    std::vector<std::string> opened;
};

TEST_F(UpdaterTest, ChecksOnlyWithAFeedAndOnlyTells) {
    EXPECT_FALSE(updater(std::nullopt).canCheckForUpdates());
    EXPECT_EQ(updater(std::nullopt).checkForUpdates().kind, UpdateCheckResult::Case::failed);

    const std::string feed = server.baseURL() + "/feed.json";
    struct Row {
        nlohmann::json body;
        UpdateCheckResult::Case expected;
    };
    const std::vector<Row> table{
        {{{"version", "1.10"}, {"url", "https://brevanto.nl/download"}}, UpdateCheckResult::Case::updateAvailable},
        {{{"version", "1.3"}, {"url", "https://brevanto.nl/download"}}, UpdateCheckResult::Case::upToDate},
        {{{"version", "1.2.9"}, {"url", "https://brevanto.nl/download"}}, UpdateCheckResult::Case::upToDate},
        {{{"version", "2.0-beta"}, {"url", "https://brevanto.nl/download"}}, UpdateCheckResult::Case::failed},
        {{{"version", "2.0"}, {"url", "http://brevanto.nl/download"}}, UpdateCheckResult::Case::failed},
        {{{"version", "2.0"}}, UpdateCheckResult::Case::failed},
    };
    for (const auto& row : table) {
        server.enqueue("GET", "/feed.json", StandInReply::json(200, row.body));
        const auto result = updater(feed).checkForUpdates();
        EXPECT_EQ(result.kind, row.expected) << row.body.dump();
        if (result.kind == UpdateCheckResult::Case::updateAvailable) {
            EXPECT_EQ(result.version, "1.10");
            EXPECT_TRUE(updater(feed).openReleasePage(result));
        }
    }
    EXPECT_EQ(opened, std::vector<std::string>{"https://brevanto.nl/download"});
    EXPECT_FALSE(updater(feed).openReleasePage(UpdateCheckResult{UpdateCheckResult::Case::upToDate, {}, {}}));
    for (const auto& request : server.requests()) EXPECT_EQ(request.method, "GET");  // it only ever reads the feed
}

std::string encodedSpaces(std::string path) {
    for (std::size_t at = path.find(' '); at != std::string::npos; at = path.find(' ', at)) path.replace(at, 1, "%20");
    return path;
}

struct ShareTest : ServiceTest {
    std::filesystem::path source(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(folder.path() / "Downloads");
        const auto path = folder.path() / "Downloads" / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(ShareTest, SharedFilesAreStagedWithTheirSidecarAndImportedOnce) {
    const auto arguments = ShareCommand::parseArguments(
        {"brevanto", "--share", source("bon.PDF", "%PDF-1.7 bon").string(),
         "file://" + encodedSpaces(source("foto 1.jpg", "\xFF\xD8\xFF\xE0 JFIF").string()), source("notes.txt", "x").string(),
         (folder.path() / "missing.png").string()});
    ASSERT_TRUE(arguments);
    ASSERT_EQ(arguments->size(), 4u);
    EXPECT_EQ((*arguments)[1], folder.path() / "Downloads" / "foto 1.jpg");  // file:// address, space decoded

    const auto result = ShareCommand::stageFiles(*arguments, store);
    EXPECT_EQ(result.staged.size(), 2u);
    ASSERT_EQ(result.refused.size(), 2u);
    EXPECT_EQ(result.refused[0], "\u2068notes.txt\u2069: alleen PDF, JPEG, PNG en HEIC");

    SharedFileImporter(store, *repository).importSharedFiles();
    const auto queued = rows();
    ASSERT_EQ(queued.size(), 2u);
    for (const auto& row : queued) {
        EXPECT_EQ(row.source, "share");
        // The file waits under "<key>_<name>"; the queue knows it by its own name.
        EXPECT_TRUE(row.fileName == "bon.PDF" || row.fileName == "foto 1.jpg") << row.fileName;
        EXPECT_EQ(row.relativePath, std::string(PendingUploadStore::kFolderName) + "/" + row.idempotencyKey + "_" + row.fileName);
    }
    for (const auto& entry : std::filesystem::directory_iterator(uploadFolder())) {
        EXPECT_FALSE(entry.path().string().ends_with(".meta.json"));  // sidecars consumed
        EXPECT_FALSE(entry.path().filename().string().starts_with("."));  // nothing left aside
    }
    EXPECT_FALSE(ShareCommand::parseArguments({"brevanto", "brevanto://callback"}));
}

// A file whose contents wait already (shared before, not yet sent) is not
// staged again; the exit status says whether every file was taken.
TEST_F(ShareTest, AFileThatWaitsAlreadyIsNotStagedAgainAndTheStatusSaysWhatWasTaken) {
    const auto first = ShareCommand::stageFiles({source("bon.pdf", "%PDF-1.7 bon")}, store);
    EXPECT_EQ(first.taken, std::vector<std::string>{"bon.pdf"});
    EXPECT_EQ(ShareCommand::exitStatus(first), 0);
    EXPECT_EQ(ShareCommand::reportText(first), "\u2068bon.pdf\u2069: gedeeld");
    const auto second = ShareCommand::stageFiles({source("bon (1).pdf", "%PDF-1.7 bon"), source("ander.pdf", "%PDF-1.7 ander")}, store);
    EXPECT_EQ(second.alreadyWaiting, std::vector<std::string>{"bon (1).pdf"});
    EXPECT_EQ(second.taken, std::vector<std::string>{"ander.pdf"});
    EXPECT_EQ(ShareCommand::exitStatus(second), 0);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(uploadFolder()))
        if (!entry.path().string().ends_with(".meta.json")) ++files;
    EXPECT_EQ(files, 2u);
    const auto refused = ShareCommand::stageFiles({source("notes.txt", "x")}, store);
    EXPECT_EQ(ShareCommand::exitStatus(refused), 1);
    EXPECT_EQ(ShareCommand::reportText(refused), "\u2068notes.txt\u2069: niet gedeeld, alleen PDF, JPEG, PNG en HEIC");
}

TEST(SharedFileContent, TheFirstBytesSayWhatAFileIs) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> table{
        {"%PDF-1.7\n", "application/pdf"},
        {"\xFF\xD8\xFF\xDB", "image/jpeg"},
        {"\x89PNG\r\n\x1A\n\0\0", "image/png"},
        {std::string("\0\0\0\x18" "ftypheic\0\0\0\0", 16), "image/heic"},
        {std::string("\0\0\0\x18" "ftypmif1\0\0\0\0", 16), "image/heic"},
        {std::string("\0\0\0\x18" "ftypisom\0\0\0\0", 16), std::nullopt},  // a video
        {"-----BEGIN OPENSSH PRIVATE KEY-----", std::nullopt},
        {"%PDF", std::nullopt},
        {"\x89PNG", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [bytes, type] : table) EXPECT_EQ(SharedFiles::contentType(bytes), type) << bytes;
}

// A file is taken by what its bytes are, and sent as that; a link another
// user placed in a folder others may write is not followed.
TEST_F(ShareTest, OnlyADocumentOrPictureIsTakenAndAnotherUsersLinkIsRefused) {
    std::vector<std::filesystem::path> files{source("bon.pdf", "-----BEGIN OPENSSH PRIVATE KEY-----"),
                                             source("foto.jpg", "\x89PNG\r\n\x1A\n png")};
    std::vector<std::string> refusals{"\u2068bon.pdf\u2069: de inhoud is geen PDF, JPEG, PNG of HEIC"};
    if (::geteuid() == 0) {
        // Only root makes a link another user owns.
        const auto open = folder.path() / "open";
        std::filesystem::create_directories(open);
        std::filesystem::permissions(open, std::filesystem::perms::all);
        std::filesystem::create_symlink(source("echt.pdf", "%PDF-1.7 privé"), open / "factuur.pdf");
        ASSERT_EQ(::lchown((open / "factuur.pdf").c_str(), 65534, 65534), 0);
        files.push_back(open / "factuur.pdf");
        refusals.push_back("\u2068factuur.pdf\u2069: een koppeling van een andere gebruiker in een map waarin anderen kunnen schrijven");
    }
    const auto result = ShareCommand::stageFiles(files, store);
    EXPECT_EQ(result.refused, refusals);
    EXPECT_EQ(result.taken, std::vector<std::string>{"foto.jpg"});
    SharedFileImporter(store, *repository).importSharedFiles();
    const auto queued = rows();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].mimeType, "image/png");
}

// Every file on a line of its own with what became of it, each name
// isolated (a right-to-left name turns nothing around it); a name longer
// than the file system takes beside the staged prefix is staged shorter and
// queued, sent and reported whole.
TEST_F(ShareTest, TheReportNamesEveryFileIsolatedAndALongNameIsSharedWhole) {
    const std::string rtl = "\xD7\xA7\xD7\x91\xD7\x9C\xD7\x94 1.pdf";  // Hebrew "receipt"
    std::string longName(240, 'b');
    longName += "\xC3\xA9.pdf";  // a two-byte character where a cut could fall
    const auto result = ShareCommand::stageFiles({source(rtl, "%PDF-1.7 rtl"), source(longName, "%PDF-1.7 lang"),
                                                  source("notes.txt", "x"), source("weer.pdf", "%PDF-1.7 rtl")},
                                                 store);
    ASSERT_EQ(result.taken, (std::vector<std::string>{rtl, longName}));
    for (const auto& staged : result.staged) EXPECT_LE(staged.size() + SharedFiles::kSidecarSuffix.size(), 255u) << staged;
    EXPECT_EQ(ShareCommand::reportText(result),
              "\u2068" + rtl + "\u2069: gedeeld\u2028\u2068" + longName + "\u2069: gedeeld\u2028"
              "\u2068notes.txt\u2069: niet gedeeld, alleen PDF, JPEG, PNG en HEIC\u2028\u2068weer.pdf\u2069: wacht al op upload");
    SharedFileImporter(store, *repository).importSharedFiles();
    std::vector<std::string> names;
    for (const auto& row : rows()) names.push_back(row.fileName);
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected{rtl, longName};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

TEST_F(ShareTest, DecodedControlCharactersAreRefused) {
    const auto real = source("x", "geheim");
    const auto arguments = ShareCommand::parseArguments(
        {"brevanto", "--share", "file://" + real.string() + "%00.pdf", "file://" + real.string() + "%0A.pdf",
         "file://localhost" + real.string() + "%1b.pdf", real.string() + "\n.pdf"});
    ASSERT_TRUE(arguments);
    ASSERT_EQ(arguments->size(), 4u);
    EXPECT_EQ((*arguments)[0].native(), real.string() + std::string(1, '\0') + ".pdf");
    const auto result = ShareCommand::stageFiles(*arguments, store);
    EXPECT_TRUE(result.staged.empty());
    ASSERT_EQ(result.refused.size(), 4u);
    for (const auto& refusal : result.refused) {
        EXPECT_TRUE(refusal.ends_with(": de bestandsnaam bevat ongeldige tekens")) << refusal;
        for (const char c : refusal) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << refusal;
    }
    EXPECT_FALSE(std::filesystem::exists(uploadFolder()) && !std::filesystem::is_empty(uploadFolder()));
}

TEST_F(ShareTest, TheShareEntryOffersTheFourTypes) {
    const std::string text = ShareCommand::shareDesktopEntryText("/opt/brevanto/bin/brevanto");
    EXPECT_NE(text.find("Exec=\"/opt/brevanto/bin/brevanto\" --share %F\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MimeType=application/pdf;image/jpeg;image/png;image/heic;\n"), std::string::npos);
    EXPECT_NE(text.find("NoDisplay=true\n"), std::string::npos);
    EXPECT_EQ(text.find("x-scheme-handler"), std::string::npos);
    EXPECT_TRUE(ShareCommand::installShareDesktopEntry(folder.path() / "applications", "/opt/brevanto/bin/brevanto"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "applications" / std::string(ShareCommand::kDesktopFileName)));
}

}  // namespace
}  // namespace brevanto::testing
