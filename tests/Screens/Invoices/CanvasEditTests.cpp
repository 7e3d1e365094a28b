// Editing a draft on its page: the header, customer and line overlays, the
// writes they lead to (rows and outbox entries with their field lists), the
// reference debounce, undo and redo by the keyboard, and a draft that is
// deleted while it is open.
#include <QAbstractButton>
#include <QHBoxLayout>
#include <QListWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

#include "CanvasFixture.hpp"
#include "Persistence/ConflictChoice.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Persistence/RefusedChangeRepository.hpp"
#include "Screens/Common/KeptChangeView.hpp"
#include "Screens/Invoices/InvoiceConflicts.hpp"
#include "Screens/Invoices/InvoiceHeaderOverlays.hpp"
#include "Screens/Invoices/InvoiceSettingsSidebar.hpp"
#include "Screens/Invoices/LineItemsEditOverlay.hpp"
#include "Support/Calendar.hpp"
#include "UI/AdaptivePresentation.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoDateField.hpp"
#include "UI/ConflictBanner.hpp"
#include "UI/ControlSupport.hpp"
#include "Screens/Invoices/InvoicePreviewCanvas.hpp"
#include "UI/FormFields.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsFieldRow.hpp"

namespace brevanto {
namespace {

using testing::CanvasScreenTest;
using testing::waitUntil;
using namespace std::chrono_literals;

TimePoint day(const char* text) { return startOfAmsterdamDay(*parseDay(text)); }

LayoutTableRow tableRow(std::string lineItemId, double y, double height) {
    LayoutTableRow row;
    row.lineItemId = std::move(lineItemId);
    row.y = y;
    row.height = height;
    return row;
}

class CanvasEditTest : public CanvasScreenTest {
protected:
    void SetUp() override {
        CanvasScreenTest::SetUp();
        insertTemplate();
        insertCustomer("c-1", "Bakkerij Zoet");
        insertCustomer("c-2", "Studio Noord");
        exec("UPDATE customer SET default_hourly_rate = 9500 WHERE id = 'c-2'");
        insertInvoice({"i-1", "draft", "2025-06-10", "2025-07-10", 0, "c-1", std::nullopt, "D-0001"});
    }
    // Opens the draft and waits for its pages.
    void openDraft() {
        screen = open("i-1");
        ASSERT_TRUE(laidOut(*screen));
    }
    const LaidOutBlock* block(BlockType type, int page = 0) {
        const auto& blocks = screen->canvas()->document().pages[static_cast<std::size_t>(page)].blocks;
        const auto found =
            std::find_if(blocks.begin(), blocks.end(), [type](const LaidOutBlock& b) { return b.type == type; });
        return found == blocks.end() ? nullptr : &*found;
    }
    InteractionOverlay* pageOverlay(int page = 0) { return screen->canvas()->pageView(page)->overlay(); }
    // A double click on the block; its editor.
    template <typename Overlay>
    Overlay* edit(BlockType type) {
        const LaidOutBlock* target = block(type);
        if (!target) return nullptr;
        const std::string id = target->id;
        const QPoint at =
            InteractionOverlay::blockRect(*target, screen->canvas()->pageView(0)->scale()).center().toPoint();
        QTest::mouseDClick(pageOverlay(), Qt::LeftButton, {}, at);
        return qobject_cast<Overlay*>(pageOverlay()->editorFor(id));
    }
    const InvoiceDetail* loaded() const { return model->state().record(); }
    // The last outbox entry of an entity: its operation and changed fields.
    std::pair<std::string, std::string> lastChange(const std::string& entityId) {
        return {value<std::string>("SELECT operation FROM outbox_change WHERE entity_id = ? ORDER BY rowid DESC LIMIT 1",
                                   {entityId})
                    .value_or(""),
                value<std::string>(
                    "SELECT changed_fields FROM outbox_change WHERE entity_id = ? ORDER BY rowid DESC LIMIT 1",
                    {entityId})
                    .value_or("")};
    }
    std::int64_t outbox() { return *value<std::int64_t>("SELECT COUNT(*) FROM outbox_change"); }
    std::optional<std::string> draftColumn(const std::string& column) {
        return value<std::string>("SELECT " + column + " FROM draft_invoice WHERE id = 'i-1'");
    }

    InvoiceRepository invoices{database, clock};
    std::unique_ptr<InvoiceCanvasScreen> screen;
};

TEST_F(CanvasEditTest, TheMetaOverlayShowsTheDraftsDatesAndPassesTheReferenceAsTyped) {
    DraftInvoiceRecord draft;
    draft.issueDate = "2026-03-02";
    draft.paymentTermsOverride = 14;
    OrgSettingsRecord org;
    org.paymentTermsDays = 21;
    const TimePoint now = clock.now();
    const auto due = [&](const DraftInvoiceRecord& d, const std::optional<OrgSettingsRecord>& o) {
        return amsterdamDayString(MetaBlockEditOverlay::displayedDueDate(d, o, now));
    };
    EXPECT_EQ(due(draft, org), "2026-03-16");
    draft.paymentTermsOverride.reset();
    EXPECT_EQ(due(draft, org), "2026-03-23");
    EXPECT_EQ(due(draft, std::nullopt), "2026-04-01");
    draft.dueDate = "";  // unreadable counts as absent
    EXPECT_EQ(due(draft, OrgSettingsRecord{}), "2026-04-01");
    // Calendar days: a term over the end of summer time keeps its day (not 18 November).
    draft.issueDate = "2026-10-20";
    EXPECT_EQ(due(draft, std::nullopt), "2026-11-19");
    draft.issueDate = "soon";
    EXPECT_EQ(amsterdamDayString(MetaBlockEditOverlay::displayedIssueDate(draft, now)), "2025-06-15");
    EXPECT_EQ(due(draft, std::nullopt), "2025-07-15");
    draft.dueDate = "2026-05-01T00:00:00Z";
    EXPECT_EQ(due(draft, std::nullopt), "2026-05-01");

    draft.invoiceNumber = "";
    EXPECT_EQ(MetaBlockEditOverlay::numberText(draft), QStringLiteral("Nummer volgt bij verzenden"));
    draft.invoiceNumber = "F-2026-0007";
    EXPECT_EQ(MetaBlockEditOverlay::numberText(draft), QStringLiteral("F-2026-0007"));
    EXPECT_EQ(ui::dateFieldLocale(QStringLiteral("EN-US")).name(), QStringLiteral("nl_NL"));
    EXPECT_EQ(ui::dateFieldLocale(QStringLiteral("iso")).name(), QStringLiteral("en_CA"));

    std::vector<std::optional<QString>> references;
    draft.issueDate = "2026-03-02";
    draft.dueDate.reset();
    MetaBlockEditOverlay overlay(
        draft, org, QString(), [](TimePoint) {}, [](TimePoint) {},
        [&](std::optional<QString> text) { references.push_back(text); }, clock);
    overlay.resize(260, 200);
    overlay.show();
    auto* input = qobject_cast<QLineEdit*>(overlay.referenceField()->input());
    ASSERT_NE(input, nullptr);
    QTest::keyClicks(input, "PO-1");
    ASSERT_EQ(references.size(), 4u);
    EXPECT_EQ(references.back(), std::optional<QString>(QStringLiteral("PO-1")));
    input->selectAll();
    QTest::keyClick(input, Qt::Key_Backspace);
    EXPECT_EQ(references.back(), std::nullopt);
    QTest::keyClicks(input, "  ");
    EXPECT_EQ(references.back(), std::optional<QString>(QStringLiteral("  ")));

    // Refilled from a reloaded draft: the dates follow, the typing stays.
    draft.issueDate = "2026-04-01";
    overlay.refill(draft, org);
    EXPECT_EQ(amsterdamDayString(*overlay.issueDateField()->date()), "2026-04-01");
    EXPECT_EQ(amsterdamDayString(*overlay.dueDateField()->date()), "2026-04-22");
    EXPECT_EQ(input->text(), QStringLiteral("  "));
}

TEST_F(CanvasEditTest, DatePicksWriteTheirFieldsAndTheDueDateFollowsTheTerm) {
    exec("INSERT INTO org_settings (id, organization_id, org_name, payment_terms_days) VALUES ('s-1', '', 'Noord', 14)");
    openDraft();
    ASSERT_TRUE(waitUntil([&] { return screen->pipeline().org().has_value(); }));
    auto* meta = edit<MetaBlockEditOverlay>(BlockType::documentMetaBlock);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->numberLabel()->text(), QStringLiteral("Nummer volgt bij verzenden"));
    EXPECT_GE(meta->height(), meta->minimumSizeHint().height()) << "the overlay is not cut to its block";
    grab(*screen, "invoice-canvas-meta-overlay");

    emit meta->issueDateField()->dateChanged(day("2025-01-31"));
    ASSERT_TRUE(waitUntil([&] { return loaded()->invoice.issueDate == "2025-01-31"; }));
    EXPECT_EQ(draftColumn("due_date"), std::optional<std::string>("2025-02-14"));
    EXPECT_EQ(lastChange("i-1"), std::make_pair(std::string("update"), std::string(R"(["issueDate","dueDate"])")));
    // The open overlay follows the stored draft.
    ASSERT_TRUE(waitUntil([&] { return meta->dueDateField()->date() == day("2025-02-14"); }));
    EXPECT_EQ(pageOverlay()->editorFor(block(BlockType::documentMetaBlock)->id), meta);

