// The invoice window: which buttons its toolbar offers for each status, the
// next action, the inspector's states and rows, and the columns.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QSplitter>
#include <QTest>
#include <QToolBar>

#include "Screens/Invoices/InvoiceDetailWindow.hpp"
#include "Screens/Invoices/InvoiceEditorShellToolbar.hpp"
#include "Screens/Invoices/InvoiceInspector.hpp"
#include "Support/Calendar.hpp"
#include "UI/AmountText.hpp"
#include "UI/RecordLoadStateView.hpp"
#include "UI/SettingsRow.hpp"
#include "UI/StatusBadge.hpp"
#include "UI/support/ScreenTest.hpp"
#include "support/ManualTimers.hpp"

namespace brevanto {
namespace {

using invoicewindow::ToolbarCommand;

// The fixed clock of the toolbar and window tests: toolbarButtons takes it directly and the window
// gets it through options.now. Due dates and reminder ages therefore do not shift with the day the
// suite runs. Moving it means checking each seeded date again, as the default due date lies 16
// days before it.
const TimePoint kNow = *parseMoment("2026-12-17T10:00:00Z");

// The cases fill this by position, as in {"sent", false, pdf}, so the order of the fields is part
// of the tests: a new field belongs at the end, with a default.
struct Seed {
    std::string status;
    bool creditNote = false;
    std::optional<std::string> pdfPath;
    // Leaving the field out gives a past due date; a seed without any due date has to pass
    // std::nullopt explicitly.
    std::optional<std::string> dueDate = "2026-12-01";  // overdue at kNow
    std::vector<std::pair<std::optional<std::string>, std::string>> reminders;  // level, sentAt
};

// Turns a seed into the detail that the toolbar functions and the window take. No customer is set,
// so a test that needs one adds it to the result.
InvoiceDetail detailOf(const Seed& seed) {
    InvoiceDetail detail;
    auto& invoice = detail.invoice;
    invoice.id = "inv-1";
    invoice.organizationId = "org-1";
    invoice.status = seed.status;
    invoice.issueDate = "2026-11-17";
    invoice.dueDate = seed.dueDate;
    invoice.totalCents = 121000;
    // A number belongs to an invoice past the draft stage. Both draft statuses stay without one,
    // which is what lets the title test expect "Concept" for a draft.
    if (seed.status != "draft" && seed.status != "readyForFinalize") invoice.invoiceNumber = "F-2026/0042";
    // This link is what marks the seed as a credit note; the isStandaloneCreditNote flag is the
    // other route and is left alone here.
    if (seed.creditNote) invoice.creditedInvoiceId = "inv-0";
    invoice.pdfPath = seed.pdfPath;
    int n = 0;
    for (const auto& [level, sentAt] : seed.reminders) {
        InvoiceReminderRecord reminder;
        // The counter is raised before use, so the ids run rem-1, rem-2 and so on in seed order.
        reminder.id = "rem-" + std::to_string(++n);
        reminder.invoiceId = invoice.id;
        // A missing level is passed on as missing, so that the default is applied by the code
        // under test and not by this helper.
        reminder.level = level;
        reminder.sentAt = sentAt;
        detail.reminders.push_back(reminder);
    }
    return detail;
}

// Reduces the buttons to their titles in toolbar order, so a comparison also catches a wrong order
// or a button offered twice. An empty optional stands for an invoice that is still loading.
std::vector<std::string> titles(const std::optional<InvoiceDetail>& detail) {
    std::vector<std::string> out;
    for (const auto& button : invoicewindow::toolbarButtons(detail, kNow)) out.push_back(button.title);
    return out;
}

using Titles = std::vector<std::string>;

// One table of status x credit note x stored PDF.
TEST(InvoiceToolbar, ButtonsFollowStatusCreditNoteAndStoredPdf) {
    const std::string pdf = "invoices/inv-1.pdf";
    struct Case {
        Seed seed;
        Titles expected;
    };
    // Each row names the whole toolbar from left to right. An empty stored path counts as no PDF:
    // {"sent", false, ""} gets no "Download PDF", while the same status with a path does. A stored
    // path adds nothing to a draft, whose row with a path expects the same two buttons as the row
    // without.
    const std::vector<Case> cases{
        {{"draft"}, {"Bekijk PDF", "Factuur verzenden"}},
        {{"readyForFinalize", true}, {"Bekijk PDF", "Creditnota versturen"}},
        {{"draft", false, pdf}, {"Bekijk PDF", "Factuur verzenden"}},
        {{"sent", false, pdf},
         {"Stuur 1e herinnering", "Bekijk PDF", "Download PDF", "Statistieken", "Stuur opnieuw",
          "Maak credit factuur"}},
        {{"sent", false, ""}, {"Stuur 1e herinnering", "Bekijk PDF", "Statistieken", "Stuur opnieuw",
                               "Maak credit factuur"}},
        // Before the due date the next action is the PDF itself, offered once.
        {{"delivered", false, std::nullopt, "2027-01-31"}, {"Bekijk PDF", "Statistieken", "Stuur opnieuw"}},
        {{"viewed"}, {"Stuur 1e herinnering", "Bekijk PDF", "Statistieken", "Stuur opnieuw"}},
        {{"overdue", false, pdf}, {"Stuur 1e herinnering", "Bekijk PDF", "Download PDF", "Statistieken", "Stuur opnieuw"}},
        {{"partiallyPaid"}, {"Registreer resterende betaling", "Bekijk PDF", "Statistieken", "Stuur opnieuw"}},
        {{"paid", false, pdf}, {"Bekijk PDF", "Download PDF", "Statistieken", "Maak credit factuur"}},
        {{"credited", false, pdf}, {"Bekijk PDF", "Download PDF", "Statistieken"}},
        {{"credited"}, {"Bekijk PDF", "Statistieken"}},
        {{"cancelled", false, pdf}, {"Bekijk PDF", "Download PDF"}},
        {{"finalizing"}, {"Bekijk PDF"}},
        {{"finalized", false, pdf}, {"Bekijk PDF", "Download PDF"}},
        // A sent credit note: its next action and the PDF, nothing that belongs to an invoice.
        {{"sent", true, pdf}, {"Stuur 1e herinnering", "Bekijk PDF", "Download PDF"}},
        {{"paid", true}, {"Bekijk PDF"}},
    };
    for (const auto& c : cases) {
        // Names the row in a failure. The "-" keeps a missing path apart from an empty one, which
        // prints nothing after "pdf=".
        SCOPED_TRACE(c.seed.status + (c.seed.creditNote ? " credit" : "") + " pdf=" + c.seed.pdfPath.value_or("-"));
        EXPECT_EQ(titles(detailOf(c.seed)), c.expected);
    }
    // Still loading: only the preview.
    EXPECT_EQ(titles(std::nullopt), Titles{"Bekijk PDF"});
}

TEST(InvoiceToolbar, DraftSendOpensTheSheetInTheRightModeWithItsIcon) {
    // Index 1 is the send button, as a draft shows the preview first. at() throws if the button is
    // missing, where operator[] would read past the end.
    const auto invoice = invoicewindow::toolbarButtons(detailOf({"draft"}), kNow).at(1);
    EXPECT_EQ(invoice.icon, ui::BrevantoIcon::send);
    EXPECT_EQ(invoice.command, ToolbarCommand::sendInvoice);
    // A credit note shares the sendInvoice command with an ordinary invoice, so of the two values
    // compared here only the icon tells them apart.
    const auto credit = invoicewindow::toolbarButtons(detailOf({"draft", true}), kNow).at(1);
    EXPECT_EQ(credit.icon, ui::BrevantoIcon::facturen);
    EXPECT_EQ(credit.command, ToolbarCommand::sendInvoice);
}

// Checks the first button, where the next action stands. Sent reminders move it up a step: none
// gives reminder_1, an old reminder_1 gives reminder_2, and an old reminder_2 gives
// reminder_final.
TEST(InvoiceToolbar, NextActionButtonByKind) {
    struct Case {
        Seed seed;
        std::string title;
        ToolbarCommand command;
        // Filled for sendReminder only; the other commands are expected to carry an empty level.
        std::string level;
        ui::BrevantoIcon icon;
    };
    const std::string longAgo = "2026-11-20T09:00:00Z";  // 27 days before kNow
    // Two days and an hour before kNow. That is too recent for a next reminder, so the case that
    // uses it expects "Registreer betaling" where the same case with longAgo expects the second
    // reminder.
    const std::string lately = "2026-12-15T09:00:00Z";
    const std::vector<Case> cases{
        {{"sent", false, {}, "2027-01-31"}, "Bekijk PDF", ToolbarCommand::showLocalPdf, "", ui::BrevantoIcon::eye},
        {{"sent"}, "Stuur 1e herinnering", ToolbarCommand::sendReminder, "reminder_1", ui::BrevantoIcon::bell},
        {{"overdue", false, {}, "2026-11-01", {{"reminder_1", longAgo}}},
         "Stuur 2e herinnering", ToolbarCommand::sendReminder, "reminder_2", ui::BrevantoIcon::bellDot},
        {{"overdue", false, {}, "2026-11-01", {{"reminder_2", longAgo}}},
         "Stuur aanmaning", ToolbarCommand::sendReminder, "reminder_final", ui::BrevantoIcon::warning},
        {{"overdue", false, {}, "2026-11-01", {{"reminder_1", lately}}},
         "Registreer betaling", ToolbarCommand::registerPayment, "", ui::BrevantoIcon::euro},
        // A reminder without a level counts as the first one.
        {{"overdue", false, {}, "2026-11-01", {{std::nullopt, longAgo}}},
         "Stuur 2e herinnering", ToolbarCommand::sendReminder, "reminder_2", ui::BrevantoIcon::bellDot},
        // A reminder whose moment does not parse is ignored: the first reminder is next.
        {{"overdue", false, {}, "2026-11-01", {{"reminder_2", "gisteren"}}},
         "Stuur 1e herinnering", ToolbarCommand::sendReminder, "reminder_1", ui::BrevantoIcon::bell},
        {{"partiallyPaid"}, "Registreer resterende betaling", ToolbarCommand::registerPayment, "",
         ui::BrevantoIcon::euro},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // front() needs at least one button; a loaded detail gives one for each status seeded
        // here.
        const auto button = invoicewindow::toolbarButtons(detailOf(c.seed), kNow).front();
        EXPECT_EQ(button.title, c.title);
        EXPECT_EQ(button.command, c.command);
        EXPECT_EQ(button.level, c.level);
        EXPECT_EQ(button.icon, c.icon);
    }
}

TEST(InvoiceToolbar, RemindersForTheRuleSkipUnreadableMomentsAndDefaultTheLevel) {
    // Three reminders go in and two come out. The middle one names month 13, so its moment does
    // not parse and it drops out, while the others keep their order. The last one has a fraction
    // of a second and must still be read.
    const auto detail = detailOf({"overdue", false, {}, "2026-11-01",
                                  {{std::nullopt, "2026-11-20T09:00:00Z"}, {"reminder_2", "2026-13-01"},
                                   {"reminder_final", "2026-12-01T09:00:00.250Z"}}});
    const auto reminders = invoicewindow::nextActionReminders(detail);
    // An ASSERT, because the lines below index into the result and must not run on a shorter one.
    ASSERT_EQ(reminders.size(), 2u);
    // The seed gave this reminder no level; it comes back as the first one.
    EXPECT_EQ(reminders[0].level, "reminder_1");
    EXPECT_EQ(reminders[0].sentAt, *parseMoment("2026-11-20T09:00:00Z"));
    EXPECT_EQ(reminders[1].level, "reminder_final");
    EXPECT_TRUE(invoicewindow::nextActionReminders(std::nullopt).empty());
}

TEST(InvoiceToolbar, TitleAndCreditNoteRules) {
    EXPECT_EQ(invoicewindow::windowTitle(std::nullopt), "Concept");
    EXPECT_EQ(invoicewindow::windowTitle(detailOf({"draft"})), "Concept");
    EXPECT_EQ(invoicewindow::windowTitle(detailOf({"sent"})), "F-2026/0042");
    // Built without creditedInvoiceId, so the flag alone has to make it a credit note. A credit
    // note cannot be credited again, even though "sent" would allow it for an invoice.
    auto standalone = detailOf({"sent"});
    standalone.invoice.isStandaloneCreditNote = true;
    EXPECT_TRUE(invoicewindow::isCreditNote(standalone));
    EXPECT_FALSE(invoicewindow::canCreateCreditNote(standalone));
    auto notStandalone = detailOf({"paid"});
    // Sets the flag to an explicit false, which must count as an ordinary invoice and not as a
    // credit note merely because the field has a value.
    notStandalone.invoice.isStandaloneCreditNote = false;
    EXPECT_FALSE(invoicewindow::isCreditNote(notStandalone));
    EXPECT_TRUE(invoicewindow::canCreateCreditNote(notStandalone));
}

// Opens real windows on an empty InvoicesEnvironment, so the tests hand over the details
// themselves. The clock stands at kNow and the waits run on manual timers.
class InvoiceWindowTest : public ui::test::ScreenTest {
protected:
    std::unique_ptr<InvoiceDetailWindow> open(std::optional<InvoiceDetail> detail) {
        InvoiceDetailWindow::Options options;
        options.timers = timers.factory();
        options.now = [] { return kNow; };
        auto window = std::make_unique<InvoiceDetailWindow>(InvoicesEnvironment{}, "inv-1", std::move(options));
        // The detail is moved into the window first and then read back from it for the inspector;
        // after the move the parameter no longer holds a usable value. The inspector is fed by its
        // own deliver() call, so a later setDetail() in a test is followed by one where the
        // inspector matters.
        window->setDetail(std::move(detail));
        window->inspector()->deliver(window->detail());
        window->show();
        settle();
        return window;
    }
    // A fixture member, so it outlives the windows that the test bodies hold as locals.
    test::ManualTimers timers;
};

// Opens a window for each of the 24 pairs of status and credit note. The expected titles come from
// toolbarButtons itself, so this proves that the window shows what the function returns; which
// titles are right is settled by the table in the toolbar test.
TEST_F(InvoiceWindowTest, ToolbarOfEveryStatusAndItsTitle) {
    for (const std::string status : {"draft", "readyForFinalize", "finalizing", "finalized", "sent", "delivered",
                                     "viewed", "overdue", "partiallyPaid", "paid", "credited", "cancelled"}) {
        for (const bool credit : {false, true}) {
            SCOPED_TRACE(status + (credit ? " credit" : ""));
            const auto detail = detailOf({status, credit, "x.pdf"});
            auto window = open(detail);
            QStringList expected;
            for (const auto& title : titles(detail)) expected << QString::fromStdString(title);
            EXPECT_EQ(window->toolbarTitles(), expected);
            EXPECT_EQ(window->windowTitle().toStdString(), invoicewindow::windowTitle(detail));
        }
    }
}

TEST_F(InvoiceWindowTest, ToolbarFollowsTheStatusWithoutReopening) {
    // No detail has been seen yet, so the empty optional means loading and the preview is offered.
    // After a detail was shown, the same value means the invoice is gone, and the end of this test
    // expects an empty toolbar.
    auto window = open(std::nullopt);
    EXPECT_EQ(window->toolbarTitles(), QStringList{"Bekijk PDF"});
    EXPECT_EQ(window->windowTitle(), "Concept");
    window->setDetail(detailOf({"draft"}));
    EXPECT_EQ(window->toolbarTitles(), (QStringList{"Bekijk PDF", "Factuur verzenden"}));
    window->setDetail(detailOf({"sent"}));
    EXPECT_EQ(window->toolbarTitles().front(), "Stuur 1e herinnering");
    EXPECT_EQ(window->windowTitle(), "F-2026/0042");

    std::vector<invoicewindow::ToolbarButton> pressed;
    QObject::connect(window.get(), &InvoiceDetailWindow::commandTriggered,
                     [&](const invoicewindow::ToolbarButton& button) { pressed.push_back(button); });
    // trigger() finds a button by its title and reports whether it was there. "Factuur verzenden"
    // left the toolbar when the draft became sent, so that call returns false and emits nothing,
    // which is why one press is recorded.
    EXPECT_TRUE(window->trigger("Maak credit factuur"));
    EXPECT_FALSE(window->trigger("Factuur verzenden"));
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(pressed[0].command, ToolbarCommand::creditNote);

    // Gone (deleted here or elsewhere): nothing is offered for it, no "Bekijk PDF".
    window->setDetail(std::nullopt);
    EXPECT_TRUE(window->toolbarTitles().isEmpty()) << window->toolbarTitles().join(QLatin1Char(',')).toStdString();
}

TEST_F(InvoiceWindowTest, InspectorToggleShortcutAndColumns) {
    auto window = open(detailOf({"sent", false, "x.pdf"}));
    auto* toggle = window->inspectorToggle();
    EXPECT_EQ(toggle->text(), "Inspector");
    EXPECT_EQ(toggle->toolTip(), "Toon/verberg de inspector");
    EXPECT_EQ(toggle->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));
    EXPECT_TRUE(window->inspectorShown());
    // Without this, dragging the splitter handle could squeeze a column to nothing, leaving the
    // toggle's state at odds with what is on screen.
    EXPECT_FALSE(window->splitter()->childrenCollapsible());
    EXPECT_GE(window->inspector()->minimumWidth(), 240);
    EXPECT_LE(window->inspector()->maximumWidth(), 380);
    // Triggering the action takes the same path as a click on it or its shortcut. Twice brings the
    // inspector back.
    toggle->trigger();
    EXPECT_FALSE(window->inspectorShown());
    toggle->trigger();
    EXPECT_TRUE(window->inspectorShown());

