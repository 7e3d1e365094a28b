// Undo and redo by snapshots, written back into a real database file.
#include <QSignalSpy>
#include <QAction>
#include <QTest>
#include <QWidget>

#include "InvoicesFixture.hpp"
#include "Screens/Invoices/InvoiceEditorModel.hpp"
#include "Screens/Invoices/InvoiceUndoHistory.hpp"
#include "support/ManualTimers.hpp"
#include "support/JoinedWork.hpp"

namespace brevanto {
namespace {

using testing::InvoicesDatabaseTest;
using testing::waitUntil;

class UndoHistoryTest : public InvoicesDatabaseTest {
protected:
    void SetUp() override {
        InvoicesDatabaseTest::SetUp();
        insertCustomer("c-1", "Bakkerij Zoet");
        insertCustomer("c-2", "Studio Noord");
        insertInvoice({"i-1", "draft", "2025-06-10", "2025-07-10", 0, "c-1"});
        first = invoices.addLine("i-1", VatTreatment::nl21, "Ontwerp", LineMode::hoursRate, 1000, 9500, std::nullopt,
                                 std::nullopt, 0);
        second = invoices.addLine("i-1", VatTreatment::nl21, "Drukwerk", LineMode::fixed, std::nullopt, std::nullopt,
                                  12000, VatTreatment::nl9, 1);
        InvoiceEditorModel::Sources modelSources;
        modelSources.invoices = [this]() -> std::optional<InvoiceRepository> { return invoices; };
        model = std::make_unique<InvoiceEditorModel>("i-1", modelSources, InvoiceEditorTimings{}, timers.factory());
        model->start();
        ASSERT_TRUE(waitUntil([&] { return lineCount() == 2; }));
        InvoiceUndoHistory::Sources sources;
        sources.invoices = [this]() -> std::optional<InvoiceRepository> { return invoices; };
        sources.syncNow = [this] { ++syncs; };
        sources.work = &sessionWork;
        history = std::make_unique<InvoiceUndoHistory>(sources, *model);
    }
    std::size_t lineCount() const { return model->state().record() ? model->state().record()->lines.size() : 99; }
    const DraftInvoiceRecord& loaded() const { return model->state().record()->invoice; }
    bool restored() {
        return waitUntil([&] { return !history->isRestoring(); });
    }

