// The send sheet as a person uses it, against the stand-in server and a real
// database file: composing from the organisation's templates, sending now, later,
// again and as a reminder, the sender address, failures, offline, and the
// sheet's lifetime while a send runs.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QTimeEdit>
#include <QMessageBox>
#include <QPushButton>

#include "SendSheetFixture.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/BrevantoCalendarGrid.hpp"
#include "UI/BrevantoDateField.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/VariableTextEditor.hpp"

namespace brevanto::testing {
namespace {

using email::SendMode;

// The keys of a JSON object, sorted.
std::vector<std::string> keysOf(const nlohmann::json& object) {
    std::vector<std::string> keys;
    // nlohmann::json keeps the members of an object in a std::map, so they come out in
    // alphabetical order; the expected lists have to be written in that order.
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

TEST_F(SendSheetTest, AnInvoiceIsComposedFromTheDutchTemplateAndSentNow) {
    seedOrg();
    seedTemplates();
    open(SendMode::invoice());
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Factuur versturen"));
    EXPECT_EQ(sheet->recipientField()->text(), QStringLiteral("boekhouding@bakkerij.nl"));
    EXPECT_EQ(model().selectedTemplateId(), "t-nl");  // language before the default "t-en"
    EXPECT_EQ(sheet->subjectEditor()->text(), QStringLiteral("Factuur 2025-0007 van Studio Noord"));
    // The angle brackets in the customer's name must show as typed, so the text may not be read as
    // markup.
    EXPECT_TRUE(sheet->bodyEditor()->text().startsWith(QStringLiteral("Beste Bakkerij <Noord>,\n\nIn de bijlage factuur 2025-0007 van ")));
    // "betaal_factuur" is not one of the filled variables, so its placeholder stays in the text
    // and goes to the server that way.
    EXPECT_TRUE(sheet->bodyEditor()->text().contains(QStringLiteral("te betalen voor 30-04-2025.\n\n{{betaal_factuur}}")));
    EXPECT_FALSE(model().bodyEdited());  // the sheet's own fill is no edit
    EXPECT_EQ(sheet->templatePicker()->shownText(), QStringLiteral("Factuur NL"));
    // isVisibleTo asks whether a widget would show within the sheet, so a section counts as
    // visible even when it is scrolled out of view.
    EXPECT_TRUE(sheet->attachmentsSection()->isVisibleTo(sheet.get()));
    EXPECT_TRUE(sheet->scheduleSection()->isVisibleTo(sheet.get()));
    EXPECT_FALSE(sheet->senderSection()->isVisibleTo(sheet.get()));
    EXPECT_EQ(sheet->submitButton()->text(), QStringLiteral("Verstuur nu"));
    grab(*sheet, "send-sheet-composing");
    EXPECT_EQ(sheet->minimumSize(), QSize(560, 680));
    // A second picture at the smallest size the sheet allows, where the form has the least room.
    sheet->resize(sheet->minimumSize());
    grab(*sheet, "send-sheet-minimum");

    submitAndWait();
    const auto requests = server.requests("POST", kInvoicePath + "/send");
    ASSERT_EQ(requests.size(), 1u);
    const auto body = requests[0].json();
    // The exact key list shows that optional fields are left out when they have no use: no
    // attachmentKeys, fromEmail or scheduledAt.
    EXPECT_EQ(keysOf(body), (std::vector<std::string>{"body", "recipientEmail", "subject"}));
    EXPECT_EQ(body["recipientEmail"], "boekhouding@bakkerij.nl");
    EXPECT_EQ(body["subject"], "Factuur 2025-0007 van Studio Noord");
    // What the editor shows is what is sent, including the placeholder that was left in it.
    EXPECT_EQ(body["body"], sheet->bodyEditor()->text().toStdString());
    EXPECT_EQ(syncRequests, 1);
    EXPECT_TRUE(model().sent());
    // After the send only closing is left: the form, the submit button and the cancel button make
    // way for the outcome.
    EXPECT_FALSE(sheet->submitButton()->isVisibleTo(sheet.get()));
    EXPECT_FALSE(sheet->cancelButton()->isVisibleTo(sheet.get()));
    EXPECT_TRUE(sheet->closeButton()->isVisibleTo(sheet.get()));
    EXPECT_EQ(model().outcomeTitle(), QStringLiteral("Verstuurd!"));
    EXPECT_EQ(model().outcomeMessage(),
              QStringLiteral("Aan boekhouding@bakkerij.nl\nOnderwerp: Factuur 2025-0007 van Studio Noord"));
    EXPECT_TRUE(sheet->visibleTexts().contains(QStringLiteral("Verstuurd!")));
    EXPECT_FALSE(sheet->recipientField()->isVisibleTo(sheet.get()));
    grab(*sheet, "send-sheet-sent");
    sheet->closeButton()->click();
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(SendSheetTest, TheOutcomeShowsTheSubjectWithTheNumberTheSendGave) {
    // A draft has no number until the send: the server fills it in, and the
    // outcome shows the subject as the customer got it.
    struct Case {
        const char* why;
        bool schedule;
        nlohmann::json reply;
        const char* subjectLine;
    };
    // The outcome takes the number from the reply, as with 2025-0008 in the first row. Without one
    // it puts words in its place, and these differ: "ingevuld" for a mail that has gone out,
    // "volgt" for one that is still waiting.
    const Case cases[] = {
        {"sent now", false, {{"id", "inv-1"}, {"status", "sent"}, {"invoiceNumber", "2025-0008"}, {"totalCents", 1}},
         "Onderwerp: Factuur 2025-0008 van Studio Noord"},
        {"scheduled", true, {{"id", "inv-1"}, {"status", "scheduled"}, {"invoiceNumber", "2025-0009"}},
         "Onderwerp: Factuur 2025-0009 van Studio Noord"},
        // Without a number in the answer the outcome says in words what the
        // server fills in, never its placeholder.
        {"sent now, an answer without a number", false, {{"id", "inv-1"}, {"status", "sent"}, {"totalCents", 1}},
         "Onderwerp: Factuur (factuurnummer ingevuld bij het versturen) van Studio Noord"},
        {"scheduled, an answer without a number", true, {{"id", "inv-1"}, {"status", "scheduled"}},
         "Onderwerp: Factuur (factuurnummer volgt bij het versturen) van Studio Noord"},
    };
    seedOrg();
    seedTemplates();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The route is set anew for each row. The handler holds its own copy of the reply, because
        // it runs later, when the request arrives.
        server.route("POST", kInvoicePath + (c.schedule ? "/schedule" : "/send"),
                     [reply = c.reply](const RecordedRequest&) { return StandInReply::json(200, reply); });
        // Taking the number away makes the variable empty, and an empty value leaves
        // {{factuurnummer}} in the subject. That is what the outcome has to resolve afterwards.
        DraftInvoiceRecord draft = invoiceRecord();
        draft.status = "draft";
        draft.invoiceNumber.reset();
        open(SendMode::invoice(), draft);
        EXPECT_EQ(sheet->subjectEditor()->text(), QStringLiteral("Factuur {{factuurnummer}} van Studio Noord"));
        if (c.schedule) sheet->scheduleToggle()->toggle()->click();
        settle();
        submitAndWait();
        ASSERT_TRUE(model().sent());
        // The second line of the message holds the subject. value(1) gives an empty string if that
        // line is missing, so the comparison fails without an index out of range.
        EXPECT_EQ(model().outcomeMessage().split(QLatin1Char('\n')).value(1), QString::fromUtf8(c.subjectLine));
        EXPECT_TRUE(sheet->visibleTexts().join(QLatin1Char('\n')).contains(QString::fromUtf8(c.subjectLine)));
        // The check covers all visible texts, not just the outcome, so a placeholder left anywhere
        // in the sheet makes it fail.
        EXPECT_FALSE(sheet->visibleTexts().join(QLatin1Char('\n')).contains(QStringLiteral("{{")));
    }
}

TEST_F(SendSheetTest, ACreditNoteUsesItsTemplateAndTheSendCall) {
    seedOrg();
    seedTemplates();
    // The address on the credit note itself goes before the customer's billing address, which the
    // other tests see as the recipient.
    DraftInvoiceRecord credit = invoiceRecord();
    credit.creditedInvoiceId = "inv-0";
    credit.invoiceEmail = "factuur@bakkerij.nl";
    open(SendMode::creditnote(), credit);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Creditnota versturen"));
    // Exactly one template shows that the credit-note type was matched; the fallback would have
    // offered the whole list.
    EXPECT_EQ(model().templates().size(), 1u);
    EXPECT_EQ(sheet->subjectEditor()->text(), QStringLiteral("Creditnota 2025-0007"));
    submitAndWait();
    // A credit note has no call of its own: it goes out through the same path as an invoice.
    ASSERT_EQ(server.count("POST", kInvoicePath + "/send"), 1u);
    EXPECT_EQ(server.requests("POST", kInvoicePath + "/send")[0].json()["recipientEmail"], "factuur@bakkerij.nl");
}

TEST_F(SendSheetTest, WithoutTemplatesTheSheetWritesItsOwnTexts) {
    struct Case {
        SendMode mode;
        std::optional<CustomerRecord> customer;
        const char* subject;
        const char* greeting;
    };
    // Nothing is seeded here, so the subject falls back to the title of the mode and the body to
    // the default text. The second row also has no customer, which leaves the greeting general and
    // the recipient empty.
    const Case cases[] = {
        {SendMode::invoice(), customerRecord(), "Factuur versturen", "Beste Bakkerij <Noord>,"},
        {SendMode::resend(), std::nullopt, "Opnieuw versturen", "Beste klant,"},
    };
    for (const auto& c : cases) {
        open(c.mode, invoiceRecord(), c.customer);
        EXPECT_EQ(sheet->subjectEditor()->text(), QString::fromUtf8(c.subject));
        EXPECT_TRUE(sheet->bodyEditor()->text().startsWith(QString::fromUtf8(c.greeting)));
        EXPECT_FALSE(sheet->templatePicker()->isVisibleTo(sheet.get()));
        EXPECT_EQ(sheet->recipientField()->text(), c.customer ? QStringLiteral("boekhouding@bakkerij.nl") : QString());
        // This condition can only fail in the row without a customer: there the recipient is empty
        // and the button must be disabled.
        EXPECT_FALSE(sheet->submitButton()->isEnabled() && !c.customer);
    }
}

TEST_F(SendSheetTest, TextTypedBeforeTheTemplatesLoadedIsReplaced) {
    seedTemplates();
    // The model is made by hand and not through open(), because the test has to set the recipient
    // before the model has finished preparing.
    auto* model = new SendInvoiceModel(services(), "inv-1", invoiceRecord(), customerRecord(), SendMode::invoice());
    sheet = std::make_unique<SendInvoiceSheet>(model, &dialogs);
    model->setRecipientEmail("typed@voorbeeld.nl");
    sheet->show();
    // Preparing ends by filling in the default recipient, which replaces the address that was set
    // before it.
    ASSERT_TRUE(waitUntil([&] { return model->isPrepared(); }));
    EXPECT_EQ(sheet->recipientField()->text(), QStringLiteral("boekhouding@bakkerij.nl"));
}

TEST_F(SendSheetTest, SwitchingTemplatesAsksOnlyAfterARealBodyEdit) {
    seedOrg();
    seedTemplates();
    open(SendMode::invoice());
    // Only the subject edited: the next template replaces both without asking.
    model().setSubject("Mijn onderwerp");
    // pick takes the position in the list as shown, so the indexes 0, 1 and 2 in this test depend
    // on the names of the seeded templates.
    sheet->templatePicker()->pick(2);  // "Kort" (the list is in name order)
    settle();
    EXPECT_EQ(model().selectedTemplateId(), "t-kort");
    EXPECT_EQ(sheet->subjectEditor()->text(), QStringLiteral("Kort: 2025-0007"));
    EXPECT_EQ(sheet->bodyEditor()->text(), QStringLiteral("Kort bericht"));
    EXPECT_EQ(sheet->overwriteConfirmation(), nullptr);

    // A body edit: the subject changes at once, the body waits for the answer.
    model().editBody("Mijn eigen tekst");
    // The new subject is shown while the question about the body is still open, so answering
    // "Behouden" has to undo that change.
    sheet->templatePicker()->pick(0);  // "Factuur NL"
    settle();
    EXPECT_EQ(sheet->subjectEditor()->text(), QStringLiteral("Factuur 2025-0007 van Studio Noord"));
    ASSERT_NE(sheet->overwriteConfirmation(), nullptr);
    QMessageBox* box = sheet->overwriteConfirmation();
    EXPECT_EQ(box->text(), QStringLiteral("Berichttekst bewerkt"));
    // Plain text keeps the message box from reading its content as markup.
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    // The lambda holds box by reference. After box is pointed at the second confirmation further
    // down, the same lambda searches the buttons of that one.
    auto button = [&](const char* text) -> QAbstractButton* {
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QString::fromUtf8(text)) return b;
        return nullptr;
    };
    ASSERT_NE(button("Behouden"), nullptr);
    button("Behouden")->click();
    settle();
    EXPECT_EQ(model().messageBody(), "Mijn eigen tekst");
    // Keeping the text also keeps the edit flag, which is why the next switch asks again.
    EXPECT_TRUE(model().bodyEdited());
    // The kept body keeps the template and subject it was written under.
    EXPECT_EQ(model().selectedTemplateId(), "t-kort");
    EXPECT_EQ(sheet->subjectEditor()->text(), QStringLiteral("Kort: 2025-0007"));

    sheet->templatePicker()->pick(1);  // "Invoice EN"
    settle();
    ASSERT_NE(sheet->overwriteConfirmation(), nullptr);
    // The first box has been answered, so the pointer is fetched again before a button is looked
    // up in it.
    box = sheet->overwriteConfirmation();
    button("Overschrijven")->click();
    settle();
    EXPECT_EQ(sheet->bodyEditor()->text(), QStringLiteral("Dear Bakkerij <Noord>"));
    // Overwriting makes the text the template's own again, so the flag is cleared and a further
    // switch would not ask.
    EXPECT_FALSE(model().bodyEdited());
}

TEST_F(SendSheetTest, AResendCarriesTheUploadedAttachmentsInOrder) {
    seedOrg();
    seedTemplates();
    open(SendMode::resend());
    EXPECT_FALSE(sheet->scheduleSection()->isVisibleTo(sheet.get()));
    EXPECT_EQ(sheet->submitButton()->text(), QStringLiteral("Opnieuw versturen"));
    // Each entry in answers is one reply of the file chooser, here with two files at once. The
    // capitals in the extensions must not affect the content types checked below.
    dialogs.answers.push_back({makeFile(QStringLiteral("Uren maart.PDF"), 1536), makeFile(QStringLiteral("FOTO.JPG"), 300)});
    sheet->addAttachmentButton()->click();
    ASSERT_TRUE(waitUntil([&] { return model().attachedFiles().size() == 2; }));
    settle();
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].nameFilters,
              QStringList{QStringLiteral("Bijlagen (*.pdf *.PDF *.jpg *.JPG *.jpeg *.JPEG *.png *.PNG *.gif *.GIF)")});

