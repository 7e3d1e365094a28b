// The VAT overview as a person sees it, against the stand-in server with a
// fixed today: the quarter bar, the summary blocks, failures with their retry,
// the rate menu and the export button.
#include <gtest/gtest.h>

#include <QDir>
#include <QAbstractButton>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>

#include "BtwFixture.hpp"
#include "Screens/Dashboard/BtwRows.hpp"
#include "Screens/Dashboard/BtwScreen.hpp"
#include "UI/AmountText.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/ControlSupport.hpp"

namespace brevanto::testing {
namespace {

namespace Colors = ui::BrevantoTokens::Colors;

class BtwScreenTest : public BtwTest {
protected:
    // The save dialog's answer, nullopt for cancelled. The callback reads it at the moment of
    // export, so a test may set it after open().
    std::optional<QString> chosenPath;
    std::unique_ptr<BtwScreen> screen;

    // The screen borrows the fixture's clock and calls back into the fixture, so it is destroyed
    // while both still exist.
    void TearDown() override { screen.reset(); }

    // Shows the screen and waits for the end of its first load, good or failed. A changed clock or
    // a scripted first reply has to be set before this call. The size matters to tests that scroll
    // or take a picture.
    void open(QSize size = {720, 1400}) {
        screen = std::make_unique<BtwScreen>(btwEnvironment(), [this](const QString&, std::function<void(std::optional<QString>)> chosen) {
            chosen(chosenPath);
        });
        screen->resize(size);
        screen->show();
        ASSERT_TRUE(waitUntil([&] { return screen->model().summary() || screen->model().loadError(); }));
        // The model is ready before the widgets are: this lets the layout and pending events catch
        // up, so that texts and sizes can be read.
        settle();
    }
    // Collects the labels that are not hidden within the screen. Labels scrolled out of view count
    // too, so the height of the window does not change the result.
    QStringList texts() const {
        QStringList all;
        for (auto* label : screen->findChildren<ui::TokenLabel*>())
            if (label->isVisibleTo(screen.get())) all << label->text();
        return all;
    }
    // The index follows the order in which findChildren meets the rows, so 0 is tx-1 and 1 is tx-2
    // in the scripted summary. Ask again after a change instead of keeping the pointer, unless the
    // test is about the row staying the same.
    OverigeKostenRij* costRow(int index) const {
        auto rows = screen->findChildren<OverigeKostenRij*>();
        return rows.at(index);
    }
    // Picks an entry of a row's rate menu as a click would.
    void pick(int rowIndex, const QString& entry) {
        QToolButton* button = costRow(rowIndex)->rateButton();
        // While a row is saving it has no rate button, so picking needs a row at rest.
        ASSERT_NE(button, nullptr);
        // Triggers the action directly, without opening the menu. A text that matches no entry
        // does nothing, so the checks after the call have to notice it.
        for (QAction* action : costRow(rowIndex)->rateMenu()->actions())
            if (action->text() == entry) action->trigger();
        settle();
    }
    ui::AmountText* perSaldoAmount() const {
        auto* card = screen->findChild<QWidget*>(QStringLiteral("perSaldo"));
        // Null when the card is missing or holds no amount, which lets a test assert on it before
        // reading.
        return card ? card->findChild<ui::AmountText*>() : nullptr;
    }
};

TEST_F(BtwScreenTest, AQuarterShowsItsBoxesTotalsAndPerSaldo) {
    open();
    EXPECT_EQ(screen->windowTitle(), QStringLiteral("BTW-aangifte"));
    EXPECT_EQ(screen->quarterText(), QStringLiteral("Q1 2025"));
    EXPECT_FALSE(screen->nextButton()->isEnabled());
    EXPECT_TRUE(screen->exportButton()->isEnabled());
    const QStringList shown = texts();
    // These texts cover the singular and the plural of the invoice count, a dash where tx-2 has no
    // counterparty name, and markup in a name and a warning that has to appear as typed.
    for (const char* text : {"Omzet", "Voorbelasting", "Totalen", "Totale omzet", "BTW af te dragen",
                             "1a Leveringen/diensten belast met hoog tarief", "3 facturen", "1 factuur",
                             "Terug te ontvangen", "Per saldo Q1 2025", "Overige zakelijke kosten",
                             "Drukkerij <Noord>", "—", "btw (geschat)", "Ontbrekende facturen", "KPN",
                             "Aandachtspunten", "<b>Controleer</b> rubriek 1e"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text;
    ASSERT_NE(perSaldoAmount(), nullptr);
    // The balance is -12345, yet the amount carries no sign: the label "Terug te ontvangen" and
    // the ok colour tell that the money comes back.
    EXPECT_EQ(perSaldoAmount()->text(), ui::AmountText::text(12345, ui::AmountText::Sign::none));
    EXPECT_EQ(perSaldoAmount()->textColor(), Colors::okFg.color());
    EXPECT_EQ(costRow(0)->rateButton()->text(), QStringLiteral("21%"));
    grab(*screen, "btw-screen");
    // The narrowest size the screen allows, for the second picture; the size is put back
    // afterwards for the rest of the test.
    screen->resize(screen->minimumSize());
    settle();
    grab(*screen, "btw-screen-narrow");
    screen->resize(720, 1400);

    // Paying nothing is still paying.
    auto even = summaryJson(2024, 4, 0);
    // With the three lists empty, the blocks that show them have to disappear together with their
    // headings.
    even["overigeKosten"] = nlohmann::json::array();
    even["missingInvoices"] = nlohmann::json::array();
    even["warnings"] = nlohmann::json::array();
    // Queued before the click, because the click itself starts the load.
    server.enqueue("GET", kSummaryPath, StandInReply::json(200, even));
    screen->previousButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->model().isLoading(); }));
    settle();
    EXPECT_EQ(screen->quarterText(), QStringLiteral("Q4 2024"));
    EXPECT_TRUE(screen->nextButton()->isEnabled());
    EXPECT_TRUE(texts().contains(QStringLiteral("Te betalen")));
    // A balance of 0 counts as money to pay, in label and in colour; only a negative balance comes
    // back.
    EXPECT_EQ(perSaldoAmount()->textColor(), Colors::dangerFg.color());
    EXPECT_FALSE(texts().contains(QStringLiteral("Overige zakelijke kosten")));
    EXPECT_FALSE(texts().contains(QStringLiteral("Aandachtspunten")));
    grab(*screen, "btw-screen-even");

