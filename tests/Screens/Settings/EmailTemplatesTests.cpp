// The e-mail templates pane from a database fixture: groups in table order
// with "Overige" last and names in byte order, the badges and the layout
// template line, the row menus, and set-default and delete against the
// stand-in server with their failure alerts.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>

#include "Domain/ServerMessage.hpp"
#include "App/LiveQuery.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/OrgRepository.hpp"
#include "Screens/Settings/EmailTemplateEditor.hpp"
#include "Screens/Settings/EmailTemplatesScreen.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "SettingsFixture.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/support/HostileTexts.hpp"
#include "UI/support/FitsItsWindow.hpp"

namespace brevanto::testing {
namespace {

using Screen = EmailTemplatesScreen;
using ui::SemanticTone;

// The id doubles as the name, which is why the texts expected further on quote ids, as in
// "t-kort". A test that needs another name sets it afterwards.
EmailTemplateRecord templateRecord(std::string id, std::optional<std::string> type,
                                   std::optional<std::string> language = "nl", bool isDefault = false) {
    EmailTemplateRecord t;
    t.id = id;
    t.name = id;
    t.type = std::move(type);
    t.language = std::move(language);
    t.isDefault = isDefault;
    return t;
}

// Has no language, yet the lines below expect "(NL)" after its name. Being default for "factuur"
// makes it the automatic choice for invoices.
InvoiceTemplateRecord klassiek() {
    InvoiceTemplateRecord layout;
    layout.id = "layout-1";
    layout.name = "Klassiek";
    layout.defaultFor = "factuur";
    return layout;
}

TEST(EmailTemplateRulesTest, LanguageBadgeAndTheOtherBadges) {
    // Only the exact value "en" gives the EN badge. Upper case, another language, an empty string
    // and no language at all fall back to NL.
    const std::pair<std::optional<std::string>, Screen::Badge> languages[] = {
        {"en", {"EN", SemanticTone::ok}},   {"EN", {"NL", SemanticTone::info}}, {"de", {"NL", SemanticTone::info}},
        {"", {"NL", SemanticTone::info}},   {std::nullopt, {"NL", SemanticTone::info}}};
    for (const auto& [language, badge] : languages)
        EXPECT_EQ(Screen::languageBadge(language), badge) << language.value_or("(geen)");

    using Badges = std::vector<Screen::Badge>;
    // The second argument is the organisation's default language, and it is compared with the
    // language the badge shows. A template without a language therefore counts as "nl": it misses
    // the organisation badge under "en" and gets it under "nl". The order is fixed: language,
    // organisation, default.
    EXPECT_EQ(Screen::templateBadges(templateRecord("a", "invoice", "en", true), "en"),
              (Badges{{"EN", SemanticTone::ok}, {"Standaard (org)", SemanticTone::info}, {"Standaard", SemanticTone::ok}}));
    EXPECT_EQ(Screen::templateBadges(templateRecord("b", "invoice", std::nullopt), "en"), (Badges{{"NL", SemanticTone::info}}));
    EXPECT_EQ(Screen::templateBadges(templateRecord("c", "invoice", std::nullopt), "nl"),
              (Badges{{"NL", SemanticTone::info}, {"Standaard (org)", SemanticTone::info}}));
}

TEST(EmailTemplateRulesTest, TheLinkedLayoutTemplateLine) {
    const std::vector<InvoiceTemplateRecord> layouts{klassiek()};
    // Without a link the line names the layout the automatic choice finds and says so with the
    // suffix; an explicit link to the same layout drops the suffix.
    EmailTemplateRecord automatic = templateRecord("a", "invoice");
    EXPECT_EQ(Screen::linkedTemplateLine(automatic, layouts, "nl"), QStringLiteral("PDF sjabloon: Klassiek (NL) · automatisch"));
    EmailTemplateRecord linked = automatic;
    linked.invoiceTemplateId = "layout-1";
    EXPECT_EQ(Screen::linkedTemplateLine(linked, layouts, "nl"), QStringLiteral("PDF sjabloon: Klassiek (NL)"));
    EmailTemplateRecord emptyLink = automatic;
    // An empty id is treated as no link, not as a link to a layout that cannot be found; the
    // suffix tells the two apart.
    emptyLink.invoiceTemplateId = "";
    EXPECT_EQ(Screen::linkedTemplateLine(emptyLink, layouts, "nl"), QStringLiteral("PDF sjabloon: Klassiek (NL) · automatisch"));
    // A stale link: the automatic choice, without the suffix.
    EmailTemplateRecord stale = automatic;
    stale.invoiceTemplateId = "verwijderd";
    EXPECT_EQ(Screen::linkedTemplateLine(stale, layouts, "nl"), QStringLiteral("PDF sjabloon: Klassiek (NL)"));
    // No layout matches a proposal invitation automatically, so there is no line at all until one
    // is linked explicitly.
    EmailTemplateRecord quote = templateRecord("q", "proposal_invite");
    EXPECT_EQ(Screen::linkedTemplateLine(quote, layouts, "nl"), std::nullopt);
    quote.invoiceTemplateId = "layout-1";
    EXPECT_EQ(Screen::linkedTemplateLine(quote, layouts, "nl"), QStringLiteral("PDF sjabloon: Klassiek (NL)"));
    // With no layouts loaded there is nothing to name, so an invoice has no line either.
    EXPECT_EQ(Screen::linkedTemplateLine(automatic, {}, "nl"), std::nullopt);
    EXPECT_EQ(Screen::deleteMessage(templateRecord("Herinnering", "reminder_1")),
              QStringLiteral("Weet je zeker dat je \"Herinnering\" wilt verwijderen?"));
}

class EmailTemplatesTest : public SettingsTest {
protected:
    // Members are destroyed in reverse order, so the database closes before its folder is removed.
    // Keep the folder declared first.
    QTemporaryDir folder;
    // Optional because it can be opened only once the folder has its path, which happens in SetUp.
    std::optional<AppDatabase> database;
    SettingsEnvironment env;
    std::vector<std::optional<std::string>> opened;  // template ids; none for a new one
    std::unique_ptr<Screen> screen;
    std::string itemPath(const std::string& id) { return "/api/native/v1/email-templates/" + id; }

