// The variables pane and its edit sheet against the stand-in server.
#include <QLineEdit>
#include <QMessageBox>

#include "Screens/Settings/SettingsWidgets.hpp"
#include "Screens/Settings/VariablesSettings.hpp"
#include "SettingsFixture.hpp"
#include "UI/Card.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/VariableRow.hpp"
#include "UI/support/FitsItsWindow.hpp"

namespace brevanto::testing {
namespace {

using json = nlohmann::json;
// POST goes to this path as it stands, while PATCH and DELETE add a record's id. The tests use one
// id, "v1", so the two routes SetUp lays per method cover every write made here.
constexpr const char* kVariablesPath = "/api/native/v1/org-variables";
constexpr const char* kBuiltinsPath = "/api/native/v1/variables/builtins";

// Sets the id and the key and leaves the other fields at the record's defaults, so that each test
// writes out just the fields its expectations depend on.
OrgVariableRecord variable(std::string id, std::string key) {
    OrgVariableRecord record;
    record.id = std::move(id);
    record.key = std::move(key);
    return record;
}

// QLineEdit::setText emits textChanged but not textEdited, which Qt keeps for edits by a user. The
// signal is emitted by hand so that code listening for typing runs too.
void type(ui::SettingsFieldRow* field, const QString& text) {
    field->lineEdit()->setText(text);
    emit field->lineEdit()->textEdited(text);
}

// Works on a bare VariableDraft, without window or server. The key is looked at on create only:
// with create false an empty key still saves, as long as the label holds text. With saving true
// even a complete draft is refused.
TEST(VariableDraftRules, CanSaveTrimsSpacesButNotLineBreaks) {
    struct Case {
        const char* key;
        const char* label;
        bool create;
        bool saving;
        bool expected;
    };
    const Case cases[] = {
        {"werkbon", "Werkbon", true, false, true},
        {"", "Werkbon", true, false, false},
        {" \t\u00a0\u2003", "Werkbon", true, false, false},  // only space separators and tabs
        {"werkbon", "  ", true, false, false},
        {"werkbon", "\n", true, false, true},  // a line break is text
        {"", "Werkbon", false, false, true},   // editing: the key plays no part
        {"", "", false, false, false},
        {"werkbon", "Werkbon", true, true, false},
    };
    for (const auto& c : cases) {
        VariableDraft draft;
        draft.key = c.key;
        draft.label = c.label;
        EXPECT_EQ(draft.canSave(c.create, c.saving), c.expected) << '"' << c.key << "\" / \"" << c.label << '"';
    }
    // A fresh draft has no key, so the hint falls back on the word "sleutel" between the braces.
    VariableDraft draft;
    EXPECT_EQ(draft.hint(), "Gebruik de sleutel als {{ sleutel }} in je templates.");
    draft.key = " Werkbon_Nummer ";
    // The hint shows the key as typed, capitals and outer spaces included, which gives two spaces
    // on either side: one of the hint's own and one typed. Only keyToSend trims and lowers it.
    EXPECT_EQ(draft.hint(), "Gebruik de sleutel als {{  Werkbon_Nummer  }} in je templates.");
    EXPECT_EQ(draft.keyToSend(), "werkbon_nummer");
    draft.key = "\u00a0ÉTAPE_İ";
    EXPECT_EQ(draft.keyToSend(), "étape_i̇");  // the root mapping, not a Turkish one
    draft.description = "  regel 1\nregel 2 \t";
    // Trimming takes the spaces and the tab off both ends and leaves the line break between the
    // two lines.
    EXPECT_EQ(draft.descriptionToSend(), "regel 1\nregel 2");
    draft.description = "\u2002 ";
    // A description of nothing but spaces is sent as no value, which is different from an empty
    // text.
    EXPECT_EQ(draft.descriptionToSend(), std::nullopt);
}

TEST(VariableKinds, KnownKindsHaveDutchLabelsOthersStandAsTheyAre) {
    EXPECT_EQ(VariablesSettingsModel::kindLabel(std::nullopt), "");
    EXPECT_EQ(VariablesSettingsModel::kindLabel("date"), "Datum");
    EXPECT_EQ(VariablesSettingsModel::kindLabel("long_text"), "Lange tekst");
    // Kinds are matched by exact case: "date" becomes "Datum", while "Date" is unknown and comes
    // back unchanged.
    EXPECT_EQ(VariablesSettingsModel::kindLabel("Date"), "Date");
    EXPECT_EQ(VariablesSettingsModel::kindLabel("url"), "url");
    auto record = variable("v1", "werkbon_nummer");
    record.description = "Nummer van de werkbon";
    EXPECT_EQ(VariablesSettingsModel::rowLabel(record), "Nummer van de werkbon");
    record.description.reset();
    // Without a description the row's label is empty; the key is not used in its place.
    EXPECT_EQ(VariablesSettingsModel::rowLabel(record), "");
}

class VariablesTest : public SettingsTest {
protected:
    // Owned by the fixture because pane() hands out a reference into this window, which has to
    // live until the test ends.
    std::unique_ptr<SettingsRootView> shown;

