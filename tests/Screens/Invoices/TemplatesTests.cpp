// The layout templates screen and the template preview: sections, badges and
// menu, the online actions against the stand-in server with their failure
// alerts, and the preview's layout runs.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <nlohmann/json.hpp>

#include "APIClient/CurlHTTPTransport.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "InvoicesFixture.hpp"
#include "Layout/BuiltInLayout.hpp"
#include "Screens/Invoices/InvoicePreviewCanvas.hpp"
#include "Screens/Invoices/InvoiceTemplatesScreen.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoMenuLabel.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/StatusBadge.hpp"
#include "support/StandInServer.hpp"

namespace brevanto {
namespace {

using testing::InvoicesDatabaseTest;
using testing::waitUntil;
using testing::StandInReply;
using testing::StandInServer;

// Sets four fields and leaves the rest at their defaults. The layout config is among those, so a
// preview of such a record falls back to the built-in layout.
InvoiceTemplateRecord templateOf(std::string id, std::string name, std::optional<std::string> defaultFor,
                                 std::optional<std::string> language) {
    InvoiceTemplateRecord record;
    record.id = std::move(id);
    record.name = std::move(name);
    record.defaultFor = std::move(defaultFor);
    record.language = std::move(language);
    return record;
}

// Keeps the order of the rows, so one comparison checks both which rows are there and how they are
// sorted.
std::vector<std::string> idsOf(const std::vector<InvoiceTemplateRecord>& rows) {
    std::vector<std::string> ids;
    for (const auto& row : rows) ids.push_back(row.id);
    return ids;
}

TEST(TemplateRulesTest, SectionsByKindAndRowOrder) {
    // The input is shuffled on purpose. A missing kind, an empty one and "offerte" share the last
    // section, while "factuur" and "aanmaning" have their own.
    const auto sections = InvoiceTemplatesModel::sectionsOf({
        templateOf("o1", "Offerte", "offerte", "nl"),
        templateOf("f-en", "Alpha", "factuur", "en"),
        templateOf("f-de", "Aardig", "factuur", "de"),
        templateOf("f-nl-b", "Blauw", "factuur", "nl"),
        templateOf("f-nl-a", "anders", "factuur", "nl"),
        templateOf("f-none", "Zonder taal", "factuur", std::nullopt),
        templateOf("x", "Leeg", "", "en"),
        templateOf("a", "Aanmaning", "aanmaning", "nl"),
        templateOf("n", "Niets", std::nullopt, "nl"),
    });
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].label, QStringLiteral("Facturen"));
    // Language ranks before name: nl, en, de, then none, so "Alpha" (en) precedes "Aardig" (de).
    // Within Dutch the case of letters is ignored: "anders" comes before "Blauw", although a byte
    // comparison would put the capital first.
    EXPECT_EQ(idsOf(sections[0].rows), (std::vector<std::string>{"f-nl-a", "f-nl-b", "f-en", "f-de", "f-none"}));
    EXPECT_EQ(sections[1].label, QStringLiteral("Aanmaningen"));
    EXPECT_EQ(sections[2].label, QStringLiteral("Overige sjablonen"));
    // The same ranking applies here: "Leeg" would be first by name, but it is English and follows
    // the two Dutch rows.
    EXPECT_EQ(idsOf(sections[2].rows), (std::vector<std::string>{"n", "o1", "x"}));

    // Equal names keep the repository's order.
    auto twins = std::vector<InvoiceTemplateRecord>{templateOf("2", "Gelijk", "factuur", "nl"),
                                                    templateOf("1", "Gelijk", "factuur", "nl")};
    // The ids run against the given order, so a sort that fell back on the id would turn this into
    // 1, 2 and fail.
    InvoiceTemplatesModel::sortRows(twins);
    EXPECT_EQ(idsOf(twins), (std::vector<std::string>{"2", "1"}));

