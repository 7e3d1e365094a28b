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
#include "Domain/VatTreatment.hpp"
#include "Screens/Invoices/InvoiceEditorModel.hpp"

namespace brevanto {

const std::vector<std::string>& InvoiceUndoHistory::headerFields() {
    static const std::vector<std::string> fields{"customerId",     "issueDate",         "dueDate",
                                                 "referenceNumber", "projectDescription", "vatTreatment",
                                                 "freeText",       "invoiceEmail",      "idealEnabled",
                                                 "portalLinkEnabled", "internalNote",   "paymentTermsOverride"};
    return fields;
}

const std::vector<std::string>& InvoiceUndoHistory::lineFields() {
    static const std::vector<std::string> fields{"description",   "lineMode",      "quantityHundredths",
                                                 "unitPriceCents", "amountCents",  "vatTreatmentOverride",
                                                 "sortOrder"};
    return fields;
}

InvoiceUndoHistory::InvoiceUndoHistory(Sources sources, const InvoiceEditorModel& model, QObject* parent)
    : QObject(parent), sources_(std::move(sources)), model_(model) {}

InvoiceUndoHistory::~InvoiceUndoHistory() = default;  // a running restore finishes on its own

InvoiceUndoHistory::Actions InvoiceUndoHistory::installActions(QWidget* host) {
    Actions actions;
    actions.undo = new QAction(QStringLiteral("Ongedaan maken"), host);
    actions.undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    actions.redo = new QAction(QStringLiteral("Opnieuw"), host);
    actions.redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    for (QAction* action : {actions.undo, actions.redo}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        host->addAction(action);
    }
    connect(actions.undo, &QAction::triggered, this, &InvoiceUndoHistory::undo);
    connect(actions.redo, &QAction::triggered, this, &InvoiceUndoHistory::redo);
    const auto follow = [this, undo = QPointer<QAction>(actions.undo), redo = QPointer<QAction>(actions.redo)] {
        if (undo) undo->setEnabled(canUndo());
        if (redo) redo->setEnabled(canRedo());
    };
    follow();
    connect(this, &InvoiceUndoHistory::changed, host, follow);
    return actions;
}

const InvoiceDetail* InvoiceUndoHistory::loaded() const { return model_.state().record(); }

void InvoiceUndoHistory::recordSnapshot() {
    if (restoring_) return;
    const InvoiceDetail* detail = loaded();
    if (!detail) return;
    undoStack_.push_back(*detail);
    if (undoStack_.size() > kLimit)
        undoStack_.erase(undoStack_.begin(), undoStack_.begin() + static_cast<std::ptrdiff_t>(undoStack_.size() - kLimit));
    redoStack_.clear();
    emit changed();
}

void InvoiceUndoHistory::undo() {
    if (restoring_ || undoStack_.empty()) return;
    InvoiceDetail snapshot = std::move(undoStack_.back());
    undoStack_.pop_back();
    if (const InvoiceDetail* detail = loaded()) redoStack_.push_back(*detail);
    restoreSnapshot(std::move(snapshot));
}

void InvoiceUndoHistory::redo() {
    if (restoring_ || redoStack_.empty()) return;
    InvoiceDetail snapshot = std::move(redoStack_.back());
    redoStack_.pop_back();
    if (const InvoiceDetail* detail = loaded()) undoStack_.push_back(*detail);
    restoreSnapshot(std::move(snapshot));
}

void InvoiceUndoHistory::restoreSnapshot(InvoiceDetail snapshot) {
    if (restoreJob_) restoreJob_->cancel();
    auto repository = sources_.invoices && sources_.work ? sources_.invoices() : std::nullopt;
    const std::vector<InvoiceLineRecord> current = loaded() ? loaded()->lines : std::vector<InvoiceLineRecord>{};
    const std::uint64_t sequence = ++restoreSequence_;
    restoring_ = true;
    emit changed();
    QPointer<InvoiceUndoHistory> guard(this);
    auto syncNow = sources_.syncNow;
    if (!sources_.work) {
        QMetaObject::invokeMethod(
            this,
            [this, sequence] {
                emit restoreFailed(restoreFailedText);
                if (sequence == restoreSequence_) {
                    restoring_ = false;
                    emit changed();
                }
            },
            Qt::QueuedConnection);
        return;
    }
    restoreJob_ = sources_.work->start([guard, repository, snapshot = std::move(snapshot), current, sequence,
                                        syncNow](std::stop_token stop) mutable {
        bool complete = false;
        if (repository) complete = restore(*repository, snapshot, current, stop);
        const bool cancelled = stop.stop_requested();
        // Back on the main thread: the sync, the failure text and the flag.
        postToReceiver(QPointer<QObject>(QCoreApplication::instance()),
            [guard, complete, cancelled, sequence, syncNow, hadRepository = repository.has_value()] {
                if (!cancelled && syncNow) syncNow();
                if (!guard) return;
                if (!cancelled && (!complete || !hadRepository)) emit guard->restoreFailed(restoreFailedText);
                if (sequence == guard->restoreSequence_) {
                    guard->restoring_ = false;
                    emit guard->changed();
                }
            });
    });
}

bool InvoiceUndoHistory::restore(InvoiceRepository& invoices, const InvoiceDetail& snapshot,
                                 const std::vector<InvoiceLineRecord>& currentLines, const std::stop_token& stop) {
    bool complete = true;
    const DraftInvoiceRecord& draft = snapshot.invoice;
    const VatTreatment treatment = fromRaw<VatTreatment>(draft.vatTreatment).value_or(VatTreatment::nl21);
    if (stop.stop_requested()) return complete;

    // The header: the twelve fields of the snapshot over the stored row.
    std::optional<DraftInvoiceRecord> stored;
    bool readFailed = false;
    try {
        stored = invoices.fetchInvoice(draft.id);
    } catch (...) {
        readFailed = true;
    }
    // A draft deleted elsewhere (or gone) takes no more changes: neither its
    // header nor its lines are written back.
    if (!stored && !readFailed) return false;
    if (!stored) {
        complete = false;
    } else {
        if (stop.stop_requested()) return complete;
        DraftInvoiceRecord record = *stored;
        record.customerId = draft.customerId;
        record.issueDate = draft.issueDate;
        record.dueDate = draft.dueDate;
        record.referenceNumber = draft.referenceNumber;
        record.projectDescription = draft.projectDescription;
        record.vatTreatment = draft.vatTreatment;
        record.freeText = draft.freeText;
        record.invoiceEmail = draft.invoiceEmail;
        record.idealEnabled = draft.idealEnabled;
        record.portalLinkEnabled = draft.portalLinkEnabled;
        record.internalNote = draft.internalNote;
        record.paymentTermsOverride = draft.paymentTermsOverride;
        try {
            invoices.updateDraftHeader(record, headerFields());
        } catch (...) {
            complete = false;
        }
    }

    if (stop.stop_requested()) return complete;
    std::set<std::string> snapshotIds;
    for (const auto& line : snapshot.lines) snapshotIds.insert(line.id);
    for (const auto& line : currentLines) {
        if (snapshotIds.count(line.id)) continue;
        if (stop.stop_requested()) return complete;
        try {
            invoices.deleteLine(line);
        } catch (...) {
            complete = false;
        }
    }
    if (stop.stop_requested()) return complete;
    std::set<std::string> currentIds;
    for (const auto& line : currentLines) currentIds.insert(line.id);
    for (const auto& line : snapshot.lines) {
        if (stop.stop_requested()) return complete;
        if (currentIds.count(line.id)) {
            try {
                invoices.updateLine(line, treatment, lineFields());
            } catch (...) {
                complete = false;
            }
            continue;
        }
        try {
            const LineMode mode = fromRaw<LineMode>(line.lineMode).value_or(LineMode::hoursRate);
            const std::optional<VatTreatment> override =
                line.vatTreatmentOverride ? fromRaw<VatTreatment>(*line.vatTreatmentOverride) : std::nullopt;
            (void)invoices.addLine(draft.id, treatment, line.description, mode, line.quantityHundredths,
                                   line.unitPriceCents, line.amountCents, override, line.sortOrder);
        } catch (...) {
            // A failed re-add goes unsaid.
        }
    }
    return complete;
}

}  // namespace brevanto