    // One multipart request with a "files" part per file, in the chosen order.
    const auto uploads = server.requests("POST", kUploadPath);
    ASSERT_EQ(uploads.size(), 1u);
    // rfind with position 0 tests only the start of the header, so the rest of the boundary is
    // left open.
    EXPECT_EQ(uploads[0].header("Content-Type").value_or("").rfind("multipart/form-data; boundary=brevanto-", 0), 0u);
    ASSERT_EQ(uploads[0].formParts.size(), 2u);
    EXPECT_EQ(uploads[0].formParts[0].name, "files");
    EXPECT_EQ(uploads[0].formParts[0].filename, "Uren maart.PDF");
    EXPECT_EQ(uploads[0].formParts[0].contentType, "application/pdf");
    // The full content is compared, so a part that is cut short or padded would be noticed.
    EXPECT_EQ(uploads[0].formParts[0].content, std::string(1536, 'x'));
    EXPECT_EQ(uploads[0].formParts[1].filename, "FOTO.JPG");
    EXPECT_EQ(uploads[0].formParts[1].contentType, "image/jpeg");
    const QStringList shown = sheet->visibleTexts();
    EXPECT_TRUE(shown.contains(QStringLiteral("Uren maart.PDF")));
    EXPECT_TRUE(shown.contains(QStringLiteral("1 KB")));
    grab(*sheet, "send-sheet-attachments");

