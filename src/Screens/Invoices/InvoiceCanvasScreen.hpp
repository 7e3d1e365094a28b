#pragma once
// The canvas editor of one invoice: its laid-out pages on the preview canvas
// with selection and editing, the load state while there are no pages, the
// template's error text when there can be none, Escape to leave an edit or
// the selection, Ctrl+Z and Ctrl+Shift+Z, and the bottom status bar.
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "Persistence/OrgRepository.hpp"
#include "Screens/Invoices/InvoiceCanvasPipeline.hpp"
#include "Screens/Invoices/InvoiceEditorModel.hpp"
#include "Screens/Invoices/InvoiceUndoHistory.hpp"
#include "UI/InlineStatusBar.hpp"

class QStackedWidget;

namespace brevanto {

class CanvasSelection;
class InvoicePreviewCanvas;

namespace ui {
class RecordLoadStateView;
class TokenLabel;
}  // namespace ui

class InvoiceCanvasScreen : public QWidget {
    Q_OBJECT
public:
    struct Sources {
        std::function<std::optional<OrgRepository>()> org;
        InvoiceUndoHistory::Sources writes;
        // Makes the organisation's fonts usable, then calls done (main thread).
        std::function<void(const std::string& organizationId, std::function<void()> done)> syncFonts;
        // The images the pages refer to, on a worker.
        std::function<DocumentImageMap(const std::vector<LaidOutPage>&, DocumentImageMap known)> loadImages;
    };

    // The model stays the caller's; it must outlive the screen.
    InvoiceCanvasScreen(InvoiceEditorModel& model, Sources sources, InvoiceEditorTimings timings = {},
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

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void loadImages();

    InvoiceEditorModel& model_;
    Sources sources_;
    std::unique_ptr<InvoiceCanvasPipeline> pipeline_;
    std::unique_ptr<InvoiceUndoHistory> history_;
    CanvasSelection* selection_;
    QStackedWidget* stack_;
    InvoicePreviewCanvas* canvas_;
    ui::RecordLoadStateView* loadState_;
    QWidget* errorView_;
    ui::TokenLabel* errorMessage_;
    ui::InlineStatusBar* statusBar_;
    std::vector<QObject*> queries_;
    std::string shownImagesKey_;
    std::int64_t shownGeneration_ = -1;
    std::size_t shownImages_ = 0;
    std::uint64_t imageSequence_ = 0;
    BackgroundWork work_;
    bool started_ = false;
};

struct ScreenContext;

// The canvas editor of one invoice on the environment, owning its model;
// for the invoice editor routes until the editor shell lands.
QWidget* makeInvoiceCanvasEditor(ScreenContext& context, const std::string& invoiceId, QWidget* parent);

}  // namespace brevanto
