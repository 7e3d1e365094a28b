/*
 * Drives a cloud folder sync from the main thread and keeps the state a screen shows: the result
 * bar, the Dropbox link status and the busy flags. A sync starts with one request, whose answer is
 * kept as the baseline, then a timer polls until nothing is pending or the poll limit is reached,
 * and the last reading is compared with the baseline. Blocking calls go through `run`, and answers
 * of syncs and status reads carry a generation number so that outdated ones are dropped. Each
 * state change is announced with `changed`.
 */
#include "App/CloudFolderSync.hpp"

#include <QMetaObject>
#include <QPointer>

#include "APIClient/IntegrationAPI.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "App/BackgroundCall.hpp"

namespace brevanto {

namespace {

// An exception_ptr can only be examined by rethrowing it. A null pointer, another API error case
// or a different exception type all give false, so the caller falls back to its general failure
// text.
bool isRateLimited(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const SyncAPIClient::APIError& failure) {
        return failure.errorCase() == SyncAPIClient::APIError::Case::rateLimited;
    } catch (...) {
    }
    return false;
}

}  // namespace

CloudFolderSync::CloudFolderSync(ClientSource client, OpenWebSession openWebSession, TimerFactory timers,
                                 QObject* parent)
    : QObject(parent), client_(std::move(client)), openWebSession_(std::move(openWebSession)) {
    // An empty factory falls back to the Qt timer; passing another one lets the caller control
    // when polls fire.
    pollTimer_ = (timers ? timers : qtTimerFactory())(this);
    pollTimer_->onTimeout = [this] { poll(); };
}

CloudFolderSync::~CloudFolderSync() = default;

// `work(client, stop)` on a worker, `then(result, error)` on the main thread
// while this object lives. A change (`work(client, session, stop)`, with the
// text of its failure) runs as session work, and ends the same without us.
template <typename Work, typename Then>
void CloudFolderSync::run(Work work, Then then, std::optional<QString> changeFailure) {
    auto client = clientFrom(client_);
    // The parameters of the lambda choose the branch at compile time: one that takes a SessionWork
    // is a change, any other is a plain read and ignores `changeFailure`.
    if constexpr (std::is_invocable_v<Work&, const SyncAPIClient&, SessionWork, std::stop_token>) {
        runSessionApiCall(sessionWork_, work_, this, std::move(client), std::move(work), std::move(then),
                          landWithoutScreen({}, notice_, [text = changeFailure.value_or(QString())](
                                                             const std::exception_ptr&) { return text; }));
    } else {
        runApiCall(work_, this, std::move(client), std::move(work), std::move(then));
    }
}

void CloudFolderSync::loadStatus() {
    // Taking a new number makes earlier reads outdated, so with two reads under way only the later
    // one sets `dropbox_`, whichever answers first.
    const auto generation = statusGeneration_.next();
    run([](const SyncAPIClient& client, std::stop_token stop) {
            return client.integrations().fetchIntegrationStatus(stop).dropbox;
        },
        [this, generation](std::optional<NativeIntegrationStatus::OAuth> status, std::exception_ptr) {
            if (!statusGeneration_.isNewest(generation)) return;
            dropbox_ = std::move(status);  // none on failure
            emit changed();
        });
}

void CloudFolderSync::syncNow() {
    if (syncing_) return;
    syncing_ = true;
    polls_ = 0;
    // Unlike `poll`, this takes a new number, which every poll of this run then shares.
    const auto generation = runGeneration_.next();
    bar_ = {Bar::Case::loading, QStringLiteral("Bezig met synchroniseren…")};
    emit changed();
    run([](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
            return client.integrations().startMiraboCloudSync(session, stop);
        },
        [this, generation](std::optional<CloudSyncStatus> start, std::exception_ptr error) {
            if (!runGeneration_.isNewest(generation)) return;
            if (!start) return failRun(error);
            start_ = *start;
            // With 0 pending the run ends here without a poll, compared with itself; with 3
            // pending the first poll follows after `kPollInterval`.
            if (start_.pending <= 0) return finishRun(start_);
            pollTimer_->start(kPollInterval);
        },
        QStringLiteral("Synchroniseren mislukt. Controleer je verbinding."));
}

