// Undo and redo by snapshots, written back into a real database file.
#include <QSignalSpy>
#include <QAction>
#include <QTest>
#include <QWidget>

#include <nlohmann/json.hpp>

#include "InvoicesFixture.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Screens/Invoices/InvoiceEditorModel.hpp"
#include "Screens/Invoices/InvoiceUndoHistory.hpp"
#include "support/ManualTimers.hpp"
#include "support/JoinedWork.hpp"

namespace brevanto {
namespace {

using testing::InvoicesDatabaseTest;
using testing::waitUntil;

// Joins a draft of two lines, the editor model that follows it in the database, and the undo
// history on top of that model. Tests edit through the repository, wait until the model shows the
// edit, and then undo. pushAccepted() and the pull helpers play the server's part directly on the
// store, without a network.
class UndoHistoryTest : public InvoicesDatabaseTest {
protected:
    void SetUp() override {
        InvoicesDatabaseTest::SetUp();
        insertCustomer("c-1", "Bakkerij Zoet");
        insertCustomer("c-2", "Studio Noord");
        insertInvoice({"i-1", "draft", "2025-06-10", "2025-07-10", 0, "c-1"});
        // Ten hours (1000 hundredths) at 95.00 euros, without a fixed amount. The second line is
        // the reverse: 120.00 euros fixed, no quantity or price, and its own VAT rate, so a
        // restore has different fields to bring back for each.
        first = invoices.addLine("i-1", VatTreatment::nl21, "Ontwerp", LineMode::hoursRate, 1000, 9500, std::nullopt,
                                 std::nullopt, 0);
        second = invoices.addLine("i-1", VatTreatment::nl21, "Drukwerk", LineMode::fixed, std::nullopt, std::nullopt,
                                  12000, VatTreatment::nl9, 1);
        // The model gets its own sources without a sync callback. The syncs counter therefore
        // counts what the history asks for, not what the editor does.
        InvoicesEnvironment modelSources;
        modelSources.invoices = [this]() -> std::optional<InvoiceRepository> { return invoices; };
        model = std::make_unique<InvoiceEditorModel>("i-1", modelSources, InvoiceEditorTimings{}, timers.factory());
        model->start();
        // The history is built once the model has its record with both lines, so a first snapshot
        // has something to copy.
        ASSERT_TRUE(waitUntil([&] { return lineCount() == 2; }));
        InvoicesEnvironment sources;
        sources.invoices = [this]() -> std::optional<InvoiceRepository> { return invoices; };
        sources.syncNow = [this] { ++syncs; };
        sources.work = &sessionWork;
        history = std::make_unique<InvoiceUndoHistory>(sources, *model);
    }
    // The server took every waiting change: the rows are "synced" at a new revision.
    void pushAccepted() {
        std::vector<std::string> keys;
        // Read once and used twice: the keys empty the outbox, then the same list marks the rows.
        // Reading again after the removal would find nothing to mark. Every change gets the next
        // server revision.
        const auto changes = store.pendingChanges(1000);
        for (const auto& change : changes) keys.push_back(change.idempotencyKey);
        store.removeOutboxChange(keys);
        for (const auto& change : changes) store.markAccepted(change.entityType, change.entityId, ++serverRevision);
    }
    // A colleague's change, as a pull brings it: the whole row as the server has it.
    void pullLine(const std::string& id, const nlohmann::json& changed) {
        // The row must exist, as the result is dereferenced unchecked. Fields that a test does not
        // name keep their present local values, so the pull differs from the row just where the
        // test wants it to.
        const auto line = *database.read([&](DatabaseConnection& c) {
            return c.fetchRecord<InvoiceLineRecord>("SELECT * FROM invoice_line WHERE id = ?", {id});
        });
        nlohmann::json row{{"id", line.id},
                           {"invoiceId", line.invoiceId},
                           {"sortOrder", line.sortOrder},
                           {"description", line.description},
                           {"lineMode", line.lineMode},
                           {"quantityHundredths", line.quantityHundredths ? nlohmann::json(*line.quantityHundredths) : nullptr},
                           {"unitPriceCents", line.unitPriceCents ? nlohmann::json(*line.unitPriceCents) : nullptr},
                           {"amountCents", line.amountCents ? nlohmann::json(*line.amountCents) : nullptr},
                           {"createdAt", line.createdAt},
                           {"updatedAt", "2025-06-20T10:00:00.000Z"}};
        // Overwrites the copied values by key: {"amountCents", 17000} changes the amount and
        // leaves the description as read.
        row.update(changed);
        pull(SyncEntityType::invoiceLine, id, row);
    }
    void pullHeader(const nlohmann::json& changed) {
        const auto invoice = *invoices.fetchInvoice("i-1");
        // Customer, due date, reference and free text are not filled in here. Tests that pull a
        // header pass the customer and due date along with their change, so that the row from the
        // server still has them.
        nlohmann::json row{{"id", invoice.id},           {"organizationId", invoice.organizationId},
                           {"status", invoice.status},   {"issueDate", invoice.issueDate},
                           {"vatTreatment", invoice.vatTreatment}, {"createdAt", invoice.createdAt},
                           {"updatedAt", "2025-06-20T10:00:00.000Z"}};
        row.update(changed);
        pull(SyncEntityType::draftInvoice, invoice.id, row);
    }
    void pull(SyncEntityType type, const std::string& id, const nlohmann::json& row) {
        PullChange change;
        change.entityType = type;
        change.entityId = id;
        change.operation = SyncOperation::update;
        // Raised on every pull, so each one is newer than the previous, and the cursor built from
        // it below is new as well.
        change.serverRevision = ++serverRevision;
        change.changedAt = "2025-06-20T10:00:00.000Z";
        change.payload = JSONValue::parse(row.dump());
        store.applyPulledChanges({change}, "cursor-" + std::to_string(serverRevision));
    }
    // The line must be present, since the search result is used unchecked. The reference points
    // into the model's state, so use it at once and do not keep it across a wait.
    const InvoiceLineRecord& shown(const std::string& id) const {
        const auto& lines = model->state().record()->lines;
        return *std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.id == id; });
    }
    std::int64_t outboxCount() { return *value<std::int64_t>("SELECT COUNT(*) FROM outbox_change"); }

