// The ignore rules against the stand-in server: loading, the custom rules
// that stand for no suggestion, adding, deleting and switching suggestions,
// failures and offline.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QMessageBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "BankFixture.hpp"
#include "Screens/Bank/BankRulesScreen.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoToggle.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/FormFields.hpp"

namespace brevanto::testing {
namespace {

constexpr const char* kRules = "/api/native/v1/bank/rules";

// `rules` and `suggestions` play the server's stored state. The GET route reads them at each
// request, so a test changes them, directly or from a POST or DELETE handler, and the next load of
// the screen shows the result.
class BankRulesTest : public BankTest {
protected:
    nlohmann::json rules = nlohmann::json::array();
    nlohmann::json suggestions = nlohmann::json::array();
    std::unique_ptr<BankRulesScreen> screen;

    // Destroys the screen while the environment its callbacks point into still exists.
    void TearDown() override { screen.reset(); }

    static nlohmann::json rule(const std::string& id, const std::string& pattern, bool internal = false) {
        return {{"id", id}, {"counterpartyPattern", pattern}, {"isInternalTransfer", internal}, {"matchCount", 3},
                {"createdAt", "2025-01-01T00:00:00Z"}};
    }
    // The label becomes "Regel <type>", which tests also use to find a toggle by its accessible
    // name. The markup in the description is there to prove that server text is shown literally.
    static nlohmann::json suggestion(const std::string& type, const std::string& pattern, bool enabled) {
        return {{"type", type}, {"label", "Regel " + type}, {"description", "Uitleg <i>" + type + "</i>"},
                {"pattern", pattern}, {"transactionCount", 1234}, {"enabled", enabled}};
    }
    void SetUp() override {
        BankTest::SetUp();
        server.route("GET", kRules, [this](const RecordedRequest&) {
            return StandInReply::json(200, {{"rules", rules}, {"suggestions", suggestions}});
        });
    }
    // Waits for the first load to end, successful or not: a failed one also counts as loaded. The
    // checks use EXPECT because ASSERT cannot be used in a function that returns a value. The
    // returned model belongs to the screen and dies with it.
    BankRulesModel& open() {
        screen = std::make_unique<BankRulesScreen>(bankEnvironment());
        screen->resize(560, 760);
        screen->show();
        EXPECT_TRUE(waitUntil([&] { return screen->model().isLoaded(); }));
        settle();
        return screen->model();
    }
    // Call after an action that talks to the server; the extra settle lets the widgets catch up
    // with the model. A failed ASSERT here leaves this helper only, and the calling test goes on.
    void idle() {
        ASSERT_TRUE(waitUntil([&] { return !screen->model().isBusy(); }));
        settle();
    }
    QStringList labels() const {
        QStringList all;
        // Hidden labels stay in the widget tree, so without the visibility check a hidden section
        // would count as shown.
        for (auto* label : screen->findChildren<ui::TokenLabel*>())
            if (label->isVisibleTo(screen.get())) all << label->text();
        return all;
    }
    // Types into the new-rule field as a person would.
    void type(const QString& text) {
        screen->patternField()->setText(text);
        // Raised by hand so that the listeners run even when the new text equals what the field
        // already held.
        emit screen->patternField()->textChanged(text);
        settle();
    }
    std::vector<std::string> customPatterns() const {
        std::vector<std::string> out;
        for (const auto& r : screen->model().customRules()) out.push_back(r.counterpartyPattern);
        return out;
    }
};

TEST_F(BankRulesTest, RulesThatStandForASuggestionAreNotListedAsCustom) {
    // r-1 and r-2 carry exactly the pattern of a suggestion and drop out of the custom list. r-4
    // differs from the tax pattern in its first letter's case alone and stays, so the comparison
    // is case-sensitive.
    rules = {rule("r-1", "__INTERNAL_TRANSFER__", true), rule("r-2", "Belastingdienst"), rule("r-3", "Albert <Heijn>"),
             rule("r-4", "belastingdienst")};
    suggestions = {suggestion("internal", "__INTERNAL_TRANSFER__", true), suggestion("tax", "Belastingdienst", true),
                   suggestion("weird", "X", false)};
    open();
    EXPECT_EQ(customPatterns(), (std::vector<std::string>{"Albert <Heijn>", "belastingdienst"}));
    const QStringList shown = labels();
    for (const char* text : {"Slimme regels", "Regel internal", "Uitleg <i>tax</i> · 1234 transacties",
                             "Aangepaste regels", "Albert <Heijn>"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text;
    // An unknown type falls back to a general icon, so a new kind of suggestion from the server
    // still gets one.
    EXPECT_EQ(BankRulesScreen::suggestionIcon("weird"), ui::BrevantoIcon::listFilter);
    EXPECT_EQ(BankRulesScreen::suggestionIcon("own_name"), ui::BrevantoIcon::profiel);
    grab(*screen, "bank-rules");

    // Without suggestions every rule is custom and the smart section is gone.
    suggestions = nlohmann::json::array();
    // The old screen is destroyed first; open() would otherwise construct the new one while the
    // old one still exists.
    screen.reset();
    open();
    // Even the internal-transfer marker is listed now: a rule is hidden by a matching suggestion,
    // not by its own pattern or flag.
    EXPECT_EQ(customPatterns().size(), 4u);
    EXPECT_FALSE(labels().contains(QStringLiteral("Slimme regels")));
}

TEST_F(BankRulesTest, AddingTrimsTheNameAndReloads) {
    open();
    EXPECT_TRUE(labels().contains(QStringLiteral("Nog geen aangepaste regels")));
    // A no-break space, and below an em space, show that trimming covers Unicode spaces and not
    // just ASCII ones.
    type(QStringLiteral("  \u00a0"));
    EXPECT_FALSE(screen->addButton()->isEnabled()) << "blank: nothing to add";
    type(QStringLiteral("  Spotify AB\u2003"));
    ASSERT_TRUE(screen->addButton()->isEnabled());

    // A 409 carries text meant for the user, which is shown as it is. The 500 further down has no
    // error text and gives the fixed message.
    server.enqueue("POST", kRules, StandInReply::json(409, {{"error", "Bestaat al"}}));
    screen->addButton()->click();
    idle();
    EXPECT_EQ(screen->model().errorMessage(), QStringLiteral("Bestaat al"));
    EXPECT_EQ(screen->patternField()->text(), QStringLiteral("  Spotify AB\u2003")) << "kept after a failure";

    server.enqueue("POST", kRules, StandInReply::json(500, nlohmann::json::object()));
    screen->addButton()->click();
    idle();
    EXPECT_EQ(screen->model().errorMessage(), BankRulesModel::addFailedText);

    // Stores the pattern as it was received, so the list checked below shows what the client
    // really sent, after a round trip through the reload.
    server.route("POST", kRules, [this](const RecordedRequest& request) {
        rules.push_back(rule("r-9", request.json().at("counterpartyPattern")));
        return StandInReply::json(201, nlohmann::json::object());
    });
    const auto loadsBefore = server.count("GET", kRules);
    screen->addButton()->click();
    idle();
    // Compares the whole body, so an extra field would fail too. The spaces around the name are
    // gone here although the field still held them.
    EXPECT_EQ(server.requests("POST", kRules).back().json(), (nlohmann::json{{"counterpartyPattern", "Spotify AB"}}));
    EXPECT_EQ(server.count("GET", kRules), loadsBefore + 1);
    EXPECT_EQ(customPatterns(), std::vector<std::string>{"Spotify AB"});
    EXPECT_EQ(screen->patternField()->text(), QString());
    EXPECT_FALSE(screen->model().errorMessage()) << "a new action cleared it";
    EXPECT_EQ(environment->syncNowCount, 0) << "rules live on the server only";
}

TEST_F(BankRulesTest, DeletingAsksFirstAndSwitchingOffFindsTheRule) {
    // r-1 is flagged as internal but has its own pattern, so the enabled internal suggestion does
    // not hide it. That makes all three rules custom and sets up the switch-off case below.
    rules = {rule("r-1", "Eigen rekening", true), rule("r-2", "KPN"), rule("r-3", "Ziggo")};
    suggestions = {suggestion("internal", "__INTERNAL_TRANSFER__", true), suggestion("bank_fees", "Bankkosten", true),
                   suggestion("own_name", "J. Jansen", false)};
    open();
    ASSERT_EQ(customPatterns(), (std::vector<std::string>{"Eigen rekening", "KPN", "Ziggo"}));

    // Opens the question and returns without waiting for the answer, which is why the test can
    // reach the box and press its buttons.
    screen->askDelete(screen->model().customRules()[1]);
    ASSERT_NE(screen->deleteBox(), nullptr);
    EXPECT_EQ(screen->deleteBox()->text(), QStringLiteral("Regel verwijderen?"));
    for (auto* button : screen->deleteBox()->buttons())
        if (button->text() == QStringLiteral("Annuleren")) button->click();
    // Nothing signals that a request was not made, so a wrongly sent DELETE gets time to arrive
    // before the count is checked.
    letTimePass();
    EXPECT_EQ(server.count("DELETE", "/api/native/v1/bank/rules/r-2"), 0u);

    server.route("DELETE", "/api/native/v1/bank/rules/r-2", [this](const RecordedRequest&) {
        // Index 1 is r-2. The list must really shrink here, because the wait below watches the
        // reloaded rules.
        rules.erase(rules.begin() + 1);
        return StandInReply::json(200, nlohmann::json::object());
    });
    screen->askDelete(screen->model().customRules()[1]);
    for (auto* button : screen->deleteBox()->buttons())
        if (button->text() == QStringLiteral("Verwijderen")) button->click();
    // Waits for the shorter list itself, which proves that the reload after the deletion has
    // arrived.
    ASSERT_TRUE(waitUntil([&] { return customPatterns().size() == 2u; }));
    idle();

    // Off for the internal-transfer marker: the first rule flagged as such, whatever its pattern.
    server.enqueue("DELETE", "/api/native/v1/bank/rules/r-1", StandInReply::json(200, nlohmann::json::object()));
    // No rule has the pattern "__INTERNAL_TRANSFER__", so r-1 can be found through its flag alone.
    // The queued reply leaves `rules` as it was, and the reload brings r-1 back.
    screen->model().toggleSuggestion(screen->model().suggestions()[0]);
    idle();
    EXPECT_EQ(server.count("DELETE", "/api/native/v1/bank/rules/r-1"), 1u);

    // Off with no matching rule: only a reload, no error.
    const auto loads = server.count("GET", kRules);
    // "Bankkosten" is enabled but no rule carries that pattern, so there is nothing to delete. The
    // reload brings the switch back in line with the server.
    screen->model().toggleSuggestion(screen->model().suggestions()[1]);
    idle();
    EXPECT_EQ(server.count("GET", kRules), loads + 1);
    EXPECT_FALSE(screen->model().errorMessage());

    // On: the suggestion's pattern is activated.
    server.enqueue("POST", "/api/native/v1/bank/rules/activate", StandInReply::json(200, {{"count", 4}}));
    auto toggles = screen->findChildren<ui::BrevantoToggle*>();
    ASSERT_EQ(toggles.size(), 3u);
    // The toggles are in the order of the suggestions, so index 2 is "own_name", the one that is
    // off.
    toggles[2]->click();
    idle();
    EXPECT_EQ(server.requests("POST", "/api/native/v1/bank/rules/activate").back().json(),
              (nlohmann::json{{"pattern", "J. Jansen"}}));

    // The reply above did not change `suggestions`, so after the reload own_name is still off and
    // this call activates again instead of deleting. A 429 gets the general toggle message here.
    server.enqueue("POST", "/api/native/v1/bank/rules/activate", StandInReply::json(429, nlohmann::json::object()));
    screen->model().toggleSuggestion(screen->model().suggestions()[2]);
    idle();
    EXPECT_EQ(screen->model().errorMessage(), BankRulesModel::toggleFailedText);
}

// Covers two ways of refreshing: suggestion rows that come back unchanged keep their widgets,
// while custom rows are rebuilt and have to get the focus back.
TEST_F(BankRulesTest, AReloadKeepsTheRowsTheFocusAndTheScrollOfRulesThatStayed) {
    rules = {rule("r-1", "KPN"), rule("r-2", "Ziggo"), rule("r-3", "Eneco")};
    suggestions = {suggestion("internal", "__INTERNAL_TRANSFER__", false), suggestion("tax", "Belastingdienst", false),
                   suggestion("own_name", "J. Jansen", false)};
    server.route("POST", "/api/native/v1/bank/rules/activate", [this](const RecordedRequest&) {
        // The reload now returns the same three suggestions with one changed state, the case in
        // which the rows must be updated in place.
        suggestions[2]["enabled"] = true;
        return StandInReply::json(200, {{"count", 4}});
    });
    open();
    // Low enough to make the page scroll; without a scroll range the position check below would
    // prove nothing.
    screen->resize(560, 360);
    settle();
    // Looks the widget up anew at each call, which matters once rows are rebuilt and old pointers
    // no longer hold. Gives null when no visible widget has the name.
    const auto named = [&](const QString& name) -> QWidget* {
        for (auto* w : screen->findChildren<QWidget*>())
            if (w->accessibleName() == name && w->isVisibleTo(screen.get())) return w;
        return nullptr;
    };
    // Turns null if the reload destroys the toggle, so the test can tell a kept row from a new one
    // that looks the same.
    QPointer<ui::BrevantoToggle> own(qobject_cast<ui::BrevantoToggle*>(named(QStringLiteral("Regel own_name"))));
    ASSERT_TRUE(own);
    own->setFocus(Qt::TabFocusReason);
    QScrollBar* bar = screen->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the page is taller than the window";
    bar->setValue(bar->maximum() / 2);
    const int scrolled = bar->value();

    // Switched on: the same rules come back, the row stays and shows the new state.
    own->click();
    // The empty check comes first because the list is indexed at 2 right after it.
    ASSERT_TRUE(waitUntil([&] { return !screen->model().suggestions().empty() && screen->model().suggestions()[2].enabled; }));
    idle();
    ASSERT_TRUE(own) << "the smart rules were torn down although the same ones came back";
    EXPECT_TRUE(own->isOn());
    EXPECT_EQ(QApplication::focusWidget(), own.data());
    EXPECT_EQ(bar->value(), scrolled);

    // A rule goes: the custom rows are made again and the focus stays on the same rule's button.
    server.route("DELETE", "/api/native/v1/bank/rules/r-2", [this](const RecordedRequest&) {
        rules.erase(rules.begin() + 1);
        return StandInReply::json(200, nlohmann::json::object());
    });
    named(QStringLiteral("Verwijder Eneco"))->setFocus(Qt::TabFocusReason);
    // Confirms that the button really took the focus, so the check after the reload is about
    // keeping it.
    ASSERT_EQ(QApplication::focusWidget(), named(QStringLiteral("Verwijder Eneco")));
    // Goes to the model directly and so skips the confirmation box. Index 1 is Ziggo; Eneco moves
    // from third to second place, and focus restored by position would miss it.
    screen->model().deleteRule(screen->model().customRules()[1]);
    ASSERT_TRUE(waitUntil([&] { return customPatterns().size() == 2u; }));
    idle();
    EXPECT_EQ(QApplication::focusWidget(), named(QStringLiteral("Verwijder Eneco")));
}

TEST_F(BankRulesTest, AFailedFirstLoadStillShowsTheCustomSectionAndOfflineDisablesChanges) {
    // An empty handler replaces the route from SetUp, so that the queued 500 answers the load.
    server.route("GET", kRules, {});
    server.enqueue("GET", kRules, StandInReply::json(500, nlohmann::json::object()));
    // Set before the screen exists: it has to pick up the status by asking for it, since no change
    // is announced afterwards.
    environment->setStatus(SyncDisplayStatus::offline(0));
    open();
    EXPECT_EQ(server.count("GET", kRules), 1u) << "loaded even while offline";
    EXPECT_EQ(screen->model().errorMessage(), BankRulesModel::loadFailedText);
    const QStringList shown = labels();
    EXPECT_TRUE(shown.contains(QStringLiteral("Offline")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Aangepaste regels")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Nog geen aangepaste regels")));
    // The suggestions never arrived, so their heading is left out, while the custom section
    // appears with its empty text.
    EXPECT_FALSE(shown.contains(QStringLiteral("Slimme regels")));
    type(QStringLiteral("KPN"));
    // Typing stays possible while offline; just the button that would send the rule is blocked.
    EXPECT_TRUE(screen->patternField()->isEnabled());
    EXPECT_FALSE(screen->addButton()->isEnabled());
    grab(*screen, "bank-rules-offline-error");
    environment->setStatus(SyncDisplayStatus::synced());
    // No wait is needed: setStatus calls the listeners directly, and the text typed while offline
    // is enough to enable the button.
    EXPECT_TRUE(screen->addButton()->isEnabled());
}

}  // namespace
}  // namespace brevanto::testing
