// The editor canvas screen on a seeded database: pages, messages and load states.
#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

#include "CanvasFixture.hpp"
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

using testing::CanvasScreenTest;

// Runs the editor canvas screen against a seeded database, from the rows to the pages and back. A
// test inserts rows, open builds the model and the screen and starts the model, and laidOut fires
// the layout debounce until the canvas shows pages. Edits go the other way: the screen starts a
// write in the session's work group, and the stored row comes back through the model's state.
// Because both directions are asynchronous, tests wait or settle before they look. Outbox rows,
// undo steps and sync requests serve as the measure of what was really written.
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
    // The block's rectangle is converted with the scale of the page view, so the click hits the
    // block at whatever size the page is drawn.
    const QPoint at = InteractionOverlay::blockRect(*meta, screen->canvas()->pageView(0)->scale()).center().toPoint();
    QTest::mouseDClick(overlay, Qt::LeftButton, {}, at);
    EXPECT_EQ(screen->selection().editingBlockId(), std::optional<std::string>(meta->id));
    // The first exit ends only the edit and keeps the block selected; the second one clears the
    // selection.
    screen->handleExitCommand();
    EXPECT_EQ(screen->selection().editingBlockId(), std::nullopt);
    EXPECT_EQ(screen->selection().selectedBlockId(), std::optional<std::string>(meta->id));
    screen->handleExitCommand();
    EXPECT_EQ(screen->selection().selectedBlockId(), std::nullopt);
}

TEST_F(CanvasScreenTest, TellsWhyThereAreNoPagesAndComesUpWhenATemplateArrives) {
    insertInvoice({"i-1", "draft", "2025-06-10", "2025-07-10"});
    auto screen = open("i-1");
    // The invoice loads, but without a template there is nothing to lay out, so the error view
    // takes the place of the canvas.
    ASSERT_TRUE(waitUntil([&] { return screen->shownContent() == screen->errorView(); }));
    EXPECT_EQ(screen->errorMessage()->text(), InvoiceCanvasPipeline::noTemplatesText);
    EXPECT_TRUE(texts(screen->errorView()).contains(QStringLiteral("Voorbeeld niet beschikbaar")));
    grab(*screen, "invoice-canvas-no-templates");
    // The row is added while the screen is open. Since laidOut also requires the canvas to be the
    // shown content, it proves that the error view has gone without reopening.
    insertTemplate();
    ASSERT_TRUE(laidOut(*screen));
}

TEST_F(CanvasScreenTest, AMissingInvoiceIsNotFoundAfterTheWaitAndCanBeRetried) {
    insertTemplate();
    auto screen = open("nowhere");
    settle();
    EXPECT_EQ(screen->shownContent(), screen->loadStateView());
    // An invoice that is not in the database makes the model ask for one sync, in case the row is
    // still to come.
    EXPECT_EQ(syncs, 1);
    // Ends the wait for that sync. Up to here the screen shows its load state, and only now does
    // the model report notFound.
    timers.fire(10s);
    ASSERT_EQ(model->state().kind(), InvoiceEditorModel::State::Case::notFound);
    settle();
    EXPECT_TRUE(texts(screen->loadStateView()).contains(QStringLiteral("Factuur niet gevonden")));
    grab(*screen, "invoice-canvas-not-found");
    // The signal stands in for a click on the retry button. The model goes back to loading and
    // asks for a second sync.
    emit screen->loadStateView()->retryRequested();
    EXPECT_EQ(model->state().kind(), InvoiceEditorModel::State::Case::loading);
    EXPECT_EQ(syncs, 2);
    // The row arrives after the retry, as a sync would deliver it, and the same screen picks it
    // up.
    insertInvoice({"nowhere", "draft", "2025-06-10", "2025-07-10"});
    ASSERT_TRUE(laidOut(*screen));
}

