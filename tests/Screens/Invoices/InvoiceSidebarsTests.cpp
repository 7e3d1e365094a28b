// The two panels beside an invoice, on a database file and the stand-in
// server: the draft's settings saved local-first (one save after a burst of
// typing, a save still waiting when the panel closes, the toggles' own "off",
// typed text kept through a new detail, the template only through the server)
// and the issued invoice's status (summary, timeline times, the proposed
// reminder, reopen and cancel for administrators, the timeline reloaded).
#include <gtest/gtest.h>

#include "UI/ConflictBanner.hpp"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <nlohmann/json.hpp>

#include "APIClient/CurlHTTPTransport.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "InvoicesFixture.hpp"
#include "Screens/Invoices/InvoiceActionConfirmDialog.hpp"
#include "Screens/Invoices/InvoiceEditorTexts.hpp"
#include "Screens/Invoices/InvoiceInspector.hpp"
#include "Screens/Invoices/InvoiceListScreen.hpp"
#include "Screens/Invoices/InvoiceSettingsSidebar.hpp"
#include "UI/AdaptivePresentation.hpp"
#include "Screens/Invoices/InvoiceSidebarHost.hpp"
#include "Screens/Invoices/InvoiceStatusSidebar.hpp"
#include "Screens/Invoices/LineEditorRow.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoDateField.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/FormFields.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/SemanticTone.hpp"
#include "UI/StatusBadge.hpp"
#include "support/ManualTimers.hpp"
#include "support/StandInServer.hpp"
#include "support/JoinedWork.hpp"

namespace brevanto::testing {
namespace {

// The tokens are issued for this device and the client is made with the same id, so both sides
// name one device.
constexpr const char* kSidebarsDevice = "8a2f4c6e-0b1d-4e3f-9a5c-7d9e1f3a5b7c";
constexpr const char* kTimeline = "/api/native/v1/invoices/inv-1/timeline";

class SidebarTest : public InvoicesDatabaseTest {
protected:
    std::shared_ptr<InMemoryTokenStore> store = std::make_shared<InMemoryTokenStore>();
    std::shared_ptr<SyncAPIClient> client;
    // A wait ends when a test calls fire with its length, so the 600 ms pause after typing costs
    // no real time and cannot run out early on a slow machine.
    test::ManualTimers timers;
    test::JoinedWork work;
    // Counts the calls of syncNow. No real sync runs, so changes that would come from the server
    // are written into the database by the tests.
    int syncs = 0;
    // Read through a callback at the moment a panel asks, so a test can take the role away while
    // the panel is open.
    bool admin = true;

    void SetUp() override {
        InvoicesDatabaseTest::SetUp();
        // The tokens are in the store before the client is built on it, so its first request can
        // already sign in.
        const auto tokens = server.issueTokens("org-1", kSidebarsDevice);
        store->save(TokenPair{tokens.accessToken, tokens.refreshToken, tokens.expiresIn});
        client = std::make_shared<SyncAPIClient>(server.baseURL(), store, kSidebarsDevice, std::make_shared<CurlHTTPTransport>());
        // An empty timeline by default, so a status panel finishes loading without further setup.
        // Tests that need events or a failure register the same route again.
        server.route("GET", kTimeline, [](const RecordedRequest&) {
            return StandInReply::json(200, {{"events", nlohmann::json::array()}});
        });
    }
    void TearDown() override {
        // Cancel first, then wait, and only then take down the database: a worker still running
        // would otherwise use it while it goes.
        work.cancelAll();
        work.waitAll();
        InvoicesDatabaseTest::TearDown();
    }

    // The repositories are built on request from a copied database handle, but the clock, the
    // client, the counter and the role are reached through the fixture. Panels made from these
    // sources therefore have to go before the fixture does.
    InvoicesEnvironment sources() {
        InvoicesEnvironment s;
        AppDatabase db = database;
        const Clock* c = &clock;
        s.invoices = [db, c]() -> std::optional<InvoiceRepository> { return InvoiceRepository(db, *c); };
        s.org = [db]() -> std::optional<OrgRepository> { return OrgRepository(db); };
        s.customers = [db]() -> std::optional<CustomerRepository> { return CustomerRepository(db); };
        s.client = [this]() -> std::shared_ptr<const SyncAPIClient> { return client; };
        s.syncNow = [this] { ++syncs; };
        s.work = &work;
        s.isOrgAdmin = [this] { return admin; };
        s.clock = &clock;
        return s;
    }