    submitAndWait();
    const auto requests = server.requests("POST", kInvoicePath + "/resend");
    ASSERT_EQ(requests.size(), 1u);
    // The resend refers to the files by the keys from the upload reply, not by their names, and in
    // the order in which they were chosen.
    EXPECT_EQ(requests[0].json()["attachmentKeys"], nlohmann::json::array({"key-Uren maart.PDF", "key-FOTO.JPG"}));
    EXPECT_EQ(syncRequests, 1);
}

TEST_F(SendSheetTest, AttachmentLimitsCountFirstThenSizeBeforeReading) {
    open(SendMode::invoice());
    // The server reports a listed file of 10485660 bytes.
    server.route("POST", kUploadPath, [](const RecordedRequest& r) {
        // The model adds up the sizes the server reports, not those of the files on disk. The 10
        // bytes of "groot.pdf" therefore count as 10485660, which leaves room for exactly 100
        // more.
        nlohmann::json list = nlohmann::json::array();
        for (const auto& part : r.formParts)
            list.push_back({{"key", "key-" + part.filename}, {"filename", part.filename},
                            {"contentType", part.contentType},
                            {"size", part.filename == "groot.pdf" ? 10485660 : part.content.size()}});
        return StandInReply::json(200, {{"attachments", list}});
    });
    dialogs.answers.push_back({makeFile(QStringLiteral("groot.pdf"), 10)});
    sheet->addAttachmentButton()->click();
    ASSERT_TRUE(waitUntil([&] { return model().attachedFiles().size() == 1; }));

    // One byte over the total: refused, nothing sent.
    dialogs.answers.push_back({makeFile(QStringLiteral("101.pdf"), 101)});
    sheet->addAttachmentButton()->click();
    settle();
    EXPECT_EQ(model().errorMessage(), SendInvoiceModel::tooLargeText);
    // Still one upload: the refusal comes before any request is made.
    EXPECT_EQ(server.count("POST", kUploadPath), 1u);

    // Exactly 10485760 together: uploaded; the earlier error stays.
    dialogs.answers.push_back({makeFile(QStringLiteral("100.pdf"), 100)});
    sheet->addAttachmentButton()->click();
    ASSERT_TRUE(waitUntil([&] { return model().attachedFiles().size() == 2; }));
    // 10485660 + 100 is exactly the limit, so the limit itself is still allowed.
    EXPECT_EQ(model().totalAttachmentBytes(), SendInvoiceModel::kMaxAttachmentBytes);
    EXPECT_EQ(model().errorMessage(), SendInvoiceModel::tooLargeText);

    // Two listed, two more chosen, far too large as well: the count is reported.
    const QString huge = makeFile(QStringLiteral("huge.gif"), 4LL << 30);  // 4 GiB, sparse: never read
    // Two listed and two chosen make four, one more than the sheet takes. As the files break both
    // limits, the message shows which check comes first.
    dialogs.answers.push_back({huge, makeFile(QStringLiteral("b.png"), 5)});
    sheet->addAttachmentButton()->click();
    settle();
    EXPECT_EQ(model().errorMessage(), SendInvoiceModel::tooManyAttachmentsText);
    // The same file alone breaks only the size limit, at once.
    model().removeAttachment("key-100.pdf");
    dialogs.answers.push_back({huge});
    sheet->addAttachmentButton()->click();
    // There is no settle() before this check: the refusal has to come within the click, from the
    // file's size alone, without starting to read 4 GiB.
    EXPECT_FALSE(model().isUploading());
    EXPECT_EQ(model().errorMessage(), SendInvoiceModel::tooLargeText);
    EXPECT_EQ(server.count("POST", kUploadPath), 2u);

    // An unreadable file alone does nothing; a cancelled chooser neither.
    dialogs.answers.push_back({folder.filePath(QStringLiteral("bestaat-niet.pdf"))});
    // The first click takes the answer with the missing file; the second finds no answer left,
    // which counts as a cancelled chooser.
    sheet->addAttachmentButton()->click();
    sheet->addAttachmentButton()->click();
    settle();
    EXPECT_EQ(server.count("POST", kUploadPath), 2u);
    EXPECT_FALSE(model().isUploading());
}