    EXPECT_EQ(InvoiceTemplatesModel::countText(1), QStringLiteral("1 sjabloon"));
    EXPECT_EQ(InvoiceTemplatesModel::countText(3), QStringLiteral("3 sjablonen"));
}

// A template without a language counts as Dutch when it is shown or compared with the
// organisation's language, yet it cannot be set as a default. Having a language is not enough
// either: German is refused, English is accepted.
TEST(TemplateRulesTest, BadgesAndDefaults) {
    const auto en = templateOf("e", "E", std::nullopt, "en");
    const auto none = templateOf("n", "N", std::nullopt, std::nullopt);
    const auto de = templateOf("d", "D", std::nullopt, "de");
    EXPECT_TRUE(InvoiceTemplatesModel::isOrgDefault(en, QStringLiteral("en")));
    EXPECT_FALSE(InvoiceTemplatesModel::isOrgDefault(none, QStringLiteral("en")));
    EXPECT_TRUE(InvoiceTemplatesModel::isOrgDefault(none, QStringLiteral("nl")));
    EXPECT_FALSE(InvoiceTemplatesModel::canSetDefaults(de));
    EXPECT_FALSE(InvoiceTemplatesModel::canSetDefaults(none));
    EXPECT_TRUE(InvoiceTemplatesModel::canSetDefaults(en));
    // The badge is created without a parent, so the unique_ptr owns it. The reset below builds the
    // second badge first and then deletes this one.
    std::unique_ptr<ui::StatusBadge> badge(templateLanguageBadge(std::string("en")));
    EXPECT_EQ(badge->label(), QStringLiteral("EN"));
    EXPECT_EQ(badge->tone(), ui::SemanticTone::ok);
    badge.reset(templateLanguageBadge(std::nullopt));
    EXPECT_EQ(badge->label(), QStringLiteral("NL"));
    EXPECT_EQ(badge->tone(), ui::SemanticTone::info);
}