    // 99 stands for "nothing loaded yet". It equals none of the counts the tests wait for, so a
    // wait goes on instead of passing early.
    std::size_t lineCount() const { return model->state().record() ? model->state().record()->lines.size() : 99; }
    const DraftInvoiceRecord& loaded() const { return model->state().record()->invoice; }
    bool restored() {
        return waitUntil([&] { return !history->isRestoring(); });
    }

    InvoiceRepository invoices{database, clock};
    // The timers come before the model that is built with their factory, and the history comes
    // after the model it refers to. Destruction runs the other way round, so neither is left
    // pointing at something gone.
    test::ManualTimers timers;
    std::unique_ptr<InvoiceEditorModel> model;
    std::unique_ptr<InvoiceUndoHistory> history;
    InvoiceLineRecord first;
    InvoiceLineRecord second;
    int syncs = 0;
    DatabaseSyncStore store{database, clock};
    std::int64_t serverRevision = 10;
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
    // 51 snapshots against a limit of 50: R-1 to R-51 go in, R-1 drops out, and R-2 is at the
    // front.
    for (int i = 1; i <= 51; ++i) {
        detail.invoice.referenceNumber = "R-" + std::to_string(i);
        // Sets the state directly, without a database write, so that 51 different snapshots cost
        // no edits or waits.
        model->setState(InvoiceEditorModel::State::found(detail));
        history->recordSnapshot();
    }
    ASSERT_EQ(history->undoCount(), 50u);
    EXPECT_EQ(history->undoStack().front().before.invoice.referenceNumber, "R-2") << "the oldest went";
    EXPECT_TRUE(actions.undo->isEnabled());
    EXPECT_FALSE(actions.redo->isEnabled());
    EXPECT_TRUE(history->canUndo());
    EXPECT_FALSE(history->canRedo());

