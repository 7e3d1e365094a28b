// The receipt's other invoices from the same sender: each row's date, whether
// extraction stored a moment or a plain calendar day.
#include <gtest/gtest.h>

#include <map>

#include "Screens/Inbox/InboxFixture.hpp"
#include "Screens/Inbox/MiraboDetailScreen.hpp"
#include "Screens/Inbox/MiraboDocumentViewer.hpp"
#include "UI/AmountText.hpp"
#include "UI/SettingsRow.hpp"

namespace brevanto::testing {
namespace {

// Stores one receipt and five others with the same sender address in the local database, opens the
// detail screen on the first and compares the date beside each related row. The rows are told
// apart by their amounts, so each case needs its own.
class InboxRelatedDatesTest : public InboxTest {};

TEST_F(InboxRelatedDatesTest, RelatedRowsShowStoredMomentsAndPlainDays) {
    struct Case {
        std::int64_t cents;
        std::optional<std::string> stored;
        QString shown;
    };
    // Amsterdam is an hour ahead of UTC in winter, so 23:30 on 28 February is 00:30 on 1 March
    // there. A text that is no date and a missing date both show a dash.
    const std::vector<Case> cases = {
        {100, "2025-01-15", "15 jan 2025"},
        {200, "2025-02-03T10:00:00Z", "3 feb 2025"},
        // Late in the evening in UTC is the next Amsterdam day.
        {300, "2025-02-28T23:30:00.000Z", "1 mrt 2025"},
        {400, "kapot", "—"},
        {500, std::nullopt, "—"},
    };
    // The shared sender address makes the others related; their archived status does not keep them
    // out.
    auto shownRecord = receipt("r-shown", "nieuw");
    shownRecord.senderEmail = "info@drukkerij.nl";
    insert(shownRecord);
    int n = 0;
    for (const auto& c : cases) {
        auto other = receipt("r-" + std::to_string(++n), "gearchiveerd");
        other.senderEmail = "info@drukkerij.nl";
        other.extractedAmount = c.cents;
        other.extractedInvoiceDate = c.stored;
        insert(other);
    }
    InboxEnvironment deps;
    deps.mirabo = [this] { return std::optional<MiraboRepository>(MiraboRepository(database)); };
    deps.org = [this] { return std::optional<OrgRepository>(OrgRepository(database)); };
    deps.client = clientSource();
    deps.syncNow = [] {};
    deps.isOffline = [] { return false; };
    deps.timers = timers.factory();
    // The screen is a local of the test, so it is gone before the fixture's clock that it points
    // to.
    deps.clock = &clock;
    MiraboDetailScreen::Hooks hooks;
    hooks.makeLoader = [this](const IncomingInvoiceRecord& shown) {
        return new MiraboDocumentLoader(clientSource(), shown, timers.factory());
    };
    hooks.openInvoice = [](QWidget*, const QString&) {};
    hooks.close = [](QWidget*) {};
    auto screen = std::make_unique<MiraboDetailScreen>(new MiraboDetailModel(std::move(deps), shownRecord),
                                                       std::move(hooks));
    screen->resize(1100, 760);
    screen->show();
    // Six receipts are stored and five expected: the shown one is not listed as related to itself.
    ASSERT_TRUE(waitUntil([&] { return screen->model().related().size() == cases.size(); }));
    settle();

    std::map<QString, QString> labels;
    // Only rows that end in an amount are collected, keyed by the amount as drawn.
    for (auto* row : screen->findChildren<ui::LabeledRow*>())
        if (auto* amount = qobject_cast<ui::AmountText*>(row->trailing()))
            labels[amount->text()] = row->label()->text();
    // The key is formatted by the same AmountText function. For an amount that has no row,
    // labels[] yields an empty string, which equals none of the expected texts, so a missing row
    // fails too.
    for (const auto& c : cases) EXPECT_EQ(labels[ui::AmountText::text(c.cents, ui::AmountText::Sign::none)], c.shown) << c.stored.value_or("(geen)");
    grab(*screen, "reachable-inbox-related");
}

}  // namespace
}  // namespace brevanto::testing