TEST_F(CanvasScreenTest, TextEditsWriteOnlyAChangedText) {
    insertTemplate();
    insertInvoice({"i-1", "draft", "2025-06-10", "2025-07-10"});
    auto screen = open("i-1");
    ASSERT_TRUE(laidOut(*screen));
    // Written changes add rows to the outbox, so the count tells a real write from a skipped one.
    // The starting value is taken after the seeding and compared relatively.
    const auto outbox = [&] { return *value<std::int64_t>("SELECT COUNT(*) FROM outbox_change"); };
    const std::int64_t before = outbox();

    // A block made by hand with only an id and a type is enough to ask for an editor. The invoice
    // has no intro text, so the editor starts empty.
    LaidOutBlock intro;
    intro.id = "intro";
    intro.type = BlockType::introBlock;
    // Declared before the editor, so it is destroyed after it; a child widget that goes first is
    // no longer deleted by its parent.
    QWidget host;
    std::unique_ptr<QWidget> editor(screen->editOverlay(intro, &host));
    auto* text = qobject_cast<InlineTextEditOverlay*>(editor.get());
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->isMultiline());
    EXPECT_EQ(text->text(), QString());
    LaidOutBlock other;
    other.type = BlockType::totalsBlock;
    // A totals block has no inline editor, and the answer is a null pointer.
    EXPECT_EQ(screen->editOverlay(other, &host), nullptr);
    editor.reset();  // closed unchanged: nothing written
    settle();
    EXPECT_EQ(outbox(), before);
    EXPECT_EQ(screen->history().undoCount(), 0u);

    screen->commitText("projectDescription", QStringLiteral("Nieuwe website"));
    // The model must have the new text before it is committed again below, because that second
    // commit is meant to meet an unchanged value.
    ASSERT_TRUE(waitUntil([&] {
        return model->state().record()->invoice.projectDescription == std::optional<std::string>("Nieuwe website");
    }));
    EXPECT_EQ(outbox(), before + 1);
    EXPECT_EQ(screen->history().undoCount(), 1u);
    settle();  // the write's own sync request lands after its row may have been delivered
    const int syncsAfterWrite = syncs;
    screen->commitText("projectDescription", QStringLiteral("Nieuwe website"));
    settle();
    EXPECT_EQ(outbox(), before + 1) << "the same text again writes nothing";
    EXPECT_EQ(screen->history().undoCount(), 1u);
    EXPECT_EQ(syncs, syncsAfterWrite);
}

TEST_F(CanvasScreenTest, WritesRunInTheSessionGroupAndOutliveTheScreen) {
    insertTemplate();
    insertInvoice({"i-1", "draft", "2025-06-10", "2025-07-10"});
    InvoiceRepository invoices(database, clock);
    // The line has two hours but no price, which lets the rate below be filled in without asking.
    const auto line = invoices.addLine("i-1", VatTreatment::nl21, "Overleg", LineMode::hoursRate, 200, std::nullopt,
                                       std::nullopt, std::nullopt, 0);
    auto screen = open("i-1");
    // The offer depends on the lines of the invoice, so the model must have delivered this one
    // first.
    ASSERT_TRUE(waitUntil([&] { return model->state().record() && model->state().record()->lines.size() == 1; }));
    const int syncsBefore = syncs;

    // The text and the silent rate fill are started, then the editor closes at once.
    screen->commitText("freeText", QStringLiteral("Betaling binnen 14 dagen"));
    CustomerRecord acme;
    acme.companyName = "Acme";
    acme.defaultHourlyRate = 9500;
    // No hours line has a price that could be lost, so the rate is applied at once. A line that is
    // already priced gives "asked" instead.
    EXPECT_EQ(screen->offerHourlyRate(acme), InvoiceCanvasScreen::RateOffer::applied);
    // The screen goes before the model because it was built on a reference to it.
    screen.reset();
    model.reset();

    // What a sign-out does: waiting on the session's group finds both writes stored.
    sessionWork.waitAll();
    // Read directly after waitAll, without polling: if a write were not part of the session's
    // group, its value could still be missing here.
    EXPECT_EQ(value<std::string>("SELECT free_text FROM draft_invoice WHERE id = 'i-1'"),
              std::optional<std::string>("Betaling binnen 14 dagen"));
    EXPECT_EQ(value<std::int64_t>("SELECT unit_price_cents FROM invoice_line WHERE id = ?", {line.id}), 9500);
    settle();
    EXPECT_EQ(syncs, syncsBefore + 2) << "each finished write asks for a sync";
}

