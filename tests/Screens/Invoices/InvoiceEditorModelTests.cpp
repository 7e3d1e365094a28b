// The editor's load states on a real database file, with the watchdog fired by hand.
#include <QSignalSpy>
#include <QTest>

#include "InvoicesFixture.hpp"
#include "Persistence/ConflictChoice.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Persistence/RefusedChangeRepository.hpp"
#include "Screens/Invoices/InvoiceEditorModel.hpp"
#include "support/ManualTimers.hpp"

namespace brevanto {
namespace {

using testing::InvoicesDatabaseTest;
using testing::waitUntil;
using Case = InvoiceEditorModel::State::Case;

// Builds models that read the fixture's own database, with their waits on manual timers and a
// counter in place of the real sync. Rows are changed behind a model's back and the tests then
// wait for it to notice.
class InvoiceEditorModelTest : public InvoicesDatabaseTest {
protected:
    std::unique_ptr<InvoiceEditorModel> makeModel(const std::string& id) {
        InvoicesEnvironment sources;
        // Makes a new repository on each call, over the same database and clock that the tests
        // write through, so the model sees their changes. The lambdas hold the fixture, so a model
        // must not outlive it.
        sources.invoices = [this]() -> std::optional<InvoiceRepository> { return InvoiceRepository(database, clock); };
        sources.syncNow = [this] { ++syncs; };
        return std::make_unique<InvoiceEditorModel>(id, sources, InvoiceEditorTimings{}, timers.factory());
    }
    // Changes arrive through the event loop, so a state is waited for and not read at once. It
    // returns true as soon as the state is seen, which does not prove that it stays.
    bool reaches(InvoiceEditorModel& model, Case kind) {
        return waitUntil([&] { return model.state().kind() == kind; });
    }
    test::ManualTimers timers;
    int syncs = 0;
};

TEST_F(InvoiceEditorModelTest, FoundAtOnceAndStillFoundAfterTheWait) {
    insertInvoice({"i-1", "draft", "2025-06-10"});
    auto model = makeModel("i-1");
    // Building the model loads nothing; observing and the sync request begin with start().
    EXPECT_EQ(model->state().kind(), Case::loading);
    model->start();
    EXPECT_EQ(syncs, 1) << "opening an editor asks for one sync";
    ASSERT_TRUE(reaches(*model, Case::found));
    EXPECT_EQ(model->state().record()->invoice.id, "i-1");
    // The result 1 shows that the wait was still armed after the record was found. Its end must
    // leave a found record alone.
    EXPECT_EQ(timers.fire(std::chrono::seconds(10)), 1);
    EXPECT_EQ(model->state().kind(), Case::found);

    // The same detail again notifies nobody; a change does.
    QSignalSpy changes(model.get(), &InvoiceEditorModel::stateChanged);
    model->setState(InvoiceEditorModel::State::found(*model->state().record()));
    EXPECT_EQ(changes.count(), 0);
    exec("UPDATE draft_invoice SET reference_number = 'R-1' WHERE id = 'i-1'");
    ASSERT_TRUE(waitUntil([&] { return model->state().record()->invoice.referenceNumber == "R-1"; }));
    EXPECT_EQ(changes.count(), 1);

    // A row that goes, or is tombstoned, is not found at once.
    exec("UPDATE draft_invoice SET deleted_at = '2025-06-15T09:00:00.000Z' WHERE id = 'i-1'");
    ASSERT_TRUE(reaches(*model, Case::notFound));
    // The model keeps observing after not found, so taking the tombstone away brings the record
    // back without a retry.
    exec("UPDATE draft_invoice SET deleted_at = NULL WHERE id = 'i-1'");
    ASSERT_TRUE(reaches(*model, Case::found));
    exec("DELETE FROM draft_invoice WHERE id = 'i-1'");
    ASSERT_TRUE(reaches(*model, Case::notFound));
}

// "Lokale versie behouden" on a draft a colleague deleted while this
// device's edit waited makes it again under a new id: the page open on it
// shows the new record, with the user's version, and never "niet gevonden".
TEST_F(InvoiceEditorModelTest, APageOnAnInvoiceMadeAgainFollowsItToItsNewId) {
    Invoice draft;
    draft.id = "i-1";
    draft.status = "draft";
    insertInvoice(draft);
    InvoiceRepository invoices(database, clock);
    // Read back from the database so that the edit starts from the stored row; only the field
    // named in the update is passed as changed.
    auto invoice = *invoices.fetchInvoice("i-1");
    invoice.referenceNumber = "Mijn kenmerk";
    invoices.updateDraftHeader(invoice, {"referenceNumber"});
    auto model = makeModel("i-1");
    model->start();
    ASSERT_TRUE(reaches(*model, Case::found));

    // The deletion comes in while the edit above has not been sent, and that clash is what gives
    // the user a choice to make.
    DatabaseSyncStore(database, clock)
        .applyPulledChanges({PullChange{SyncEntityType::draftInvoice, "i-1", SyncOperation::delete_, 2,
                                        "2025-06-11T00:00:00.000Z", JSONValue()}},
                            "c-1");
    // The final true keeps the local version, as the reference number checked below confirms.
    chooseConflictVersion(RefusedChangeRepository(database, clock), SyncEntityType::draftInvoice, "i-1", true);
    // Stops at the first change of either kind. Waiting for the new id alone would skip over a
    // brief "not found", whereas here the next line would catch it.
    ASSERT_TRUE(waitUntil([&] {
        return model->state().kind() != Case::found || model->state().record()->invoice.id != "i-1";
    }));
    ASSERT_EQ(model->state().kind(), Case::found);
    const auto& shown = model->state().record()->invoice;
    EXPECT_EQ(shown.referenceNumber, "Mijn kenmerk");
    EXPECT_FALSE(shown.deletedAt);
    // A link that still names the old id opens the new record too.
    auto linked = makeModel("i-1");
    linked->start();
    ASSERT_TRUE(reaches(*linked, Case::found));
    EXPECT_EQ(linked->state().record()->invoice.id, shown.id);
}

TEST_F(InvoiceEditorModelTest, AMissingInvoiceWaitsBeforeNotFound) {
    // Two models share one set of timers. The row of "late" arrives before the waits end and that
    // of "gone" after, so a single fireAll() shows both outcomes.
    auto late = makeModel("late");
    late->start();
    auto gone = makeModel("gone");
    gone->start();
    settle();
    EXPECT_EQ(late->state().kind(), Case::loading);
    // Brought by the sync within the wait: found, never not found.
    insertInvoice({"late", "draft", "2025-06-10"});
    ASSERT_TRUE(reaches(*late, Case::found));
    timers.fireAll();
    EXPECT_EQ(late->state().kind(), Case::found);
    EXPECT_EQ(gone->state().kind(), Case::notFound);
    // A later arrival still turns it round.
    insertInvoice({"gone", "sent", "2025-06-10"});
    ASSERT_TRUE(reaches(*gone, Case::found));
}

// A row already tombstoned on opening is treated as missing: the model waits the full time first.
// That differs from a record that was shown and then deleted, which is not found at once.
TEST_F(InvoiceEditorModelTest, ATombstonedInvoiceIsNotFound) {
    exec("INSERT INTO draft_invoice (id, organization_id, status, issue_date, vat_treatment, created_at, updated_at, "
         "deleted_at) VALUES ('t', 'org-1', 'draft', '2025-06-01', 'nl_21', 'x', 'x', '2025-06-02T00:00:00.000Z')");
    auto model = makeModel("t");
    model->start();
    settle();
    // Gives the query time to answer, so that "loading" below is the model's decision and not
    // merely a check made too early.
    QTest::qWait(50);
    EXPECT_EQ(model->state().kind(), Case::loading);
    timers.fireAll();
    EXPECT_EQ(model->state().kind(), Case::notFound);
}

TEST_F(InvoiceEditorModelTest, AFailedQueryAndARetry) {
    // With the table renamed the query itself fails, which has to be told apart from a query that
    // finds no row.
    exec("ALTER TABLE draft_invoice RENAME TO draft_invoice_away");
    auto model = makeModel("i-1");
    model->start();
    ASSERT_TRUE(reaches(*model, Case::failed));
    EXPECT_EQ(*model->state().failureMessage(),
              "De factuur kon niet worden geladen. Controleer je verbinding en probeer het opnieuw.");
    // The end of the wait must not replace the failure with "not found", or the user would lose
    // the message that invites a retry.
    timers.fireAll();
    EXPECT_EQ(model->state().kind(), Case::failed);

    // Returns to loading straight away and asks for a second sync, the first being from start().
    // The waits are fired while the state is still loading, so this attempt ends in not found
    // although the table is still away.
    model->retry();
    EXPECT_EQ(model->state().kind(), Case::loading);
    EXPECT_EQ(syncs, 2);
    timers.fireAll();
    EXPECT_EQ(model->state().kind(), Case::notFound);
}

TEST_F(InvoiceEditorModelTest, StoppingWhileLoadingEndsTheWait) {
    auto model = makeModel("nowhere");
    model->start();
    // Stopping settles a pending load without any timer being fired, so the model is not left in
    // loading with nothing observing.
    model->stop();
    EXPECT_EQ(model->state().kind(), Case::notFound);
    EXPECT_FALSE(model->isObserving());
    EXPECT_TRUE(InvoiceEditorModel::isDraftStatus("readyForFinalize"));
    EXPECT_FALSE(InvoiceEditorModel::isDraftStatus("finalized"));
}

}  // namespace
}  // namespace brevanto