    emit meta->dueDateField()->dateChanged(day("2025-03-01"));
    ASSERT_TRUE(waitUntil([&] { return loaded()->invoice.dueDate == std::optional<std::string>("2025-03-01"); }));
    EXPECT_EQ(lastChange("i-1").second, R"(["dueDate"])");
    EXPECT_EQ(draftColumn("issue_date"), std::optional<std::string>("2025-01-31"));
    EXPECT_EQ(screen->history().undoCount(), 2u);
}

TEST_F(CanvasEditTest, TextCommitsNameTheirFieldAndKeepSpaces) {
    openDraft();
    screen->commitText("freeText", QStringLiteral("  "));
    ASSERT_TRUE(waitUntil([&] { return loaded()->invoice.freeText == std::optional<std::string>("  "); }));
    EXPECT_EQ(lastChange("i-1").second, R"(["freeText"])");
    screen->commitText("freeText", QString());
    ASSERT_TRUE(waitUntil([&] { return !loaded()->invoice.freeText; })) << "an emptied text is no text";
    screen->commitText("projectDescription", QStringLiteral("Huisstijl"));
    ASSERT_TRUE(waitUntil([&] { return loaded()->invoice.projectDescription.has_value(); }));
    EXPECT_EQ(lastChange("i-1").second, R"(["projectDescription"])");
    const std::int64_t before = outbox();
    screen->commitText("internalNote", QStringLiteral("x"));
    settle();
    EXPECT_EQ(outbox(), before) << "only the two texts of the page";
    EXPECT_EQ(screen->history().undoCount(), 3u);
}

TEST_F(CanvasEditTest, ABurstOfReferenceTypingIsOneWriteAndTheTypingStays) {
    openDraft();
    auto* meta = edit<MetaBlockEditOverlay>(BlockType::documentMetaBlock);
    ASSERT_NE(meta, nullptr);
    auto* input = qobject_cast<QLineEdit*>(meta->referenceField()->input());
    const std::int64_t before = outbox();
    QTest::keyClicks(input, "PO-12");
    settle();
    EXPECT_EQ(outbox(), before) << "nothing is written while typing";
    EXPECT_EQ(screen->history().undoCount(), 0u);
    ASSERT_EQ(timers.fire(600ms), 1);
    ASSERT_TRUE(waitUntil([&] { return loaded()->invoice.referenceNumber == std::optional<std::string>("PO-12"); }));
    EXPECT_EQ(outbox(), before + 1);
    EXPECT_EQ(lastChange("i-1").second, R"(["referenceNumber"])");
    EXPECT_EQ(screen->history().undoCount(), 1u);

    // Typing on while the save comes back: the overlay is the same, and so is its text.
    QTest::keyClicks(input, "3");
    settle();
    EXPECT_EQ(pageOverlay()->editorFor(block(BlockType::documentMetaBlock)->id), meta);
    EXPECT_EQ(input->text(), QStringLiteral("PO-123"));

    // Closing the editor with a value still waiting writes it.
    ASSERT_TRUE(screen->hasPendingReference());
    screen.reset();
    sessionWork.waitAll();
    EXPECT_EQ(draftColumn("reference_number"), std::optional<std::string>("PO-123"));
}

// The page's reference field follows the draft until its first key, keeps
// what is typed while a colleague's change comes (a conflict), and follows
// again once its text is written, the keyboard still in it.
TEST_F(CanvasEditTest, TheReferenceFieldFollowsTheDraftUntilTheFirstKeyAndOnceWritten) {
    openDraft();
    auto* meta = edit<MetaBlockEditOverlay>(BlockType::documentMetaBlock);
    ASSERT_NE(meta, nullptr);
    auto* input = qobject_cast<QLineEdit*>(meta->referenceField()->input());
    ASSERT_NE(input, nullptr);
    exec("UPDATE draft_invoice SET reference_number = 'PO-collega', revision = revision + 1 WHERE id = 'i-1'");
    ASSERT_TRUE(waitUntil([&] { return input->text() == QStringLiteral("PO-collega"); }));
    input->setFocus(Qt::MouseFocusReason);
    input->end(false);
    QTest::keyClicks(input, "-2");
    ASSERT_EQ(timers.fire(600ms), 1);
    ASSERT_TRUE(waitUntil([&] { return draftColumn("reference_number") == std::optional<std::string>("PO-collega-2"); }));
    sessionWork.waitAll();
    settle();
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM refused_change"), 0);
    exec("UPDATE draft_invoice SET reference_number = 'PO-later', revision = revision + 1 WHERE id = 'i-1'");
    ASSERT_TRUE(waitUntil([&] { return input->text() == QStringLiteral("PO-later"); }));
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM refused_change"), 0);
    QTest::keyClicks(input, "-3");
    exec("UPDATE draft_invoice SET reference_number = 'PO-weer', revision = revision + 1 WHERE id = 'i-1'");
    ASSERT_TRUE(waitUntil([&] { return loaded()->invoice.referenceNumber == std::optional<std::string>("PO-weer"); }));
    EXPECT_EQ(input->text(), QStringLiteral("PO-later-3"));
    ASSERT_EQ(timers.fire(600ms), 1);
    ASSERT_TRUE(waitUntil([&] { return screen->fieldConflictBanner()->isVisibleTo(screen.get()); }));
    EXPECT_EQ(draftColumn("reference_number"), std::optional<std::string>("PO-weer"));
}

// A colleague's change that lands just after the reference is written, before
// the page has read the write back: the page never sees the written value
// itself, and the field follows the colleague's value all the same, the
// keyboard still in it.
TEST_F(CanvasEditTest, TheReferenceFieldFollowsAChangeLandingJustAfterItsWrite) {
    openDraft();
    auto* meta = edit<MetaBlockEditOverlay>(BlockType::documentMetaBlock);
    ASSERT_NE(meta, nullptr);
    auto* input = qobject_cast<QLineEdit*>(meta->referenceField()->input());
    ASSERT_NE(input, nullptr);
    input->setFocus(Qt::MouseFocusReason);
    // The colleague's change comes in the same commit as the write, so that
    // no read of the draft ever holds the written value.
    exec("CREATE TRIGGER colleague AFTER UPDATE OF reference_number ON draft_invoice\n"
         "WHEN NEW.reference_number = 'PO-9' BEGIN\n"
         "UPDATE draft_invoice SET reference_number = 'PO-collega', revision = revision + 1 WHERE id = NEW.id; END");
    QTest::keyClicks(input, "PO-9");
    ASSERT_EQ(timers.fire(600ms), 1);
    sessionWork.waitAll();
    ASSERT_EQ(draftColumn("reference_number"), std::optional<std::string>("PO-collega"));
    ASSERT_TRUE(waitUntil([&] { return input->text() == QStringLiteral("PO-collega"); }));
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM refused_change"), 0);
    EXPECT_TRUE(input->hasFocus());
}

TEST_F(CanvasEditTest, PickingACustomerClosesThePickerFirstThenSavesItAndItsRate) {
    // On its own: the popover is closed by the time the pick is handed on.
    {
        bool closedFirst = false;
        CustomerBlockEditOverlay* self = nullptr;
        CustomerBlockEditOverlay overlay(
            std::nullopt, [this]() -> std::optional<CustomerRepository> { return CustomerRepository(database); },
            [&](const CustomerRecord& c) { closedFirst = c.id == "c-2" && !self->isPickerShown(); });
        self = &overlay;
        EXPECT_EQ(overlay.labelText(), QStringLiteral("Klik om een klant te selecteren"));
        overlay.show();
        QTest::mouseClick(overlay.button(), Qt::LeftButton);
        ASSERT_TRUE(overlay.isPickerShown());
        EXPECT_TRUE(overlay.picker()->window()->windowFlags().testFlag(Qt::Popup));
        ASSERT_TRUE(waitUntil([&] { return overlay.picker()->customers().size() == 2; }));
        overlay.picker()->pickRow(1);
        EXPECT_TRUE(closedFirst);
        // Escape closes the picker without a pick.
        QTest::mouseClick(overlay.button(), Qt::LeftButton);
        ASSERT_TRUE(overlay.isPickerShown());
        QTest::keyClick(overlay.picker()->window(), Qt::Key_Escape);
        EXPECT_FALSE(overlay.isPickerShown());
    }

    const auto unpriced = invoices.addLine("i-1", VatTreatment::nl21, "Overleg", LineMode::hoursRate, 200,
                                           std::nullopt, std::nullopt, std::nullopt, 0);
    openDraft();
    auto* overlay = edit<CustomerBlockEditOverlay>(BlockType::customerBlock);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->labelText(), QStringLiteral("Bakkerij Zoet"));
    QTest::mouseClick(overlay->button(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return overlay->picker() && overlay->picker()->customers().size() == 2; }));
    grab(*screen, "invoice-canvas-customer-overlay");
    grab(*overlay->picker()->window(), "invoice-canvas-customer-picker");
    overlay->picker()->pickRow(1);  // Studio Noord, 95 euros an hour
    EXPECT_EQ(screen->selection().editingBlockId(), std::nullopt) << "the pick closes the overlay";
    ASSERT_TRUE(waitUntil([&] {
        return value<std::int64_t>("SELECT unit_price_cents FROM invoice_line WHERE id = ?", {unpriced.id}) == 9500;
    }));
    EXPECT_EQ(draftColumn("customer_id"), std::optional<std::string>("c-2"));
    EXPECT_EQ(value<std::string>("SELECT changed_fields FROM outbox_change WHERE entity_id = 'i-1' AND "
                                 "operation = 'update'"),
              std::optional<std::string>(R"(["customerId"])"));
    EXPECT_EQ(lastChange(unpriced.id).second, R"(["unitPriceCents"])");
    EXPECT_FALSE(screen->pendingRate()) << "no hours line had a price: no question";
    EXPECT_EQ(screen->history().undoCount(), 1u);
}

TEST_F(CanvasEditTest, APricedHoursLineAsksBeforeTheCustomersRateReplacesIt) {
    const auto priced = invoices.addLine("i-1", VatTreatment::nl21, "Ontwerp", LineMode::hoursRate, 1000, 8000,
                                         std::nullopt, std::nullopt, 0);
    openDraft();
    CustomerRecord studio;
    studio.id = "c-2";
    studio.companyName = "Studio Noord";
    studio.defaultHourlyRate = 9500;
    screen->commitCustomer(studio);
    ASSERT_TRUE(screen->pendingRate());
    EXPECT_EQ(screen->pendingRate()->rateCents, 9500);
    ASSERT_TRUE(waitUntil([&] { return draftColumn("customer_id") == std::optional<std::string>("c-2"); }));
    settle();
    EXPECT_EQ(value<std::int64_t>("SELECT unit_price_cents FROM invoice_line WHERE id = ?", {priced.id}), 8000);
    screen->rateAlert()->findChild<QAbstractButton*>(QStringLiteral("rateOverwriteButton"))->click();
    ASSERT_TRUE(waitUntil([&] {
        return value<std::int64_t>("SELECT unit_price_cents FROM invoice_line WHERE id = ?", {priced.id}) == 9500;
    }));

    CustomerRecord free;
    free.id = "c-1";
    free.companyName = "Bakkerij Zoet";
    free.defaultHourlyRate = 0;
    ASSERT_TRUE(waitUntil([&] { return loaded()->lines.front().unitPriceCents == 9500; }));
    screen->commitCustomer(free);
    EXPECT_FALSE(screen->pendingRate()) << "a rate of 0 is no rate";
}

TEST_F(CanvasEditTest, TheLineOverlayEditsAddsAndDeletesLines) {
    exec("UPDATE customer SET default_hourly_rate = 7000 WHERE id = 'c-1'");
    const auto design = invoices.addLine("i-1", VatTreatment::nl21, "Ontwerp", LineMode::hoursRate, 150, 8500,
                                         std::nullopt, std::nullopt, 0);
    const auto print = invoices.addLine("i-1", VatTreatment::nl21, "Drukwerk", LineMode::qtyPrice, 300, 1250,
                                        std::nullopt, std::nullopt, 1);
    const auto discount = invoices.addLine("i-1", VatTreatment::nl21, "Korting", LineMode::fixed, std::nullopt,
                                           std::nullopt, -2500, std::nullopt, 2);
    openDraft();
    const LaidOutBlock* table = block(BlockType::lineItemsBlock);
    ASSERT_NE(table, nullptr);
    const std::string tableId = table->id;
    // Shown on a draft without a double click.
    auto* overlay = qobject_cast<LineItemsEditOverlay*>(pageOverlay()->editorFor(tableId));
    ASSERT_NE(overlay, nullptr);
    ASSERT_EQ(overlay->shownLineIds(), (std::vector<std::string>{design.id, print.id, discount.id}));
    EXPECT_TRUE(overlay->addButton()->isVisible());
    // The delete button stands in the page beside the row, not inside the overlay.
    ui::PlainButton* remove = overlay->deleteButton(print.id);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->parentWidget(), overlay->parentWidget());
    EXPECT_GT(remove->geometry().right(), overlay->geometry().right());
    EXPECT_TRUE(remove->isVisible());

    QTest::mouseClick(overlay->rowArea(design.id), Qt::LeftButton);
    ASSERT_EQ(overlay->editingLineId(), std::optional<std::string>(design.id));
    LineEditorForm* form = overlay->form();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->window()->windowFlags().testFlag(Qt::Popup));
    EXPECT_EQ(form->firstAmountRow()->text(), QStringLiteral("1,5"));
    EXPECT_EQ(form->secondAmountRow()->text(), QStringLiteral("85,00"));
    EXPECT_EQ(overlay->content().defaultHourlyRate, 7000) << "the customer's rate first";
    grab(*form->window(), "invoice-canvas-line-form");
    grab(*screen, "invoice-canvas-line-overlay");
    // Another row moves the editor there; Escape closes it without a save.
    QTest::mouseClick(overlay->rowArea(print.id), Qt::LeftButton);
    ASSERT_EQ(overlay->editingLineId(), std::optional<std::string>(print.id));
    ASSERT_NE(overlay->form(), nullptr);
    EXPECT_EQ(overlay->form()->firstAmountRow()->lineEdit()->accessibleName(), QStringLiteral("Stuks"));
    EXPECT_TRUE(overlay->rowArea(print.id)->isEditing());
    EXPECT_FALSE(overlay->rowArea(design.id)->isEditing());
    // The editor has the keyboard: Escape is its own, not the canvas's.
    ASSERT_TRUE(overlay->form()->window()->isAncestorOf(QApplication::focusWidget()));
    screen->selection().setSelectedBlockId(tableId);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(overlay->editingLineId(), std::nullopt);
    EXPECT_EQ(screen->selection().selectedBlockId(), std::optional<std::string>(tableId));
    QTest::mouseClick(overlay->rowArea(design.id), Qt::LeftButton);
    form = overlay->form();
    ASSERT_NE(form, nullptr);
    QLineEdit* hours = form->firstAmountRow()->lineEdit();
    hours->selectAll();
    QTest::keyClicks(hours, "2,25");
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    EXPECT_EQ(overlay->editingLineId(), std::nullopt) << "saving closes the editor";
    ASSERT_TRUE(waitUntil([&] {
        return value<std::int64_t>("SELECT quantity_hundredths FROM invoice_line WHERE id = ?", {design.id}) == 225;
    }));
    EXPECT_EQ(lastChange(design.id).second, R"(["quantityHundredths"])") << "only what the user changed";

    QTest::mouseClick(overlay->addButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return loaded()->lines.size() == 4; }));
    const InvoiceLineRecord added = loaded()->lines.back();
    EXPECT_EQ(added.sortOrder, 3);
    EXPECT_EQ(added.description, "");
    EXPECT_EQ(added.lineMode, "hours_rate");
    EXPECT_EQ(added.unitPriceCents, 7000) << "the customer's rate";
    EXPECT_EQ(lastChange(added.id).first, "create");

    remove->click();
    ASSERT_TRUE(waitUntil([&] { return loaded()->lines.size() == 3; }));
    EXPECT_EQ(lastChange(print.id).first, "delete");

    // After the relayout the same overlay shows the new rows, with a button per row.
    timers.fire(90ms);
    ASSERT_TRUE(waitUntil([&] { return overlay->shownLineIds().size() == 3; }));
    EXPECT_EQ(pageOverlay()->editorFor(tableId), overlay);
    EXPECT_EQ(overlay->deleteButton(print.id), nullptr);
    EXPECT_NE(overlay->deleteButton(added.id), nullptr);
    EXPECT_EQ(screen->history().undoCount(), 3u);
}