TEST_F(SendSheetTest, ThreeAttachmentsHideTheAddButtonAndUploadFailuresKeepTheList) {
    open(SendMode::invoice());
    dialogs.answers.push_back({makeFile(QStringLiteral("a.pdf"), 1), makeFile(QStringLiteral("b.pdf"), 2)});
    sheet->addAttachmentButton()->click();
    ASSERT_TRUE(waitUntil([&] { return model().attachedFiles().size() == 2; }));
    // The text of a 409 is shown as the server wrote it, angle brackets included, and the two
    // files already listed stay.
    server.enqueue("POST", kUploadPath, StandInReply::json(409, {{"error", "Bestand <c> is geweigerd"}}));
    dialogs.answers.push_back({makeFile(QStringLiteral("c.pdf"), 3)});
    sheet->addAttachmentButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !model().isUploading(); }));
    EXPECT_EQ(model().errorMessage(), QStringLiteral("Bestand <c> is geweigerd"));
    EXPECT_EQ(model().attachedFiles().size(), 2u);
    // The queued 500 is not used up by the cancelled chooser below, since no request goes out; it
    // answers the upload after that.
    server.enqueue("POST", kUploadPath, StandInReply::json(500, {{"error", "kapot"}}));
    sheet->addAttachmentButton()->click();  // the chooser has no answer left: cancelled
    dialogs.answers.push_back({makeFile(QStringLiteral("c.pdf"), 3)});
    sheet->addAttachmentButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !model().isUploading(); }));
    settle();
    EXPECT_EQ(model().errorMessage(), SendInvoiceModel::uploadFailedText);
    // No queued reply is left, so the usual one answers and the same file now goes through: an
    // earlier failure does not block a new attempt.
    dialogs.answers.push_back({makeFile(QStringLiteral("c.pdf"), 3)});
    sheet->addAttachmentButton()->click();
    ASSERT_TRUE(waitUntil([&] { return model().attachedFiles().size() == 3; }));
    settle();
    EXPECT_FALSE(sheet->addAttachmentButton()->isVisibleTo(sheet.get()));
    ASSERT_EQ(sheet->removeButtons().size(), 3);
    // Removing the middle entry closes the gap, so "c.pdf" moves to index 1, and with two files
    // left the add button returns.
    sheet->removeButtons()[1]->click();
    settle();
    EXPECT_TRUE(sheet->addAttachmentButton()->isVisibleTo(sheet.get()));
    ASSERT_EQ(model().attachedFiles().size(), 2u);
    EXPECT_EQ(model().attachedFiles()[1].filename, "c.pdf");
}

