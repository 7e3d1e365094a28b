// The line editor row's commits, and the editor's small texts.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <clocale>

#include "Screens/Invoices/InvoiceEditorTexts.hpp"
#include "Screens/Invoices/LineEditorRow.hpp"
#include "UI/AmountText.hpp"
#include "UI/BrevantoSegmentedControl.hpp"
#include "UI/support/ScreenTest.hpp"

namespace brevanto {
namespace {

using ui::test::ScreenTest;

// Amounts are checked to the byte: the euro sign, a no-break space, then the minus if there is
// one, points between thousands and a comma before two decimals, so 5 cents gives 0,05 and -50
// gives -0,50.
TEST(EditorTextsTest, EuroCentsByteForByte) {
    // The C locale decides the decimal mark of the C library's number functions, and the texts
    // must come out the same under a Dutch one. Where that locale isn't installed the call changes
    // nothing and the expectations still hold.
    std::setlocale(LC_ALL, "nl_NL.UTF-8");
    const std::pair<std::int64_t, const char*> cases[] = {
        {123456, "\u20AC\u00A01.234,56"}, {5, "\u20AC\u00A00,05"},       {0, "\u20AC\u00A00,00"},
        {-50, "\u20AC\u00A0-0,50"},        {-123456, "\u20AC\u00A0-1.234,56"},
        {9007199254740993, "\u20AC\u00A090.071.992.547.409,93"},  // past double precision
    };
    // The largest case is 2^53 + 1. A double would round it to an even 9007199254740992, so a
    // detour through floating point would show up here as ,92 instead of ,93.
    for (const auto& [cents, text] : cases) EXPECT_EQ(formatEuroCents(cents), QString::fromUtf8(text)) << cents;
    // The locale belongs to the whole process, so it is put back for the tests that follow. The
    // loop uses EXPECT, which carries on after a mismatch, so this line is still reached.
    std::setlocale(LC_ALL, "C");
}

TEST(EditorTextsTest, ReminderLevelsAndAddress) {
    EXPECT_EQ(reminderLevelLabel(std::string("reminder_1")), QStringLiteral("1e herinnering"));
    EXPECT_EQ(reminderLevelLabel(std::string("reminder_2")), QStringLiteral("2e herinnering"));
    EXPECT_EQ(reminderLevelLabel(std::string("reminder_final")), QStringLiteral("Laatste herinnering"));
    // Codes match exactly, case included. One that isn't known comes back unchanged rather than as
    // an empty text, which is kept for no level at all.
    EXPECT_EQ(reminderLevelLabel(std::string("Reminder_2")), QStringLiteral("Reminder_2"));
    EXPECT_EQ(reminderLevelLabel(std::string("reminder_3")), QStringLiteral("reminder_3"));
    EXPECT_EQ(reminderLevelLabel(std::nullopt), QString());

    CustomerRecord customer;
    customer.street = "Dorpsstraat";
    customer.houseNumber = "5";
    customer.postcode = "1234 AB";
    customer.city = "Utrecht";
    EXPECT_EQ(customerAddressText(customer), QStringLiteral("Dorpsstraat 5\n1234 AB Utrecht"));
    // An empty street and an absent postcode drop out alike, together with the space that would
    // have joined them to their neighbour, so each line starts with what is left.
    customer.street = "";
    customer.postcode.reset();
    EXPECT_EQ(customerAddressText(customer), QStringLiteral("5\nUtrecht"));
    customer.houseNumber.reset();
    EXPECT_EQ(customerAddressText(customer), QStringLiteral("Utrecht"));
    // With nothing left to show the result is no value, not an empty text or a lone line break.
    customer.city.reset();
    EXPECT_EQ(customerAddressText(customer), std::nullopt);
    customer.city = " ";
    EXPECT_EQ(customerAddressText(customer), QStringLiteral(" ")) << "a value of spaces is present";
}

class LineEditorRowTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        InvoiceLineRecord line;
        line.id = "l-1";
        line.description = "Ontwerp";
        line.lineMode = "hours_rate";
        // 1250 hundredths is 12,5 hours, which at 9500 cents makes the 118750 of the line total.
        // The 40000 in amountCents stays outside that sum and shows only in the fixed mode.
        line.quantityHundredths = 1250;
        line.unitPriceCents = 9500;
        line.amountCents = 40000;
        line.lineTotalCents = 118750;
        window.resize(480, 150);
        auto* layout = new QVBoxLayout(&window);
        row = new LineEditorRow(line, [this](const InvoiceLineRecord& l, const InvoiceLineRecord& started,
                                             const std::vector<std::string>& fields) {
            commits.push_back({l, fields});
            starts.push_back(started);
        }, &window);
        elsewhere = new QLineEdit(&window);
        layout->addWidget(row);
        layout->addWidget(elsewhere);
        window.show();
        // Commits hang on fields losing the focus, and Qt gives keyboard focus only within the
        // active window.
        QApplication::setActiveWindow(&window);
        settle();
        elsewhere->setFocus(Qt::OtherFocusReason);  // the window may have put the focus in the row
        // Moving the focus out of the row can itself commit. Both lists are emptied together so
        // that counts start at zero and equal indexes keep belonging to one commit.
        commits.clear();
        starts.clear();
    }
    QWidget window;
    // The row and the other field are children of the window, which deletes them.
    LineEditorRow* row = nullptr;
    QLineEdit* elsewhere = nullptr;
    std::vector<std::pair<InvoiceLineRecord, std::vector<std::string>>> commits;
    // starts[i] is the line as it stood when the edit behind commits[i] began.
    std::vector<InvoiceLineRecord> starts;
};