TEST_F(CanvasEditTest, TheLineFormFollowsItsModeAndSavesOnlyTheModesAmounts) {
    InvoiceLineRecord line;
    line.id = "l-1";
    line.lineMode = "weird";
    line.quantityHundredths = 150000;
    line.unitPriceCents = 0;
    line.amountCents = 5000;
    line.lineTotalCents = 123;
    std::vector<InvoiceLineRecord> saved;
    LineEditorForm form(line, 8500, VatTreatment::nl9, [&](const InvoiceLineRecord& l) { saved.push_back(l); });
    EXPECT_EQ(form.mode(), LineMode::hoursRate);
    EXPECT_EQ(form.qty(), QStringLiteral("1500"));
    EXPECT_EQ(form.unitPrice(), QStringLiteral("0,00"));
    EXPECT_EQ(form.fixedAmount(), QStringLiteral("50,00"));
    EXPECT_EQ(form.vatRow()->shownText(), QStringLiteral("Standaard (9%)"));
    form.save();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].lineMode, "hours_rate");
    EXPECT_EQ(saved[0].quantityHundredths, 150000);
    EXPECT_EQ(saved[0].amountCents, std::nullopt) << "hours drop the amount";
    EXPECT_EQ(saved[0].lineTotalCents, 123);

    form.chooseMode(LineMode::fixed);
    EXPECT_EQ(form.fixedAmount(), QString()) << "a fixed amount starts empty";
    EXPECT_EQ(form.firstAmountRow()->lineEdit()->accessibleName(), QStringLiteral("Bedrag (€)"));
    EXPECT_EQ(form.secondAmountRow(), nullptr);
    form.chooseMode(LineMode::qtyPrice);
    EXPECT_EQ(form.qty(), QStringLiteral("1500")) << "the quantity stays";
    EXPECT_EQ(form.unitPrice(), QString());
    form.chooseMode(LineMode::hoursRate);
    EXPECT_EQ(form.unitPrice(), QStringLiteral("85,00")) << "an empty price takes the default rate";
    form.secondAmountRow()->lineEdit()->setText(QStringLiteral("60"));
    emit form.secondAmountRow()->textEdited(QStringLiteral("60"));
    form.chooseMode(LineMode::qtyPrice);
    form.chooseMode(LineMode::hoursRate);
    EXPECT_EQ(form.unitPrice(), QStringLiteral("85,00")) << "pieces cleared it, so the rate comes back";

    form.chooseMode(LineMode::fixed);
    form.firstAmountRow()->lineEdit()->setText(QStringLiteral("-25"));
    emit form.firstAmountRow()->textEdited(QStringLiteral("-25"));
    form.chooseVat(QStringLiteral("nl_21"));
    form.save();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[1].lineMode, "fixed");
    EXPECT_EQ(saved[1].amountCents, -2500) << "a discount is a negative amount";
    EXPECT_EQ(saved[1].quantityHundredths, std::nullopt);
    EXPECT_EQ(saved[1].unitPriceCents, std::nullopt);
    EXPECT_EQ(saved[1].vatTreatmentOverride, std::optional<std::string>("nl_21"));
    form.chooseVat(QString());
    EXPECT_EQ(form.editedLine().vatTreatmentOverride, std::nullopt);
}

TEST_F(CanvasEditTest, TheLineFormRefusesAValueTooLargeAtItsFieldAndKeepsWhatWasTyped) {
    InvoiceLineRecord line;
    line.id = "l-1";
    line.lineMode = "hours_rate";
    std::vector<InvoiceLineRecord> saved;
    LineEditorForm form(line, std::nullopt, VatTreatment::nl21, [&](const InvoiceLineRecord& l) { saved.push_back(l); });
    const auto type = [](ui::SettingsFieldRow* row, const QString& text) {
        row->lineEdit()->setText(text);
        emit row->textEdited(text);
    };
    if (form.descriptionRow()->textEdit()) form.descriptionRow()->textEdit()->setPlainText(QStringLiteral("Bouw"));
    emit form.descriptionRow()->textEdited(QStringLiteral("Bouw"));
    struct Case {
        const char* hours;
        const char* rate;
        const char* hoursError;
        const char* rateError;
    };
    const Case cases[] = {
        {"1000000", "1000000000", "Uren is te groot: hoogstens 99.999,99.", "Tarief is te groot: hoogstens 999.999.999,99."},
        {"99999999999999", "12", "Uren is te groot: hoogstens 99.999,99.", nullptr},
        {"8", "1e30", nullptr, "Tarief is geen getal. Schrijf het als 1.234,56."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hours);
        type(form.firstAmountRow(), QString::fromUtf8(c.hours));
        type(form.secondAmountRow(), QString::fromUtf8(c.rate));
        form.save();
        EXPECT_TRUE(saved.empty()) << "nothing is committed for a refused value";
        const auto errorOf = [](ui::SettingsFieldRow* row) {
            return row->errorLabel()->isVisibleTo(row) ? row->errorLabel()->text() : QString();
        };
        EXPECT_EQ(errorOf(form.firstAmountRow()), c.hoursError ? QString::fromUtf8(c.hoursError) : QString());
        EXPECT_EQ(errorOf(form.secondAmountRow()), c.rateError ? QString::fromUtf8(c.rateError) : QString());
        EXPECT_EQ(form.description(), QStringLiteral("Bouw")) << "the rest of what was typed stays";
        EXPECT_EQ(form.qty(), QString::fromUtf8(c.hours));
    }
    // The largest values that fit are taken, and their product fits too.
    type(form.firstAmountRow(), QStringLiteral("99.999,99"));
    type(form.secondAmountRow(), QStringLiteral(",50"));
    form.save();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].quantityHundredths, 9999999);
    EXPECT_EQ(saved[0].unitPriceCents, 50);
    EXPECT_EQ(saved[0].description, "Bouw");
    EXPECT_EQ(form.firstAmountRow()->errorLabel()->isVisibleTo(form.firstAmountRow()), false);

    form.chooseMode(LineMode::fixed);
    type(form.firstAmountRow(), QStringLiteral("90000000000000000"));
    form.save();
    EXPECT_EQ(saved.size(), 1u);
    EXPECT_EQ(form.firstAmountRow()->errorLabel()->text(), QStringLiteral("Bedrag is te groot: hoogstens 999.999.999,99."));
}

TEST_F(CanvasEditTest, RowHitAreasAndTheAddRowFollowTheTableGeometry) {
    LaidOutBlock table;
    table.type = BlockType::lineItemsBlock;
    table.y = 100;
    table.width = 400;
    EXPECT_DOUBLE_EQ(LineItemsEditOverlay::addRowTop(table, 0.5), 4) << "no rows: 4 below the top";
    LayoutTableRow header = tableRow("__header__", 100, 20);
    header.isHeader = true;
    LayoutTableRow section = tableRow("__section__", 120, 20);
    section.isSectionHeader = true;
    const LayoutTableRow row = tableRow("l-1", 140, 20);
    const LayoutTableRow tall = tableRow("l-2", 160, 60);
    table.rows = std::vector<LayoutTableRow>{header, section, row, tall};
    const auto rows = LineItemsEditOverlay::lineRows(table);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->lineItemId, "l-1");
    const QRectF box = LineItemsEditOverlay::rowRect(table, *rows[0], 0.5);
    EXPECT_EQ(box, QRectF(0, 20, 200, 16)) << "at half scale a row of 20 still gets 16";
    EXPECT_DOUBLE_EQ(LineItemsEditOverlay::addRowTop(table, 0.5), 64);
    table.rows = std::vector<LayoutTableRow>{header};
    EXPECT_DOUBLE_EQ(LineItemsEditOverlay::addRowTop(table, 1), 24) << "a header row counts for the add row";
}

TEST_F(CanvasEditTest, NewLinesTakeTheCustomersRateElseTheOrganisationsAndAnUnknownVatIsStandard) {
    exec("INSERT INTO org_settings (id, organization_id, org_name, default_hourly_rate) VALUES ('s-1', '', 'Noord', 6500)");
    exec("UPDATE draft_invoice SET vat_treatment = 'eu_reverse' WHERE id = 'i-1'");
    openDraft();
    ASSERT_TRUE(waitUntil([&] { return screen->pipeline().org().has_value(); }));
    EXPECT_EQ(screen->lineDefaultHourlyRate(), 6500) << "Bakkerij Zoet has no rate of its own";
    EXPECT_EQ(screen->invoiceVatTreatment(), VatTreatment::nl21);
    exec("UPDATE draft_invoice SET customer_id = 'c-2' WHERE id = 'i-1'");
    ASSERT_TRUE(waitUntil([&] { return screen->lineDefaultHourlyRate() == 9500; }));
    exec("UPDATE org_settings SET default_hourly_rate = NULL");
    exec("UPDATE draft_invoice SET customer_id = NULL WHERE id = 'i-1'");
    ASSERT_TRUE(waitUntil([&] { return !screen->lineDefaultHourlyRate(); }));
}

