// The organisation fonts of the design pane: the naming and ordering rules of
// variants, and the section against the stand-in server with the real font
// sync writing into a temporary data folder: uploads one by one, the size
// limit before any read, deletion, and specimens drawn in the organisation's
// own faces.
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <fstream>

#include "App/OrgFontSync.hpp"
#include "Layout/LayoutTestFonts.hpp"
#include "Screens/Settings/OntwerpStijlSettings.hpp"
#include "Screens/Settings/OrgFontsSection.hpp"
#include "SettingsFixture.hpp"
#include "Support/UUID.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/Card.hpp"
#include "UI/SettingsChoiceRows.hpp"

namespace brevanto::testing {
namespace {

using json = nlohmann::json;

// Sets the fields that the naming and ordering rules are tested on; the rest keep their defaults.
NativeFontVariant variant(std::string id, std::int64_t weight, std::string style,
                          std::optional<std::string> subfamily = std::nullopt) {
    NativeFontVariant made;
    made.id = std::move(id);
    made.weight = weight;
    made.style = std::move(style);
    made.subfamilyName = std::move(subfamily);
    return made;
}

std::vector<std::string> idsOf(const std::vector<NativeFontVariant>& variants) {
    std::vector<std::string> ids;
    for (const auto& v : variants) ids.push_back(v.id);
    return ids;
}

// A weight in the table gives its name directly. For other weights the subfamily is searched for a
// known word, ignoring case, and if that finds nothing the weight is rounded to the nearest
// hundred and held between 100 and 900: 449 becomes 400 and Regular, 450 becomes 500 and Medium,
// 1000 becomes 900 and Black. The two INT64 limits must come through the rounding without
// overflow.
TEST(OrgFontRules, WeightNames) {
    const std::tuple<std::int64_t, std::optional<std::string>, const char*> cases[] = {
        {700, std::nullopt, "Bold"},
        {700, std::string("Black"), "Bold"},  // the table wins over the subfamily
        {550, std::string("condensed MEDIUM"), "Medium"},
        {550, std::string("ExtraBold Italic"), "ExtraBold"},  // longer words first
        {550, std::string(""), "SemiBold"},
        {550, std::nullopt, "SemiBold"},  // 5.5 rounds away from zero
        {450, std::nullopt, "Medium"},
        {350, std::nullopt, "Regular"},
        {449, std::nullopt, "Regular"},
        {0, std::nullopt, "Thin"},
        {1000, std::nullopt, "Black"},
        {-250, std::nullopt, "Thin"},
        {INT64_MAX, std::nullopt, "Black"},
        {INT64_MIN, std::nullopt, "Thin"},
    };
    for (const auto& [weight, subfamily, expected] : cases) {
        EXPECT_EQ(OrgFonts::weightName(weight, subfamily), QString::fromLatin1(expected)) << weight;
    }
    EXPECT_EQ(OrgFonts::variantLabel(variant("a", 700, "italic")), "Bold Italic");
    EXPECT_EQ(OrgFonts::variantLabel(variant("a", 400, "Italic")), "Regular");  // exactly "italic" only
    EXPECT_EQ(OrgFonts::variantCount(1), "1 variant");
    EXPECT_EQ(OrgFonts::variantCount(0), "0 varianten");
    EXPECT_EQ(OrgFonts::variantCount(3), "3 varianten");
    // A blank sample falls back to the standard text. Otherwise the outer white space goes, the
    // no-break space included, and inner spaces stay.
    EXPECT_EQ(OrgFonts::specimenSample(" \t "), OrgFonts::kSampleText);
    EXPECT_EQ(OrgFonts::specimenSample("\u00a0Abc d\t"), "Abc d");
}

// Upright variants come first by weight, then all other styles together by weight. That gives one
// consistent key, so a sort never meets contradicting comparisons.
TEST(OrgFontRules, VariantOrderIsOneKeyForEveryStyleAndThePreviewPrefersRegular) {
    const std::vector<NativeFontVariant> mixed{variant("700i", 700, "italic"), variant("400i", 400, "italic"),
                                               variant("700n", 700, "normal")};
    EXPECT_EQ(idsOf(OrgFonts::sortedVariants(mixed)), (std::vector<std::string>{"700n", "400i", "700i"}));
    // The preview puts upright before weight: 400i has the regular weight, but the upright 700n is
    // chosen.
    EXPECT_EQ(OrgFonts::previewVariant(mixed)->id, "700n");

    // A third style sorts with the other non-upright ones by weight; equal keys keep the server's order.
    const std::vector<NativeFontVariant> three{variant("o500", 500, "oblique"), variant("i300", 300, "italic"),
                                               variant("n700", 700, "normal"),  variant("i500", 500, "italic"),
                                               variant("n100", 100, "normal"),  variant("o300", 300, "oblique")};
    // i300 stands before o300 in the input and o500 before i500, and both pairs keep that order,
    // which requires a stable sort.
    EXPECT_EQ(idsOf(OrgFonts::sortedVariants(three)),
              (std::vector<std::string>{"n100", "n700", "i300", "o300", "o500", "i500"}));

    // Without an upright 400 the first upright one is taken, here the 300. With italics alone, as
    // two lines down, it is the first in the given order, so the 700 wins although a 400 is
    // present.
    EXPECT_EQ(OrgFonts::previewVariant({variant("a", 300, "normal"), variant("b", 500, "normal")})->id, "a");
    EXPECT_EQ(OrgFonts::previewVariant({variant("a", 700, "normal"), variant("b", 400, "normal")})->id, "b");
    EXPECT_EQ(OrgFonts::previewVariant({variant("a", 700, "italic"), variant("b", 400, "italic")})->id, "a");
    EXPECT_FALSE(OrgFonts::previewVariant({}));
}

// The pane runs with the real font sync, which writes below XDG_DATA_HOME. The fixture therefore
// points that variable to a temporary folder for one test and has to end the sync before the
// folder goes.
class OrgFontsTest : public SettingsTest {
protected:
    // The data home of the font sync for the test's duration.
    struct TemporaryFolderGuard {
        // The UUID keeps tests that run side by side out of each other's folder. The member is
        // initialised before the constructor body creates the directory.
        std::filesystem::path folder = std::filesystem::temp_directory_path() / ("brevanto-fonts-" + makeUUID());
        std::optional<std::string> previous;
        TemporaryFolderGuard() {
            std::filesystem::create_directories(folder);
            // The value is copied into a string because setenv may invalidate the pointer from
            // getenv. An unset variable stays nullopt, so it can be told apart from one set to an
            // empty text.
            if (const char* value = std::getenv("XDG_DATA_HOME")) previous = value;
            setenv("XDG_DATA_HOME", folder.c_str(), 1);
        }
        ~TemporaryFolderGuard() {
            if (previous) {
                setenv("XDG_DATA_HOME", previous->c_str(), 1);
            } else {
                // A variable that was unset before is removed again; setting it to an empty text
                // would leave a different environment for later tests.
                unsetenv("XDG_DATA_HOME");
            }
            std::error_code ignored;
            // The error_code overload does not report a failed removal by throwing, which would
            // end the program from within a destructor.
            std::filesystem::remove_all(folder, ignored);
        }
        const std::filesystem::path& path() const { return folder; }
    };

