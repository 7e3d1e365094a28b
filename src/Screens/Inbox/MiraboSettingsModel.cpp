/*
 * Holds the receipt scan switch, the three folder names and the rules of the settings pane, and
 * saves edits to the server. start() takes the switch from a live query and the names and rules
 * from a server call. Names are saved through the autosave controller after a pause, the switch at
 * once by saveScan(), and both go through change(), which counts open calls in inFlight_. After
 * release() the model deletes itself once that count is zero and autosave has nothing left to do.
 * The pane follows it all through changed().
 */
#include "Screens/Inbox/MiraboSettingsModel.hpp"

#include <QMetaObject>
#include <QPointer>

#include "APIClient/InboxAPI.hpp"
#include "APIClient/OrgSettingsAPI.hpp"
#include "App/BackgroundCall.hpp"
#include "APIClient/OrgSettingsModels.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "App/LiveQuery.hpp"
#include "Screens/Inbox/MiraboPresentation.hpp"
#include "App/ActionErrorMessage.hpp"

namespace brevanto {


MiraboSettingsModel::MiraboSettingsModel(InboxEnvironment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {
    const TimerFactory timers = environment_.timers ? environment_.timers : qtTimerFactory();
    autosave_ = new AutosaveController(kFolderDebounce, timers, this);
    savedTimer_ = timers(this);
    savedTimer_->onTimeout = [this] {
        scanSaved_ = false;
        emit changed();
    };
    autosave_->setOnlineCheck([this] { return !isOffline(); });
    autosave_->setOnSaved([this] {
        if (environment_.syncNow) environment_.syncNow();
    });
    // Sends the three names when they differ from what is stored; the stored
    // names become what was sent once the server took them.
    autosave_->setSaveJob([this](AutosaveController::Finish finish) {
        // Until the server's names have arrived folders_ does not hold them, and a save would
        // write over names nobody has seen. False means no save was started.
        if (!foldersLoaded_) return false;
        // The key is fixed at the moment of sending, along with the copies of the names below, so
        // the answer can be tied to exactly what was sent.
        const std::string key = foldersKey();
        if (key == savedFolders_) return false;
        errorMessage_.reset();
        emit changed();
        const std::string zakelijk = folders_[0].toStdString();
        const std::string prive = folders_[1].toStdString();
        const std::string gemengd = folders_[2].toStdString();
        change(
            [zakelijk, prive, gemengd](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
                client.inbox().updateMiraboSettings(session, zakelijk, prive, gemengd, stop);
                return true;
            },
            [this, key, finish](std::optional<bool> ok, std::exception_ptr error) {
                if (ok) {
                    // Takes the sent key, not the present one: if a name was edited while the call
                    // ran, foldersKey() still differs from savedFolders_ and a next save job will
                    // send it.
                    savedFolders_ = key;
                    finish({AutosaveController::Outcome::Kind::saved, {}});
                } else {
                    const auto message = conflictMessage(error);
                    errorMessage_ = message ? *message : kSaveFailed;
                    finish({message ? AutosaveController::Outcome::Kind::conflict
                                    : AutosaveController::Outcome::Kind::failed,
                            *errorMessage_});
                }
                emit changed();
            },
            kSaveFailed);
        return true;
    });
    // Autosave can come to rest after the pane has let go, so each change of its indicator is also
    // a moment to check whether the model can go.
    connect(autosave_, &AutosaveController::indicatorChanged, this, [this] {
        emit changed();
        if (released_) deleteWhenIdle();
    });
}

MiraboSettingsModel::~MiraboSettingsModel() { stop(); }

// Both the present and the saved names are turned into a key here, always in the order zakelijk,
// prive, gemengd, so that comparing two strings tells whether any name changed.
std::string MiraboSettingsModel::foldersKey() const {
    const std::string a = folders_[0].toStdString();
    const std::string b = folders_[1].toStdString();
    const std::string c = folders_[2].toStdString();
    return AutosaveController::joinKey({a, b, c});
}

bool MiraboSettingsModel::showsSaved() const {
    // A save under way, of the switch or the names, hides the saved mark of the other.
    return !isSaving() && (scanSaved_ || autosave_->indicator() == AutosaveController::Indicator::saved);
}

// A server call the released pane still waits for: the model goes once the
// last one has answered.
template <typename Work, typename Then>
void MiraboSettingsModel::call(Work work, Then then) {
    // The count goes up before the call and down before `then`. A `then` that starts another call,
    // as saveScan() does, has raised it again by the time deleteWhenIdle() looks, so the model
    // stays. The QPointer covers a `then` whose signals lead to the model being deleted.
    ++inFlight_;
    runApiCall(work_, this, clientFrom(environment_.client), std::move(work),
               [this, then = std::move(then)](auto result, std::exception_ptr error) mutable {
                   --inFlight_;
                   QPointer<MiraboSettingsModel> self(this);
                   then(std::move(result), error);
                   if (self && released_) deleteWhenIdle();
               });
}

// The counterpart of call() for work that changes something on the server: it runs on the
// environment's work and its function also receives a SessionWork. `failure` is the text for an
// error that has no conflict message of its own.
template <typename Work, typename Then>
void MiraboSettingsModel::change(Work work, Then then, QString failure) {
    ++inFlight_;
    runSessionApiCall(
        environment_.work, work_, this, clientFrom(environment_.client), std::move(work),
        [this, then = std::move(then)](auto result, std::exception_ptr error) mutable {
            --inFlight_;
            QPointer<MiraboSettingsModel> self(this);
            then(std::move(result), error);
            if (self && released_) deleteWhenIdle();
        },
        landWithoutScreen(environment_.syncNow, environment_.reportNotice,
                          [failure](const std::exception_ptr& error) { return conflictMessage(error).value_or(failure); }));
}

void MiraboSettingsModel::start() {
    // Ends the query of an earlier start(), so that calling it again leaves one query running.
    stop();
    orgQuery_ = startLiveQuery<std::optional<OrgSettingsRecord>>(
        this, environment_.org ? environment_.org() : std::nullopt,
        [](const OrgRepository& r) { return r.observeOrgSettings(); },
        [this](std::optional<OrgSettingsRecord> row) {
            // Without a row loaded_ stays false, and setScanEnabled() and saveScan() refuse until
            // one arrives.
            if (!row) return;
            const bool stored = row->miraboScanEnabled.value_or(false);
            // The first row sets the switch and the stored value alike. Later rows only move the
            // stored value, and not during a save, when the reply decides it.
            if (!loaded_) {
                scanEnabled_ = stored;
                originalScanEnabled_ = stored;
                loaded_ = true;
            } else if (!scanSaving_) {
                originalScanEnabled_ = stored;  // the switch keeps its position
            }
            emit changed();
        });
    const auto generation = fetchGeneration_.next();
    call([](const SyncAPIClient& client, std::stop_token stop) { return client.inbox().fetchMiraboSettings(stop); },
         [this, generation](std::optional<NativeMiraboSettings> settings, std::exception_ptr) {
             if (!fetchGeneration_.isNewest(generation) || !settings) return;  // a failure shows nothing
             folders_ = {QString::fromStdString(settings->folderZakelijk),
                         QString::fromStdString(settings->folderPrive),
                         QString::fromStdString(settings->folderGemengd)};
             // The fetched names become the saved state and autosave's baseline together, so that
             // loading them does not count as an edit.
             savedFolders_ = foldersKey();
             rules_ = settings->rules;
             foldersLoaded_ = true;
             autosave_->setBaselineKey(savedFolders_);
             emit changed();
         });
}

void MiraboSettingsModel::stop() {
    // Only the live query ends here; server calls under way keep running and still report back.
    delete orgQuery_;
    orgQuery_ = nullptr;
}

void MiraboSettingsModel::setScanEnabled(bool on) {
    if (!loaded_ || on == scanEnabled_) return;
    scanEnabled_ = on;
    emit changed();
    saveScan();
}

void MiraboSettingsModel::saveScan() {
    // One save at a time, and only if the switch differs from the stored value. That last check is
    // also what ends the chain, as each answer calls this method again.
    if (!loaded_ || isOffline() || scanSaving_ || scanEnabled_ == originalScanEnabled_) return;
    errorMessage_.reset();
    scanSaving_ = true;
    emit changed();
    const bool wanted = scanEnabled_;
    change(
        [wanted](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
            return client.orgSettings().updateOrgSettings(session, OrgSettingsPatch{.miraboScanEnabled = wanted}, stop);
        },
        [this, wanted](std::optional<NativeOrgSettings> reply, std::exception_ptr error) {
            scanSaving_ = false;
            if (reply) {
                // The server's value counts; if the reply leaves it out, what was sent is taken as
                // stored.
                originalScanEnabled_ = reply->miraboScanEnabled.value_or(wanted);
                if (environment_.syncNow) environment_.syncNow();
                showSavedBriefly();
            } else {
                failWith(error, kSaveFailed);
                // Besides showing the stored value again, this makes both values equal, so the
                // saveScan() below does nothing instead of repeating the failed save.
                scanEnabled_ = originalScanEnabled_;  // the switch goes back
            }
            emit changed();
            // An edit made while the save ran goes out now.
            saveScan();
        },
        kSaveFailed);
}

void MiraboSettingsModel::showSavedBriefly() {
    scanSaved_ = true;
    savedTimer_->start(AutosaveController::kSavedIndicator);
}

void MiraboSettingsModel::failWith(const std::exception_ptr& error, const QString& fallback) {
    const auto message = conflictMessage(error);
    errorMessage_ = message ? *message : fallback;
}

void MiraboSettingsModel::setFolder(Folder which, const QString& text) {
    auto& value = folders_[std::size_t(which)];
    if (value == text) return;
    value = text;
    emit changed();
    // Autosave gets the key of all three names, not the text of one. A name typed back to its
    // saved form gives the saved key again, and the save job then sends nothing.
    if (foldersLoaded_) autosave_->keyChanged(foldersKey());
}

void MiraboSettingsModel::deleteRule(const NativeMiraboRule& rule) {
    errorMessage_.reset();
    emit changed();
    // Copied, because `rule` may refer to an entry of rules_, which can be replaced or erased
    // before the answer comes.
    const std::string id = rule.id;
    change(
        [id](const SyncAPIClient& client, SessionWork session, std::stop_token stop) {
            client.inbox().deleteMiraboRule(session, id, stop);
            return true;
        },
        [this, id](std::optional<bool> ok, std::exception_ptr error) {
            if (ok) {
                // The rule leaves the list only after the server has deleted it, so a failure
                // needs nothing put back.
                std::erase_if(rules_, [&](const NativeMiraboRule& r) { return r.id == id; });
            } else {
                failWith(error, kDeleteFailed);
            }
            emit changed();
        },
        kDeleteFailed);
}

void MiraboSettingsModel::openAccountsInBrowser() {
    if (bridgeWorking_) return;
    bridgeWorking_ = true;
    emit changed();
    // This request is not counted in inFlight_, so a released model does not wait for it and the
    // answer may find it gone.
    QPointer<MiraboSettingsModel> self(this);
    auto done = [self](bool) {
        if (!self) return;
        self->bridgeWorking_ = false;
        emit self->changed();
    };
    if (environment_.openWebSession) environment_.openWebSession(kWebPath, done);
    else done(false);
}

std::pair<QString, ui::SemanticTone> MiraboSettingsModel::ruleBadge(const NativeMiraboRule& rule) {
    // Skipping comes first: a rule with isSkip shows "Negeren" whatever category it suggests.
    if (rule.isSkip) return {QStringLiteral("Negeren"), ui::SemanticTone::muted};
    return {mirabo::categoryLabel(rule.suggestedCategory), ui::SemanticTone::info};
}

void MiraboSettingsModel::release() {
    stop();
    // Set before the flush, because the indicatorChanged handler only considers deletion when
    // released_ is true, and the flush may trigger it.
    released_ = true;
    autosave_->flush();
    deleteWhenIdle();
}

void MiraboSettingsModel::deleteWhenIdle() {
    // Reached from several places as calls and saves end, possibly more than once when idle; Qt
    // allows repeated deleteLater() calls on one object.
    if (inFlight_ == 0 && !autosave_->isSaving() && !autosave_->isPending()) deleteLater();
}

}  // namespace brevanto
