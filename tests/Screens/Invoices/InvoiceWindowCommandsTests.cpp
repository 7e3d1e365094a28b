// The invoice window's own commands on a real database and the stand-in
// server: "Bekijk PDF" composed on the device (read back with poppler), the
// credit note with its amount checks and the server's answers, the deletion
// of a draft, and one window per invoice through the shell.
#include <gtest/gtest.h>

#include <QFileInfo>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <poppler/cpp/poppler-document.h>

#include <nlohmann/json.hpp>

#include "InvoiceWindowFixture.hpp"
#include "App/InvoicePreviewBuilder.hpp"
#include "Layout/BuiltInLayout.hpp"
#include "Layout/DocumentLayout.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/RecordBinding.hpp"
#include "Persistence/RemadeRecords.hpp"
#include "Screens/Invoices/DeleteDraftDialog.hpp"
#include "Screens/Invoices/InvoiceCreditNoteDialog.hpp"
#include "Screens/Invoices/InvoiceLocalPdf.hpp"
#include "Screens/Invoices/InvoicePdfPreviewSheet.hpp"
#include "Screens/Invoices/InvoiceWindowCommands.hpp"
#include "Screens/Navigation/NavigationStack.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Screens/Shell/ShellApplication.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/FormFields.hpp"
#include "UI/InlineStatusBar.hpp"
#include "UI/PdfBytesView.hpp"
#include "UI/support/ScreenTest.hpp"
#include "UI/support/ScriptedFileDialogs.hpp"

namespace brevanto::testing {
namespace {

// Replies are scripted per method and path, and this path holds the id inv-1, so a test that wants
// to credit has to open an invoice with exactly that id.
constexpr const char* kCreditPath = "/api/native/v1/invoices/inv-1/credit-note";

// Without an argument the record carries the built-in layout; std::nullopt gives a template that
// has no layout at all. The id is fixed, so storing a second variant takes the place of the first
// instead of adding a template beside it.
InvoiceTemplateRecord layoutTemplate(std::optional<std::string> config = std::string(defaultLayoutJSON)) {
    InvoiceTemplateRecord record;
    record.id = "t-1";
    record.orgId = "org-1";
    record.name = "Klassiek";
    record.config = std::move(config);
    // This value decides whether the template fits an invoice: the same record marked for credit
    // notes leaves the preview without a PDF.
    record.defaultFor = "factuur";
    record.language = "nl";
    record.createdAt = record.updatedAt = "2026-01-01T00:00:00Z";
    record.syncState = "synced";
    return record;
}

struct InvoiceCommandsTest : InvoiceWindowTest {
    // The window holds a raw pointer to the dialogs member below. Members of this struct are
    // destroyed before those of the base, which owns the window, so without this reset the window
    // would outlive the dialogs it points to. The shell goes here too, while the environment and
    // services it was built on still exist.
    ~InvoiceCommandsTest() override {
        window.reset();
        shell.reset();
    }

    template <typename Record>
    void store(const Record& record) {
        environment->database()->write([&](DatabaseConnection& db) { saveRecord(db, record); });
    }

    // The amounts agree with each other: 800 hundredths is a quantity of 8, and 8 times 9500 cents
    // is the line total of 76000. With a count of 40 the invoice runs past one page.
    void storeLines(const std::string& invoiceId, int count) {
        for (int n = 0; n < count; ++n) {
            InvoiceLineRecord line;
            line.id = invoiceId + "-line-" + std::to_string(n);
            line.invoiceId = invoiceId;
            line.sortOrder = n;
            line.description = "Ontwerpwerk week " + std::to_string(n + 1);
            line.lineMode = "quantity";
            line.quantityHundredths = 800;
            line.unitPriceCents = 9500;
            line.lineTotalCents = 76000;
            line.createdAt = line.updatedAt = "2026-12-01T09:00:00Z";
            line.syncState = "synced";
            store(line);
        }
    }

    // Opens the window on a stored invoice and waits for its live query.
    InvoiceDetailWindow& open(const DraftInvoiceRecord& invoice) {
        store(invoice);
        InvoiceDetailWindow::Options options;
        options.fileDialogs = &dialogs;
        window = std::make_unique<InvoiceDetailWindow>(invoicesEnvironment(), invoice.id, std::move(options));
        window->show();
        // This is an EXPECT because an ASSERT needs a function that returns void. When the wait
        // fails the test goes on with a window that has no detail yet, so later failures may only
        // follow from this one.
        EXPECT_TRUE(waitUntil([&] { return window->detail().has_value(); }));
        return *window;
    }

    // Valid only between open() and the reset of the window; the tests that go through the shell
    // reach the commands through the window's content instead.
    InvoiceWindowCommands& commands() { return *window->commands(); }

