#pragma once
// The canvas editor of one invoice: its laid-out pages on the preview canvas
// with selection and editing, the load state while there are no pages, the
// template's error text when there can be none, Escape to leave an edit or
// the selection, Ctrl+Z and Ctrl+Shift+Z, and the bottom status bar.
#include "Support/LatestOnly.hpp"
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/TypedFields.hpp"
#include "Domain/VatTreatment.hpp"
#include "Persistence/CustomerRepository.hpp"
#include "Persistence/OrgRepository.hpp"
#include "Screens/Common/KeptChangeView.hpp"
#include "Screens/Invoices/InvoiceCanvasPipeline.hpp"
#include "Screens/Invoices/InvoiceEditorModel.hpp"
#include "Screens/Invoices/InvoiceUndoHistory.hpp"
#include "UI/InlineStatusBar.hpp"

class QStackedWidget;

namespace brevanto {

class CanvasSelection;
class InlineTextEditOverlay;
class InvoicePreviewCanvas;

namespace ui {
class ConflictBanner;
class RecordLoadStateView;
class TokenLabel;
}  // namespace ui

class InvoiceCanvasScreen : public QWidget {
    Q_OBJECT
public:
    // The model stays the caller's; it must outlive the screen.
    // Uses the environment's org, customers, syncFonts, loadImages and clock, and
    // writes as the undo history does.
    InvoiceCanvasScreen(InvoiceEditorModel& model, InvoicesEnvironment environment, InvoiceEditorTimings timings = {},
                        TimerFactory timers = qtTimerFactory(), InvoiceCanvasPipeline::Layout layout = {},
                        QWidget* parent = nullptr);
    ~InvoiceCanvasScreen() override;

    InvoiceCanvasPipeline& pipeline() { return *pipeline_; }
    InvoiceUndoHistory& history() { return *history_; }
    CanvasSelection& selection() { return *selection_; }
    InvoicePreviewCanvas* canvas() const { return canvas_; }
    ui::RecordLoadStateView* loadStateView() const { return loadState_; }
    QWidget* errorView() const { return errorView_; }
    ui::TokenLabel* errorMessage() const { return errorMessage_; }
    ui::InlineStatusBar* statusBar() const { return statusBar_; }
    QWidget* shownContent() const;
    void setStatus(ui::InlineStatusBar::State state);
    // Escape: ends the edit, or else clears the selection.
    void handleExitCommand();

    static inline const QString textFailedText = QStringLiteral(
        "De tekstwijziging is niet opgeslagen. Probeer het opnieuw, of gebruik Ongedaan maken.");
    static inline const QString issueDateFailedText = QStringLiteral(
        "De nieuwe factuurdatum is niet opgeslagen. Probeer het opnieuw, of gebruik Ongedaan maken.");
    static inline const QString dueDateFailedText = QStringLiteral(
        "De nieuwe vervaldatum is niet opgeslagen. Probeer het opnieuw, of gebruik Ongedaan maken.");
    static inline const QString referenceFailedText = QStringLiteral(
        "De referentie is niet opgeslagen. Probeer het opnieuw, of gebruik Ongedaan maken.");
    static inline const QString customerFailedText = QStringLiteral(
        "De klantwissel is niet opgeslagen. Probeer het opnieuw, of gebruik Ongedaan maken.");
    static inline const QString lineFailedText = QStringLiteral(
        "De regelwijziging is niet opgeslagen. Probeer het opnieuw, of gebruik Ongedaan maken.");
    static inline const QString removeLineFailedText = QStringLiteral(
        "De regel is niet verwijderd. Probeer het opnieuw, of gebruik Ongedaan maken.");