TEST_F(SendSheetTest, ASecondReminderSendsItsLevelWithoutAttachmentsOrSchedule) {
    seedTemplates();
    open(SendMode::reminder("reminder_2"));
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("2e herinnering versturen"));
    EXPECT_FALSE(sheet->attachmentsSection()->isVisibleTo(sheet.get()));
    EXPECT_FALSE(sheet->scheduleSection()->isVisibleTo(sheet.get()));
    // The subject comes from the template whose type equals the reminder level.
    EXPECT_EQ(sheet->subjectEditor()->text(), QStringLiteral("2e herinnering 2025-0007"));
    EXPECT_EQ(sheet->submitButton()->text(), QStringLiteral("Herinnering versturen"));
    submitAndWait();
    const auto requests = server.requests("POST", kInvoicePath + "/reminders");
    ASSERT_EQ(requests.size(), 1u);
    const auto body = requests[0].json();
    // The level is the one field a reminder adds to those of an ordinary send; no attachments or
    // schedule go along.
    EXPECT_EQ(keysOf(body), (std::vector<std::string>{"body", "level", "recipientEmail", "subject"}));
    EXPECT_EQ(body["level"], "reminder_2");
    // The expected amount is made with the same formatter the sheet uses, so the test does not
    // depend on its spacing or sign.
    EXPECT_EQ(body["body"], "Wij missen nog " + ui::BrevantoFormat::euro(121000).toStdString() + ".");
    EXPECT_EQ(syncRequests, 1);
}