    void SetUp() override {
        SettingsTest::SetUp();
        database.emplace(AppDatabase::openOnDisk(folder.filePath(QStringLiteral("brevanto.sqlite")).toStdString()));
        env = environment();
        env.work = &work;
        // The repository is a temporary; only the observation it returns is passed on. The live
        // query gets the owner that the pane hands in, and nothing in the fixture deletes it.
        env.observeOrgSettings = [this](QObject* owner, std::function<void(std::optional<OrgSettingsRecord>)> deliver) {
            new LiveQuery<std::optional<OrgSettingsRecord>>(owner, OrgRepository(*database).observeOrgSettings(), deliver);
        };
    }
    void TearDown() override {
        // The pane goes before its work is cancelled and waited for, and the database outlives
        // them all, because it is a member and goes only with the fixture.
        screen.reset();
        work.cancelAll();
        work.waitAll();
        SettingsTest::TearDown();
    }
    void exec(const std::string& sql, const StatementArguments& arguments = {}) {
        database->write([&](DatabaseConnection& db) { return db.execute(sql, arguments); });
    }
    // The six placeholders are filled in column order; the organisation and both timestamps are
    // fixed in the SQL. A type, language or layout without a value is stored as NULL, and
    // isDefault as 0 or 1.
    void seed(const std::string& id, const std::string& name, std::optional<std::string> type,
              std::optional<std::string> language, bool isDefault = false,
              std::optional<std::string> invoiceTemplateId = std::nullopt) {
        exec("INSERT INTO email_template (id, organization_id, name, type, language, is_default, invoice_template_id, "
             "created_at, updated_at) VALUES (?, 'org-1', ?, ?, ?, ?, ?, '2025-01-01T00:00:00Z', '2025-01-01T00:00:00Z')",
             {id, name, type, language, static_cast<std::int64_t>(isDefault), invoiceTemplateId});
    }
    // Rows must be seeded before this or waited for after it: it returns without waiting for the
    // first load. The observers are set before the pane is built from env.
    Screen& open() {
        observeDatabase();
        // Stands in for the editor sheet: it only notes which template was to be opened, with no
        // value for a new one.
        screen = std::make_unique<Screen>(env, [this](QWidget*, const std::optional<EmailTemplateRecord>& t) {
            opened.push_back(t ? std::optional<std::string>(t->id) : std::nullopt);
        });
        screen->resize(720, 900);
        screen->show();
        return *screen;
    }
    // The pane's lists follow the test's database.
    void observeDatabase() {
        env.observeEmailTemplates = [this](QObject* owner, std::function<void(std::vector<EmailTemplateRecord>)> deliver) {
            new LiveQuery<std::vector<EmailTemplateRecord>>(owner, OrgRepository(*database).observeEmailTemplates(), deliver);
        };
        env.observeInvoiceTemplates = [this](QObject* owner,
                                             std::function<void(std::vector<InvoiceTemplateRecord>)> deliver) {
            new LiveQuery<std::vector<InvoiceTemplateRecord>>(owner, OrgRepository(*database).observeInvoiceTemplates(),
                                                              deliver);
        };
    }
    // Collects label texts in the order findChildren gives them, and the tests compare that order
    // with the order of the rows. Without an object name it takes every visible label of the two
    // kinds. Visibility is asked relative to the pane, so a label inside a hidden part is left
    // out.
    QStringList shown(const char* objectName = nullptr) const {
        QStringList texts;
        for (auto* label : screen->findChildren<QWidget*>()) {
            if (!label->isVisibleTo(screen.get())) continue;
            if (objectName && label->objectName() != QLatin1String(objectName)) continue;
            if (auto* plain = qobject_cast<ui::TokenLabel*>(label)) texts << plain->text();
            if (auto* line = qobject_cast<ui::OneLineLabel*>(label)) texts << line->text();
        }
        return texts;
    }
    QStringList headers() const {
        QStringList texts;
        for (auto* header : screen->findChildren<ui::SectionHeader*>()) texts << header->text();
        return texts;
    }
    // A separator takes a place of its own in the list, so positions here equal those in
    // actions(). In the full menu "Verwijder" is therefore index 3, not 2.
    static QStringList menuTexts(QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions()) texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
        return texts;
    }
    // Gives null when no button has exactly this text. The callers use the result straight away,
    // so the text must match the box's.
    static QAbstractButton* button(QMessageBox* box, const QString& text) {
        for (QAbstractButton* b : box->buttons())
            if (b->text() == text) return b;
        return nullptr;
    }
};

// One word of 300 letters, without a space, as a template's name, type and
// language and as the name of its layout: the pane stays as wide as its window.
TEST_F(EmailTemplatesTest, ALongWordNeverMakesThePaneWiderThanItsWindow) {
    const std::string word(300, 'W');
    exec("INSERT INTO invoice_template (id, org_id, name, default_for, created_at, updated_at) VALUES "
         "('layout-1', 'org-1', ?, 'factuur', '2025-01-01T00:00:00Z', '2025-01-01T00:00:00Z')", {word});
    // The two rows put the word in different places: the first is a linked default of a known
    // type, the second also has it as its type and language, where no known value matches.
    seed("t1", word, "invoice", "nl", true, "layout-1");
    seed("t2", word, word, word);
    observeDatabase();
    // The pane is tested inside the whole settings window, because a pane that needs more width
    // would push the window wider, and that shows only there.
    SettingsRootView window(env, nullptr, SettingsPane::emailTemplates);
    window.resize(900, 640);
    window.show();
    auto* pane = dynamic_cast<Screen*>(window.detailRoot());
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(waitUntil([&] { return pane->templates().size() == 2; }));
    settle();
    // The width is still what resize asked for; a larger minimum width from the contents would
    // have made the window grow.
    EXPECT_EQ(window.width(), 900);
    ui::test::expectFitsItsWindow(window);
    grab(window, "settings-email-templates-long-word");
}

TEST_F(EmailTemplatesTest, GroupsInTableOrderWithOverigeLastAndNamesInByteOrder) {
    // English as the organisation's default is what later gives "Zomer" its "Standaard (org)"
    // badge.
    exec("INSERT INTO org_settings (id, organization_id, default_language) VALUES ('s-1', 'org-1', 'en')");
    exec("INSERT INTO invoice_template (id, org_id, name, default_for, created_at, updated_at) VALUES "
         "('layout-1', 'org-1', 'Klassiek', 'factuur', '2025-01-01T00:00:00Z', '2025-01-01T00:00:00Z')");
    // Seeded out of order, so the expected lists cannot come from the order of insertion.
    seed("t1", "herinnering kort", "reminder_2", "nl");
    seed("t2", "Zomer", "invoice", "en", true);
    seed("t3", "algemeen", "invoice", "nl", false, "layout-1");
    seed("t4", "Zonder type", std::nullopt, std::nullopt);
    // Two ways into "Overige": no type at all, and "Invoice", which is not "invoice" because types
    // are matched with their case.
    seed("t5", "Hoofdletters", "Invoice", "nl");
    seed("t6", "Uitnodiging", "proposal_invite", "en");
    auto& pane = open();
    // Templates and settings come from separate queries, and either may arrive first. The badges
    // need both, so the wait covers both.
    ASSERT_TRUE(waitUntil([&] { return pane.templates().size() == 6 && pane.orgDefaultLanguage() == "en"; }));
    settle();
    EXPECT_EQ(headers(), (QStringList{"Factuur", "2e herinnering", "Offerte-uitnodiging", "Overige"}));
    // In byte order "Zomer" precedes "algemeen", because Z is 0x5A and a is 0x61; an order that
    // ignores case would swap them. Sorting works within a group, so "Hoofdletters" still comes
    // after "Uitnodiging".
    EXPECT_EQ(shown("templateName"),
              (QStringList{"Zomer", "algemeen", "herinnering kort", "Uitnodiging", "Hoofdletters", "Zonder type"}));
    // The layouts' names come with their own load.
    EXPECT_TRUE(waitUntil([&] {
        // Asked again on each try, since the labels change when the layouts arrive. "algemeen" has
        // the explicit link; the suffix belongs to templates without one, such as "Zomer".
        const QStringList lines = shown("linkedTemplate");
        return lines.contains(QStringLiteral("PDF sjabloon: Klassiek (NL)")) &&
               lines.contains(QStringLiteral("PDF sjabloon: Klassiek (NL) · automatisch"));
    })) << shown("linkedTemplate").join(QStringLiteral(" | ")).toStdString();
    QStringList badges;
    for (auto* badge : pane.rows()[0]->findChildren<ui::StatusBadge*>()) badges << badge->label();
    EXPECT_EQ(badges, (QStringList{"EN", "Standaard (org)", "Standaard"}));  // "Zomer": en, the org's, default
    grab(pane, "email-templates");

    // A row opens its template; the toolbar button opens a new one.
    ASSERT_EQ(pane.rows().size(), 6);
    // rows() holds templates only, without the group headers, so index 1 is "algemeen", seeded as
    // t3.
    QTest::mouseClick(pane.rows()[1], Qt::LeftButton);
    const QList<QWidget*> items = pane.makeToolbarItems(&pane);
    ASSERT_EQ(items.size(), 1);
    static_cast<QAbstractButton*>(items[0])->click();
    EXPECT_EQ(opened, (std::vector<std::optional<std::string>>{"t3", std::nullopt}));
    // The caller deletes the items here. A widget deleted by hand leaves its parent, so the pane
    // will not delete it a second time.
    qDeleteAll(items);
}

TEST_F(EmailTemplatesTest, ARowOpensTheEditorSheetForItsTemplate) {
    seed("t1", "Factuur NL", "invoice", "nl");
    // This test does not call open(), which would put the recording function in place of the real
    // opener, so it sets the observer it needs itself.
    env.observeEmailTemplates = [this](QObject* owner, std::function<void(std::vector<EmailTemplateRecord>)> deliver) {
        new LiveQuery<std::vector<EmailTemplateRecord>>(owner, OrgRepository(*database).observeEmailTemplates(), deliver);
    };
    screen = std::make_unique<Screen>(env, Screen::editorOpener(env));
    screen->show();
    ASSERT_TRUE(waitUntil([&] { return screen->rows().size() == 1; }));
    QTest::mouseClick(screen->rows()[0], Qt::LeftButton);
    settle();
    // The sheet is looked up under the pane's window, which is where the opener has to place it;
    // it is modal to that window only.
    auto* editor = screen->window()->findChild<EmailTemplateEditorSheet*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Sjabloon bewerken"));
    EXPECT_EQ(editor->nameField()->text(), QStringLiteral("Factuur NL"));
    EXPECT_EQ(editor->windowModality(), Qt::WindowModal);
    editor->cancelButton()->click();
    settle();
    EXPECT_EQ(screen->window()->findChild<EmailTemplateEditorSheet*>(), nullptr);  // deleted when closed
}

TEST_F(EmailTemplatesTest, AnEmptyListShowsItsEmptyStateWithTheCreateAction) {
    // Nothing is seeded, so the pane gets an empty list. Its create action must reach the opener
    // without a template, just as the toolbar button does.
    auto& pane = open();
    settle();
    auto* empty = pane.findChild<ui::EmptyState*>(QStringLiteral("emptyState"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(shown().contains(QStringLiteral("Nog geen e-mailtemplates")));
    ASSERT_NE(empty->actionButton(), nullptr);
    empty->actionButton()->click();
    EXPECT_EQ(opened, (std::vector<std::optional<std::string>>{std::nullopt}));
}

TEST_F(EmailTemplatesTest, MenusSetDefaultAndDeleteWithTheirFailures) {
    // These records are not in the database. rowMenu works from the record it is given, so the
    // menus can be tested without waiting for rows.
    const auto plain = templateRecord("t-kort", "invoice");
    const auto standard = templateRecord("t-std", "invoice", "nl", true);
    auto& pane = open();
    // The menus have the pane as parent but are deleted by these pointers, which go at the end of
    // the test, before TearDown destroys the pane.
    std::unique_ptr<QMenu> defaultMenu(pane.rowMenu(standard, &pane));
    std::unique_ptr<QMenu> otherMenu(pane.rowMenu(plain, &pane));
    // The default template can be neither made default again nor deleted, so only editing remains
    // and the separator goes too.
    EXPECT_EQ(menuTexts(defaultMenu.get()), (QStringList{"Bewerken"}));
    EXPECT_EQ(menuTexts(otherMenu.get()), (QStringList{"Bewerken", "Als standaard instellen", "—", "Verwijder"}));

    const nlohmann::json reply{{"id", "t-kort"}, {"organizationId", "org-1"}, {"name", "Kort"},
                               {"createdAt", "2025-01-01T00:00:00Z"}, {"updatedAt", "2025-01-01T00:00:00Z"}};
    server.enqueue("POST", itemPath("t-kort") + "/set-default", StandInReply::json(200, reply));
    otherMenu->actions()[1]->trigger();
    // A successful change asks for one sync; the count is the sign that the reply has been
    // handled.
    ASSERT_TRUE(waitUntil([&] { return syncRequests == 1; }));
    EXPECT_EQ(server.requests("POST", itemPath("t-kort") + "/set-default")[0].json(), nlohmann::json::object());

    // The server's reason goes in the informative text under a fixed title. Plain text format
    // keeps "<standaard>" from being read as a tag.
    server.enqueue("POST", itemPath("t-kort") + "/set-default", StandInReply::json(409, {{"error", "Al <standaard>"}}));
    otherMenu->actions()[1]->trigger();
    ASSERT_TRUE(waitUntil([&] { return pane.failureAlert() != nullptr; }));
    EXPECT_EQ(pane.failureAlert()->text(), Screen::kActionFailedTitle);
    EXPECT_EQ(pane.failureAlert()->informativeText(), QStringLiteral("Al <standaard>"));
    EXPECT_EQ(pane.failureAlert()->textFormat(), Qt::PlainText);
    // The alert has to be gone before the next action, or the next wait would be satisfied by this
    // one.
    button(pane.failureAlert(), QStringLiteral("OK"))->click();
    settle();
    // A reply without a reason falls back to the fixed text of the action; set-default and delete
    // each have their own.
    server.enqueue("POST", itemPath("t-kort") + "/set-default", StandInReply::json(500, {}));
    otherMenu->actions()[1]->trigger();
    ASSERT_TRUE(waitUntil([&] { return pane.failureAlert() != nullptr; }));
    EXPECT_EQ(pane.failureAlert()->informativeText(), Screen::kSetDefaultFailed);
    button(pane.failureAlert(), QStringLiteral("OK"))->click();
    settle();

    // Delete asks first; "Annuleren" sends nothing.
    otherMenu->actions()[3]->trigger();
    ASSERT_NE(pane.deleteConfirmation(), nullptr);
    EXPECT_EQ(pane.deleteConfirmation()->informativeText(), QStringLiteral("Weet je zeker dat je \"t-kort\" wilt verwijderen?"));
    button(pane.deleteConfirmation(), QStringLiteral("Annuleren"))->click();
    // Gives a request that should not exist time to arrive, so that the count of zero proves
    // something.
    letTimePass();
    EXPECT_EQ(server.count("DELETE", itemPath("t-kort")), 0u);

    server.enqueue("DELETE", itemPath("t-kort"), StandInReply::json(500, {}));
    otherMenu->actions()[3]->trigger();
    button(pane.deleteConfirmation(), QStringLiteral("Verwijderen"))->click();
    ASSERT_TRUE(waitUntil([&] { return pane.failureAlert() != nullptr; }));
    EXPECT_EQ(pane.failureAlert()->informativeText(), Screen::kDeleteFailed);
    button(pane.failureAlert(), QStringLiteral("OK"))->click();
    settle();
    // Still the one sync from the first success: the two failed set-defaults, the cancelled delete
    // and the failed delete asked for none.
    EXPECT_EQ(syncRequests, 1);

    server.enqueue("DELETE", itemPath("t-kort"), StandInReply::json(200, nlohmann::json::object()));
    otherMenu->actions()[3]->trigger();
    button(pane.deleteConfirmation(), QStringLiteral("Verwijderen"))->click();
    ASSERT_TRUE(waitUntil([&] { return syncRequests == 2; }));
    // Two in all: the failed delete and this one. The cancelled one never reached the server.
    EXPECT_EQ(server.count("DELETE", itemPath("t-kort")), 2u);
}

// A template name or a server error of markup, a link, a local image, a very
// long text or a direction override shows as it stands in the delete
// confirmation and in the failure alert.
TEST_F(EmailTemplatesTest, HostileNamesAndErrorsShowLiterallyInTheBoxes) {
    // The probe image is written to the fixture's temporary folder, so it is removed together with
    // it.
    const QStringList hostile = ui::test::hostileTexts(ui::test::writeHostileProbeImage(folder.path()));
    // The texts are also seeded as rows, so the pane has to show them as well while the boxes are
    // tested.
    for (qsizetype i = 0; i < hostile.size(); ++i)
        seed("t-hostile-" + std::to_string(i), hostile[i].toStdString(), "invoice", "nl");
    auto& pane = open();
    settle();
    for (qsizetype i = 0; i < hostile.size(); ++i) {
        SCOPED_TRACE(hostile[i].left(60).toStdString());
        const std::string id = "t-hostile-" + std::to_string(i);
        // The menu is built from a record made here, so the loop does not depend on how the pane
        // sorts these names.
        auto record = templateRecord(id, "invoice");
        record.name = hostile[i].toStdString();
        std::unique_ptr<QMenu> menu(pane.rowMenu(record, &pane));
        menu->actions()[3]->trigger();
        ASSERT_NE(pane.deleteConfirmation(), nullptr);
        EXPECT_TRUE(ui::test::showsLiterally(pane.deleteConfirmation(), Screen::deleteMessage(record)));
        // The same text serves as the template's name and as the server's reason, so each round
        // tests both boxes.
        server.enqueue("DELETE", itemPath(id), StandInReply::json(409, {{"error", hostile[i].toStdString()}}));
        button(pane.deleteConfirmation(), QStringLiteral("Verwijderen"))->click();
        ASSERT_TRUE(waitUntil([&] { return pane.failureAlert() != nullptr; }));
        // The server's reason, as far as it is kept.
        EXPECT_TRUE(ui::test::showsLiterally(pane.failureAlert(),
                                             QString::fromStdString(boundedServerMessage(hostile[i].toStdString()))));
        // Dismissed at the end of each round; a leftover alert would end the next round's wait too
        // early and be compared with the wrong text.
        button(pane.failureAlert(), QStringLiteral("OK"))->click();
        settle();
    }
}

}  // namespace
}  // namespace brevanto::testing