TEST_F(CanvasEditTest, OnlyTheTablesLastFragmentCarriesTheAddRow) {
    // Two pages whose table fragments start at the same height.
    layout = [](const InvoiceDocument&) {
        LaidOutDocument document;
        for (int page = 0; page < 2; ++page) {
            LaidOutPage sheet;
            sheet.pageIndex = page;
            sheet.width = 595;
            sheet.height = 842;
            LaidOutBlock table;
            table.id = "lines";
            table.type = BlockType::lineItemsBlock;
            table.x = 40;
            table.y = 60;
            table.width = 515;
            table.height = 200;
            table.rows = std::vector<LayoutTableRow>{tableRow(page == 0 ? "l-a" : "l-b", 60, 200)};
            if (page == 1) table.isContinuation = true;
            sheet.blocks.push_back(table);
            document.pages.push_back(sheet);
        }
        return document;
    };
    openDraft();
    ASSERT_EQ(screen->canvas()->pageCount(), 2);
    EXPECT_FALSE(screen->isLastLineItemsFragment(*block(BlockType::lineItemsBlock, 0)));
    EXPECT_TRUE(screen->isLastLineItemsFragment(*block(BlockType::lineItemsBlock, 1)));
    // A page out of view gets its rows a moment after the ones in view.
    ASSERT_TRUE(waitUntil([&] { return pageOverlay(1)->editorFor("lines") != nullptr; }));
    const auto* first = qobject_cast<LineItemsEditOverlay*>(pageOverlay(0)->editorFor("lines"));
    const auto* last = qobject_cast<LineItemsEditOverlay*>(pageOverlay(1)->editorFor("lines"));
    ASSERT_TRUE(first && last);
    EXPECT_FALSE(first->content().showAddRow);
    EXPECT_TRUE(last->content().showAddRow);
}

TEST_F(CanvasEditTest, CtrlZAndCtrlShiftZRestoreTheEdits) {
    openDraft();
    screen->commitDueDate(day("2025-08-01"));
    ASSERT_TRUE(waitUntil([&] { return draftColumn("due_date") == std::optional<std::string>("2025-08-01"); }));
    ASSERT_TRUE(waitUntil([&] { return loaded()->invoice.dueDate == std::optional<std::string>("2025-08-01"); }));
    QApplication::setActiveWindow(screen.get());
    screen->canvas()->scrollArea()->setFocus();  // the shortcuts belong to the canvas and what is in it
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return draftColumn("due_date") == std::optional<std::string>("2025-07-10"); }));
    ASSERT_TRUE(waitUntil([&] { return !screen->history().isRestoring() && screen->history().canRedo(); }));
    ASSERT_TRUE(waitUntil([&] { return loaded()->invoice.dueDate == std::optional<std::string>("2025-07-10"); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return draftColumn("due_date") == std::optional<std::string>("2025-08-01"); }));
}

// A colleague's change pulled while the page's text editor is open with the
// older value: the editor left unchanged (closing the window, "‹ Terug" and
// Tab all hand its text back) writes nothing, so the colleague's value stays;
// the user's own text over it is not written but shown as a conflict, and
// "Lokale versie behouden" writes it, that field alone.
TEST_F(CanvasEditTest, AFieldChangedElsewhereWhileItsEditorIsOpenIsNotWrittenOver) {
    exec("UPDATE draft_invoice SET project_description = 'Eerste' WHERE id = 'i-1'");
    openDraft();
    auto* editor = edit<InlineTextEditOverlay>(BlockType::introBlock);
    ASSERT_NE(editor, nullptr);
    exec("UPDATE draft_invoice SET project_description = 'Van collega', sync_state = 'synced', revision = 2 "
         "WHERE id = 'i-1'");
    ASSERT_TRUE(waitUntil([&] { return loaded()->invoice.projectDescription == std::optional<std::string>("Van collega"); }));
    // No key typed yet: the editor follows the colleague's change.
    ASSERT_EQ(editor->text(), QStringLiteral("Van collega"));
    const std::int64_t before = outbox();
    screen->commitOpenEditors();  // the window closes, or the user goes back
    sessionWork.waitAll();
    settle();
    EXPECT_EQ(outbox(), before);
    EXPECT_EQ(draftColumn("project_description"), std::optional<std::string>("Van collega"));
    EXPECT_FALSE(screen->fieldConflictBanner()->isVisibleTo(screen.get()));

    editor = edit<InlineTextEditOverlay>(BlockType::introBlock);
    ASSERT_NE(editor, nullptr);
    auto* line = qobject_cast<QLineEdit*>(editor->editor());
    ASSERT_NE(line, nullptr);
    line->setText(QStringLiteral("Mijn tekst"));
    exec("UPDATE draft_invoice SET project_description = 'Collega weer', revision = 3 WHERE id = 'i-1'");
    ASSERT_TRUE(waitUntil([&] { return loaded()->invoice.projectDescription == std::optional<std::string>("Collega weer"); }));
    EXPECT_EQ(editor->text(), QStringLiteral("Mijn tekst")) << "typed in: the editor keeps the user's text";
    QTest::keyClick(line, Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([&] { return screen->fieldConflictBanner()->isVisibleTo(screen.get()); }));
    EXPECT_EQ(outbox(), before);
    EXPECT_EQ(draftColumn("project_description"), std::optional<std::string>("Collega weer"));
    ASSERT_TRUE(laidOut(*screen));
    grab(*screen, "invoice-canvas-field-conflict");

    QTest::mouseClick(screen->fieldConflictBanner()->keepLocalButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return draftColumn("project_description") == std::optional<std::string>("Mijn tekst"); }));
    EXPECT_EQ(lastChange("i-1").second, R"(["projectDescription"])");
    EXPECT_FALSE(screen->fieldConflictBanner()->isVisibleTo(screen.get()));
}

// Every way out of the page's text editor while a colleague's change of its
// field came in: the window closes, the user goes back (the page goes with
// its editor), the program quits. The user's text is kept with the draft
// beside the colleague's value, which stays; the page opened next shows the
// conflict, and "Lokale versie behouden" there stores the user's text. The
// same ways out without a colleague's change store the text at once.
TEST_F(CanvasEditTest, EveryWayOutOfTheTextEditorKeepsWhatWasTyped) {
    enum class Exit { close, back, quit };
    const auto kept = [&] { return *value<std::int64_t>("SELECT COUNT(*) FROM refused_change WHERE entity_id = 'i-1'"); };
    for (const Exit exit : {Exit::close, Exit::back, Exit::quit}) {
        for (const bool colleague : {true, false}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(exit)) + (colleague ? " with a colleague's change" : " alone"));
            exec("DELETE FROM refused_change");
            exec("DELETE FROM outbox_change");
            exec("UPDATE draft_invoice SET project_description = 'Eerste', sync_state = 'synced', revision = 1, "
                 "last_sync_error = NULL WHERE id = 'i-1'");
            openDraft();
            auto* editor = edit<InlineTextEditOverlay>(BlockType::introBlock);
            ASSERT_NE(editor, nullptr);
            auto* line = qobject_cast<QLineEdit*>(editor->editor());
            ASSERT_NE(line, nullptr);
            line->setText(QStringLiteral("Mijn tekst"));
            if (colleague) {
                exec("UPDATE draft_invoice SET project_description = 'Van collega', revision = 2 WHERE id = 'i-1'");
                ASSERT_TRUE(waitUntil(
                    [&] { return loaded()->invoice.projectDescription == std::optional<std::string>("Van collega"); }));
            }
            switch (exit) {
                case Exit::close: screen->close(); break;
                case Exit::back: screen.reset(); break;
                case Exit::quit: QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"); break;
            }
            sessionWork.waitAll();
            settle();
            screen.reset();
            sessionWork.waitAll();
            if (!colleague) {
                EXPECT_EQ(draftColumn("project_description"), std::optional<std::string>("Mijn tekst"));
                EXPECT_EQ(kept(), 0);
                continue;
            }
            EXPECT_EQ(draftColumn("project_description"), std::optional<std::string>("Van collega"));
            EXPECT_EQ(draftColumn("sync_state"), std::optional<std::string>("conflict"));
            ASSERT_EQ(kept(), 1);
            EXPECT_NE(value<std::string>("SELECT payload FROM refused_change")->find("Mijn tekst"), std::string::npos);

            openDraft();
            ASSERT_TRUE(waitUntil([&] { return screen->fieldConflictBanner()->isVisibleTo(screen.get()); }));
            if (exit == Exit::close) {
                ASSERT_TRUE(laidOut(*screen));
                grab(*screen, "invoice-canvas-kept-conflict");
            }
            QTest::mouseClick(screen->fieldConflictBanner()->keepLocalButton(), Qt::LeftButton);
            ASSERT_TRUE(
                waitUntil([&] { return draftColumn("project_description") == std::optional<std::string>("Mijn tekst"); }));
            EXPECT_EQ(lastChange("i-1").second, R"(["projectDescription"])");
            EXPECT_EQ(kept(), 0);
            ASSERT_TRUE(waitUntil([&] { return !screen->fieldConflictBanner()->isVisibleTo(screen.get()); }));
            screen.reset();
            sessionWork.waitAll();
        }
    }
}

// A click beside the page (the navigation) closes the page's text editor
// over a colleague's change: the banner comes, but the keyboard stays where
// the user put it, so the next Space presses no choice there.
TEST_F(CanvasEditTest, AClickBesideThePageAfterAConflictLeavesTheKeyboardThere) {
    exec("UPDATE draft_invoice SET project_description = 'Eerste' WHERE id = 'i-1'");
    openDraft();
    QWidget host;
    auto* navigation = new QListWidget(&host);
    navigation->addItem(QStringLiteral("Facturen"));
    auto* row = new QHBoxLayout(&host);
    row->addWidget(navigation);
    row->addWidget(screen.get(), 1);
    host.resize(960, 900);
    host.show();
    QApplication::setActiveWindow(&host);
    ASSERT_TRUE(laidOut(*screen));
    auto* editor = edit<InlineTextEditOverlay>(BlockType::introBlock);
    ASSERT_NE(editor, nullptr);
    auto* line = qobject_cast<QLineEdit*>(editor->editor());
    ASSERT_NE(line, nullptr);
    line->setText(QStringLiteral("Mijn tekst"));
    exec("UPDATE draft_invoice SET project_description = 'Van collega', sync_state = 'synced', revision = 2 "
         "WHERE id = 'i-1'");
    ASSERT_TRUE(waitUntil([&] { return loaded()->invoice.projectDescription == std::optional<std::string>("Van collega"); }));
    navigation->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitUntil([&] { return screen->fieldConflictBanner()->isVisibleTo(screen.get()); }));
    sessionWork.waitAll();
    settle();
    EXPECT_EQ(QApplication::focusWidget(), navigation) << "the banner took the keyboard";
    const std::int64_t queued = outbox();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    sessionWork.waitAll();
    settle();
    EXPECT_EQ(outbox(), queued) << "Space chose";
    EXPECT_EQ(draftColumn("project_description"), std::optional<std::string>("Van collega"));
    EXPECT_EQ(*value<std::int64_t>("SELECT COUNT(*) FROM refused_change WHERE entity_id = 'i-1'"), 1);
    EXPECT_TRUE(screen->fieldConflictBanner()->isVisibleTo(screen.get()));
    screen.reset();
}

// The page and its settings panel side by side, as the invoice window holds
// them, on the same draft.
struct PageAndPanel {
    QWidget host;
    std::unique_ptr<InvoiceHeaderCommit> commit;
    QPointer<InvoiceSettingsSidebar> panel;
};
// The page goes before the window that holds it, however the test ends.
struct PageGoesFirst {
    std::unique_ptr<InvoiceCanvasScreen>& page;
    ~PageGoesFirst() { page.reset(); }
};