    // Opens a new window on the variables pane. A second call would replace the first window and
    // leave earlier references dangling. EXPECT stands here because GoogleTest's ASSERT macros
    // need a function that returns void.
    VariablesSettingsScreen& pane() {
        shown = window(SettingsPane::variabelen);
        shown->show();
        auto* screen = dynamic_cast<VariablesSettingsScreen*>(shown->detailRoot());
        EXPECT_NE(screen, nullptr);
        return *screen;
    }
    void SetUp() override {
        SettingsTest::SetUp();
        // One group with one row. The sample has angle brackets, which a label showing rich text
        // would swallow as a tag.
        server.route("GET", kBuiltinsPath, [](const RecordedRequest&) {
            return StandInReply::json(
                200, {{"groups",
                       {{{"category", "Klant"},
                         {"rows", {{{"key", "klant.naam"}, {"label", "Naam"}, {"sample", "Bakkerij <Jansen>"}}}}}}}});
        });
        // Every write succeeds with an empty object unless a test enqueues another reply, which is
        // then used ahead of these routes.
        for (const char* method : {"POST", "PATCH", "DELETE"}) {
            server.route(method, kVariablesPath,
                         [](const RecordedRequest&) { return StandInReply::json(200, json::object()); });
            server.route(method, std::string(kVariablesPath) + "/v1",
                         [](const RecordedRequest&) { return StandInReply::json(200, json::object()); });
        }
    }
};

TEST_F(VariablesTest, ListsOwnAndBuiltinVariablesAndFollowsOffline) {
    auto& screen = pane();
    auto own = variable("v1", "werkbon_nummer");
    own.description = "Nummer van de werkbon";
    own.kind = "number";
    auto builtin = variable("v2", "factuur.nummer");
    builtin.isBuiltin = true;
    screen.model().deliver({own, builtin});
    // The delivered records are in the model at once, but the built-in ones come in a reply from
    // the server, so they have to be waited for. The delivered record marked isBuiltin is left out
    // of ownVariables and gets no row button.
    ASSERT_TRUE(waitUntil([&] { return !screen.model().builtins().empty(); }));
    EXPECT_EQ(screen.model().ownVariables().size(), 1u);
    EXPECT_NE(screen.rowButton("v1"), nullptr);
    EXPECT_EQ(screen.rowButton("v2"), nullptr);
    grab(*shown, "settings-variables");

    offline = true;
    screen.model().deliver({own, builtin});  // any change redraws; the status is read live
    EXPECT_TRUE(screen.showsOfflineAlert());
    EXPECT_FALSE(screen.rowButton("v1")->isEnabled());
    EXPECT_FALSE(shown->toolbarItems().value(0)->isEnabled());
    screen.model().deliver({});
    auto* empty = screen.body()->findChild<ui::EmptyState*>();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->actionButton(), nullptr);  // no action offline
}

// One word of 300 letters, without a space, as an own variable's key and
// label and as a built-in group, key, label and sample from the server: the
// pane stays as wide as its window.
TEST_F(VariablesTest, ALongWordNeverMakesThePaneWiderThanItsWindow) {
    const std::string word(300, 'w');
    // Replaces the route from SetUp, and does so before pane() opens the window, so that the
    // pane's request gets the long word. The handler holds its own copy of the word.
    server.route("GET", kBuiltinsPath, [word](const RecordedRequest&) {
        return StandInReply::json(
            200, {{"groups", {{{"category", word}, {"rows", {{{"key", word}, {"label", word}, {"sample", word}}}}}}}});
    });
    auto& screen = pane();
    auto own = variable("v1", word);
    own.label = word;
    own.kind = word;
    screen.model().deliver({own});
    ASSERT_TRUE(waitUntil([&] { return !screen.model().builtins().empty(); }));
    settle();
    // A word that cannot be broken raises the minimum width of whatever holds it, and a window
    // grows to fit that minimum. A width still at 900 shows that nothing pushed it.
    EXPECT_EQ(shown->width(), 900);
    ui::test::expectFitsItsWindow(*shown);
    grab(*shown, "settings-variables-long-word");
    // The key cut short in its chip is whole in the row's tooltip.
    auto* row = screen.rowButton("v1")->findChild<ui::VariableRow*>();
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->toolTip().contains(QString::fromStdString(word)));
}

