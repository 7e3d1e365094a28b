// The settings panes' autosave: debounce, what counts as an edit, the offline
// gate, one request at a time, and the indicator after each outcome.
#include <gtest/gtest.h>

#include "App/AutosaveController.hpp"
#include "AppTestSupport.hpp"
#include "support/ManualTimers.hpp"

namespace brevanto {
namespace {

using namespace std::chrono_literals;
using Outcome = AutosaveController::Outcome;

// Plays the part of a settings pane. The save job keeps each finish callback instead of answering
// it, so a save stays in flight until the test ends it, and the flags are read at the moment the
// controller asks.
struct AutosaveTest : ::testing::Test {
    AutosaveTest() {
        testing::qtApplication();
        controller.setSaveJob([this](AutosaveController::Finish finish) {
            // Returning false tells the controller that no request was started; saves counts only
            // real ones.
            if (nothingDiffers) return false;
            ++saves;
            pending.push_back(std::move(finish));
            return true;
        });
        controller.setOnlineCheck([this] { return online; });
        controller.setOnSaved([this] { ++syncs; });
    }
    // Needs at least one save in flight. The callback leaves the list before it runs, because
    // finishing may start the next save, which adds to the same list. The wait ends when the
    // controller is idle or that next save has arrived.
    void finishNext(Outcome outcome) {
        auto finish = std::move(pending.front());
        pending.erase(pending.begin());
        finish(std::move(outcome));
        testing::waitUntil([this] { return !controller.isSaving() || !pending.empty(); }, 2s);
    }

    // Declared before the controller, which is built from its factory and destroyed first.
    test::ManualTimers timers;
    AutosaveController controller{700ms, timers.factory()};
    std::vector<AutosaveController::Finish> pending;
    bool online = true;
    bool nothingDiffers = false;
    int saves = 0;
    int syncs = 0;
};

TEST_F(AutosaveTest, OnlyAnEditAfterTheBaselineStartsTheDebounceAndEachEditRestartsIt) {
    controller.keyChanged("a");  // before the pane has its values
    EXPECT_FALSE(controller.isPending());
    controller.setBaselineKey(AutosaveController::joinKey({"Studio", "NL"}));
    controller.keyChanged(AutosaveController::joinKey({"Studio", "NL"}));  // unchanged
    EXPECT_FALSE(controller.isPending());
    controller.keyChanged(AutosaveController::joinKey({"Studio N", "NL"}));
    controller.keyChanged(AutosaveController::joinKey({"Studio No", "NL"}));
    EXPECT_TRUE(controller.isPending());
    // Both edits ran on one timer, started twice; when it fires, they go out as a single save.
    EXPECT_EQ(timers.timers().front()->starts, 2);
    EXPECT_EQ(timers.timers().front()->interval(), 700ms);
    EXPECT_EQ(timers.fire(700ms), 1);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(controller.indicator(), AutosaveController::Indicator::saving);
}

TEST_F(AutosaveTest, SuccessShowsSavedForTwoSecondsAndSyncsFailuresKeepTheirTitle) {
    controller.setBaselineKey("a");
    controller.keyChanged("b");
    timers.fire(700ms);
    finishNext({Outcome::Kind::saved, {}});
    EXPECT_EQ(controller.indicator(), AutosaveController::Indicator::saved);
    EXPECT_EQ(syncs, 1);
    // Fires the timer with the indicator's own interval, so no real two seconds pass.
    EXPECT_EQ(timers.fire(AutosaveController::kSavedIndicator), 1);
    EXPECT_EQ(controller.indicator(), AutosaveController::Indicator::none);

    QString alerted;
    QObject::connect(&controller, &AutosaveController::failed, [&](const QString& t) { alerted = t; });
    controller.keyChanged("c");
    timers.fire(700ms);
    finishNext({Outcome::Kind::conflict, QStringLiteral("Prefix is al in gebruik")});
    EXPECT_EQ(alerted, QStringLiteral("Prefix is al in gebruik"));
    EXPECT_EQ(controller.failureTitle(), alerted);
    EXPECT_EQ(controller.indicator(), AutosaveController::Indicator::none);
    // Still 1 from the first save: a conflict does not trigger a sync.
    EXPECT_EQ(syncs, 1);
}

TEST_F(AutosaveTest, OfflineOrNothingDifferentSendsNothing) {
    controller.setBaselineKey("a");
    online = false;
    // nothingDiffers is still false here, so the save job would have counted a save had it been
    // called; the zero below shows that the offline check comes first. The second edit does reach
    // the job, which declines.
    controller.keyChanged("b");
    timers.fire(700ms);
    online = true;
    nothingDiffers = true;
    controller.keyChanged("c");
    timers.fire(700ms);
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(controller.isSaving());
    EXPECT_EQ(controller.indicator(), AutosaveController::Indicator::none);
}

TEST_F(AutosaveTest, AnEditThatBecomesDueDuringASaveGoesOutAfterIt) {
    controller.setBaselineKey("a");
    controller.keyChanged("b");
    timers.fire(700ms);
    controller.keyChanged("c");
    // The debounce for "c" runs out while "b" is still in flight, so this edit has to be
    // remembered rather than sent or dropped.
    timers.fire(700ms);
    EXPECT_EQ(saves, 1);  // still one request at a time
    finishNext({Outcome::Kind::saved, {}});
    EXPECT_EQ(saves, 2);
}

TEST_F(AutosaveTest, FlushRunsAPendingSaveAtOnce) {
    controller.setBaselineKey("a");
    // Without a pending edit there is nothing to flush. The second flush sends "b" without the 700
    // ms timer being fired.
    controller.flush();
    EXPECT_EQ(saves, 0);
    controller.keyChanged("b");
    controller.flush();
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(controller.isPending());
}

}  // namespace
}  // namespace brevanto
