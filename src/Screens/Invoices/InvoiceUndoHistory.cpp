/*
 * Keeps edits of an invoice on two stacks and moves steps between them. recordSnapshot pushes a
 * step whose two sides start equal; follow then runs on the model's state changes and lets
 * takeOwnChanges grow the newest step's `after` from the difference with lastSeen_. undo and redo
 * pop a step for restoreStep, which writes it on the work group and returns to the main thread to
 * settle the stacks. While restoring_ is set, new snapshots, undo, redo and that growing are shut
 * out. A snapshot has to come before its edit is written, or the edit ends up in `before`.
 */
#include "Screens/Invoices/InvoiceUndoHistory.hpp"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QWidget>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <set>

#include "App/BackgroundCall.hpp"
#include "Domain/LineMode.hpp"
#include "Domain/RawValue.hpp"
#include "Domain/SyncVocabulary.hpp"
#include "Domain/VatTreatment.hpp"
#include "Persistence/RepositorySupport.hpp"
#include "Screens/Invoices/InvoiceEditorModel.hpp"

namespace brevanto {

namespace {

// The states of a row that still holds something of this device; in these the row counts as
// written here even when its local moment did not move.
bool isLocalState(const std::string& state) {
    return state == raw(SyncState::pendingUpload) || state == raw(SyncState::localOnly) ||
           state == raw(SyncState::tombstoned);
}

// A row this device wrote between two deliveries: a pull leaves the local
// moment as it was and the row "synced".
template <typename R>
bool writtenHere(const R& previous, const R& next) {
    // Either sign is enough. With the moment going from 10:00 to 10:05 the row counts even if it
    // is already synced again by the time it is delivered; with 10:00 on both sides and a synced
    // state the change came from a pull.
    return next.localModifiedAt != previous.localModifiedAt || isLocalState(next.syncState);
}

// The pointer goes into the vector itself, so it holds only until a line is added to or erased
// from it.
InvoiceLineRecord* lineWithId(std::vector<InvoiceLineRecord>& lines, const std::string& id) {
    const auto it = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.id == id; });
    return it == lines.end() ? nullptr : &*it;
}

const InvoiceLineRecord* lineWithId(const std::vector<InvoiceLineRecord>& lines, const std::string& id) {
    const auto it = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.id == id; });
    return it == lines.end() ? nullptr : &*it;
}

}  // namespace

InvoiceUndoHistory::InvoiceUndoHistory(InvoicesEnvironment environment, const InvoiceEditorModel& model,
                                       QObject* parent)
    : QObject(parent), environment_(std::move(environment)), model_(model) {
    // The model may have its invoice before this object listens; without this start value the
    // first delivery would have nothing to be compared with.
    if (const InvoiceDetail* detail = loaded()) lastSeen_ = *detail;
    connect(&model_, &InvoiceEditorModel::stateChanged, this, &InvoiceUndoHistory::follow);
}

InvoiceUndoHistory::~InvoiceUndoHistory() = default;  // a running restore finishes on its own

InvoiceUndoHistory::Actions InvoiceUndoHistory::installActions(QWidget* host) {
    Actions actions;
    actions.undo = new QAction(QStringLiteral("Ongedaan maken"), host);
    actions.undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    actions.redo = new QAction(QStringLiteral("Opnieuw"), host);
    actions.redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    for (QAction* action : {actions.undo, actions.redo}) {
        // The keys work only while the focus is in `host` or below it, so two editors in one
        // window do not compete for the same shortcut.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        host->addAction(action);
    }
    connect(actions.undo, &QAction::triggered, this, &InvoiceUndoHistory::undo);
    connect(actions.redo, &QAction::triggered, this, &InvoiceUndoHistory::redo);
    const auto follow = [this, undo = QPointer<QAction>(actions.undo), redo = QPointer<QAction>(actions.redo)] {
        if (undo) undo->setEnabled(canUndo());
        if (redo) redo->setEnabled(canRedo());
    };
    // `changed` tells only of later changes, so the first enabled state is set by hand.
    follow();
    // With `host` as context the connection ends with it, and the guarded pointers cover an action
    // deleted earlier.
    connect(this, &InvoiceUndoHistory::changed, host, follow);
    return actions;
}

const InvoiceDetail* InvoiceUndoHistory::loaded() const { return model_.state().record(); }

