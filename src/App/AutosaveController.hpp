#pragma once
// The autosave of a settings pane, which has no save button. The pane reports
// a change key (its edited values joined with U+0001) after every edit; each
// change restarts a debounce, after which the pane's save job sends what
// differs from its baseline. The controller keeps the toolbar indicator
// (spinner while saving, "Opgeslagen" for 2 s after a success) and the
// failure title. It lives with the window, not the pane, so a save that is
// due after the pane closed still runs.
#include "Support/LatestOnly.hpp"
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "App/SingleShotTimer.hpp"

namespace brevanto {

// The requests of one autosave, one at a time, also after its controller
// has gone: a send waits for the one before it to end, and a newer waiting
// send takes the place of an older one (it carries the newer values).
// Main thread only; a request's `ended` is shared by its result step, which
// keeps the line alive for as long as a request runs.
class SaveLine {
public:
    using Ended = std::function<void()>;
    using Start = std::function<void(Ended ended)>;

    void send(Start start);
    [[nodiscard]] bool isBusy() const { return busy_; }
    [[nodiscard]] bool hasWaiting() const { return static_cast<bool>(waiting_); }

private:
    void startNow(Start start);

    std::weak_ptr<SaveLine> self_;
    bool busy_ = false;
    Start waiting_;
    friend class AutosaveController;
};

// Starts a save's request on its controller's line, or at once when the
// line has gone with its controller.
void sendOnLine(const std::shared_ptr<SaveLine>& line, SaveLine::Start start);

class AutosaveController final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSavedIndicator{2000};

    enum class Indicator { none, saving, saved };

    // How a save ended: `conflict` shows the server's text, `failed` the pane's.
    struct Outcome {
        enum class Kind { saved, conflict, failed };
        Kind kind = Kind::saved;
        QString message;
    };
    using Finish = std::function<void(Outcome)>;
    // Starts a save of what differs from the baseline and returns true, calling
    // `finish` later on the main thread; returns false when nothing differs.
    using SaveJob = std::function<bool(Finish finish)>;

    AutosaveController(std::chrono::milliseconds debounce, TimerFactory timers = qtTimerFactory(),
                       QObject* parent = nullptr);
    ~AutosaveController() override;

    // The values the pane was loaded with: from now on a different key is an edit.
    void setBaselineKey(const std::string& key);
    // Reports the key after an edit; a key that differs from the last one
    // restarts the debounce. Ignored before a baseline is set.
    void keyChanged(const std::string& key);

    void setSaveJob(SaveJob job) { job_ = std::move(job); }
    // The line every save job sends through; it outlives the controller.
    [[nodiscard]] const std::shared_ptr<SaveLine>& line() const { return line_; }
    // While offline a due save sends nothing.
    void setOnlineCheck(std::function<bool()> isOnline) { isOnline_ = std::move(isOnline); }
    // Runs after every successful save (the panes call syncNow).
    void setOnSaved(std::function<void()> onSaved) { onSaved_ = std::move(onSaved); }

    // Runs a pending save at once (a pane that closes with an edit waiting).
    void flush();
    // The same as the window closes: an edit that waits behind a save in
    // flight is taken now, as nothing will be left to take it later, and goes
    // out on the line once that save has ended.
    void flushBeforeClose();
    // Drops a pending save and forgets the baseline (a pane that reloads).
    void reset();

    [[nodiscard]] bool isPending() const;
    [[nodiscard]] bool isSaving() const { return saving_; }
    [[nodiscard]] Indicator indicator() const { return indicator_; }
    [[nodiscard]] const QString& failureTitle() const { return failureTitle_; }
    void clearFailure();

    // Joins the values of a change key with U+0001.
    [[nodiscard]] static std::string joinKey(std::initializer_list<std::string_view> values);

signals:
    void indicatorChanged(brevanto::AutosaveController::Indicator indicator);
    // A save failed; the title goes in a danger alert.
    void failed(const QString& title);

private:
    void runSave();
    void finished(std::uint64_t generation, const Outcome& outcome);
    void setIndicator(Indicator indicator);

    std::chrono::milliseconds debounce_;
    std::unique_ptr<SingleShotTimer> debounceTimer_;
    std::unique_ptr<SingleShotTimer> savedTimer_;
    SaveJob job_;
    std::function<bool()> isOnline_;
    std::function<void()> onSaved_;
    bool hasBaseline_ = false;
    std::string lastKey_;
    bool saving_ = false;
    bool dueAgain_ = false;  // an edit became due while a save ran
    LatestOnly generation_;
    Indicator indicator_ = Indicator::none;
    QString failureTitle_;
    std::shared_ptr<SaveLine> line_;
};

}  // namespace brevanto