    screen->nextButton()->click();
    // No reply is queued for this step, so the route answers with the ordinary figures of Q1 2025.
    ASSERT_TRUE(waitUntil([&] { return !screen->model().isLoading(); }));
    EXPECT_EQ(screen->quarterText(), QStringLiteral("Q1 2025"));
    EXPECT_FALSE(screen->nextButton()->isEnabled());
}

TEST_F(BtwScreenTest, AReloadOfTheQuarterKeepsFocusScrollAndRowsAndTakesTheNewFigures) {
    // A low window, so that the summary does not fit and there is a scroll position to keep.
    open({720, 480});
    QScrollBar* bar = screen->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 200) << "the summary is taller than the window";
    // These pointers are compared after the reload to see that the rows were updated in place and
    // not built again.
    RubriekRij* firstBox = screen->findChildren<RubriekRij*>().value(0);
    OverigeKostenRij* firstCost = costRow(0);
    // QPointer turns null when the button is destroyed, so the check after the reload never
    // touches a deleted widget.
    QPointer<QToolButton> rate = costRow(1)->rateButton();
    rate->setFocus(Qt::TabFocusReason);
    // Asks the screen which child holds its focus, which does not depend on the window being the
    // active one on the desktop.
    ASSERT_EQ(screen->focusWidget(), rate.data());
    bar->setValue(200);

    // A sync pass reloads the quarter; the server has new figures for the same transactions.
    auto changed = summaryJson(2025, 1, 5000);
    // Only the figures change, while both transaction ids stay the same. The balance goes from
    // -12345 to 5000, so its label and colour have to turn around as well.
    changed["rubriek1a"]["omzetCents"] = 2000000;
    changed["overigeKosten"][0]["amountCents"] = 24200;
    // Holding the reply makes the time during the load visible: focus and scroll position are
    // checked before the release, and again after it.
    server.hold("GET", kSummaryPath);
    server.enqueue("GET", kSummaryPath, StandInReply::json(200, changed));
    screen->model().load();
    settle();
    EXPECT_EQ(screen->focusWidget(), rate.data()) << "the figures stay on screen while the quarter reloads";
    EXPECT_EQ(bar->value(), 200);
    server.release("GET", kSummaryPath);
    ASSERT_TRUE(waitUntil([&] { return !screen->model().isLoading(); }));
    settle();