// Merges three versions: what differs between `previous` and `next` is copied into `after`, and
// only for rows written here. If the user changes one field of a line, `after` gets that one field
// and keeps its own value for the others, even where they differ from `next`.
void InvoiceUndoHistory::takeOwnChanges(InvoiceDetail& after, const InvoiceDetail& previous,
                                        const InvoiceDetail& next) {
    if (writtenHere(previous.invoice, next.invoice)) {
        const auto fields =
            differingFields(previous.invoice, next.invoice, InvoiceRepository::stepHeaderFields());
        after.invoice = applyChangedFields(after.invoice, next.invoice, fields);
    }
    for (const auto& line : next.lines) {
        // A line in both deliveries passes on its changed fields, unless `after` no longer has it.
        // A line new in `next` is added only when it bears a local mark, so a line that a pull
        // brought stays out of the step.
        const InvoiceLineRecord* before = lineWithId(previous.lines, line.id);
        InvoiceLineRecord* own = lineWithId(after.lines, line.id);
        if (before) {
            if (!own || !writtenHere(*before, line)) continue;
            *own = applyChangedFields(*own, line, differingFields(*before, line, InvoiceRepository::stepLineFields()));
        } else if (!own && (line.localModifiedAt || isLocalState(line.syncState))) {
            after.lines.push_back(line);
        }
    }
    // A line that went: whose it was, the write back tells (a line deleted
    // elsewhere is not brought back).
    for (const auto& line : previous.lines) {
        if (lineWithId(next.lines, line.id)) continue;
        std::erase_if(after.lines, [&](const auto& l) { return l.id == line.id; });
    }
}

// Runs on the model's state changes. lastSeen_ moves along even while restoring or with an empty
// stack; otherwise a later comparison would count old changes again. For another invoice id
// nothing is merged.
void InvoiceUndoHistory::follow() {
    const InvoiceDetail* detail = loaded();
    if (!detail) return;
    // Own writes belong to the latest edit; a restore's own writes to no edit.
    if (lastSeen_ && !restoring_ && !undoStack_.empty() && detail->invoice.id == lastSeen_->invoice.id)
        takeOwnChanges(undoStack_.back().after, *lastSeen_, *detail);
    lastSeen_ = *detail;
}

// Both sides of the new step start as the same invoice, and `after` grows as deliveries come in.
// lastSeen_ is set to this version too, so the next delivery is compared with exactly what the
// snapshot holds, also when `shown` stood in.
void InvoiceUndoHistory::recordSnapshot(const std::optional<InvoiceDetail>& shown) {
    if (restoring_) return;
    const InvoiceDetail* detail = loaded();
    if (!detail && shown) detail = &*shown;
    if (!detail) return;
    undoStack_.push_back(Step{*detail, *detail});
    lastSeen_ = *detail;
    // Drops the oldest steps first: with 51 on the stack and a limit of 50, the range is one step
    // long and the first one goes.
    if (undoStack_.size() > kLimit)
        undoStack_.erase(undoStack_.begin(), undoStack_.begin() + static_cast<std::ptrdiff_t>(undoStack_.size() - kLimit));
    // A new edit starts from the present invoice, so steps undone earlier no longer follow on from
    // it.
    redoStack_.clear();
    emit changed();
}

void InvoiceUndoHistory::undo() {
    if (restoring_ || undoStack_.empty()) return;
    // The step leaves the stack before the write starts; restoreStep decides where it ends up.
    Step step = std::move(undoStack_.back());
    undoStack_.pop_back();
    restoreStep(std::move(step), Direction::undo);
}

void InvoiceUndoHistory::redo() {
    if (restoring_ || redoStack_.empty()) return;
    Step step = std::move(redoStack_.back());
    redoStack_.pop_back();
    restoreStep(std::move(step), Direction::redo);
}

// A line that a restore adds again can get a new id. Both stacks and both sides of each step must
// follow, or later steps would look for the line under an id that is gone.
void InvoiceUndoHistory::renameLines(const std::map<std::string, std::string>& renamed) {
    if (renamed.empty()) return;
    const auto rename = [&](InvoiceDetail& detail) {
        for (auto& line : detail.lines) {
            const auto found = renamed.find(line.id);
            if (found != renamed.end()) line.id = found->second;
        }
    };
    for (auto* stack : {&undoStack_, &redoStack_}) {
        for (Step& step : *stack) {
            rename(step.before);
            rename(step.after);
        }
    }
}