    // At the minimum size the columns still fit, the canvas scrolls instead.
    window->resize(InvoiceDetailWindow::minimumWindowSize);
    // The layout has to be worked through before width() is read; until then it may still give the
    // width from before the resize.
    settle();
    EXPECT_GE(window->inspector()->width(), 240);
    grab(*window, "invoice-window-minimum");
}

TEST_F(InvoiceWindowTest, InspectorShowsBadgeAmountNumberAndRows) {
    auto detail = detailOf({"sent", false, "x.pdf"});
    CustomerRecord customer;
    customer.id = "cus-1";
    // The markup in the name is deliberate. A QLabel left on its automatic format would show it as
    // bold text, so the value labels are checked further down for plain text.
    customer.companyName = "Bakkerij <b>de Vries</b>";
    detail.customer = customer;
    auto window = open(detail);
    window->resize(InvoiceDetailWindow::defaultSize);
    settle();
    auto* inspector = window->inspector();
    ASSERT_EQ(inspector->state().kind(), RecordLoadState<InvoiceDetail>::Case::found);
    EXPECT_NE(inspector->findChild<ui::StatusBadge*>(), nullptr);
    auto* amount = inspector->findChild<ui::AmountText*>("inspectorAmount");
    ASSERT_NE(amount, nullptr);
    // The expected text comes from the same formatter, so this checks the amount and the sign
    // setting, not how an amount is written.
    EXPECT_EQ(amount->text(), ui::AmountText::text(121000, ui::AmountText::Sign::none));
    auto* number = inspector->findChild<QLabel*>("inspectorNumber");
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->text(), "F-2026/0042");
    QStringList labels;
    for (auto* row : inspector->findChildren<ui::LabeledRow*>()) labels << row->label()->text();
    // The order counts as well: customer, issue date, due date.
    EXPECT_EQ(labels, (QStringList{"Klant", "Factuurdatum", "Vervaldatum"}));
    for (auto* value : inspector->findChildren<ui::LabeledValueText*>())
        EXPECT_EQ(value->label()->textFormat(), Qt::PlainText);
    grab(*window, "invoice-window-inspector");

