// The demo organisation of `brevanto-standin --demo`, the one `bash
// scripts/run` signs in to: the client, as the program builds it, opens a
// draft on its page, a quote's PDF, the inbox's first document and every
// settings pane on the organisation's own content, and the organisation has
// what those screens show: every invoice status, lines at two VAT rates,
// templates of every kind in both languages.
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include <set>

#include "Reachable/ReachableFixture.hpp"
#include "Layout/BuiltInLayout.hpp"
#include "Screens/Inbox/MiraboDocumentViewer.hpp"
#include "Screens/Invoices/InvoicePreviewCanvas.hpp"
#include "Screens/Quotes/ProposalPdfModel.hpp"
#include "Screens/Schedules/SchedulesScreen.hpp"
#include "UI/SettingsChoiceRows.hpp"

namespace brevanto::testing {
namespace {

class DemoOrganisationTest : public ReachableTest {
protected:
    DemoOrganisationTest()
        : ReachableTest([](StandInServer& on) { return seedDemoOrganization(on, "org-1"); }) {}
    // The base SetUp calls this just before the client starts, and the base version puts a linked
    // receipt on org-1. Left empty, so that the inbox holds the demo's own documents and not that
    // extra one.
    void seedOrganization() override {}

    // Copies the matching entities in the order the server lists them. An unknown type gives an
    // empty vector, so callers that use front() check for that first.
    std::vector<StandInEntity> ofType(const std::string& type) const {
        std::vector<StandInEntity> found;
        for (auto& entity : server.entities("org-1"))
            if (entity.entityType == type) found.push_back(entity);
        return found;
    }
};

// What a pane shows: its texts, and what its fields and choices hold.
QStringList contentTexts(QWidget* root) {
    // visibleTexts reads labels, buttons, accessible names and the first 50 rows of item views,
    // but not the contents of line edits or the current choice of combo boxes; the two loops add
    // those.
    QStringList texts = visibleTexts(root);
    // isVisibleTo asks whether the field would show if root did, so fields on hidden pages stay
    // out.
    for (auto* field : root->findChildren<QLineEdit*>())
        if (field->isVisibleTo(root)) texts << field->text();
    for (auto* choice : root->findChildren<QComboBox*>())
        if (choice->isVisibleTo(root)) texts << choice->currentText();
    return texts;
}

// Every text of the laid-out pages, runs joined by spaces.
std::string pageText(const LaidOutDocument& document) {
    std::string text;
    for (const auto& page : document.pages)
        for (const auto& block : page.blocks) {
            // Runs and rows are both optional, and a block contributes whichever it has. The space
            // after each piece keeps neighbouring cells from melting into one word; a phrase that
            // stands whole in one run or cell is found unchanged.
            if (block.contentRuns)
                for (const auto& run : *block.contentRuns) text += run.text + " ";
            if (block.rows)
                for (const auto& row : *block.rows)
                    for (const auto& cell : row.cells) text += cell.text + " ";
        }
    return text;
}

TEST_F(DemoOrganisationTest, HasEveryStatusMixedRatesAndTemplatesOfEveryKind) {
    std::set<std::string> statuses;
    // An invoice without a status adds "" to the set. The comparison below is exact, so that fails
    // it just as a missing or an unlisted status does.
    for (const auto& invoice : ofType("draftInvoice")) statuses.insert(invoice.payload.value("status", ""));
    EXPECT_EQ(statuses, (std::set<std::string>{"draft", "finalized", "sent", "viewed", "delivered", "partiallyPaid",
                                               "overdue", "paid", "cancelled", "credited"}));
    EXPECT_FALSE(ofType("creditNote").empty());

    // An invoice at 21 % with a line at 9 %.
    std::set<std::string> rates;
    // A line without an override counts as nl_21. One line without the key and one with nl_9 thus
    // give {nl_9, nl_21}, which passes.
    for (const auto& line : ofType("invoiceLine")) rates.insert(line.payload.value("vatTreatmentOverride", "nl_21"));
    EXPECT_TRUE(rates.contains("nl_9") && rates.contains("nl_21"));

    std::set<std::pair<std::string, std::string>> templates;
    for (const auto& layout : ofType("invoiceTemplate")) {
        // Kind and language are kept as a pair, so a Dutch invoice template and an English credit
        // note cannot together stand in for an English invoice template.
        templates.insert({layout.payload.value("defaultFor", ""), layout.payload.value("language", "")});
        EXPECT_TRUE(decodeLayoutConfig(layout.payload.value("config", "")).has_value());
    }
    // These five pairs are the minimum: further templates are allowed, and an English quote
    // template is not asked for.
    for (const auto& expected : std::vector<std::pair<std::string, std::string>>{
             {"factuur", "nl"}, {"factuur", "en"}, {"creditnota", "nl"}, {"creditnota", "en"}, {"offerte", "nl"}})
        EXPECT_TRUE(templates.contains(expected)) << expected.first << " " << expected.second;
}

TEST_F(DemoOrganisationTest, ADraftOpensOnItsPage) {
    std::string description;
    // The default of -1 keeps a line without a sortOrder from passing as the first line, which has
    // 0.
    for (const auto& line : ofType("invoiceLine"))
        if (line.payload.value("invoiceId", "") == seed.draftInvoiceId && line.payload.value("sortOrder", -1) == 0)
            description = line.payload.value("description", "");
    // Searching for an empty string succeeds in any text, so without this stop the page check
    // further down would prove nothing.
    ASSERT_FALSE(description.empty());

    // The test owns the editor, so it is destroyed at the end of the body, before TearDown stops
    // the client it works on.
    std::unique_ptr<QWidget> editor(client->shell().makeInvoiceEditor(seed.draftInvoiceId));
    editor->resize(1100, 760);
    editor->show();
    InvoicePreviewCanvas* canvas = nullptr;
    // The canvas is looked up anew on each poll, because the editor may not have made it yet; a
    // page count above zero means there is a layout to read.
    ASSERT_TRUE(waitFor([&] {
        canvas = editor->findChild<InvoicePreviewCanvas*>();
        return canvas != nullptr && canvas->pageCount() > 0;
    }, 30s)) << visibleTexts(editor.get()).join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(showsText(editor.get(), QStringLiteral("Voorbeeld niet beschikbaar")));
    // The page is the draft's: its customer's name and its first line.
    EXPECT_TRUE(waitFor([&] { return pageText(canvas->document()).find(description) != std::string::npos; }))
        << pageText(canvas->document());
    // The grab's result is dropped: the picture is there to look at and cannot fail the test.
    settle();
    (void)ui::test::ScreenTest::grabIn(*editor, ui::Appearance::light, "reachable-demo-draft-page");
}

TEST_F(DemoOrganisationTest, AQuoteOpensOnItsPdf) {
    const auto quotes = ofType("proposal");
    ASSERT_FALSE(quotes.empty());
    ScreenContext screens = context();
    ProposalPdfModel model(QuotesEnvironment::fromContext(screens), quotes.front().entityId,
                           quotes.front().payload.value("title", ""));
    model.load();
    // Ends on a PDF or on an error, so a failed load is reported at once by the next assertion
    // instead of using up the 20 seconds.
    ASSERT_TRUE(waitFor([&] { return !model.isLoading() && (model.pdfData() || model.loadError()); }, 20s));
    ASSERT_TRUE(model.pdfData());
    EXPECT_TRUE(model.pdfData()->startsWith("%PDF-"));
    EXPECT_TRUE(model.exportFile().has_value());
}

TEST_F(DemoOrganisationTest, TheInboxOpensItsFirstDocument) {
    // The cast gives null both when nothing opened and when another screen did, so the one
    // assertion covers both.
    auto* inbox = qobject_cast<MiraboScreen*>(openSidebarItem(SidebarItem::mirabo));
    ASSERT_NE(inbox, nullptr);
    QListView* list = inbox->list();
    // Rows must be there before index(0, 0) is taken; on an empty model it would be invalid and
    // Return would have no document to open.
    ASSERT_TRUE(waitFor([&] { return list->model() != nullptr && list->model()->rowCount() > 0; }));
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Return);
    auto* stack = NavigationStack::of(inbox);
    ASSERT_NE(stack, nullptr);
    // Depth 2 is the list at the root with the detail on top of it.
    ASSERT_TRUE(waitFor([&] { return stack->depth() == 2; }, 5s));
    QWidget* detail = stack->top();
    EXPECT_EQ(classOf(detail), QStringLiteral("MiraboDetailScreen"));
    MiraboDocumentLoader* loader = nullptr;
    // Waits for any state but loading, so that a document that was not found reaches the assertion
    // below, which prints the screen's texts.
    ASSERT_TRUE(waitFor([&] {
        for (auto* candidate : detail->findChildren<MiraboDocumentLoader*>()) loader = candidate;
        return loader != nullptr && loader->state().kind() != MiraboDocumentLoader::State::Case::loading;
    }, 20s));
    ASSERT_EQ(loader->state().kind(), MiraboDocumentLoader::State::Case::found)
        << visibleTexts(detail).join(QStringLiteral(" | ")).toStdString();
    const MiraboDocumentContent* document = loader->state().record();
    ASSERT_NE(document, nullptr);
    // The first document may be a PDF or an image. A PDF is known by its opening bytes, which
    // empty data fails too; anything else has to decode to an image.
    if (document->kind == MiraboDocumentContent::Kind::pdf) EXPECT_TRUE(document->data.startsWith("%PDF-"));
    else EXPECT_FALSE(decodeReceiptImage(document->data).isNull());
    settle();
    (void)ui::test::ScreenTest::grabIn(*detail->window(), ui::Appearance::light, "reachable-demo-inbox-document");
}

// The demo's schedules as each kind is defined: the list shows their texts
// with the variables the editor offers, and the editor opens an hourly and a
// fixed one with every choice of its kind filled in.
TEST_F(DemoOrganisationTest, TheSchedulesListAndOpenAsTheirKindIsDefined) {
    auto* schedules = qobject_cast<SchedulesScreen*>(openSidebarItem(SidebarItem::autoFactuur));
    ASSERT_NE(schedules, nullptr);
    ASSERT_TRUE(waitFor([&] { return !schedules->schedules().empty(); }, 10s));
    settle();
    const QStringList texts = visibleTexts(schedules);
    // Both checks are needed: "{{periode}}" also contains "{periode}", so the second alone would
    // accept a text still in double braces.
    EXPECT_TRUE(texts.filter(QStringLiteral("{{")).isEmpty()) << texts.filter(QStringLiteral("{{")).join(" | ").toStdString();
    EXPECT_FALSE(texts.filter(QStringLiteral("{periode}")).isEmpty());
    (void)ui::test::ScreenTest::grabIn(*schedules->window(), ui::Appearance::light, "reachable-demo-schedules");
    auto* stack = NavigationStack::of(schedules);
    ASSERT_NE(stack, nullptr);
    for (const std::string kind : {"hourly", "fixed"}) {
        SCOPED_TRACE(kind);
        const auto found = std::find_if(schedules->schedules().begin(), schedules->schedules().end(),
                                        [&](const InvoiceScheduleRecord& r) { return r.scheduleType == kind; });
        ASSERT_NE(found, schedules->schedules().end());
        schedules->open(*found);
        ASSERT_TRUE(waitFor([&] { return stack->depth() == 2; }, 5s));
        QWidget* editor = stack->top();
        ui::SettingsSelectRow* frequency = nullptr;
        // The row has to be visible as well as present, since the editor can hold it before its
        // content is shown.
        ASSERT_TRUE(waitFor([&] {
            frequency = editor->findChild<ui::SettingsSelectRow*>(QStringLiteral("schedule.frequency"));
            return frequency != nullptr && frequency->isVisibleTo(editor);
        }, 10s));
        // A failure prints the stored value, to be compared with the choices the row offers.
        EXPECT_FALSE(frequency->shownText().isEmpty()) << found->billingFrequency;
        auto* day = editor->findChild<ui::SettingsSelectRow*>(QStringLiteral("schedule.day"));
        ASSERT_NE(day, nullptr);
        EXPECT_FALSE(day->shownText().isEmpty()) << found->billingDay;
        // Only the hourly kind is checked for a billing mode.
        if (kind == "hourly") {
            auto* mode = editor->findChild<ui::SettingsSelectRow*>(QStringLiteral("schedule.billingMode"));
            ASSERT_NE(mode, nullptr);
            EXPECT_FALSE(mode->shownText().isEmpty()) << found->billingMode;
        }
        settle();
        (void)ui::test::ScreenTest::grab(*editor->window(), "reachable-demo-schedule-" + kind);
        stack->pop();
        // The next round waits for depth 2 again. If this editor were still on the stack, that
        // wait would end at once and the old editor would be taken for the new one.
        ASSERT_TRUE(waitFor([&] { return stack->depth() == 1; }, 5s));
    }
}

TEST_F(DemoOrganisationTest, EverySettingsPaneOpensOnTheOrganisationsContent) {
    // A text of the organisation's own content on each pane; the panes that
    // hold no data of the organisation (only choices of this device or links
    // to the web) show their own texts.
    const std::map<SettingsPane, QString> texts{
        {SettingsPane::profiel, QStringLiteral("Sanne Visser")},
        {SettingsPane::organisatie, QStringLiteral("Studio Noord")},
        {SettingsPane::notatie, QStringLiteral("Datumformaat")},
        {SettingsPane::ontwerp, QStringLiteral("Credit note")},
        {SettingsPane::variabelen, QStringLiteral("projectcode")},
        {SettingsPane::klantportaal, QStringLiteral("/portaal/login")},
        {SettingsPane::mirabo, QStringLiteral("*@kpnzakelijk.nl")},
        {SettingsPane::emailTemplates, QStringLiteral("Standaard reminder")},
        {SettingsPane::emailProvider, QStringLiteral("Primaire provider")},
        {SettingsPane::teamleden, QStringLiteral("bram@studionoord.nl")},
        {SettingsPane::integraties, QStringLiteral("sanne@studionoord.nl")},
        {SettingsPane::agenda, QStringLiteral("/api/calendar/org-1")},
        {SettingsPane::data, QStringLiteral("12.0 MB")},
        {SettingsPane::avg, QStringLiteral("Data exporteren")},
        {SettingsPane::systeemcontrole, QStringLiteral("Openen")},
        {SettingsPane::audit, QStringLiteral("Daan Bakker")},
        {SettingsPane::synchronisatie, QStringLiteral("Gesynchroniseerd om")},
        {SettingsPane::apparaten, QStringLiteral("Daan Bakker")},
        {SettingsPane::beveiliging, QStringLiteral("Passkeys")},
        {SettingsPane::over, QStringLiteral("127.0.0.1")},
        {SettingsPane::debug, QStringLiteral("org-1")},
        {SettingsPane::dropboxSync, QStringLiteral("Dropbox")},
    };
    // Map keys are unique, so equal sizes mean that each pane has its text and texts.at() below
    // cannot throw. A new pane fails here until it gets an entry.
    ASSERT_EQ(texts.size(), allCases<SettingsPane>().size());
    SettingsRootView* settings = openSettingsRoot();
    ASSERT_NE(settings, nullptr);
    const auto expectContent = [&](SettingsPane pane, QWidget* screen) {
        SCOPED_TRACE(std::string(raw(pane)));
        const auto shows = [&](const QString& text) {
            // Read again on every poll, as fields fill in later. A match is a substring: "12.0 MB"
            // may stand inside a longer text.
            const QStringList all = contentTexts(screen);
            return std::any_of(all.begin(), all.end(), [&](const QString& t) { return t.contains(text); });
        };
        EXPECT_TRUE(waitFor([&] { return shows(texts.at(pane)); }))
            << "does not show \"" << texts.at(pane).toStdString()
            << "\": " << contentTexts(screen).join(QStringLiteral(" | ")).toStdString();
        // The Dutch phrases for "did not succeed" and "failed". They are looked for after the
        // wait, when loading has had its time to go wrong.
        EXPECT_FALSE(shows(QStringLiteral("niet gelukt")) || shows(QStringLiteral("mislukt")))
            << contentTexts(screen).join(QStringLiteral(" | ")).toStdString();
        (void)ui::test::ScreenTest::grabIn(*screen->window(), ui::Appearance::light, "reachable-demo-settings-" + std::string(raw(pane)));
    };
    std::size_t walked = 0;
    for (SettingsSidebarRow* row : settings->sidebarRows()) {
        const SettingsPane pane = row->pane();
        QTest::mouseClick(row, Qt::LeftButton);
        // Stops the walk when the click did not select the pane; otherwise the content of another
        // pane would be judged.
        ASSERT_EQ(settings->selected(), pane);
        expectContent(pane, settings->detailRoot());
        ++walked;
        // The Dropbox pane is reached from the integrations pane and not by a sidebar row, so it
        // is pushed on the detail stack, read from the top, and popped before the next row is
        // clicked.
        if (pane == SettingsPane::integraties) {
            settings->push(SettingsPane::dropboxSync);
            expectContent(SettingsPane::dropboxSync, settings->detailTop());
            settings->detailStack()->pop();
            ++walked;
        }
    }
    // With the 22 panes listed above, that is 21 sidebar rows and the one pushed pane. A pane that
    // lost its row would leave the count short.
    EXPECT_EQ(walked, allCases<SettingsPane>().size());
}

}  // namespace
}  // namespace brevanto::testing
