#pragma once
// The local database file in the session's keeping: whose it is (the owner
// recorded in it, checked against the stored pair before a session reads or
// sends anything of it), the question about a file of another organisation
// or user and the user's answer to it, the offer to send the changes of a
// file set aside as damaged again, the notices about the file, and the local
// reset that replaces the database with a new one.
//
// A part of AppEnvironment, made and owned by it: it lives on the main thread
// as the environment does and runs its blocking steps on the environment's
// work groups; what it finds reaches the screens through the environment's
// fields and signals (databaseState, foreignDatabaseQuestionRequested).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/AppEnvironment.hpp"
#include "Persistence/DatabaseOwner.hpp"
#include "Persistence/SetAsideChanges.hpp"

namespace brevanto {

class DatabaseCustody {
public:
    using Done = AppEnvironment::Done;
    using DatabaseState = AppEnvironment::DatabaseState;
    using DatabaseNotice = AppEnvironment::DatabaseNotice;
    using ForeignDatabase = AppEnvironment::ForeignDatabase;

    explicit DatabaseCustody(AppEnvironment& environment);
    DatabaseCustody(const DatabaseCustody&) = delete;
    DatabaseCustody& operator=(const DatabaseCustody&) = delete;

    // MARK: The owner
    // Whether the database may serve the session of `session`; when it may
    // and does not name that owner yet (a new file, one from before owners
    // were recorded), it is recorded as that owner's. A stored session
    // (`restoring`) is the one that filled a file without an owner, as before
    // owners were recorded; only an owner that differs from its own is
    // another's. Blocking: runs on a worker.
    struct OwnerCheck {
        bool serves = false;
        DatabaseHolding holding;
    };
    static OwnerCheck checkOwner(const std::optional<AppDatabase>& database,
                                 const std::optional<DatabaseOwner>& session, bool restoring);
    // Checks the database against the stored pair's owner: `then` once it is
    // that owner's (or empty, or wiped with the user's yes); `kept` when the
    // user kept another's file, after the new session ended.
    void claimForStoredSession(Done then, Done kept);
    // Asks the user about a file of another organisation or user
    // (foreignDatabaseQuestionRequested); `wiped` or `kept` after the answer.
    void askAboutForeignDatabase(const DatabaseHolding& holding, Done wiped, Done kept);
    const std::optional<ForeignDatabase>& foreignDatabase() const { return foreignDatabase_; }
    // The user's answer: wipe it and go on signed in, or keep it and sign the
    // new session out again (nothing of the file is read by it or pushed).
    void answerForeignDatabase(bool wipe);

    // MARK: The local reset
    // Replaces the database with a new one (the file removed first, unless
    // the session ran in memory without it); then `done` on the main thread.
    void resetLocalDatabase(Done done);
    // A fresh, empty database with the organisation's other files gone and
    // the stored pair's owner recorded in it; then `done` on the main thread.
    void rebuildLocalDataForStoredOwner(Done done);

    // MARK: The file set aside
    // After the first pass of the signed-in session has ended: reads the file
    // this start set aside, or else the newest file an earlier start set aside
    // whose changes were not queued again, and offers its changes when the
    // file is that session's owner's.
    void offerSetAsideChanges();
    // Queues the readable changes of the offered file again as new local
    // changes (session work, once), then syncs.
    void resendSetAsideChanges();
    // What a file set aside at an earlier opening offered is not the new database's.
    void forgetSetAsideOffer() { setAsideOffer_.reset(); }

    // MARK: Notices
    // The Dutch notice for a database that could not be opened from its file
    // or that was set aside as damaged; nothing when the file opened as it was.
    static std::optional<DatabaseNotice> noticeFor(const DatabaseState& state,
                                                   const std::filesystem::path& databasePath);

private:
    // Records the stored pair's owner in the (fresh) database.
    std::function<void(std::stop_token)> recordStoredOwner() const;

    AppEnvironment& environment_;
    std::optional<ForeignDatabase> foreignDatabase_;
    Done afterForeignWiped_;
    Done afterForeignKept_;
    // The readable changes of the file set aside, for the session of its
    // owner, while they are offered. The files whose changes were queued
    // again are kept in the preferences (PreferenceKeys::setAsideChangesSent).
    struct SetAsideOffer {
        std::string path;
        DatabaseOwner owner;
        std::vector<PushChange> changes;
        std::int64_t unreadable = 0;
    };
    std::shared_ptr<const SetAsideOffer> setAsideOffer_;
    bool setAsideCheckRunning_ = false;
    std::optional<std::uint64_t> setAsideCheckedIn_;  // the session whose first pass looked already
};

}  // namespace brevanto