    // The editor over a block, while the invoice is loaded: the document
    // details, the customer, the line table, and the in-place text editor of
    // the intro, the notes and the bound text blocks; null for the others.
    // The overlays made here are refilled when the invoice or the layout changes.
    QWidget* editOverlay(const LaidOutBlock& block, QWidget* parent);
    // Whether a placed line table is its table's last fragment (the one with the add row).
    bool isLastLineItemsFragment(const LaidOutBlock& block) const;
    // The overlays open now (line tables stay open on drafts).
    std::vector<QWidget*> openOverlays() const;
    // The draft field a text block stands for, from the template in use.
    std::optional<std::string> textFieldKey(const LaidOutBlock& block) const;
    // Stores an edited text ("projectDescription" or "freeText"; "" stores
    // nothing) and closes the editor. A text equal to the stored one writes
    // nothing, records no snapshot and asks for no sync.
    // `started` is the invoice as the editor showed it when the user began
    // (without one, as shown now): a field changed elsewhere since is not
    // written over but shown as a conflict (fieldConflictBanner).
    void commitText(const std::string& key, const QString& text,
                    const std::optional<DraftInvoiceRecord>& started = std::nullopt);
    // The issue day, with the due day recomputed from the term (the draft's
    // override, else the organisation's, else 30) in Amsterdam calendar days.
    void commitIssueDate(TimePoint date, const std::optional<DraftInvoiceRecord>& started = std::nullopt);
    void commitDueDate(TimePoint date, const std::optional<DraftInvoiceRecord>& started = std::nullopt);
    // Debounced: only the last value of a burst is written, with one snapshot.
    // A value still waiting when the canvas closes is written then.
    void scheduleReferenceCommit(std::optional<QString> text,
                                 const std::optional<DraftInvoiceRecord>& started = std::nullopt);
    bool hasPendingReference() const;
    // The customer, then its hourly rate: filled into the unpriced hours
    // lines when no hours line has a price, otherwise asked for.
    void commitCustomer(const CustomerRecord& customer, const std::optional<DraftInvoiceRecord>& started = std::nullopt);
    void commitLine(const InvoiceLineRecord& line, const std::optional<InvoiceLineRecord>& started = std::nullopt);

    // The notice of a draft in conflict: a field the user changed while it
    // changed elsewhere (the user's value kept with the draft, also after the
    // page has gone), or a change of the draft or a line the server refused.
    // "Lokale versie behouden" applies the kept values, "Serverversie laden"
    // lets them go. Hidden while there is none.
    ui::ConflictBanner* fieldConflictBanner() const { return fieldConflict_; }
    void settleFieldConflict(bool keepLocal);

    // An empty hours line at the end, at the customer's (else the organisation's) rate.
    void appendLine();
    void removeLine(const InvoiceLineRecord& line);
    // The invoice's VAT treatment for line writes (nl21 when not loaded or unknown).
    VatTreatment invoiceVatTreatment() const;
    // The rate a new hours line starts from.
    std::optional<std::int64_t> lineDefaultHourlyRate() const;

    // A picked customer's own hourly rate, offered to the hours lines.
    struct PendingRate {
        QString companyName;
        std::int64_t rateCents = 0;
        bool operator==(const PendingRate&) const = default;
    };
    enum class RateOffer { none, applied, asked };
    static inline const QString rateFailedText = QStringLiteral(
        "Het uurtarief is niet op alle regels opgeslagen. Probeer het opnieuw, of gebruik Ongedaan maken.");
    // After a customer was picked: nothing without a rate of at least 1 cent;
    // the rate on the unpriced hours lines when no hours line has a price;
    // otherwise the "Tarief overnemen?" question.
    RateOffer offerHourlyRate(const CustomerRecord& customer);
    const std::optional<PendingRate>& pendingRate() const { return pendingRate_; }
    QMessageBox* rateAlert() const { return rateAlert_; }
    static QString rateAlertMessage(const PendingRate& pending);
    void dismissHourlyRate();
    void confirmHourlyRate(std::int64_t rateCents);
    // The rate on the hours lines (all of them with `overwrite`, else those
    // without a price), one write each, on the calling (worker) thread; false
    // when a write failed (the others still ran).
    static bool applyHourlyRate(InvoiceRepository& invoices, const InvoiceDetail& detail, std::int64_t rateCents,
                                bool overwrite);