TEST_F(CanvasScreenTest, TheHourlyRatePromptSetsTheRateOnHoursLines) {
    insertTemplate();
    insertInvoice({"i-1", "draft", "2025-06-10", "2025-07-10"});
    InvoiceRepository invoices(database, clock);
    // The three lines cover the cases: hours at 80.00, hours without a price, and a fixed amount
    // of 50.00 that has no unit price and must be left alone.
    const auto priced = invoices.addLine("i-1", VatTreatment::nl21, "Ontwerp", LineMode::hoursRate, 1000, 8000,
                                         std::nullopt, std::nullopt, 0);
    const auto unpriced = invoices.addLine("i-1", VatTreatment::nl21, "Overleg", LineMode::hoursRate, 200,
                                           std::nullopt, std::nullopt, std::nullopt, 1);
    const auto fixed = invoices.addLine("i-1", VatTreatment::nl21, "Drukwerk", LineMode::fixed, std::nullopt,
                                        std::nullopt, 5000, std::nullopt, 2);
    auto screen = open("i-1");
    ASSERT_TRUE(waitUntil([&] { return model->state().record() && model->state().record()->lines.size() == 3; }));
    // Reads the database and not the model, so it shows what was stored. A NULL price comes back
    // as an empty optional, not as 0.
    const auto price = [&](const InvoiceLineRecord& line) {
        return value<std::int64_t>("SELECT unit_price_cents FROM invoice_line WHERE id = ?", {line.id});
    };

    CustomerRecord none;
    none.companyName = "Geen Tarief";
    // A rate of 0 counts as no rate, so there is no prompt and no write.
    none.defaultHourlyRate = 0;
    EXPECT_EQ(screen->offerHourlyRate(none), InvoiceCanvasScreen::RateOffer::none);

    CustomerRecord acme;
    acme.companyName = "Acme";
    acme.defaultHourlyRate = 9500;
    // One hours line already has a price, so the screen has to ask before it overwrites anything.
    ASSERT_EQ(screen->offerHourlyRate(acme), InvoiceCanvasScreen::RateOffer::asked);
    ASSERT_NE(screen->rateAlert(), nullptr);
    EXPECT_EQ(screen->rateAlert()->windowTitle(), QStringLiteral("Tarief overnemen?"));
    EXPECT_EQ(screen->rateAlert()->text(),
              QStringLiteral("Acme heeft een standaard uurtarief van \u20AC\u00A095,00. Wil je dit toepassen op de "
                             "bestaande uren-regels?"));
    // "Nee, laten staan": nothing changes.
    for (QAbstractButton* b : screen->rateAlert()->buttons())
        if (b->text() == QStringLiteral("Nee, laten staan")) b->click();
    settle();
    EXPECT_FALSE(screen->pendingRate());
    EXPECT_EQ(price(priced), 8000);
    EXPECT_EQ(price(unpriced), std::nullopt);

    // "Ja, overschrijven": every hours line, priced or not; one undo brings the old prices back.
    screen->offerHourlyRate(acme);
    for (QAbstractButton* b : screen->rateAlert()->buttons())
        if (b->text() == QStringLiteral("Ja, overschrijven")) b->click();
    ASSERT_TRUE(waitUntil([&] { return price(priced) == 9500 && price(unpriced) == 9500; }));
    EXPECT_EQ(price(fixed), std::nullopt);
    EXPECT_EQ(value<std::int64_t>("SELECT amount_cents FROM invoice_line WHERE id = ?", {fixed.id}), 5000);
    // Two lines were changed, but they form a single undo step.
    EXPECT_EQ(screen->history().undoCount(), 1u);
    // Waits until the model has seen the new prices as well, so that the undo starts from the same
    // state as the database. Lines that are not hours lines are passed over.
    ASSERT_TRUE(waitUntil([&] {
        const auto* detail = model->state().record();
        return detail && std::all_of(detail->lines.begin(), detail->lines.end(), [](const InvoiceLineRecord& l) {
                   return l.lineMode != "hours_rate" || l.unitPriceCents == 9500;
               });
    }));
    screen->history().undo();
    // The undo restores each line's own old value: 8000 for the first and no price at all for the
    // second.
    ASSERT_TRUE(waitUntil([&] { return price(priced) == 8000 && !price(unpriced); }));
}

}  // namespace
}  // namespace brevanto
