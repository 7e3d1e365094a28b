// The e-mail template editor against the stand-in server: the create body,
// the PATCH of differences with its explicit nulls, the option labels, the
// failures, and the preview sheet with its states, its inert HTML and the
// newest of two quick requests.
#include <gtest/gtest.h>

#include <QLabel>
#include <thread>

#include "Screens/Settings/EmailTemplateEditor.hpp"
#include "SettingsFixture.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/HTMLPreviewView.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/VariableTextEditor.hpp"

namespace brevanto::testing {
namespace {

using EditorModel = EmailTemplateEditorModel;
using json = nlohmann::json;
// Each route, request lookup and count in these tests builds on this prefix, with "/t-1" added for
// a PATCH and "/preview" for a preview.
const std::string kTemplates = "/api/native/v1/email-templates";

// The name "x" is typed in none of the tests, so what they check about a save has to come from the
// recorded request and not from this reply.
json templateReply(const std::string& id = "t-1") {
    return {{"id", id}, {"organizationId", "org-1"}, {"name", "x"}, {"createdAt", "2025-01-01T00:00:00Z"},
            {"updatedAt", "2025-01-01T00:00:00Z"}};
}

// With defaultFor left at "factuur" a layout takes part in the automatic choice for invoices. A
// layout without a language is labelled "(NL)" in the expectations below.
InvoiceTemplateRecord layout(std::string id, std::string name, std::optional<std::string> language,
                             std::optional<std::string> defaultFor = "factuur") {
    InvoiceTemplateRecord made;
    made.id = std::move(id);
    made.name = std::move(name);
    made.language = std::move(language);
    made.defaultFor = std::move(defaultFor);
    return made;
}

// Type and language stay unset on purpose of the patch test: formOf has to fill in "invoice" and
// "nl", and patch must not report those filled-in values as differences.
EmailTemplateRecord stored() {
    EmailTemplateRecord t;
    t.id = "t-1";
    t.name = "Café";  // precomposed é
    t.subject = "Factuur {{factuurnummer}}";
    t.body = "Beste {{klant_naam}}";
    t.invoiceTemplateId = "layout-1";
    t.style = "plain";
    return t;
}

TEST(EmailTemplateEditorRulesTest, OptionsFollowTypeLanguageAndOrganisation) {
    const std::vector<InvoiceTemplateRecord> layouts{layout("l-k", "Klassiek", std::nullopt),
                                                     layout("l-m", "Modern", "en")};
    OrgSettingsRecord settings;
    settings.defaultLanguage = "nl";
    EditorModel::Form form;
    form.language = "en";
    // Keeps only the visible half of each pair, in the order the options come, so a comparison
    // checks both wording and order.
    auto labels = [&](const EditorModel::Options& options) {
        QStringList texts;
        for (const auto& [value, label] : options) texts << label;
        return texts;
    };
    // The automatic entry comes first and names the layout it would resolve to; the layouts follow
    // in the order given. With the form on "en" the automatic choice is "Modern", with "nl" it
    // becomes "Klassiek", which has no language of its own.
    EXPECT_EQ(labels(EditorModel::linkedTemplateOptions(form, layouts, settings)),
              (QStringList{"Automatisch — Modern (EN)", "Klassiek (NL)", "Modern (EN)"}));
    form.language = "nl";
    EXPECT_EQ(EditorModel::linkedTemplateOptions(form, layouts, settings)[0].second, QStringLiteral("Automatisch — Klassiek (NL)"));
    // A credit note resolves to the same layouts as an invoice, although both are default for
    // "factuur". A proposal invitation finds no match among them and gets the general label.
    form.type = "credit_note";
    form.language = "en";
    EXPECT_EQ(EditorModel::linkedTemplateOptions(form, layouts, settings)[0].second, QStringLiteral("Automatisch — Modern (EN)"));
    form.type = "proposal_invite";
    EXPECT_EQ(EditorModel::linkedTemplateOptions(form, layouts, settings)[0].second, QStringLiteral("Automatisch (op taal/type)"));
    // With no layouts and no settings the automatic entry still remains, so entry 0 can be read
    // without a check for an empty list.
    EXPECT_EQ(EditorModel::linkedTemplateOptions(EditorModel::Form{}, {}, std::nullopt).size(), 1u);

    // Entry 0 stands for the organisation's own style and names it. Without settings that is HTML;
    // a stored "plain" turns it into "Platte tekst".
    EXPECT_EQ(EditorModel::styleOptions(std::nullopt)[0].second, QStringLiteral("Standaard (org: HTML)"));
    settings.invoiceEmailStyle = "plain";
    EXPECT_EQ(EditorModel::styleOptions(settings)[0].second, QStringLiteral("Standaard (org: Platte tekst)"));

    // The addresses are compared, so variablesFor must return a reference to the catalogue's own
    // groups; a copy with equal contents would fail. A type it does not know, such as "Proposal",
    // falls back to the invoice groups.
    EXPECT_EQ(&EditorModel::variablesFor("proposal_invite"), &ui::VariableCatalog::proposalGroups());
    EXPECT_EQ(&EditorModel::variablesFor("invoice"), &ui::VariableCatalog::invoiceGroups());
    EXPECT_EQ(&EditorModel::variablesFor("Proposal"), &ui::VariableCatalog::invoiceGroups());

    EditorModel::Form name;
    // Spaces, tabs and the no-break space do not count as a name, but a line break does: "\n"
    // alone can be saved. A trim that also removed line breaks would break this case.
    for (const auto& [text, ok] : std::vector<std::pair<std::string, bool>>{
             {"", false}, {" \t ", false}, {"\u00A0", false}, {"\n", true}, {" a ", true}})
        EXPECT_EQ(EditorModel::canSave(EditorModel::Form{.name = text}), ok) << text;
}

TEST(EmailTemplateEditorRulesTest, ThePatchHoldsOnlyDifferencesWithExplicitNulls) {
    const EmailTemplateRecord t = stored();
    EditorModel::Form form = EditorModel::formOf(t);
    EXPECT_EQ(form.type, "invoice");  // none stored
    EXPECT_EQ(form.language, "nl");
    EXPECT_TRUE(EditorModel::patch(form, t).isEmpty());
    // In UTF-8 the stored é is the bytes C3 A9, while this one is 65 CC 81. A plain string
    // comparison would see a change and send the name again.
    form.name = "Cafe\u0301";  // decomposed: canonically the same
    // The padding is trimmed before the comparison, so spaces added around an unchanged subject
    // send nothing.
    form.subject = "  Factuur {{factuurnummer}} ";
    EXPECT_TRUE(EditorModel::patch(form, t).isEmpty());
    form.invoiceTemplateId.clear();
    form.style.clear();
    // The patch keeps two kinds of nothing apart: a null clears a value that is stored, while a
    // field without a value is left out of the body. Name takes the second form here because it
    // did not change.
    const auto nulls = EditorModel::patch(form, t);
    EXPECT_TRUE(nulls.invoiceTemplateId.isNull());
    EXPECT_TRUE(nulls.style.isNull());
    EXPECT_FALSE(nulls.name.has_value());
    // Without a stored id or style the empty choice sends neither.
    EmailTemplateRecord bare = t;
    bare.invoiceTemplateId.reset();
    bare.style.reset();
    EXPECT_TRUE(EditorModel::patch(form, bare).isEmpty());
}

class EmailTemplateEditorTest : public SettingsTest {
protected:
    SettingsEnvironment env;
    std::unique_ptr<EmailTemplateEditorSheet> sheet;
    void SetUp() override {
        SettingsTest::SetUp();
        env = environment();
        // The sheet's calls run on the fixture's own work, which is what lets TearDown cancel them
        // and wait for them.
        env.work = &work;
    }
    void TearDown() override {
        // The order matters: the sheet goes first, then its calls are cancelled and waited for,
        // and only then does the base fixture end. The sheet's callback counts in this fixture, so
        // no call may still be running when the fixture goes.
        sheet.reset();
        work.cancelAll();
        work.waitAll();
        SettingsTest::TearDown();
    }
    // A second call replaces the sheet and destroys the one before it, so a reference returned
    // earlier must not be used after that.
    EmailTemplateEditorSheet& open(std::optional<EmailTemplateRecord> existing = std::nullopt,
                                   std::vector<InvoiceTemplateRecord> layouts = {}) {
        // The layouts are captured by value because env keeps this function after open() has
        // returned. They are delivered at once and a single time, inside the call that starts
        // observing.
        env.observeInvoiceTemplates = [layouts](QObject*, std::function<void(std::vector<InvoiceTemplateRecord>)> deliver) {
            deliver(layouts);
        };
        sheet = std::make_unique<EmailTemplateEditorSheet>(env, std::move(existing), [this] { ++syncRequests; });
        sheet->resize(680, 880);
        sheet->show();
        settle();
        return *sheet;
    }
    // Sends key events to the line edit instead of setting its text, so the field reacts as it
    // does to a user. The old text is cleared first, otherwise a second call would append.
    void typeName(const QString& text) {
        sheet->nameField()->lineEdit()->clear();
        QTest::keyClicks(sheet->nameField()->lineEdit(), text);
    }
    // An ASSERT in a helper leaves only the helper; the calling test goes on. The wait also relies
    // on the click having set isSaving before it returns, since otherwise it would end at once.
    void saveAndWait() {
        ASSERT_TRUE(sheet->saveButton()->isEnabled());
        sheet->saveButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !sheet->model().isSaving(); }));
        settle();
    }
};