    // Hands an open text editor's text back and writes a reference still
    // waiting for its pause: as the window starts to close or the program
    // starts to quit, while everything is still whole.
    void commitOpenEditors();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void loadImages();
    void commitReferenceNow();
    void refillOverlays();
    void refillOverlay(QWidget* overlay, const LaidOutBlock* block);
    void presentRateAlert(PendingRate pending);
    // One write of this editor in the session's group (it finishes after the
    // canvas closes), then a sync in every case. `write` returns the text to
    // show when it could do only part; a thrown error shows `failure` (when
    // given). Nothing is written for a draft that is gone or deleted.
    void startWrite(std::string invoiceId, std::optional<QString> failure,
                    std::function<std::optional<QString>(InvoiceRepository&)> write);
    // An editor's write through the repository's field rule; a field changed
    // elsewhere shows the conflict.
    struct EditResult {
        std::optional<QString> shown;
        bool changedElsewhere = false;
        bool written = false;
    };
    // `landed` runs on this thread once the values are stored, while the canvas is open.
    void startEdit(std::string invoiceId, std::optional<QString> failure,
                   std::function<EditResult(InvoiceRepository&)> write, std::function<void()> landed = {});
    void startFieldEdit(std::string invoiceId, const QString& failure,
                        std::function<FieldEditOutcome(InvoiceRepository&)> write, std::function<void()> landed = {});
    void startHeaderEdit(const DraftInvoiceRecord& started, const DraftInvoiceRecord& changed,
                         std::vector<std::string> fields, const QString& failure, std::function<void()> landed = {});
    // The banner as the draft's kept change stands (keptChange_).
    void showKeptChange();

    InvoiceEditorModel& model_;
    InvoicesEnvironment environment_;
    std::unique_ptr<InvoiceCanvasPipeline> pipeline_;
    std::unique_ptr<InvoiceUndoHistory> history_;
    CanvasSelection* selection_;
    QStackedWidget* stack_;
    InvoicePreviewCanvas* canvas_;
    ui::RecordLoadStateView* loadState_;
    QWidget* errorView_;
    ui::TokenLabel* errorMessage_;
    ui::InlineStatusBar* statusBar_;
    ui::ConflictBanner* fieldConflict_;
    // The draft's and its lines' kept change, as last read.
    KeptChangeView keptChange_;
    // The kept changes the user chose on, until the choice has landed.
    std::optional<std::vector<std::string>> settledKeys_;
    std::optional<DraftInvoiceRecord> referenceStarted_;
    // Whether the reference is typed in, and what its typing is made over.
    TypedFields<DraftInvoiceRecord> referenceTyped_;
    // What the history last refused to do, and what it said: the invoice the
    // step was refused against, and the page's own copy at that moment while
    // that copy has not caught up with it.
    struct Refusal {
        InvoiceDetail against;
        std::optional<InvoiceDetail> shown;
        QString text;
    };
    std::optional<Refusal> refusal_;
    void startApplyingRate(std::int64_t rateCents, bool overwrite);

    InvoiceEditorTimings timings_;
    std::unique_ptr<SingleShotTimer> referenceTimer_;
    std::optional<std::optional<QString>> pendingReference_;
    std::vector<QPointer<QWidget>> overlays_;
    // Each open text editor of the page, with what its field is typed over.
    struct TextEditing {
        QPointer<InlineTextEditOverlay> overlay;
        std::string key;
        std::shared_ptr<TypedFields<DraftInvoiceRecord>> typed;
    };
    std::vector<TextEditing> textEdits_;
    std::optional<PendingRate> pendingRate_;
    QPointer<QMessageBox> rateAlert_;
    std::vector<QObject*> queries_;
    std::string shownImagesKey_;
    std::int64_t shownGeneration_ = -1;
    std::size_t shownImages_ = 0;
    LatestOnly imageSequence_;
    BackgroundWork work_;
    bool started_ = false;
    bool closing_ = false;
    QPointer<QWidget> watchedWindow_;
};

struct ScreenContext;

// The canvas editor of one invoice on the environment, owning its model;
// for the invoice editor routes until the editor shell lands.
QWidget* makeInvoiceCanvasEditor(ScreenContext& context, const std::string& invoiceId, QWidget* parent);

}  // namespace brevanto