TEST_F(SendSheetTest, ALaterSendIsScheduledInUtcWithoutAttachments) {
    seedOrg();
    seedTemplates();
    open(SendMode::invoice());
    // The file is uploaded before the switch to "later", so that the key list further down can
    // show that it is left out of the scheduled request.
    dialogs.answers.push_back({makeFile(QStringLiteral("a.pdf"), 10)});
    sheet->addAttachmentButton()->click();
    ASSERT_TRUE(waitUntil([&] { return model().attachedFiles().size() == 1; }));
    sheet->scheduleToggle()->toggle()->click();
    settle();
    EXPECT_TRUE(model().showSchedule());
    // A scheduled send carries no attachments, so none are shown.
    EXPECT_FALSE(sheet->attachmentsSection()->isVisibleTo(sheet.get()));
    EXPECT_TRUE(sheet->scheduleDateRow()->isVisibleTo(sheet.get()));
    EXPECT_EQ(sheet->submitButton()->text(), QStringLiteral("Inplannen"));
    // Amsterdam wall-clock time, an hour from now, whatever the device's zone.
    auto* day = sheet->scheduleDayField();
    auto* time = sheet->scheduleTimeEdit();
    // The proposal of 10:00 is an hour after the current time in this test, 09:00 in Amsterdam on
    // 15 January 2027; the checks on past moments below build on that.
    EXPECT_EQ(day->valueText(), QStringLiteral("15-01-2027"));
    EXPECT_EQ(time->text(), QStringLiteral("10:00"));
    // The day comes from the program's month grid, the hour and minute are typed.
    day->valueButton()->click();
    ASSERT_TRUE(day->isPickerShown());
    ASSERT_NE(day->grid(), nullptr);
    day->grid()->pick(amsterdamTime(2027, 1, 20, 0));
    EXPECT_FALSE(day->isPickerShown());  // a picked day closes the grid
    // The time edit changes only the hour and minute; the model puts them together with the day
    // picked in the grid.
    time->setTime(QTime(8, 30));
    EXPECT_EQ(model().scheduleAt(), amsterdamTime(2027, 1, 20, 8, 30));
    // Only moments from now on are offered: a past day cannot be picked (the
    // grid stays open on the chosen one), and today offers no earlier time.
    day->valueButton()->click();
    ASSERT_NE(day->grid(), nullptr);
    // Days are judged as a whole: 23:00 on the 14th is refused, while midnight on the 15th is
    // accepted although it lies before the current 09:00.
    EXPECT_FALSE(day->grid()->isPickable(amsterdamTime(2027, 1, 14, 23)));
    EXPECT_TRUE(day->grid()->isPickable(amsterdamTime(2027, 1, 15, 0)));
    day->grid()->pick(amsterdamTime(2027, 1, 14, 0));
    EXPECT_TRUE(day->isPickerShown());
    EXPECT_EQ(model().scheduleAt(), amsterdamTime(2027, 1, 20, 8, 30));
    grab(*sheet, "send-sheet-schedule-past-days");
    if (!day->isPickerShown()) day->valueButton()->click();  // the picture took the focus
    ASSERT_NE(day->grid(), nullptr);
    // Picking today would keep 08:30, which has already passed, so the moment is raised to 09:00.
    day->grid()->pick(amsterdamTime(2027, 1, 15, 0));
    EXPECT_EQ(model().scheduleAt(), amsterdamTime(2027, 1, 15, 9));
    // With today chosen, an earlier time is raised in the field itself as well, so what is shown
    // and what the model holds stay equal.
    time->setTime(QTime(8, 0));
    EXPECT_EQ(time->time(), QTime(9, 0));
    EXPECT_EQ(model().scheduleAt(), amsterdamTime(2027, 1, 15, 9));
    // Back on a later day the lower bound no longer applies and 08:30 is accepted again.
    day->valueButton()->click();
    day->grid()->pick(amsterdamTime(2027, 1, 20, 0));
    time->setTime(QTime(8, 30));
    EXPECT_EQ(model().scheduleAt(), amsterdamTime(2027, 1, 20, 8, 30));
    grab(*sheet, "send-sheet-schedule");
    // The grid left open when "Inplannen" is pressed goes with the form.
    day->valueButton()->click();
    ASSERT_TRUE(day->isPickerShown());

    submitAndWait();
    EXPECT_EQ(server.count("POST", kInvoicePath + "/send"), 0u);
    const auto requests = server.requests("POST", kInvoicePath + "/schedule");
    ASSERT_EQ(requests.size(), 1u);
    const auto body = requests[0].json();
    EXPECT_EQ(keysOf(body), (std::vector<std::string>{"body", "recipientEmail", "scheduledAt", "subject"}));
    // Amsterdam is an hour ahead of UTC in January, so the chosen 08:30 goes out as 07:30Z.
    EXPECT_EQ(body["scheduledAt"], "2027-01-20T07:30:00Z");
    EXPECT_EQ(syncRequests, 1);
    EXPECT_EQ(model().outcomeTitle(), QStringLiteral("Ingepland!"));
    const QStringList lines = model().outcomeMessage().split(QLatin1Char('\n'));
    // The three lines are the recipient, the subject and the moment of sending, the last one again
    // in Amsterdam time.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("Aan boekhouding@bakkerij.nl"));
    EXPECT_EQ(lines[2], QStringLiteral("Verzenddatum: ") + ui::BrevantoFormat::shortDate(amsterdamTime(2027, 1, 20, 8, 30)) +
                            QStringLiteral(" 08:30"));
    EXPECT_FALSE(day->isPickerShown());
    grab(*sheet, "send-sheet-scheduled");
}

// "Later versturen" in a sheet shorter than its form: the new rows come into
// view, the date button says what it is, and the month grid opens beside the
// button without covering the section's heading above it.
TEST_F(SendSheetTest, TheScheduleRowsComeIntoViewAndTheGridLeavesTheHeadingFree) {
    seedOrg();
    seedTemplates();
    open(SendMode::invoice());
    // At the top of an 800-point screen, with no room for the grid at the button's trailing side.
    sheet->resize(680, 560);
    sheet->move(60, 0);
    settle();
    sheet->scheduleToggle()->toggle()->click();
    settle();
    QWidget* row = sheet->scheduleDateRow();
    ASSERT_TRUE(row->isVisibleTo(sheet.get()));
    auto* scroll = sheet->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // The row is measured in the coordinates of the scroll view's viewport, and the whole of it
    // has to lie inside; a row that is partly visible fails.
    const QRect inView(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(inView))
        << "the date row lies at " << inView.top() << ".." << inView.bottom() << " of a view "
        << scroll->viewport()->height() << " high";
    auto* day = sheet->scheduleDayField();
    // The name for screen readers holds both the label and the current date, because the button's
    // own text is only the date.
    EXPECT_EQ(day->valueButton()->accessibleName(), QStringLiteral("Verzenddatum: ") + day->valueText());
    grab(*sheet, "send-sheet-schedule-short");

    day->valueButton()->click();
    ASSERT_TRUE(day->isPickerShown());
    settle();
    // The grid sits in a window of its own, and the position of that window is what decides which
    // parts of the sheet are covered.
    QWidget* popover = day->grid() != nullptr ? day->grid()->window() : nullptr;
    ASSERT_NE(popover, nullptr);
    // What the grid must leave readable above the row: the heading's text, the
    // switch's label and the switch itself.
    const auto textOnScreen = [](const QLabel* label) {
        // A label can be wider than its text. Only the rectangle of the text itself is taken, so
        // the grid may lie over the empty part of the label.
        const QRect text = label->fontMetrics().boundingRect(label->contentsRect(), int(label->alignment()), label->text());
        return QRect(label->mapToGlobal(text.topLeft()), text.size());
    };
    const QList<QLabel*> labels = sheet->scheduleSection()->findChildren<QLabel*>();
    const auto heading = std::find_if(labels.begin(), labels.end(),
                                      [](const QLabel* l) { return l->text() == QStringLiteral("Inplannen"); });
    // The end of the list means that no heading was found; it must be ruled out before the
    // iterator is used.
    ASSERT_NE(heading, labels.end());
    // frameGeometry is in screen coordinates, so everything compared with it is first mapped with
    // mapToGlobal.
    const QRect grid = popover->frameGeometry();
    EXPECT_FALSE(grid.intersects(textOnScreen(*heading))) << "the month grid covers \"Inplannen\"";
    EXPECT_FALSE(grid.intersects(textOnScreen(sheet->scheduleToggle()->label()))) << "the grid covers \"Later versturen\"";
    QWidget* toggle = sheet->scheduleToggle()->toggle();
    EXPECT_FALSE(grid.intersects(QRect(toggle->mapToGlobal(QPoint(0, 0)), toggle->size()))) << "the grid covers the switch";
    // Nor the button it opened from.
    EXPECT_FALSE(grid.intersects(QRect(day->valueButton()->mapToGlobal(QPoint(0, 0)), day->valueButton()->size())));
    // The popover is closed before the test ends, so it is not left open while the sheet is taken
    // down.
    day->setPickerShown(false);
}

