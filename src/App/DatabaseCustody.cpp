/*
 * Keeps the local database tied to the organisation and user it was filled for, replaces it when
 * it must go, and turns its state into Dutch notices. An owner check either lets the session
 * proceed or parks two continuations until the user's answer wipes the file or ends the session.
 * Blocking work goes through `runIn`: the first lambda does the job and the second takes its
 * result, empty when the job threw, and changes the environment. Between those two the session or
 * database may have changed, so the second lambda often checks again before acting. Changes in a
 * set-aside file are first offered, then requeued on request, with `DatabaseState::resend` holding
 * the stage that the notice texts read.
 */
#include "App/DatabaseCustody.hpp"

#include <QPointer>
#include <chrono>
#include <thread>

#include "APIClient/HandoffAuthenticator.hpp"
#include "App/ActionErrorMessage.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Persistence/StorageFailure.hpp"
#include "Support/Calendar.hpp"
#include "Support/Log.hpp"
#include "Sync/SyncEngine.hpp"

namespace brevanto {

namespace fs = std::filesystem;

// Keeps a reference to the environment, and the callbacks below capture `this`, so both must
// outlive the jobs that are started here.
DatabaseCustody::DatabaseCustody(AppEnvironment& environment) : environment_(environment) {}

// MARK: The owner

DatabaseCustody::OwnerCheck DatabaseCustody::checkOwner(const std::optional<AppDatabase>& database,
                                                        const std::optional<DatabaseOwner>& session, bool restoring) {
    // Without a database there is nothing to compare, so the check goes back with its initial
    // values and no read or write takes place.
    OwnerCheck check;
    if (!database) return check;
    check.holding = database->read([](DatabaseConnection& db) { return readDatabaseHolding(db); });
    // A restore is refused only when both owners are known and differ: file owner A with session B
    // fails, while a file without an owner, or no session, passes. Outside a restore the holding
    // itself decides through `servesSessionOf`.
    check.serves = restoring ? !(check.holding.owner && session && *check.holding.owner != *session)
                             : check.holding.servesSessionOf(session);
    // An accepted file whose recorded owner is absent or different is stamped with the session's
    // owner, so later checks have something to compare with. A refused file is never written to
    // here, which leaves its real owner readable.
    if (check.serves && session && check.holding.owner != session) {
        database->write([&](DatabaseConnection& db) { recordDatabaseOwner(db, *session); });
    }
    return check;
}

// Parks the question and both continuations; nothing proceeds until `answerForeignDatabase` picks
// one. They are stored before the name lookup starts, so an answer given during the lookup already
// finds them.
void DatabaseCustody::askAboutForeignDatabase(const DatabaseHolding& holding, Done wiped, Done kept) {
    Log::notice(LogCategory::auth, "the local database is another organisation's or user's; the user is asked");
    afterForeignWiped_ = std::move(wiped);
    afterForeignKept_ = std::move(kept);
    foreignDatabase_ = ForeignDatabase{holding.unsyncedChanges, holding.organizationName};
    auto client = environment_.apiClient_;
    // The question goes out at once when the name is known, or when a lookup is impossible because
    // there is no owner id to match or no client to ask.
    if (holding.organizationName || !holding.owner || !client) {
        emit environment_.foreignDatabaseQuestionRequested();
        return;
    }
    // The file holds no settings of its organisation (the server had none to
    // pull): the user's memberships name it, so that the question says which
    // organisation to sign in to first. Unknown (offline, not a member) the
    // question goes without a name.
    const std::string organizationId = holding.owner->organizationId;
    // The job captures the client's shared pointer and a copy of the id, so it doesn't depend on
    // `environment_.apiClient_`, which a reset empties, or on the caller's `holding`.
    environment_.runIn(environment_.controlWork_,
          [client, organizationId](std::stop_token stop) -> std::optional<std::string> {
              for (const auto& membership : client->fetchOrgMemberships(stop))
                  if (membership.organizationId == organizationId && !membership.name.empty()) return membership.name;
              return std::nullopt;
          },
          [this](std::optional<std::optional<std::string>> name, std::exception_ptr) {
              if (!foreignDatabase_) return;  // answered or gone meanwhile
              // Two levels of optional: the outer one is empty when the request threw, the inner
              // one when no membership with a name matched. Only when both are filled is the name
              // set; the question is asked in each case.
              if (name && *name) foreignDatabase_->organizationName = **name;
              emit environment_.foreignDatabaseQuestionRequested();
          });
}

// Compares the file with the owner in the stored tokens. `then` runs when the file serves that
// session, and also after the user agrees to a wipe; `kept` runs when the user keeps the file and
// the new session is ended.
void DatabaseCustody::claimForStoredSession(Done then, Done kept) {
    auto store = environment_.tokenStore_;
    environment_.runIn(environment_.controlWork_,
          [store, database = environment_.database_](std::stop_token) {
              const auto pair = store->load();
              return checkOwner(database, pair ? AppEnvironment::ownerOf(*pair) : std::nullopt, false);
          },
          [this, then, kept](std::optional<OwnerCheck> check, std::exception_ptr failure) {
              // An empty `check` means that loading the tokens or reading the database threw. It
              // is replaced here because the lines below dereference it.
              if (!check) {
                  // Whose the file is could not be read: it is not taken for this session's.
                  Log::fault(LogCategory::app, "[AppEnvironment] the database's owner could not be read: " +
                                                   describeServiceFailure(failure));
                  check = OwnerCheck{};
                  check->holding.holdsRecords = true;
              }
              if (check->serves) return then();
              askAboutForeignDatabase(check->holding, then, kept);
          });
}

// Builds a job instead of writing directly, and copies the database handle at the moment of the
// call. After a reset it must therefore be called once the new database is installed: an earlier
// copy would refer to the old one and keep it open while the reset waits for it to close.
std::function<void(std::stop_token)> DatabaseCustody::recordStoredOwner() const {
    return [store = environment_.tokenStore_, database = environment_.database_](std::stop_token) {
        const auto pair = store->load();
        const auto owner = pair ? AppEnvironment::ownerOf(*pair) : std::nullopt;
        if (database && owner) database->write([&](DatabaseConnection& db) { recordDatabaseOwner(db, *owner); });
    };
}

// Looks for unsent changes in set-aside files and, if this session owns them, publishes an offer
// in `DatabaseState::resend`. Nothing is queued yet; that waits for `resendSetAsideChanges`. An
// existing `resend`, whatever its stage, blocks a new search.
void DatabaseCustody::offerSetAsideChanges() {
    const DatabaseState& state = environment_.databaseState_;
    // Changes queued in memory would go with the session: only into a file.
    if (environment_.sessionState_ != AppEnvironment::SessionState::signedIn || state.inMemory || state.resend ||
        setAsideCheckRunning_) {
        return;
    }
    const std::uint64_t generation = environment_.sessionGeneration_.newest();
    // One search per session generation: repeated calls within a session stop here, while a new
    // sign-in gets its own search.
    if (setAsideCheckedIn_ == generation) return;
    // A file this start set aside whose outbox held nothing (or could not be
    // read) offers nothing.
    if (state.setAsidePath && (!state.setAsideUnsyncedChanges || *state.setAsideUnsyncedChanges == 0)) return;
    // Copied so that the job knows which file to read and the result can be compared with the path
    // that is current by then.
    const std::optional<std::string> thisStart = state.setAsidePath;
    setAsideCheckedIn_ = generation;
    setAsideCheckRunning_ = true;
    environment_.runIn(environment_.controlWork_,
          [store = environment_.tokenStore_, preferences = environment_.preferences_,
           databasePath = environment_.locations_.databasePath,
           thisStart](std::stop_token stop) -> std::shared_ptr<const SetAsideOffer> {
              const auto pair = store->load();
              const auto session = pair ? AppEnvironment::ownerOf(*pair) : std::nullopt;
              if (!session) return nullptr;
              // A file set aside at this start is the sole candidate. Otherwise the files left
              // beside the database by earlier starts are tried in the order `setAsideFilesBeside`
              // gives them.
              const std::vector<std::filesystem::path> files =
                  thisStart ? std::vector<std::filesystem::path>{*thisStart} : setAsideFilesBeside(databasePath);
              for (const auto& file : files) {
                  if (stop.stop_requested()) return nullptr;
                  // The sent mark is kept under the bare file name, without its folder. A file
                  // that was requeued before is skipped without opening it.
                  if (preferences->string(PreferenceKeys::setAsideChangesSent(file.filename().string()))) continue;
                  auto outbox = readSetAsideOutbox(file);
                  // Only to the organisation and user whose records the file held.
                  if (!outbox || !outbox->owner || *outbox->owner != *session || outbox->changes.empty()) continue;
                  // The first file that qualifies ends the search, so one offer covers one file;
                  // others wait for a later search. The number of unreadable changes travels along
                  // for the notice.
                  return std::make_shared<const SetAsideOffer>(
                      SetAsideOffer{file.string(), *session, std::move(outbox->changes), outbox->unreadable});
              }
              return nullptr;
          },
          [this, generation, thisStart](std::optional<std::shared_ptr<const SetAsideOffer>> offer, std::exception_ptr) {
              // Cleared before any of the early returns below, since a flag left set would block
              // each later search.
              setAsideCheckRunning_ = false;
              // Drops the result when the job threw, when no file qualified, or when the session
              // that asked has ended in the meantime.
              if (!offer || !*offer || !environment_.sessionContinues(generation)) return;
              const DatabaseState& now = environment_.databaseState_;
              // The state may have moved on during the search. An offer for another file, for a
              // database in memory or on top of an existing one would not match what the notice
              // shows.
              if (now.setAsidePath != thisStart || now.inMemory || now.resend) return;
              setAsideOffer_ = *offer;
              DatabaseState state = environment_.databaseState_;
              // A file from an earlier start is not in the state yet, so its path and count are
              // filled in here. The count includes what could not be read: 3 readable and 1
              // unreadable give 4 unsynced changes.
              if (!thisStart) {
                  state.setAsidePath = (*offer)->path;
                  state.setAsideUnsyncedChanges =
                      static_cast<std::int64_t>((*offer)->changes.size()) + (*offer)->unreadable;
                  state.setAsideEarlier = true;
              }
              state.resend = DatabaseState::Resend{.readable = static_cast<std::int64_t>((*offer)->changes.size()),
                                                   .unreadable = (*offer)->unreadable};
              environment_.setDatabaseState(std::move(state));
          });
}

// Queues the offered changes in the current database. It can start from `offered` or, as a retry,
// from `failed`; setting `running` before the job is started makes a second call return at the
// stage check.
void DatabaseCustody::resendSetAsideChanges() {
    using Stage = DatabaseState::Resend::Stage;
    if (!environment_.databaseState_.resend || !setAsideOffer_ || !environment_.database_) return;
    const Stage stage = environment_.databaseState_.resend->stage;
    if (stage != Stage::offered && stage != Stage::failed) return;
    // A copy of the shared pointer keeps the offer alive for the job and its result, even if the
    // member is reset or replaced meanwhile.
    auto offer = setAsideOffer_;
    if (environment_.databaseState_.setAsidePath != offer->path) return;
    DatabaseState running = environment_.databaseState_;
    running.resend->stage = Stage::running;
    environment_.setDatabaseState(std::move(running));
    environment_.runIn(environment_.sessionWork_,
          [offer, database = *environment_.database_, clock = &environment_.clock_,
           preferences = environment_.preferences_](std::stop_token) {
              // All changes go through a single `write`, and the sent mark follows only after it
              // returns. If the write throws, the mark is not set and the file can be offered
              // again.
              const RequeueOutcome outcome = database.write([&](DatabaseConnection& db) {
                  return requeueSetAsideChanges(db, offer->changes, offer->owner.organizationId, *clock);
              });
              // Committed: this file is not offered again, at this start or a later one.
              try {
                  preferences->setString(
                      PreferenceKeys::setAsideChangesSent(std::filesystem::path(offer->path).filename().string()),
                      formatMoment(clock->now()));
              } catch (const std::exception& error) {
                  // A failure to store the mark is logged and not passed on: the changes are
                  // queued by now, and an exception would show the run as failed and invite a
                  // retry. Without the mark a later start may offer the file again.
                  Log::fault(LogCategory::app,
                             std::string("[AppEnvironment] set-aside file not remembered as sent: ") + error.what());
              }
              return outcome;
          },
          [this, offer](std::optional<RequeueOutcome> outcome, std::exception_ptr failure) {
              // A database replaced meanwhile (a sign-out) is told nothing.
              const DatabaseState& now = environment_.databaseState_;
              if (now.setAsidePath != offer->path || !now.resend) return;
              DatabaseState state = environment_.databaseState_;
              if (!outcome) {
                  Log::fault(LogCategory::app,
                             "[AppEnvironment] set-aside changes not queued: " + describeServiceFailure(failure));
                  // `setAsideOffer_` is left in place on this path, because a retry from `failed`
                  // needs it.
                  state.resend->stage = Stage::failed;
                  state.resend->failure = localWriteFailureCause(failure).value_or(
                      "de lokale gegevens konden niet worden bijgewerkt. Probeer het opnieuw.");
                  environment_.setDatabaseState(std::move(state));
                  return;
              }
              setAsideOffer_.reset();
              state.resend->stage = Stage::done;
              state.resend->outcome = *outcome;
              environment_.setDatabaseState(std::move(state));
              // A sync is asked for only when something was added. With 0 queued and 4 already on
              // the server, for example, there is nothing new to send.
              if (outcome->queued > 0) environment_.syncNow();
          });
}

// Three steps in a fixed order: replace the database, wipe the organisation's files, record the
// stored owner. The second job is built inside the reset's callback, so `recordStoredOwner` copies
// the new database. `done` runs whether or not that second job threw.
void DatabaseCustody::rebuildLocalDataForStoredOwner(Done done) {
    resetLocalDatabase([this, done = std::move(done)] {
        environment_.runIn(environment_.controlWork_,
              [wipe = environment_.wipeOrganizationFiles(), record = recordStoredOwner()](std::stop_token stop) {
                  wipe(stop);
                  record(stop);
              },
              [done](auto, std::exception_ptr) { done(); });
    });
}

void DatabaseCustody::answerForeignDatabase(bool wipe) {
    // Only the first answer counts; it clears the question, so a second click or a late answer
    // does nothing.
    if (!foreignDatabase_) return;
    foreignDatabase_.reset();
    // The continuations are moved out before either is run, so one that leads to a new question
    // can store its own pair without it being lost.
    Done wiped = std::exchange(afterForeignWiped_, {});
    Done done = std::exchange(afterForeignKept_, {});
    // Calling an empty `std::function` throws `std::bad_function_call`, so missing continuations
    // become functions that do nothing.
    if (!wiped) wiped = [] {};
    if (!done) done = [] {};
    if (!wipe) {
        // The file stays as it was, for a sign-in of its own organisation and
        // user; the new session ends before it read or sent anything.
        auto store = environment_.tokenStore_;
        environment_.runIn(environment_.controlWork_, [store](std::stop_token) { return store->clear(); },
              [this, done](std::optional<bool> cleared, std::exception_ptr) {
                  // A `false` from `clear` and an exception are treated alike: in both cases the
                  // device id is renewed.
                  if (!cleared || !*cleared)
                      environment_.setDeviceId(AppEnvironment::renewDeviceId(*environment_.preferences_));
                  HandoffAuthenticator::cancelActiveSession();
                  environment_.setSessionState(AppEnvironment::SessionState::signedOut);
                  using LoginFailure = AppEnvironment::LoginFailure;
                  environment_.setLoginError(
                      LoginFailure{LoginFailure::Reason::server, AppEnvironment::kForeignDatabaseKeptText,
                                   "De lokale gegevens horen bij een andere organisatie of gebruiker."});
                  // Called last, so the continuation finds the session signed out and the login
                  // error already set.
                  done();
              });
        return;
    }
    // Set before the rebuild starts, because that runs over several jobs; `finishSessionChange` is
    // called only after the last of them, and `wiped` after that.
    environment_.sessionChangeRunning_ = true;
    // The new session learns its own role and name, as after a sign-out.
    environment_.setIsOrgAdmin(std::nullopt);
    environment_.setOrganizationName({});
    rebuildLocalDataForStoredOwner([this, wiped] {
        environment_.setSyncStatus(SyncDisplayStatus::synced());
        environment_.finishSessionChange();
        wiped();
    });
}

// MARK: The local reset

void DatabaseCustody::resetLocalDatabase(Done done) {
    if (!done) done = [] {};
    // The old database must be closed before its files go: a connection that
    // closes later would remove the new database's "-wal" by name.
    struct Retired {
        std::optional<AppDatabase> database;
        std::shared_ptr<const LocalRecords> records;
        std::shared_ptr<EnvironmentRepositories> repositories;
        std::shared_ptr<DatabaseSyncStore> syncStore;
        std::shared_ptr<SyncAPIClient> apiClient;
        std::shared_ptr<SyncEngine> syncEngine;
    };
    // Everything that refers to the old database is moved into one shared object, leaving the
    // environment's members empty at once. From here until `installDatabase` other code finds no
    // database, repositories or client.
    auto retired = std::make_shared<Retired>(Retired{std::exchange(environment_.database_, std::nullopt),
                                                     std::exchange(environment_.records_, nullptr),
                                                     std::exchange(environment_.repositories_, nullptr),
                                                     std::exchange(environment_.syncStore_, nullptr),
                                                     std::exchange(environment_.apiClient_, nullptr),
                                                     std::exchange(environment_.syncEngine_, nullptr)});
    // Sent while the members are empty, so that listeners can let go of their own references
    // before the job below waits for the last one to disappear.
    emit environment_.databaseChanged();
    emit environment_.repositoriesChanged();
    // Without its file (read-only, locked, full, a newer version) the session
    // ran in memory: the file on disk is not this session's to delete.
    std::optional<DatabaseOpening> keepFile;
    // The replacement is again an empty in-memory database, and the reason, the set-aside path and
    // the version numbers are carried over so that the notice still explains the same situation.
    if (environment_.databaseState_.inMemory) {
        const DatabaseState& state = environment_.databaseState_;
        keepFile = DatabaseOpening{.database = AppDatabase::makeInMemory(),
                                   .inMemory = true,
                                   .setAsidePath = state.setAsidePath ? std::optional<fs::path>(*state.setAsidePath)
                                                                      : std::nullopt,
                                   .failure = state.failure,
                                   .problem = state.problem,
                                   .setAsideUnsyncedChanges = state.setAsideUnsyncedChanges,
                                   .newerVersion = state.newerVersion,
                                   .knownVersion = state.knownVersion};
    }
    // The opening sits behind a shared pointer because the lambda is not `mutable`: a value
    // captured directly would be const and could not be moved out, while the object pointed to
    // can.
    environment_.runIn(environment_.controlWork_,
          [retired, locations = environment_.locations_, keepFile = std::make_shared<std::optional<DatabaseOpening>>(
                                                std::move(keepFile))](std::stop_token) {
              // A weak pointer watches the old writer without keeping it open. After the
              // references are dropped the loop polls up to 200 times, 10 ms apart, so about 2
              // seconds at most, and then goes on.
              std::weak_ptr<DatabaseWriter> writer;
              if (retired->database) writer = retired->database->writer();
              *retired = Retired{};
              // Somebody else may still hold a copy for a moment.
              for (int i = 0; i < 200 && !writer.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
              if (!writer.expired()) Log::fault(LogCategory::app, "[AppEnvironment] old database still open at reset");
              // Returns before the removal below, which is what leaves the file on disk untouched
              // for a session that ran in memory.
              if (*keepFile) return std::move(**keepFile);
              for (const char* suffix : {"", "-wal", "-shm", "-closed"}) {
                  // The overload with an error code does not throw, so a side file that doesn't
                  // exist, or one that can't be removed, doesn't stop the loop.
                  std::error_code ignored;
                  fs::remove(fs::path(locations.databasePath.string() + suffix), ignored);
              }
              return AppEnvironment::openDatabase(locations);
          },
          [this, done](std::optional<DatabaseOpening> opening, std::exception_ptr failure) {
              // The application can't continue without a database: `qFatal` ends the process, so
              // the dereference below is reached only with an opening.
              if (!opening)
                  qFatal("the local database could not be opened, not even in memory: %s",
                         describeServiceFailure(failure).c_str());
              environment_.installDatabase(std::move(*opening));
              done();
          });
}

// MARK: Notices

namespace {

std::string changesText(std::int64_t count) {
    return count == 1 ? std::string("1 wijziging") : std::to_string(count) + " wijzigingen";
}

// "1 kon" / "2 konden"
std::string countWith(std::int64_t count, const char* one, const char* more) {
    return std::to_string(count) + " " + (count == 1 ? one : more);
}

// Where sending the set-aside changes again stands.
std::string resendText(const AppEnvironment::DatabaseState::Resend& resend) {
    using Stage = AppEnvironment::DatabaseState::Resend::Stage;
    // Appended as a separate sentence while offered, running or failed. The `done` text leaves it
    // out, because there these changes are added to the unusable ones in a single count.
    std::string unreadable;
    if (resend.unreadable > 0)
        unreadable = " " + countWith(resend.unreadable, "kon", "konden") + " niet worden gelezen.";
    switch (resend.stage) {
        case Stage::offered:
            // Verb and pronoun follow `readable`: 1 gives "die … hoort … gaat 1 wijziging", 3
            // gives "ze … horen … gaan 3 wijzigingen".
            return "Je bent aangemeld bij de organisatie waar " + std::string(resend.readable == 1 ? "die" : "ze") +
                   " bij " + (resend.readable == 1 ? "hoort" : "horen") + ": met \"" +
                   AppEnvironment::kResendSetAsideAction + "\" " + (resend.readable == 1 ? "gaat " : "gaan ") +
                   changesText(resend.readable) +
                   " als nieuwe wijziging" + (resend.readable == 1 ? "" : "en") +
                   " naar de server; wat daar intussen anders is geworden, zie je als conflict." + unreadable;
        case Stage::running:
            return changesText(resend.readable) + " " + (resend.readable == 1 ? "wordt" : "worden") +
                   " opnieuw in de wachtrij gezet…" + unreadable;
        case Stage::failed:
            return "Opnieuw versturen is niet gelukt: " + resend.failure + unreadable;
        case Stage::done: break;
    }
    const RequeueOutcome& outcome = resend.outcome;
    std::string text = changesText(outcome.queued) + " opnieuw in de wachtrij gezet; " +
                       (outcome.queued == 1 ? "die gaat" : "ze gaan") + " mee met de volgende synchronisatie.";
    // Each of these sentences appears only for a count above zero, so a run in which everything
    // was queued stays short.
    if (outcome.alreadyThere > 0) text += " " + countWith(outcome.alreadyThere, "stond", "stonden") + " al op de server.";
    if (outcome.recordGone > 0)
        text += " " + countWith(outcome.recordGone, "hoorde", "hoorden") + " bij gegevens die niet meer bestaan.";
    // Merges what could not be read from the file with what turned out unusable when queueing: 1
    // and 2 give "3 konden niet worden gelezen."
    const std::int64_t skipped = resend.unreadable + outcome.unusable;
    if (skipped > 0) text += " " + countWith(skipped, "kon", "konden") + " niet worden gelezen.";
    return text + " Het bestand blijft bewaard.";
}

// What the file set aside held that never reached the server.
std::string setAsideText(const AppEnvironment::DatabaseState& state) {
    // Requires `setAsidePath` to be set, since it is dereferenced without a check; both callers
    // test it first.
    std::string text = "Het beschadigde bestand is apart gezet, niet verwijderd: " + *state.setAsidePath + ". ";
    // An empty count is not the same as zero: empty means the outbox could not be read, so the
    // user is told to keep the file, while zero means that nothing was waiting in it.
    if (!state.setAsideUnsyncedChanges) {
        text += "Of er wijzigingen in stonden die de server nog niet had, kon niet worden gelezen; bewaar het bestand "
                "tot je hebt nagekeken dat je gegevens compleet zijn.";
    } else if (*state.setAsideUnsyncedChanges == 0) {
        text += "Er stonden geen wijzigingen in die de server nog niet had.";
    } else if (!state.resend) {
        const bool one = *state.setAsideUnsyncedChanges == 1;
        text += std::string(one ? "Er stond " : "Er stonden ") + changesText(*state.setAsideUnsyncedChanges) +
                " in die de server nog niet had; " + (one ? "die staat" : "die staan") +
                " alleen in dat bestand. Bewaar het en kijk na wat je sinds de laatste synchronisatie hebt "
                "veranderd.";
    } else {
        const bool one = *state.setAsideUnsyncedChanges == 1;
        text += std::string(one ? "Er stond " : "Er stonden ") + changesText(*state.setAsideUnsyncedChanges) +
                " in die de server nog niet had. " + resendText(*state.resend);
    }
    return text;
}

// Why the file could not be used, and what to do about it.
std::string fallbackReason(const AppEnvironment::DatabaseState& state, const std::filesystem::path& databasePath) {
    const std::string folder = databasePath.parent_path().string();
    switch (state.problem) {
        case DatabaseProblem::readOnly:
            return "De map " + folder + " of het bestand erin mag niet worden beschreven (alleen-lezen). Geef je eigen "
                   "gebruiker schrijfrechten op die map en dat bestand, en start Brevanto opnieuw.";
        case DatabaseProblem::diskFull:
            return "De schijf is vol. Maak ruimte vrij op de schijf waarop " + folder +
                   " staat, en start Brevanto opnieuw.";
        case DatabaseProblem::inUse:
            return "Het bestand " + databasePath.string() +
                   " is vergrendeld door een ander programma (of een tweede Brevanto). Sluit dat programma en start "
                   "Brevanto opnieuw.";
        case DatabaseProblem::unreadable:
            return "Het bestand " + databasePath.string() +
                   " kan niet worden geopend of gelezen. Kijk na of het een gewoon bestand van je eigen gebruiker is, "
                   "en start Brevanto opnieuw.";
        case DatabaseProblem::newerVersion:
            return "Het bestand " + databasePath.string() + " komt van een nieuwere versie van Brevanto (databaseversie " +
                   std::to_string(state.newerVersion.value_or(0)) + "; deze versie kent tot en met versie " +
                   std::to_string(state.knownVersion.value_or(0)) +
                   "). Brevanto laat het onaangeroerd. Installeer de nieuwste versie van Brevanto om ermee verder te "
                   "werken.";
        // These give no specific cause, so they leave the switch for the general advice below.
        case DatabaseProblem::none:
        case DatabaseProblem::other:
            break;
    }
    return "Start Brevanto opnieuw; lukt het dan nog niet, stuur dan een diagnoserapport naar de klantenservice.";
}

}  // namespace

// Returns the one notice that applies, the most pressing first: waiting for a locked file, then
// running in memory, then a file set aside. A state with none of these gives no notice.
std::optional<DatabaseCustody::DatabaseNotice> DatabaseCustody::noticeFor(const DatabaseState& state,
                                                                          const std::filesystem::path& databasePath) {
    if (state.waiting && state.problem == DatabaseProblem::inUse) {
        return DatabaseNotice{
            .title = std::string(AppEnvironment::kDatabaseHeldTitle),
            .message = "Een ander programma houdt het bestand " + databasePath.string() +
                       " vergrendeld, zodat Brevanto het niet kan lezen. Brevanto wacht tot het weer vrij is en gaat "
                       "dan vanzelf verder met je gegevens; opnieuw starten is niet nodig. Duurt het lang, sluit dan "
                       "het programma dat het bestand gebruikt.",
            .lasting = true};
    }
    if (state.inMemory) {
        std::string message =
            std::string(AppEnvironment::kDatabaseFallbackMessage) + " " + fallbackReason(state, databasePath);
        // Both can be true at once: a damaged file was set aside and the session still ended up in
        // memory. The message then explains both.
        if (state.setAsidePath) message += " " + setAsideText(state);
        return DatabaseNotice{.title = std::string(AppEnvironment::kDatabaseFallbackTitle),
                              .message = std::move(message),
                              .lasting = true};
    }
    if (state.setAsidePath) {
        DatabaseNotice notice{.title = std::string(AppEnvironment::kDatabaseSetAsideTitle),
                              .message = std::string(state.setAsideEarlier
                                                         ? "Bij een eerdere start is Brevanto met een nieuw, leeg "
                                                           "bestand begonnen en heeft je gegevens opnieuw van de "
                                                           "server gehaald. "
                                                         : "Brevanto is met een nieuw, leeg bestand begonnen en haalt "
                                                           "je gegevens opnieuw van de server. ") +
                                         setAsideText(state)};
        using Stage = DatabaseState::Resend::Stage;
        // The button exists only while there is an offer that isn't done. It stays visible but
        // disabled during `running`, and `failed` enables it again for a retry.
        if (state.resend && state.resend->stage != Stage::done) {
            notice.action = AppEnvironment::kResendSetAsideAction;
            notice.actionEnabled = state.resend->stage != Stage::running;
        }
        return notice;
    }
    return std::nullopt;
}


}  // namespace brevanto
