// The organisation details pane: which fields a save sends, against the stand-in server.
#include <QLineEdit>

#include "Screens/Settings/OrgDetailsSettings.hpp"
#include "Screens/Settings/OrgLogoSection.hpp"
#include "SettingsFixture.hpp"
#include "UI/SettingsChoiceRows.hpp"

namespace brevanto::testing {
namespace {

using json = nlohmann::json;
using DetailsModel = OrgDetailsSettingsModel;

// Fields not set here, among them the e-mail address and the language, stay without a value. The
// cases below use that to test edits against a field that was never filled.
OrgSettingsRecord storedRow() {
    OrgSettingsRecord row;
    row.id = "settings-1";
    row.orgName = "Café Noord";  // NFC
    row.orgPhone = "020 123 4567";
    return row;
}

json detailsBodyOf(const OrgSettingsPatch& patch) { return nlohmann::json::parse(encodeJSONText(patch)); }

// Values are trimmed before they are compared with the baseline, and a blank text is left out of
// the patch, so this pane cannot clear a stored field by emptying it.
TEST(OrgDetailsPatch, SendsTrimmedChangesOnlyAndNeverClears) {
    const auto baseline = storedRow();
    struct Case {
        const char* name;
        std::function<void(DetailsModel::Values&)> edit;
        json expected;
    };
    // The indexes into `texts` follow the model's field order: 0 is the name, 8 the IBAN and 9 the
    // BIC, so reordering the fields breaks these cases. A no-break space is trimmed like other
    // white space, e plus U+0301 equals the composed é, and Dutch equals a language that is not
    // set.
    const Case cases[] = {
        {"nothing", [](DetailsModel::Values&) {}, json::object()},
        {"NFD of the stored name", [](DetailsModel::Values& v) { v.texts[0] = "Cafe\u0301 Noord"; }, json::object()},
        {"trimmed", [](DetailsModel::Values& v) { v.texts[0] = "  Studio Noord\t"; }, {{"orgName", "Studio Noord"}}},
        {"only spaces", [](DetailsModel::Values& v) { v.texts[3] = " \u00a0 "; }, json::object()},
        {"emptied phone", [](DetailsModel::Values& v) { v.texts[4] = ""; }, json::object()},
        {"two fields", [](DetailsModel::Values& v) { v.texts[8] = "NL91ABNA0417164300"; v.texts[9] = " ABNANL2A "; },
         {{"iban", "NL91ABNA0417164300"}, {"bic", "ABNANL2A"}}},
        {"Nederlands against none", [](DetailsModel::Values& v) { v.defaultLanguage = "nl"; }, json::object()},
        {"Engels", [](DetailsModel::Values& v) { v.defaultLanguage = "en"; }, {{"defaultLanguage", "en"}}},
    };
    for (const auto& c : cases) {
        auto values = DetailsModel::valuesOf(baseline);
        c.edit(values);
        EXPECT_EQ(detailsBodyOf(DetailsModel::patch(values, baseline)), c.expected) << c.name;
    }
}

class OrgDetailsTest : public SettingsTest {
protected:
    std::unique_ptr<SettingsRootView> shown;
    OrgSettingsEditScreen& pane() {
        shown = window(SettingsPane::organisatie);
        shown->show();
        auto* screen = dynamic_cast<OrgSettingsEditScreen*>(shown->detailRoot());
        EXPECT_NE(screen, nullptr);
        return *screen;
    }
    // setText alone would not emit textEdited, so the signal is added to make the model see the
    // edit as typed by the user.
    void type(OrgSettingsEditScreen& screen, const char* field, const QString& text) {
        auto* edit = screen.field(field)->lineEdit();
        edit->setText(text);
        emit edit->textEdited(text);
    }
    // `count` is the total number of replies since the test began, not the number of new ones, so
    // successive calls pass 1, 2, 3. The second wait lets the pane finish handling the reply.
    bool answered(std::size_t count) {
        return server.waitForReplies("PATCH", kOrgSettingsPath, count) &&
               waitUntil([&] { return !shown->orgAutosave().isSaving(); });
    }
};

// A stored name with outer spaces is shown as stored but saved trimmed, so loading this row leads
// to one save without any edit.
TEST_F(OrgDetailsTest, TheCheckAfterLoadingTrimsAndASentSaveMovesTheBaseline) {
    auto& screen = pane();
    type(screen, "orgName", "Voor de rij");  // before any row: replaced, never sent
    auto row = storedRow();
    row.orgName = " Café Noord ";
    screen.model().deliver(row);
    EXPECT_EQ(screen.field("orgName")->text(), " Café Noord ");
    EXPECT_EQ(timers.fireAll(), 1);  // the check that follows loading
    ASSERT_TRUE(answered(1));
    EXPECT_EQ(patches(), (std::vector<json>{{{"orgName", "Café Noord"}}}));

    // The synced row has not come back yet; what was sent is the baseline now.
    type(screen, "orgPhone", "020 765 4321");
    type(screen, "orgEmail", " info@noord.example ");
    timers.fireAll();
    ASSERT_TRUE(answered(2));
    // The name is absent although the row last delivered still has its outer spaces: the first
    // save made the trimmed name the baseline.
    EXPECT_EQ(patches().back(), (json{{"orgPhone", "020 765 4321"}, {"orgEmail", "info@noord.example"}}));
    // Each of the two successful saves asked for one sync, which is how the stored row would come
    // back.
    EXPECT_EQ(syncRequests, 2);
    grab(*shown, "settings-organisation");
}

// Two refusals are followed by an edit made offline. None of them moves the baseline, so the
// number and the language stay pending until the last save sends everything together.
TEST_F(OrgDetailsTest, FailuresAndOfflineSendOrShowTheirTexts) {
    auto& screen = pane();
    screen.model().deliver(storedRow());
    timers.fireAll();  // nothing differs
    server.enqueue("PATCH", kOrgSettingsPath, StandInReply::json(409, {{"error", "KvK-nummer is al in gebruik"}}));
    type(screen, "kvkNumber", "12345678");
    timers.fireAll();
    ASSERT_TRUE(waitUntil([&] { return screen.shownError().has_value(); }));
    EXPECT_EQ(screen.shownError(), "KvK-nummer is al in gebruik");

    // This pane has no sentence of its own for rate limiting, so a 429 falls to the general text
    // that names the field.
    server.enqueue("PATCH", kOrgSettingsPath, StandInReply::json(429, json::object()));
    type(screen, "kvkNumber", "12345679");
    timers.fireAll();
    // The failure names what was not saved.
    ASSERT_TRUE(waitUntil([&] {
        // The text of the 409 may still be on show, so the wait is for the full new sentence and
        // not for the presence of an error.
        return screen.shownError() ==
               QStringLiteral("KvK-nummer is niet opgeslagen. Controleer je verbinding en probeer het opnieuw.");
    }));

    offline = true;
    screen.languagePicker()->pick(1);
    timers.fireAll();
    letTimePass();
    // The two requests counted are the refused ones from before; the language picked offline
    // caused no third.
    EXPECT_EQ(server.count("PATCH", kOrgSettingsPath), 2u);
    offline = false;
    // Coming back online sends nothing in this test until another edit starts the timer, and that
    // save then carries all three open fields.
    type(screen, "addressCity", "Amsterdam");
    timers.fireAll();
    ASSERT_TRUE(answered(3));
    EXPECT_EQ(patches().back(),
              (json{{"addressCity", "Amsterdam"}, {"kvkNumber", "12345679"}, {"defaultLanguage", "en"}}));
    // A successful save also takes away the error left by the earlier failure.
    EXPECT_FALSE(screen.shownError());
}

TEST(OrgDetailsFailure, NamesTheFieldsThatWereNotSaved) {
    OrgSettingsPatch patch;
    EXPECT_EQ(DetailsModel::saveFailedText(patch), DetailsModel::kSaveFailed);
    patch.orgPhone = "020 765 4321";
    EXPECT_EQ(DetailsModel::saveFailedText(patch),
              QStringLiteral("Telefoonnummer is niet opgeslagen. Controleer je verbinding en probeer het opnieuw."));
    // The town is named before the phone number although it is set later: the sentence follows the
    // model's field order.
    patch.addressCity = "Amsterdam";
    patch.defaultLanguage = "en";
    EXPECT_EQ(DetailsModel::saveFailedText(patch),
              QStringLiteral("Plaats, Telefoonnummer en Standaard factuurtaal zijn niet opgeslagen. Controleer je "
                             "verbinding en probeer het opnieuw."));
}

TEST_F(OrgDetailsTest, AnEmptiedNameIsNotSentAndThePaneSaysSo) {
    auto& screen = pane();
    screen.model().deliver(storedRow());
    timers.fireAll();
    EXPECT_FALSE(screen.shownError());
    type(screen, "orgName", "  ");
    // The warning is there right after the edit, before any timer has fired, since the name is
    // checked while typing. Two spaces count as empty because the text is trimmed first.
    EXPECT_EQ(screen.shownError(), DetailsModel::kNameRequired);
    timers.fireAll();
    // Waiting before the count gives a request sent by mistake the time to arrive.
    letTimePass();
    EXPECT_EQ(server.count("PATCH", kOrgSettingsPath), 0u);
    grab(*shown, "settings-organisation-name-emptied");
    type(screen, "orgName", "Studio Noord");
    // A usable name takes the warning away at once, without waiting for a save.
    EXPECT_FALSE(screen.shownError());
}

// The logo path is read from each delivered row, in contrast to a one-time load: a second path
// replaces the first, and a row without a path empties the section again.
TEST_F(OrgDetailsTest, TheLogoFollowsEveryStoredRowNotOnlyTheFirst) {
    auto& screen = pane();
    auto row = storedRow();
    row.logoPdfPath = "logos/pdf-eerste.png";
    screen.model().deliver(row);
    EXPECT_EQ(screen.logoSection()->logoPdfPath(), std::optional<std::string>("logos/pdf-eerste.png"));
    // Changed elsewhere (another device, the web) while the pane is open.
    row.logoPdfPath = "logos/pdf-tweede.png";
    screen.model().deliver(row);
    EXPECT_EQ(screen.logoSection()->logoPdfPath(), std::optional<std::string>("logos/pdf-tweede.png"));
    row.logoPdfPath.reset();
    screen.model().deliver(row);
    EXPECT_EQ(screen.logoSection()->logoPdfPath(), std::nullopt);
}

}  // namespace
}  // namespace brevanto::testing
