#pragma once
// The content of an invoice window: the editor (canvas) with the status
// sidebar's slot and the inspector column side by side in a splitter, under a
// toolbar whose buttons follow the invoice's status.
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>

#include "Persistence/InvoiceRepository.hpp"
#include "Screens/Invoices/InvoiceEditorShellToolbar.hpp"
#include "Screens/Invoices/InvoicesEnvironment.hpp"
#include "App/SingleShotTimer.hpp"

class QAction;
class QScrollArea;
class QSplitter;
class QToolBar;

namespace brevanto {

class InvoiceInspector;
class InvoiceWindowCommands;
struct ScreenContext;
namespace ui {
class FileDialogs;
}
template <typename T>
class LiveQuery;

class InvoiceDetailWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr QSize defaultSize{820, 680};
    static constexpr QSize minimumWindowSize{720, 560};

    struct Options {
        // The canvas of the editor; nothing gives an empty canvas column.
        std::function<QWidget*(QWidget* parent)> makeCanvas;
        TimerFactory timers = qtTimerFactory();
        std::function<TimePoint()> now;  // the clock of the next action; the environment's without
        // Where "Download PDF" saves (the platform's Downloads folder without)
        // and how it shows the saved file (the file manager without).
        QString downloads;
        std::function<void(const QString& path)> reveal;
        // How "Openen" beside the saved file's message opens it (the desktop's viewer without).
        std::function<void(const QString& path)> openFile;
        // The file chooser of the preview's "Opslaan als…" (the desktop's without).
        ui::FileDialogs* fileDialogs = nullptr;
    };

    // The window reads and writes through the area's environment, and hands
    // it to its inspector, commands and sheets; with an empty environment it
    // only shows what is delivered to it.
    InvoiceDetailWindow(InvoicesEnvironment environment, std::string invoiceId, Options options,
                        QWidget* parent = nullptr);
    ~InvoiceDetailWindow() override;

    const std::string& invoiceId() const { return invoiceId_; }
    const std::optional<InvoiceDetail>& detail() const { return detail_; }
    // A value of the shell's live query (nothing while loading or gone).
    void setDetail(std::optional<InvoiceDetail> detail);
    // Starts the live query of the invoice again after a failed read.
    void reload();
    // "Vernieuwen" (F5, Ctrl+R, Beeld → "Vernieuwen"): one sync pass for the
    // record, the live query started again if its read had failed, and the
    // panels beside the page ask the server again (the timeline); held back
    // while a pass it started still runs.
    void refresh();
    QAction* refreshAction() const { return refresh_; }

    // The status sidebar (settings for a draft, status otherwise) that the
    // window hosts between canvas and inspector; hidden while none is given.
    void setSidebar(QWidget* sidebar);

    bool inspectorShown() const;
    // The user's choice. Where the window is too narrow for the page and both
    // side columns, one of them folds away: the inspector, unless the user
    // asked for it while it was folded, then the status column instead.
    void setInspectorShown(bool shown);
    // The page's column is at least this wide before a side column folds.
    static constexpr int readableCanvasWidth = 460;

    QToolBar* toolbar() const { return toolbar_; }
    QAction* inspectorToggle() const { return inspectorToggle_; }
    InvoiceInspector* inspector() const { return inspector_; }
    // "Bekijk PDF", the credit note and the deletion of a draft (whose
    // confirmation the draft's settings open with confirmDeleteDraft()).
    InvoiceWindowCommands* commands() const { return commands_; }
    QSplitter* splitter() const { return splitter_; }
    // The titles of the status buttons, in order.
    QStringList toolbarTitles() const;
    // The clock moved on (the minute tick): the toolbar follows when its next
    // action changed with the time (past the due date, a reminder's term).
    void followTime();
    // Presses the status button with this title; false when there is none.
    bool trigger(const QString& title);

    // Fetches the server's PDF under `storageKey` and saves it; shows it in the
    // file manager only once it is written. Runs on after the window closes.
    void downloadPdf(const std::string& storageKey);

    // The sentence the status strip shows for a PDF saved at `path`.
    static QString pdfSavedText(const QString& path);

signals:
    // "Download PDF" ended: written, or not (error empty when the server gave nothing).
    void pdfDownloaded(bool written, const QString& path);
    // A status button was pressed (after the window ran what it runs itself).
    void commandTriggered(const invoicewindow::ToolbarButton& button);
    // setDetail took a new value (the sidebar follows it).
    void detailChanged();
    // The local read of the invoice failed; reload() tries again.
    void loadFailed();
    // The user asked for the invoice anew (refresh()): what the panels fetch
    // from the server is fetched again.
    void refreshRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Taken into another window (a stack pushes it), it drops its own window's
    // minimum: the columns fold to the room it gets.
    bool event(QEvent* event) override;

private:
    void fitColumns();
    // Tells where a downloaded PDF went, with "Openen".
    void showSavedPdf(const QString& path);
    void rebuildToolbar();
    // The toolbar's buttons for the invoice as it stands now.
    std::vector<invoicewindow::ToolbarButton> shownButtons(TimePoint now) const;
    void run(const invoicewindow::ToolbarButton& button);
    void followTitle();

    InvoicesEnvironment environment_;
    std::string invoiceId_;
    Options options_;
    std::optional<InvoiceDetail> detail_;
    // The invoice shown went (deleted, here or elsewhere).
    bool gone_ = false;
    QString savedPdf_;  // the PDF "Download PDF" last saved, for "Openen"
    QToolBar* toolbar_;
    QAction* inspectorToggle_;
    QSplitter* splitter_;
    QScrollArea* canvasPane_;
    QWidget* sidebarSlot_;
    InvoiceInspector* inspector_;
    bool inspectorWanted_ = true;
    bool inspectorPreferred_ = false;  // asked for while the width folded it
    bool hasSidebar_ = false;
    InvoiceWindowCommands* commands_;
    QAction* refresh_ = nullptr;
    bool refreshing_ = false;
    std::vector<std::pair<QAction*, invoicewindow::ToolbarButton>> statusActions_;
    LiveQuery<std::optional<InvoiceDetail>>* query_ = nullptr;
};

// The registered content of an invoice window: the canvas editor, the
// inspector and the toolbar on the environment.
QWidget* makeInvoiceDetailWindow(ScreenContext& context, const std::string& invoiceId, QWidget* parent);

}  // namespace brevanto
