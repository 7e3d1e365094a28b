// The editor canvas screen on a seeded database: pages, messages and load states.
#include <QLabel>
#include <QTest>

#include "InvoicesFixture.hpp"
#include "Layout/BuiltInLayout.hpp"
#include "Screens/Invoices/InvoiceCanvasScreen.hpp"
#include "Screens/Invoices/InvoicePreviewCanvas.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/RecordLoadStateView.hpp"
#include "support/ManualTimers.hpp"

namespace brevanto {
namespace {

using testing::InvoicesDatabaseTest;
using testing::waitUntil;
using namespace std::chrono_literals;

class CanvasScreenTest : public InvoicesDatabaseTest {
protected:
    void insertTemplate() {
        exec("INSERT INTO invoice_template (id, org_id, name, config, default_for, language, created_at, updated_at) "
             "VALUES ('t-1', 'org-1', 'Klassiek', ?, 'factuur', 'nl', 'x', 'x')",
             {std::string(defaultLayoutJSON)});
    }
    std::unique_ptr<InvoiceCanvasScreen> open(const std::string& id) {
        InvoiceEditorModel::Sources modelSources;
        modelSources.invoices = [this]() -> std::optional<InvoiceRepository> { return InvoiceRepository(database, clock); };
        modelSources.syncNow = [this] { ++syncs; };
        model = std::make_unique<InvoiceEditorModel>(id, modelSources, InvoiceEditorTimings{}, timers.factory());
        InvoiceCanvasScreen::Sources sources;
        sources.org = [this]() -> std::optional<OrgRepository> { return OrgRepository(database); };
        sources.writes.invoices = modelSources.invoices;
        auto screen = std::make_unique<InvoiceCanvasScreen>(*model, sources, InvoiceEditorTimings{}, timers.factory());
        screen->resize(720, 900);
        screen->show();
        model->start();
        return screen;
    }
    // Fires the layout debounce until the pages are shown.
    bool laidOut(InvoiceCanvasScreen& screen) {
        return waitUntil([&] {
            timers.fire(90ms);
            return screen.shownContent() == screen.canvas() && screen.canvas()->pageCount() > 0;
        });
    }
    QStringList texts(QWidget* widget) {
        QStringList all;
        for (auto* label : widget->findChildren<QLabel*>())
            if (label->isVisibleTo(widget)) all << label->text();
        return all;
    }

    test::ManualTimers timers;
    std::unique_ptr<InvoiceEditorModel> model;
    int syncs = 0;
};

TEST_F(CanvasScreenTest, ShowsTheDraftAndEditsWithEscapeToLeave) {
    insertTemplate();
    insertCustomer("c-1", "Bakkerij Zoet");
    insertInvoice({"i-1", "draft", "2025-06-10", "2025-07-10", 0, "c-1", std::nullopt, "D-0001"});
    InvoiceRepository(database, clock).addLine("i-1", VatTreatment::nl21, "Ontwerp", LineMode::hoursRate, 1000, 9500,
                                               std::nullopt, std::nullopt, 0);
    auto screen = open("i-1");
    ASSERT_TRUE(laidOut(*screen));
    grab(*screen, "invoice-canvas-screen");

    // A double click on an editable block selects it and opens its edit; Escape steps back.
    InteractionOverlay* overlay = screen->canvas()->pageView(0)->overlay();
    ASSERT_NE(overlay, nullptr);
    const auto& blocks = screen->canvas()->document().pages[0].blocks;
    const auto meta = std::find_if(blocks.begin(), blocks.end(),
                                   [](const LaidOutBlock& b) { return b.type == BlockType::documentMetaBlock; });
    ASSERT_NE(meta, blocks.end());
    const QPoint at = InteractionOverlay::blockRect(*meta, screen->canvas()->pageView(0)->scale()).center().toPoint();
    QTest::mouseDClick(overlay, Qt::LeftButton, {}, at);
    EXPECT_EQ(screen->selection().editingBlockId(), std::optional<std::string>(meta->id));
    screen->handleExitCommand();
    EXPECT_EQ(screen->selection().editingBlockId(), std::nullopt);
    EXPECT_EQ(screen->selection().selectedBlockId(), std::optional<std::string>(meta->id));
    screen->handleExitCommand();
    EXPECT_EQ(screen->selection().selectedBlockId(), std::nullopt);
}

TEST_F(CanvasScreenTest, TellsWhyThereAreNoPagesAndComesUpWhenATemplateArrives) {
    insertInvoice({"i-1", "draft", "2025-06-10", "2025-07-10"});
    auto screen = open("i-1");
    ASSERT_TRUE(waitUntil([&] { return screen->shownContent() == screen->errorView(); }));
    EXPECT_EQ(screen->errorMessage()->text(), InvoiceCanvasPipeline::noTemplatesText);
    EXPECT_TRUE(texts(screen->errorView()).contains(QStringLiteral("Voorbeeld niet beschikbaar")));
    grab(*screen, "invoice-canvas-no-templates");
    insertTemplate();
    ASSERT_TRUE(laidOut(*screen));
}

TEST_F(CanvasScreenTest, AMissingInvoiceIsNotFoundAfterTheWaitAndCanBeRetried) {
    insertTemplate();
    auto screen = open("nowhere");
    settle();
    EXPECT_EQ(screen->shownContent(), screen->loadStateView());
    EXPECT_EQ(syncs, 1);
    timers.fire(10s);
    ASSERT_EQ(model->state().kind(), InvoiceEditorModel::State::Case::notFound);
    settle();
    EXPECT_TRUE(texts(screen->loadStateView()).contains(QStringLiteral("Factuur niet gevonden")));
    grab(*screen, "invoice-canvas-not-found");
    emit screen->loadStateView()->retryRequested();
    EXPECT_EQ(model->state().kind(), InvoiceEditorModel::State::Case::loading);
    EXPECT_EQ(syncs, 2);
    insertInvoice({"nowhere", "draft", "2025-06-10", "2025-07-10"});
    ASSERT_TRUE(laidOut(*screen));
}

}  // namespace
}  // namespace brevanto
