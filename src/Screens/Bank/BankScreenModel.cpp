/*
 * Keeps the state behind the bank list on the main thread, while database reads, the bank sync and
 * statement uploads run on workers. Page reads share one path that turns failures into empty
 * fields; the code that asked for the page checks that the filter is still the same before it
 * stores the answer. The bank sync and the import put their outcome in a shared result or error
 * text, from which the status bar state is derived. When they brought in something new they
 * request a sync pass, and the end of a pass reloads the list from the local database.
 */
#include "Screens/Bank/BankScreenModel.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <type_traits>
#include <algorithm>
#include <cerrno>
#include <fstream>
#include <utility>

#include "APIClient/BankAPI.hpp"
#include "App/BackgroundCall.hpp"
#include "APIClient/BankModels.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "App/ActionErrorMessage.hpp"
#include "App/SyncDisplayStatus.hpp"
#include "Domain/StatementFile.hpp"
#include "Screens/Bank/BankEnvironment.hpp"
#include "Sync/SyncEngine.hpp"

namespace brevanto {

namespace {

// Runs `work(stop)` (a change: `work(session, stop)`, as session work) on a
// worker of `group` and `then(result)` on the main thread while `owner`
// lives; once it has gone `orphaned(result)` runs instead (a change whose
// screen was left). A cancelled job, or one that failed, reports nothing.
template <typename Work, typename Then, typename Orphaned = std::nullptr_t>
void runOnWorker(BackgroundWork& group, QObject* owner, Work work, Then then, Orphaned orphaned = nullptr) {
    // The landing gets the application object as its context, not the owner, so it is not tied to
    // the owner's life. The QPointer turns null when the owner is destroyed, which is how the
    // landing chooses between the two handlers.
    QPointer<QObject> guard(owner);
    auto landing = [guard, then = std::move(then), orphaned = std::move(orphaned)](auto result,
                                                                                  std::exception_ptr) mutable {
        if (!result) return;
        // Without an orphaned handler the second branch is compiled out, so a page read that
        // outlives the model is simply dropped.
        if (guard) then(std::move(*result));
        else if constexpr (!std::is_same_v<Orphaned, std::nullptr_t>) orphaned(std::move(*result));
    };
    // The signature of `work` picks the route: the sync and the import take a SessionWork and run
    // as a session step, a page read takes only the stop token and runs as a plain background
    // call.
    if constexpr (std::is_invocable_v<Work&, SessionWork, std::stop_token>)
        runSessionStep(group, QCoreApplication::instance(), std::move(work), std::move(landing));
    else
        runInBackground(group, QCoreApplication::instance(), std::move(work), std::move(landing));
}

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

}  // namespace

BankScreenModel::BankScreenModel(const BankEnvironment& environment, Filter filter, QObject* parent)
    : QObject(parent), environment_(environment), filter_(filter) {
    // The callback gets the status before and after the change, since the end of a pass can only
    // be seen by comparing the two.
    environment_.onSyncStatusChanged(this, [this](const SyncDisplayStatus& previous, const SyncDisplayStatus& current) {
        handleSyncStatusChange(previous, current);
    });
}

BankScreenModel::~BankScreenModel() = default;

bool BankScreenModel::isOffline() const { return environment_.isOffline(); }

// The order decides what shows when several states hold: running work hides an older outcome, and
// an error goes before a success. A sync and an import can run side by side, as each checks only
// its own flag; the bar then shows the sync.
ui::InlineStatusBar::State BankScreenModel::statusBarState() const {
    using State = ui::InlineStatusBar::State;
    if (isSyncing_) return State::loading(QStringLiteral("Synchroniseren…"));
    if (isImporting_) return State::loading(QStringLiteral("Afschrift importeren…"));
    if (syncError_) return State::failure(*syncError_);
    if (syncResult_) return State::success(*syncResult_);
    return State::idle();
}

QString BankScreenModel::transactionCountText(std::int64_t count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" transactie") : QStringLiteral(" transacties"));
}

// With 200 rows loaded of 450 this gives "200 van 450 getoond". Under the `onbekend` filter the
// total is written out with its noun: "200 van 450 transacties zonder gekoppelde factuur of bon
// getoond".
std::optional<QString> BankScreenModel::footerText() const {
    if (!totalCount_) return std::nullopt;
    // "Onbekend" counts what is linked to no invoice or receipt, also a
    // transaction that has a category: the list says so, since the
    // dashboard's count (from the server) leaves those with a category out.
    const QString part = filter_ == Filter::onbekend ? QStringLiteral(" zonder gekoppelde factuur of bon") : QString();
    if (!hasMore_)
        return QStringLiteral("Alle ") + transactionCountText(*totalCount_) + part + QStringLiteral(" getoond");
    return QString::number(static_cast<qlonglong>(transactions_.size())) + QStringLiteral(" van ") +
           (part.isEmpty() ? QString::number(*totalCount_) : transactionCountText(*totalCount_) + part) +
           QStringLiteral(" getoond");
}

