// The send sheet with a draft: what the invoice knows reaches the text (its
// due date from the payment term, its contact person), what the send gives (the
// number) stays for the server, and a placeholder nobody fills is shown before
// sending and asked about, never sent emptied or as typed unawares.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>

#include "Screens/Invoices/SendSheetFixture.hpp"
#include "UI/VariableTextEditor.hpp"

namespace brevanto::testing {
namespace {

class SendVariablesTest : public SendSheetTest {
protected:
    // A draft without number or stored due date, for a customer with an
    // invoice contact among its persons.
    void openDraft() {
        seedOrg();
        exec("INSERT INTO contact_person (id, contact_id, name, is_primary, is_invoice_contact, created_at, revision, "
             "sync_state) VALUES ('p-1', 'c-1', 'Anton Primair', 1, 0, '2025-01-01T00:00:00Z', 1, 'synced'), "
             "('p-2', 'c-1', 'Sanne Factuur', 0, 1, '2025-01-01T00:00:00Z', 1, 'synced')");
        seedTemplate("t-nl", "Factuur NL", "invoice", "nl", "Factuur {{factuurnummer}} van {{org_naam}}",
                     "Beste {{contactpersoon}},\n\nTe betalen voor {{vervaldatum}}.\n\nProject {{projectcode}}.");
        DraftInvoiceRecord draft = invoiceRecord();
        draft.status = "draft";
        draft.invoiceNumber.reset();
        draft.dueDate.reset();  // issue date 2025-04-01 plus the organisation's 14 days
        InvoicesEnvironment withPersons = services();
        withPersons.customers = [this]() -> std::optional<CustomerRepository> { return CustomerRepository(*database); };
        auto* made = new SendInvoiceModel(std::move(withPersons), "inv-1", draft, customerRecord(), email::SendMode::invoice());
        sheet = std::make_unique<SendInvoiceSheet>(made, &dialogs);
        sheet->resize(680, 880);
        sheet->show();
        ASSERT_TRUE(waitUntil([&] { return model().isPrepared() && model().aliasesSettled(); }));
        settle();
    }

    QAbstractButton* buttonOf(QMessageBox* box, const QString& text) {
        for (QAbstractButton* b : box->buttons())
            if (b->text() == text) return b;
        return nullptr;
    }
};

TEST_F(SendVariablesTest, WhatTheInvoiceKnowsIsFilledAndTheRestIsShownBeforeSending) {
    openDraft();
    // The due date and the contact person are filled; the number stays for the send.
    EXPECT_EQ(sheet->subjectEditor()->text(), QStringLiteral("Factuur {{factuurnummer}} van Studio Noord"));
    EXPECT_EQ(sheet->bodyEditor()->text(),
              QStringLiteral("Beste Sanne Factuur,\n\nTe betalen voor 15-04-2025.\n\nProject {{projectcode}}."));
    EXPECT_EQ(model().unfilledVariables(), std::vector<std::string>{"projectcode"});
    EXPECT_EQ(model().variablesFilledWhenSent(), std::vector<std::string>{"factuurnummer"});
    auto* warning = sheet->findChild<QWidget*>(QStringLiteral("unfilledVariables"));
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->isVisibleTo(sheet.get()));
    EXPECT_TRUE(sheet->visibleTexts().contains(QStringLiteral("Niet ingevuld: {{projectcode}}")));
    EXPECT_TRUE(sheet->visibleTexts().contains(QStringLiteral("Bij het versturen ingevuld: het factuurnummer")));
    grab(*sheet, "send-sheet-unfilled");
    model().editBody("Beste Sanne Factuur,\n\nTe betalen voor 15-04-2025 via {{betaallink}}.\n\nProject {{projectcode}}.");
    settle();
    EXPECT_TRUE(sheet->visibleTexts().contains(
        QStringLiteral("Bij het versturen ingevuld: het factuurnummer en de betaallink")));

    // Sending asks first; "Terug" sends nothing.
    sheet->submitButton()->click();
    settle();
    QMessageBox* box = sheet->unfilledConfirmation();
    ASSERT_NE(box, nullptr) << "sent without asking";
    EXPECT_FALSE(model().isSending());
    ASSERT_NE(buttonOf(box, QStringLiteral("Terug")), nullptr);
    buttonOf(box, QStringLiteral("Terug"))->click();
    settle();
    EXPECT_TRUE(server.requests("POST", kInvoicePath + "/send").empty());

    // Typing the value removes the warning, and the send goes without a question.
    model().editBody("Beste Sanne Factuur,\n\nTe betalen voor 15-04-2025.\n\nProject PRJ-7.");
    settle();
    EXPECT_TRUE(model().unfilledVariables().empty());
    EXPECT_EQ(sheet->findChild<QWidget*>(QStringLiteral("unfilledVariables")), nullptr);
    submitAndWait();
    const auto requests = server.requests("POST", kInvoicePath + "/send");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].json()["subject"], "Factuur {{factuurnummer}} van Studio Noord");
}

TEST_F(SendVariablesTest, SendingAnywayIsTheUsersChoice) {
    openDraft();
    sheet->submitButton()->click();
    settle();
    ASSERT_NE(sheet->unfilledConfirmation(), nullptr);
    buttonOf(sheet->unfilledConfirmation(), QStringLiteral("Toch versturen"))->click();
    ASSERT_TRUE(waitUntil([&] { return model().sent() || model().errorMessage(); }));
    const auto requests = server.requests("POST", kInvoicePath + "/send");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].json()["body"].get<std::string>().find("{{projectcode}}") != std::string::npos);
}

}  // namespace
}  // namespace brevanto::testing