// Runs the templates screen and the preview on a real database and a real client that talks to the
// loopback server. The remaining sources are lambdas that count or record their calls, so a test
// reads syncs, webPaths and fontSyncs to see what the widgets asked for. Those lambdas hold a
// pointer to the fixture, so widgets stay local to the test body and go first.
class TemplatesTest : public InvoicesDatabaseTest {
protected:
    void SetUp() override {
        InvoicesDatabaseTest::SetUp();
        const auto tokens = server.issueTokens("org-1", "device-1");
        // Saved before the client is built over this store. The device id given to the server and
        // the one given to the client must be the same.
        store->save(TokenPair{tokens.accessToken, tokens.refreshToken, tokens.expiresIn});
        client = std::make_shared<SyncAPIClient>(server.baseURL(), store, "device-1",
                                                 std::make_shared<CurlHTTPTransport>());
        sources.org = [this]() -> std::optional<OrgRepository> { return OrgRepository(database); };
        sources.client = [this] { return std::shared_ptr<const SyncAPIClient>(client); };
        sources.syncNow = [this] { ++syncs; };
        sources.openWebSession = [this](const std::string& path) { webPaths.push_back(path); };
        // Reports completion before it returns, so the fonts never keep a preview waiting here;
        // the list still shows for which organisation they were requested.
        sources.syncFonts = [this](const std::string& organizationId, std::function<void()> done) {
            fontSyncs.push_back(organizationId);
            done();
        };
        // The template calls the server accepts.
        const auto ok = [](const testing::RecordedRequest&) { return StandInReply::json(200, nlohmann::json::object()); };
        // The loop variable is a std::string so that the paths can be joined with +. Just these
        // two ids have routes, so tests that call the server use "t-1" or "t-9".
        for (const std::string id : {"t-1", "t-9"}) {
            server.route("PATCH", "/api/native/v1/templates/" + id, ok);
            server.route("DELETE", "/api/native/v1/templates/" + id, ok);
            server.route("POST", "/api/native/v1/templates/" + id + "/default-for", ok);
            server.route("POST", "/api/native/v1/templates/" + id + "/duplicate", [](const testing::RecordedRequest&) {
                return StandInReply::json(200, {{"id", "t-copy"}});
            });
        }
        // This path has no template id. The choice travels in the body as templateId, where null
        // clears the default.
        server.route("POST", "/api/native/v1/templates/default-for-new", ok);
    }
    // The default-for-new column comes from the second argument; the flag on the record itself is
    // not written. Rows go in as synced at revision 1, as if they had come from the server.
    void insertTemplate(const InvoiceTemplateRecord& t, bool defaultForNew = false) {
        exec("INSERT INTO invoice_template (id, org_id, name, config, default_for, language, is_default_for_new, "
             "created_at, updated_at, revision, sync_state) VALUES (?, 'org-1', ?, ?, ?, ?, ?, "
             "'2025-01-01T00:00:00.000Z', '2025-01-01T00:00:00.000Z', 1, 'synced')",
             {t.id, t.name, t.config, t.defaultFor, t.language, defaultForNew});
    }
    void insertOrgSettings(const std::optional<std::string>& language, const std::string& organizationId = "org-1") {
        exec("INSERT INTO org_settings (id, organization_id, org_name, default_language) "
             "VALUES ('s-1', ?, 'Studio Noord', ?)",
             {organizationId, language});
    }
    // Searches the whole tree under the widget and lists labels before badges, so the order says
    // nothing about the position on screen.
    QStringList labelsIn(QWidget* widget) {
        QStringList texts;
        for (auto* label : widget->findChildren<QLabel*>()) texts << label->text();
        for (auto* badge : widget->findChildren<ui::StatusBadge*>()) texts << badge->label();
        return texts;
    }
    // Compares with the plain text and with its escaped form, since a menu reads "&" as a shortcut
    // mark. Gives nullptr when nothing matches; most callers here use the result directly, so a
    // renamed entry crashes the test instead of failing an expectation.
    QAction* action(QMenu* menu, const QString& text) {
        for (QAction* a : menu->actions())
            if (a->text() == text || a->text() == ui::BrevantoMenuLabel::literalMenuText(text)) return a;
        return nullptr;
    }

    StandInServer server;
    std::shared_ptr<InMemoryTokenStore> store = std::make_shared<InMemoryTokenStore>();
    std::shared_ptr<SyncAPIClient> client;
    InvoicesEnvironment sources;
    // Sync requests made through the sources. The tests read it as the sign that an action
    // succeeded: it rises after an accepted call and stays put after a failed one.
    int syncs = 0;
    std::vector<std::string> webPaths;
    std::vector<std::string> fontSyncs;
};