void CloudFolderSync::poll() {
    const auto generation = runGeneration_.newest();
    run([](const SyncAPIClient& client, std::stop_token stop) {
            return client.integrations().fetchMiraboCloudSyncStatus(stop);
        },
        [this, generation](std::optional<CloudSyncStatus> now, std::exception_ptr error) {
            // Ending a run leaves its generation the newest, so `syncing_` is checked too: it
            // keeps a late answer from finishing the same run twice.
            if (!runGeneration_.isNewest(generation) || !syncing_) return;
            if (!now) return failRun(error);
            ++polls_;
            // Only answered polls count towards the limit. Reaching it ends the watching with work
            // still pending, which `resultBar` words differently.
            if (now->pending <= 0 || polls_ >= kMaxPolls) return finishRun(*now);
            pollTimer_->start(kPollInterval);
        });
}

// With 3 still pending and nothing synced or failed, the bar only says the sync goes on. With 3
// pending and 1 failed, it shows the outcome text plus that sentence, as a failure.
CloudFolderSync::Bar CloudFolderSync::resultBar(const CloudSyncStatus& start, const CloudSyncStatus& end) {
    const auto outcome = CloudSyncOutcome::between(start, end);
    const bool stillRunning = end.pending > 0;
    if (stillRunning && outcome.synced <= 0 && outcome.failed <= 0) {
        // The reads ran out with work left: the run goes on without us.
        return {Bar::Case::success, QStringLiteral("De synchronisatie loopt nog op de achtergrond.")};
    }
    QString text = QString::fromStdString(outcome.text());
    if (stillRunning) text += QStringLiteral(". De synchronisatie loopt nog op de achtergrond.");
    return {outcome.failed > 0 ? Bar::Case::failure : Bar::Case::success, text};
}

void CloudFolderSync::finishRun(const CloudSyncStatus& end) {
    bar_ = resultBar(start_, end);
    // Cleared before the signals, so a slot that calls `syncNow` from them is not turned away.
    syncing_ = false;
    emit changed();
    emit runFinished();
    loadStatus();
}

void CloudFolderSync::reset() {
    pollTimer_->stop();
    // Stopping the timer does not recall requests already sent; dropping the generations makes
    // their answers fail the newest check instead of refilling the cleared state.
    runGeneration_.dropAll();
    statusGeneration_.dropAll();
    syncing_ = enabling_ = disconnecting_ = awaitingReturn_ = false;
    polls_ = 0;
    bar_ = {};
    dropbox_.reset();
    emit changed();
}

void CloudFolderSync::failRun(const std::exception_ptr& error) {
    pollTimer_->stop();
    bar_ = {Bar::Case::failure, isRateLimited(error)
                                    ? QStringLiteral("Te veel verzoeken achter elkaar. Wacht even en probeer opnieuw.")
                                    : QStringLiteral("Synchroniseren mislukt. Controleer je verbinding.")};
    syncing_ = false;
    emit changed();
}

void CloudFolderSync::enableAutoUpload() {
    if (enabling_) return;
    enabling_ = true;
    emit changed();
    // The callback goes to code outside this class and may be called after this object is gone,
    // hence the guarded pointer.
    QPointer<CloudFolderSync> self(this);
    auto done = [self](bool) {
        if (!self) return;
        // The request is over once the browser was asked; what the user does
        // there shows when the window is active again.
        self->enabling_ = false;
        self->awaitingReturn_ = true;
        emit self->changed();
        self->loadStatus();
    };
    // Without an opener the callback runs at once, within this call, and the status is still read
    // again.
    if (openWebSession_) openWebSession_(kWebPath, std::move(done));
    else done(false);
}

void CloudFolderSync::windowActivated() {
    // Only the first activation after a web session request reloads the status; ordinary window
    // switches cost no request.
    if (!awaitingReturn_) return;
    awaitingReturn_ = false;
    loadStatus();
}

void CloudFolderSync::disconnect() {
    if (disconnecting_) return;
    disconnecting_ = true;
    emit changed();
    run(
        [](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
            client.integrations().disconnectOAuthIntegration(session, kProvider, stop);
            // The call's own result is not used; returning true fills the optional, so an empty
            // one in the callback means failure.
            return true;
        },
        [this](std::optional<bool> ok, std::exception_ptr) {
            disconnecting_ = false;
            if (!ok) {
                bar_ = {Bar::Case::failure, QStringLiteral("Ontkoppelen is niet gelukt. Controleer je verbinding.")};
                emit changed();
                return;
            }
            emit changed();
            emit disconnected();
            loadStatus();
        },
        QStringLiteral("Ontkoppelen is niet gelukt. Controleer je verbinding."));
}

void CloudFolderSync::dismissBar() {
    // Dismissing the bar during a sync does not stop it: `syncing_` stays set and the result puts
    // up a new bar.
    if (bar_.kind == Bar::Case::idle) return;
    bar_ = {};
    emit changed();
}

}  // namespace brevanto