    TemporaryFolderGuard data;
    QStringList notices;
    std::unique_ptr<SettingsRootView> shown;
    std::string organization = "org-" + makeUUID();  // a fresh cache folder per test

    void SetUp() override {
        // The base comes first: the lines below already use its server and token store.
        SettingsTest::SetUp();
        useTestFonts();
        // The tokens name this test's organisation, so the sync writes a folder of its own.
        const auto tokens = server.issueTokens(organization, kDevice);
        // Saved before any window exists, because the pane reads the organisation's id from these
        // tokens.
        store->save(TokenPair{tokens.accessToken, tokens.refreshToken, tokens.expiresIn});
    }
    // The order matters: the window goes first so that no pane starts new work, and the sync is
    // ended last. Only after this method are the members destroyed, when `data` deletes the folder
    // the sync was writing to.
    void TearDown() override {
        shown.reset();
        SettingsTest::TearDown();
        OrgFontSync::cancelAndWait();
        useTestFonts();
    }

    // With `sessionWork` the changes run on the fixture's group, as the
    // session's, and a result no pane takes becomes a notice.
    OrgFontsSection& section(bool sessionWork = false) {
        auto environment = this->environment();
        if (sessionWork) {
            // Without this pointer the environment keeps what the base fixture gave it; the test
            // that closes its window in mid-upload needs the group, which outlives the pane.
            environment.work = &work;
            environment.reportNotice = [this](const QString& text) { notices.push_back(text); };
        }
        // The store is captured itself, not through the fixture, and read at call time. Without
        // stored tokens there is no organisation id.
        environment.storedOrganizationId = [store = store]() -> std::optional<std::string> {
            const auto pair = store->load();
            return pair ? pair->organizationId() : std::nullopt;
        };
        environment.syncOrgFonts = [client = apiClient](const std::string& organizationId, QObject* receiver,
                                                        std::function<void()> done) {
            OrgFontSync::sync(client, organizationId, true, receiver, std::move(done));
        };
        // The hooks above must be set by now, since the environment is moved into the window.
        shown = std::make_unique<SettingsRootView>(std::move(environment), nullptr, SettingsPane::ontwerp);
        shown->resize(900, 640);
        shown->show();
        auto* screen = dynamic_cast<OntwerpStijlScreen*>(shown->detailRoot());
        EXPECT_NE(screen, nullptr);
        auto* fonts = screen->fontsSection();
        // Tests start after the first load has finished, so the families are listed and a load
        // count taken then is complete.
        EXPECT_TRUE(waitUntil([&] { return fonts->loadsFinished() >= 1; }));
        return *fonts;
    }