    EXPECT_EQ(screen->findChildren<RubriekRij*>().value(0), firstBox);
    EXPECT_EQ(costRow(0), firstCost);
    ASSERT_TRUE(rate) << "the row's menu button was torn down";
    EXPECT_EQ(costRow(1)->rateButton(), rate.data());
    // Focus stays only if the button stays: a rebuilt row would have lost it, and the keyboard
    // user's place with it.
    EXPECT_EQ(screen->focusWidget(), rate.data());
    EXPECT_EQ(bar->value(), 200);
    const QStringList shown = texts();
    EXPECT_TRUE(shown.contains(QStringLiteral("Te betalen")));
    const auto boxAmounts = firstBox->findChildren<ui::AmountText*>();
    ASSERT_FALSE(boxAmounts.isEmpty());
    // The first amount in a box is the turnover, here 20.000,00 euro instead of 10.000,00.
    EXPECT_EQ(boxAmounts[0]->text(), ui::AmountText::text(2000000, ui::AmountText::Sign::none));
    EXPECT_EQ(firstCost->findChildren<ui::AmountText*>()[0]->text(),
              ui::AmountText::text(24200, ui::AmountText::Sign::none));
    EXPECT_EQ(perSaldoAmount()->text(), ui::AmountText::text(5000, ui::AmountText::Sign::none));
    EXPECT_EQ(perSaldoAmount()->textColor(), Colors::dangerFg.color());

    // Another quarter is another set of transactions: its rows are its own.
    auto other = summaryJson(2024, 4);
    // Removes tx-2, so this quarter has one row where the previous one had two.
    other["overigeKosten"].erase(1);
    server.enqueue("GET", kSummaryPath, StandInReply::json(200, other));
    screen->previousButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->model().isLoading(); }));
    settle();
    // findChildren also finds hidden widgets, so the old quarter's rows have to be deleted, not
    // merely hidden.
    EXPECT_EQ(screen->findChildren<OverigeKostenRij*>().size(), 1);
    EXPECT_TRUE(texts().contains(QStringLiteral("Per saldo Q4 2024")));
}

TEST_F(BtwScreenTest, NextStopsAtTheAmsterdamQuarterWhateverTheMachinesZone) {
    // 1 April, half past midnight in Amsterdam; still March in New York.
    clock.set(startOfAmsterdamDay(CalendarDay{std::chrono::year{2025}, std::chrono::month{4}, std::chrono::day{1}}) +
              std::chrono::minutes(30));
    // The clock is set before the screen is built, because the first quarter is taken from it.
    // That moment is 22:30 UTC on 31 March, so a screen that counted in UTC would open on Q1.
    open();
    EXPECT_EQ(screen->quarterText(), QStringLiteral("Q2 2025"));
    EXPECT_FALSE(screen->nextButton()->isEnabled());
    screen->previousButton()->click();
    // There is no wait here: the quarter text and the next button follow the click, not the reply.
    EXPECT_EQ(screen->quarterText(), QStringLiteral("Q1 2025"));
    EXPECT_TRUE(screen->nextButton()->isEnabled());
}

TEST_F(BtwScreenTest, AFailedLoadSaysWhyAndRetries) {
    // Only the first request is refused; the retry further down gets the route's normal summary.
    server.enqueue("GET", kSummaryPath, StandInReply::json(429, {{"error", "rate"}}));
    open({520, 420});
    EXPECT_TRUE(texts().contains(QStringLiteral("Te veel verzoeken. Probeer het over een minuut opnieuw.")));
    EXPECT_FALSE(screen->exportButton()->isEnabled());
    QAbstractButton* retry = nullptr;
    // The retry button is found by its text. The assert after the loop catches a missing one
    // before it is clicked.
    for (auto* button : screen->findChildren<QAbstractButton*>())
        if (button->text() == QStringLiteral("Opnieuw proberen")) retry = button;
    ASSERT_NE(retry, nullptr);
    grab(*screen, "btw-screen-failure");
    retry->click();
    // Waits for the summary and not for the end of loading, because a second failure would end the
    // loading too.
    ASSERT_TRUE(waitUntil([&] { return screen->model().summary().has_value(); }));
    settle();
    EXPECT_TRUE(screen->exportButton()->isEnabled());
}