    // The shell with the invoice window's route, on the signed-in environment.
    void startShell(AppEnvironment& env) {
        ScreenRegistry registry;
        registry.invoiceWindow = makeInvoiceDetailWindow;
        services->attach(env);
        shell = std::make_unique<shell::ShellApplication>(env, *services, registry);
    }

    // Hidden windows are left out, so one that was closed but not yet destroyed does not count.
    // The object name tells invoice windows from dialogs and other top-level widgets.
    static int visibleInvoiceWindows() {
        int count = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QStringLiteral("invoiceWindow") && top->isVisible()) ++count;
        return count;
    }

    // Types the amount into the credit-note dialog and presses "Maak creditnota".
    void credit(const QString& amount) {
        ASSERT_TRUE(window->trigger(QStringLiteral("Maak credit factuur")));
        auto* dialog = commands().creditDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->amountField()->setText(amount);
        dialog->createButton()->click();
    }

    // The message of the credit alert once it is up; closes it.
    QString creditAlertText() {
        // Both conditions are needed: the alert has to exist and the request has to be over, so
        // that the text read is the outcome of this attempt.
        if (!waitUntil([&] { return commands().creditAlert() != nullptr && !commands().isCreatingCreditNote(); }))
            return QStringLiteral("<no alert>");
        const QString text = commands().creditAlert()->text();
        // Server text can end up in this alert. Plain text format keeps tags such as <b> visible
        // as typed instead of turning them into markup.
        EXPECT_EQ(commands().creditAlert()->textFormat(), Qt::PlainText);
        commands().creditAlert()->reject();
        // Lets the events queued by the close run before the caller opens the dialog again. The
        // text was copied first, because the alert need not survive its own closing.
        QCoreApplication::processEvents();
        return text;
    }