    // The restore is still running when this returns. The second call below must not take another
    // step: 50 becomes 49, not 48, and redo holds one.
    history->undo();
    EXPECT_TRUE(history->isRestoring());
    EXPECT_FALSE(history->canUndo()) << "nothing while a restore runs";
    history->undo();  // ignored while restoring
    ASSERT_TRUE(restored());
    EXPECT_EQ(history->undoCount(), 49u);
    EXPECT_EQ(history->redoCount(), 1u);
    EXPECT_TRUE(history->canRedo());
    EXPECT_TRUE(actions.redo->isEnabled());
    // A snapshot marks a new edit, which makes the undone step unreachable, so redo is emptied.
    history->recordSnapshot();
    EXPECT_EQ(history->redoCount(), 0u);
    EXPECT_FALSE(history->canRedo());
}

TEST_F(UndoHistoryTest, UndoReAddsADeletedLineAndRedoDeletesItAgain) {
    history->recordSnapshot();
    invoices.deleteLine(second);
    // The model has to show the deletion before the undo, because a step's own changes are worked
    // out against the state the editor holds.
    ASSERT_TRUE(waitUntil([&] { return lineCount() == 1; }));

    history->undo();
    ASSERT_TRUE(restored());
    ASSERT_TRUE(waitUntil([&] { return lineCount() == 2; }));
    const auto& lines = model->state().record()->lines;
    const auto readded = std::find_if(lines.begin(), lines.end(),
                                      [](const InvoiceLineRecord& l) { return l.description == "Drukwerk"; });
    ASSERT_NE(readded, lines.end());
    // The deleted row is not revived; a new one takes its values. The redo below therefore has to
    // delete this new id, as the one in the first snapshot is gone already.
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

TEST_F(UndoHistoryTest, UndoWritesBackTheStepsOwnFieldsAndKeepsTheLinesRevision) {
    history->recordSnapshot();
    // A copy, so that the edit leaves the model's record alone. The header and the line are both
    // changed under one snapshot, and a single undo has to restore both.
    DraftInvoiceRecord changed = loaded();
    changed.customerId = "c-2";
    changed.referenceNumber = "PO-7";
    invoices.updateDraftHeader(changed, {"customerId", "referenceNumber"});
    InvoiceLineRecord line = first;
    line.description = "Ontwerp en bouw";
    invoices.updateLine(line, VatTreatment::nl21, {"description"});
    // The line was written last, so once it shows, the header edit before it can be asserted
    // without a wait.
    ASSERT_TRUE(waitUntil([&] { return shown(first.id).description == "Ontwerp en bouw"; }));
    ASSERT_EQ(loaded().customerId, std::optional<std::string>("c-2"));
    const auto revisionBefore = value<std::int64_t>("SELECT revision FROM invoice_line WHERE id = ?", {first.id});

    history->undo();
    ASSERT_TRUE(restored());
    ASSERT_TRUE(waitUntil([&] { return loaded().customerId == std::optional<std::string>("c-1"); }));
    EXPECT_EQ(loaded().referenceNumber, std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return shown(first.id).description == "Ontwerp"; }));
    // A restore is a new edit on top of the row. Putting the whole old record back would take the
    // revision back with it.
    EXPECT_GE(value<std::int64_t>("SELECT revision FROM invoice_line WHERE id = ?", {first.id}), revisionBefore)
        << "the restored line builds on its current revision";
    // Only what the step changed is written back: nothing else of the header is sent.
    const auto fields = value<std::string>(
        "SELECT changed_fields FROM outbox_change WHERE entity_id = 'i-1' ORDER BY rowid DESC LIMIT 1");
    ASSERT_TRUE(fields);
    EXPECT_NE(fields->find("customerId"), std::string::npos) << *fields;
    EXPECT_NE(fields->find("referenceNumber"), std::string::npos) << *fields;
    for (const char* other : {"issueDate", "dueDate", "vatTreatment"})
        EXPECT_EQ(fields->find(other), std::string::npos) << other;
    EXPECT_EQ(syncs, 1);
}