// Typing in the panel's "Onderwerp" while a colleague's change of it is
// pulled: the typing is kept beside the colleague's value and both banners
// show it, yet the keyboard stays in the field, so the next keys (a space
// among them) go on into the user's text and press no choice. Return on a
// focused choice then makes it, and both banners go once it is carried out.
TEST_F(CanvasEditTest, AColleaguesChangeMetInThePanelLeavesTheKeyboardInTheField) {
    exec("UPDATE draft_invoice SET project_description = 'Eerste', sync_state = 'synced' WHERE id = 'i-1'");
    openDraft();
    PageAndPanel window;
    PageGoesFirst pageGoesFirst{screen};
    InvoicesEnvironment sources;
    sources.invoices = [this]() -> std::optional<InvoiceRepository> { return InvoiceRepository(database, clock); };
    sources.org = [this]() -> std::optional<OrgRepository> { return OrgRepository(database); };
    sources.customers = [this]() -> std::optional<CustomerRepository> { return CustomerRepository(database); };
    sources.clock = &clock;
    sources.work = &sessionWork;
    window.commit = std::make_unique<InvoiceHeaderCommit>(sources, timers.factory());
    window.panel = new InvoiceSettingsSidebar(*window.commit, sources, "i-1", {}, &window.host);
    auto* row = new QHBoxLayout(&window.host);
    row->addWidget(screen.get(), 1);
    row->addWidget(window.panel);
    window.panel->setFixedWidth(300);
    window.host.resize(1100, 900);
    window.host.show();
    QApplication::setActiveWindow(&window.host);
    const auto stored = [&] {
        return database.read([](DatabaseConnection& db) { return InvoiceRepository::fetchInvoiceDetail(db, "i-1"); });
    };
    window.panel->applyDetail(stored());
    QLineEdit* field = window.panel->textRow("projectDescription")->lineEdit();
    field->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Mijn"));

    exec("UPDATE draft_invoice SET project_description = 'Van collega', revision = 2 WHERE id = 'i-1'");
    window.panel->applyDetail(stored());
    timers.fire(InvoiceHeaderCommit::textDebounce);
    sessionWork.waitAll();
    ASSERT_TRUE(waitUntil([&] { return screen->fieldConflictBanner()->isVisibleTo(screen.get()); }));
    window.panel->applyDetail(stored());
    ASSERT_TRUE(waitUntil([&] { return window.panel->conflictBanner()->isVisibleTo(window.panel); }));
    EXPECT_EQ(QApplication::focusWidget(), field) << "the banner took the keyboard from the field";
    // Each banner names the field and shows both versions.
    const QString versions = QStringLiteral("Onderwerp: jouw versie \u201C\u2068Mijn\u2069\u201D, nu \u201C\u2068Van collega\u2069\u201D");
    EXPECT_TRUE(waitUntil([&] { return screen->fieldConflictBanner()->versionsLabel()->text() == versions; }))
        << screen->fieldConflictBanner()->versionsLabel()->text().toStdString();
    EXPECT_TRUE(waitUntil([&] { return window.panel->conflictBanner()->versionsLabel()->text() == versions; }));
    // The user types on where the keyboard is.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" tekst"));
    EXPECT_EQ(field->text(), QStringLiteral("Mijn tekst"));
    timers.fire(InvoiceHeaderCommit::textDebounce);
    sessionWork.waitAll();
    settle();
    EXPECT_EQ(draftColumn("project_description"), std::optional<std::string>("Van collega"));
    EXPECT_EQ(draftColumn("sync_state"), std::optional<std::string>("conflict"));
    EXPECT_EQ(outbox(), 0) << "no choice was made";
    EXPECT_NE(value<std::string>("SELECT payload FROM refused_change ORDER BY rowid DESC LIMIT 1").value_or("").find("Mijn tekst"),
              std::string::npos);
    // The page's banner follows the panel's newer kept text too.
    EXPECT_TRUE(waitUntil([&] {
        return screen->fieldConflictBanner()->versionsLabel()->text().contains(QStringLiteral("\u201C\u2068Mijn tekst\u2069\u201D"));
    }));
    grab(window.host, "invoice-page-and-panel-conflict");

    // Return on the page's focused choice keeps the user's text; both banners
    // go, and the keyboard is back in the field it came from.
    screen->fieldConflictBanner()->keepLocalButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(screen->fieldConflictBanner()->keepLocalButton(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), field) << "the keyboard did not return to where it was";
    ASSERT_TRUE(waitUntil([&] { return draftColumn("project_description") == std::optional<std::string>("Mijn tekst"); }));
    sessionWork.waitAll();
    exec("DELETE FROM outbox_change");
    exec("UPDATE draft_invoice SET sync_state = 'synced' WHERE id = 'i-1'");  // the server took it
    ASSERT_TRUE(waitUntil([&] { return loaded()->invoice.syncState == "synced"; }));
    window.panel->applyDetail(stored());
    EXPECT_FALSE(screen->fieldConflictBanner()->isVisibleTo(screen.get()));
    EXPECT_TRUE(waitUntil([&] { return !window.panel->conflictBanner()->isVisibleTo(window.panel); }))
        << "chosen on the page, settled for the panel";
}

// A kept edit of a draft that is then sent: the sent invoice takes no kept
// values, so its page offers only to let them go, and applying them again
// anyway (a choice already on its way) writes nothing and keeps them to read.
TEST_F(CanvasEditTest, AKeptEditOfADraftThatIsThenSentIsNeverWrittenIntoIt) {
    exec("UPDATE draft_invoice SET project_description = 'Eerste', sync_state = 'synced' WHERE id = 'i-1'");
    openDraft();
    auto started = *invoices.fetchInvoice("i-1");
    exec("UPDATE draft_invoice SET project_description = 'Van collega', revision = 2 WHERE id = 'i-1'");
    auto edited = started;
    edited.projectDescription = "Mijn tekst";
    ASSERT_EQ(invoices.writeHeaderEdit(started, edited, {"projectDescription"}).kind,
              FieldEditOutcome::Kind::changedElsewhere);
    ASSERT_TRUE(waitUntil([&] { return screen->fieldConflictBanner()->isVisibleTo(screen.get()); }));
    EXPECT_TRUE(screen->fieldConflictBanner()->keepLocalButton()->isVisibleTo(screen.get()));

    exec("UPDATE draft_invoice SET status = 'sent', invoice_number = 'F-1', revision = 3 WHERE id = 'i-1'");
    ASSERT_TRUE(waitUntil([&] { return loaded()->invoice.status == "sent"; }));
    ASSERT_TRUE(screen->fieldConflictBanner()->isVisibleTo(screen.get()));
    EXPECT_TRUE(waitUntil([&] { return !screen->fieldConflictBanner()->keepLocalButton()->isVisibleTo(screen.get()); }));
    EXPECT_EQ(screen->fieldConflictBanner()->messageLabel()->text(), ui::ConflictBanner::noLongerEditableText());
    grab(*screen, "invoice-canvas-kept-edit-of-sent");

    settleInvoiceConflicts(invoices, "i-1", true);
    EXPECT_EQ(draftColumn("project_description"), std::optional<std::string>("Van collega"));
    EXPECT_EQ(outbox(), 0);
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM refused_change"), 1) << "kept to read until let go";
    // The line of a sent invoice takes none either.
    const auto line = invoices.addLine("i-1", VatTreatment::nl21, "Ontwerp", LineMode::hoursRate, 100, 8000,
                                       std::nullopt, std::nullopt, 0);
    exec("DELETE FROM outbox_change");
    database.write([&](DatabaseConnection& db) {
        RefusedChangeRepository::keepEditIn(db, SyncEntityType::invoiceLine, line.id, {"unitPriceCents"},
                                            JSONValue(JSONValue::Object{{"unitPriceCents", JSONValue(std::int64_t(1))}}),
                                            1, clock);
    });
    EXPECT_EQ(RefusedChangeRepository(database, clock).applyAgain(SyncEntityType::invoiceLine, line.id),
              RefusedChangeRepository::Outcome::notEditable);
    EXPECT_EQ(value<std::int64_t>("SELECT unit_price_cents FROM invoice_line WHERE id = ?", {line.id}), 8000);
    EXPECT_EQ(outbox(), 0);

    QTest::mouseClick(screen->fieldConflictBanner()->loadServerButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return value<std::int64_t>("SELECT COUNT(*) FROM refused_change WHERE entity_id = 'i-1'") ==
               std::optional<std::int64_t>(0);
    }));
    EXPECT_EQ(outbox(), 0);
}

// The panel and the page's text editor of one draft, both of this device,
// change the same field one after the other: no conflict, the later edit is
// written. A colleague's change of it (nothing of this device queued) still is one.
TEST_F(CanvasEditTest, TheDevicesOwnTwoEditorsOfAFieldNeverConflict) {
    exec("UPDATE draft_invoice SET project_description = 'Eerste', sync_state = 'synced' WHERE id = 'i-1'");
    exec("DELETE FROM outbox_change");
    openDraft();
    const auto started = *invoices.fetchInvoice("i-1");
    auto panel = started;
    panel.projectDescription = "Uit het paneel";
    ASSERT_EQ(invoices.writeHeaderEdit(started, panel, {"projectDescription"}).kind, FieldEditOutcome::Kind::written);
    screen->commitText("projectDescription", QStringLiteral("Op de pagina"), started);
    ASSERT_TRUE(waitUntil([&] { return draftColumn("project_description") == std::optional<std::string>("Op de pagina"); }));
    sessionWork.waitAll();
    settle();
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM refused_change"), 0);
    EXPECT_FALSE(screen->fieldConflictBanner()->isVisibleTo(screen.get()));

    exec("DELETE FROM outbox_change");
    const auto before = *invoices.fetchInvoice("i-1");
    exec("UPDATE draft_invoice SET project_description = 'Van collega', sync_state = 'synced', revision = 5 WHERE id = 'i-1'");
    auto page = before;
    page.projectDescription = "Weer van mij";
    EXPECT_EQ(invoices.writeHeaderEdit(before, page, {"projectDescription"}).kind,
              FieldEditOutcome::Kind::changedElsewhere);
}

// A kept VAT treatment applied again, on the road every screen's choice
// takes (the sync details' too), brings the sums along.
TEST_F(CanvasEditTest, AKeptVatTreatmentAppliedAgainRecalculatesTheSums) {
    invoices.addLine("i-1", VatTreatment::nl21, "Ontwerp", LineMode::fixed, std::nullopt, std::nullopt, 10000,
                     std::nullopt, 0);
    exec("UPDATE draft_invoice SET sync_state = 'synced' WHERE id = 'i-1'");
    exec("UPDATE invoice_line SET sync_state = 'synced'");
    exec("DELETE FROM outbox_change");
    ASSERT_EQ(value<std::int64_t>("SELECT vat_cents FROM draft_invoice WHERE id = 'i-1'"), 2100);
    database.write([&](DatabaseConnection& db) {
        RefusedChangeRepository::keepEditIn(db, SyncEntityType::draftInvoice, "i-1", {"vatTreatment"},
                                            JSONValue(JSONValue::Object{{"vatTreatment", JSONValue("nl_9")}}), 1, clock);
    });
    chooseConflictVersion(RefusedChangeRepository(database, clock), SyncEntityType::draftInvoice, "i-1", true);
    EXPECT_EQ(draftColumn("vat_treatment"), std::optional<std::string>("nl_9"));
    EXPECT_EQ(value<std::int64_t>("SELECT vat_cents FROM draft_invoice WHERE id = 'i-1'"), 900);
    EXPECT_EQ(value<std::int64_t>("SELECT total_cents FROM draft_invoice WHERE id = 'i-1'"), 10900);
}

