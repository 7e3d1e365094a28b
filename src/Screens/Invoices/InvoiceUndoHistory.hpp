#pragma once
// Undo and redo of the editor's edits by snapshots of the whole invoice: a
// snapshot is taken before every edit (at most 50 are kept), and undo or redo
// writes the chosen snapshot back through the invoice repository, header
// field by field and line by line. The restore runs in the session's work
// group and goes on after the editor closes; a newer restore cancels the one still running.
// The restored invoice reaches the editor through its live query.
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

#include "App/BackgroundWork.hpp"
#include "Persistence/InvoiceRepository.hpp"

namespace brevanto {

class InvoiceEditorModel;
}  // namespace brevanto
class QAction;
class QWidget;
namespace brevanto {

class InvoiceUndoHistory : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kLimit = 50;
    static inline const QString restoreFailedText = QStringLiteral(
        "Ongedaan maken is niet volledig gelukt \u2014 niet alle wijzigingen zijn hersteld. Probeer het opnieuw.");
    // The header fields a restore writes back, in this order.
    static const std::vector<std::string>& headerFields();
    static const std::vector<std::string>& lineFields();

    struct Sources {
        std::function<std::optional<InvoiceRepository>()> invoices;
        std::function<void()> syncNow;
        // The group the editor's writes run in. They go on after the editor
        // closes, so it is the session's: a sign-out or an organisation switch
        // cancels them and waits for them before the database goes. Without a
        // group nothing is written (a restore then reports its failure).
        BackgroundWork* work = nullptr;
    };

    InvoiceUndoHistory(Sources sources, const InvoiceEditorModel& model, QObject* parent = nullptr);
    ~InvoiceUndoHistory() override;

    // Before an edit: the invoice as it is now (nothing while restoring or not loaded).
    void recordSnapshot();
    void undo();
    void redo();
    bool canUndo() const { return !undoStack_.empty() && !restoring_; }
    bool canRedo() const { return !redoStack_.empty() && !restoring_; }
    bool isRestoring() const { return restoring_; }
    std::size_t undoCount() const { return undoStack_.size(); }
    std::size_t redoCount() const { return redoStack_.size(); }
    const std::vector<InvoiceDetail>& undoStack() const { return undoStack_; }

    // Ctrl+Z and Ctrl+Shift+Z on `host` and its children (a focused text field
    // keeps its own text undo); enabled as canUndo and canRedo say.
    struct Actions {
        QAction* undo = nullptr;
        QAction* redo = nullptr;
    };
    Actions installActions(QWidget* host);

    // The writes of one restore, on the calling (worker) thread; false when a
    // step failed (the others still ran). Stops at a cancellation check.
    static bool restore(InvoiceRepository& invoices, const InvoiceDetail& snapshot,
                        const std::vector<InvoiceLineRecord>& currentLines, const std::stop_token& stop);

signals:
    void changed();
    // A restore could not write everything back (restoreFailedText).
    void restoreFailed(const QString& text);

private:
    const InvoiceDetail* loaded() const;
    void restoreSnapshot(InvoiceDetail snapshot);

    Sources sources_;
    const InvoiceEditorModel& model_;
    std::vector<InvoiceDetail> undoStack_;
    std::vector<InvoiceDetail> redoStack_;
    bool restoring_ = false;
    std::uint64_t restoreSequence_ = 0;
    BackgroundWork::JobHandle restoreJob_;
};

}  // namespace brevanto