// A colleague's change that a pull brought after the user's edit stays: of
// another line, of another field of the same line and of another header field.
TEST_F(UndoHistoryTest, UndoAndRedoKeepWhatAPullChangedSinceTheEdit) {
    // Clears what the setup queued. The rows become synced, so pulls apply to them, and the outbox
    // count further down starts from zero.
    pushAccepted();
    history->recordSnapshot();
    InvoiceLineRecord priced = first;
    priced.unitPriceCents = 12000;
    invoices.updateLine(priced, VatTreatment::nl21, {"unitPriceCents"});
    ASSERT_TRUE(waitUntil([&] { return shown(first.id).unitPriceCents == 12000; }));
    pushAccepted();  // sent and taken: the rows are synced again, so a pull may change them
    pullLine(second.id, {{"description", "Drukwerk en verzending"}});
    ASSERT_TRUE(waitUntil([&] { return shown(second.id).description == "Drukwerk en verzending"; }));
    // Repeats the price that was pushed, 12000, so the pull changes the description alone. A
    // different price would be a conflict and the undo would be refused.
    pullLine(first.id, {{"description", "Ontwerp (collega)"}, {"unitPriceCents", 12000}});
    ASSERT_TRUE(waitUntil([&] { return shown(first.id).description == "Ontwerp (collega)"; }));
    pullHeader({{"freeText", "Met dank, de collega"}, {"customerId", "c-1"}, {"dueDate", "2025-07-10"}});
    ASSERT_TRUE(waitUntil([&] { return loaded().freeText == std::optional<std::string>("Met dank, de collega"); }));

    history->undo();
    ASSERT_TRUE(restored());
    ASSERT_TRUE(waitUntil([&] { return shown(first.id).unitPriceCents == 9500; }));
    EXPECT_EQ(shown(first.id).description, "Ontwerp (collega)");
    EXPECT_EQ(shown(second.id).description, "Drukwerk en verzending");
    EXPECT_EQ(loaded().freeText, std::optional<std::string>("Met dank, de collega"));
    EXPECT_EQ(value<std::string>("SELECT changed_fields FROM outbox_change ORDER BY rowid DESC LIMIT 1"),
              std::optional<std::string>(R"(["unitPriceCents"])"))
        << "only the price is sent back";
    // The pushes emptied the outbox and pulls add nothing to it, so the single entry is the price
    // going from 12000 back to 9500.
    EXPECT_EQ(outboxCount(), 1);

    history->redo();
    ASSERT_TRUE(restored());
    ASSERT_TRUE(waitUntil([&] { return shown(first.id).unitPriceCents == 12000; }));
    EXPECT_EQ(shown(first.id).description, "Ontwerp (collega)");
    EXPECT_EQ(shown(second.id).description, "Drukwerk en verzending");
    EXPECT_EQ(loaded().freeText, std::optional<std::string>("Met dank, de collega"));
}