TEST_F(BtwScreenTest, TheRateMenuShowsTheEstimateAndARefusalOpensTheAlert) {
    open();
    QMenu* menu = costRow(1)->rateMenu();
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("21%"));
    // tx-2 stands at 9 %, the second entry, so the check mark belongs there and not at the 21 %
    // above it.
    EXPECT_FALSE(menu->actions()[1]->icon().isNull()) << "the current rate carries the check";
    EXPECT_TRUE(menu->actions()[0]->icon().isNull());
    costRow(1)->rateButton()->click();
    EXPECT_TRUE(menu->isVisible()) << "a click opens the menu";
    menu->hide();

    pick(1, QStringLiteral("9%"));  // tx-2 is at 9 already
    // Choosing the rate a row already has must not send a request.
    EXPECT_EQ(server.count("POST", ratePath("tx-2")), 0u);

    // The refusal waits on the server, so that the row can be looked at while it is saving.
    server.hold("POST", ratePath("tx-1"));
    server.enqueue("POST", ratePath("tx-1"), StandInReply::json(409, {{"error", "Al <b>geboekt</b>."}}));
    pick(0, QStringLiteral("9%"));
    // While saving, an indicator takes the place of the rate button, in this row only.
    EXPECT_NE(costRow(0)->savingIndicator(), nullptr);
    EXPECT_EQ(costRow(0)->rateButton(), nullptr);
    EXPECT_NE(costRow(1)->rateButton(), nullptr) << "the other row keeps its menu";
    const auto amounts = costRow(0)->findChildren<ui::AmountText*>();
    ASSERT_EQ(amounts.size(), 2);
    // The second amount in a row is its VAT. It shows the estimate at once: 12100 * 9 / 109 =
    // 999.08, so 999 cents instead of the former 2100.
    EXPECT_EQ(amounts[1]->text(), ui::AmountText::text(999, ui::AmountText::Sign::none));
    grab(*screen, "btw-screen-saving");

    server.release("POST", ratePath("tx-1"));
    ASSERT_TRUE(waitUntil([&] { return screen->actionAlert() != nullptr; }));
    settle();
    EXPECT_EQ(screen->actionAlert()->windowTitle(), QStringLiteral("Actie mislukt"));
    EXPECT_EQ(screen->actionAlert()->text(), QStringLiteral("Al <b>geboekt</b>."));
    // Plain text keeps markup in a server message from being rendered, so the tags are shown as
    // typed.
    EXPECT_EQ(screen->actionAlert()->textFormat(), Qt::PlainText);
    // After the refusal the row is at rest again: the button is back, with the old rate on it.
    EXPECT_EQ(costRow(0)->rateButton()->text(), QStringLiteral("21%"));
    // Closing the alert has to reach the model too, otherwise its flag would remain raised with no
    // alert on screen.
    screen->actionAlert()->buttons().front()->click();
    settle();
    EXPECT_EQ(screen->actionAlert(), nullptr);
    EXPECT_FALSE(screen->model().showsActionError());
}

TEST_F(BtwScreenTest, TheExportButtonSavesOrSaysItCouldNot) {
    QTemporaryDir dir;
    open();
    const std::string bytes = "rubriek;bedrag\r\n5b;\"2.268,45\"\r\n";
    server.enqueue("POST", kExportPath,
                   StandInReply::text(200, bytes, "text/csv")
                       .withHeader("Content-Disposition", "attachment; filename=\"btw Q1.csv\""));
    chosenPath = dir.filePath("btw Q1.csv");
    screen->exportButton()->click();
    // The button is off directly after the click, so a second click cannot start another export.
    EXPECT_FALSE(screen->exportButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !screen->model().isExporting(); }));
    QFile saved(*chosenPath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll().toStdString(), bytes);
    // The name comes from the quoted filename in the reply's header.
    EXPECT_EQ(screen->model().exportFilename(), QStringLiteral("btw Q1.csv"));
    EXPECT_TRUE(screen->exportButton()->isEnabled());

    server.enqueue("POST", kExportPath, StandInReply::text(200, bytes, "text/csv"));
    // The folder does not exist, so the export itself succeeds and only the write fails.
    chosenPath = dir.filePath("ontbreekt/btw.csv");
    screen->exportButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->actionAlert() != nullptr; }));
    // Only the start of the text is compared: the folder in the platform's own notation. What
    // follows is the reason, which may differ per system.
    EXPECT_TRUE(screen->actionAlert()->text().startsWith(QStringLiteral("Het bestand kon niet worden opgeslagen in ") +
                                                         QDir::toNativeSeparators(dir.filePath("ontbreekt"))))
        << screen->actionAlert()->text().toStdString();
    // This reply had no header, so the name is built from the quarter. It is set even though the
    // file could not be written, and nothing is left of the name from the first export.
    EXPECT_EQ(screen->model().exportFilename(), QStringLiteral("btw-aangifte-Q1-2025.csv"));
}

}  // namespace
}  // namespace brevanto::testing