    std::optional<InvoiceDetail> stored(const std::string& id = "inv-1") {
        // Reads the row from the database each time, so a check on it shows what was saved and not
        // what a panel holds on screen.
        return database.read([&](DatabaseConnection& db) { return InvoiceRepository::fetchInvoiceDetail(db, id); });
    }
    // inv-1 with its status, days and total; a number once issued.
    void insertOne(const std::string& status, const std::string& issue, std::optional<std::string> due,
                   std::int64_t total = 12100, std::optional<std::string> customer = std::nullopt) {
        Invoice invoice;
        invoice.id = "inv-1";
        invoice.status = status;
        invoice.issueDate = issue;
        invoice.dueDate = std::move(due);
        invoice.totalCents = total;
        invoice.customerId = std::move(customer);
        // A draft has no number yet; in any other status the invoice counts as issued and gets
        // one.
        if (status != "draft") invoice.invoiceNumber = "F-1";
        insertInvoice(invoice);
    }
    void insertDraft() { insertOne("draft", "2025-06-10", "2025-07-10"); }
    void saveOrg(std::function<void(OrgSettingsRecord&)> edit) {
        OrgSettingsRecord org;
        org.id = "org-1";
        org.organizationId = "org-1";
        org.updatedAt = "2025-01-01T00:00:00.000Z";
        org.syncState = "synced";
        // The callback runs after the defaults are filled in, so it can override them, and before
        // the record is saved under the fixed id "org-1".
        edit(org);
        database.write([&](DatabaseConnection& db) { org.save(db); });
    }
    // In these tests a save that goes through adds one outbox row, so this count tells how many
    // saves were made and whether edits were combined.
    std::size_t outboxCount() { return std::size_t(*value<std::int64_t>("SELECT COUNT(*) FROM outbox_change")); }
    std::string lastChangedFields() {
        // The newest row by rowid. The value is dereferenced, so at least one change must be in
        // the outbox.
        return *value<std::string>("SELECT changed_fields FROM outbox_change ORDER BY rowid DESC LIMIT 1");
    }
    // The writes handed to the work group have ended and their answers arrived.
    void settleWork() {
        // One pass is not enough: an answer delivered by the event loop may hand in more work.
        // Each of the three rounds waits for the workers and then lets the loop deliver. Longer
        // chains, or answers from the server, are awaited with waitUntil.
        for (int i = 0; i < 3; ++i) {
            work.waitAll();
            for (int j = 0; j < 5; ++j) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    // Declared last: it stops (a late request from a worker ends) before
    // the members its routes read go.
    StandInServer server;
};

// MARK: - Settings

struct SettingsTest : SidebarTest {
    // The panel is built on a reference to this object, so it is declared first and destroyed
    // last. It also outlives a closed panel, which is how typing that still waits gets saved.
    std::unique_ptr<InvoiceHeaderCommit> commit;
    std::unique_ptr<InvoiceSettingsSidebar> sidebar;

    InvoiceSettingsSidebar& open(InvoiceSettingsSidebar::Options options = {}) {
        // A commit that is still there is used again, as when a panel is reopened in the same
        // window. After a reset a new one is made, as for a new window.
        if (!commit) commit = std::make_unique<InvoiceHeaderCommit>(sources(), timers.factory());
        sidebar = std::make_unique<InvoiceSettingsSidebar>(*commit, sources(), "inv-1", std::move(options));
        sidebar->resize(300, 1100);  // the window's narrowest sidebar column
        sidebar->show();
        // This panel gets the invoice from its caller. After a change in the database the tests
        // therefore have to pass a new detail themselves.
        sidebar->applyDetail(stored());
        settle();
        return *sidebar;
    }
    void TearDown() override {
        // Panel before commit, because of the reference. Both go before the base class waits for
        // the work group, since letting go of the commit can still hand in a save.
        sidebar.reset();
        commit.reset();
        SidebarTest::TearDown();
    }
    void type(const std::string& field, const QString& text) {
        // Sends key events to the field, so the text takes the same path as a user's typing;
        // setting the text from code would not count as such.
        QTest::keyClicks(sidebar->textRow(field)->lineEdit(), text);
    }
};

// Text edits wait for 600 ms of quiet, toggles do not. The checks on the outbox show that the
// waiting text travels in the toggle's save, with one row for both.
TEST_F(SettingsTest, ABurstOfTypingSavesOnceAfterTheQuietAndAnEditThatDoesNotWaitTakesItAlong) {
    insertDraft();
    open();
    type("projectDescription", QStringLiteral("abc"));
    EXPECT_EQ(commit->pendingFields(), std::vector<std::string>{"projectDescription"});
    EXPECT_TRUE(commit->isWaiting());
    EXPECT_EQ(timers.timers().back()->interval(), std::chrono::milliseconds(600));
    // Gives a save that was wrongly started at once the time to land; without this the count of
    // zero would prove nothing.
    settleWork();
    EXPECT_EQ(outboxCount(), 0u);  // nothing before the quiet

    EXPECT_EQ(timers.fire(std::chrono::milliseconds(600)), 1);
    settleWork();
    EXPECT_EQ(outboxCount(), 1u);
    EXPECT_EQ(stored()->invoice.projectDescription, "abc");
    // The change names the edited field and not its neighbour, so fields the user did not touch
    // are not sent along.
    EXPECT_NE(lastChangedFields().find("projectDescription"), std::string::npos);
    EXPECT_EQ(lastChangedFields().find("referenceNumber"), std::string::npos);
    EXPECT_TRUE(waitUntil([&] { return syncs == 1; }));

    // Typing, then a toggle within the wait: one save at once with both names.
    type("referenceNumber", QStringLiteral("PO-7"));
    sidebar->onlinePaymentRow()->toggle()->click();
    // The toggle's save has taken the reference number with it, so nothing is left waiting. That
    // is why firing the same interval below runs no timer.
    EXPECT_FALSE(commit->isWaiting());
    settleWork();
    EXPECT_EQ(outboxCount(), 2u);
    EXPECT_NE(lastChangedFields().find("referenceNumber"), std::string::npos);
    EXPECT_NE(lastChangedFields().find("idealEnabled"), std::string::npos);
    EXPECT_EQ(stored()->invoice.referenceNumber, "PO-7");
    EXPECT_EQ(stored()->invoice.idealEnabled, true);
    EXPECT_EQ(timers.fire(std::chrono::milliseconds(600)), 0);  // the wait was replaced

    // Clearing a text stores nothing rather than an empty text.
    sidebar->textRow("referenceNumber")->lineEdit()->selectAll();
    QTest::keyClick(sidebar->textRow("referenceNumber")->lineEdit(), Qt::Key_Backspace);
    // Clearing is a text edit like any other and lands after the same wait.
    timers.fire(std::chrono::milliseconds(600));
    settleWork();
    // A null and not an empty string, so the field reads as not filled in.
    EXPECT_EQ(stored()->invoice.referenceNumber, std::nullopt);
}

TEST_F(SettingsTest, ASaveWaitingWhenThePanelClosesStillLandsAndClosingTheWindowSavesAtOnce) {
    insertDraft();
    open();
    // The note is a field of several lines, so its keys go to the text edit instead of the line
    // edit that the helper uses.
    QTest::keyClicks(sidebar->textRow("internalNote")->textEdit(), QStringLiteral("Bel eerst"));
    sidebar.reset();  // the invoice was sent, say: the panel goes
    // The panel is gone, but the waiting edit lives in the commit, so it is not lost.
    ASSERT_TRUE(commit->isWaiting());
    timers.fire(std::chrono::milliseconds(600));
    settleWork();
    EXPECT_EQ(stored()->invoice.internalNote, "Bel eerst");

    // The commit from the first half is still there and is used again for this panel.
    open();
    type("projectDescription", QStringLiteral("Maart"));
    sidebar.reset();
    // No timer is fired here. The stored text below can only come from the save that the commit
    // makes as it is destroyed.
    commit.reset();  // the window closes before the wait is over
    settleWork();
    EXPECT_EQ(stored()->invoice.projectDescription, "Maart");
}

// An invoice without its own value takes the customer's setting for online payment and the
// organisation's for the portal link; the captions name the source. Switching off has to store
// false, because a null would fall back to those settings and read as on again.
TEST_F(SettingsTest, OffIsStoredAsFalseWhateverTheCustomerOrOrganisationSays) {
    insertCustomer("c-1", "Bakkerij De Korst");
    exec("UPDATE customer SET ideal_enabled = 1 WHERE id = 'c-1'");
    insertOne("draft", "2025-06-10", std::nullopt, 0, "c-1");
    saveOrg([](OrgSettingsRecord& org) { org.idealEnabledDefault = true; });
    auto& s = open();
    // The organisation's settings arrive after the panel is shown, and the portal link's caption
    // depends on them.
    ASSERT_TRUE(waitUntil([&] { return s.org().has_value(); }));
    EXPECT_EQ(s.onlinePaymentCaption()->text(), QStringLiteral("aan \u00b7 via klant"));
    EXPECT_EQ(s.portalLinkCaption()->text(), QStringLiteral("aan \u00b7 via organisatie"));

    s.onlinePaymentRow()->toggle()->click();
    s.portalLinkRow()->toggle()->click();
    settleWork();
    // A stored false and a stored null differ here: the first is the invoice's own choice, the
    // second asks the customer or the organisation.
    EXPECT_EQ(stored()->invoice.idealEnabled, false);
    EXPECT_EQ(stored()->invoice.portalLinkEnabled, false);
    EXPECT_FALSE(s.onlinePaymentRow()->isOn());
    EXPECT_EQ(s.onlinePaymentCaption()->text(), QStringLiteral("uit \u00b7 voor deze factuur"));
    EXPECT_EQ(s.portalLinkCaption()->text(), QStringLiteral("uit \u00b7 voor deze factuur"));
    grab(s, "invoice-settings-sidebar");

    // Once sent: frozen, whatever the payment connection.
    exec("UPDATE draft_invoice SET sent_at = '2025-06-11T09:00:00.000Z' WHERE id = 'inv-1'");
    s.applyDetail(stored());
    // The status in the row is still "draft"; having a sent time is enough to lock both toggles.
    EXPECT_FALSE(s.onlinePaymentRow()->isEnabled());
    EXPECT_FALSE(s.portalLinkRow()->isEnabled());
    EXPECT_EQ(s.hintLabel()->text(), InvoiceSettingsSidebar::sentHint);
}

// Somebody else's change of the field being typed arrives while the typing
// waits: the typing stays on screen, the save does not write over the other
// value but shows the field's conflict, and "Lokale versie behouden" writes it.
TEST_F(SettingsTest, ANewDetailKeepsWhatIsStillWaitingAndTakesTheRest) {
    insertDraft();
    auto& s = open();
    type("projectDescription", QStringLiteral("Nieuw"));
    // Changes two fields behind the panel's back: the one being typed and one left alone. The new
    // detail may replace the second but not the first.
    exec("UPDATE draft_invoice SET project_description = 'Oud', reference_number = 'REF-2' WHERE id = 'inv-1'");
    s.applyDetail(stored());
    // The merged record holds the user's text beside the newly arrived reference number.
    EXPECT_EQ(s.record()->projectDescription, "Nieuw");
    EXPECT_EQ(s.textRow("projectDescription")->text(), QStringLiteral("Nieuw"));
    EXPECT_EQ(s.record()->referenceNumber, "REF-2");
    // The save finds "Oud" stored where the typing had started from an empty field. It leaves that
    // value in place and reports the conflict instead.
    timers.fire(std::chrono::milliseconds(600));
    settleWork();
    EXPECT_EQ(stored()->invoice.projectDescription, "Oud");
    ASSERT_TRUE(waitUntil([&] { return s.conflictBanner()->isVisibleTo(&s); }));
    EXPECT_EQ(s.textRow("projectDescription")->text(), QStringLiteral("Oud")) << "the version the banner names";
    grab(s, "invoice-settings-field-conflict");
    // The choice of the local version writes the kept text, while the reference number from the
    // other side stays as it is.
    QTest::mouseClick(s.conflictBanner()->keepLocalButton(), Qt::LeftButton);
    settleWork();
    EXPECT_EQ(stored()->invoice.projectDescription, "Nieuw");
    EXPECT_EQ(stored()->invoice.referenceNumber, "REF-2");
    EXPECT_FALSE(s.conflictBanner()->isVisibleTo(&s));
    // Saved: the next detail is taken whole.
    exec("UPDATE draft_invoice SET project_description = 'Later' WHERE id = 'inv-1'");
    // Nothing is waiting any more, so the field no longer holds back an arriving value.
    s.applyDetail(stored());
    EXPECT_EQ(s.record()->projectDescription, "Later");
}

// A colleague's change of "Onderwerp" pulled while the user is typing in it
// (their first words saved already, the next ones typed over them): the
// field keeps the user's text and the keyboard, the colleague's value stays
// stored, and the user's text is kept with the draft beside it, with the
// conflict above the panel. Typing on goes into the user's own text, and
// "Lokale versie behouden" stores it whole.
TEST_F(SettingsTest, AColleaguesChangeNeverReplacesTheFieldBeingTypedIn) {
    insertDraft();
    auto& s = open();
    // A widget gets keyboard focus in its active window, so the panel's window is made active
    // before the field is focused.
    QApplication::setActiveWindow(&s);
    QLineEdit* field = s.textRow("projectDescription")->lineEdit();
    field->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    type("projectDescription", QStringLiteral("Mijn nieuwe onderwerp"));
    timers.fire(std::chrono::milliseconds(600));
    settleWork();
    ASSERT_EQ(stored()->invoice.projectDescription, "Mijn nieuwe onderwerp");
    // Hands the saved text back to the panel, so that the next keys are compared with a stored
    // value the user wrote.
    s.applyDetail(stored());
    // Pushed, typed on, and then the colleague's later change of the field is pulled.
    exec("DELETE FROM outbox_change");
    // The emptied outbox stands for a finished push. The cursor is still at the end, so these keys
    // follow the saved words.
    type("projectDescription", QStringLiteral(" nu"));
    // The row now looks like one a sync has written: another text, marked synced, with its own
    // revision.
    exec("UPDATE draft_invoice SET project_description = 'Collega midden in mijn typen', sync_state = 'synced', "
         "revision = 4 WHERE id = 'inv-1'");
    s.applyDetail(stored());
    timers.fire(std::chrono::milliseconds(600));
    settleWork();
    // The detail comes a second time, after the refused save, because that is when the stored
    // value could still push the user's text out of the field.
    s.applyDetail(stored());
    EXPECT_EQ(field->text(), QStringLiteral("Mijn nieuwe onderwerp nu"));
    EXPECT_TRUE(field->hasFocus());
    ASSERT_TRUE(waitUntil([&] { return s.conflictBanner()->isVisibleTo(&s); }));
    EXPECT_EQ(stored()->invoice.projectDescription, "Collega midden in mijn typen");
    // The refused save leaves nothing to send, so the colleague's value is not overwritten on the
    // server either.
    EXPECT_EQ(outboxCount(), 0u);
    const auto keptText = [&] {
        // The newest kept text for the invoice, or an empty string when there is none, so a failed
        // search reads as a plain test failure.
        return value<std::string>("SELECT payload FROM refused_change WHERE entity_id = 'inv-1' ORDER BY rowid DESC LIMIT 1")
            .value_or("");
    };
    EXPECT_NE(keptText().find("Mijn nieuwe onderwerp nu"), std::string::npos);

    // Typing goes on while the conflict is open. The longer text has to replace the kept one,
    // otherwise the choice below would bring back only its first part.
    type("projectDescription", QStringLiteral(" en verder"));
    timers.fire(std::chrono::milliseconds(600));
    settleWork();
    s.applyDetail(stored());
    EXPECT_EQ(field->text(), QStringLiteral("Mijn nieuwe onderwerp nu en verder"));
    EXPECT_EQ(stored()->invoice.projectDescription, "Collega midden in mijn typen");
    EXPECT_EQ(outboxCount(), 0u) << "nothing goes over the colleague's value before the choice";
    EXPECT_NE(keptText().find("Mijn nieuwe onderwerp nu en verder"), std::string::npos);
    grab(s, "invoice-settings-typing-conflict");

    QTest::mouseClick(s.conflictBanner()->keepLocalButton(), Qt::LeftButton);
    settleWork();
    EXPECT_EQ(stored()->invoice.projectDescription, "Mijn nieuwe onderwerp nu en verder");
    // The choice also clears the kept change, so the next detail does not bring the banner back.
    EXPECT_EQ(*value<std::int64_t>("SELECT COUNT(*) FROM refused_change"), 0);
    s.applyDetail(stored());
    EXPECT_FALSE(s.conflictBanner()->isVisibleTo(&s));
    EXPECT_EQ(field->text(), QStringLiteral("Mijn nieuwe onderwerp nu en verder"));
}

// The keyboard in "Onderwerp" before any key: each colleague's change pulled
// shows in the field, nothing is kept, and the first keys start from what is
// shown, so two changes in a row never turn them into an overwrite. Once a
// key is typed, a change met is a conflict.
TEST_F(SettingsTest, TheFieldTheKeyboardIsInShowsAColleaguesChangeUntilTheFirstKey) {
    insertDraft();
    // Starts from a stored, synced text, so the field has a value before the keyboard enters it.
    exec("UPDATE draft_invoice SET project_description = 'Eerste', sync_state = 'synced' WHERE id = 'inv-1'");
    auto& s = open();
    QApplication::setActiveWindow(&s);
    QLineEdit* field = s.textRow("projectDescription")->lineEdit();
    field->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    // Two changes, because one would not show whether the first was taken as the new starting
    // point. If the field still compared with "Eerste", the keys typed later would count as an
    // overwrite.
    for (const char* colleague : {"Van collega", "Van collega weer"}) {
        exec("UPDATE draft_invoice SET project_description = ?, revision = revision + 1 WHERE id = 'inv-1'",
             {std::string(colleague)});
        s.applyDetail(stored());
        settleWork();
        EXPECT_EQ(field->text(), QString::fromUtf8(colleague));
    }
    EXPECT_EQ(*value<std::int64_t>("SELECT COUNT(*) FROM refused_change"), 0);
    EXPECT_FALSE(s.conflictBanner()->isVisibleTo(&s));
    // Puts the cursor at the end without selecting, so the keys are added to the colleague's text
    // and do not replace it.
    field->end(false);
    QTest::keyClicks(field, QStringLiteral(" en ik"));
    timers.fire(InvoiceHeaderCommit::textDebounce);
    settleWork();
    // The save went through because the text it started from, "Van collega weer", is still the one
    // stored.
    EXPECT_EQ(stored()->invoice.projectDescription, "Van collega weer en ik");
    EXPECT_EQ(*value<std::int64_t>("SELECT COUNT(*) FROM refused_change"), 0);

    // Typed in now: the next change of the field is met as a conflict.
    exec("DELETE FROM outbox_change");
    // Together with the emptied outbox this plays a completed push, so the next change counts as a
    // later one from somebody else.
    exec("UPDATE draft_invoice SET sync_state = 'synced' WHERE id = 'inv-1'");
    s.applyDetail(stored());
    QTest::keyClicks(field, QStringLiteral(" verder"));
    // This time keys have been typed and not yet saved, which turns the same kind of change into a
    // conflict.
    exec("UPDATE draft_invoice SET project_description = 'Derde', revision = revision + 1 WHERE id = 'inv-1'");
    s.applyDetail(stored());
    EXPECT_EQ(field->text(), QStringLiteral("Van collega weer en ik verder"));
    timers.fire(InvoiceHeaderCommit::textDebounce);
    settleWork();
    EXPECT_EQ(stored()->invoice.projectDescription, "Derde");
    // One kept change, for the typed text; the two changes shown earlier left none.
    EXPECT_EQ(*value<std::int64_t>("SELECT COUNT(*) FROM refused_change"), 1);
}

// Typing still waiting in "Onderwerp" while a colleague's change of it came
// in, and the panel left: going back (the panel goes, its save lands when the
// wait ends) or closing the window (the save goes as it closes). The user's
// text is kept with the draft, the colleague's stays on it, and the panel
// opened next shows the conflict.
TEST_F(SettingsTest, LeavingThePanelWhileAColleaguesChangeCameInKeepsTheTypedText) {
    // Both ways of leaving have to end the same, although the save starts from the timer in the
    // first and from the destroyed commit in the second.
    for (const bool closeWindow : {false, true}) {
        SCOPED_TRACE(closeWindow ? "window closed" : "back");
        // The second pass uses the same invoice id, so the kept change and the invoice of the
        // first have to go.
        exec("DELETE FROM refused_change");
        exec("DELETE FROM draft_invoice");
        insertDraft();
        auto& s = open();
        type("projectDescription", QStringLiteral("Mijn tekst"));
        exec("UPDATE draft_invoice SET project_description = 'Van collega', sync_state = 'synced', revision = 2 "
             "WHERE id = 'inv-1'");
        s.applyDetail(stored());
        sidebar.reset();
        // The panel has gone already. What differs from here is whether the commit ends with the
        // edit still waiting or stays until its timer fires.
        if (closeWindow) commit.reset();
        else timers.fire(std::chrono::milliseconds(600));
        settleWork();
        EXPECT_EQ(stored()->invoice.projectDescription, "Van collega");
        // The row itself is marked, so the conflict can be found without the panel or the commit
        // that met it.
        EXPECT_EQ(stored()->invoice.syncState, "conflict");
        EXPECT_NE(value<std::string>("SELECT payload FROM refused_change WHERE entity_id = 'inv-1'").value_or("").find("Mijn tekst"),
                  std::string::npos);
        // A new panel is told nothing about the earlier one; it finds the conflict from what was
        // stored.
        auto& next = open();
        EXPECT_TRUE(waitUntil([&] { return next.conflictBanner()->isVisibleTo(&next); }));
        sidebar.reset();
        // Removed in every pass, so the next one does not start with the commit of this one.
        commit.reset();
    }
}

// The conflict banner in the panel's 300-px column: the sentence wraps
// inside it, both choices stand whole one above the other, and the banner
// ends above the first section (the customer's card) instead of lying over it.
TEST_F(SettingsTest, TheConflictBannerFitsTheNarrowColumn) {
    insertCustomer("c-1", "Bouwcombinatie Noordoostpolder");
    insertOne("draft", "2025-06-10", "2025-07-10", 12100, "c-1");
    database.write([&](DatabaseConnection& db) {
        // Stores a kept edit directly, so the banner is there when the panel opens and the test
        // can look at its layout alone.
        RefusedChangeRepository::keepEditIn(db, SyncEntityType::draftInvoice, "inv-1", {"projectDescription"},
                                            JSONValue(JSONValue::Object{{"projectDescription", JSONValue(std::string("Mijn"))}}),
                                            1, clock);
        return 0;
    });
    auto& s = open();
    ASSERT_TRUE(waitUntil([&] { return s.conflictBanner()->isVisibleTo(&s); }));
    // The banner's height depends on how its sentence wraps, so the layout has to settle before
    // anything is measured.
    settle();
    const ui::ConflictBanner* banner = s.conflictBanner();
    // The banner's place in the panel's coordinates, so it can be compared with the column and the
    // scroll area whatever widgets lie between.
    const QRect inSidebar(banner->mapTo(&s, QPoint(0, 0)), banner->size());
    EXPECT_EQ(s.width(), 300);
    EXPECT_GE(inSidebar.left(), 0);
    // The right edge of a QRect is the last pixel inside it, so a column of 300 pixels ends at
    // 299.
    EXPECT_LE(inSidebar.right(), 299);
    for (const QWidget* button : {static_cast<const QWidget*>(banner->loadServerButton()),
                                  static_cast<const QWidget*>(banner->keepLocalButton())}) {
        const QRect place(button->mapTo(banner, QPoint(0, 0)), button->size());
        EXPECT_TRUE(banner->contentsRect().contains(place)) << place.x() << "," << place.y() << " " << place.width();
        // A button narrower than its size hint would cut off its title, even when it lies inside
        // the banner.
        EXPECT_GE(button->width(), button->sizeHint().width()) << "the whole title";
    }
    EXPECT_GT(banner->keepLocalButton()->y(), banner->loadServerButton()->y()) << "one above the other";
    const QLabel* message = banner->messageLabel();
    // The height the sentence needs at its present width; less than that would hide its last line.
    EXPECT_GE(message->height(), message->heightForWidth(message->width())) << "no line of the sentence cut";
    const QWidget* scroll = s.findChild<QWidget*>(QStringLiteral("settingsScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_LE(inSidebar.bottom(), scroll->mapTo(&s, QPoint(0, 0)).y()) << "over the sections";
    grab(s, "invoice-settings-conflict-narrow");
}

// The template has its own request, apart from the local-first header save. The row shows the
// choice at once, but the record changes only when a sync brings it: the first request is refused,
// the second accepted, and the stored row stays the same throughout.
TEST_F(SettingsTest, TheTemplateChangesOnlyThroughTheServer) {
    insertDraft();
    exec("UPDATE draft_invoice SET template_id = 't-old' WHERE id = 'inv-1'");
    // Two templates for the same kind of document, so the row has something to choose from.
    for (const char* id : {"t-old", "t-new"}) {
        exec("INSERT INTO invoice_template (id, org_id, name, default_for, created_at, updated_at) VALUES "
             "(?, 'org-1', ?, 'factuur', '2025-01-01', '2025-01-01')",
             {std::string(id), std::string(id)});
    }
    std::vector<StandInReply> replies{StandInReply::json(409, {{"error", "Sjabloon hoort bij een creditnota."}}),
                                      StandInReply::json(200, {{"id", "inv-1"}, {"templateId", "t-new"}})};
    server.route("POST", "/api/native/v1/invoices/inv-1/set-template", [&](const RecordedRequest&) {
        auto reply = replies.front();
        // The first request gets the refusal and is then removed. The last reply stays in the
        // list, so a repeated request would still be answered.
        if (replies.size() > 1) replies.erase(replies.begin());
        return reply;
    });
    auto& s = open();
    ASSERT_TRUE(waitUntil([&] { return s.invoiceTemplates().size() == 2; }));
    ASSERT_TRUE(s.templateRow()->isVisible());

    s.chooseTemplate(QStringLiteral("t-new"));
    EXPECT_EQ(s.templateRow()->selection().toString(), QStringLiteral("t-new"));  // at once
    // The server's own text is shown to the user, not a general message.
    ASSERT_TRUE(waitUntil([&] { return s.templateError().has_value(); }));
    EXPECT_EQ(*s.templateError(), QStringLiteral("Sjabloon hoort bij een creditnota."));
    // The refused choice has not reached the record, so it still names the old template.
    EXPECT_EQ(s.record()->templateId, "t-old");
    ASSERT_TRUE(s.templateAlert());
    s.dismissTemplateError();
    EXPECT_FALSE(s.templateError().has_value());

    s.chooseTemplate(QStringLiteral("t-new"));
    // Success is read from the request for a sync, since the new template comes back that way.
    // When the wait fails, the message shows the error and the number of requests made.
    ASSERT_TRUE(waitUntil([&] { return syncs == 1; })) << s.templateError().value_or("-").toStdString() << " "
                                                        << server.count("POST", "/api/native/v1/invoices/inv-1/set-template");
    EXPECT_EQ(server.requests("POST", "/api/native/v1/invoices/inv-1/set-template").back().json(),
              nlohmann::json({{"templateId", "t-new"}}));
    // A header save meanwhile leaves the stored template alone.
    s.chooseVat(VatTreatment::nl9);
    settleWork();
    EXPECT_EQ(stored()->invoice.vatTreatment, "nl_9");
    EXPECT_EQ(stored()->invoice.templateId, "t-old");
    EXPECT_EQ(lastChangedFields().find("templateId"), std::string::npos);

    // Offline: the row cannot be used.
    s.setOffline(true);
    EXPECT_FALSE(s.templateRow()->isEnabled());
}

// The due date follows from the issue date and the term in force: the invoice's own, else the
// organisation's, else 30 days. Choosing a new issue date or term works it out again.
TEST_F(SettingsTest, DatesAndPaymentTerm) {
    insertDraft();
    auto& s = open();
    // A new issue date replaces the due date chosen by hand: 30 days without any term.
    s.chooseDueDate(*parseMoment("2025-08-01T10:00:00Z"));
    // 20 June plus 30 days is 20 July; the 1 August chosen by hand just before is dropped.
    s.chooseIssueDate(*parseMoment("2025-06-20T10:00:00Z"));
    settleWork();
    EXPECT_EQ(stored()->invoice.issueDate, "2025-06-20");
    EXPECT_EQ(stored()->invoice.dueDate, "2025-07-20");
    EXPECT_EQ(s.paymentTermRow()->shownText(), QStringLiteral("Standaard (30 dagen)"));

    // 20 June plus 14 days is 4 July. The term is stored on the invoice as its own.
    s.choosePaymentTerm(14);
    settleWork();
    EXPECT_EQ(stored()->invoice.paymentTermsOverride, 14);
    EXPECT_EQ(stored()->invoice.dueDate, "2025-07-04");
    EXPECT_NE(lastChangedFields().find("paymentTermsOverride"), std::string::npos);

    // The organisation's term behind option 0, and its date notation.
    saveOrg([](OrgSettingsRecord& org) {
        org.paymentTermsDays = 21;
        org.dateFormat = "iso";
    });
    ASSERT_TRUE(waitUntil([&] { return s.org() && s.org()->paymentTermsDays == 21; }));
    // Option 0 stands for no term of its own, so the stored override becomes null. The
    // organisation's 21 days then apply: 20 June plus 21 is 11 July.
    s.choosePaymentTerm(0);
    settleWork();
    EXPECT_EQ(stored()->invoice.paymentTermsOverride, std::nullopt);
    EXPECT_EQ(stored()->invoice.dueDate, "2025-07-11");
    // The ISO notation has no locale of its own in the field; Canadian English writes dates as
    // year, month, day.
    EXPECT_EQ(s.dueDateField()->gridLocale().name(), QStringLiteral("en_CA"));
    EXPECT_EQ(s.dueDateField()->valueText(), QStringLiteral("2025-07-11"));

    // A stored term that is no option shows as none of them; a VAT text that is no case as 21%.
    exec("UPDATE draft_invoice SET payment_terms_override = 21, vat_treatment = 'eu' WHERE id = 'inv-1'");
    s.applyDetail(stored());
    // The organisation's 21 days are valid behind option 0, but 21 is not in the list of own
    // terms, so the row names none instead of a wrong one.
    EXPECT_EQ(s.paymentTermRow()->shownText(), QString());
    EXPECT_EQ(s.vatRow()->shownText(), QStringLiteral("BTW 21%"));
    // Showing 21% for the unknown text does not write it back; the stored value changes only when
    // the user chooses.
    EXPECT_EQ(stored()->invoice.vatTreatment, "eu");
}

// Runs through the panel's customer and line parts on one invoice, and ends by removing that
// invoice from the database to make a save fail.
TEST_F(SettingsTest, CustomerLinesAndAFailedSave) {
    insertCustomer("c-2", "Studio Noord");
    insertDraft();
    // The sort orders leave a gap on purpose, so that the place of a new line can be told from the
    // number of lines. The line mode is one the code does not know.
    for (const auto& [id, order] : std::vector<std::pair<std::string, int>>{{"l-a", 0}, {"l-b", 1}, {"l-c", 5}}) {
        exec("INSERT INTO invoice_line (id, invoice_id, sort_order, description, line_mode, created_at, updated_at, "
             "revision, sync_state) VALUES (?, 'inv-1', ?, 'Werk', 'bogus', '2025-01-01', '2025-01-01', 1, 'synced')",
             {id, std::int64_t(order)});
    }
    InvoiceSettingsSidebar::Options options;
    // The line editor is part of the panel only on request, so tests about lines ask for it.
    options.showLines = true;
    auto& s = open(std::move(options));
    EXPECT_FALSE(s.chooseCustomerButton()->isHidden());
    ASSERT_EQ(s.totalsLines().size(), 3u);

    // The picker opens at its button: just below the customer row, not at the screen's top.
    s.chooseCustomerButton()->click();
    ASSERT_TRUE(s.isCustomerPickerShown());
    ui::BrevantoPopover* popover = s.customerPickerPresentation()->popover();
    ASSERT_NE(popover, nullptr);
    // The lower left corner of the button on the screen, from which the distance to the popover is
    // measured.
    const QPoint below = s.chooseCustomerButton()->mapToGlobal(QPoint(0, s.chooseCustomerButton()->height()));
    const QRect screen = popover->screen()->availableGeometry();
    // The popover opens below the button when it fits there and above it otherwise, so the test
    // holds on a small screen too. Below, up to 48 pixels of distance are accepted.
    if (below.y() + popover->height() <= screen.bottom()) {
        EXPECT_GE(popover->geometry().top(), below.y());
        EXPECT_LE(popover->geometry().top(), below.y() + 48);
    } else {
        EXPECT_LE(popover->geometry().bottom(), s.chooseCustomerButton()->mapToGlobal(QPoint(0, 0)).y());
    }
    s.showCustomerPicker(false);
    EXPECT_EQ(s.totalsLines()[0].lineMode, LineMode::hoursRate);  // an unknown mode counts as hours

    // A choice is saved at once.
    CustomerRecord picked;
    picked.id = "c-2";
    picked.companyName = "Studio Noord";
    // A choice is not typing, so no timer has to be fired before it is stored. It also closes the
    // picker.
    s.pickCustomer(picked);
    settleWork();
    EXPECT_EQ(stored()->invoice.customerId, "c-2");
    EXPECT_FALSE(s.switchCustomerButton()->isHidden());
    EXPECT_FALSE(s.isCustomerPickerShown());

    // A new line goes after the highest sort order.
    s.addLine();
    ASSERT_TRUE(waitUntil([&] { return stored()->lines.size() == 4; }));
    // The highest order is 5, so the new line gets 6. Counting the three lines would have given 3
    // and put it before the last one.
    EXPECT_EQ(stored()->lines.back().sortOrder, 6);

    // The row is gone from the database: the save fails, says so, and a sync is still asked for.
    exec("DELETE FROM draft_invoice WHERE id = 'inv-1'");
    // Earlier saves asked for syncs too, so the check is on the increase.
    const int before = syncs;
    s.chooseVat(VatTreatment::nl0);
    settleWork();
    EXPECT_EQ(s.statusBalk(), ui::InlineStatusBar::State::failure(InvoiceHeaderCommit::failedText));
    EXPECT_EQ(syncs, before + 1);
    // The edit is not rolled back; the user keeps the choice and sees the failure beside it.
    EXPECT_EQ(s.record()->vatTreatment, "nl_0");  // the edit stays on screen
    // Calls the bar's signal directly, which has the same effect as the user closing the message.
    s.statusBar()->dismissRequested();
    EXPECT_EQ(s.statusBalk(), ui::InlineStatusBar::State::idle());
}

// A sync has to change the line rows in place. Rebuilding them all would lose the keyboard, the
// unsaved text and the scroll position.
TEST_F(SettingsTest, ASyncThatChangesTheLinesKeepsTheFocusedFieldTheTypedTextAndTheScroll) {
    insertDraft();
    const auto insertLine = [&](const std::string& id, int order, const std::string& description) {
        exec("INSERT INTO invoice_line (id, invoice_id, sort_order, description, line_mode, created_at, updated_at, "
             "revision, sync_state) VALUES (?, 'inv-1', ?, ?, 'hours_rate', '2025-01-01', '2025-01-01', 1, 'synced')",
             {id, std::int64_t(order), description});
    };
    // Orders in steps of ten, 0 to 50, leave room for a line between two others.
    for (int index = 0; index < 6; ++index) insertLine("l-" + std::to_string(index), index * 10, "Regel " + std::to_string(index));
    InvoiceSettingsSidebar::Options options;
    options.showLines = true;
    auto& s = open(std::move(options));
    // Lower than the helper's window, so that the content is taller than the view and there is
    // something to scroll.
    s.resize(300, 640);
    settle();
    const auto editorOf = [&](const std::string& id) -> LineEditorRow* {
        for (auto* editor : s.linesSection()->findChildren<LineEditorRow*>()) {
            // Hidden rows are passed over: a row taken out of the panel can still be found as a
            // child until it is deleted.
            if (editor->line().id == id && !editor->isHidden()) return editor;
        }
        return nullptr;
    };
    ASSERT_TRUE(editorOf("l-4"));
    // A QPointer turns null when its widget is deleted, so the checks below can tell a kept row
    // from a new one with the same text.
    QPointer<QLineEdit> focused(editorOf("l-4")->descriptionField());
    focused->setFocus(Qt::TabFocusReason);
    // Asks for the panel's own focus widget, which does not depend on its window being active on
    // the desktop.
    ASSERT_EQ(s.focusWidget(), focused.data());
    // To the end first, so the keys are added to "Regel 4" whatever the focus did with the
    // selection.
    QTest::keyClick(focused, Qt::Key_End);
    QTest::keyClicks(focused, QStringLiteral(" nog niet klaar"));
    QPointer<QLineEdit> other(editorOf("l-1")->descriptionField());
    auto* bar = s.findChild<QScrollArea*>(QStringLiteral("settingsScroll"))->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the panel is taller than its column";
    // Halfway, so a jump to either end would be noticed.
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();

    // A sync renames another line and brings a new one in between.
    exec("UPDATE invoice_line SET description = 'Regel 1 (web)' WHERE id = 'l-1'");
    // Order 25 places the line between "l-2" at 20 and "l-3" at 30, above the row being typed in.
    insertLine("l-new", 25, "Nieuw van het web");
    s.applyDetail(stored());
    settle();
    ASSERT_TRUE(editorOf("l-new"));
    EXPECT_TRUE(focused) << "the focused line's row was torn down";
    EXPECT_EQ(s.focusWidget(), focused.data());
    EXPECT_EQ(focused->text(), QStringLiteral("Regel 4 nog niet klaar"));
    EXPECT_EQ(bar->value(), scrolled);
    ASSERT_TRUE(other);
    // The renamed line shows its new text in the same field as before, since nobody was typing
    // there.
    EXPECT_EQ(other->text(), QStringLiteral("Regel 1 (web)"));

    // A line deleted elsewhere takes only its own row along.
    exec("DELETE FROM invoice_line WHERE id = 'l-0'");
    s.applyDetail(stored());
    settle();
    EXPECT_FALSE(editorOf("l-0"));
    EXPECT_EQ(s.focusWidget(), focused.data());
    EXPECT_EQ(bar->value(), scrolled);
    std::vector<std::string> shown;
    for (auto* row : s.linesSection()->findChildren<LineEditorRow*>()) {
        if (!row->isHidden()) shown.push_back(row->line().id);
    }
    // The search follows the order of the child widgets, which need not be the order on screen, so
    // the ids are sorted and compared as a set.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"l-1", "l-2", "l-3", "l-4", "l-5", "l-new"}));
}

// A colleague's change pulled onto the line rows: a row whose description
// was written (Return, the keyboard still in it) shows the colleague's
// text and makes no conflict; a row being typed in keeps the user's text,
// and its save keeps that text with the line as a conflict of that field
// alone, the colleague's text staying stored.
TEST_F(SettingsTest, APulledChangeMeetsLineRowsByWhetherTheyAreTypedIn) {
    insertDraft();
    // Two lines with a quantity of 100 hundredths: the first is written before the colleague's
    // change comes, the second is still being typed in.
    for (const auto& [id, order] : {std::pair<const char*, std::int64_t>{"l-1", 0}, {"l-2", 10}})
        exec("INSERT INTO invoice_line (id, invoice_id, sort_order, description, line_mode, quantity_hundredths,\n"
             "created_at, updated_at, revision, sync_state) VALUES (?, 'inv-1', ?, 'Werk', 'hours_rate', 100,\n"
             "'2025-01-01', '2025-01-01', 1, 'synced')",
             {std::string(id), order});
    InvoiceSettingsSidebar::Options options;
    options.showLines = true;
    auto& s = open(std::move(options));
    const auto editorOf = [&](const std::string& id) -> LineEditorRow* {
        for (auto* editor : s.linesSection()->findChildren<LineEditorRow*>())
            if (editor->line().id == id && !editor->isHidden()) return editor;
        return nullptr;
    };
    ASSERT_TRUE(editorOf("l-1") && editorOf("l-2"));
    // The End key removes a selection that taking the focus may have made; without it the keys
    // could replace the text.
    const auto typeAtEnd = [](QLineEdit* field, const QString& text) {
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, text);
    };
    // Written with Return: the keyboard stays in the field.
    QLineEdit* written = editorOf("l-1")->descriptionField();
    typeAtEnd(written, QStringLiteral(" A"));
    QTest::keyClick(written, Qt::Key_Return);
    settleWork();
    ASSERT_EQ(stored()->lines[0].description, "Werk A");
    // Writing the field ends its typed state although the keyboard is still in it. That state, not
    // the focus, decides whether an arriving value is shown.
    EXPECT_FALSE(editorOf("l-1")->isTyped("description"));
    exec("DELETE FROM outbox_change");
    // With the outbox emptied, the line looks pushed and then changed by somebody else in a later
    // revision.
    exec("UPDATE invoice_line SET description = 'Werk B collega', revision = 2, sync_state = 'synced' WHERE id = 'l-1'");
    s.applyDetail(stored());
    settle();
    EXPECT_EQ(s.focusWidget(), written);
    EXPECT_EQ(written->text(), QStringLiteral("Werk B collega")) << "a written field follows";
    // Leaving a field can also write it. Here the text equals what is stored, so nothing may go
    // out.
    written->clearFocus();
    settleWork();
    EXPECT_EQ(outboxCount(), 0u) << "leaving the field writes nothing over the colleague's text";
    EXPECT_EQ(*value<std::int64_t>("SELECT COUNT(*) FROM refused_change"), 0);

    // Being typed in: the colleague's change of that field meets the user's keys.
    QLineEdit* typing = editorOf("l-2")->descriptionField();
    typeAtEnd(typing, QStringLiteral(" mijn"));
    // Changes two fields of the line at once, so the test can see that the typed one is held and
    // the other let through.
    exec("UPDATE invoice_line SET description = 'Werk collega', quantity_hundredths = 300, revision = 2,\n"
         "sync_state = 'synced' WHERE id = 'l-2'");
    s.applyDetail(stored());
    settle();
    EXPECT_EQ(typing->text(), QStringLiteral("Werk mijn")) << "the keys typed stay";
    EXPECT_EQ(editorOf("l-2")->line().quantityHundredths, 300) << "a field not typed in follows";
    // Quantities are kept in hundredths, so 300 reads as 3 in the field.
    EXPECT_EQ(editorOf("l-2")->quantityField()->text(), QStringLiteral("3"));
    QTest::keyClick(typing, Qt::Key_Return);
    settleWork();
    EXPECT_EQ(stored()->lines[1].description, "Werk collega") << "the colleague's text is not written over";
    EXPECT_EQ(stored()->lines[1].quantityHundredths, 300);
    // The quantity is not named, as the user never touched it; the conflict is about the
    // description alone.
    EXPECT_EQ(value<std::string>("SELECT changed_fields FROM refused_change WHERE entity_id = 'l-2'"),
              std::optional<std::string>(R"(["description"])"));
}

// Triggers make the database refuse changes to a line while reading still works. The failure then
// comes from the write itself, and saving and deleting each have a message of their own.
TEST_F(SettingsTest, ALineSaveOrDeletionTheDatabaseRefusesSaysSo) {
    insertDraft();
    exec("INSERT INTO invoice_line (id, invoice_id, sort_order, description, line_mode, created_at, updated_at, "
         "revision, sync_state) VALUES ('l-1', 'inv-1', 0, 'Werk', 'hours_rate', '2025-01-01', '2025-01-01', 1, 'synced')");
    InvoiceSettingsSidebar::Options options;
    options.showLines = true;
    auto& s = open(std::move(options));
    ASSERT_EQ(s.lines().size(), 1u);
    // Put in after the line was inserted and the panel opened, so both have a normal starting
    // point.
    exec("CREATE TRIGGER refuse_line_update BEFORE UPDATE ON invoice_line BEGIN SELECT RAISE(ABORT, 'refused'); END");
    exec("CREATE TRIGGER refuse_line_delete BEFORE DELETE ON invoice_line BEGIN SELECT RAISE(ABORT, 'refused'); END");

    InvoiceLineRecord edited = s.lines().front();
    edited.description = "Ander werk";
    // The save gets the edited line, the line it started from and the names of the changed fields.
    s.commitLine(edited, s.lines().front(), {"description"});
    settleWork();
    EXPECT_EQ(s.statusBalk(), ui::InlineStatusBar::State::failure(InvoiceSettingsSidebar::lineFailedText));

    s.deleteLine(s.lines().front());
    settleWork();
    EXPECT_EQ(s.statusBalk(), ui::InlineStatusBar::State::failure(InvoiceSettingsSidebar::lineDeleteFailedText));
    // The refused deletion left the row in the database.
    EXPECT_EQ(stored()->lines.size(), 1u);
}

TEST(InvoiceTemplateOptions, OrderAndLabels) {
    // The name equals the id, so the sorted names show directly which template stands where.
    const auto make = [](std::string id, std::optional<std::string> kind, std::optional<std::string> language,
                         bool standard = false) {
        InvoiceTemplateRecord t;
        t.id = id;
        t.name = id;
        t.defaultFor = std::move(kind);
        t.language = std::move(language);
        if (standard) t.isDefaultForNew = true;
        return t;
    };
    // The kind of document decides which kinds come first. The two lists differ in their first two
    // places.
    const std::vector<std::string> invoiceOrder{"factuur", "creditnota", "herinnering", "aanmaning"};
    const std::vector<std::string> creditOrder{"creditnota", "factuur", "herinnering", "aanmaning"};
    std::vector<InvoiceTemplateRecord> list{make("Zeta", std::nullopt, "nl"), make("Basis 10", "factuur", "nl"),
                                            make("Credit", "creditnota", "nl"), make("english", "factuur", "en"),
                                            make("basis 2", "factuur", std::nullopt), make("Brief", "offerte", "nl")};
    const auto sortedNames = [&](const std::vector<std::string>& order) {
        auto copy = list;
        // A stable sort keeps templates that compare as equal in their original order, so the
        // expected list has one outcome.
        std::stable_sort(copy.begin(), copy.end(),
                         [&](const auto& a, const auto& b) { return InvoiceSettingsSidebar::templateOrder(a, b, order); });
        std::vector<std::string> names;
        for (const auto& t : copy) names.push_back(t.name);
        return names;
    };
    // Within one kind, case does not count and numbers are compared as numbers: "basis 2" comes
    // before "Basis 10", where plain text order would put 10 first. A kind outside the list and a
    // template without a kind come after the listed ones.
    EXPECT_EQ(sortedNames(invoiceOrder),
              (std::vector<std::string>{"basis 2", "Basis 10", "english", "Credit", "Brief", "Zeta"}));
    EXPECT_EQ(sortedNames(creditOrder).front(), "Credit");
    // A label gives the kind, the language, the default mark when set, and the name. The next case
    // shows what stands in for missing values: "Overig" for the kind and "NL" for the language.
    EXPECT_EQ(InvoiceSettingsSidebar::templateOptionLabel(make("Streng", "aanmaning", "en", true)),
              QStringLiteral("Aanmaning \u2022 EN \u2022 Standaard \u2014 Streng"));
    EXPECT_EQ(InvoiceSettingsSidebar::templateOptionLabel(make("Los", std::nullopt, std::nullopt)),
              QStringLiteral("Overig \u2022 NL \u2014 Los"));
}

// MARK: - Status

const TimePoint kNow = *parseMoment("2025-06-15T10:00:00Z");

// The status panel loads its invoice and timeline itself and follows the database, so most tests
// here change a row and wait, where the settings tests pass a new detail.
struct StatusTest : SidebarTest {
    std::unique_ptr<InvoiceStatusSidebar> sidebar;
    // The level of each send the panel asked for. No send screen opens in these tests.
    std::vector<std::string> sent;

    InvoiceStatusSidebar& open() {
        InvoiceStatusSidebar::Options options;
        options.presentSend = [this](const email::SendMode& mode, const std::optional<InvoiceDetail>&) {
            sent.push_back(mode.level());
        };
        sidebar = std::make_unique<InvoiceStatusSidebar>(sources(), "inv-1", options);
        sidebar->resize(340, 900);
        sidebar->show();
        // Waits for the invoice and for the first timeline answer, so a test starts with known
        // button states and a steady count of requests.
        EXPECT_TRUE(waitUntil([&] { return sidebar->detail() && !sidebar->isLoadingTimeline(); }));
        return *sidebar;
    }
    void TearDown() override {
        // The panel goes before the base class ends the work and the database it was built on.
        sidebar.reset();
        SidebarTest::TearDown();
    }
    void addReminder(const std::string& id, std::optional<std::string> level, const std::string& sentAt) {
        // The level may be null. A reminder can also be given any moment in the past, which the
        // tests use for the days since the last one.
        exec("INSERT INTO invoice_reminder (id, organization_id, invoice_id, level, sent_at) VALUES (?, 'org-1', "
             "'inv-1', ?, ?)",
             {id, level, sentAt});
    }
};

// The steps count whole days of 24 hours, not calendar days. So 23 hours ago is still "vandaag",
// although it was the day before, and 47 hours ago is "gisteren". Weeks are rounded down: 13 days
// is 1 week and 29 days is 4. From 30 days on the date itself is shown.
TEST(InvoiceStatusTimes, RelativeTimeBuckets) {
    const auto ago = [](std::chrono::seconds s) { return formatMoment(kNow - s); };
    using std::chrono::hours;
    const std::vector<std::pair<std::string, QString>> cases{
        {ago(hours(23)), QStringLiteral("vandaag")},
        {ago(hours(47)), QStringLiteral("gisteren")},
        {ago(hours(48)), QStringLiteral("2 dagen geleden")},
        {ago(hours(24 * 6)), QStringLiteral("6 dagen geleden")},
        {ago(hours(24 * 7)), QStringLiteral("1 weken geleden")},
        {ago(hours(24 * 13)), QStringLiteral("1 weken geleden")},
        {ago(hours(24 * 14)), QStringLiteral("2 weken geleden")},
        {ago(hours(24 * 29)), QStringLiteral("4 weken geleden")},
        {ago(hours(24 * 30)), QStringLiteral("16-05-2025")},
        {ago(-hours(30)), QStringLiteral("vandaag")},
        {"2025-06-10", QString()},
    };
    // The last two cases are the edges: a moment still to come reads as today, and a text with a
    // date but no time gives an empty result.
    for (const auto& [moment, expected] : cases)
        EXPECT_EQ(InvoiceStatusSidebar::relativeTime(moment, kNow, std::nullopt), expected) << moment;
    // Same moment, 30 days before 15 June, now in the organisation's ISO notation.
    EXPECT_EQ(InvoiceStatusSidebar::relativeTime(ago(hours(24 * 30)), kNow, "iso"), QStringLiteral("2025-05-16"));
}

TEST_F(StatusTest, SummaryLinesPerStatus) {
    // The stored status matters little here, because the rows below replace it in a copy of the
    // detail.
    insertOne("sent", "2025-03-01", "2024-03-31");
    auto& s = open();
    struct Case {
        std::string status;
        std::optional<std::string> sentAt;
        std::optional<std::string> due;
        QStringList lines;
    };
    // The sent date and due date are left out in turn. "Verzonden" can stand without its date, but
    // an overdue invoice with neither date has nothing to say and gives no lines.
    for (const Case& c : std::vector<Case>{
             {"sent", std::nullopt, "2024-03-31", {QStringLiteral("Verzonden")}},
             {"viewed", "2024-03-01T10:00:00.000Z", "2024-03-31", {QStringLiteral("Verzonden op 01-03-2024")}},
             {"overdue", "2024-03-01T10:00:00.000Z", "2024-03-31",
              {QStringLiteral("Verzonden op 01-03-2024"), QStringLiteral("Vervaldatum 31-03-2024")}},
             {"overdue", std::nullopt, std::nullopt, {}},
             {"paid", std::nullopt, std::nullopt, {QStringLiteral("Volledig betaald")}},
             {"credited", std::nullopt, std::nullopt, {QStringLiteral("Gecrediteerd via credit factuur")}},
             {"cancelled", std::nullopt, std::nullopt, {}},
         }) {
        // Each row sets the status and both dates again, so nothing is carried over from the row
        // before.
        auto detail = *s.detail();
        detail.invoice.status = c.status;
        detail.invoice.sentAt = c.sentAt;
        detail.invoice.dueDate = c.due;
        s.setDetail(detail);
        EXPECT_EQ(s.summaryLines(), c.lines) << c.status;
    }
    auto detail = *s.detail();
    // Two payments of 5000 and 2100 cents are added up to 7100 out of the total of 12100.
    detail.invoice.status = "partiallyPaid";
    detail.payments.resize(2);
    detail.payments[0].amountCents = 5000;
    detail.payments[1].amountCents = 2100;
    s.setDetail(detail);
    const QString paidLine =
        formatEuroCents(7100) + QStringLiteral(" van ") + formatEuroCents(12100) + QStringLiteral(" betaald");
    EXPECT_EQ(s.summaryLines(), QStringList{paidLine});
    // Before any detail: the empty status, no lines, the timeline card.
    s.setDetail(std::nullopt);
    // Without an invoice the panel still has to stand: no summary, and no cancelling of something
    // that is not there.
    EXPECT_TRUE(s.summaryLines().isEmpty());
    EXPECT_FALSE(s.timelineCard()->isHidden());
    EXPECT_FALSE(s.cancelButton()->isEnabled());
}

// One invoice reads one status wherever it is shown on the clock's day: its
// row in the list, the status card of its page and the inspector beside it.
TEST_F(StatusTest, TheListTheStatusCardAndTheInspectorReadOneStatus) {
    // The stored status and the shown label can differ. A sent or viewed invoice reads as
    // "Verlopen" from the day after its due date, the due day itself still counts as on time, and
    // a negative total or a paid status keeps its own label.
    struct Case {
        const char* what;
        std::chrono::hours later;
        std::string status;
        std::optional<std::string> due;
        std::int64_t total;
        QString label;
    };
    using std::chrono::hours;
    for (const Case& c : std::vector<Case>{
             {"sent, due yesterday", hours(0), "sent", "2025-06-14", 12100, QStringLiteral("Verlopen")},
             {"viewed, due last month", hours(0), "viewed", "2025-05-15", 12100, QStringLiteral("Verlopen")},
             {"sent, due today", hours(0), "sent", "2025-06-15", 12100, QStringLiteral("Verzonden")},
             {"sent, due today, a year on", hours(24 * 365), "sent", "2025-06-15", 12100, QStringLiteral("Verlopen")},
             {"a credit note past its day", hours(0), "sent", "2025-06-01", -12100, QStringLiteral("Verzonden")},
             {"paid past its day", hours(0), "paid", "2025-06-01", 12100, QStringLiteral("Betaald")},
         }) {
        SCOPED_TRACE(c.what);
        // Set before the three screens are built, so they judge the due date by the same day.
        clock.set(kNow + c.later);
        exec("DELETE FROM draft_invoice");
        insertOne(c.status, "2025-05-01", c.due, c.total);

        InvoiceListScreen list(sources(), clock, InvoiceSegment::alle, false, [](const InvoiceRoute&) {});
        // The invoice is from 2025, while one row puts the clock in 2026. Fixing the year keeps
        // the invoice in the list in both.
        list.model().setYear(2025);
        list.show();
        ASSERT_TRUE(waitUntil([&] { return list.rows()->rowOf("inv-1") >= 0; }));
        const QString row =
            list.rows()->index(list.rows()->rowOf("inv-1")).data(InvoiceListRows::StatusRole).toString();
        // The list gives a status text, which is turned into its label here, so that it can be
        // compared with the badges of the other two.
        EXPECT_EQ(ui::InvoiceStatusStyle::label(row.toStdString()), c.label);

        EXPECT_EQ(open().statusBadge()->label(), c.label);

        InvoiceInspector inspector(sources(), "inv-1", timers.factory());
        inspector.show();
        ASSERT_TRUE(waitUntil([&] { return inspector.findChild<ui::StatusBadge*>() != nullptr; }));
        EXPECT_EQ(inspector.findChild<ui::StatusBadge*>()->label(), c.label);
        // The panel follows the database, so it goes before the next pass deletes the invoice.
        sidebar.reset();
    }
}

TEST_F(StatusTest, TheNextActionMakesOneReminderButtonPrimary) {
    // Due 1 June; now is 15 June.
    insertOne("overdue", "2025-05-01", "2025-06-01");
    auto& s = open();
    // Tells for the three reminder buttons which one is proposed, as a list in their order, so
    // that none and more than one would both show.
    const auto primaries = [&] {
        std::vector<bool> out;
        for (int i = 0; i < 3; ++i) out.push_back(s.reminderButton(i)->treatment() == ui::ButtonTreatment::primary);
        return out;
    };
    // An overdue invoice without reminders proposes the first one.
    EXPECT_EQ(primaries(), (std::vector<bool>{true, false, false}));  // no reminder sent yet
    // Ten days after the first reminder is too soon, so no button is proposed. The panel notices
    // the new row by itself.
    addReminder("r1", "reminder_1", formatMoment(kNow - std::chrono::hours(24 * 10)));
    ASSERT_TRUE(waitUntil([&] { return s.reminders().size() == 1; }));
    EXPECT_EQ(primaries(), (std::vector<bool>{false, false, false}));  // 10 days after it
    // Moving the same reminder to 14 days ago is enough to make the second one due.
    exec("UPDATE invoice_reminder SET sent_at = ? WHERE id = 'r1'", {formatMoment(kNow - std::chrono::hours(24 * 14))});
    ASSERT_TRUE(waitUntil([&] { return primaries() == std::vector<bool>{false, true, false}; }));
    EXPECT_FALSE(s.remindersCard()->isHidden());
    EXPECT_TRUE(s.shownTexts(s.remindersCard()).contains(QStringLiteral("1e herinnering")));

    s.reminderButton(1)->click();
    // The button at index 1 sends the second reminder; the levels count from one.
    EXPECT_EQ(sent, std::vector<std::string>{"reminder_2"});
}

// Three things decide: the role, whether the invoice has a payment or is a credit note, and what
// the server's timeline says. The tooltips name the reason.
TEST_F(StatusTest, ReopenAndCancelFollowTheRoleTheStatusAndTheTimeline) {
    insertOne("viewed", "2025-06-01", "2025-07-01");
    auto& s = open();
    // An administrator can act as soon as the panel is there.
    EXPECT_TRUE(s.reopenButton()->isEnabled());
    // The first timeline was empty, so nothing in it stands in the way of cancelling.
    EXPECT_TRUE(s.cancelButton()->isEnabled());
    EXPECT_EQ(s.cancelButton()->toolTip(), QStringLiteral("Annuleer factuur"));

    // A payment in the server's timeline: not cancellable any more.
    server.route("GET", kTimeline, [](const RecordedRequest&) {
        return StandInReply::json(200, {{"events", {{{"id", "e1"}, {"kind", "payment"}, {"occurredAt", "2025-06-15T08:00:00.000Z"},
                                                      {"description", "Betaling ontvangen"}}}}});
    });
    s.reloadTimeline();
    ASSERT_TRUE(waitUntil([&] { return !s.isLoadingTimeline(); }));
    // The local database holds no payment. The event from the server alone is enough to block
    // cancelling.
    EXPECT_FALSE(s.cancelButton()->isEnabled());
    EXPECT_EQ(s.cancelButton()->toolTip(),
              QStringLiteral("Niet annuleerbaar (al betaald, herinnering verstuurd, of niet verzonden)"));
    ASSERT_EQ(s.timelineView()->items().size(), 1u);
    EXPECT_EQ(s.timelineView()->items()[0].kind, ui::TimelineKind::payment);
    EXPECT_EQ(s.timelineView()->items()[0].timeText, QStringLiteral("vandaag"));

    admin = false;
    // The role is asked for again on a refresh; changing the flag alone does nothing to the
    // buttons already shown.
    s.refresh();
    EXPECT_FALSE(s.reopenButton()->isEnabled());
    EXPECT_EQ(s.reopenButton()->toolTip(), QStringLiteral("Alleen owner/admin kan facturen heropenen"));
    // The payment would block cancelling as well, but the missing role is named first.
    EXPECT_EQ(s.cancelButton()->toolTip(), QStringLiteral("Alleen owner/admin kan facturen annuleren"));

    // A credit note: neither reminders nor cancelling.
    exec("UPDATE draft_invoice SET credited_invoice_id = 'inv-0' WHERE id = 'inv-1'");
    // A link to another invoice is what makes this one a credit note; its status has not changed.
    ASSERT_TRUE(waitUntil([&] { return s.isCreditNote(); }));
    EXPECT_TRUE(s.reminderButton(0)->isHidden());
    EXPECT_TRUE(s.cancelButton()->isHidden());
    // Reopening stays visible for a credit note, though not enabled, as the role is still missing.
    EXPECT_FALSE(s.reopenButton()->isHidden());
}

TEST_F(StatusTest, ADoubleConfirmationCancelsOnceAndTheCancellationCardFollows) {
    insertOne("sent", "2025-06-01", "2025-07-01");
    // Shared by the two routes below: the cancel request sets it, and from then on the timeline
    // contains the cancellation.
    bool cancelled = false;
    server.route("GET", kTimeline, [&](const RecordedRequest&) {
        nlohmann::json events = nlohmann::json::array();
        if (cancelled)
            events.push_back({{"id", "e9"}, {"kind", "audit"}, {"occurredAt", "2025-06-15T09:00:00.000Z"},
                              {"description", "Factuur geannuleerd"}, {"detail", "Dubbel verstuurd"}});
        return StandInReply::json(200, {{"events", events}});
    });
    server.route("POST", "/api/native/v1/invoices/inv-1/cancel", [&](const RecordedRequest&) {
        cancelled = true;
        return StandInReply::json(200, {{"id", "inv-1"}, {"status", "cancelled"}, {"totalCents", 12100}});
    });
    auto& s = open();
    // The server keeps its answer back until it is released, so the state while the request runs
    // can be looked at without a race.
    server.hold("POST", "/api/native/v1/invoices/inv-1/cancel");

    auto* dialog = s.openCancel();
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    // The spaces around both texts are typed on purpose; the request below has to carry them
    // trimmed.
    QTest::keyClicks(dialog->reasonField()->input(), QStringLiteral("  Dubbel verstuurd "));
    QTest::keyClicks(dialog->confirmField()->input(), QStringLiteral(" ANNULEER "));
    dialog->confirmButton()->click();
    ASSERT_TRUE(s.actions().isRunning());
    // One running action locks both buttons, since reopening in the middle of a cancellation would
    // act on a status about to change.
    EXPECT_FALSE(s.cancelButton()->isEnabled());
    EXPECT_FALSE(s.reopenButton()->isEnabled());
    // A second confirmation while the first runs sends nothing.
    auto* again = s.openCancel();
    EXPECT_FALSE(again->confirmButton()->isEnabled());
    // Calls the action directly, past the disabled button, to show that the guard is in the action
    // as well.
    s.actions().confirmCancel();
    server.release("POST", "/api/native/v1/invoices/inv-1/cancel");
    ASSERT_TRUE(waitUntil([&] { return !s.actions().isRunning(); }));
    ASSERT_EQ(server.count("POST", "/api/native/v1/invoices/inv-1/cancel"), 1u);
    EXPECT_EQ(server.requests("POST", "/api/native/v1/invoices/inv-1/cancel")[0].json(),
              (nlohmann::json{{"reason", "Dubbel verstuurd"}, {"confirmText", "ANNULEER"}}));
    EXPECT_EQ(syncs, 1);

    // The synchronised status arrives; the reloaded timeline fills the card.
    exec("UPDATE draft_invoice SET status = 'cancelled' WHERE id = 'inv-1'");
    // The status comes from the database and the event from the server. They may arrive in either
    // order, so the test waits for both.
    ASSERT_TRUE(waitUntil([&] { return s.cancellationEvent().has_value() && s.status() == "cancelled"; }));
    EXPECT_FALSE(s.cancellationCard()->isHidden());
    EXPECT_TRUE(s.timelineCard()->isHidden());
    // The card takes its date and reason from the timeline event, not from what was typed in the
    // dialog.
    EXPECT_EQ(s.shownTexts(s.cancellationCard()),
              (QStringList{QStringLiteral("Geannuleerd op 15-06-2025"), QStringLiteral("Dubbel verstuurd")}));
    EXPECT_TRUE(s.cancelButton()->isHidden());
    grab(s, "invoice-status-sidebar-cancelled");
}

TEST_F(StatusTest, TheTimelineComesAgainWhenTheStatusOrTheRemindersChangeAndAFailureClearsOnTheNextAsk) {
    insertOne("sent", "2025-06-01", "2025-07-01");
    server.route("GET", kTimeline, [](const RecordedRequest&) { return StandInReply::json(500, {{"error", "kapot"}}); });
    auto& s = open();
    EXPECT_TRUE(s.timelineError());
    EXPECT_EQ(s.timelineMessage()->text(), InvoiceStatusSidebar::timelineFailedText);
    // Counted from here on, because opening the panel has already asked at least once.
    const int asked = s.timelineRequestCount();

    // Replaced before the reminder is added, since that row makes the panel ask again straight
    // away.
    server.route("GET", kTimeline, [](const RecordedRequest&) {
        return StandInReply::json(200, {{"events", {{{"id", "e1"}, {"kind", "sent"}, {"occurredAt", "2025-06-13T10:00:00.000Z"},
                                                      {"description", "Verzonden aan klant"}}}}});
    });
    addReminder("r1", "reminder_1", "2025-06-14T10:00:00.000Z");
    // Exactly one request more, and it has been answered; the error of the earlier one is then
    // gone.
    ASSERT_TRUE(waitUntil([&] { return s.timelineRequestCount() == asked + 1 && !s.isLoadingTimeline(); }));
    EXPECT_FALSE(s.timelineError());
    ASSERT_EQ(s.timelineView()->items().size(), 1u);
    // From 13 June 10:00 to 15 June 10:00 is 48 hours, the first moment that reads as two days.
    EXPECT_EQ(s.timelineView()->items()[0].timeText, QStringLiteral("2 dagen geleden"));

    exec("UPDATE draft_invoice SET status = 'viewed' WHERE id = 'inv-1'");
    ASSERT_TRUE(waitUntil([&] { return s.timelineRequestCount() == asked + 2; }));
    // Another change (the total) asks nothing.
    exec("UPDATE draft_invoice SET total_cents = 13100 WHERE id = 'inv-1'");
    // Waits until the panel has seen the new total. Checked earlier, the unchanged count could
    // just mean that the change had not arrived.
    ASSERT_TRUE(waitUntil([&] { return s.detail()->invoice.totalCents == 13100; }));
    EXPECT_EQ(s.timelineRequestCount(), asked + 2);
    grab(s, "invoice-status-sidebar");
}

// MARK: - Host

TEST_F(SidebarTest, TheHostShowsSettingsForADraftAndStatusOtherwise) {
    insertDraft();
    // The host hands over each new panel and the test owns it: the callback deletes the one
    // before, and the last is deleted at the end.
    QWidget* shown = nullptr;
    InvoiceSidebarHost host(sources(), "inv-1", [&](QWidget* sidebar) {
        delete shown;
        shown = sidebar;
    }, {}, timers.factory());
    host.follow(std::nullopt);
    // Without an invoice there is nothing to choose by, so the host shows neither panel.
    EXPECT_EQ(host.kind(), InvoiceSidebarHost::Kind::none);
    host.follow(stored());
    ASSERT_EQ(host.kind(), InvoiceSidebarHost::Kind::settings);
    ASSERT_TRUE(host.settings());
    QTest::keyClicks(host.settings()->textRow("projectDescription")->lineEdit(), QStringLiteral("Mei"));

    exec("UPDATE draft_invoice SET status = 'sent' WHERE id = 'inv-1'");
    // The status is no longer draft, so the host swaps the panels. The callback deletes the
    // settings panel while its typing still waits.
    host.follow(stored());
    EXPECT_EQ(host.kind(), InvoiceSidebarHost::Kind::status);
    EXPECT_EQ(shown, host.status());
    EXPECT_FALSE(host.settings());
    // The typing of the panel that went is still saved.
    timers.fire(std::chrono::milliseconds(600));
    // The wait belongs to the host's commit and not to the deleted panel, so the text still
    // reaches the row, even though the invoice is no longer a draft.
    settleWork();
    EXPECT_EQ(stored()->invoice.projectDescription, "Mei");
    delete shown;
}

}  // namespace
}  // namespace brevanto::testing