// Seeds one template per language under an English organisation, so that the two kinds of default
// badge fall on different rows.
TEST_F(TemplatesTest, ListsSectionsWithBadges) {
    insertOrgSettings("en");
    insertTemplate(templateOf("t-nl", "Klassiek", "factuur", "nl"), true);
    insertTemplate(templateOf("t-en", "Classic", "factuur", "en"));
    insertTemplate(templateOf("t-de", "Deutsch", "offerte", "de"));
    std::vector<std::string> opened;
    InvoiceTemplatesScreen screen(sources, [&](const InvoiceTemplateRecord& t, const QString&) { opened.push_back(t.id); });
    screen.resize(520, 480);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.rowFor("t-de") != nullptr; }));
    // Rows and organisation settings are awaited separately. Without this second wait the
    // "Standaard (org)" badge might not be there yet.
    ASSERT_TRUE(waitUntil([&] { return screen.model().orgDefaultLanguage() == QStringLiteral("en"); }));
    settle();

    auto* facturen = screen.findChild<QWidget*>(QStringLiteral("section:Facturen"));
    auto* overige = screen.findChild<QWidget*>(QStringLiteral("section:Overige sjablonen"));
    ASSERT_NE(facturen, nullptr);
    ASSERT_NE(overige, nullptr);
    EXPECT_LT(facturen->y(), overige->y());
    EXPECT_EQ(facturen->findChild<QLabel*>(QStringLiteral("count"))->text(), QStringLiteral("2 sjablonen"));
    EXPECT_EQ(overige->findChild<QLabel*>(QStringLiteral("count"))->text(), QStringLiteral("1 sjabloon"));
    QStringList nlBadges;
    for (auto* badge : screen.rowFor("t-nl")->findChildren<ui::StatusBadge*>()) nlBadges << badge->label();
    // "t-nl" has the plain badge because it was inserted as default for new templates. "t-en" has
    // the other one because its language equals the organisation's, without being marked itself.
    EXPECT_EQ(nlBadges, (QStringList{"NL", "Standaard"}));
    QStringList enBadges;
    for (auto* badge : screen.rowFor("t-en")->findChildren<ui::StatusBadge*>()) enBadges << badge->label();
    EXPECT_EQ(enBadges, (QStringList{"EN", "Standaard (org)"}));
    grab(screen, "invoice-templates");

    QTest::mouseClick(screen.rowFor("t-en"), Qt::LeftButton);
    EXPECT_EQ(opened, (std::vector<std::string>{"t-en"}));

    // A template without a usable language: the defaults are off, the rest on.
    QMenu* menu = screen.contextMenuFor(templateOf("t-de", "Deutsch", "offerte", "de"));
    EXPECT_FALSE(action(menu, QStringLiteral("Standaard voor\u2026"))->isEnabled());
    EXPECT_FALSE(action(menu, QStringLiteral("Instellen als standaard"))->isEnabled());
    EXPECT_TRUE(action(menu, QStringLiteral("Hernoem"))->isEnabled());
    EXPECT_TRUE(action(menu, QStringLiteral("Dupliceren"))->isEnabled());
    EXPECT_TRUE(action(menu, QStringLiteral("Verwijder"))->isEnabled());
}

TEST_F(TemplatesTest, ASyncThatRenamesATemplateKeepsItsRowAndTheFocusAndTheRowOpensTheNewCopy) {
    insertTemplate(templateOf("t-1", "Klassiek", "factuur", "nl"));
    insertTemplate(templateOf("t-2", "Modern", "factuur", "nl"));
    std::vector<std::string> opened;
    InvoiceTemplatesScreen screen(sources, [&](const InvoiceTemplateRecord& t, const QString&) { opened.push_back(t.name); });
    screen.resize(520, 480);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return screen.rowFor("t-2") != nullptr; }));
    settle();
    // A QPointer turns null when its widget is deleted, which makes a rebuilt row visible below; a
    // raw pointer would dangle.
    QPointer<QWidget> row(screen.rowFor("t-2"));
    row->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(screen.focusWidget(), row.data());

    // Written straight into the table, so the screen can learn of it only by watching the
    // database.
    exec("UPDATE invoice_template SET name = 'Modern 2026', revision = 2 WHERE id = 't-2'");
    // Looks the row up again on each poll. It would therefore also find a replacement row, and the
    // pointer comparisons afterwards tell the two apart.
    const auto shownName = [&] {
        auto* name = screen.rowFor("t-2")->findChild<ui::OneLineLabel*>(QStringLiteral("templateName"));
        return name ? name->text() : QString();
    };
    ASSERT_TRUE(waitUntil([&] { return shownName() == QStringLiteral("Modern 2026"); }));
    settle();
    EXPECT_TRUE(row) << "the row was torn down although no row came or went";
    EXPECT_EQ(screen.rowFor("t-2"), row.data());
    EXPECT_EQ(screen.focusWidget(), row.data());
    EXPECT_EQ(row->accessibleName(), QStringLiteral("Modern 2026"));
    // The kept row must open the record as it is now. A record captured when the row was created
    // would still say "Modern".
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(opened, (std::vector<std::string>{"Modern 2026"}));

    // A template that comes in: the list takes its new shape.
    insertTemplate(templateOf("t-3", "Zakelijk", "factuur", "nl"));
    ASSERT_TRUE(waitUntil([&] { return screen.rowFor("t-3") != nullptr; }));
    EXPECT_EQ(screen.findChild<QWidget*>(QStringLiteral("section:Facturen"))->findChild<QLabel*>(QStringLiteral("count"))->text(),
              QStringLiteral("3 sjablonen"));
}