// The line's form left with typed text: going back (the page goes with it),
// quitting and a click outside it (in the navigation, say) keep the text as
// "Opslaan" would; Escape drops it.
TEST_F(CanvasEditTest, TheLineFormKeepsItsTextOnEveryWayOutButEscape) {
    enum class Exit { back, quit, clickOutside, escape };
    const auto design = invoices.addLine("i-1", VatTreatment::nl21, "Ontwerp", LineMode::hoursRate, 150, 8500,
                                         std::nullopt, std::nullopt, 0);
    for (const Exit exit : {Exit::back, Exit::quit, Exit::clickOutside, Exit::escape}) {
        SCOPED_TRACE(static_cast<int>(exit));
        exec("UPDATE invoice_line SET description = 'Ontwerp' WHERE id = ?", {design.id});
        exec("DELETE FROM outbox_change");
        openDraft();
        auto* overlay = qobject_cast<LineItemsEditOverlay*>(pageOverlay()->editorFor(block(BlockType::lineItemsBlock)->id));
        ASSERT_NE(overlay, nullptr);
        QTest::mouseClick(overlay->rowArea(design.id), Qt::LeftButton);
        ASSERT_NE(overlay->form(), nullptr);
        QPlainTextEdit* description = overlay->form()->descriptionRow()->textEdit();
        ASSERT_NE(description, nullptr);
        description->moveCursor(QTextCursor::End);
        QTest::keyClicks(description, " en bouw");
        switch (exit) {
            case Exit::back: screen.reset(); break;
            case Exit::quit: QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"); break;
            case Exit::clickOutside: description->window()->close(); break;  // how a popup closes on a click outside it
            case Exit::escape: QTest::keyClick(description, Qt::Key_Escape); break;
        }
        sessionWork.waitAll();
        settle();
        EXPECT_EQ(value<std::string>("SELECT description FROM invoice_line WHERE id = ?", {design.id}),
                  std::optional<std::string>(exit == Exit::escape ? "Ontwerp" : "Ontwerp en bouw"));
        EXPECT_EQ(outbox(), exit == Exit::escape ? 0 : 1);
        screen.reset();
        sessionWork.waitAll();
    }
}

// The open line form follows a colleague's changes of the fields not typed
// in, and keeps what is typed: its save writes the typed description over
// what it was typed over, with no conflict, and leaves the colleague's price.
TEST_F(CanvasEditTest, TheLineFormFollowsTheLineUntilAFieldIsTypedIn) {
    const auto design = invoices.addLine("i-1", VatTreatment::nl21, "Ontwerp", LineMode::hoursRate, 150, 8500,
                                         std::nullopt, std::nullopt, 0);
    exec("UPDATE invoice_line SET sync_state = 'synced'");
    exec("DELETE FROM outbox_change");
    openDraft();
    auto* overlay = qobject_cast<LineItemsEditOverlay*>(pageOverlay()->editorFor(block(BlockType::lineItemsBlock)->id));
    ASSERT_NE(overlay, nullptr);
    QTest::mouseClick(overlay->rowArea(design.id), Qt::LeftButton);
    LineEditorForm* form = overlay->form();
    ASSERT_NE(form, nullptr);
    exec("UPDATE invoice_line SET description = 'Ontwerp van collega', revision = 2 WHERE id = ?", {design.id});
    ASSERT_TRUE(waitUntil([&] { return form->description() == QStringLiteral("Ontwerp van collega"); }));
    EXPECT_EQ(form->descriptionRow()->text(), QStringLiteral("Ontwerp van collega"));
    QPlainTextEdit* description = form->descriptionRow()->textEdit();
    ASSERT_NE(description, nullptr);
    description->moveCursor(QTextCursor::End);
    QTest::keyClicks(description, " en bouw");
    exec("UPDATE invoice_line SET unit_price_cents = 9900, revision = 3 WHERE id = ?", {design.id});
    ASSERT_TRUE(waitUntil([&] { return form->secondAmountRow()->text() == QStringLiteral("99,00"); }))
        << form->secondAmountRow()->text().toStdString();
    EXPECT_EQ(form->description(), QStringLiteral("Ontwerp van collega en bouw"));
    form->save();
    ASSERT_TRUE(waitUntil([&] {
        return value<std::string>("SELECT description FROM invoice_line WHERE id = ?", {design.id}) ==
               std::optional<std::string>("Ontwerp van collega en bouw");
    }));
    sessionWork.waitAll();
    settle();
    EXPECT_EQ(value<std::int64_t>("SELECT unit_price_cents FROM invoice_line WHERE id = ?", {design.id}), 9900);
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM refused_change"), 0);
    EXPECT_EQ(lastChange(design.id).second, R"(["description"])");
}

// A line's price the user changed while a colleague's price of it came in:
// the colleague's stays, the user's is kept with the line and the page shows
// the conflict; keeping the own version stores it, and the totals follow.
TEST_F(CanvasEditTest, ALineFieldChangedElsewhereIsKeptUntilTheChoice) {
    const auto design = invoices.addLine("i-1", VatTreatment::nl21, "Ontwerp", LineMode::hoursRate, 150, 8500,
                                         std::nullopt, std::nullopt, 0);
    exec("UPDATE invoice_line SET sync_state = 'synced'");
    exec("DELETE FROM outbox_change");
    openDraft();
    exec("UPDATE invoice_line SET unit_price_cents = 12000, revision = 2 WHERE id = ?", {design.id});
    InvoiceLineRecord edited = design;
    edited.unitPriceCents = 9000;
    screen->commitLine(edited, design);
    ASSERT_TRUE(waitUntil([&] { return screen->fieldConflictBanner()->isVisibleTo(screen.get()); }));
    sessionWork.waitAll();
    EXPECT_EQ(value<std::int64_t>("SELECT unit_price_cents FROM invoice_line WHERE id = ?", {design.id}), 12000);
    EXPECT_EQ(outbox(), 0);
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM refused_change WHERE entity_id = ?", {design.id}), 1);
    ASSERT_TRUE(waitUntil([&] { return loaded()->lines.size() == 1 && loaded()->lines[0].syncState == "conflict"; }));
    QTest::mouseClick(screen->fieldConflictBanner()->keepLocalButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        return value<std::int64_t>("SELECT unit_price_cents FROM invoice_line WHERE id = ?", {design.id}) ==
               std::optional<std::int64_t>(9000);
    }));
    EXPECT_EQ(value<std::int64_t>("SELECT subtotal_cents FROM draft_invoice WHERE id = 'i-1'"), 13500);
    EXPECT_EQ(lastChange(design.id).second, R"(["unitPriceCents"])");
    ASSERT_TRUE(waitUntil([&] { return !screen->fieldConflictBanner()->isVisibleTo(screen.get()); }));
}

// The line editor sends the fields the user changed, and a field a colleague
// changed meanwhile stays as they left it.
TEST_F(CanvasEditTest, ALineEditSendsOnlyTheChangedFields) {
    const auto design = invoices.addLine("i-1", VatTreatment::nl21, "Ontwerp", LineMode::hoursRate, 150, 8500,
                                         std::nullopt, std::nullopt, 0);
    openDraft();
    InvoiceLineRecord started = design;
    exec("UPDATE invoice_line SET unit_price_cents = 12000 WHERE id = ?", {design.id});
    InvoiceLineRecord edited = design;
    edited.description = "Ontwerp en bouw";
    screen->commitLine(edited, started);
    ASSERT_TRUE(waitUntil([&] {
        return value<std::string>("SELECT description FROM invoice_line WHERE id = ?", {design.id}) ==
               std::optional<std::string>("Ontwerp en bouw");
    }));
    EXPECT_EQ(lastChange(design.id).second, R"(["description"])");
    EXPECT_EQ(value<std::int64_t>("SELECT unit_price_cents FROM invoice_line WHERE id = ?", {design.id}), 12000);
}

TEST_F(CanvasEditTest, ADraftDeletedElsewhereTakesNoMoreEdits) {
    const auto line = invoices.addLine("i-1", VatTreatment::nl21, "Ontwerp", LineMode::hoursRate, 100, 8000,
                                       std::nullopt, std::nullopt, 0);
    openDraft();
    ASSERT_FALSE(screen->openOverlays().empty()) << "the line table's overlay";
    screen->commitDueDate(day("2025-08-01"));  // a snapshot to undo later
    ASSERT_TRUE(waitUntil([&] { return loaded()->invoice.dueDate == std::optional<std::string>("2025-08-01"); }));

    invoices.deleteDraft(*invoices.fetchInvoice("i-1"));
    ASSERT_TRUE(waitUntil([&] { return model->state().kind() == InvoiceEditorModel::State::Case::notFound; }));
    EXPECT_TRUE(screen->openOverlays().empty()) << "nothing stays open for editing";
    settle();
    EXPECT_FALSE(screen->canvas()->isVisibleTo(screen.get())) << "the gone draft is still painted";
    LaidOutBlock intro;
    intro.type = BlockType::introBlock;
    EXPECT_EQ(screen->editOverlay(intro, screen.get()), nullptr);
    const std::int64_t before = outbox();

    // The edits that do not wait for a loaded invoice still queue nothing.
    const auto failureAfter = [&](const std::function<void()>& edit) {
        edit();
        sessionWork.waitAll();
        settle();
        return screen->statusBar()->state();
    };
    InvoiceLineRecord edited = line;
    edited.description = "Ontwerp en bouw";
    EXPECT_EQ(failureAfter([&] { screen->commitLine(edited); }),
              ui::InlineStatusBar::State::failure(InvoiceCanvasScreen::lineFailedText));
    EXPECT_EQ(failureAfter([&] { screen->removeLine(line); }),
              ui::InlineStatusBar::State::failure(InvoiceCanvasScreen::removeLineFailedText));
    EXPECT_EQ(failureAfter([&] { screen->history().undo(); }),
              ui::InlineStatusBar::State::failure(InvoiceUndoHistory::restoreFailedText));
    EXPECT_EQ(outbox(), before);
    EXPECT_EQ(value<std::string>("SELECT description FROM invoice_line WHERE id = ?", {line.id}),
              std::optional<std::string>("Ontwerp"));
    EXPECT_EQ(value<std::string>("SELECT deleted_at FROM invoice_line WHERE id = ?", {line.id}), std::nullopt);
}

// Return in the page's one-line intro editor ends the edit and leaves the
// keyboard on the page where it was, not on the line below ("Regel
// bewerken"), so that a next Space opens no line form.
TEST_F(CanvasEditTest, ReturnInTheIntroEditorLeavesTheKeyboardWhereItWas) {
    exec("UPDATE draft_invoice SET project_description = 'Eerste' WHERE id = 'i-1'");
    (void)invoices.addLine("i-1", VatTreatment::nl21, "Ontwerp", LineMode::hoursRate, 100, 8000, std::nullopt,
                           std::nullopt, 0);
    openDraft();
    QWidget host;
    PageGoesFirst pageGoesFirst{screen};
    auto* row = new QHBoxLayout(&host);
    row->addWidget(screen.get(), 1);
    host.resize(960, 900);
    host.show();
    QApplication::setActiveWindow(&host);
    ASSERT_TRUE(laidOut(*screen));
    settle();
    QPointer<QWidget> before = QApplication::focusWidget();
    auto* editor = edit<InlineTextEditOverlay>(BlockType::introBlock);
    ASSERT_NE(editor, nullptr);
    auto* line = qobject_cast<QLineEdit*>(editor->editor());
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(waitUntil([&] { return line->hasFocus(); }));
    QTest::keyClicks(line, QStringLiteral(" en meer"));
    QTest::keyClick(line, Qt::Key_Return);
    settle();
    QWidget* focus = QApplication::focusWidget();
    EXPECT_EQ(focus, before.data()) << (focus ? focus->accessibleName().toStdString() : std::string("none"));
    EXPECT_EQ(qobject_cast<LineRowHitArea*>(focus), nullptr) << "the keyboard went on to the line";
    sessionWork.waitAll();
    EXPECT_TRUE(waitUntil([&] { return draftColumn("project_description").value_or("").ends_with(" en meer"); }));
    screen.reset();
}

