// The profile pane against the stand-in server.
#include <QPointer>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>

#include "Screens/Settings/ProfileSettings.hpp"
#include "SettingsFixture.hpp"
#include "UI/SettingsRow.hpp"
#include "UI/AvatarPicker.hpp"
#include "UI/SettingsFieldRow.hpp"

namespace brevanto::testing {
namespace {

using json = nlohmann::json;
constexpr const char* kProfilePath = "/api/native/v1/profile";
constexpr const char* kPhotoPath = "/api/native/v1/profile/photo";

// Draws a 40 by 40 picture in one colour and encodes it in memory. RGB32 has no alpha channel, and
// the upload test relies on that: a picture without alpha is expected to leave the picker as JPEG,
// although it came in as PNG.
QByteArray pngPicture(QColor colour) {
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Gives each test a small profile backend: GET returns the profile document and PATCH merges the
// sent fields into it, so what a save stored is what a later load reads. A test opens the pane,
// waits until the model has loaded, types into fields and fires the autosave timers by hand. It
// then compares the PATCH bodies the server recorded with what the pane shows.
class ProfileTest : public SettingsTest {
protected:
    // Held by both route handlers, so a merge by PATCH and a copy made for GET never overlap.
    // Tests that change the profile directly do so before they open the pane, when no request for
    // it is running yet.
    std::mutex mutex;
    // There is no phone and no image here. The pane has to show the missing phone as empty text,
    // and the photo tests add an image themselves.
    json profile = {{"id", "u-1"}, {"name", "Sanne"}, {"email", "sanne@noord.example"}, {"createdAt", "2026-01-01"}};
    std::unique_ptr<SettingsRootView> shown;

    // The routes capture this fixture, which is why TearDown has to end the requests before the
    // members go. They are in place before a test can open the pane, whose first load starts
    // without a further call.
    void SetUp() override {
        SettingsTest::SetUp();
        server.route("GET", kProfilePath, [this](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            return StandInReply::json(200, profile);
        });
        server.route("PATCH", kProfilePath, [this](const RecordedRequest& request) {
            std::lock_guard lock(mutex);
            // update() overwrites the keys that were sent and keeps the others: after {"name":
            // "Sanne d"} the e-mail address and the id are still there, and the reply carries the
            // whole profile.
            profile.update(request.json());
            return StandInReply::json(200, profile);
        });
    }
    // The routes read this fixture: the pane and what it left running go first.
    void TearDown() override {
        shown.reset();
        work.join();
        // A request still under way (a load the pane left) must not reach the
        // routes once this fixture's members have gone.
        server.stop();
        SettingsTest::TearDown();
    }
    // Opens the window on the profile pane and returns its screen. The window stays owned by the
    // shown member, so the reference ends with shown.reset() or with a second call. The load is
    // still running on return: a test waits for values().loaded before it relies on field
    // contents.
    ProfileSettingsScreen& pane() {
        shown = window(SettingsPane::profiel);
        shown->show();
        auto* screen = dynamic_cast<ProfileSettingsScreen*>(shown->detailRoot());
        EXPECT_NE(screen, nullptr);
        return *screen;
    }
    // setText() does not emit textEdited, the signal Qt keeps for input by the user. Emitting it
    // by hand makes the change count as an edit, while text the pane sets itself after loading
    // does not.
    static void type(ui::SettingsFieldRow* field, const QString& text) {
        field->lineEdit()->setText(text);
        emit field->lineEdit()->textEdited(text);
    }
    // The bodies of the profile PATCH requests, oldest first, so back() is the latest save. Photo
    // uploads go to another path and do not appear here.
    std::vector<json> updates() const {
        std::vector<json> bodies;
        for (const auto& request : server.requests("PATCH", kProfilePath)) bodies.push_back(request.json());
        return bodies;
    }
};

// Works on the plain values, without a window or server. Spaces and tabs around a name are cut
// off, and a name that is then empty yields no change, so three spaces cannot erase "Sanne". A
// phone emptied from "0612345678" yields an empty string, which is a change to send and not the
// same as nullopt.
TEST(ProfileChanges, NameIsTrimmedAndNeverClearedThePhoneGoesAsTyped) {
    ProfileSettingsModel::Values v;
    v.loaded = true;
    v.originalName = "Sanne";
    v.name = "  Sanne de Vries\t";
    EXPECT_EQ(ProfileSettingsModel::changes(v).first, "Sanne de Vries");
    v.name = "   ";
    v.phone = "";
    v.originalPhone = "0612345678";
    const auto [name, phone] = ProfileSettingsModel::changes(v);
    EXPECT_EQ(name, std::nullopt);
    EXPECT_EQ(phone, "");
}

TEST_F(ProfileTest, NothingAfterLoadingThenOneUpdateForQuickEdits) {
    auto& screen = pane();
    // The autosave must not take this text for an edit: there is no loaded baseline yet to compare
    // it with.
    type(screen.nameField(), "Voor het laden");  // before the load: replaced, never sent
    ASSERT_TRUE(waitUntil([&] { return screen.model().values().loaded; }));
    EXPECT_EQ(screen.nameField()->text(), "Sanne");
    EXPECT_EQ(screen.phoneField()->text(), "");
    EXPECT_EQ(screen.emailText(), "sanne@noord.example");
    EXPECT_EQ(timers.fireAll(), 0);  // loading is no edit

    type(screen.nameField(), "Sanne ");
    type(screen.nameField(), "Sanne d");
    type(screen.phoneField(), "+31 6 1");
    // Three edits in two fields leave a single pending timer, as each edit restarts the wait.
    // Firing it sends one request with the last text of both fields; the intermediate "Sanne "
    // never reaches the server.
    EXPECT_EQ(timers.fireAll(), 1);
    ASSERT_TRUE(server.waitForReplies("PATCH", kProfilePath, 1));
    // The server having replied does not mean that the client has handled the reply, so the test
    // also waits for the autosave to finish before it looks at the fields.
    ASSERT_TRUE(waitUntil([&] { return !shown->profileAutosave().isSaving(); }));
    EXPECT_EQ(updates(), (std::vector<json>{{{"name", "Sanne d"}, {"phone", "+31 6 1"}}}));
    EXPECT_EQ(screen.nameField()->text(), "Sanne d");
    grab(*shown, "settings-profile");
}

TEST_F(ProfileTest, AFailedSaveNamesWhatWasNotSaved) {
    // The message depends on which fields were being saved: none gives the general text, two are
    // joined by "en" with a plural verb, and one gets the singular, as the failed phone save below
    // shows.
    EXPECT_EQ(ProfileSettingsModel::saveFailedText(std::nullopt, std::nullopt), ProfileSettingsModel::kSaveFailed);
    EXPECT_EQ(ProfileSettingsModel::saveFailedText("Sanne", "06"),
              QStringLiteral("Naam en Telefoonnummer zijn niet opgeslagen. Controleer je verbinding en probeer het "
                             "opnieuw."));
    auto& screen = pane();
    ASSERT_TRUE(waitUntil([&] { return screen.model().values().loaded; }));
    // A queued reply goes before the route and serves one request. The load has already finished,
    // so the 500 meets the save and not the GET.
    server.enqueue("PATCH", kProfilePath, StandInReply::json(500, json::object()));
    type(screen.phoneField(), "+31 6 9");
    timers.fireAll();
    ASSERT_TRUE(waitUntil([&] { return screen.shownError().has_value(); }));
    EXPECT_EQ(screen.shownError(),
              QStringLiteral("Telefoonnummer is niet opgeslagen. Controleer je verbinding en probeer het opnieuw."));
}

TEST_F(ProfileTest, AnEditDuringARunningSaveEndsWithTheLastTextOnTheServerAndInTheBaseline) {
    auto& screen = pane();
    ASSERT_TRUE(waitUntil([&] { return screen.model().values().loaded; }));
    // Holding the reply keeps the first save running for as long as the test needs, so the second
    // edit surely falls inside it.
    server.hold("PATCH", kProfilePath);
    type(screen.nameField(), "Sanne A");
    timers.fireAll();
    ASSERT_TRUE(server.waitForRequests("PATCH", kProfilePath, 1));
    type(screen.nameField(), "Sanne AB");  // while the first request runs
    // The timer of the second edit fires while the first request is still held. The save has to
    // wait its turn: two requests at once could arrive in either order and leave "Sanne A" on the
    // server.
    timers.fireAll();
    server.release("PATCH", kProfilePath);
    // The second save goes out when the first has ended on the main thread.
    ASSERT_TRUE(waitUntil([&] {
        return server.count("PATCH", kProfilePath) == 2 && !shown->profileAutosave().isSaving();
    }));
    // The second body has the name alone, because the phone still equals its baseline.
    EXPECT_EQ(updates().back(), (json{{"name", "Sanne AB"}}));
    EXPECT_EQ(screen.model().values().originalName, "Sanne AB");
    // The baseline is now "Sanne AB", the same as the field, so another round of timers has
    // nothing to send. The short wait gives an unwanted third request time to show up before the
    // count is checked.
    timers.fireAll();
    letTimePass();
    EXPECT_EQ(updates().size(), 2u);
    EXPECT_FALSE(screen.shownError());
}

TEST_F(ProfileTest, AFailedLoadOffersARetry) {
    // The queued 500 is used up by the first load. The retry then reaches the fixture's route and
    // gets the real profile.
    server.enqueue("GET", kProfilePath, StandInReply::json(500, json::object()));
    auto& screen = pane();
    ASSERT_TRUE(waitUntil([&] { return screen.shownError().has_value(); }));
    EXPECT_EQ(screen.shownError(), "Laden is niet gelukt. Controleer je verbinding.");
    EXPECT_FALSE(screen.retryButton()->isHidden());
    // Without a loaded profile an edit starts no timer. The check at the end confirms that this
    // text was not sent after the retry either.
    type(screen.nameField(), "Niet bewaard");
    EXPECT_EQ(timers.fireAll(), 0);
    screen.retryButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen.model().values().loaded; }));
    EXPECT_FALSE(screen.shownError());
    EXPECT_TRUE(screen.retryButton()->isHidden());