void InvoiceUndoHistory::restoreStep(Step step, Direction direction) {
    if (restoreJob_) restoreJob_->cancel();
    auto repository = environment_.invoices && environment_.work ? environment_.invoices() : std::nullopt;
    const std::uint64_t sequence = restoreSequence_.next();
    restoring_ = true;
    emit changed();
    // The job carries this pointer along but looks at it only back on the main thread; the write
    // itself works on copies and needs no member of the history.
    QPointer<InvoiceUndoHistory> guard(this);
    auto syncNow = environment_.syncNow;
    if (!environment_.work) {
        // Queued, so the failure arrives after undo or redo has returned, as it does with a real
        // job.
        QMetaObject::invokeMethod(
            this,
            [this, sequence] {
                emit restoreFailed(restoreFailedText);
                if (restoreSequence_.isNewest(sequence)) {
                    restoring_ = false;
                    emit changed();
                }
            },
            Qt::QueuedConnection);
        return;
    }
    // What the user wrote since the last delivery reached the editor belongs
    // to the step being taken back.
    std::optional<InvoiceDetail> seen = direction == Direction::undo ? lastSeen_ : std::nullopt;
    restoreJob_ = environment_.work->start([guard, repository, step = std::move(step), seen = std::move(seen),
                                            direction, sequence, syncNow](std::stop_token stop) mutable {
        using Kind = InvoiceRepository::StepOutcome::Kind;
        std::optional<InvoiceRepository::StepOutcome> outcome;
        std::optional<InvoiceDetail> against;
        if (repository && !stop.stop_requested()) {
            try {
                const std::string id = step.before.invoice.id;
                const auto stored = [&] {
                    return repository->database().read(
                        [&](DatabaseConnection& db) { return InvoiceRepository::fetchInvoiceDetail(db, id); });
                };
                // For an undo, writes stored after the last delivery are first merged into
                // `after`. Otherwise applyStep would compare the stored invoice with a version
                // that lacks the user's own latest change.
                if (seen) {
                    if (const auto current = stored()) takeOwnChanges(step.after, *seen, *current);
                }
                outcome = direction == Direction::undo ? repository->applyStep(step.after, step.before)
                                                       : repository->applyStep(step.before, step.after);
                // The version the step was refused against, or one that came
                // after it in the moment since: never an older one.
                if (outcome->kind == Kind::changedElsewhere) against = stored();
            } catch (...) {
                // No outcome means not written; the main thread reads it that way and keeps the
                // step for another try.
                outcome.reset();
            }
        }
        // A stop that comes once there is an outcome does not count as cancelled: the result is
        // handled as usual.
        const bool cancelled = stop.stop_requested() && !outcome;
        // Back on the main thread: the stacks, the sync, the text and the flag.
        postToReceiver(QPointer<QObject>(QCoreApplication::instance()),
            [guard, step = std::move(step), outcome = std::move(outcome), against = std::move(against), cancelled,
             direction, sequence, syncNow]() mutable {
                const bool applied = outcome && outcome->kind == Kind::applied;
                // Comes before the guard check, and the application is the receiver, so a restore
                // is synced even when the editor has closed.
                if (applied && syncNow) syncNow();
                if (!guard) return;
                auto& self = *guard;
                // For an undo the step goes from the undo stack to the redo stack, for a redo the
                // other way.
                auto& done = direction == Direction::undo ? self.redoStack_ : self.undoStack_;
                auto& from = direction == Direction::undo ? self.undoStack_ : self.redoStack_;
                if (applied) {
                    // The step is filed before the renaming, so its own lines get the new ids as
                    // well.
                    done.push_back(std::move(step));
                    self.renameLines(outcome->readdedLines);
                    // The restored invoice becomes the base of comparison. The delivery that
                    // follows may come after restoring_ is cleared, and would otherwise be
                    // credited to the newest step left on the undo stack.
                    if (outcome->after) self.lastSeen_ = std::move(outcome->after);
                } else if (outcome && outcome->kind == Kind::changedElsewhere) {
                    // The step cannot be taken without overwriting someone
                    // else's change: it leaves the history, and the invoice
                    // stays as it is.
                    self.refusedAgainst_ = std::move(against);
                    emit self.restoreFailed(direction == Direction::undo ? undoChangedElsewhereText
                                                                         : redoChangedElsewhereText);
                } else if (!cancelled) {
                    // Not written (the draft is gone, or a write failed): the
                    // step waits where it was for another try.
                    if (!outcome) from.push_back(std::move(step));
                    emit self.restoreFailed(restoreFailedText);
                }
                // Only the latest restore may lower the flag.
                if (self.restoreSequence_.isNewest(sequence)) {
                    self.restoring_ = false;
                    emit self.changed();
                }
            });
    });
}

}  // namespace brevanto
