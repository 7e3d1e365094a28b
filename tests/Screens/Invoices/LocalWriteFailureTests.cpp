// A local write that the disk cannot take, on every screen that writes an
// invoice: the words name the cause (a full disk) and what to do, not only
// "probeer het opnieuw"; nothing that was stored is lost.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <cerrno>
#include <functional>
#include <memory>

#include "App/ActionErrorMessage.hpp"
#include "InvoiceWindowFixture.hpp"
#include "Persistence/DatabaseError.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/RecordBinding.hpp"
#include "Screens/Dashboard/DashboardEnvironment.hpp"
#include "Screens/Dashboard/DashboardScreenModel.hpp"
#include "Screens/Invoices/InvoiceListModel.hpp"
#include "Screens/Invoices/InvoiceSettingsSidebar.hpp"
#include "Screens/Invoices/InvoiceSidebarHost.hpp"
#include "Screens/Invoices/InvoiceWindowCommands.hpp"
#include "UI/InlineStatusBar.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "support/Days.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto::testing {
namespace {

struct LocalWriteFailureTest : InvoiceWindowTest {
    ~LocalWriteFailureTest() override {
        view.reset();
    }

    template <typename Record>
    void store(const Record& record) {
        environment->database()->write([&](DatabaseConnection& db) { saveRecord(db, record); });
    }

    // A local draft with one line, as the user made it.
    void storeDraft(std::optional<std::string> projectDescription = std::nullopt) {
        DraftInvoiceRecord invoice = invoiceRecord("inv-1", "draft");
        invoice.syncState = "localOnly";
        invoice.projectDescription = std::move(projectDescription);
        store(invoice);
        InvoiceLineRecord line;
        line.id = "inv-1-line-0";
        line.invoiceId = "inv-1";
        line.description = "Ontwerpwerk";
        line.lineMode = "quantity";
        line.quantityHundredths = 100;
        line.unitPriceCents = 9500;
        line.lineTotalCents = 9500;
        line.createdAt = line.updatedAt = "2026-12-01T09:00:00Z";
        line.syncState = "localOnly";
        store(line);
    }

    // From now on the disk is full for every write that touches an invoice
    // or its lines: the write needs pages the file may no longer grow by
    // (SQLite's own "database or disk is full"), and is rolled back whole.
    void fillTheDisk() {
        environment->database()->writer()->exclusively([](DatabaseConnection& c) {
            c.execute("CREATE TABLE IF NOT EXISTS disk_filler (bytes BLOB)");
            for (const char* table : {"draft_invoice", "invoice_line"})
                for (const char* event : {"INSERT", "UPDATE", "DELETE"})
                    c.execute(std::string("CREATE TEMP TRIGGER fill_") + table + "_" + event + " AFTER " + event +
                              " ON main." + table + " BEGIN INSERT INTO disk_filler VALUES (zeroblob(4000000)); END");
            const auto pages = c.fetchValue<std::int64_t>("PRAGMA page_count");
            c.execute("PRAGMA max_page_count = " + std::to_string(*pages));
        });
    }

    // The invoice window of the draft, with its settings panel loaded.
    InvoiceSettingsSidebar* openPanel() {
        view.reset(qobject_cast<InvoiceDetailWindow*>(makeInvoiceDetailWindow(*context, "inv-1", nullptr)));
        if (!view) return nullptr;
        view->resize(1280, 800);
        view->show();
        auto* host = view->findChild<InvoiceSidebarHost*>();
        if (!host || !waitUntil([&] { return host->settings() && host->settings()->lines().size() == 1u; })) return nullptr;
        return host->settings();
    }

    std::size_t storedInvoices() {
        return *environment->database()->read(
            [](DatabaseConnection& db) { return db.fetchValue<std::int64_t>("SELECT count(*) FROM draft_invoice"); });
    }