    // A negative size copies a real font under the given name; zero or more writes that many zero
    // bytes, for tests on the size limit. The extension need not match the content.
    std::string fontFile(const std::string& name, qint64 size = -1) {
        const auto path = data.path() / name;
        std::ofstream out(path, std::ios::binary);
        if (size < 0) {
            std::ifstream in(kLiberationDir + "LiberationSans-Regular.ttf", std::ios::binary);
            out << in.rdbuf();
        } else {
            out << std::string(static_cast<std::size_t>(size), '\0');
        }
        return path.string();
    }

    void scrollToFonts() {
        auto* screen = dynamic_cast<OntwerpStijlScreen*>(shown->detailRoot());
        for (auto* area : screen->findChildren<QScrollArea*>()) {
            // Asks each scroll area in turn to bring the section into view, with a margin of 40
            // pixels above and below.
            area->ensureWidgetVisible(screen->fontsSection(), 0, 40);
        }
    }

};

// Listing and uploading share this path; deletion adds the variant's id to it.
constexpr const char* kFontsPath = "/api/native/v1/fonts";

TEST_F(OrgFontsTest, ThreeUploadsWithTheSecondRefusedSendAllThreeShowTheRefusalAndReloadOnce) {
    // Atomic, so the count is right whichever thread the server runs the handler on.
    std::atomic<int> posts{0};
    server.route("POST", kFontsPath, [&posts](const RecordedRequest&) {
        // The counter goes up before the comparison, so the second request is the one refused.
        if (++posts == 2) return StandInReply::json(409, {{"error", "Dit bestand is geen geldig lettertype."}});
        return StandInReply::json(200, {{"id", "fv-new"}, {"displayName", "Nieuw"}, {"family", "Nieuw"},
                                        {"weight", 400}, {"style", "normal"}, {"storageKey", "org-fonts/x.ttf"}});
    });
    auto& fonts = section();
    // One load is the pane's listing and the font sync's own.
    const std::size_t oneLoad = server.count("GET", kFontsPath);
    ASSERT_EQ(oneLoad, 2u);
    ASSERT_EQ(fonts.families().size(), 2u);
    const QStringList files{QString::fromStdString(fontFile("Huis-Regular.ttf")),
                            QString::fromStdString(fontFile("Huis-Kapot.otf")),
                            QString::fromStdString(fontFile("Huis-Bold.ttf"))};
    // The dialog's answer has to be waiting before the click, which opens the dialog and takes it.
    fileDialogs.answers.push_back(files);
    fonts.uploadButton()->click();
    // The busy state is set within the click itself, with no event processed in between, so a
    // second click cannot start another run.
    EXPECT_TRUE(fonts.isUploading());
    EXPECT_FALSE(fonts.uploadButton()->isEnabled());
    EXPECT_EQ(fonts.uploadButton()->text(), QStringLiteral("Uploaden…"));
    ASSERT_TRUE(waitUntil([&] { return !fonts.isUploading(); }));

    const auto uploads = server.requests("POST", kFontsPath);
    // Three requests with one file each: the refusal of the second did not stop the third.
    ASSERT_EQ(uploads.size(), 3u);
    ASSERT_EQ(uploads[0].formParts.size(), 1u);
    // The name is sent without its folder.
    EXPECT_EQ(uploads[0].formParts[0].filename, "Huis-Regular.ttf");
    ASSERT_EQ(uploads[1].formParts.size(), 1u);
    // The type follows from the extension: the bytes of this file are those of a TrueType font.
    EXPECT_EQ(uploads[1].formParts[0].contentType, "font/otf");
    EXPECT_EQ(uploads[2].formParts[0].content.size(),
              std::filesystem::file_size(kLiberationDir + "LiberationSans-Regular.ttf"));
    EXPECT_EQ(fonts.fontError(), "Dit bestand is geen geldig lettertype.");
    EXPECT_EQ(server.count("GET", kFontsPath), 2 * oneLoad);  // the run reloads once
    EXPECT_EQ(fonts.lastRun().size(), 3u);
    EXPECT_FALSE(fonts.lastRun()[0].error);
    // lastRun keeps the order of the chosen files, so index 1 is the refused one.
    EXPECT_TRUE(fonts.lastRun()[1].error);
    auto* error = fonts.findChild<QLabel*>(QStringLiteral("fontError"));
    ASSERT_NE(error, nullptr);
    // The label puts the file's name before the server's sentence; fontError holds the sentence
    // alone. With several files the user could not otherwise tell which one was refused.
    EXPECT_EQ(error->text(), "Huis-Kapot.otf: Dit bestand is geen geldig lettertype.");
    EXPECT_TRUE(fonts.uploadButton()->isEnabled());
    scrollToFonts();
    grab(*shown, "settings-design-fonts-upload");
}

// The files after the one being sent still go when the window closes with
// the pane; what the server refused is then told.
TEST_F(OrgFontsTest, AMultiFileUploadGoesOnAfterItsWindowClosedAndTellsWhatWasRefused) {
    // The handler shares ownership of the counter, so it stays valid for as long as the route
    // exists.
    auto posts = std::make_shared<std::atomic<int>>(0);
    server.route("POST", kFontsPath, [posts](const RecordedRequest&) {
        if (++*posts == 2) return StandInReply::json(409, {{"error", "Dit bestand is geen geldig lettertype."}});
        return StandInReply::json(200, {{"id", "fv-new"}, {"displayName", "Nieuw"}, {"family", "Nieuw"},
                                        {"weight", 400}, {"style", "normal"}, {"storageKey", "org-fonts/x.ttf"}});
    });
    auto& fonts = section(true);
    // The first request is held without a reply, which makes sure that the window closes while the
    // upload is still under way.
    server.hold("POST", kFontsPath);
    fileDialogs.answers.push_back({QString::fromStdString(fontFile("Huis-Regular.ttf")),
                                   QString::fromStdString(fontFile("Huis-Kapot.otf")),
                                   QString::fromStdString(fontFile("Huis-Bold.ttf"))});
    fonts.uploadButton()->click();
    ASSERT_TRUE(waitUntil([&] { return server.count("POST", kFontsPath) == 1; }));
    // This destroys the pane as well, so `fonts` refers to nothing from here on and must not be
    // used; the checks below read the server and the notices instead.
    shown.reset();
    server.release("POST", kFontsPath);
    ASSERT_TRUE(waitUntil([&] { return !notices.isEmpty(); }));
    // All three requests are in by the time the notice appears: it is given after the last file,
    // not at the moment of the refusal.
    EXPECT_EQ(server.count("POST", kFontsPath), 3u);
    EXPECT_EQ(notices, QStringList{"Niet geüpload: Huis-Kapot.otf. Dit bestand is geen geldig lettertype."});
}

TEST_F(OrgFontsTest, OversizedUnreadableAndOfflineUploadsSendNothing) {
    auto& fonts = section();
    // One byte over the limit, and a file that is gone: refused before any read, without a request.
    fonts.uploadFonts({QString::fromStdString(fontFile("Groot.ttf", OrgFonts::kMaxFileBytes + 1)),
                       QString::fromStdString((data.path() / "Weg.ttf").string())});
    ASSERT_TRUE(waitUntil([&] { return !fonts.isUploading(); }));
    EXPECT_EQ(server.count("POST", kFontsPath), 0u);
    // Nothing reached the server, so the text is the section's own.
    EXPECT_EQ(fonts.fontError(), OrgFonts::kUploadFailed);
    ASSERT_EQ(fonts.lastRun().size(), 2u);
    EXPECT_TRUE(fonts.lastRun()[0].error && fonts.lastRun()[1].error);

    // Exactly the limit goes to the server.
    server.enqueue("POST", kFontsPath, StandInReply::json(413, json::object()));
    // The limit is inclusive: kMaxFileBytes itself is sent, one byte more is not. The server's 413
    // carries no sentence, which leads to the general one.
    fonts.uploadFonts({QString::fromStdString(fontFile("Precies.ttf", OrgFonts::kMaxFileBytes))});
    ASSERT_TRUE(waitUntil([&] { return !fonts.isUploading(); }));
    EXPECT_EQ(server.count("POST", kFontsPath), 1u);
    EXPECT_EQ(fonts.fontError(), QString::fromUtf8("Het lettertype kon niet worden geüpload."));

    offline = true;
    fonts.uploadFonts({QString::fromStdString(fontFile("Later.ttf"))});
    // Being offline is found before the run begins, so there is no busy state to wait for.
    EXPECT_FALSE(fonts.isUploading());
    EXPECT_EQ(fonts.fontError(), "Uploaden vereist een internetverbinding.");
    letTimePass();
    // Still the single request from the file of exactly the limit.
    EXPECT_EQ(server.count("POST", kFontsPath), 1u);
}

TEST_F(OrgFontsTest, FamiliesAndTheVariantsSheetDrawInTheOrganisationFaces) {
    // A third family whose file no font reader opens: the device cannot show it.
    auto variants = StandInServer::standardFonts();
    // The content is 4096 times the letter x, so the family is listed and its file can be fetched,
    // but no font can be loaded from it.
    variants.push_back({"fv-huis-400", "Huisletter", 400, "normal", "Huisletter", "org-fonts/huis.ttf",
                        std::string("Huisletter-Regular"), std::string(4096, 'x')});
    // The list must be in place before section(), which waits for the first load.
    server.setFonts(organization, variants);
    auto& fonts = section();
    ASSERT_EQ(fonts.families().size(), 3u);
    ASSERT_NE(fonts.familySpecimen("Liberation Serif"), nullptr);
    // A raw font is loaded from the organisation's file itself. Comparing its family name shows
    // that no substitute from the system was drawn.
    EXPECT_TRUE(fonts.familySpecimen("Liberation Serif")->drawsRawFont());
    EXPECT_EQ(fonts.familySpecimen("Liberation Serif")->rawFamily(), "Liberation Serif");
    // The specimen still exists for a family whose file does not open; it is drawn without the
    // organisation's face.
    EXPECT_FALSE(fonts.familySpecimen("Huisletter")->drawsRawFont());
    scrollToFonts();
    grab(*shown, "settings-design-fonts");

    fonts.familyButton("Liberation Mono")->click();
    auto* sheet = fonts.sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(sheet->showsMissingWarning());
    const auto specimens = sheet->specimens();
    ASSERT_EQ(specimens.size(), 2);
    // Upright comes before italic, the order that sortedVariants sets.
    EXPECT_EQ(specimens[0]->accessibleName(), "Voorbeeld Regular");
    EXPECT_EQ(specimens[1]->accessibleName(), "Voorbeeld Regular Italic");
    for (auto* specimen : specimens) {
        EXPECT_TRUE(specimen->drawsRawFont());
        EXPECT_EQ(specimen->rawFamily(), "Liberation Mono");
    }
    EXPECT_NE(specimens[0]->rawFamily(), QString());
    // A blank sample brings back the standard text in all specimens, so none of them is ever drawn
    // empty.
    sheet->setSample("  ");
    for (auto* specimen : sheet->specimens()) EXPECT_EQ(specimen->text(), OrgFonts::kSampleText);
    sheet->setSample("Factuur 2026 · € 1.234,56");
    grab(*sheet, "settings-design-font-variants");
    sheet->doneButton()->click();
    // The sheet does not go within the click, so its disappearance is awaited before the next
    // family opens.
    ASSERT_TRUE(waitUntil([&] { return fonts.sheet() == nullptr; }));

    fonts.familyButton("Huisletter")->click();
    ASSERT_NE(fonts.sheet(), nullptr);
    // One variant whose file does not open is enough for the warning; Liberation Mono above showed
    // none.
    EXPECT_TRUE(fonts.sheet()->showsMissingWarning());
    EXPECT_FALSE(fonts.sheet()->specimens().front()->drawsRawFont());
    grab(*fonts.sheet(), "settings-design-font-variants-missing");
}

TEST_F(OrgFontsTest, DeletingKeepsTheSheetUntilTheFamilyIsGoneAndAFailureShowsItsText) {
    // Both handlers change this one list by reference, so it has to live for as long as they can
    // be called. Each removes its variant and hands the list back to the server, so that the
    // reload after the deletion no longer finds it.
    auto remaining = StandInServer::standardFonts();
    server.route("DELETE", std::string(kFontsPath) + "/fv-serif-700", [&](const RecordedRequest&) {
        std::erase_if(remaining, [](const StandInFontVariant& v) { return v.id == "fv-serif-700"; });
        server.setFonts(organization, remaining);
        return StandInReply::json(200, {{"ok", true}});
    });
    server.route("DELETE", std::string(kFontsPath) + "/fv-serif-400", [&](const RecordedRequest&) {
        std::erase_if(remaining, [](const StandInFontVariant& v) { return v.id == "fv-serif-400"; });
        server.setFonts(organization, remaining);
        return StandInReply::json(200, {{"ok", true}});
    });
    auto& fonts = section();
    fonts.openFamily("Liberation Serif");
    QPointer<FontFamilyVariantsSheet> sheet = fonts.sheet();
    ASSERT_TRUE(sheet);

    // A queued reply is used ahead of the route, so the first attempt fails without the handler
    // running and both variants remain.
    server.enqueue("DELETE", std::string(kFontsPath) + "/fv-serif-700", StandInReply::json(500, json::object()));
    sheet->deleteVariant("fv-serif-700");
    // The id is set at once and cleared when the attempt ends, in failure as in success, which
    // makes it the signal to wait for.
    EXPECT_EQ(sheet->deletingId(), "fv-serif-700");
    ASSERT_TRUE(waitUntil([&] { return !sheet->deletingId(); }));
    EXPECT_EQ(fonts.fontError(), "Verwijderen mislukt.");
    EXPECT_TRUE(sheet && sheet->isVisible());
    EXPECT_EQ(sheet->family().variants.size(), 2u);

    // The queued reply is used up, so this second attempt reaches the route and succeeds.
    sheet->deleteVariant("fv-serif-700");
    ASSERT_TRUE(waitUntil([&] { return !sheet->deletingId(); }));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->family().variants.size(), 1u);
    EXPECT_EQ(sheet->specimens().size(), 1);