TEST_F(VariablesTest, CreateSendsTheTrimmedLowerCaseKeyAndClosesTheSheet) {
    auto& screen = pane();
    screen.model().deliver({});
    // value(0) gives null on an empty list instead of reading past its end, so the assertion below
    // catches a toolbar without buttons.
    auto* create = qobject_cast<QAbstractButton*>(shown->toolbarItems().value(0));
    ASSERT_NE(create, nullptr);
    create->click();
    auto* sheet = screen.sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), "Nieuwe variabele");
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    type(sheet->keyField(), " Werkbon_Nummer ");
    EXPECT_EQ(sheet->hintText(), "Gebruik de sleutel als {{  Werkbon_Nummer  }} in je templates.");
    // A key alone is not enough; the button comes on once the name has text as well.
    EXPECT_FALSE(sheet->saveButton()->isEnabled());
    type(sheet->nameField(), "  Werkbon-nummer ");
    type(sheet->descriptionField(), "   ");
    sheet->kindPicker()->pick(3);  // Datum
    ASSERT_TRUE(sheet->saveButton()->isEnabled());
    sheet->saveButton()->click();
    // Checked before any event is handled, so the reply cannot have come in yet: Cancel is off
    // while the request runs.
    EXPECT_FALSE(sheet->cancelButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return screen.sheet() == nullptr; }));
    const auto sent = server.requests("POST", kVariablesPath);
    ASSERT_EQ(sent.size(), 1u);
    // Compares the whole body, so a "description" key for the three spaces typed above would fail
    // the test.
    EXPECT_EQ(sent[0].json(), (json{{"key", "werkbon_nummer"}, {"label", "Werkbon-nummer"}, {"kind", "date"}}));
    EXPECT_EQ(syncRequests, 1);
    EXPECT_FALSE(screen.shownError());
}