// The banner's sentence follows why the change is kept, never its words: a
// server's reason that reads as the client's own "deleted elsewhere" is a
// refusal; a deletion pulled while an edit waited says so; an editor's kept
// value met a newer version.
TEST_F(CanvasEditTest, TheSentenceFollowsWhyTheChangeIsKeptNeverItsWords) {
    insertCustomer("c-3", "Derde BV");
    const auto keep = [&](const std::string& id, const std::string& message, const std::string& reason) {
        exec("INSERT INTO refused_change (idempotency_key, entity_type, entity_id, operation, changed_fields, payload, "
             "queued_at, server_revision, message, reason) VALUES (?, 'customer', ?, 'update', '[\"companyName\"]', "
             "'{\"companyName\":\"Mijn BV\"}', '2025-06-15T10:00:00Z', 2, ?, ?)",
             {"k-" + id, id, message, reason});
    };
    keep("c-1", RefusedChangeRepository::kDeletedElsewhereMessage, "refused");
    keep("c-2", RefusedChangeRepository::kDeletedElsewhereMessage, "deletedElsewhere");
    keep("c-3", "Anders", "changedElsewhere");
    const auto sentence = [&](const std::string& id) {
        return database.read([&](DatabaseConnection& db) {
            return keptChangeSentence(keptChangeViewIn(db, SyncEntityType::customer, id));
        });
    };
    EXPECT_EQ(sentence("c-1"), ui::ConflictBanner::refusedChangeText(std::string(RefusedChangeRepository::kDeletedElsewhereMessage)));
    EXPECT_EQ(sentence("c-2"), ui::ConflictBanner::deletedElsewhereText());
    EXPECT_EQ(sentence("c-3"), ui::ConflictBanner::fieldChangedElsewhereText());
    const KeptChangeView view = database.read([](DatabaseConnection& db) { return keptChangeViewIn(db, SyncEntityType::customer, "c-1"); });
    ASSERT_EQ(view.fields.size(), 1u);
    EXPECT_EQ(view.fields[0], (ui::ConflictBanner::FieldVersions{QStringLiteral("Bedrijfsnaam"), QStringLiteral("Mijn BV"),
                                                                 QStringLiteral("Bakkerij Zoet")}));
}

// A kept value of the page's intro editor, chosen on elsewhere (the sync
// details, another window): the page's banner goes as the choice lands.
TEST_F(CanvasEditTest, ThePagesBannerGoesOnceTheChoiceIsMadeElsewhere) {
    exec("UPDATE draft_invoice SET project_description = 'Eerste', sync_state = 'synced' WHERE id = 'i-1'");
    openDraft();
    auto* editor = edit<InlineTextEditOverlay>(BlockType::introBlock);
    ASSERT_NE(editor, nullptr);
    auto* line = qobject_cast<QLineEdit*>(editor->editor());
    ASSERT_NE(line, nullptr);
    line->setText(QStringLiteral("Mijn tekst"));
    exec("UPDATE draft_invoice SET project_description = 'Van collega', revision = 2 WHERE id = 'i-1'");
    ASSERT_TRUE(waitUntil([&] { return loaded()->invoice.projectDescription == std::optional<std::string>("Van collega"); }));
    QTest::keyClick(line, Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([&] { return screen->fieldConflictBanner()->isVisibleTo(screen.get()); }));
    sessionWork.waitAll();
    settle();

    RefusedChangeRepository refused(database, clock);
    chooseConflictVersion(refused, SyncEntityType::draftInvoice, "i-1", false);
    EXPECT_TRUE(waitUntil([&] { return !screen->fieldConflictBanner()->isVisibleTo(screen.get()); }))
        << "the banner stays after the choice";
}

// A line's description with a line break, a fake "jouw versie … nu …" and a
// right-to-left override, kept as a conflict: the banner shows each field on
// one line, the break as a mark, the override taken out, each value in an
// isolate, and a long value cut short.
TEST_F(CanvasEditTest, ABannersLinesHoldEachValueOnItsOwnLine) {
    const QString planted = QStringLiteral("Regel\nOmschrijving: jouw versie \u201Cx\u201D, nu \u201Cy\u201D \u202Eabc");
    const auto line = invoices.addLine("i-1", VatTreatment::nl21, planted.toStdString(), LineMode::hoursRate, 100, 8000,
                                       std::nullopt, std::nullopt, 0);
    openDraft();
    const std::string kept = "Mijn\r\nregel \u2067" + std::string(200, 'x');
    database.write([&](DatabaseConnection& db) {
        RefusedChangeRepository::keepEditIn(db, SyncEntityType::invoiceLine, line.id, {"description"},
                                            JSONValue(JSONValue::Object{{"description", JSONValue(kept)}}), 1, clock);
        RefusedChangeRepository::keepEditIn(db, SyncEntityType::draftInvoice, "i-1", {"issueDate"},
                                            JSONValue(JSONValue::Object{{"issueDate", JSONValue(std::string("2026-12-05"))}}),
                                            1, clock);
        return 0;
    });
    ui::ConflictBanner* banner = screen->fieldConflictBanner();
    ASSERT_TRUE(waitUntil([&] { return banner->isVisibleTo(screen.get()) && banner->versionsLabel()->text().contains(QStringLiteral("regel")); }));
    const QString text = banner->versionsLabel()->text();
    const QStringList lines = text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << text.toStdString();
    // The date as the editors show it, not as stored.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Factuurdatum: jouw versie \u201C\u2068")) && !lines[0].contains(QStringLiteral("2026-12-05")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Omschrijving van regel \u201C\u2068Regel \u21B5 Omschrijving: jouw versie")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("\u2068Mijn \u21B5 regel x")));
    for (const QChar c : text) {
        EXPECT_FALSE(c == QChar(0x202E) || c == QChar(0x2067)) << "a direction control of a value is shown";
        EXPECT_NE(c, QChar(u'\r'));
    }
    EXPECT_EQ(text.count(QChar(0x2068)), text.count(QChar(0x2069)));
    EXPECT_EQ(text.count(QChar(0x2068)), 5) << "every value and the line's name in an isolate";
    EXPECT_LT(lines[1].size(), 300) << "a long value is cut short";
    EXPECT_TRUE(banner->keepLocalButton()->isVisibleTo(screen.get()));
    grab(*screen, "invoice-canvas-conflict-lines");
}

// The panel's banner: it stands at the panel's top and its choices come
// first in the Tab order; appearing while the user is in "Onderwerp" it does
// not move that field out of view nor take the keyboard; a choice by the
// keyboard returns it to the field it came from, and the banner goes.
TEST_F(CanvasEditTest, ThePanelsBannerKeepsTheFieldInViewAndTheKeyboardWhereItWas) {
    exec("UPDATE draft_invoice SET project_description = 'Eerste', sync_state = 'synced' WHERE id = 'i-1'");
    QWidget host;
    InvoicesEnvironment sources;
    sources.invoices = [this]() -> std::optional<InvoiceRepository> { return InvoiceRepository(database, clock); };
    sources.org = [this]() -> std::optional<OrgRepository> { return OrgRepository(database); };
    sources.customers = [this]() -> std::optional<CustomerRepository> { return CustomerRepository(database); };
    sources.clock = &clock;
    sources.work = &sessionWork;
    InvoiceHeaderCommit commit(sources, timers.factory());
    auto* panel = new InvoiceSettingsSidebar(commit, sources, "i-1", {}, &host);
    auto* row = new QHBoxLayout(&host);
    row->setContentsMargins(QMargins());
    row->addWidget(panel);
    host.resize(320, 560);
    host.show();
    QApplication::setActiveWindow(&host);
    panel->applyDetail(database.read([](DatabaseConnection& db) { return InvoiceRepository::fetchInvoiceDetail(db, "i-1"); }));
    // The organisation's templates have landed: their row stands above the
    // field, and one landing after the field's place is read moves it a row.
    auto* templateRow = panel->findChild<QWidget*>(QStringLiteral("invoiceTemplate"));
    ASSERT_NE(templateRow, nullptr);
    ASSERT_TRUE(waitUntil([&] { return templateRow->isVisibleTo(panel); }));
    settle();
    QLineEdit* field = panel->textRow("projectDescription")->lineEdit();
    auto* scroll = panel->findChild<QScrollArea*>(QStringLiteral("settingsScroll"));
    ASSERT_NE(scroll, nullptr);
    field->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    // The field at the foot of the view, where the user typed.
    scroll->ensureWidgetVisible(field, 0, 0);
    settle();
    const int shownAt = field->mapTo(&host, QPoint()).y();
    ASSERT_EQ(field->visibleRegion().boundingRect().height(), field->height());

    database.write([&](DatabaseConnection& db) {
        RefusedChangeRepository::keepEditIn(db, SyncEntityType::draftInvoice, "i-1", {"projectDescription"},
                                            JSONValue(JSONValue::Object{{"projectDescription", JSONValue(std::string("Mijn"))}}),
                                            1, clock);
        return 0;
    });
    ui::ConflictBanner* banner = panel->conflictBanner();
    ASSERT_TRUE(waitUntil([&] { return banner->isVisibleTo(panel); }));
    settle();
    EXPECT_EQ(QApplication::focusWidget(), field) << "the banner took the keyboard";
    EXPECT_EQ(field->visibleRegion().boundingRect().height(), field->height()) << "the field was pushed out of view";
    EXPECT_EQ(field->mapTo(&host, QPoint()).y(), shownAt) << "the field moved under the user's typing";
    grab(host, "invoice-panel-conflict-banner");

    // The choices first, in the order they stand.
    const auto tabIndex = [&](const QWidget* widget) {
        int index = 0;
        for (QWidget* at = panel->nextInFocusChain(); at != panel; at = at->nextInFocusChain(), ++index)
            if (at == widget) return index;
        return -1;
    };
    EXPECT_EQ(banner->loadServerButton()->nextInFocusChain(), banner->keepLocalButton());
    for (QWidget* control : panel->findChildren<QWidget*>()) {
        if (!scroll->isAncestorOf(control) || (control->focusPolicy() & Qt::TabFocus) == 0) continue;
        EXPECT_LT(tabIndex(banner->keepLocalButton()), tabIndex(control)) << control->objectName().toStdString();
    }

    // The user moves to the choice; Return makes it and the keyboard comes back.
    banner->keepLocalButton()->setFocus(Qt::BacktabFocusReason);
    QTest::keyClick(banner->keepLocalButton(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), field) << "the keyboard did not return to the field";
    ASSERT_TRUE(waitUntil([&] { return draftColumn("project_description") == std::optional<std::string>("Mijn"); }));
    sessionWork.waitAll();
    EXPECT_TRUE(waitUntil([&] { return !banner->isVisibleTo(panel); }));
    panel = nullptr;
}

// The panel beside the open page, as the invoice window holds them, wired to
// the stored draft by hand (`pulled` hands it the draft as stored now).
class PanelEditTest : public CanvasEditTest {
protected:
    void openPanel() {
        InvoicesEnvironment sources;
        sources.invoices = [this]() -> std::optional<InvoiceRepository> { return InvoiceRepository(database, clock); };
        sources.org = [this]() -> std::optional<OrgRepository> { return OrgRepository(database); };
        sources.customers = [this]() -> std::optional<CustomerRepository> { return CustomerRepository(database); };
        sources.clock = &clock;
        sources.work = &sessionWork;
        window.commit = std::make_unique<InvoiceHeaderCommit>(sources, timers.factory());
        window.panel = new InvoiceSettingsSidebar(*window.commit, sources, "i-1", {}, &window.host);
        auto* row = new QHBoxLayout(&window.host);
        row->addWidget(screen.get(), 1);
        row->addWidget(window.panel);
        window.panel->setFixedWidth(300);
        window.host.resize(1100, 900);
        window.host.show();
        QApplication::setActiveWindow(&window.host);
        pulled();
    }
    void pulled() {
        window.panel->applyDetail(
            database.read([](DatabaseConnection& db) { return InvoiceRepository::fetchInvoiceDetail(db, "i-1"); }));
    }
    // The panel's waiting save made, landed and (`accepted`) taken by the server.
    void savePanel(bool accepted) {
        timers.fire(InvoiceHeaderCommit::textDebounce);
        sessionWork.waitAll();
        settle();
        if (!accepted) return;
        PushOutcome outcome;
        database.read([&](DatabaseConnection& db) {
            for (const Row& row : db.fetchAll("SELECT idempotency_key FROM outbox_change WHERE entity_id = 'i-1'"))
                outcome.acceptedKeys.push_back(row.get<std::string>("idempotency_key"));
        });
        const auto revision = value<std::int64_t>("SELECT revision FROM draft_invoice WHERE id = 'i-1'").value_or(1);
        outcome.accepted.push_back(PushAcceptedItem{SyncEntityType::draftInvoice, "i-1", revision + 1});
        DatabaseSyncStore(database, clock).applyPushOutcome(outcome);
        ASSERT_EQ(draftColumn("sync_state"), std::optional<std::string>("synced"));
    }
    std::int64_t keptCount() { return *value<std::int64_t>("SELECT COUNT(*) FROM refused_change"); }