    sheet->deleteVariant("fv-serif-400");
    // The last variant takes the family with it and the sheet closes. It may be hidden or already
    // deleted by now, so the QPointer is tested before it is used.
    ASSERT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }));
    EXPECT_EQ(fonts.families().size(), 1u);
    EXPECT_EQ(fonts.familyButton("Liberation Serif"), nullptr);
}

TEST_F(OrgFontsTest, GoogleFontsSwitchIsSavedWithThePaneAndAnEmptyListOffersTheUpload) {
    // Set before section(), so the first load already finds no fonts and the empty state is built.
    server.setFonts(organization, {});
    auto& fonts = section();
    auto* screen = dynamic_cast<OntwerpStijlScreen*>(shown->detailRoot());
    ASSERT_NE(fonts.emptyState(), nullptr);
    OrgSettingsRecord row;
    row.id = "settings-1";
    row.organizationId = organization;
    row.invoicePrefix = "BRV";
    screen->model().deliver(row);
    // The check that follows loading is run off first, so that the timer counts below belong to
    // the clicks alone.
    timers.fireAll();

    screen->googleFontsToggle()->toggle()->click();
    screen->googleFontsToggle()->toggle()->click();  // back within the debounce: nothing to send
    // Two clicks share one timer. When it fires the switch is back at the stored value, so the
    // patch is empty and no request is made.
    EXPECT_EQ(timers.fireAll(), 1);
    letTimePass();
    EXPECT_TRUE(patches().empty());
    screen->googleFontsToggle()->toggle()->click();
    timers.fireAll();
    ASSERT_TRUE(server.waitForReplies("PATCH", kOrgSettingsPath, 1));
    EXPECT_EQ(patches(), (std::vector<json>{{{"googleFontsEnabled", true}}}));

    // The save must be finished before the test goes offline, or its outcome could mix with the
    // status change.
    ASSERT_TRUE(waitUntil([&] { return !shown->designAutosave().isSaving(); }));
    auto* empty = qobject_cast<ui::EmptyState*>(fonts.emptyState());
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(empty->actionButton(), nullptr);
    // isHidden tells whether the button itself was hidden; isVisible would also depend on its
    // parents and the window.
    EXPECT_FALSE(empty->actionButton()->isHidden());
    // Changing the flag notifies nobody. The pane reads the status again when the model reports an
    // edit, so an edit that changes nothing is enough.
    offline = true;
    screen->model().edit([](OntwerpStijlModel::Values&) {});  // the pane reports the new status
    EXPECT_TRUE(empty->actionButton()->isHidden());
    EXPECT_FALSE(fonts.uploadButton()->isEnabled());
    scrollToFonts();
    grab(*shown, "settings-design-fonts-empty");
}

