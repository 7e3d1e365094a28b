#pragma once
// The state of one quote's page: the quote and its recipients, live from the
// local database; a 10-second wait for a quote that was only just created on
// the server; its timeline, fetched from the server each time the page is
// shown; and the online actions (send, remind, invite again).
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "APIClient/SessionWork.hpp"
#include "APIClient/QuoteModels.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "App/BackgroundWork.hpp"
#include "App/SingleShotTimer.hpp"
#include "Persistence/ProposalRecords.hpp"
#include "Screens/Quotes/QuotesEnvironment.hpp"
#include "UI/InlineStatusBar.hpp"

namespace brevanto {

class ProposalDetailModel final : public QObject {
    Q_OBJECT
public:
    using StatusBar = ui::InlineStatusBar::State;
    enum class LoadState { loading, timedOut };

    static constexpr std::chrono::milliseconds kLoadWait{10000};

    ProposalDetailModel(QuotesEnvironment environment, std::string proposalId, TimerFactory timers = qtTimerFactory(),
                        QObject* parent = nullptr);
    ~ProposalDetailModel() override;

    // The page is shown: both live queries, the wait and the timeline start.
    void start();
    // The page went away: everything of the visit stops, without effect.
    void stop();

    [[nodiscard]] const std::string& proposalId() const { return proposalId_; }
    [[nodiscard]] const std::optional<ProposalRecord>& proposal() const { return proposal_; }
    [[nodiscard]] const std::vector<ProposalRecipientRecord>& recipients() const { return recipients_; }
    [[nodiscard]] LoadState loadState() const { return loadState_; }
    [[nodiscard]] int loadAttempt() const { return loadAttempt_; }
    void retryLoad();

    [[nodiscard]] const std::vector<ProposalTimelineItem>& timeline() const { return timeline_; }
    [[nodiscard]] bool isTimelineLoading() const { return timelineLoading_; }
    [[nodiscard]] const std::optional<QString>& timelineError() const { return timelineError_; }
    void loadTimeline();

    [[nodiscard]] bool isOffline() const;
    [[nodiscard]] bool isWorking() const { return working_; }
    [[nodiscard]] const std::optional<std::string>& resendingRecipientId() const { return resendingRecipientId_; }
    [[nodiscard]] const StatusBar& statusBar() const { return statusBar_; }
    void dismissStatusBar();

    // What the actions block offers for the quote's status.
    [[nodiscard]] bool isDraft() const;
    [[nodiscard]] bool canRemind() const;
    [[nodiscard]] bool canSend() const;  // a draft with recipients, online, idle
    [[nodiscard]] bool remindEnabled() const;
    [[nodiscard]] bool reinviteEnabled() const;

    void send();
    void remind();
    void resendInvite(const std::string& recipientId);

signals:
    void changed();
    // The quote on the page was deleted or vanished: the page closes.
    void closeRequested();

private:
    void deliverProposal(std::optional<ProposalRecord> record);
    void startWatchdog();
    void watchdogRanOut();
    using Call = std::function<void(const SyncAPIClient&, SessionWork, std::stop_token)>;
    void runAction(const QString& busyText, Call call, const QString& successText, const QString& failureText,
                   bool reinvite);

    QuotesEnvironment environment_;
    std::string proposalId_;
    std::optional<ProposalRecord> proposal_;
    std::vector<ProposalRecipientRecord> recipients_;
    LoadState loadState_ = LoadState::loading;
    int loadAttempt_ = 0;
    std::vector<ProposalTimelineItem> timeline_;
    bool timelineLoading_ = false;
    std::optional<QString> timelineError_;
    std::uint64_t visit_ = 0;  // results of an earlier visit are dropped
    bool working_ = false;
    std::optional<std::string> resendingRecipientId_;
    StatusBar statusBar_;
    bool closing_ = false;
    bool firstDelivery_ = false;
    std::unique_ptr<SingleShotTimer> watchdog_;
    std::vector<QObject*> live_;
    BackgroundWork work_;  // the timeline fetch, cancelled when this goes
};

}  // namespace brevanto