void BankScreenModel::setFilter(Filter filter) {
    if (filter == filter_) return;
    filter_ = filter;
    // Makes the answers of reads begun for the old filter fail their isNewest check. This has to
    // come before loadFirstPage, which notes the generation it belongs to. Those dropped answers
    // leave isLoading_ alone; the load started here clears it. The old rows stay until the new
    // page lands.
    generation_.dropAll();
    loadFirstPage();
}

void BankScreenModel::readPage(std::int64_t limit, std::int64_t offset, bool withCount,
                               std::function<void(PageOutcome)> then) {
    // The repository and the filter are taken on the main thread and captured by value, so the
    // worker touches no member of the model.
    const auto bank = environment_.bank();
    const Filter filter = filter_;
    runOnWorker(
        work_, this,
        [bank, filter, limit, offset, withCount](std::stop_token) {
            // Page and count fail separately: an exception in one leaves that field empty and the
            // other can still be used. Without a database both stay empty, which a first-page load
            // shows as a failed load.
            PageOutcome outcome;
            if (!bank) return outcome;
            try {
                outcome.page = bank->transactionPage(std::nullopt, filter, limit, offset);
            } catch (...) {
            }
            // The count is a second query. loadMore leaves it out and keeps the total it already
            // has.
            if (withCount) {
                try {
                    outcome.count = bank->transactionCount(std::nullopt, filter);
                } catch (...) {
                }
            }
            return outcome;
        },
        std::move(then));
}

void BankScreenModel::loadFirstPage() {
    const std::uint64_t generation = generation_.newest();
    // Two first-page loads for the same filter share a generation, so a sequence of their own lets
    // only the later one land. The earlier one returns without touching isLoading_, which the
    // later one still needs.
    const std::uint64_t sequence = firstPageSequence_.next();
    // This read sees everything a pass that ended before now has written.
    reloadWanted_ = false;
    isLoading_ = true;
    loadError_.reset();
    emit changed();
    readPage(pageLimit, 0, true, [this, generation, sequence](PageOutcome outcome) {
        if (!generation_.isNewest(generation) || !firstPageSequence_.isNewest(sequence)) return;
        if (outcome.page) {
            // The size is taken before the items are moved out of the page.
            offset_ = static_cast<std::int64_t>(outcome.page->items.size());
            transactions_ = std::move(outcome.page->items);
            hasMore_ = outcome.page->hasMore;
        } else {
            // Rows, offset_ and hasMore_ keep their values, so a failed load does not empty the
            // list.
            loadError_ = loadFailedText;
        }
        if (outcome.count) totalCount_ = outcome.count;
        isLoading_ = false;
        finishLoad();
    });
}

// Ends a load and runs the reload that was put off meanwhile. Callers must have set isLoading_ to
// false, or reload would only put itself off again. Several requests during one load lead to a
// single reload, as they share one flag.
void BankScreenModel::finishLoad() {
    emit changed();
    if (reloadWanted_) {
        reloadWanted_ = false;
        reload();
    }
}

// Works quietly next to the visible loads: it does not set isLoading_ or loadError_, and when the
// read fails the rows on screen stay as they are.
void BankScreenModel::reload() {
    if (isLoading_) {
        reloadWanted_ = true;
        return;
    }
    const std::uint64_t generation = generation_.newest();
    // Keeps the list from shrinking under a user who has loaded more: with 400 rows shown the
    // limit is 400, with 50 it is 200.
    const auto limit = std::max<std::int64_t>(pageLimit, static_cast<std::int64_t>(transactions_.size()));
    readPage(limit, 0, true, [this, generation](PageOutcome outcome) {
        if (!generation_.isNewest(generation)) return;
        if (outcome.page) {
            offset_ = static_cast<std::int64_t>(outcome.page->items.size());
            transactions_ = std::move(outcome.page->items);
            hasMore_ = outcome.page->hasMore;
        }
        if (outcome.count) totalCount_ = outcome.count;
        emit changed();
    });
}

void BankScreenModel::loadMore() {
    if (isLoading_ || !hasMore_) return;
    const std::uint64_t generation = generation_.newest();
    // The next offset is worked out from this start and the rows received: start 200 with a page
    // of 150 gives 350.
    const std::int64_t start = offset_;
    isLoading_ = true;
    loadError_.reset();
    emit changed();
    readPage(pageLimit, start, false, [this, generation, start](PageOutcome outcome) {
        if (!generation_.isNewest(generation)) return;
        if (outcome.page) {
            offset_ = start + static_cast<std::int64_t>(outcome.page->items.size());
            for (auto& item : outcome.page->items) transactions_.push_back(std::move(item));
            hasMore_ = outcome.page->hasMore;
        } else {
            // offset_ and hasMore_ are unchanged, so the next call asks for the same page again.
            loadError_ = loadMoreFailedText;
        }
        isLoading_ = false;
        finishLoad();
    });
}