// A reload that brings the same families must update the existing rows. Building them anew would
// lose the keyboard focus and the scroll position, which is what the pointers below watch for.
TEST_F(OrgFontsTest, AReloadOfTheSameFamiliesKeepsTheRowsFocusAndScroll) {
    auto& fonts = section();
    ASSERT_EQ(fonts.families().size(), 2u);
    scrollToFonts();
    // Layout and scrolling have to come to rest before the position is noted, or the comparison at
    // the end would measure the layout.
    settle();
    auto* screen = dynamic_cast<OntwerpStijlScreen*>(shown->detailRoot());
    QScrollBar* bar = nullptr;
    for (auto* area : screen->findChildren<QScrollArea*>())
        if (area->verticalScrollBar()->value() > 0) bar = area->verticalScrollBar();
    ASSERT_NE(bar, nullptr) << "the fonts lie below the fold";
    const int scrolled = bar->value();
    // The QPointer turns null when the button is deleted, so a rebuilt row is noticed even if the
    // new one looks the same.
    QPointer<QAbstractButton> row = fonts.familyButton("Liberation Mono");
    ASSERT_TRUE(row);
    row->setFocus(Qt::TabFocusReason);
    // focusWidget of the window remembers the focused child even when the window is not active,
    // which hasFocus would not.
    ASSERT_EQ(shown->focusWidget(), row.data());

    // The same families again (a reload after a sync): the rows take the values and stay.
    const int loads = fonts.loadsFinished();
    fonts.loadFonts();
    // The count is compared with the one noted before, since earlier loads have already raised it.
    ASSERT_TRUE(waitUntil([&] { return fonts.loadsFinished() > loads; }));
    settle();
    EXPECT_TRUE(row) << "the list was torn down although the same families came back";
    EXPECT_EQ(fonts.familyButton("Liberation Mono"), row.data());
    EXPECT_EQ(shown->focusWidget(), row.data());
    EXPECT_EQ(bar->value(), scrolled);
    EXPECT_TRUE(fonts.familySpecimen("Liberation Mono")->drawsRawFont());

    // The variants sheet keeps its rows the same way.
    fonts.openFamily("Liberation Serif");
    auto* sheet = fonts.sheet();
    ASSERT_NE(sheet, nullptr);
    // The button is found by its object name, the fixed part followed by the variant's id.
    QPointer<QAbstractButton> remove =
        sheet->findChild<QAbstractButton*>(QStringLiteral("deleteVariant-fv-serif-700"));
    ASSERT_TRUE(remove);
    remove->setFocus(Qt::TabFocusReason);
    fonts.loadFonts();
    // This is the second reload since `loads` was noted, so the count has to pass loads + 1;
    // passing `loads` alone is already true from the first.
    ASSERT_TRUE(waitUntil([&] { return fonts.loadsFinished() > loads + 1; }));
    EXPECT_TRUE(remove) << "the variant rows were made anew for the same variants";
    EXPECT_EQ(sheet->focusWidget(), remove.data());

    // Another list is laid out anew.
    auto fewer = StandInServer::standardFonts();
    // Removing a family changes the set, so this time the rows are expected to be rebuilt: the
    // button for Liberation Mono is gone and the one for Liberation Serif is there.
    std::erase_if(fewer, [](const StandInFontVariant& v) { return v.family == "Liberation Mono"; });
    server.setFonts(organization, fewer);
    fonts.loadFonts();
    ASSERT_TRUE(waitUntil([&] { return fonts.families().size() == 1u; }));
    EXPECT_EQ(fonts.familyButton("Liberation Mono"), nullptr);
    EXPECT_NE(fonts.familyButton("Liberation Serif"), nullptr);
}

}  // namespace
}  // namespace brevanto::testing