TEST_F(EmailTemplateEditorTest, ANewTemplateWithOnlyAPaddedNameSendsThreeKeys) {
    server.route("POST", kTemplates, [](const RecordedRequest&) { return StandInReply::json(201, templateReply()); });
    auto& editor = open();
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Nieuw sjabloon"));
    EXPECT_EQ(editor.typePicker()->shownText(), QStringLiteral("Factuur"));
    EXPECT_EQ(editor.languagePicker()->shownText(), QStringLiteral("Nederlands"));
    EXPECT_EQ(editor.linkedPicker()->shownText(), QStringLiteral("Automatisch (op taal/type)"));
    EXPECT_TRUE(editor.stylePicker()->shownText().startsWith(QStringLiteral("Standaard (org: ")));
    EXPECT_FALSE(editor.saveButton()->isEnabled());
    typeName(QStringLiteral(" \t "));
    EXPECT_FALSE(editor.saveButton()->isEnabled());
    typeName(QStringLiteral("  Herinnering NL  "));
    grab(editor, "email-template-editor");
    saveAndWait();
    const auto created = server.requests("POST", kTemplates);
    ASSERT_EQ(created.size(), 1u);
    // The whole body is compared, so an extra key fails the test: empty subject and body, the
    // automatic layout and the organisation's style must all be absent. The name arrives without
    // its padding.
    EXPECT_EQ(created[0].json(), (json{{"name", "Herinnering NL"}, {"type", "invoice"}, {"language", "nl"}}));
    EXPECT_EQ(syncRequests, 1);
    EXPECT_EQ(editor.result(), QDialog::Accepted);
}