    // A draft without customer or due date: "Concept" and the issue date alone.
    auto draft = detailOf({"draft", false, {}, std::nullopt});
    inspector->deliver(draft);
    // Looks only under the content now shown, so the count below concerns the draft and not the
    // record before it.
    QWidget* content = inspector->stateView()->content();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->findChild<QLabel*>("inspectorNumber")->text(), "Concept");
    // One row is left of the three above, as the customer and the due date drop out when they are
    // absent.
    EXPECT_EQ(content->findChildren<ui::LabeledRow*>().size(), 1);
}

// Drives the inspector without a window. An empty delivery is read by what came before it: while
// loading it is ignored, after a found record it means the invoice is gone.
TEST_F(InvoiceWindowTest, InspectorLoadStates) {
    InvoiceInspector inspector(InvoicesEnvironment{}, "inv-1", timers.factory());
    using Case = RecordLoadState<InvoiceDetail>::Case;
    EXPECT_EQ(inspector.state().kind(), Case::loading);
    inspector.deliver(std::nullopt);  // nothing yet: keeps waiting
    EXPECT_EQ(inspector.state().kind(), Case::loading);
    inspector.retry();  // starts the wait
    EXPECT_EQ(inspector.loadAttempt(), 1);
    // The count proves that retry() armed exactly one wait of this length and that the empty
    // delivery before it armed none.
    EXPECT_EQ(timers.fire(InvoiceInspector::loadWait), 1);
    EXPECT_EQ(inspector.state().kind(), Case::notFound);
    // Not found is not final: a detail that arrives after the wait still turns it round.
    inspector.deliver(detailOf({"sent"}));
    EXPECT_EQ(inspector.state().kind(), Case::found);
    // A detail that arrived first is kept when the wait ends.
    inspector.retry();
    inspector.deliver(detailOf({"sent"}));
    timers.fireAll();
    EXPECT_EQ(inspector.state().kind(), Case::found);
    inspector.deliver(std::nullopt);  // deleted elsewhere
    EXPECT_EQ(inspector.state().kind(), Case::notFound);
    inspector.failLoad();
    // An ASSERT, because the message is dereferenced next and is only expected in the failed
    // state.
    ASSERT_EQ(inspector.state().kind(), Case::failed);
    EXPECT_EQ(*inspector.state().failureMessage(),
              "De factuur kon niet worden geladen. Controleer je verbinding en probeer het opnieuw.");
}

TEST(InvoiceInspectorDates, DateTextOfMomentsDaysAndOtherTexts) {
    // Only the day in front counts; what follows it may even be unreadable.
    EXPECT_EQ(InvoiceInspector::dateText("2026-12-01"), InvoiceInspector::dateText("2026-12-01T00:00:00garbage"));
    EXPECT_TRUE(InvoiceInspector::dateText("2026-12-01").contains("2026"));
    // A real date is rewritten for the reader. Text that is no date comes back unchanged, and so
    // does 2026-02-30, which has the right form but names a day that does not exist.
    EXPECT_NE(InvoiceInspector::dateText("2026-12-01"), "2026-12-01");
    EXPECT_EQ(InvoiceInspector::dateText("morgen"), "morgen");
    EXPECT_EQ(InvoiceInspector::dateText(""), "");
    EXPECT_EQ(InvoiceInspector::dateText("2026-02-30"), "2026-02-30");
}

}  // namespace
}  // namespace brevanto