void BankScreenModel::refresh() {
    if (isRefreshing_) return;
    isRefreshing_ = true;
    emit changed();
    // The pass may end after the model has gone, so the callback holds a QPointer and checks it
    // before it touches anything.
    const auto finished = [self = QPointer<BankScreenModel>(this)] {
        if (!self) return;
        self->isRefreshing_ = false;
        emit self->changed();
        self->reload();
    };
    // Without a refreshPass the callback runs at once and this is a plain reload. isRefreshing_
    // must therefore be set before this point, not after it.
    if (environment_.refreshPass) environment_.refreshPass(finished);
    else finished();
}

void BankScreenModel::handleSyncStatusChange(const SyncDisplayStatus& previous, const SyncDisplayStatus& current) {
    // Only the step out of syncing counts, whatever the pass ended in. A change from syncing to
    // syncing, with other details, reloads nothing.
    if (previous.kind() == SyncDisplayStatus::Case::syncing && current.kind() != SyncDisplayStatus::Case::syncing)
        reload();
}

// Used both for the status bar and for the notice after the screen was left, so a failure reads
// the same in either place.
QString BankScreenModel::syncErrorText(const std::exception_ptr& error) {
    return actionErrorMessage(error, ActionErrorTexts{QStringLiteral("Synchronisatie mislukt. Controleer je verbinding."),
                                                      QStringLiteral("Te veel synchronisaties. Probeer het over een "
                                                                     "minuut opnieuw."),
                                                      std::nullopt});
}

void BankScreenModel::syncBank() {
    if (isSyncing_) return;
    isSyncing_ = true;
    syncResult_.reset();
    syncError_.reset();
    emit changed();
    auto client = environment_.client();
    struct Outcome {
        std::optional<BankSyncResult> result;
        std::exception_ptr error;
    };
    BackgroundWork* session = environment_.work;
    // A copy for the orphaned handler, which runs when the model no longer exists and so cannot
    // use its members.
    const BankEnvironment environment = environment_;
    // The job goes to the environment's group when there is one, so that leaving the screen, which
    // cancels the jobs of work_, does not break off a sync. work_ is the fallback.
    runOnWorker(
        session ? *session : work_, this,
        [client](SessionWork session, std::stop_token stop) {
            Outcome outcome;
            try {
                // Thrown inside the try, so a missing client takes the same path to an error text
                // as a failed request.
                if (!client) throw SyncAPIClient::APIError::unauthorized();
                outcome.result = client->bank().syncBankNow(session, stop);
            } catch (...) {
                outcome.error = std::current_exception();
            }
            return outcome;
        },
        [this](Outcome outcome) {
            if (outcome.result) {
                // The new transactions still have to reach the local database, which is what the
                // list reads. The end of the pass then triggers the reload.
                environment_.requestSync();
                const std::int64_t imported = outcome.result->imported;
                // 0 gives "Alles up-to-date.", 1 the singular, and 12 gives "12 nieuwe transacties
                // geïmporteerd."
                syncResult_ = imported == 0 ? QStringLiteral("Alles up-to-date.")
                                            : QString::number(imported) +
                                                  (imported == 1 ? QStringLiteral(" nieuwe transactie")
                                                                 : QStringLiteral(" nieuwe transacties")) +
                                                  QStringLiteral(" geïmporteerd.");
            } else {
                syncError_ = syncErrorText(outcome.error);
            }
            isSyncing_ = false;
            emit changed();
        },
        [environment](Outcome outcome) {
            // After the screen was left a success is only synced, without a message; a failure is
            // reported when the environment has somewhere to report it.
            if (outcome.result) environment.requestSync();
            else if (environment.reportNotice) environment.reportNotice(syncErrorText(outcome.error));
        });
}

void BankScreenModel::dismissStatus() {
    syncResult_.reset();
    syncError_.reset();
    emit changed();
}

bool BankScreenModel::isSupportedStatement(const QString& path) {
    // Judges by the file name alone, not by the content. A name without an extension is refused.
    const auto extension = StatementFile::lowerExtension(fileNameOf(path).toStdString());
    if (!extension) return false;
    static const std::vector<std::string> supported{"sta", "mt940", "csv", "pdf", "txt"};
    return std::find(supported.begin(), supported.end(), *extension) != supported.end();
}