TEST_F(SendSheetTest, TheSenderAddressGoesOutOnlyForGmail) {
    struct Case {
        const char* why;
        nlohmann::json reply;
        std::optional<std::string> pick;
        bool sectionShown;
        std::optional<std::string> fromEmail;
    };
    // Neither alias is the default, so without a pick the account's own address has to be used.
    const nlohmann::json twoAliases = nlohmann::json::array(
        {{{"email", "info@studio.nl"}, {"isDefault", false}}, {{"email", "facturen@studio.nl"}, {"isDefault", false}}});
    // The section and the field go together: without Gmail neither appears, even if the reply
    // lists aliases. Otherwise a picked alias is sent, else the default alias, else the Gmail
    // address.
    const Case cases[] = {
        {"not Gmail, aliases or not", {{"isGmail", false}, {"gmailAddress", "a@gmail.com"}, {"aliases", twoAliases}},
         std::nullopt, false, std::nullopt},
        {"one alias: the account's address",
         {{"isGmail", true}, {"gmailAddress", "studio@gmail.com"},
          {"aliases", {{{"email", "alias@studio.nl"}, {"isDefault", true}}}}},
         std::nullopt, true, "alias@studio.nl"},
        {"two aliases, none default: the account's address", {{"isGmail", true}, {"gmailAddress", "studio@gmail.com"}, {"aliases", twoAliases}},
         std::nullopt, true, "studio@gmail.com"},
        {"a picked alias", {{"isGmail", true}, {"gmailAddress", "studio@gmail.com"}, {"aliases", twoAliases}},
         "facturen@studio.nl", true, "facturen@studio.nl"},
    };
    for (const auto& c : cases) {
        // The rounds share one server; clearing the recorded requests makes sure that back() below
        // reads the request of this round.
        server.clearRequests();
        server.route("GET", kAliasesPath, [reply = c.reply](const RecordedRequest&) { return StandInReply::json(200, reply); });
        open(SendMode::invoice());
        EXPECT_EQ(sheet->senderSection()->isVisibleTo(sheet.get()), c.sectionShown) << c.why;
        if (c.pick) {
            ASSERT_NE(sheet->aliasPicker(), nullptr) << c.why;
            EXPECT_EQ(sheet->aliasPicker()->shownText(), QString()) << c.why;  // the Gmail address is no option
            // The second alias is picked, so the result cannot be confused with simply taking the
            // first one.
            sheet->aliasPicker()->pick(1);
        }
        submitAndWait();
        const auto body = server.requests("POST", kInvoicePath + "/send").back().json();
        // value() with an empty default turns a missing field into a failed comparison, where
        // reading the key directly could stop the test.
        if (c.fromEmail) EXPECT_EQ(body.value("fromEmail", ""), *c.fromEmail) << c.why;
        else EXPECT_FALSE(body.contains("fromEmail")) << c.why;
    }
    // One alias shows the account's own address, read-only.
    server.route("GET", kAliasesPath, [](const RecordedRequest&) {
        return StandInReply::json(200, {{"isGmail", true}, {"gmailAddress", "studio@gmail.com"},
                                        {"aliases", {{{"email", "alias@studio.nl"}, {"isDefault", true}}}}});
    });
    open(SendMode::invoice());
    // With a single alias there is nothing to choose, so no picker is made at all.
    EXPECT_EQ(sheet->aliasPicker(), nullptr);
    EXPECT_TRUE(sheet->visibleTexts().contains(QStringLiteral("studio@gmail.com")));
    EXPECT_FALSE(sheet->visibleTexts().contains(QStringLiteral("alias@studio.nl")));
}