    InvoiceRepository invoices{database, clock};
    test::ManualTimers timers;
    std::unique_ptr<InvoiceEditorModel> model;
    std::unique_ptr<InvoiceUndoHistory> history;
    InvoiceLineRecord first;
    InvoiceLineRecord second;
    int syncs = 0;
    test::JoinedWork sessionWork;  // the session's group; its restores end before the rest goes
};

TEST_F(UndoHistoryTest, KeepsFiftySnapshotsAndEmptiesRedoOnAnEdit) {
    QWidget host;
    const auto actions = history->installActions(&host);
    EXPECT_EQ(actions.undo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(actions.redo->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    EXPECT_EQ(actions.undo->shortcutContext(), Qt::WidgetWithChildrenShortcut);
    EXPECT_FALSE(actions.undo->isEnabled());
    EXPECT_FALSE(actions.redo->isEnabled());
    InvoiceDetail detail = *model->state().record();
    for (int i = 1; i <= 51; ++i) {
        detail.invoice.referenceNumber = "R-" + std::to_string(i);
        model->setState(InvoiceEditorModel::State::found(detail));
        history->recordSnapshot();
    }
    ASSERT_EQ(history->undoCount(), 50u);
    EXPECT_EQ(history->undoStack().front().invoice.referenceNumber, "R-2") << "the oldest went";
    EXPECT_TRUE(actions.undo->isEnabled());
    EXPECT_FALSE(actions.redo->isEnabled());
    EXPECT_TRUE(history->canUndo());
    EXPECT_FALSE(history->canRedo());

    history->undo();
    EXPECT_TRUE(history->isRestoring());
    EXPECT_FALSE(history->canUndo()) << "nothing while a restore runs";
    history->undo();  // ignored while restoring
    ASSERT_TRUE(restored());
    EXPECT_EQ(history->undoCount(), 49u);
    EXPECT_EQ(history->redoCount(), 1u);
    EXPECT_TRUE(history->canRedo());
    EXPECT_TRUE(actions.redo->isEnabled());
    history->recordSnapshot();
    EXPECT_EQ(history->redoCount(), 0u);
    EXPECT_FALSE(history->canRedo());
}

TEST_F(UndoHistoryTest, UndoReAddsADeletedLineAndRedoDeletesItAgain) {
    history->recordSnapshot();
    invoices.deleteLine(second);
    ASSERT_TRUE(waitUntil([&] { return lineCount() == 1; }));

    history->undo();
    ASSERT_TRUE(restored());
    ASSERT_TRUE(waitUntil([&] { return lineCount() == 2; }));
    const auto& lines = model->state().record()->lines;
    const auto readded = std::find_if(lines.begin(), lines.end(),
                                      [](const InvoiceLineRecord& l) { return l.description == "Drukwerk"; });
    ASSERT_NE(readded, lines.end());
    EXPECT_NE(readded->id, second.id) << "a new identifier";
    EXPECT_EQ(readded->lineMode, "fixed");
    EXPECT_EQ(readded->amountCents, 12000);
    EXPECT_EQ(readded->vatTreatmentOverride, std::optional<std::string>("nl_9"));
    EXPECT_EQ(readded->sortOrder, 1);
    EXPECT_EQ(syncs, 1);

    history->redo();
    ASSERT_TRUE(restored());
    ASSERT_TRUE(waitUntil([&] { return lineCount() == 1; }));
    EXPECT_EQ(model->state().record()->lines[0].id, first.id);
}

TEST_F(UndoHistoryTest, UndoWritesBackEveryHeaderFieldAndKeepsTheLinesRevision) {
    history->recordSnapshot();
    DraftInvoiceRecord changed = loaded();
    changed.customerId = "c-2";
    changed.referenceNumber = "PO-7";
    invoices.updateDraftHeader(changed, {"customerId", "referenceNumber"});
    InvoiceLineRecord line = first;
    line.description = "Ontwerp en bouw";
    invoices.updateLine(line, VatTreatment::nl21, {"description"});
    ASSERT_TRUE(waitUntil([&] { return loaded().customerId == std::optional<std::string>("c-2"); }));
    const auto revisionBefore = value<std::int64_t>("SELECT revision FROM invoice_line WHERE id = ?", {first.id});

    history->undo();
    ASSERT_TRUE(restored());
    ASSERT_TRUE(waitUntil([&] { return loaded().customerId == std::optional<std::string>("c-1"); }));
    EXPECT_EQ(loaded().referenceNumber, std::nullopt);
    // The header and the line are separate writes: the line may come back with a later delivery.
    EXPECT_TRUE(waitUntil([&] { return model->state().record()->lines[0].description == "Ontwerp"; }));
    EXPECT_GE(value<std::int64_t>("SELECT revision FROM invoice_line WHERE id = ?", {first.id}), revisionBefore)
        << "the restored line builds on its current revision";
    const auto payload = value<std::string>(
        "SELECT payload FROM outbox_change WHERE entity_id = 'i-1' ORDER BY rowid DESC LIMIT 1");
    ASSERT_TRUE(payload);
    for (const char* field : {"customerId", "issueDate", "dueDate", "vatTreatment"})
        EXPECT_NE(payload->find(field), std::string::npos) << field;
}

TEST_F(UndoHistoryTest, AGoneDraftShowsTheFailureAndWritesNothing) {
    history->recordSnapshot();
    invoices.deleteLine(second);
    ASSERT_TRUE(waitUntil([&] { return lineCount() == 1; }));
    const InvoiceDetail snapshot = history->undoStack().back();
    exec("UPDATE draft_invoice SET deleted_at = '2025-06-15T09:00:00.000Z' WHERE id = 'i-1'");
    const auto outbox = [&] { return *value<std::int64_t>("SELECT COUNT(*) FROM outbox_change"); };
    const std::int64_t before = outbox();

    // A deleted draft gets no lines back: they would queue changes after its delete.
    const bool complete = InvoiceUndoHistory::restore(invoices, snapshot, {first}, {});
    EXPECT_FALSE(complete);
    EXPECT_EQ(*value<std::int64_t>("SELECT COUNT(*) FROM invoice_line WHERE invoice_id = 'i-1' AND deleted_at IS NULL "
                                   "AND description = 'Drukwerk'"),
              0);
    EXPECT_EQ(outbox(), before);

    QSignalSpy failures(history.get(), &InvoiceUndoHistory::restoreFailed);
    history->undo();
    ASSERT_TRUE(restored());
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures[0][0].toString(),
              QStringLiteral("Ongedaan maken is niet volledig gelukt \u2014 niet alle wijzigingen zijn hersteld. "
                             "Probeer het opnieuw."));
}

}  // namespace
}  // namespace brevanto