    // The link rows keep their widgets through the busy state.
    QPointer<ui::SettingsRow> link = screen.passwordButton()->findChild<ui::SettingsRow*>();
    ASSERT_TRUE(link);
    // Opening the web page makes the link rows busy until finishWebSession() hands back the
    // outcome. In that state the other button is disabled and its row hidden. The QPointer turns
    // null if the row is deleted, which tells a row shown again from one built anew.
    screen.twoStepButton()->click();
    EXPECT_FALSE(screen.passwordButton()->isEnabled());
    EXPECT_TRUE(link && link->isHidden());
    EXPECT_EQ(webPages, (std::vector<std::string>{"/account/2fa"}));
    finishWebSession(false);
    EXPECT_TRUE(screen.passwordButton()->isEnabled());
    EXPECT_TRUE(link && !link->isHidden()) << "the link rows were made anew";
    EXPECT_TRUE(updates().empty());
}

TEST_F(ProfileTest, APickedPhotoIsUploadedAndBecomesTheCurrentPicture) {
    server.route("POST", kPhotoPath, [](const RecordedRequest&) {
        return StandInReply::json(200, {{"image", "avatars/u-1.png"}});
    });
    // Set before the pane opens, so that the first load already brings the old picture. The model
    // keeps the relative path, and the picker shows it below /api/uploads/ on the server.
    profile["image"] = "avatars/u-0.png";
    auto& screen = pane();
    ASSERT_TRUE(waitUntil([&] { return screen.model().values().loaded; }));
    ASSERT_NE(screen.photoPicker(), nullptr);
    EXPECT_EQ(screen.photoPicker()->view()->url(),
              QUrl(QString::fromStdString(server.baseURL()) + "/api/uploads/avatars/u-0.png"));

    // With the reply held, the state in between can be checked: the upload is running and the
    // picker shows its local preview before the server has confirmed anything.
    server.hold("POST", kPhotoPath);
    screen.photoPicker()->takeFile(pngPicture(Qt::darkCyan));
    ASSERT_TRUE(server.waitForRequests("POST", kPhotoPath, 1));
    EXPECT_TRUE(screen.model().uploadingPhoto());
    EXPECT_TRUE(screen.photoPicker()->localPreview().has_value());
    const auto request = server.requests("POST", kPhotoPath).front();
    EXPECT_NE(request.header("Content-Type").value_or("").find("multipart/form-data"), std::string::npos);
    ASSERT_EQ(request.formParts.size(), 1u);
    EXPECT_EQ(request.formParts.front().contentType, "image/jpeg");  // no alpha: the picker sends JPEG
    server.release("POST", kPhotoPath);
    ASSERT_TRUE(waitUntil([&] { return !screen.model().uploadingPhoto(); }));
    EXPECT_EQ(screen.model().imagePath(), "avatars/u-1.png");
    EXPECT_EQ(screen.photoPicker()->view()->url(),
              QUrl(QString::fromStdString(server.baseURL()) + "/api/uploads/avatars/u-1.png"));
    EXPECT_TRUE(screen.model().photoSaved());
    EXPECT_FALSE(screen.shownError());
    grab(*shown, "settings-profile-photo");
    // The confirmation ends by a timer and not by the reply, so photoSaved() stays true until the
    // timers are fired by hand.
    timers.fireAll();  // the 2 s confirmation ends
    EXPECT_FALSE(screen.model().photoSaved());
    EXPECT_TRUE(updates().empty());  // a photo is no profile edit
}