    std::unique_ptr<InvoiceDetailWindow> view;
};

struct FailingWrite {
    const char* screen;
    // Makes the write on the full disk; returns what the screen shows once it failed (empty while waiting).
    std::function<std::function<QString()>(LocalWriteFailureTest&, QObject& owner)> write;
    QString failed;  // the start of the words: what did not happen
};

QString failureOf(const ui::InlineStatusBar::State& state) {
    return state.kind == ui::InlineStatusBar::State::Case::failure ? state.message : QString();
}

std::vector<FailingWrite> failingWrites() {
    return {
        {"a new invoice from the list",
         [](LocalWriteFailureTest& t, QObject& owner) -> std::function<QString()> {
             auto* list = new InvoiceListModel(t.invoicesEnvironment(), seedDayClock(), InvoiceSegment::alle, &owner);
             list->createNewDraft();
             return [list] { return failureOf(list->statusBalk()); };
         },
         QStringLiteral("Nieuwe factuur aanmaken is niet gelukt: ")},
        {"a new invoice from the dashboard",
         [](LocalWriteFailureTest& t, QObject& owner) -> std::function<QString()> {
             auto* dashboard = new DashboardScreenModel(DashboardEnvironment::fromContext(*t.context), &owner);
             dashboard->createDraft();
             return [dashboard] { return failureOf(dashboard->statusBalk()); };
         },
         QStringLiteral("Nieuwe factuur aanmaken is niet gelukt: ")},
        {"a draft deleted from the list",
         [](LocalWriteFailureTest& t, QObject& owner) -> std::function<QString()> {
             auto* list = new InvoiceListModel(t.invoicesEnvironment(), seedDayClock(), InvoiceSegment::alle, &owner);
             InvoiceListItem item;
             item.id = "inv-1";
             item.status = "draft";
             item.localDraftNumber = "Concept 1";
             list->requestDelete(item);
             list->confirmDelete();
             return [list] { return failureOf(list->statusBalk()); };
         },
         QStringLiteral("Verwijderen van ")},
        {"a line edited in the invoice's panel",
         [](LocalWriteFailureTest& t, QObject&) -> std::function<QString()> {
             auto* panel = t.openPanel();
             if (!panel) return [] { return QStringLiteral("no panel"); };
             InvoiceLineRecord line = panel->lines().front();
             line.description = "Ontwerpwerk, herzien";
             panel->commitLine(line, panel->lines().front(), {"description"});
             return [panel] { return failureOf(panel->statusBalk()); };
         },
         QStringLiteral("De regelwijziging is niet opgeslagen: ")},
        {"a line deleted in the invoice's panel",
         [](LocalWriteFailureTest& t, QObject&) -> std::function<QString()> {
             auto* panel = t.openPanel();
             if (!panel) return [] { return QStringLiteral("no panel"); };
             panel->deleteLine(panel->lines().front());
             return [panel] { return failureOf(panel->statusBalk()); };
         },
         QStringLiteral("De regel is niet verwijderd: ")},
        {"a header field chosen in the invoice's panel",
         [](LocalWriteFailureTest& t, QObject&) -> std::function<QString()> {
             auto* panel = t.openPanel();
             if (!panel) return [] { return QStringLiteral("no panel"); };
             panel->chooseVat(VatTreatment::nl9);
             return [panel] { return failureOf(panel->statusBalk()); };
         },
         QStringLiteral("De wijziging in de instellingen is niet opgeslagen: ")},
        {"the draft deleted from its window",
         [](LocalWriteFailureTest& t, QObject&) -> std::function<QString()> {
             if (!t.openPanel()) return [] { return QStringLiteral("no window"); };
             auto* commands = t.view->findChild<InvoiceWindowCommands*>();
             if (!commands) return [] { return QStringLiteral("no commands"); };
             commands->deleteDraft();
             return [commands] { return failureOf(commands->statusBar()->state()); };
         },
         QStringLiteral("De factuur is niet verwijderd: ")},
    };
}

TEST_F(LocalWriteFailureTest, EveryScreenThatWritesAnInvoiceSaysTheDiskIsFull) {
    signedIn();
    storeDraft();
    fillTheDisk();
    const QString cause = QStringLiteral("de schijf is vol. Maak ruimte vrij op de schijf en probeer het opnieuw.");
    for (const FailingWrite& c : failingWrites()) {
        SCOPED_TRACE(c.screen);
        QObject owner;
        const auto shown = c.write(*this, owner);
        ASSERT_TRUE(waitUntil([&] { return !shown().isEmpty(); })) << "no failure shown";
        EXPECT_TRUE(shown().startsWith(c.failed)) << shown().toStdString();
        EXPECT_TRUE(shown().endsWith(QStringLiteral("niet gelukt: ") + cause) ||
                    shown().endsWith(QStringLiteral("opgeslagen: ") + cause) ||
                    shown().endsWith(QStringLiteral("verwijderd: ") + cause))
            << shown().toStdString();
        EXPECT_EQ(storedInvoices(), 1u) << "nothing stored is lost, nothing half written";
        // The longer words in the panel's strip, as the window shows them.
        if (std::string(c.screen) == "a header field chosen in the invoice's panel" && view) {
            // The strip slides in; the grab shows it once it stands.
            auto* sidebar = view->findChild<InvoiceSettingsSidebar*>();
            auto* strip = sidebar ? sidebar->findChild<ui::InlineStatusBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
            ASSERT_NE(strip, nullptr);
            ASSERT_TRUE(waitUntil([&] { return strip->isVisible() && !strip->isAnimating() && strip->height() > 0; }));
            ui::test::ScreenTest::settle();
            EXPECT_GE(strip->height(), strip->heightForWidth(strip->width())) << "the strip cuts its words off";
            ui::test::ScreenTest::grab(*view, "invoice-panel-save-failed-disk-full");
        }
        view.reset();
    }
}

// A text field of the panel's "Gegevens" whose save the full disk refused:
// the strip names that group, and once it is closed the field shows what is
// stored again, not the words that were not kept. A field edited after the
// failure keeps its new text.
TEST_F(LocalWriteFailureTest, AFieldWhoseSaveFailedShowsTheStoredValueOnceItsStripIsClosed) {
    signedIn();
    storeDraft("Huisstijl");
    auto* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    auto* subject = panel->textRow("projectDescription");
    ASSERT_NE(subject, nullptr);
    ASSERT_TRUE(waitUntil([&] { return subject->text() == QStringLiteral("Huisstijl"); }));
    fillTheDisk();

    subject->lineEdit()->setFocus();
    subject->lineEdit()->end(false);
    QTest::keyClicks(subject->lineEdit(), QStringLiteral(" voor Noord"));
    ASSERT_TRUE(waitUntil([&] { return !failureOf(panel->statusBalk()).isEmpty(); }));
    EXPECT_TRUE(failureOf(panel->statusBalk()).startsWith(QStringLiteral("De wijziging in de gegevens is niet opgeslagen: ")))
        << failureOf(panel->statusBalk()).toStdString();
    EXPECT_EQ(subject->text(), QStringLiteral("Huisstijl voor Noord"));  // as typed, while the strip says it is not kept

    auto* strip = panel->findChild<ui::InlineStatusBar*>(QStringLiteral("settingsStatus"));
    ASSERT_NE(strip, nullptr);
    auto* close = strip->findChild<QToolButton*>();
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(waitUntil([&] { return close->isVisible(); }));
    close->click();
    EXPECT_EQ(panel->statusBalk().kind, ui::InlineStatusBar::State::Case::idle);
    EXPECT_EQ(subject->text(), QStringLiteral("Huisstijl"));
    EXPECT_EQ(*environment->database()->read([](DatabaseConnection& db) {
        return db.fetchValue<std::string>("SELECT project_description FROM draft_invoice WHERE id = 'inv-1'");
    }), "Huisstijl");

    // The neighbouring group keeps its own words.
    panel->chooseVat(VatTreatment::nl9);
    ASSERT_TRUE(waitUntil([&] { return !failureOf(panel->statusBalk()).isEmpty(); }));
    EXPECT_TRUE(failureOf(panel->statusBalk()).startsWith(QStringLiteral("De wijziging in de instellingen is niet opgeslagen: ")))
        << failureOf(panel->statusBalk()).toStdString();
    close->click();

    // With room on the disk again, typing in the field saves from what is
    // stored: the failed words are no edit of this device that the stored
    // value would now seem to contradict.
    environment->database()->writer()->exclusively([](DatabaseConnection& c) {
        for (const char* table : {"draft_invoice", "invoice_line"})
            for (const char* event : {"INSERT", "UPDATE", "DELETE"})
                c.execute(std::string("DROP TRIGGER IF EXISTS temp.fill_") + table + "_" + event);
        c.execute("PRAGMA max_page_count = 1073741823");
    });
    subject->lineEdit()->setFocus();
    subject->lineEdit()->end(false);
    QTest::keyClicks(subject->lineEdit(), QStringLiteral(" en Zuid"));
    ASSERT_TRUE(waitUntil([&] {
        return environment->database()->read([](DatabaseConnection& db) {
                   return db.fetchValue<std::string>("SELECT project_description FROM draft_invoice WHERE id = 'inv-1'");
               }) == std::optional<std::string>("Huisstijl en Zuid");
    }));
    EXPECT_FALSE(panel->findChild<QWidget*>(QStringLiteral("settingsConflictBanner"))->isVisible());
}

TEST(HeaderSaveFailure, TheWordsNameTheGroupOfTheFields) {
    const struct {
        std::vector<std::string> fields;
        const char* words;
    } cases[] = {
        {{"issueDate", "dueDate"}, "De wijziging in de instellingen is niet opgeslagen. Probeer het opnieuw."},
        {{"vatTreatment"}, "De wijziging in de instellingen is niet opgeslagen. Probeer het opnieuw."},
        {{"referenceNumber"}, "De wijziging in de gegevens is niet opgeslagen. Probeer het opnieuw."},
        {{"customerId"}, "De wijziging van de klant is niet opgeslagen. Probeer het opnieuw."},
        {{"idealEnabled"}, "De wijziging in betaling & portaal is niet opgeslagen. Probeer het opnieuw."},
        {{"internalNote", "dueDate"},
         "De wijzigingen in de gegevens en in de instellingen zijn niet opgeslagen. Probeer het opnieuw."},
    };
    for (const auto& c : cases) EXPECT_EQ(InvoiceHeaderCommit::failedTextFor(c.fields), QString::fromUtf8(c.words));
}

// The words' rule for any local write: the advice makes way for the cause,
// a failure that is not the disk's keeps the screen's own words.
TEST(LocalSaveFailureText, TheCauseTakesTheAdvicesPlace) {
    const auto full = std::make_exception_ptr(DatabaseError(13, 13, "database or disk is full"));
    const QString cause = QStringLiteral("de schijf is vol. Maak ruimte vrij op de schijf en probeer het opnieuw.");
    EXPECT_EQ(localSaveFailureText(QStringLiteral("Opslaan is niet gelukt. Probeer het opnieuw."), full),
              QStringLiteral("Opslaan is niet gelukt: ") + cause);
    EXPECT_EQ(localSaveFailureText(QStringLiteral("Opslaan is niet gelukt."), full),
              QStringLiteral("Opslaan is niet gelukt: ") + cause);
    // A name with a full stop of its own stays whole.
    EXPECT_EQ(localSaveFailureText(QStringLiteral("Verwijderen van Jansen B.V. is niet gelukt. Probeer het opnieuw."), full),
              QStringLiteral("Verwijderen van Jansen B.V. is niet gelukt: ") + cause);
    // A full disk met as an I/O error (the system said ENOSPC).
    const auto io = std::make_exception_ptr(DatabaseError(10, 10 | (13 << 8), "disk I/O error", {}, ENOSPC));
    EXPECT_EQ(localSaveFailureText(QStringLiteral("Opslaan is niet gelukt."), io), QStringLiteral("Opslaan is niet gelukt: ") + cause);
    const QString generic = QStringLiteral("Opslaan is niet gelukt. Probeer het opnieuw.");
    EXPECT_EQ(localSaveFailureText(generic, std::make_exception_ptr(std::runtime_error("weg"))), generic);
    EXPECT_EQ(localSaveFailureText(generic, {}), generic);
}

}  // namespace
}  // namespace brevanto::testing
