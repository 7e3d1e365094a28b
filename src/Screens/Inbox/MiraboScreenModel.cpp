/*
 * Sends receipt files to the server one by one and gives the inbox screen its rows and the text of
 * its bar. add() queues paths, next() reads one on a worker and passes it to the upload, and
 * fileEnded() records the result and calls next() again until the queue is empty. The run and the
 * cloud folder hang under the environment, so they outlive a screen; each screen model copies the
 * run's status and puts it before the cloud folder's. Late answers are dropped by generation
 * numbers: abandon() moves on the run's, start() the query's.
 */
#include "Screens/Inbox/MiraboScreenModel.hpp"

#include <QMetaObject>
#include <QPointer>

#include "App/AppEnvironment.hpp"
#include "App/BackgroundCall.hpp"
#include "App/BackgroundServices.hpp"
#include "App/LiveQuery.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Domain/RawValue.hpp"
#include "Sync/JSONValue.hpp"

namespace brevanto {

// MARK: The session's upload run

MiraboUploadRun::MiraboUploadRun(Upload upload, BackgroundWork& work, const Clock& clock, QObject* parent)
    : QObject(parent), upload_(std::move(upload)), work_(work), clock_(clock) {}

// Finds the run by object name among the environment's direct children, so the name set on a new
// run is what makes the next call return the same one. Everything below the lookup therefore
// happens once per environment.
MiraboUploadRun* MiraboUploadRun::of(ScreenContext& context) {
    AppEnvironment& environment = context.environment;
    BackgroundServices& services = context.services;
    static const QString name = QStringLiteral("miraboUploadRun");
    if (auto* found = environment.findChild<MiraboUploadRun*>(name, Qt::FindDirectChildrenOnly)) return found;
    QPointer<BackgroundServices> guard(&services);
    auto* made = new MiraboUploadRun(
        [guard](std::string data, std::string fileName, std::string mimeType, std::string source, UploadDone done) {
            // The answer has to come even when the services are gone: the next file starts only
            // from fileEnded(), so an upload that never called done would leave the run at
            // "uploading" for good.
            if (!guard) return done(std::nullopt, std::make_exception_ptr(SyncAPIClient::APIError::unauthorized()));
            guard->uploadReceipt(std::move(data), std::move(fileName), std::move(mimeType), std::move(source),
                                 std::move(done));
        },
        environment.sessionWork(), environment.clock(), &environment);
    made->setObjectName(name);
    // A run the program did not live to finish: its unsent files are named,
    // never sent by themselves (the session may be another one now).
    made->keepJournal(environment.preferences(), MiraboUploadRun::kJournalKey);
    // Has to come before the first add(): a started run writes its own list under the same key,
    // and takeUnsentFromLastTime() returns nothing while a run is going.
    if (const QStringList unsent = made->takeUnsentFromLastTime(); !unsent.isEmpty()) {
        const QString text = QStringLiteral("Niet verstuurd doordat Brevanto stopte: %1. Importeer ze opnieuw.")
                                 .arg(unsent.join(QStringLiteral(", ")));
        made->setStatus({MiraboInboxUploadStatus::Case::failure, text});
        environment.reportWorkNotice(text);
    }
    // A new organisation or user starts with no run of the one before.
    QPointer<AppEnvironment> env(&environment);
    const auto drop = [made, env] {
        made->abandon([env](const QString& text) {
            if (env) env->reportWorkNotice(text);
        });
    };
    // With the run as context object the connection ends when the run is destroyed, which is why
    // drop can hold it as a plain pointer. The environment is only reached through a QPointer.
    QObject::connect(&environment, &AppEnvironment::sessionEnding, made, drop);
    return made;
}

// Same pattern as MiraboUploadRun::of: one child of the environment, found again by its name. At
// the end of a session the object stays and is reset, so pointers that screens hold to it remain
// valid.
CloudFolderSync* sessionCloudFolder(ScreenContext& context) {
    AppEnvironment& environment = context.environment;
    BackgroundServices& services = context.services;
    static const QString name = QStringLiteral("sessionCloudFolder");
    if (auto* found = environment.findChild<CloudFolderSync*>(name, Qt::FindDirectChildrenOnly)) return found;
    QPointer<AppEnvironment> env(&environment);
    QPointer<BackgroundServices> guard(&services);
    auto* made = new CloudFolderSync(
        [env]() -> std::shared_ptr<const SyncAPIClient> { return env ? env->apiClient() : nullptr; },
        [guard](const std::string& path, std::function<void(bool)> done) {
            if (!guard) return done(false);
            guard->openWebSession(path, std::move(done));
        },
        qtTimerFactory(), &environment);
    made->setObjectName(name);
    made->runChangesOn(&environment.sessionWork(), [env](const QString& text) {
        if (env) env->reportWorkNotice(text);
    });
    QObject::connect(&environment, &AppEnvironment::sessionEnding, made, &CloudFolderSync::reset);
    return made;
}

// Without a journal writeJournal() and takeUnsentFromLastTime() do nothing, and the run works the
// same otherwise.
void MiraboUploadRun::keepJournal(std::shared_ptr<Preferences> preferences, std::string key) {
    journal_ = std::move(preferences);
    journalKey_ = std::move(key);
}

QStringList MiraboUploadRun::takeUnsentFromLastTime() {
    QStringList names;
    // During a run the stored list is that of the present files, not of an earlier program, so it
    // is left alone.
    if (!journal_ || running_) return names;
    const auto stored = journal_->string(journalKey_);
    // Removed before it is parsed, so that even an entry that cannot be read is gone after one
    // attempt.
    journal_->remove(journalKey_);
    if (!stored) return names;
    try {
        const JSONValue list = JSONValue::parse(*stored);
        if (const auto* files = list.arrayValue()) {
            for (const auto& file : *files)
                if (const auto* path = file.stringValue())
                    names << QString::fromStdString(std::filesystem::path(*path).filename().string());
        }
    } catch (...) {
        // An unreadable journal names nothing.
    }
    return names;
}

// What is not sent yet, on disk after every step (the file in flight included).
void MiraboUploadRun::writeJournal() {
    if (!journal_) return;
    // With running_ false the key is removed whatever paths_ holds; the end of a run and abandon()
    // both rely on that. Otherwise the paths from next_ on are stored: of three files with next_
    // at 1, the second and third.
    if (!running_ || next_ >= paths_.size()) return journal_->remove(journalKey_);
    JSONValue::Array left;
    for (std::size_t index = next_; index < paths_.size(); ++index) left.emplace_back(paths_[index].string());
    journal_->setString(journalKey_, JSONValue(std::move(left)).serialize());
}

void MiraboUploadRun::abandon(const std::function<void(const QString&)>& notice) {
    // Comes first, so that a read or upload still under way finds its generation outdated and
    // cannot reach fileEnded() with the lists already emptied.
    generation_.dropAll();
    // Counted before the lists are cleared. The file in flight counts as not sent, as next_ only
    // moves on in fileEnded(): five files with next_ at 2 give 3.
    const std::size_t left = running_ && paths_.size() > next_ ? paths_.size() - next_ : 0;
    running_ = false;
    paths_.clear();
    next_ = 0;
    outcomes_.clear();
    skipped_.clear();
    writeJournal();
    setStatus({});
    if (left > 0 && notice)
        notice(left == 1 ? QStringLiteral("1 bon is niet verstuurd: de sessie is beëindigd.")
                         : QStringLiteral("%1 bonnen zijn niet verstuurd: de sessie is beëindigd.").arg(left));
}

void MiraboUploadRun::add(std::vector<std::filesystem::path> paths) {
    if (paths.empty()) return;
    // The lists of an ended run are kept until here. While a run is going they must stay, since
    // next_ points into paths_ and the results belong to the final message.
    if (!running_) {
        paths_.clear();
        next_ = 0;
        outcomes_.clear();
        skipped_.clear();
    }
    for (auto& path : paths) paths_.push_back(std::move(path));
    // Set before the check on running_, so that files added midway change the total at once: with
    // the second of three files under way, two more turn "2 van 3" into "2 van 5".
    setStatus({MiraboInboxUploadStatus::Case::uploading, progressText()});
    if (running_) return;
    running_ = true;
    next();
}

QString MiraboUploadRun::progressText() const {
    if (paths_.size() <= 1) return QStringLiteral("Bezig met uploaden…");
    return QStringLiteral("Bezig met uploaden… (%1 van %2)").arg(std::min(next_ + 1, paths_.size())).arg(paths_.size());
}

void MiraboUploadRun::setStatus(MiraboInboxUploadStatus status) {
    // An equal status sends no signal. This also ends the round trip with
    // MiraboScreenModel::setUploadStatus, where each side passes its status on to the other.
    if (status == status_) return;
    status_ = std::move(status);
    emit statusChanged();
}

// One step of the run: either closes it when no path is left, or starts the read of paths_[next_].
// It returns at once in the second case; the callbacks bring control back through fileEnded().
void MiraboUploadRun::next() {
    if (next_ >= paths_.size()) {
        // Cleared before the journal is written, so that the key goes, and before the signals, so
        // that an add() from a slot begins a new run instead of adding to the ended one.
        running_ = false;
        writeJournal();
        // Receipts that wait for a connection count as sent here, because they have an outcome
        // too; the check on queued below separates them again.
        const std::size_t sent = outcomes_.size();
        QString message;
        if (sent > 0) message = mirabo::uploadSummary(sent, outcomes_);
        for (const QString& skip : skipped_) message += (message.isEmpty() ? QString() : QStringLiteral(" ")) + skip;
        // One file alone: its failure says what went wrong, as before.
        if (paths_.size() == 1 && sent == 0) message = lastFailure_;
        const bool failed = sent == 0;
        // Anything left out, or anything that waits for a connection, is no plain success.
        const bool waiting = std::any_of(outcomes_.begin(), outcomes_.end(), [](const UploadOutcome& outcome) {
            return outcome.kind == UploadOutcome::Case::queued;
        });
        // The order matters: failure only if no file got an outcome, then warning, then success.
        // Three files of which one cannot be read give two outcomes and one skipped name, so
        // warning; three skipped files give failure.
        const auto kind = failed                          ? MiraboInboxUploadStatus::Case::failure
                          : !skipped_.isEmpty() || waiting ? MiraboInboxUploadStatus::Case::warning
                                                           : MiraboInboxUploadStatus::Case::success;
        setStatus({kind, message});
        // The flag is true as soon as one file was skipped, so also for a run that ends with a
        // warning.
        emit finished(message, !skipped_.isEmpty());
        return;
    }
    setStatus({MiraboInboxUploadStatus::Case::uploading, progressText()});
    writeJournal();
    // A copy, because paths_ can grow through add() or be emptied by abandon() while the worker
    // reads.
    const auto path = paths_[next_];
    const TimePoint now = clock_.now();
    QPointer<MiraboUploadRun> self(this);
    // Taken once per file and checked after the read and again after the upload, since the session
    // can end during either of them.
    const std::uint64_t generation = generation_.newest();
    // Reading is blocking (a slow disk, a network mount): on a worker.
    runInBackground(work_, this, [path, now](std::stop_token) { return mirabo::readReceiptFile(path, now); },
                    [self, path, generation](std::optional<mirabo::ReceiptFile> file, std::exception_ptr error) {
                        if (!self || !self->generation_.isNewest(generation)) return;
                        if (!file || !self->upload_) return self->fileEnded(path, std::nullopt, error);
                        self->upload_(std::move(file->bytes), std::move(file->fileName), std::move(file->mimeType),
                                      "file",
                                      [self, path, generation](std::optional<UploadOutcome> outcome,
                                                               std::exception_ptr failure) {
                                          if (self && self->generation_.isNewest(generation))
                                              self->fileEnded(path, std::move(outcome), failure);
                                      });
                    });
}

void MiraboUploadRun::fileEnded(const std::filesystem::path& path, std::optional<UploadOutcome> outcome,
                                std::exception_ptr error) {
    // Each file ends up in exactly one of the two lists, so within a run outcomes_ and skipped_
    // together hold next_ entries once next_ has moved on.
    if (outcome) {
        outcomes_.push_back(*outcome);
    } else {
        // This file is left out, by name; the others still go.
        lastFailure_ = mirabo::uploadFailureText(error);
        skipped_ << QStringLiteral("%1 is overgeslagen: %2")
                        .arg(QString::fromStdString(path.filename().string()), lastFailure_);
    }
    ++next_;
    next();
}

// MARK: The screen's model

MiraboScreenModel::MiraboScreenModel(InboxEnvironment environment, InboxFilter filter, QObject* parent)
    : QObject(parent),
      environment_(std::move(environment)),
      clock_(environment_.clock ? *environment_.clock : SystemClock::shared()),
      filter_(filter) {
    // A cloud folder or upload run from the environment is shared and only pointed to; if there is
    // none, the model makes its own as a child.
    cloud_ = environment_.cloud;
    if (!cloud_) {
        cloud_ = new CloudFolderSync(environment_.client, environment_.openWebSession, environment_.timers, this);
        cloud_->runChangesOn(environment_.work, environment_.reportNotice);
    }
    connect(cloud_, &CloudFolderSync::changed, this, &MiraboScreenModel::statusChanged);
    uploads_ = environment_.uploads;
    if (!uploads_) uploads_ = new MiraboUploadRun(environment_.upload, work_, clock_, this);
    // Copied at once, because statusChanged only tells of later changes: a screen opened during a
    // run would otherwise show nothing until the next file.
    uploadStatus_ = uploads_->status();
    connect(uploads_.data(), &MiraboUploadRun::statusChanged, this, [this] {
        if (uploads_) setUploadStatus(uploads_->status());
    });
}

MiraboScreenModel::~MiraboScreenModel() {
    // Deleted by hand, because as a child object it would otherwise outlive items_ and
    // queryGeneration_, which its callback uses: C++ destroys members before the QObject base
    // deletes the children.
    delete query_;
    query_ = nullptr;
    work_.cancelAll();
}

std::string MiraboScreenModel::queryKey() const {
    return std::string(raw(filter_)) + "|" + std::string(raw(category_));
}

void MiraboScreenModel::start() {
    delete query_;
    query_ = nullptr;
    const auto generation = queryGeneration_.next();
    const auto repository = environment_.mirabo ? environment_.mirabo() : std::nullopt;
    // Copied into locals so that the query function does not read the model's members, which may
    // change while it runs elsewhere.
    const auto filter = filter_;
    const auto category = category_;
    query_ = startLiveQuery<std::vector<IncomingInvoiceRecord>>(
        this, repository, [filter, category](const MiraboRepository& r) { return r.observeInbox(filter, category); },
        [this, generation](std::vector<IncomingInvoiceRecord> rows) {
            if (!queryGeneration_.isNewest(generation)) return;  // a query of filters since left
            items_ = std::move(rows);
            emit itemsChanged();
        });
}

void MiraboScreenModel::setFilter(InboxFilter filter) {
    if (filter == filter_) return;
    filter_ = filter;
    // Slots see the new filter together with the old rows here; itemsChanged follows when the new
    // query delivers.
    emit filterChanged();
    start();
}

void MiraboScreenModel::setCategoryFilter(CategoryFilter category) {
    if (category == category_) return;
    category_ = category;
    emit filterChanged();
    start();
}

void MiraboScreenModel::refresh() {
    if (environment_.syncNow) environment_.syncNow();
}

CloudFolderSync::Bar MiraboScreenModel::statusBar() const {
    using Case = MiraboInboxUploadStatus::Case;
    using Bar = CloudFolderSync::Bar;
    // Any upload state other than idle hides the cloud folder's bar, also a finished result, until
    // it is dismissed.
    switch (uploadStatus_.kind) {
        case Case::idle: return cloud_->bar();
        case Case::uploading:
            return {Bar::Case::loading,
                    uploadStatus_.message.isEmpty() ? QStringLiteral("Bezig met uploaden…") : uploadStatus_.message};
        case Case::success: return {Bar::Case::success, uploadStatus_.message};
        case Case::failure: return {Bar::Case::failure, uploadStatus_.message};
        case Case::warning: return {Bar::Case::warning, uploadStatus_.message};
    }
    return {};
}

void MiraboScreenModel::dismissStatusBar() {
    // One call clears one layer: with an upload result over a cloud folder message, the first
    // shows the message and the second dismisses it. Dismissing during a run does not stop it; the
    // next file's progress text brings the bar back.
    if (uploadStatus_.kind != MiraboInboxUploadStatus::Case::idle) setUploadStatus({});
    else cloud_->dismissBar();
}

void MiraboScreenModel::setUploadStatus(MiraboInboxUploadStatus status) {
    if (status == uploadStatus_) return;
    // Stored before it is passed to the run, so that the run's statusChanged, which calls this
    // method again, finds an equal status and stops at the check above.
    uploadStatus_ = std::move(status);
    // What the bar shows of the run is the run's (a screen opened again sees it too).
    if (uploads_ && uploads_->status() != uploadStatus_) uploads_->setStatus(uploadStatus_);
    emit statusChanged();
}

void MiraboScreenModel::handleDrop(const std::vector<std::filesystem::path>& paths) {
    std::vector<std::filesystem::path> kept;
    for (const auto& path : paths)
        if (mirabo::isDroppableFile(path)) kept.push_back(path);
    // Refused files are only reported when nothing is left: of three paths with one refused, two
    // are uploaded without a word about the third.
    if (kept.empty()) {
        setUploadStatus({MiraboInboxUploadStatus::Case::failure, kNoSupportedFiles});
        return;
    }
    uploadFiles(std::move(kept));
}

void MiraboScreenModel::handleImportResult(const std::vector<std::filesystem::path>& paths, bool failed) {
    if (failed) {
        setUploadStatus({MiraboInboxUploadStatus::Case::failure, kImportFailed});
        return;
    }
    // No paths and no error means nothing was chosen, so the bar keeps what it shows.
    if (paths.empty()) return;
    uploadFiles(paths);
}

void MiraboScreenModel::uploadFiles(std::vector<std::filesystem::path> paths) {
    // uploads_ is a QPointer and turns null when a shared run is destroyed before this model.
    if (paths.empty() || !uploads_) return;
    uploads_->add(std::move(paths));
}

}  // namespace brevanto