TEST_F(EmailTemplateEditorTest, AnExistingTemplateSendsItsDifferencesOrAnEmptyPatch) {
    server.route("PATCH", kTemplates + "/t-1", [](const RecordedRequest&) { return StandInReply::json(200, templateReply()); });
    auto& editor = open(stored(), {layout("layout-1", "Klassiek", std::nullopt)});
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Sjabloon bewerken"));
    EXPECT_EQ(editor.linkedPicker()->shownText(), QStringLiteral("Klassiek (NL)"));
    saveAndWait();
    // Saving without a change still sends a PATCH, with {} as its body, and closes the sheet as
    // any other success does.
    EXPECT_EQ(server.requests("PATCH", kTemplates + "/t-1").back().json(), json::object());
    EXPECT_FALSE(editor.isVisible());

    auto& again = open(stored(), {layout("layout-1", "Klassiek", std::nullopt)});
    // Entry 0 of both pickers is the empty choice. Since the stored template has a layout and a
    // style, both go out as null, while the language goes out as its new value.
    again.linkedPicker()->pick(0);  // automatic
    again.stylePicker()->pick(0);   // the organisation's style
    again.languagePicker()->pick(1);
    saveAndWait();
    EXPECT_EQ(server.requests("PATCH", kTemplates + "/t-1").back().json(),
              (json{{"invoiceTemplateId", nullptr}, {"style", nullptr}, {"language", "en"}}));
}

TEST_F(EmailTemplateEditorTest, SaveFailuresKeepTheSheetOpen) {
    // A reason given by the server is shown as it stands, angle brackets included. The 500 further
    // on carries none, so the fixed text takes its place.
    server.enqueue("PATCH", kTemplates + "/t-1", StandInReply::json(422, {{"error", "Naam <bestaat> al"}}));
    auto& editor = open(stored());
    saveAndWait();
    EXPECT_EQ(editor.shownError(), QStringLiteral("Naam <bestaat> al"));
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(syncRequests, 0);
    server.enqueue("PATCH", kTemplates + "/t-1", StandInReply::json(500, {}));
    // The helper first asserts that the save button is enabled, so this also checks that a failed
    // save can be tried again.
    saveAndWait();
    EXPECT_EQ(editor.shownError(), EditorModel::kSaveFailed);
}