TEST_F(LineEditorRowTest, FillsTheTextsOnceAndCommitsEachFocusLoss) {
    EXPECT_EQ(row->quantityField()->text(), QStringLiteral("12,5"));
    EXPECT_EQ(row->priceField()->text(), QStringLiteral("95"));
    EXPECT_TRUE(row->quantityField()->isVisibleTo(row));
    EXPECT_FALSE(row->amountField()->isVisibleTo(row));
    EXPECT_EQ(row->quantityField()->accessibleName(), QStringLiteral("Uren"));

    // Focus moving from field to field commits the one left, edited or not.
    row->quantityField()->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(commits.empty()) << "taking the focus commits nothing";
    row->priceField()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].second, std::vector<std::string>{"quantityHundredths"});
    EXPECT_EQ(commits[0].first.quantityHundredths, 1250);

    // The spaces around the number are ignored and the comma is the decimal mark: 87,5 becomes
    // 8750 cents.
    row->priceField()->setText(QStringLiteral(" 87,5 "));
    elsewhere->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_EQ(commits[1].second, std::vector<std::string>{"unitPriceCents"});
    EXPECT_EQ(commits[1].first.unitPriceCents, 8750);

    // An emptied field stores nothing; Return in the description commits it.
    row->quantityField()->setFocus(Qt::TabFocusReason);
    row->quantityField()->clear();
    QTest::keyClick(row->quantityField(), Qt::Key_Return);
    EXPECT_EQ(commits.back().first.quantityHundredths, std::nullopt);
    row->descriptionField()->setFocus(Qt::MouseFocusReason);
    // Puts the cursor at the end with nothing selected, so the keys add to "Ontwerp" instead of
    // replacing it.
    row->descriptionField()->end(false);
    QTest::keyClicks(row->descriptionField(), QStringLiteral(" en bouw"));
    // Counted only now, because leaving the quantity field may have committed too, and the check
    // is about the one commit that Return makes.
    const std::size_t before = commits.size();
    QTest::keyClick(row->descriptionField(), Qt::Key_Return);
    ASSERT_EQ(commits.size(), before + 1);
    EXPECT_EQ(commits.back().second, std::vector<std::string>{"description"});
    EXPECT_EQ(commits.back().first.description, "Ontwerp en bouw");
}

// Newer copies of the line: a field the keyboard is in but no key was typed
// in shows them; from the first key it keeps what is typed, and its commit
// starts from the value it showed at that key; once written it follows again.
TEST_F(LineEditorRowTest, AFieldFollowsTheLineUntilItsFirstKeyAndAgainOnceWritten) {
    InvoiceLineRecord newer = row->line();
    row->priceField()->setFocus(Qt::TabFocusReason);
    newer.unitPriceCents = 9900;
    newer.description = "Ontwerp (web)";
    row->setLine(newer);
    EXPECT_EQ(row->priceField()->text(), QStringLiteral("99")) << "focused, nothing typed: it follows";

    // End changes no text but drops any selection, so the 5 lands behind 99 and makes 995.
    QTest::keyClick(row->priceField(), Qt::Key_End);
    QTest::keyClicks(row->priceField(), QStringLiteral("5"));
    // This price arrives after the first key, so it may appear neither in the field nor as the
    // start of the commit below.
    newer.unitPriceCents = 12000;
    row->setLine(newer);
    EXPECT_EQ(row->priceField()->text(), QStringLiteral("995")) << "typed in: the keys stay";
    QTest::keyClick(row->priceField(), Qt::Key_Return);
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].first.unitPriceCents, 99500);
    EXPECT_EQ(starts[0].unitPriceCents, 9900) << "the value shown at the first key";
    EXPECT_EQ(starts[0].description, "Ontwerp (web)");

    newer.unitPriceCents = 13000;
    row->setLine(newer);
    EXPECT_EQ(row->priceField()->text(), QStringLiteral("995")) << "until its write lands";
    // The row is told which line and fields were stored. The same newer line it held off a moment
    // ago is then taken, and 13000 cents shows as 130.
    row->written(commits[0].first, commits[0].second);
    row->setLine(newer);
    EXPECT_EQ(row->priceField()->text(), QStringLiteral("130")) << "written: it follows again";
    // The focus never left the field, so it was the write that let it follow again, not a focus
    // change.
    EXPECT_EQ(row->priceField(), QApplication::focusWidget());
}

TEST_F(LineEditorRowTest, ChoosingAModeCommitsItEvenWhenAlreadyChosen) {
    row->modeControl()->select(0);  // the mode already chosen
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].second, std::vector<std::string>{"lineMode"});
    EXPECT_EQ(commits[0].first.lineMode, "hours_rate");

    row->modeControl()->select(2);
    EXPECT_EQ(commits.back().first.lineMode, "fixed");
    EXPECT_EQ(commits.back().first.quantityHundredths, 1250) << "hidden fields keep their values";
    EXPECT_TRUE(row->amountField()->isVisibleTo(row));
    EXPECT_FALSE(row->quantityField()->isVisibleTo(row));
    EXPECT_EQ(row->amountField()->text(), QStringLiteral("400"));

    // This mode uses the same two fields as the hours mode, so their accessible names have to
    // change with it: "Uren" becomes "Stuks".
    row->modeControl()->select(1);
    EXPECT_EQ(row->quantityField()->accessibleName(), QStringLiteral("Stuks"));
    EXPECT_EQ(row->priceField()->accessibleName(), QStringLiteral("Prijs"));
    grab(window, "line-editor-row");
}

}  // namespace
}  // namespace brevanto