    test::ScriptedFileDialogs dialogs;
    std::unique_ptr<shell::ShellApplication> shell;
};

// --- "Bekijk PDF" --------------------------------------------------------------

TEST_F(InvoiceCommandsTest, LocalPdfOfASeededDraftOpensInThePreviewWithEveryLaidOutPage) {
    signedIn();
    store(layoutTemplate());
    auto draft = invoiceRecord("inv-1", "draft");
    draft.localDraftNumber = "D-0007";
    // The lines go in before the window opens, so the detail read below cannot be one from before
    // they existed. The expected page count rests on them.
    storeLines("inv-1", 40);
    open(draft);

    // The pages the layout gives this draft, built the same way.
    const auto detail = *window->detail();
    const auto document = InvoicePreviewBuilder::buildInvoiceDocument(detail, layoutTemplate(), std::nullopt);
    ASSERT_TRUE(document);
    const std::size_t expectedPages = layoutDocument(*document).pages.size();
    // With a single page the comparisons below could not tell a complete PDF from one that stops
    // after its first page.
    ASSERT_GT(expectedPages, 1u) << "the fixture should need more than one page";

    // The preview needs no connection.
    server.stop();
    ASSERT_TRUE(window->trigger(QStringLiteral("Bekijk PDF")));
    auto* sheet = commands().previewSheet();
    ASSERT_NE(sheet, nullptr);
    // Checked straight after the trigger, before the event loop has run again: the sheet opens at
    // once in its loading state and is filled later.
    EXPECT_EQ(sheet->shown(), InvoicePdfPreviewSheet::Shown::loading);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(waitUntil([&] { return !commands().previewLoading(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(commands().previewData());
    EXPECT_EQ(sheet->shown(), InvoicePdfPreviewSheet::Shown::pdf);
    // The copy is named by the number the document carries, not by the record's id.
    ASSERT_TRUE(document->content.invoiceNumber);
    ASSERT_TRUE(sheet->exportFile());
    EXPECT_EQ(QFileInfo(*sheet->exportFile()).fileName(),
              InvoicePdfPreviewSheet::exportFileName(document->content.invoiceNumber));
    // The plain name would mean that the draft's number never reached the export.
    EXPECT_NE(QFileInfo(*sheet->exportFile()).fileName(), QStringLiteral("factuur.pdf"));

    const std::string bytes = commands().previewData()->toStdString();
    poppler::byte_array data(bytes.begin(), bytes.end());
    // Loading hands back a document the caller owns, or null when the bytes are no PDF. On success
    // poppler swaps the content out of the array, so data must not be read after this line.
    std::unique_ptr<poppler::document> pdf(poppler::document::load_from_data(&data));
    ASSERT_NE(pdf, nullptr);
    EXPECT_EQ(static_cast<std::size_t>(pdf->pages()), expectedPages);
    EXPECT_EQ(static_cast<std::size_t>(sheet->pdfView()->pageCount()), expectedPages);
    QCoreApplication::processEvents();
    // The PDF view draws its pages on a worker.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->pdfView()->hasDrawnPages(); }, 20000));
    ui::test::ScreenTest::grab(*sheet, "invoice-window-local-pdf");
}

TEST_F(InvoiceCommandsTest, WithoutAFittingTemplateTheSheetSaysSo) {
    signedIn();
    open(invoiceRecord("inv-1", "draft"));
    struct Case {
        const char* name;
        std::optional<InvoiceTemplateRecord> stored;
    };
    auto creditOnly = layoutTemplate();
    creditOnly.defaultFor = "creditnota";
    // One window goes through all the cases, so their order matters. "No templates" must come
    // first, since nothing removes a template once it is stored; each later case overwrites the
    // single record t-1. The last layout is cut off before its closing brace and therefore does
    // not parse as JSON.
    for (const Case& c : {Case{"no templates", std::nullopt}, Case{"only a credit-note template", creditOnly},
                          Case{"no layout", layoutTemplate(std::nullopt)},
                          Case{"unreadable layout", layoutTemplate(std::string("{\"blocks\": 7"))}}) {
        SCOPED_TRACE(c.name);
        if (c.stored) store(*c.stored);
        ASSERT_TRUE(window->trigger(QStringLiteral("Bekijk PDF")));
        // This relies on the trigger having set the loading state before it returned. Otherwise
        // the wait would end at once and the checks would read the outcome of the previous case.
        ASSERT_TRUE(waitUntil([&] { return !commands().previewLoading(); }));
        EXPECT_FALSE(commands().previewData());
        // The four causes share one fixed text; the user is not told which of them applies.
        EXPECT_EQ(commands().previewError(), invoicepdf::localPdfFailedText);
        EXPECT_EQ(commands().previewSheet()->shown(), InvoicePdfPreviewSheet::Shown::unavailable);
    }
    ui::test::ScreenTest::grab(*commands().previewSheet(), "invoice-window-local-pdf-unavailable");
}

TEST_F(InvoiceCommandsTest, LocalPdfFetchesTheLogoThroughTheSignedInClientAndGoesOnWithoutIt) {
    signedIn();
    // The built-in layout with an uploaded logo.
    auto config = nlohmann::json::parse(std::string(defaultLayoutJSON));
    bool placed = false;
    for (auto& block : config["blocks"]) {
        // The comma joins both assignments under the one condition, so placed turns true only when
        // a logo block really got the image.
        if (block["type"] == "logoBlock") block["imageUrl"] = "org-1/logo.png", placed = true;
    }
    // Guards the premise: if the built-in layout had no logo block, no logo would be requested and
    // the rest of the test would be about nothing.
    ASSERT_TRUE(placed);
    store(layoutTemplate(config.dump()));
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(logo.save(&buffer, "PNG"));
    const std::string logoPath = "/api/uploads/org-1/logo.png";
    // Queued replies are used up in order: the first round gets the image and the second the 404.
    // The relative imageUrl org-1/logo.png is expected to be requested below /api/uploads/.
    server.enqueue("GET", logoPath, StandInReply::text(200, png.toStdString(), "image/png"));
    server.enqueue("GET", logoPath, StandInReply::text(404, "weg"));
    open(invoiceRecord("inv-1", "draft"));

    std::optional<QByteArray> withLogo;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(window->trigger(QStringLiteral("Bekijk PDF")));
        ASSERT_TRUE(waitUntil([&] { return !commands().previewLoading(); }, std::chrono::seconds(30)));
        // A logo that cannot be fetched leaves it out; the PDF is still made.
        ASSERT_TRUE(commands().previewData()) << round;
        // Kept from the first round because the second build replaces previewData().
        if (round == 0) withLogo = commands().previewData();
    }
    const auto fetched = server.requests("GET", logoPath);
    // Two builds make two requests, so the second round really met the 404 and did not reuse the
    // image from the first.
    ASSERT_EQ(fetched.size(), 2u);
    EXPECT_TRUE(fetched.front().header("Authorization").value_or("").starts_with("Bearer "));
    // The invoice and template are the same in both rounds and only the logo's reply differs, so
    // equal bytes would mean the logo was never drawn.
    EXPECT_NE(*withLogo, *commands().previewData());
}

TEST_F(InvoiceCommandsTest, TwoQuickPressesOpenOneSheetThatEndsWithTheNewestBuild) {
    signedIn();
    open(invoiceRecord("inv-1", "draft"));
    int finished = 0;
    // Connected before the first press, so an outcome of either build would be counted. Reaching
    // exactly one shows that the overtaken build does not report a finish of its own ahead of the
    // newest.
    QObject::connect(&commands(), &InvoiceWindowCommands::previewFinished, [&] { ++finished; });
    ASSERT_TRUE(window->trigger(QStringLiteral("Bekijk PDF")));
    auto* first = commands().previewSheet();
    // The template arrives between the two presses: only the second build can use it.
    store(layoutTemplate());
    ASSERT_TRUE(window->trigger(QStringLiteral("Bekijk PDF")));
    // The second press reuses the open sheet, and the loading state holds on for the newer build.
    EXPECT_EQ(commands().previewSheet(), first);
    EXPECT_TRUE(commands().previewLoading());
    ASSERT_TRUE(waitUntil([&] { return finished == 1; }, std::chrono::seconds(30)));
    QTest::qWait(200);  // the first build's outcome, if it came later, would be dropped
    EXPECT_TRUE(commands().previewData());
    EXPECT_FALSE(commands().previewError());
    EXPECT_EQ(window->findChildren<InvoicePdfPreviewSheet*>().size(), 1);
}

// --- Credit note ------------------------------------------------------------------

TEST(CreditNoteAmount, OnlyOneCentOrMoreWithinRange) {
    const std::vector<std::pair<const char*, std::optional<std::int64_t>>> cases{
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"0", std::nullopt},
        {"abc", std::nullopt},
        {"-5", std::nullopt},
        {"0,00", std::nullopt},
        {"0,01", 1},
        {"0.01", 1},
        {"12,50", 1250},
        {"1 250,5", 125050},
        {"1.250,50", 125050},
        {",50", 50},
        {"1e3", std::nullopt},
        // The largest amount a field takes, and one cent more.
        {"999.999.999,99", 99999999999},
        {"1.000.000.000", std::nullopt},
        {"92233720368547758,07", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"-92233720368547758,09", std::nullopt},
    };
    for (const auto& [typed, cents] : cases)
        EXPECT_EQ(InvoiceCreditNoteDialog::creditAmountCents(QString::fromUtf8(typed)), cents) << typed;
}

TEST_F(InvoiceCommandsTest, TheCreditDialogShowsTheAmountItWillSendAndSendsJustThat) {
    signedIn();
    open(invoiceRecord("inv-1", "sent"));
    ASSERT_TRUE(window->trigger(QStringLiteral("Maak credit factuur")));
    auto* dialog = commands().creditDialog();
    ASSERT_NE(dialog, nullptr);
    // Each row is what is typed and the line the dialog shows for it. "5000000000" is a proper
    // number but comes to 500000000000 cents, above the limit, so it gets another message than
    // "1e30", which is not read as a number. An empty field shows no message. That row has to stay
    // last, because the typing after the loop counts on an empty field.
    const std::pair<const char*, QString> shown[] = {
        {",50", QStringLiteral("Je crediteert \u20AC\u00A00,50.")},
        {"1.250,5", QStringLiteral("Je crediteert \u20AC\u00A01.250,50.")},
        {"1e30", QStringLiteral("Het bedrag is geen getal. Schrijf het als 1.234,56.")},
        {"5000000000", QStringLiteral("Het bedrag is te groot: hoogstens 999.999.999,99.")},
        {"", QString()},
    };
    for (const auto& [typed, text] : shown) {
        dialog->amountField()->input()->setFocus();
        // The field is cleared and filled with key presses, as a user would, so the label has to
        // follow each edit and not just a text set from code.
        QTest::keyClick(dialog->amountField()->input(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(dialog->amountField()->input(), Qt::Key_Backspace);
        QTest::keyClicks(dialog->amountField()->input(), QString::fromUtf8(typed));
        EXPECT_EQ(dialog->parsedAmountLabel()->text(), text) << typed;
    }
    ui::test::ScreenTest::grab(*dialog, "invoice-window-credit-note-parsed");
    server.enqueue("POST", kCreditPath, StandInReply::json(200, {{"id", "inv-1"}, {"status", "credited"}}));
    QTest::keyClicks(dialog->amountField()->input(), QStringLiteral(",50"));
    dialog->createButton()->click();
    ASSERT_TRUE(waitUntil([&] { return server.count("POST", kCreditPath) == 1u; }));
    // The whole body is compared: ",50" was shown as 0,50 and goes out as 50 cents, with no other
    // field beside it.
    EXPECT_EQ(server.requests("POST", kCreditPath).back().json(), nlohmann::json({{"creditAmountCents", 50}}));
}

TEST_F(InvoiceCommandsTest, CreditNoteChecksTheAmountAndShowsTheServersAnswers) {
    signedIn();
    auto sent = invoiceRecord("inv-1", "sent");
    sent.invoiceNumber = "F-2026-0042";
    open(sent);

    // Amounts that are no credit: nothing is sent.
    for (const char* typed : {"", "0", "abc", "-5", "92233720368547758,08"}) {
        SCOPED_TRACE(typed);
        credit(QString::fromUtf8(typed));
        EXPECT_EQ(creditAlertText(), InvoiceCreditNoteDialog::invalidAmountText);
        // What was typed is there the next time.
        EXPECT_EQ(commands().creditAmount(), QString::fromUtf8(typed));
    }
    // Counted after all the alerts have been answered: the amount is checked on the device, before
    // a request is made.
    EXPECT_EQ(server.count("POST", kCreditPath), 0u);

    // The server refuses: its own text, word for word (markup stays text).
    server.enqueue("POST", kCreditPath,
                   StandInReply::json(409, {{"error", "Er is al een <b>creditnota</b> voor deze factuur."}}));
    credit(QStringLiteral("0,01"));
    EXPECT_EQ(creditAlertText(), QStringLiteral("Er is al een <b>creditnota</b> voor deze factuur."));
    ASSERT_EQ(server.count("POST", kCreditPath), 1u);
    EXPECT_EQ(server.requests("POST", kCreditPath).back().json(), nlohmann::json({{"creditAmountCents", 1}}));
    // A refusal keeps the amount, just as an invalid one does; only a credit note that was made
    // clears it.
    EXPECT_EQ(commands().creditAmount(), QStringLiteral("0,01"));

    // Another failure: the fixed text.
    server.enqueue("POST", kCreditPath, StandInReply::json(500, {{"error", "intern"}}));
    credit(QStringLiteral("50"));
    EXPECT_EQ(creditAlertText(), InvoiceCreditNoteDialog::failedText);

    // Made: the confirmation, a sync, and an empty field next time.
    ASSERT_TRUE(waitUntil([&] { return environment->syncStatus().kind() != SyncDisplayStatus::Case::syncing; }));
    const auto pulls = server.count("GET", "/api/sync/pull");
    server.enqueue("POST", kCreditPath, StandInReply::json(200, {{"id", "inv-1"}, {"status", "credited"}}));
    credit(QStringLiteral("121,00"));
    // Waits here itself instead of through creditAlertText(), which closes the alert, because the
    // title and the picture need it open.
    ASSERT_TRUE(waitUntil([&] { return commands().creditAlert() != nullptr && !commands().isCreatingCreditNote(); }));
    EXPECT_EQ(commands().creditAlert()->windowTitle(), QStringLiteral("Creditnota aangemaakt"));
    ui::test::ScreenTest::grab(*commands().creditAlert(), "invoice-window-credit-note-made");
    EXPECT_EQ(creditAlertText(), InvoiceCreditNoteDialog::createdText);
    EXPECT_EQ(server.requests("POST", kCreditPath).back().json(), nlohmann::json({{"creditAmountCents", 12100}}));
    EXPECT_TRUE(waitUntil([&] { return server.count("GET", "/api/sync/pull") > pulls; }));
    EXPECT_TRUE(commands().creditAmount().isEmpty());
    ASSERT_TRUE(window->trigger(QStringLiteral("Maak credit factuur")));
    EXPECT_TRUE(commands().creditDialog()->amountField()->text().isEmpty());
    ui::test::ScreenTest::grab(*commands().creditDialog(), "invoice-window-credit-note-dialog");
    commands().creditDialog()->cancelButton()->click();
}

// The answer arrives after the request, with the focus back in the invoice
// window: the message takes the keyboard, and Return or Space closes it.
TEST_F(InvoiceCommandsTest, TheCreditNoteMessageClosesByKeyboard) {
    signedIn();
    open(invoiceRecord("inv-1", "sent"));
    // Puts the invoice window in front first, so the alert has to take the activation and the
    // focus from it.
    QApplication::setActiveWindow(window->window());
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        server.enqueue("POST", kCreditPath, StandInReply::json(200, {{"id", "inv-1"}, {"status", "credited"}}));
        credit(QStringLiteral("1,00"));
        ASSERT_TRUE(waitUntil([&] { return commands().creditAlert() != nullptr && !commands().isCreatingCreditNote(); }));
        // Closing may destroy the alert. The QPointer then turns null, and the check below accepts
        // a destroyed alert as well as a hidden one.
        QPointer<QMessageBox> alert = commands().creditAlert();
        ui::test::ScreenTest::settle();
        EXPECT_EQ(QApplication::activeWindow(), alert.data()) << "the message is not the window in front";
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(focus->window(), alert.data()) << "the keyboard is in " << focus->metaObject()->className();
        // The key goes to whichever widget has the focus, not straight to the alert, so the test
        // fails when the keyboard stayed behind in another window.
        QTest::keyClick(focus, key);
        ui::test::ScreenTest::settle();
        EXPECT_TRUE(!alert || !alert->isVisible()) << "the key left the message open";
        // Clears away an alert that the key left open, so a failure with Return does not spoil the
        // round with Space.
        if (alert) alert->reject();
        ui::test::ScreenTest::settle();
    }
}

TEST_F(InvoiceCommandsTest, CreditNoteOfflineGivesTheFixedTextAndCancelKeepsTheAmount) {
    signedIn();
    open(invoiceRecord("inv-1", "paid"));
    ASSERT_TRUE(window->trigger(QStringLiteral("Maak credit factuur")));
    QTest::keyClicks(commands().creditDialog()->amountField()->input(), QStringLiteral("10"));
    // The commands object takes the amount while it is typed, not when the dialog is confirmed.
    // That is why it survives "Annuleren" and fills the next dialog.
    EXPECT_EQ(commands().creditAmount(), QStringLiteral("10"));
    commands().creditDialog()->cancelButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(commands().creditDialog(), nullptr);
    EXPECT_EQ(commands().creditAmount(), QStringLiteral("10"));

    server.stop();
    ASSERT_TRUE(window->trigger(QStringLiteral("Maak credit factuur")));
    EXPECT_EQ(commands().creditDialog()->amountField()->text(), QStringLiteral("10"));
    commands().creditDialog()->createButton()->click();
    // A missing connection gives the same text as a server error, since there is no answer to
    // quote.
    EXPECT_EQ(creditAlertText(), InvoiceCreditNoteDialog::failedText);
}

TEST_F(InvoiceCommandsTest, ACreditNoteStartedInAClosedWindowStillReachesTheServerAndSyncs) {
    signedIn();
    open(invoiceRecord("inv-1", "sent"));
    // The reply is held back so that the window can be destroyed while the request is under way.
    // The wait for the request matters too: closing earlier would test a request that was never
    // sent.
    server.hold("POST", kCreditPath);
    server.route("POST", kCreditPath, [](const RecordedRequest&) {
        return StandInReply::json(201, {{"unexpected", true}});  // 2xx whose body fits no record
    });
    credit(QStringLiteral("25"));
    ASSERT_TRUE(server.waitForRequests("POST", kCreditPath, 1));
    // From here on commands() must not be used. What happens after the answer can no longer depend
    // on the window or its dialogs.
    window.reset();
    // A sync already running would take the place of the one asked for.
    ASSERT_TRUE(waitUntil([&] { return environment->syncStatus().kind() != SyncDisplayStatus::Case::syncing; }));
    // Taken before the reply is released, so any pull counted above it comes after the server's
    // answer. The 201 alone has to be enough, because its body cannot be read as an invoice.
    const auto pulls = server.count("GET", "/api/sync/pull");
    server.release("POST", kCreditPath);
    ASSERT_TRUE(server.waitForReplies("POST", kCreditPath, 1));
    // The server made it, so the sync that brings it runs.
    EXPECT_TRUE(waitUntil([&] { return server.count("GET", "/api/sync/pull") > pulls; }));
}

// --- Draft deletion ---------------------------------------------------------------

TEST(DeleteDraftDialogTexts, NamesTheDraftByNumberThenLocalNumberThenAsThisDraft) {
    EXPECT_EQ(deleteDraftDialogLabel("F-2026-0042", "D-0007"), QStringLiteral("F-2026-0042"));
    EXPECT_EQ(deleteDraftDialogLabel(std::nullopt, "D-0007"), QStringLiteral("D-0007"));
    EXPECT_EQ(deleteDraftDialogLabel(std::nullopt, std::nullopt), QStringLiteral("dit concept"));
    // The label is placed right after the word "Factuur", so whatever deleteDraftDialogLabel()
    // returns has to read well there.
    EXPECT_EQ(deleteDraftDialogMessage(QStringLiteral("D-0007")),
              QStringLiteral("Factuur D-0007 en alle bijbehorende regelitems worden verwijderd. Dit kan niet ongedaan "
                             "worden gemaakt."));
}

TEST_F(InvoiceCommandsTest, DeletingADraftTombstonesItAndClosesItsWindowOpenedThroughTheShell) {
    auto& env = signedIn();
    auto draft = invoiceRecord("inv-1", "draft");
    draft.localDraftNumber = "D-0007";
    store(draft);
    store(invoiceRecord("inv-2", "sent"));
    startShell(env);

    // One window per invoice; opening an open one brings it forward.
    shell->openInvoiceWindow(InvoiceWindowID{"inv-1"});
    QWidget* first = shell->invoiceWindow("inv-1");
    ASSERT_NE(first, nullptr);
    // The shell's window is a host around the invoice content and has to take over the content's
    // minimum size, or it could be made smaller than the content allows.
    EXPECT_GE(first->minimumWidth(), InvoiceDetailWindow::minimumWindowSize.width());
    EXPECT_GE(first->minimumHeight(), InvoiceDetailWindow::minimumWindowSize.height());
    shell->openInvoiceWindow(InvoiceWindowID{"inv-2"});
    QWidget* second = shell->invoiceWindow("inv-2");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    shell->openInvoiceWindow(InvoiceWindowID{"inv-1"});
    // The same pointer comes back, so the second request for inv-1 made no new window. Activation
    // is left to the window system and is therefore waited for, not checked at once.
    EXPECT_EQ(shell->invoiceWindow("inv-1"), first);
    EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == first; }));
    EXPECT_EQ(visibleInvoiceWindows(), 2);

    auto* content = first->findChild<InvoiceDetailWindow*>();
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(waitUntil([&] { return content->detail().has_value(); }));
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Concept"));
    // The content is embedded in the host, which is why it has to be looked up as a child and why
    // the title is read from the host.
    EXPECT_FALSE(content->isWindow());
    // The draft's settings panel beside the page offers the deletion.
    ui::BrevantoButton* remove = nullptr;
    // The panel's button may appear later than the detail, so the wait looks it up again on each
    // try and leaves the pointer in remove for the clicks below.
    ASSERT_TRUE(waitUntil([&] {
        remove = first->findChild<ui::BrevantoButton*>(QStringLiteral("deleteDraft"));
        return remove != nullptr && remove->isVisible();
    }));
    remove->click();
    QMessageBox* dialog = content->commands()->deleteDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Factuur verwijderen?"));
    EXPECT_EQ(dialog->text(), deleteDraftDialogMessage(QStringLiteral("D-0007")));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    ui::test::ScreenTest::grab(*first, "invoice-window-in-shell");
    ui::test::ScreenTest::grab(*dialog, "invoice-window-delete-draft");

    // "Annuleren" changes nothing.
    dialog->findChild<QPushButton*>(QStringLiteral("deleteDraftCancel"))->click();
    QCoreApplication::processEvents();
    // The arrow needs the invoice to be found at all, so this checks both that the row is still
    // there and that it is not marked as deleted.
    EXPECT_FALSE(env.invoices()->fetchInvoice("inv-1")->deletedAt);

    remove->click();
    // Deleting closes and destroys the host. After the confirmation only this guarded pointer may
    // be used, no longer first, content or remove.
    QPointer<QWidget> host(first);
    content->commands()->deleteDialog()->findChild<QPushButton*>(QStringLiteral("deleteDraftConfirm"))->click();
    ASSERT_TRUE(waitUntil([&] { return host.isNull(); }));
    EXPECT_EQ(shell->invoiceWindow("inv-1"), nullptr);
    EXPECT_FALSE(env.invoices()->fetchInvoice("inv-1"));  // tombstoned, its delete queued
    // Only the deleted draft's window goes; the one on the other invoice stays registered.
    EXPECT_NE(shell->invoiceWindow("inv-2"), nullptr);
}

// A draft kept here after a colleague deleted it is made again under a new
// id while its window is open: the window is the new record's (opening that
// brings it forward, no second window on the same invoice), and what the
// window does reaches the record it shows.
TEST_F(InvoiceCommandsTest, AWindowOnADraftMadeAgainIsTheNewRecordsWindow) {
    auto& env = signedIn();
    auto draft = invoiceRecord("inv-1", "draft");
    draft.localDraftNumber = "D-0007";
    store(draft);
    startShell(env);
    shell->openInvoiceWindow(InvoiceWindowID{"inv-1"});
    QWidget* first = shell->invoiceWindow("inv-1");
    ASSERT_NE(first, nullptr);
    auto* content = first->findChild<InvoiceDetailWindow*>();
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(waitUntil([&] { return content->detail().has_value(); }));

    // The remake as the kept choice writes it: the new row, the old one a tombstone, the old id remembered.
    auto remade = draft;
    remade.id = "inv-9";
    // The three changes go in as one write. Split up, the window's live query could meet the
    // tombstone before the new row or the link between the ids exists, and would then see a plain
    // deletion.
    env.database()->write([&](DatabaseConnection& db) {
        saveRecord(db, remade);
        db.execute("UPDATE draft_invoice SET deleted_at = '2026-12-02T09:00:00.000Z' WHERE id = 'inv-1'");
        rememberRemadeIn(db, SyncEntityType::draftInvoice, "inv-1", "inv-9");
    });
    ASSERT_TRUE(waitUntil([&] { return content->detail() && content->detail()->invoice.id == "inv-9"; }));
    shell->openInvoiceWindow(InvoiceWindowID{"inv-9"});
    // Asking for the new id gives the widget that was opened under the old one, so the shell's
    // lookup has moved along with the record.
    EXPECT_EQ(shell->invoiceWindow("inv-9"), first);
    EXPECT_EQ(visibleInvoiceWindows(), 1);

    // "Verwijderen" deletes the draft shown, not the tombstone it was opened on.
    QPointer<QWidget> host(first);
    content->commands()->confirmDeleteDraft();
    ASSERT_NE(content->commands()->deleteDialog(), nullptr);
    content->commands()->deleteDialog()->findChild<QPushButton*>(QStringLiteral("deleteDraftConfirm"))->click();
    ASSERT_TRUE(waitUntil([&] { return host.isNull(); }));
    EXPECT_FALSE(env.invoices()->fetchInvoice("inv-9"));
    // The missing invoice alone does not show that the server will hear of it. Exactly one delete
    // has to be queued under the new id, inv-9.
    const auto queued = env.database()->read([](DatabaseConnection& db) {
        return db.fetchValue<std::int64_t>(
            "SELECT COUNT(*) FROM outbox_change WHERE entity_id = 'inv-9' AND operation = 'delete'");
    });
    EXPECT_EQ(queued.value_or(0), 1);
}

TEST_F(InvoiceCommandsTest, OnAStackTheInvoiceLeavesTheWindowTitleAloneAndADeletedDraftPopsIt) {
    signedIn();
    auto draft = invoiceRecord("inv-1", "draft");
    store(draft);
    QWidget host;
    host.setWindowTitle(QStringLiteral("Brevanto"));
    auto* list = new QWidget;
    auto* stack = new NavigationStack(list, &host);
    (new QVBoxLayout(&host))->addWidget(stack);
    host.resize(1100, 720);
    host.show();
    // As the list pushes an invoice: the window's content, made without a parent.
    auto* content = qobject_cast<InvoiceDetailWindow*>(makeInvoiceDetailWindow(*context, "inv-1", nullptr));
    ASSERT_NE(content, nullptr);
    stack->push(content, QStringLiteral("Factuur"));
    EXPECT_FALSE(content->isWindow());
    ASSERT_TRUE(waitUntil([&] { return content->detail().has_value(); }));
    // The content still sets its own title. In the shell that title reaches the host, but on a
    // stack the surrounding window belongs to more than this invoice and keeps its own.
    EXPECT_EQ(content->windowTitle(), QStringLiteral("Concept"));
    EXPECT_EQ(host.windowTitle(), QStringLiteral("Brevanto")) << "the window around the stack keeps its title";
    // Popping destroys the content, so the wait watches a guarded pointer. The stack is then back
    // at its root, the list.
    QPointer<InvoiceDetailWindow> shown(content);
    content->commands()->confirmDeleteDraft();
    ASSERT_NE(content->commands()->deleteDialog(), nullptr);
    content->commands()->deleteDialog()->findChild<QPushButton*>(QStringLiteral("deleteDraftConfirm"))->click();
    ASSERT_TRUE(waitUntil([&] { return shown.isNull(); }));
    EXPECT_EQ(stack->depth(), 1);
    EXPECT_EQ(stack->top(), list);
    EXPECT_TRUE(host.isVisible()) << "the window that held the stack stays open";
}

TEST_F(InvoiceCommandsTest, ADraftSentMeanwhileIsNotDeletedAndTheFailureShowsInTheStatusBar) {
    auto& env = signedIn();
    auto draft = invoiceRecord("inv-1", "draft");
    draft.invoiceNumber = "F-2026-0050";
    open(draft);
    commands().confirmDeleteDraft();
    ASSERT_NE(commands().deleteDialog(), nullptr);
    // This draft has an invoice number, so the dialog names it by that.
    EXPECT_EQ(commands().deleteDialog()->text(), deleteDraftDialogMessage(QStringLiteral("F-2026-0050")));

    // A sync finalised it while the confirmation was open.
    auto sent = draft;
    sent.status = "sent";
    // Saved under the same id while the dialog is open, so the status has to be judged again when
    // the user confirms, not only when the dialog was opened.
    store(sent);
    // deleted starts as true, so the check below passes only if the signal really carried false.
    bool ended = false, deleted = true;
    QObject::connect(&commands(), &InvoiceWindowCommands::deleteFinished, [&](bool ok) { ended = true, deleted = ok; });
    commands().deleteDialog()->findChild<QPushButton*>(QStringLiteral("deleteDraftConfirm"))->click();
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_FALSE(deleted);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(env.invoices()->fetchInvoice("inv-1"));
    auto* bar = commands().statusBar();
    EXPECT_EQ(bar->state(), ui::InlineStatusBar::State::failure(InvoiceWindowCommands::deleteFailedText));
    QTest::qWait(300);
    ui::test::ScreenTest::grab(*window, "invoice-window-delete-failed");
    // Emits the bar's own signal in place of a click on it; the commands object answers by putting
    // the bar back to idle.
    emit bar->dismissRequested();
    EXPECT_EQ(bar->state(), ui::InlineStatusBar::State::idle());

    // Not a draft (any more): no confirmation.
    ASSERT_TRUE(waitUntil([&] { return window->detail() && window->detail()->invoice.status == "sent"; }));
    commands().confirmDeleteDraft();
    QCoreApplication::processEvents();
    EXPECT_EQ(commands().deleteDialog(), nullptr);
}

}  // namespace
}  // namespace brevanto::testing