// Undo of a field a pull changed since would overwrite the colleague: it is
// refused, and the invoice stays as it is.
TEST_F(UndoHistoryTest, UndoOfAFieldAPullChangedSinceIsRefusedAndWritesNothing) {
    // One conflict in steps that the loop runs in a fixed order: edit, wait, push, pull over it,
    // wait. The functions capture by reference and work on the fixture, which both cases share.
    struct Case {
        const char* name;
        std::function<void()> edit;
        std::function<bool()> editShown;
        std::function<void()> pullOverIt;
        std::function<bool()> pulledValueShown;
    };
    const std::vector<Case> cases{
        {"a line's amount",
         [&] {
             // The amount goes from 12000 to 15000 by the user and to 17000 by the pull. Undo may
             // replace the step's own 15000, but it finds 17000 and has to stop.
             InvoiceLineRecord line = second;
             line.amountCents = 15000;
             invoices.updateLine(line, VatTreatment::nl21, {"amountCents"});
         },
         [&] { return shown(second.id).amountCents == 15000; },
         [&] { pullLine(second.id, {{"amountCents", 17000}}); },
         [&] { return shown(second.id).amountCents == 17000; }},
        {"a header field",
         [&] {
             DraftInvoiceRecord changed = loaded();
             changed.referenceNumber = "PO-1";
             invoices.updateDraftHeader(changed, {"referenceNumber"});
         },
         [&] { return loaded().referenceNumber == std::optional<std::string>("PO-1"); },
         [&] { pullHeader({{"referenceNumber", "PO-2"}, {"customerId", "c-1"}, {"dueDate", "2025-07-10"}}); },
         [&] { return loaded().referenceNumber == std::optional<std::string>("PO-2"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Also clears what an earlier case left behind. The wait below lets the model catch up, so
        // the snapshot starts from the synced row.
        pushAccepted();
        ASSERT_TRUE(waitUntil([&] { return loaded().syncState == "synced"; }));
        history->recordSnapshot();
        c.edit();
        // The editor shows the edit before it is sent (a push follows a write after a moment).
        ASSERT_TRUE(waitUntil(c.editShown));
        pushAccepted();
        c.pullOverIt();
        ASSERT_TRUE(waitUntil(c.pulledValueShown));
        // Measured just before the undo and compared with afterwards, because the cases share one
        // database and one counter. The signal spy is new per case and starts at zero.
        const std::int64_t outbox = outboxCount();
        const int syncsBefore = syncs;
        QSignalSpy failures(history.get(), &InvoiceUndoHistory::restoreFailed);

        history->undo();
        ASSERT_TRUE(restored());
        ASSERT_EQ(failures.count(), 1);
        EXPECT_EQ(failures[0][0].toString(),
                  QStringLiteral("Ongedaan maken kan niet: deze factuur is intussen elders gewijzigd."));
        EXPECT_TRUE(c.pulledValueShown());
        EXPECT_EQ(outboxCount(), outbox) << "nothing written";
        EXPECT_EQ(syncs, syncsBefore);
        EXPECT_EQ(history->redoCount(), 0u) << "a step that cannot be taken back leaves the history";
    }
}

TEST_F(UndoHistoryTest, AGoneDraftShowsTheFailureAndWritesNothing) {
    history->recordSnapshot();
    invoices.deleteLine(second);
    ASSERT_TRUE(waitUntil([&] { return lineCount() == 1; }));
    // A copy of the step, completed below with the current state as its "after" side. That allows
    // the repository to be called directly first, while the history keeps its own step for the
    // undo that follows.
    InvoiceUndoHistory::Step step = history->undoStack().back();
    InvoiceUndoHistory::takeOwnChanges(step.after, step.before, *model->state().record());
    // Marks the draft as deleted behind the repository's back, so no outbox entry is added and the
    // count taken next is a steady base.
    exec("UPDATE draft_invoice SET deleted_at = '2025-06-15T09:00:00.000Z' WHERE id = 'i-1'");
    const auto outbox = [&] { return *value<std::int64_t>("SELECT COUNT(*) FROM outbox_change"); };
    const std::int64_t before = outbox();

    // A deleted draft gets no lines back: they would queue changes after its delete.
    EXPECT_EQ(invoices.applyStep(step.after, step.before).kind, InvoiceRepository::StepOutcome::Kind::gone);
    // The user's deleted line is still in the table with deleted_at set, so the query looks for
    // live rows; a restored "Drukwerk" would make it 1.
    EXPECT_EQ(*value<std::int64_t>("SELECT COUNT(*) FROM invoice_line WHERE invoice_id = 'i-1' AND deleted_at IS NULL "
                                   "AND description = 'Drukwerk'"),
              0);
    EXPECT_EQ(outbox(), before);

    QSignalSpy failures(history.get(), &InvoiceUndoHistory::restoreFailed);
    // The same step, now through the history. A gone draft gives the general failure text, not the
    // one about a change made elsewhere.
    history->undo();
    ASSERT_TRUE(restored());
    ASSERT_EQ(failures.count(), 1);
    EXPECT_EQ(failures[0][0].toString(),
              QStringLiteral("Ongedaan maken is niet volledig gelukt \u2014 niet alle wijzigingen zijn hersteld. "
                             "Probeer het opnieuw."));
}

}  // namespace
}  // namespace brevanto