TEST_F(SendSheetTest, AFailureShowsTheServersTextOrItsOwnAndNoSync) {
    open(SendMode::invoice());
    server.enqueue("POST", kInvoicePath + "/send",
                   StandInReply::json(409, {{"error", "Factuur <b>2025-0007</b> is al verstuurd"}}));
    submitAndWait();
    EXPECT_EQ(model().errorMessage(), QStringLiteral("Factuur <b>2025-0007</b> is al verstuurd"));
    // The text from the server appears with its tags as plain characters; markup from a reply is
    // not rendered.
    EXPECT_TRUE(sheet->visibleTexts().contains(QStringLiteral("Factuur <b>2025-0007</b> is al verstuurd")));
    EXPECT_FALSE(model().sent());
    EXPECT_EQ(syncRequests, 0);
    grab(*sheet, "send-sheet-conflict");

    // The text of a 500 is not shown; the sheet's own message for a failed send takes its place.
    server.enqueue("POST", kInvoicePath + "/send", StandInReply::json(500, {{"error", "intern"}}));
    submitAndWait();
    EXPECT_EQ(model().errorMessage(), SendInvoiceModel::sendFailedText);

    // Switching to "later" after a failed send shows that the message follows the action that
    // failed: from here it is scheduleFailedText.
    sheet->scheduleToggle()->toggle()->click();
    server.enqueue("POST", kInvoicePath + "/schedule", StandInReply::json(502, {}));
    submitAndWait();
    EXPECT_EQ(model().errorMessage(), SendInvoiceModel::scheduleFailedText);
    EXPECT_EQ(syncRequests, 0);

    // The next attempt clears the error and succeeds.
    submitAndWait();
    // The queued failures are used up, so this attempt gets the usual reply, and only now is a
    // sync requested.
    EXPECT_TRUE(model().sent());
    EXPECT_EQ(model().errorMessage(), std::nullopt);
    EXPECT_FALSE(sheet->visibleTexts().contains(SendInvoiceModel::scheduleFailedText));
    EXPECT_EQ(syncRequests, 1);
}

TEST_F(SendSheetTest, OfflineDisablesSendingPreviewAndUploadsUntilTheConnectionReturns) {
    open(SendMode::invoice());
    // The flag is changed first and the model told afterwards, since the model is expected to look
    // at the connection when it hears of a status change.
    offline = true;
    model().syncStatusChanged();
    settle();
    EXPECT_FALSE(sheet->submitButton()->isEnabled());
    EXPECT_FALSE(sheet->previewButton()->isEnabled());
    EXPECT_FALSE(sheet->addAttachmentButton()->isEnabled());
    EXPECT_TRUE(sheet->visibleTexts().contains(QStringLiteral("Versturen vereist een internetverbinding.")));
    grab(*sheet, "send-sheet-offline");
    offline = false;
    model().syncStatusChanged();
    settle();
    // Sending comes back without reopening the sheet; the form still holds its recipient, which
    // the button also needs.
    EXPECT_TRUE(sheet->submitButton()->isEnabled());
    EXPECT_TRUE(sheet->previewButton()->isEnabled());
    EXPECT_FALSE(sheet->visibleTexts().contains(QStringLiteral("Offline")));

    // The recipient alone decides: spaces are a recipient, nothing is not.
    sheet->recipientField()->lineEdit()->clear();
    // The keys are typed into the line edit, so the model has to follow the field; the recipient
    // is not trimmed before it is judged.
    QTest::keyClicks(sheet->recipientField()->lineEdit(), QStringLiteral("   "));
    EXPECT_TRUE(sheet->submitButton()->isEnabled());
    sheet->recipientField()->lineEdit()->selectAll();
    QTest::keyClick(sheet->recipientField()->lineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(model().recipientEmail(), "");
    EXPECT_FALSE(sheet->submitButton()->isEnabled());
}

TEST_F(SendSheetTest, WhileSendingTheSheetStaysAndTheSendOutlivesIt) {
    open(SendMode::invoice());
    // While the server holds its answer the send cannot finish, which keeps the sheet in its
    // sending state until release() below.
    server.hold("POST", kInvoicePath + "/send");
    sheet->submitButton()->click();
    ASSERT_TRUE(model().isSending());
    settle();
    EXPECT_EQ(sheet->submitButton()->text(), QString());  // a spinner instead
    EXPECT_FALSE(sheet->cancelButton()->isEnabled());
    // Both ways out are tried, the dialog's reject and the closing of the window; neither may hide
    // the sheet while a send runs.
    sheet->reject();
    sheet->close();
    EXPECT_TRUE(sheet->isVisible());
    // The request must have arrived before the sheet is destroyed, otherwise the test would not
    // show that a send under way survives.
    ASSERT_TRUE(server.waitForRequests("POST", kInvoicePath + "/send", 1));

    // The sheet goes (its window closed); the send still ends and asks for a sync.
    QPointer<SendInvoiceModel> running = sheet->model();
    // The QPointer becomes null by itself once the model is deleted, so it can show that the model
    // is still there after the sheet has gone.
    sheet.reset();
    settle();
    ASSERT_FALSE(running.isNull());
    server.release("POST", kInvoicePath + "/send");
    // The sync request is the sign that the model handled the reply, as there is no sheet left to
    // look at.
    ASSERT_TRUE(waitUntil([&] { return syncRequests == 1; }));
    // The model must also go once its send is done. settle() is called inside the wait so that
    // pending work can run between the checks.
    ASSERT_TRUE(waitUntil([&] { settle(); return running.isNull(); }));
}

}  // namespace
}  // namespace brevanto::testing