TEST_F(EmailTemplateEditorTest, APreviewShowsLoadingThenHtmlTextOrItsEmptyState) {
    const std::string html = "<h2>Voorbeeld</h2><p>Beste Jan</p><img src='" + server.baseURL() + "/open.gif'>";
    // Held before the click, so the reply cannot arrive before the loading state has been looked
    // at.
    server.hold("POST", kTemplates + "/preview");
    server.enqueue("POST", kTemplates + "/preview", StandInReply::json(200, {{"text", "Beste Jan"}, {"html", html}}));
    auto& editor = open();
    editor.bodyEditor()->setText(QStringLiteral("Beste {{klant_naam}} "));
    // The form gets the same text directly, so the request does not depend on setText having
    // reached the model.
    editor.model().form().bodyText = "Beste {{klant_naam}} ";
    editor.previewButton()->click();
    ASSERT_NE(editor.previewSheet(), nullptr);
    EmailTemplatePreviewSheet& preview = *editor.previewSheet();
    settle();
    EXPECT_EQ(preview.shown(), EmailTemplatePreviewSheet::Shown::loading);
    EXPECT_TRUE(preview.visibleTexts().contains(QStringLiteral("Voorbeeld laden…")));
    server.release("POST", kTemplates + "/preview");
    ASSERT_TRUE(waitUntil([&] { return !editor.model().isLoadingPreview(); }));
    settle();
    EXPECT_EQ(preview.shown(), EmailTemplatePreviewSheet::Shown::html);
    ASSERT_NE(preview.htmlView(), nullptr);
    EXPECT_TRUE(preview.htmlView()->toPlainText().contains(QStringLiteral("Beste Jan")));
    // The preview sends the body with its trailing space, unlike the name and subject on a save,
    // which are trimmed.
    EXPECT_EQ(server.requests("POST", kTemplates + "/preview")[0].json(),
              (json{{"body", "Beste {{klant_naam}} "}, {"type", "invoice"}, {"language", "nl"}}));
    // A count of zero means something only after a request has had time to arrive.
    letTimePass();
    EXPECT_EQ(server.count("GET", "/open.gif"), 0u);
    grab(preview, "email-template-preview");

    // The presence of the html key decides, not its contents: an empty string still gives the HTML
    // view, and only a reply without the key shows the text. The sheet opened earlier follows each
    // new result.
    for (const auto& [reply, expected] : std::vector<std::pair<json, EmailTemplatePreviewSheet::Shown>>{
             {{{"text", "t"}, {"html", ""}}, EmailTemplatePreviewSheet::Shown::html},
             {{{"text", "Alleen <tekst>"}}, EmailTemplatePreviewSheet::Shown::text}}) {
        server.enqueue("POST", kTemplates + "/preview", StandInReply::json(200, reply));
        editor.model().loadPreview();
        ASSERT_TRUE(waitUntil([&] { return !editor.model().isLoadingPreview(); }));
        settle();
        EXPECT_EQ(preview.shown(), expected);
    }
    ASSERT_NE(preview.textLabel(), nullptr);
    EXPECT_EQ(preview.textLabel()->text(), QStringLiteral("Alleen <tekst>"));

    // A failure also replaces the preview that was showing; the sheet must not keep the text of
    // the last success.
    server.enqueue("POST", kTemplates + "/preview", StandInReply::json(500, {}));
    editor.model().loadPreview();
    ASSERT_TRUE(waitUntil([&] { return !editor.model().isLoadingPreview(); }));
    settle();
    EXPECT_EQ(preview.shown(), EmailTemplatePreviewSheet::Shown::empty);
    EXPECT_TRUE(preview.visibleTexts().contains(QStringLiteral("Voorbeeld niet beschikbaar")));
    EXPECT_TRUE(preview.visibleTexts().contains(EditorModel::kPreviewFailed));
}

TEST_F(EmailTemplateEditorTest, OfTwoQuickPreviewsTheSecondsReplyIsShown) {
    server.route("POST", kTemplates + "/preview", [](const RecordedRequest& request) {
        const std::string body = request.json().value("body", "");
        // The delay of 400 ms makes the first reply come in after the second, which is the order
        // under test.
        if (body == "eerste") std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return StandInReply::json(200, {{"text", body}, {"html", "<p>" + body + "</p>"}});
    });
    auto& editor = open();
    editor.model().form().bodyText = "eerste";
    editor.previewButton()->click();
    // The first request must have arrived before the body changes, so that the slow reply surely
    // belongs to "eerste".
    ASSERT_TRUE(server.waitForRequests("POST", kTemplates + "/preview", 1));
    editor.model().form().bodyText = "tweede";
    editor.previewButton()->click();
    // The late first reply is the one that could overwrite "tweede", so the result is checked only
    // after both have been sent.
    ASSERT_TRUE(server.waitForReplies("POST", kTemplates + "/preview", 2));
    // Both calls end, and both results (the late first one too) reach the model.
    work.waitAll();
    settle();
    ASSERT_TRUE(waitUntil([&] { return !editor.model().isLoadingPreview(); }));
    ASSERT_TRUE(editor.model().previewResult().has_value());
    EXPECT_EQ(editor.model().previewResult()->text, "tweede");
    ASSERT_NE(editor.previewSheet()->htmlView(), nullptr);
    EXPECT_EQ(editor.previewSheet()->htmlView()->toPlainText(), QStringLiteral("tweede"));
}

}  // namespace
}  // namespace brevanto::testing
