/*
 * Holds the state behind the detail screen of one quote. start() opens live queries on the stored
 * quote and its recipients and fetches the timeline through the client; a quote that is not stored
 * yet leads to a sync request and a timed wait. Sending, reminding and inviting again share
 * runAction(), which reports in the status bar and asks for a sync on success. The screen redraws
 * on changed() and leaves on closeRequested(). stop() ends a visit, after which start() may begin
 * another.
 */
#include "Screens/Quotes/ProposalDetailModel.hpp"

#include <QPointer>

#include <utility>

#include "APIClient/QuoteAPI.hpp"
#include "App/ActionErrorMessage.hpp"
#include "App/BackgroundCall.hpp"
#include "App/LiveQuery.hpp"

namespace brevanto {


ProposalDetailModel::ProposalDetailModel(QuotesEnvironment environment, std::string proposalId, TimerFactory timers,
                                         QObject* parent)
    : QObject(parent),
      environment_(std::move(environment)),
      proposalId_(std::move(proposalId)),
      watchdog_(timers(this)) {
    watchdog_->onTimeout = [this] { watchdogRanOut(); };
    // The enabled checks read the offline state when asked and nothing is stored here, so the
    // screen has to be told to ask again.
    if (environment_.onSyncStatusChanged) environment_.onSyncStatusChanged(this, [this] { emit changed(); });
}

ProposalDetailModel::~ProposalDetailModel() {
    stop();
}

void ProposalDetailModel::start() {
    // Running queries mean the visit has already started, so a second call does nothing.
    if (!live_.empty()) return;
    ++visit_;
    closing_ = false;
    const std::string id = proposalId_;
    const auto repository = environment_.proposals ? environment_.proposals() : std::nullopt;
    // Set before the query starts, so its first answer finds it true. If no query could be started
    // no answer will come, so the flag is cleared again and the wait begins further down.
    firstDelivery_ = true;
    if (auto* q = startLiveQuery<std::optional<ProposalRecord>>(
            this, repository, [id](const ProposalRepository& r) { return r.observeProposal(id); },
            [this](std::optional<ProposalRecord> record) { deliverProposal(std::move(record)); }))
        live_.push_back(q);
    else
        firstDelivery_ = false;
    if (auto* q = startLiveQuery<std::vector<ProposalRecipientRecord>>(
            this, repository, [id](const ProposalRepository& r) { return r.observeRecipients(id); },
            [this](std::vector<ProposalRecipientRecord> list) {
                recipients_ = std::move(list);
                emit changed();
            }))
        live_.push_back(q);
    // The wait starts once the database has answered whether the quote is
    // there, so a quote that is already stored asks for no sync.
    if (!firstDelivery_) startWatchdog();
    loadTimeline();
}

void ProposalDetailModel::stop() {
    // A timeline answer from the visit that ends here no longer matches the number and is dropped.
    ++visit_;
    // A wait that is cancelled ends without a change.
    watchdog_->stop();
    for (QObject* q : live_) delete q;
    // An empty list is also what allows start() to run again.
    live_.clear();
    work_.cancelAll();
    // The cancelled call will not clear this itself, and left true it would make loadTimeline()
    // return at once on the next visit.
    timelineLoading_ = false;
}

// A record marked deleted counts as absent. Absence means one of two things: a quote that was
// shown has gone, so the screen should close, or it has not arrived yet, so the wait starts.
void ProposalDetailModel::deliverProposal(std::optional<ProposalRecord> record) {
    const bool first = std::exchange(firstDelivery_, false);
    if (record && !record->deletedAt) {
        proposal_ = std::move(record);
        // Clears an earlier timedOut when the quote arrives after the wait ran out.
        loadState_ = LoadState::loading;
        emit changed();
        return;
    }
    // The last record stays in proposal_, so the screen still has content while it closes.
    // closing_ keeps further empty answers from asking a second time.
    if (proposal_ && !closing_) {
        closing_ = true;
        emit closeRequested();
        return;
    }
    // Only the first answer starts the wait; later empty ones neither restart the timer nor ask
    // for another sync.
    if (first) startWatchdog();
}

void ProposalDetailModel::startWatchdog() {
    watchdog_->stop();
    // proposal_ survives stop(), so a repeat visit to a loaded quote needs no wait.
    if (proposal_) return;
    // The empty callback means the end of the sync is not awaited: either the live query delivers
    // the quote or the timer runs out.
    if (environment_.syncNow) environment_.syncNow({});
    watchdog_->start(kLoadWait);
}

void ProposalDetailModel::watchdogRanOut() {
    // Delivery does not stop the timer, so it can still fire after the quote has arrived.
    if (proposal_) return;
    loadState_ = LoadState::timedOut;
    emit changed();
}

void ProposalDetailModel::retryLoad() {
    loadState_ = LoadState::loading;
    ++loadAttempt_;
    emit changed();
    startWatchdog();
}

void ProposalDetailModel::loadTimeline() {
    // One fetch at a time; a call during a running fetch is ignored.
    if (timelineLoading_) return;
    timelineLoading_ = true;
    timelineError_.reset();
    emit changed();
    const std::uint64_t visit = visit_;
    runApiCall(
        work_, this, clientFrom(environment_.client),
        [id = proposalId_](const SyncAPIClient& client, std::stop_token stop) {
            return client.quotes().fetchProposalTimeline(id, stop);
        },
        [this, visit](std::optional<std::vector<ProposalTimelineItem>> items, std::exception_ptr error) {
            if (visit != visit_) return;
            if (items) {
                timeline_ = std::move(*items);
            } else if (auto message = conflictMessage(error)) {
                // A conflict message goes before the general texts. On failure timeline_ is left
                // alone, so items loaded earlier remain beside the error.
                timelineError_ = std::move(message);
            } else {
                timelineError_ = isOffline() ? QStringLiteral("Geen verbinding — tijdlijn vereist internet.")
                                             : QStringLiteral("De tijdlijn kon niet worden geladen.");
            }
            timelineLoading_ = false;
            emit changed();
        });
}

bool ProposalDetailModel::isOffline() const {
    // Without an isOffline function the model counts as online.
    return environment_.isOffline && environment_.isOffline();
}

void ProposalDetailModel::dismissStatusBar() {
    statusBar_ = StatusBar::idle();
    emit changed();
}

bool ProposalDetailModel::isDraft() const { return proposal_ && proposal_->status == "draft"; }

bool ProposalDetailModel::canRemind() const {
    if (!proposal_) return false;
    const std::string& s = proposal_->status;
    // "draft" is not in this list, so canSend() and remindEnabled() are never true together.
    return s == "verstuurd" || s == "bekeken" || s == "afgewezen";
}

bool ProposalDetailModel::canSend() const { return isDraft() && !isOffline() && !working_ && !recipients_.empty(); }
bool ProposalDetailModel::remindEnabled() const { return canRemind() && !isOffline() && !working_; }
// Inviting again has its own flag, so it stays possible while a send or reminder runs.
bool ProposalDetailModel::reinviteEnabled() const { return !isOffline() && !resendingRecipientId_; }

// The caller sets its busy flag before calling; `reinvite` tells which one to clear at the end:
// resendingRecipientId_ when true, working_ when false.
void ProposalDetailModel::runAction(const QString& busyText, Call call, const QString& successText,
                                    const QString& failureText, bool reinvite) {
    statusBar_ = StatusBar::loading(busyText);
    emit changed();
    // Once the screen has gone, what became of the action lands with the session.
    std::function<void()> syncNow = [sync = environment_.syncNow] {
        if (sync) sync({});
    };
    // The first handler uses the model. The one for a screen that has gone gets copies only
    // (syncNow, reportNotice, failureText), because the model may no longer exist by then.
    runSessionApiCall(
        environment_.work, work_, this, clientFrom(environment_.client),
        [call = std::move(call)](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
            // The call's own result is not used: true stands for finishing without an exception,
            // and an empty `done` for failure.
            call(client, session, stop);
            return true;
        },
        [this, syncNow, successText, failureText, reinvite](std::optional<bool> done, std::exception_ptr error) {
            // proposal_ is not edited here; a new status reaches the screen through the live query
            // once it is stored.
            if (done) syncNow();
            statusBar_ = done ? StatusBar::success(successText)
                              : StatusBar::failure(conflictMessage(error).value_or(failureText));
            if (reinvite)
                resendingRecipientId_.reset();
            else
                working_ = false;
            emit changed();
        },
        landWithoutScreen(syncNow, environment_.reportNotice, [failureText](const std::exception_ptr& error) {
            return conflictMessage(error).value_or(failureText);
        }));
}

void ProposalDetailModel::send() {
    // Guards against a double click only; status, recipients and connection are checked in
    // canSend(), which the caller consults first.
    if (working_) return;
    working_ = true;
    runAction(
        QStringLiteral("Offerte versturen…"),
        [id = proposalId_](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
            (void)client.quotes().sendProposal(session, id, stop);
        },
        QStringLiteral("Offerte verstuurd."),
        QStringLiteral("Versturen is niet gelukt. Controleer je verbinding en probeer het opnieuw."), false);
}

void ProposalDetailModel::remind() {
    // Shares working_ with send(), so the two cannot overlap.
    if (working_) return;
    working_ = true;
    runAction(
        QStringLiteral("Herinnering versturen…"),
        [id = proposalId_](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
            (void)client.quotes().remindProposal(session, id, std::nullopt, stop);
        },
        QStringLiteral("Herinnering verstuurd."),
        QStringLiteral("Herinnering versturen is niet gelukt. Controleer je verbinding en probeer het opnieuw."),
        false);
}

void ProposalDetailModel::resendInvite(const std::string& recipientId) {
    // Holds the recipient's id instead of a plain flag, so it also tells whose invitation is under
    // way. One runs at a time, whichever recipient is asked for.
    if (resendingRecipientId_) return;
    resendingRecipientId_ = recipientId;
    runAction(
        QStringLiteral("Opnieuw uitnodigen…"),
        [id = proposalId_, recipientId](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
            client.quotes().resendProposalInvite(session, id, recipientId, stop);
        },
        QStringLiteral("Opnieuw uitgenodigd."),
        QStringLiteral("Opnieuw uitnodigen is niet gelukt. Controleer je verbinding en probeer het opnieuw."), true);
}

}  // namespace brevanto