// Every case has to leave the old path in the model and drop the local preview, whatever the
// cause. The texts differ: 429 has its own, a 400 shows the error text of the reply with its tags
// unchanged, a 415 without such a text and a 500 share the general one, and being offline is
// refused before a request is made.
TEST_F(ProfileTest, ARefusedPhotoKeepsTheOldPictureWithItsMessage) {
    struct Case {
        const char* label;
        std::optional<StandInReply> reply;  // none: picked while offline
        QString message;
    };
    const std::vector<Case> cases{
        {"429", StandInReply::json(429, json::object()), "Te veel uploads. Probeer het straks opnieuw."},
        {"400 with error", StandInReply::json(400, {{"error", "Foto <b>te groot</b>"}}), "Foto <b>te groot</b>"},
        {"415 without error", StandInReply::json(415, json::object()), "De foto kon niet worden geüpload."},
        {"500", StandInReply::json(500, json::object()), "De foto kon niet worden geüpload."},
        {"offline", std::nullopt, "Je profielfoto kun je alleen online wijzigen."},
    };
    profile["image"] = "avatars/u-0.png";
    auto& screen = pane();
    ASSERT_TRUE(waitUntil([&] { return screen.model().values().loaded; }));
    std::size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        offline = !c.reply.has_value();
        if (c.reply) server.enqueue("POST", kPhotoPath, *c.reply);
        screen.photoPicker()->takeFile(pngPicture(Qt::darkRed));
        // The four cases with a reply raise the count to 4, and the offline case has to leave it
        // at 4.
        if (c.reply) ++sent;
        // Both conditions are needed: the message must be there and the upload must have ended
        // before the preview and the path are final.
        ASSERT_TRUE(waitUntil([&] { return screen.shownError().has_value() && !screen.model().uploadingPhoto(); }));
        EXPECT_EQ(screen.shownError(), c.message);
        EXPECT_EQ(server.count("POST", kPhotoPath), sent);
        EXPECT_EQ(screen.model().imagePath(), "avatars/u-0.png");
        EXPECT_FALSE(screen.photoPicker()->localPreview().has_value());
        EXPECT_FALSE(screen.model().photoSaved());
        // Back online before the reload, so the reload and the next case do not start in the
        // offline state.
        offline = false;
        screen.model().load();  // clears the message for the next case
        ASSERT_TRUE(waitUntil([&] { return !screen.shownError().has_value(); }));
    }
}

}  // namespace
}  // namespace brevanto::testing