void BankScreenModel::handleImportResult(const QStringList& paths, bool pickerFailed) {
    if (pickerFailed) {
        syncError_ = pickerFailedText;
        emit changed();
        return;
    }
    // A cancelled picker leaves the status bar as it was.
    if (paths.isEmpty()) return;
    QStringList kept;
    for (const QString& path : paths)
        if (isSupportedStatement(path)) kept << path;
    // The message appears only when nothing usable is left: of "a.pdf" and "b.docx" the first is
    // imported and the second is left out.
    if (kept.isEmpty()) {
        syncError_ = unsupportedText;
        emit changed();
        return;
    }
    importStatements(kept);
}

void BankScreenModel::importStatements(const QStringList& paths) {
    if (isImporting_) return;
    isImporting_ = true;
    syncResult_.reset();
    syncError_.reset();
    emit changed();
    auto client = environment_.client();
    BackgroundWork* session = environment_.work;
    const BankEnvironment environment = environment_;
    runOnWorker(
        session ? *session : work_, this,
        [client, paths](SessionWork session, std::stop_token stop) {
            ImportOutcome outcome;
            for (const QString& path : paths) {
                // Checked between files; an upload that is already running gets the same token.
                if (stop.stop_requested()) break;
                const QString name = fileNameOf(path);
                const QString cannotImport = QStringLiteral("Kan ") + name + QStringLiteral(" niet importeren.");
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly)) {
                    const QFileInfo info(path);
                    outcome.errors << (info.exists() && !info.isReadable()
                                           ? QStringLiteral("Geen toegang tot ") + name + QStringLiteral(".")
                                           : cannotImport);
                    continue;
                }
                // Checked before reading, so that a huge file is not loaded into memory. The limit
                // is 26,214,400 bytes, and a file of exactly that size passes.
                if (file.size() > maxStatementBytes) {
                    outcome.errors << cannotImport;
                    continue;
                }
                // Read at most one byte past the limit, in case the file grew.
                const QByteArray bytes = file.read(maxStatementBytes + 1);
                // A file that grew after the size check yields 26,214,401 bytes here and is
                // refused, where a read of just the limit would have sent a cut-off statement.
                if (file.error() != QFileDevice::NoError || bytes.size() > maxStatementBytes) {
                    outcome.errors << cannotImport;
                    continue;
                }
                const std::string fileName = name.toStdString();
                try {
                    if (!client) throw SyncAPIClient::APIError::unauthorized();
                    const BankImportResult result = client->bank().importBankStatement(
                        session, bytes.toStdString(), fileName, std::string(StatementFile::contentType(fileName)), stop);
                    outcome.imported += result.imported;
                } catch (const SyncAPIClient::APIError& error) {
                    // The remaining files would run into the same limit, so the loop ends here.
                    // What earlier files imported stays counted.
                    if (error.errorCase() == SyncAPIClient::APIError::Case::rateLimited) {
                        outcome.errors << rateLimitedImportText;
                        break;
                    }
                    // A conflict carries a message of its own that is shown as it is; other errors
                    // get the general text with the file name.
                    outcome.errors << (error.errorCase() == SyncAPIClient::APIError::Case::conflict
                                           ? QString::fromStdString(error.message())
                                           : cannotImport);
                } catch (...) {
                    outcome.errors << cannotImport;
                }
            }
            return outcome;
        },
        [this](ImportOutcome outcome) {
            isImporting_ = false;
            const QString imported = transactionCountText(outcome.imported) + QStringLiteral(" geïmporteerd.");
            if (!outcome.errors.isEmpty()) {
                // What did import is reported first, and synced, so it shows.
                QStringList parts;
                if (outcome.imported > 0) parts << imported;
                parts << outcome.errors;
                // One failed file is enough to show the outcome as an error, with the successes in
                // front: "12 transacties geïmporteerd. Kan b.csv niet importeren."
                syncError_ = parts.join(QLatin1Char(' '));
            } else if (outcome.imported == 0) {
                syncResult_ = QStringLiteral("Geen nieuwe transacties (alles al bekend).");
            } else {
                syncResult_ = imported;
            }
            if (outcome.imported > 0) environment_.requestSync();
            emit changed();
        },
        [environment](ImportOutcome outcome) {
            if (outcome.imported > 0) environment.requestSync();
            QStringList parts;
            // Unlike the bank sync, an import that ends after the screen was left is reported on
            // success too, with its count even when that is 0.
            parts << transactionCountText(outcome.imported) + QStringLiteral(" geïmporteerd.");
            parts << outcome.errors;
            if (environment.reportNotice) environment.reportNotice(parts.join(QLatin1Char(' ')));
        });
}

}  // namespace brevanto