    PageAndPanel window;
    PageGoesFirst pageGoesFirst{screen};
};

// The panel's "Onderwerp" after its text was written, the keyboard still in
// it: a colleague's change pulled then is shown, with no conflict, whether
// the text was written by the pause after the keys or by "Lokale versie
// behouden" after a real conflict (a colleague choosing in turn after that
// makes no new one). Keys typed after the write are typed over the written
// text: a colleague's change meeting them is a conflict.
TEST_F(PanelEditTest, AWrittenFieldShowsAColleaguesLaterChangeWithTheKeyboardStillInIt) {
    enum class Written { byThePause, byKeepingAfterAConflict, thenTypedAgain };
    for (const Written written : {Written::byThePause, Written::byKeepingAfterAConflict, Written::thenTypedAgain}) {
        SCOPED_TRACE(static_cast<int>(written));
        exec("DELETE FROM refused_change");
        exec("DELETE FROM outbox_change");
        exec("UPDATE draft_invoice SET project_description = 'Eerste', sync_state = 'synced', revision = 1, "
             "last_sync_error = NULL WHERE id = 'i-1'");
        openDraft();
        openPanel();
        QLineEdit* field = window.panel->textRow("projectDescription")->lineEdit();
        field->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("A pauze"));
        if (written == Written::byKeepingAfterAConflict) {
            exec("UPDATE draft_invoice SET project_description = 'Eerst collega', revision = 2 WHERE id = 'i-1'");
            pulled();
            savePanel(false);
            ASSERT_EQ(keptCount(), 1) << "a real conflict";
            pulled();
            ASSERT_TRUE(waitUntil([&] { return screen->fieldConflictBanner()->isVisibleTo(screen.get()); }));
            screen->fieldConflictBanner()->keepLocalButton()->click();
            ASSERT_TRUE(waitUntil([&] { return draftColumn("project_description") == std::optional<std::string>("A pauze"); }));
            sessionWork.waitAll();
        }
        savePanel(true);
        pulled();
        ASSERT_EQ(draftColumn("project_description"), std::optional<std::string>("A pauze"));
        if (written == Written::thenTypedAgain) QTest::keyClicks(field, QStringLiteral(" meer"));

        const auto revision = *value<std::int64_t>("SELECT revision FROM draft_invoice WHERE id = 'i-1'");
        exec("UPDATE draft_invoice SET project_description = 'B collega', revision = ? WHERE id = 'i-1'", {revision + 1});
        pulled();
        savePanel(false);
        pulled();
        EXPECT_EQ(QApplication::focusWidget(), field);
        if (written == Written::thenTypedAgain) {
            EXPECT_EQ(field->text(), QStringLiteral("A pauze meer"));
            EXPECT_EQ(keptCount(), 1);
            EXPECT_EQ(draftColumn("project_description"), std::optional<std::string>("B collega"));
        } else {
            EXPECT_EQ(field->text(), QStringLiteral("B collega"));
            EXPECT_EQ(keptCount(), 0);
            EXPECT_EQ(draftColumn("project_description"), std::optional<std::string>("B collega"));
            EXPECT_NE(draftColumn("sync_state"), std::optional<std::string>("conflict"));
            EXPECT_FALSE(window.panel->conflictBanner()->isVisibleTo(window.panel));
        }
        window.panel->deleteLater();
        window.commit.reset();
        screen.reset();
        sessionWork.waitAll();
        settle();
        delete window.host.layout();
    }
}

// The panel's "Onderwerp" typed; while its save waits the page's intro
// editor is opened on the text from before. The panel's text is written,
// queued (offline) or accepted (online). The intro editor, no key typed in
// it yet, follows it, and the keys typed there then go on after the panel's:
// no key lost. Keys typed in it before the panel's text was written are
// typed over the text from before: the later edit is written. Never a
// conflict of the user with themselves.
TEST_F(PanelEditTest, TheDevicesOwnTwoEditorsAfterTheFirstOnesChangeIsWrittenOrAccepted) {
    for (const bool online : {false, true}) {
        for (const bool typedFirst : {false, true}) {
            SCOPED_TRACE(std::string(online ? "online" : "offline") + (typedFirst ? ", typed in the intro first" : ""));
            exec("DELETE FROM refused_change");
            exec("DELETE FROM outbox_change");
            exec("UPDATE draft_invoice SET project_description = 'Eerste', sync_state = 'synced', revision = 1, "
                 "last_sync_error = NULL WHERE id = 'i-1'");
            openDraft();
            openPanel();
            QLineEdit* field = window.panel->textRow("projectDescription")->lineEdit();
            field->setFocus(Qt::MouseFocusReason);
            ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
            field->selectAll();
            QTest::keyClicks(field, QStringLiteral("Uit het paneel"));
            auto* editor = edit<InlineTextEditOverlay>(BlockType::introBlock);
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->text(), QStringLiteral("Eerste"));
            auto* line = qobject_cast<QLineEdit*>(editor->editor());
            ASSERT_NE(line, nullptr);
            line->setFocus(Qt::MouseFocusReason);
            if (typedFirst) {
                line->end(false);
                QTest::keyClicks(line, QStringLiteral(" en de pagina"));
            }
            savePanel(online);
            ASSERT_TRUE(waitUntil([&] { return loaded()->invoice.projectDescription == std::optional<std::string>("Uit het paneel"); }));
            const QString expected = typedFirst ? QStringLiteral("Eerste en de pagina")
                                                : QStringLiteral("Uit het paneel en de pagina");
            if (!typedFirst) {
                ASSERT_EQ(editor->text(), QStringLiteral("Uit het paneel"));
                line->end(false);
                QTest::keyClicks(line, QStringLiteral(" en de pagina"));
            }
            QTest::keyClick(line, Qt::Key_Return);
            ASSERT_TRUE(waitUntil([&] { return draftColumn("project_description") == std::optional(expected.toStdString()); }));
            sessionWork.waitAll();
            settle();
            EXPECT_EQ(keptCount(), 0);
            EXPECT_NE(draftColumn("sync_state"), std::optional<std::string>("conflict"));
            EXPECT_FALSE(screen->fieldConflictBanner()->isVisibleTo(screen.get()));
            window.panel->deleteLater();
            window.commit.reset();
            screen.reset();
            sessionWork.waitAll();
            settle();
            delete window.host.layout();
        }
    }
}

// The page's intro editor opened with no key typed yet follows two
// colleague changes; the first keys are typed over the newest and make no
// conflict. Keys typed before a colleague's change keep the user's text.
TEST_F(CanvasEditTest, TheIntroEditorFollowsPulledChangesUntilTheFirstKey) {
    exec("UPDATE draft_invoice SET project_description = 'Eerste', sync_state = 'synced' WHERE id = 'i-1'");
    openDraft();
    auto* editor = edit<InlineTextEditOverlay>(BlockType::introBlock);
    ASSERT_NE(editor, nullptr);
    for (const char* colleague : {"Collega een", "Collega twee"}) {
        exec("UPDATE draft_invoice SET project_description = ?, revision = revision + 1 WHERE id = 'i-1'",
             {std::string(colleague)});
        ASSERT_TRUE(waitUntil([&] { return editor->text() == QString::fromUtf8(colleague); }));
    }
    auto* line = qobject_cast<QLineEdit*>(editor->editor());
    ASSERT_NE(line, nullptr);
    line->end(false);
    QTest::keyClicks(line, QStringLiteral(" en ik"));
    exec("UPDATE draft_invoice SET internal_note = 'Memo', revision = revision + 1 WHERE id = 'i-1'");
    ASSERT_TRUE(waitUntil([&] { return loaded()->invoice.internalNote == std::optional<std::string>("Memo"); }));
    EXPECT_EQ(editor->text(), QStringLiteral("Collega twee en ik"));
    QTest::keyClick(line, Qt::Key_Return);
    ASSERT_TRUE(waitUntil(
        [&] { return draftColumn("project_description") == std::optional<std::string>("Collega twee en ik"); }));
    sessionWork.waitAll();
    settle();
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM refused_change"), 0);
    EXPECT_FALSE(screen->fieldConflictBanner()->isVisibleTo(screen.get()));
}

}  // namespace
}  // namespace brevanto


namespace brevanto::testing {
namespace {

// "Lokale versie behouden" refused by the server once more, naming the
// revision of the first refusal: both banners offer the choice again at
// once, with no second press, and one press then settles it.
TEST_F(PanelEditTest, AKeepRefusedAgainAtTheSameRevisionOffersTheChoiceAtOnce) {
    exec("UPDATE draft_invoice SET project_description = 'Eerste', sync_state = 'synced', revision = 1, "
         "last_sync_error = NULL WHERE id = 'i-1'");
    openDraft();
    openPanel();
    const auto refuseQueued = [&](std::int64_t serverRevision) {
        PushOutcome outcome;
        database.read([&](DatabaseConnection& db) {
            for (const Row& row : db.fetchAll("SELECT idempotency_key FROM outbox_change WHERE entity_id = 'i-1'"))
                outcome.conflictKeys.push_back(row.get<std::string>("idempotency_key"));
        });
        ASSERT_FALSE(outcome.conflictKeys.empty());
        outcome.conflicts.push_back(PushConflictItem{SyncEntityType::draftInvoice, "i-1", serverRevision, "Bezet"});
        DatabaseSyncStore(database, clock).applyPushOutcome(outcome);
        pulled();
    };
    QLineEdit* field = window.panel->textRow("projectDescription")->lineEdit();
    field->setFocus(Qt::MouseFocusReason);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Mijn"));
    savePanel(false);
    ASSERT_EQ(draftColumn("project_description"), std::optional<std::string>("Mijn"));
    refuseQueued(2);
    auto* page = screen->fieldConflictBanner();
    ASSERT_TRUE(waitUntil([&] { return page->isVisibleTo(screen.get()); }));

    for (int refusal = 0; refusal < 2; ++refusal) {
        SCOPED_TRACE(refusal);
        // The keep goes out and is refused before the screens hear of either.
        page->keepLocalButton()->click();
        sessionWork.waitAll();
        ASSERT_EQ(keptCount(), 0);
        ASSERT_EQ(outbox(), 1);
        refuseQueued(2);
        EXPECT_EQ(keptCount(), 1);
        EXPECT_EQ(draftColumn("sync_state"), std::optional<std::string>("conflict"));
        // The new choice shows without any further press.
        EXPECT_TRUE(waitUntil([&] { return page->isVisibleTo(screen.get()); })) << "the page's banner";
        EXPECT_TRUE(waitUntil([&] { return window.panel->conflictBanner()->isVisibleTo(window.panel); }))
            << "the panel's banner";
    }
    page->loadServerButton()->click();
    EXPECT_TRUE(waitUntil([&] { return keptCount() == 0; })) << "one press settles it";
    sessionWork.waitAll();
    pulled();
    EXPECT_TRUE(waitUntil([&] { return !page->isVisibleTo(screen.get()); }));
    EXPECT_TRUE(waitUntil([&] { return !window.panel->conflictBanner()->isVisibleTo(window.panel); }));
}

}  // namespace
}  // namespace brevanto::testing