TEST_F(TemplatesTest, EmptyListOpensTheWebDesigner) {
    // Nothing is seeded, and the open callback is empty because there is no row to click.
    InvoiceTemplatesScreen screen(sources, {});
    screen.resize(520, 360);
    screen.show();
    settle();
    auto* empty = screen.findChild<ui::EmptyState*>(QStringLiteral("templatesEmpty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(labelsIn(empty).contains(QStringLiteral("Nog geen sjablonen")));
    empty->actionButton()->click();
    EXPECT_EQ(webPaths, (std::vector<std::string>{"/instellingen/ontwerp"}));
}

TEST_F(TemplatesTest, MenuActionsSendTheirCalls) {
    auto nl = templateOf("t-1", "Klassiek", "factuur", "nl");
    // Decides the wording of the menu: a template that is already the default offers "Verwijder
    // als standaard" where others offer "Instellen als standaard".
    nl.isDefaultForNew = true;
    InvoiceTemplatesScreen screen(sources, {});
    screen.show();
    QMenu* menu = screen.contextMenuFor(nl);
    QMenu* defaultFor = action(menu, QStringLiteral("Standaard voor\u2026"))->menu();
    ASSERT_NE(defaultFor, nullptr);
    QStringList options;
    for (QAction* a : defaultFor->actions()) options << a->text();
    // The order matters to the lines below, which address the options by index: 0 clears the kind,
    // 1 is "Factuur", the kind this record has.
    EXPECT_EQ(options, (QStringList{"Niet ingesteld", "Factuur", "Creditnota", "Herinnering", "Aanmaning"}));
    EXPECT_FALSE(defaultFor->actions()[1]->icon().isNull()) << "the current kind carries the check";
    EXPECT_TRUE(defaultFor->actions()[0]->icon().isNull());

    defaultFor->actions()[0]->trigger();
    ASSERT_TRUE(server.waitForReplies("POST", "/api/native/v1/templates/t-1/default-for", 1));
    EXPECT_TRUE(server.requests("POST", "/api/native/v1/templates/t-1/default-for")[0].json()["docType"].is_null());
    // The server counts its reply before the client has handled it, so the sync that follows a
    // successful call has to be waited for separately.
    ASSERT_TRUE(waitUntil([&] { return syncs == 1; }));

    action(menu, QStringLiteral("Verwijder als standaard"))->trigger();
    ASSERT_TRUE(server.waitForReplies("POST", "/api/native/v1/templates/default-for-new", 1));
    EXPECT_TRUE(server.requests("POST", "/api/native/v1/templates/default-for-new")[0].json()["templateId"].is_null());

    // Delete after the confirmation.
    action(screen.contextMenuFor(nl), QStringLiteral("Verwijder"))->trigger();
    // The dialog does not have to exist as soon as the action is triggered. No delete is sent
    // until its button is clicked.
    ASSERT_TRUE(waitUntil([&] { return screen.deleteDialog() != nullptr; }));
    EXPECT_EQ(screen.deleteDialog()->text(),
              QStringLiteral("Het sjabloon 'Klassiek' wordt verwijderd. Dit kan niet ongedaan worden gemaakt. Facturen "
                             "die dit sjabloon gebruiken, houden hun huidige opmaak."));
    // Picks the button by its text. If none matches nothing is clicked, and the wait for the
    // DELETE below fails.
    for (QAbstractButton* b : screen.deleteDialog()->buttons())
        if (b->text() == QStringLiteral("Verwijderen")) b->click();
    ASSERT_TRUE(server.waitForReplies("DELETE", "/api/native/v1/templates/t-1", 1));
    // One sync for each accepted call: the cleared kind, the cleared default and the delete make
    // three.
    ASSERT_TRUE(waitUntil([&] { return syncs == 3; }));
}

TEST_F(TemplatesTest, RenameKeepsItsTemplateAndTrimsTheName) {
    const auto record = templateOf("t-9", "Oud", "factuur", "nl");
    InvoiceTemplatesScreen screen(sources, {});
    screen.show();
    action(screen.contextMenuFor(record), QStringLiteral("Hernoem"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return screen.renameDialog() != nullptr; }));
    EXPECT_EQ(screen.renameField()->text(), QStringLiteral("Oud"));
    // The prompt's state goes before its task runs: the name still reaches its template.
    screen.model().cancelRename();
    // Both ends carry whitespace, with a tab among the spaces, and "Nieuw" is what should arrive.
    screen.renameField()->setText(QStringLiteral(" \tNieuw  "));
    for (QPushButton* b : screen.renameDialog()->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Opslaan")) b->click();
    ASSERT_TRUE(server.waitForReplies("PATCH", "/api/native/v1/templates/t-9", 1));
    EXPECT_EQ(server.requests("PATCH", "/api/native/v1/templates/t-9")[0].json()["name"], "Nieuw");

    // Only spaces: nothing is sent.
    screen.model().commitRename(record, QStringLiteral("   "));
    // Gives a wrongly sent request the chance to show up; the count stays at the one PATCH from
    // the dialog.
    settle();
    EXPECT_EQ(server.count("PATCH", "/api/native/v1/templates/t-9"), 1u);
}

TEST_F(TemplatesTest, FailuresShowTheServersMessageOrTheActionsText) {
    const auto record = templateOf("t-1", "Klassiek", "factuur", "nl");
    InvoiceTemplatesScreen screen(sources, {});
    screen.show();
    // One queued reply that takes the place of the route's usual 200. Its message has tags in it,
    // to show that text from the server is not rendered as markup.
    server.enqueue("POST", "/api/native/v1/templates/t-1/duplicate",
                   StandInReply::json(409, {{"error", "Naam <b>bestaat</b> al"}}));
    screen.model().duplicateTemplate(record);
    ASSERT_TRUE(waitUntil([&] { return screen.actionAlert() != nullptr; }));
    EXPECT_EQ(screen.actionAlert()->windowTitle(), QStringLiteral("Actie mislukt"));
    EXPECT_EQ(screen.actionAlert()->text(), QStringLiteral("Naam <b>bestaat</b> al"));
    EXPECT_EQ(screen.actionAlert()->textFormat(), Qt::PlainText);
    // Dismissing the alert must also clear the error in the model, or the wait after the next
    // failure would be met by the old one.
    screen.actionAlert()->buttons()[0]->click();
    settle();
    EXPECT_FALSE(screen.model().showsActionError());

    server.stop();  // unreachable: the action's own text
    screen.model().deleteTemplate(record);
    // Waits up to eight seconds, since a connection that fails may take longer to report than a
    // loopback reply.
    ASSERT_TRUE(waitUntil([&] { return screen.model().showsActionError(); }, std::chrono::milliseconds(8000)));
    EXPECT_EQ(screen.model().actionErrorAlertText(),
              QStringLiteral("Het sjabloon kon niet worden verwijderd. Controleer je verbinding."));
    // Neither the refused call nor the unreachable one may ask for a sync.
    EXPECT_EQ(syncs, 0);
}

TEST_F(TemplatesTest, PreviewLaysOutTheSampleAndKeepsOnlyTheLatestRun) {
    insertOrgSettings("nl");
    // German on purpose: the language allows the preview but not the star, which is checked
    // further down.
    auto record = templateOf("t-1", "Klassiek", "factuur", "de");  // no own layout: the built-in one
    TemplateInlinePreview preview(record, QStringLiteral("nl"), sources);
    preview.resize(640, 800);
    // Building the preview lays nothing out; the work starts when it is shown, and until then
    // there is only the progress indicator.
    EXPECT_FALSE(preview.model().laidOut());
    preview.show();
    EXPECT_TRUE(preview.progress()->isVisible());
    // The first run without settings, the next with them; only the last is kept.
    ASSERT_TRUE(waitUntil([&] { return preview.model().org().has_value() && preview.model().laidOut(); }));
    // Waiting for a first layout alone is not enough, as a run with the settings may still be
    // busy. The generation is read once that has ended, so the comparison below has a fixed start.
    ASSERT_TRUE(waitUntil([&] { return preview.model().layoutRuns() >= 2 && !preview.model().isLayingOut(); }));
    const std::int64_t settled = preview.model().generation();
    ASSERT_TRUE(waitUntil([&] { return preview.canvas()->isVisible(); }));
    // Requested once, although there were two or more layout runs.
    EXPECT_EQ(fontSyncs, (std::vector<std::string>{"org-1"}));
    EXPECT_TRUE(preview.model().showsLogoWarning());
    ASSERT_NE(preview.canvas()->headerContent(), nullptr);
    EXPECT_TRUE(labelsIn(preview.canvas()->headerContent()).contains(QStringLiteral("Geen logo in dit sjabloon")));
    EXPECT_FALSE(preview.starButton()->isEnabled()) << "a template in German cannot be the default";
    grab(preview, "template-preview");

    // Two runs back to back: the first one's result is dropped.
    const int drawn = preview.canvas()->drawCount();
    // Both calls come before the event loop runs again, so the second overtakes the first. The
    // generation counts results that were kept: two runs add 1, not 2.
    preview.model().renderPreview();
    preview.model().renderPreview();
    ASSERT_TRUE(waitUntil([&] { return preview.model().generation() == settled + 1; }));
    settle();
    // The generation is read once more after a pause, so that a late result of the first run would
    // still be noticed.
    QTest::qWait(50);
    EXPECT_EQ(preview.model().generation(), settled + 1);
    // Grabbing the page forces it to paint, so the draw count does not depend on when the window
    // system asks for a repaint.
    preview.canvas()->pageView(0)->grab();
    EXPECT_GT(preview.canvas()->drawCount(), drawn) << "a new layout is drawn";
}

TEST_F(TemplatesTest, PreviewStarTogglesTheDefaultForNew) {
    auto record = templateOf("t-1", "Klassiek", "factuur", "nl");
    // Makes the star a switch-off: the label reads "Verwijder als standaard" and the request below
    // carries a null templateId.
    record.isDefaultForNew = true;
    record.config = std::string(defaultLayoutJSON);
    TemplateInlinePreview preview(record, QStringLiteral("nl"), sources);
    preview.show();
    EXPECT_EQ(preview.starButton()->accessibleName(), QStringLiteral("Verwijder als standaard voor nieuwe sjablonen"));
    ASSERT_TRUE(preview.starButton()->isEnabled());
    server.enqueue("POST", "/api/native/v1/templates/default-for-new", StandInReply::json(500, {{"error", "x"}}));
    preview.starButton()->click();
    // Checked straight after the click, before a reply can be handled. The star is off for as long
    // as the save runs, which keeps a second click from sending another call.
    EXPECT_TRUE(preview.model().isSaving());
    EXPECT_FALSE(preview.starButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return preview.actionAlert() != nullptr; }));
    // The body of this 500 says "x", but the alert shows the action's own text, unlike the 409 in
    // the failure test, whose message is shown literally.
    EXPECT_EQ(preview.actionAlert()->text(), QStringLiteral("Instellen als standaard is niet gelukt."));
    EXPECT_FALSE(preview.model().isSaving());
    EXPECT_TRUE(server.requests("POST", "/api/native/v1/templates/default-for-new")[0].json()["templateId"].is_null());
}

}  // namespace
}  // namespace brevanto
