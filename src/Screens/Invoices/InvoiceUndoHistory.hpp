#pragma once
// Undo and redo of the editor's edits, one step of the user at a time: a
// snapshot of the whole invoice is taken before every edit (at most 50 are
// kept), and the history follows the deliveries of the invoice to keep, for
// each step, what the user's own writes made of it. Undo writes back the
// fields and lines the step changed, and only those, in one transaction;
// what a pull brought meanwhile stays. A step whose fields were changed
// elsewhere since is refused, and nothing is written. The write runs in the
// session's work group and goes on after the editor closes; the invoice
// reaches the editor through its live query.
#include "Support/LatestOnly.hpp"
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <vector>

#include "App/BackgroundWork.hpp"
#include "Persistence/InvoiceRepository.hpp"
#include "Screens/Invoices/InvoicesEnvironment.hpp"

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
    // Taking a step back (or doing it again) would overwrite what was changed
    // elsewhere since: nothing is written.
    static inline const QString undoChangedElsewhereText =
        QStringLiteral("Ongedaan maken kan niet: deze factuur is intussen elders gewijzigd.");
    static inline const QString redoChangedElsewhereText =
        QStringLiteral("Opnieuw uitvoeren kan niet: deze factuur is intussen elders gewijzigd.");

    // One edit of the user: the invoice before it, and the invoice as the
    // user's own writes left it (what arrived from elsewhere meanwhile is not
    // in it). Undo moves the stored invoice from `after` to `before` where the
    // two differ, redo back.
    struct Step {
        InvoiceDetail before;
        InvoiceDetail after;
    };

    // Writes through the environment's invoices on its `work`, the session's
    // group: the writes go on after the editor closes, and a sign-out or an
    // organisation switch cancels them and waits for them before the database
    // goes. Without a group nothing is written (a restore then reports its failure).
    InvoiceUndoHistory(InvoicesEnvironment environment, const InvoiceEditorModel& model, QObject* parent = nullptr);
    ~InvoiceUndoHistory() override;

    // Before an edit: the invoice as it is now (nothing while restoring or not
    // loaded). An edit in the panel beside the page can come before the page's
    // own copy has arrived: `shown`, the invoice as that panel has it, stands in.
    void recordSnapshot(const std::optional<InvoiceDetail>& shown = std::nullopt);
    void undo();
    void redo();
    bool canUndo() const { return !undoStack_.empty() && !restoring_; }
    bool canRedo() const { return !redoStack_.empty() && !restoring_; }
    bool isRestoring() const { return restoring_; }
    std::size_t undoCount() const { return undoStack_.size(); }
    std::size_t redoCount() const { return redoStack_.size(); }
    const std::vector<Step>& undoStack() const { return undoStack_; }
    // The invoice as stored when the last step was refused for a change made
    // elsewhere (read once the refusal was decided): what the refusal's words
    // are said of. Set before restoreFailed announces the refusal.
    const std::optional<InvoiceDetail>& refusedAgainst() const { return refusedAgainst_; }

    // Ctrl+Z and Ctrl+Shift+Z on `host` and its children (a focused text field
    // keeps its own text undo); enabled as canUndo and canRedo say.
    struct Actions {
        QAction* undo = nullptr;
        QAction* redo = nullptr;
    };
    Actions installActions(QWidget* host);

    // Takes into `after` what this device wrote between two deliveries of the
    // invoice (`previous`, `next`): the fields of rows it wrote (a new local
    // moment or a local sync state), lines it added, lines that went. Fields a
    // pull changed (a synced row with the same local moment) stay out.
    static void takeOwnChanges(InvoiceDetail& after, const InvoiceDetail& previous, const InvoiceDetail& next);

signals:
    void changed();
    // A restore could not write everything back (restoreFailedText), or
    // wrote nothing because the invoice was changed elsewhere.
    void restoreFailed(const QString& text);

private:
    enum class Direction { undo, redo };
    const InvoiceDetail* loaded() const;
    void follow();
    void restoreStep(Step step, Direction direction);
    void renameLines(const std::map<std::string, std::string>& renamed);

    InvoicesEnvironment environment_;
    const InvoiceEditorModel& model_;
    std::vector<Step> undoStack_;
    std::vector<Step> redoStack_;
    // The invoice as last delivered, to tell the next delivery's changes apart.
    std::optional<InvoiceDetail> lastSeen_;
    std::optional<InvoiceDetail> refusedAgainst_;
    bool restoring_ = false;
    LatestOnly restoreSequence_;
    BackgroundWork::JobHandle restoreJob_;
};

}  // namespace brevanto