TEST_F(VariablesTest, AnEditSendsLabelAndDescriptionOnlyAndDeleteAsksFirst) {
    auto& screen = pane();
    auto record = variable("v1", "werkbon_nummer");
    record.label = "Werkbon";
    record.kind = "number";
    record.description = "Oud";
    screen.model().deliver({record});
    screen.rowButton("v1")->click();
    auto* sheet = screen.sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), "Variabele bewerken");
    // When editing, the key and the kind are fixed: the sheet has no field for either, and the
    // body checked below holds neither.
    EXPECT_EQ(sheet->keyField(), nullptr);
    EXPECT_EQ(sheet->kindPicker(), nullptr);
    EXPECT_EQ(sheet->hintText(), "Gebruik de sleutel als {{ werkbon_nummer }} in je templates.");
    type(sheet->descriptionField(), "  ");  // emptied: sent as the empty text, so the server clears it
    sheet->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen.sheet() == nullptr; }));
    const auto patched = server.requests("PATCH", std::string(kVariablesPath) + "/v1");
    ASSERT_EQ(patched.size(), 1u);
    EXPECT_EQ(patched[0].json(), (json{{"label", "Werkbon"}, {"description", ""}}));

    // Without a stored description an empty field sends no key.
    record.description.reset();
    screen.model().deliver({record});
    screen.rowButton("v1")->click();
    ASSERT_NE(screen.sheet(), nullptr);
    screen.sheet()->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen.sheet() == nullptr; }));
    const auto again = server.requests("PATCH", std::string(kVariablesPath) + "/v1");
    // The server keeps the requests of the whole test, so the second save is at index 1.
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[1].json(), (json{{"label", "Werkbon"}}));

    screen.rowButton("v1")->click();
    sheet = screen.sheet();
    sheet->deleteButton()->click();
    ASSERT_NE(sheet->deleteConfirmation(), nullptr);
    for (auto* button : sheet->deleteConfirmation()->buttons())
        if (button->text() == "Annuleren") button->click();
    // Nothing should happen after "Annuleren", so there is no event to wait for. The short pause
    // gives a sheet that wrongly closes the time to do so.
    letTimePass(std::chrono::milliseconds(30));
    EXPECT_EQ(screen.sheet(), sheet);  // only the dialog closed
    sheet->deleteButton()->click();
    for (auto* button : sheet->deleteConfirmation()->buttons())
        if (button->text() == "Verwijderen") button->click();
    ASSERT_TRUE(waitUntil([&] { return screen.sheet() == nullptr; }));
    EXPECT_EQ(server.count("DELETE", std::string(kVariablesPath) + "/v1"), 1u);
    // Two saves and one delete each asked for a sync; the cancelled confirmation added none.
    EXPECT_EQ(syncRequests, 3);
}

TEST_F(VariablesTest, FailuresReachThePaneAndStay) {
    auto& screen = pane();
    screen.model().deliver({variable("v1", "werkbon")});
    // The server's own text is shown for the 409 that carries one. The 429 and the 500 come with
    // an empty object and get the general text.
    const std::pair<StandInReply, const char*> cases[] = {
        {StandInReply::json(409, {{"error", "Sleutel bestaat al"}}), "Sleutel bestaat al"},
        {StandInReply::json(429, json::object()), "Opslaan is niet gelukt. Controleer je verbinding."},
        {StandInReply::json(500, json::object()), "Opslaan is niet gelukt. Controleer je verbinding."},
    };
    for (const auto& [reply, text] : cases) {
        server.enqueue("POST", kVariablesPath, reply);
        screen.openSheet({});
        type(screen.sheet()->keyField(), "werkbon");
        type(screen.sheet()->nameField(), "Werkbon");
        screen.sheet()->saveButton()->click();
        // The sheet closes after a failure too, which is why the error has to be shown on the
        // pane.
        ASSERT_TRUE(waitUntil([&] { return screen.sheet() == nullptr; }));
        EXPECT_EQ(screen.shownError(), QString::fromUtf8(text));
    }
    server.enqueue("DELETE", std::string(kVariablesPath) + "/v1", StandInReply::json(500, json::object()));
    screen.openSheet({variable("v1", "werkbon")});
    // Called directly, which skips the confirmation dialog that the sheet's delete button opens.
    screen.sheet()->deleteVariable();
    ASSERT_TRUE(waitUntil([&] { return screen.sheet() == nullptr; }));
    EXPECT_EQ(screen.shownError(), "Verwijderen is niet gelukt. Controleer je verbinding.");
    // A later success leaves the alert.
    screen.openSheet({});
    type(screen.sheet()->keyField(), "ander");
    type(screen.sheet()->nameField(), "Ander");
    screen.sheet()->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen.sheet() == nullptr; }));
    EXPECT_EQ(screen.shownError(), "Verwijderen is niet gelukt. Controleer je verbinding.");
    // Of the five requests only the last succeeded, and only that one asks for a sync.
    EXPECT_EQ(syncRequests, 1);
}

}  // namespace
}  // namespace brevanto::testing
