/*
 * Shows one invoice, as a window of its own or as content inside another: a toolbar above a
 * splitter with canvas, sidebar slot and inspector, and a status bar below. A live query feeds
 * setDetail, which stores the invoice, rebuilds the toolbar, updates the title and emits
 * detailChanged. Toolbar buttons go through run, which opens a sheet, starts a download or hands
 * over to commands_. Which side columns show is settled in fitColumns, from what is wanted and the
 * room there is. Callbacks that can outlive the window hold a QPointer and test it first.
 */
#include "Screens/Invoices/InvoiceDetailWindow.hpp"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QUrl>
#include <QKeySequence>
#include <QMessageBox>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include "APIClient/OrgSettingsAPI.hpp"
#include "App/BackgroundCall.hpp"
#include "App/LiveQuery.hpp"
#include "APIClient/ConditionalDownload.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "Screens/Invoices/EmailVariables.hpp"
#include "Screens/Invoices/InvoiceCanvasScreen.hpp"
#include "Screens/Invoices/InvoiceInspector.hpp"
#include "Screens/Invoices/InvoicePdfExport.hpp"
#include "Screens/Invoices/InvoiceSidebarHost.hpp"
#include "Screens/Invoices/InvoiceStatsView.hpp"
#include "Screens/Invoices/InvoiceWindowCommands.hpp"
#include "Screens/Invoices/RegisterPaymentSheet.hpp"
#include "Screens/Invoices/SendInvoiceSheet.hpp"
#include "Screens/Navigation/NavigationStack.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/FileDialogs.hpp"
#include "UI/InlineStatusBar.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/TabChain.hpp"
#include "UI/PlainMessageBox.hpp"
#include "UI/UserFileWriter.hpp"
#include "UI/WindowCommands.hpp"
#include "Support/Clock.hpp"

namespace brevanto {

namespace {

// Column widths of the splitter's panes.
constexpr int canvasMinimum = 360;
constexpr int sidebarMinimum = 300, sidebarMaximum = 420;
// The minimum is also what fitColumns counts with; the ideal only sets the first split, before the
// user drags a handle.
constexpr int inspectorMinimum = 240, inspectorIdeal = 300, inspectorMaximum = 380;

// Whether the invoice is a credit note matters only for a plain send. A reminder carries the level
// of its button, and a resend stays a resend for a credit note too.
email::SendMode sendModeOf(const invoicewindow::ToolbarButton& button, bool creditNote) {
    using invoicewindow::ToolbarCommand;
    switch (button.command) {
        case ToolbarCommand::sendReminder: return email::SendMode::reminder(button.level);
        case ToolbarCommand::resend: return email::SendMode::resend();
        default: return creditNote ? email::SendMode::creditnote() : email::SendMode::invoice();
    }
}

// The toolbar buttons' object names, for the keyboard and accessibility walks.
QString commandObjectName(invoicewindow::ToolbarCommand command) {
    using invoicewindow::ToolbarCommand;
    switch (command) {
        case ToolbarCommand::showLocalPdf: return QStringLiteral("showLocalPdf");
        case ToolbarCommand::sendInvoice: return QStringLiteral("sendInvoice");
        case ToolbarCommand::registerPayment: return QStringLiteral("registerPayment");
        case ToolbarCommand::sendReminder: return QStringLiteral("sendReminder");
        case ToolbarCommand::downloadPdf: return QStringLiteral("downloadPdf");
        case ToolbarCommand::statistics: return QStringLiteral("statistics");
        case ToolbarCommand::resend: return QStringLiteral("resend");
        case ToolbarCommand::creditNote: return QStringLiteral("createCreditNote");
    }
    return {};
}

}  // namespace

InvoiceDetailWindow::InvoiceDetailWindow(InvoicesEnvironment environment, std::string invoiceId, Options options,
                                         QWidget* parent)
    : QMainWindow(parent, parent ? Qt::Widget : Qt::Window),
      environment_(std::move(environment)),
      invoiceId_(std::move(invoiceId)),
      options_(std::move(options)) {
    // Without a clock of its own the window takes the environment's.
    if (!options_.now && environment_.clock)
        options_.now = [clock = environment_.clock] { return clock->now(); };
    setObjectName(QStringLiteral("invoiceDetailWindow"));
    // QMainWindow makes itself a window whatever its flags say; hosted in the
    // shell's window it is that window's content.
    if (parent) setWindowFlags(Qt::Widget);
    // Only a window of its own sets its size here; hosted, it takes the room its parent gives it.
    if (!parent) {
        resize(defaultSize);
        setMinimumSize(minimumWindowSize);
    }

    toolbar_ = new QToolBar(QStringLiteral("Factuur"), this);
    toolbar_->setObjectName(QStringLiteral("invoiceToolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar_->setIconSize(QSize(15, 15));
    // With this action disabled, the toolbar cannot be switched off from the main window's context
    // menu.
    toolbar_->toggleViewAction()->setEnabled(false);
    addToolBar(Qt::TopToolBarArea, toolbar_);

    inspectorToggle_ = new QAction(ui::brevantoIcon(ui::BrevantoIcon::panelRight), QStringLiteral("Inspector"), this);
    inspectorToggle_->setObjectName(QStringLiteral("inspectorToggle"));
    inspectorToggle_->setCheckable(true);
    // Checked before the signal is connected: setInspectorShown uses the splitter and the
    // inspector, which do not exist yet at this point.
    inspectorToggle_->setChecked(true);
    inspectorToggle_->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));
    inspectorToggle_->setShortcutContext(Qt::WindowShortcut);
    inspectorToggle_->setToolTip(QStringLiteral("Toon/verberg de inspector"));
    connect(inspectorToggle_, &QAction::toggled, this, [this](bool shown) { setInspectorShown(shown); });
    // The window holds the action as well as the toolbar, so the shortcut stays attached while
    // rebuildToolbar empties the toolbar.
    addAction(inspectorToggle_);
    refresh_ = ui::addRefreshAction(this);
    connect(refresh_, &QAction::triggered, this, &InvoiceDetailWindow::refresh);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("invoiceColumns"));
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(1);

    // Below its minimum the canvas scrolls sideways rather than squeezing the page.
    canvasPane_ = new QScrollArea(splitter_);
    canvasPane_->setObjectName(QStringLiteral("canvasPane"));
    canvasPane_->setFrameShape(QFrame::NoFrame);
    canvasPane_->setWidgetResizable(true);
    canvasPane_->setMinimumWidth(200);
    QWidget* canvas = options_.makeCanvas ? options_.makeCanvas(nullptr) : nullptr;
    // Without a factory, or when it returns null, an empty page takes the canvas's place, so the
    // lines below always have a widget to work on.
    if (!canvas) {
        canvas = new QWidget;
        ui::applyBrevantoScreenBackground(canvas);
    }
    // Raises the minimum but never lowers it: a canvas asking for 500 keeps 500, one asking for 0
    // gets 360. The pane around it may shrink to 200, and the difference is scrolled.
    canvas->setMinimumWidth(std::max(canvas->minimumWidth(), canvasMinimum));
    canvasPane_->setWidget(canvas);
    splitter_->addWidget(canvasPane_);

    sidebarSlot_ = new QWidget(splitter_);
    sidebarSlot_->setObjectName(QStringLiteral("sidebarSlot"));
    sidebarSlot_->setMinimumWidth(sidebarMinimum);
    sidebarSlot_->setMaximumWidth(sidebarMaximum);
    // The panel of the moment goes in (setSidebar).
    ui::layout::Column{ui::layout::Gap(ui::BrevantoTokens::Spacing::sm)}.attachTo(sidebarSlot_);
    // Hidden until setSidebar puts a panel in and fitColumns finds room for it; that is why its
    // share of the first sizes is 0.
    sidebarSlot_->hide();
    splitter_->addWidget(sidebarSlot_);

    inspector_ = new InvoiceInspector(environment_, invoiceId_, options_.timers, splitter_);
    inspector_->setMinimumWidth(inspectorMinimum);
    inspector_->setMaximumWidth(inspectorMaximum);
    splitter_->addWidget(inspector_);
    // Width gained by the window goes to the canvas; the side columns keep theirs.
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    splitter_->setStretchFactor(2, 0);
    splitter_->setSizes({defaultSize.width() - inspectorIdeal, 0, inspectorIdeal});

    // The columns over the status strip, which takes no height while idle.
    QPointer<InvoiceDetailWindow> self(this);
    // The commands get functions rather than values, so they read the detail as it is when a
    // command runs, not the empty one of this moment. Once the window is gone the first gives
    // nothing and the second does nothing.
    commands_ = new InvoiceWindowCommands(
        *this, environment_, invoiceId_,
        [self]() -> std::optional<InvoiceDetail> { return self ? self->detail_ : std::nullopt; },
        options_.fileDialogs ? *options_.fileDialogs : ui::FileDialogs::system(), [self] {
            if (!self) return;
            // Pushed onto a navigation stack (the main window's list), it leaves
            // that stack; otherwise it closes the window (or the sheet whose
            // root it is) that shows the invoice, also when that window hosts it.
            if (auto* stack = NavigationStack::of(self);
                stack != nullptr && stack->depth() > 1 && stack->top() == self.data()) {
                stack->pop();
                return;
            }
            self->window()->close();
        });
    // "Openen" beside a downloaded PDF's message hands the file to the desktop's viewer.
    connect(commands_->statusBar(), &ui::InlineStatusBar::actionRequested, this, [this] {
        // Empty until showSavedPdf has stored a path, so there is nothing to open before the first
        // saved download.
        if (savedPdf_.isEmpty()) return;
        if (options_.openFile)
            options_.openFile(savedPdf_);
        else
            QDesktopServices::openUrl(QUrl::fromLocalFile(savedPdf_));
    });
    auto* central = new QWidget(this);
    ui::layout::Column{ui::layout::Stretched(splitter_), commands_->statusBar()}.attachTo(central);
    setCentralWidget(central);

    // The query is started last, when the widgets that setDetail updates exist. The toolbar and
    // title are then built without waiting for a result: the window has both while it loads, and
    // also when the first result equals what is held, since setDetail then returns early.
    reload();
    rebuildToolbar();
    followTitle();
}

InvoiceDetailWindow::~InvoiceDetailWindow() = default;

// Starts the query only when none is running, so refresh can call it each time: a healthy query is
// left alone and a failed one is started anew.
void InvoiceDetailWindow::reload() {
    if (!environment_.invoices || query_) return;
    QPointer<InvoiceDetailWindow> guard(this);
    query_ = startLiveQuery<std::optional<InvoiceDetail>>(
        this, environment_.invoices(),
        [id = invoiceId_](const InvoiceRepository& repository) { return repository.observeInvoiceDetail(id); },
        [guard](std::optional<InvoiceDetail> detail) {
            if (guard) guard->setDetail(std::move(detail));
        },
        [guard] {
            if (!guard) return;
            // The read failed and the query ended; reload() starts it again.
            if (guard->query_) guard->query_->deleteLater();
            // Cleared before the signal goes out, so that a handler of loadFailed can call reload
            // at once; with the old pointer still set, reload would return without doing anything.
            // The query object itself is deleted later, not in the middle of its own callback.
            guard->query_ = nullptr;
            emit guard->loadFailed();
        });
}

// One pass at a time: calls made while a pass runs are dropped, and its callback opens the way
// again. Without a refreshPass the query is still restarted if needed and refreshRequested still
// goes out, but the action is never disabled.
void InvoiceDetailWindow::refresh() {
    if (refreshing_) return;
    reload();
    emit refreshRequested();
    if (!environment_.refreshPass) return;
    // Set before the pass starts, so a callback that comes straight away still leaves the action
    // enabled.
    refreshing_ = true;
    refresh_->setEnabled(false);
    QPointer<InvoiceDetailWindow> guard(this);
    environment_.refreshPass([guard] {
        if (!guard) return;
        guard->refreshing_ = false;
        guard->refresh_->setEnabled(true);
    });
}

void InvoiceDetailWindow::setDetail(std::optional<InvoiceDetail> detail) {
    // None after one was shown: the invoice is gone (deleted, here or elsewhere).
    const bool gone = !detail && (detail_.has_value() || gone_);
    // Being gone lasts across repeated empty results. A detail followed by none sets gone_; a
    // second none keeps it and stops here, as nothing changed. A detail arriving later clears it
    // again. An empty result before any detail was shown does not count as gone.
    if (detail == detail_ && gone == gone_) return;
    detail_ = std::move(detail);
    gone_ = gone;
    rebuildToolbar();
    followTitle();
    emit detailChanged();
}

// Replaces the panel in the slot; null leaves it empty. The previous panel is deleted at once, so
// a caller must not use its pointer afterwards, nor call this from that panel's own code. The new
// one belongs to the slot from here on.
void InvoiceDetailWindow::setSidebar(QWidget* sidebar) {
    auto* column = sidebarSlot_->layout();
    while (auto* item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (sidebar) column->addWidget(sidebar);
    hasSidebar_ = sidebar != nullptr;
    fitColumns();
}

// Asks isHidden rather than isVisible, so the answer is also right while the window itself is not
// on screen.
bool InvoiceDetailWindow::inspectorShown() const { return !inspector_->isHidden(); }

void InvoiceDetailWindow::setInspectorShown(bool shown) {
    // Before the first layout the splitter can have no width; the window's own width stands in for
    // it.
    const int room = splitter_->width() > 0 ? splitter_->width() : width();
    // Turned on where both side columns do not fit: it takes the status column's place.
    inspectorPreferred_ = shown && hasSidebar_ && readableCanvasWidth + sidebarMinimum + inspectorMinimum > room;
    // The wish is kept apart from what is shown. When fitColumns hides the inspector for lack of
    // room, the wish stays true and a wider window brings it back.
    inspectorWanted_ = shown;
    fitColumns();
}

bool InvoiceDetailWindow::event(QEvent* event) {
    // A window built without a parent has set its own minimum size. Placed inside another widget
    // later, it would force that size on its host, so the minimum is dropped.
    if (event->type() == QEvent::ParentChange && parentWidget() != nullptr && !isWindow()) setMinimumSize(0, 0);
    return QMainWindow::event(event);
}

void InvoiceDetailWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    fitColumns();
}

// Decides which side columns show. Take W for readableCanvasWidth: both need W + 300 + 240, so at
// a room of W + 540 both stay and at W + 539 one gives way. That is the sidebar if the inspector
// was turned on while both did not fit, otherwise the inspector. A column that is alone stays,
// however narrow the room.
void InvoiceDetailWindow::fitColumns() {
    const int room = splitter_->width() > 0 ? splitter_->width() : width();
    bool sidebar = hasSidebar_;
    bool inspector = inspectorWanted_;
    const auto fits = [&] {
        return readableCanvasWidth + (sidebar ? sidebarMinimum : 0) + (inspector ? inspectorMinimum : 0) <= room;
    };
    if (!fits() && sidebar && inspector) {
        if (inspectorPreferred_) sidebar = false;
        else inspector = false;
    }
    // Equal means out of step, as one side says hidden and the other says wanted: hidden and
    // wanted shows it, shown and unwanted hides it. In step, nothing is called.
    if (sidebarSlot_->isHidden() == sidebar) sidebarSlot_->setVisible(sidebar);
    if (inspector_->isHidden() == inspector) inspector_->setVisible(inspector);
    if (inspectorToggle_->isChecked() != inspector) {
        // Without the blocker this would run setInspectorShown(false) and overwrite
        // inspectorWanted_, and the inspector would not come back when the window grows.
        const QSignalBlocker quiet(inspectorToggle_);
        inspectorToggle_->setChecked(inspector);
    }
}

void InvoiceDetailWindow::followTitle() {
    // Takes the optional as it is, so this can run before the first result and after the invoice
    // is gone.
    const QString title = QString::fromStdString(invoicewindow::windowTitle(detail_));
    setWindowTitle(title);
    // The shell's invoice window takes the title; a stack (the main window's
    // list, a sheet) shows it in its back row instead.
    if (QWidget* host = window(); host != this && NavigationStack::of(this) == nullptr) host->setWindowTitle(title);
}

void InvoiceDetailWindow::rebuildToolbar() {
    // Both are emptied together: toolbarTitles, trigger and followTime take statusActions_ as the
    // list of buttons now on the toolbar. The inspector toggle belongs to the window, survives the
    // clearing and is added again below; it is not in statusActions_.
    toolbar_->clear();
    statusActions_.clear();
    // The toggle leads, so a narrow window never folds it into the overflow menu.
    toolbar_->addAction(inspectorToggle_);
    toolbar_->addSeparator();
    auto* spacer = new QWidget(toolbar_);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar_->addWidget(spacer);
    const TimePoint now = options_.now ? options_.now() : TimePoint{};
    // Buttons made anew would join the end of the Tab chain, behind the page
    // and the sidebar; they take the toolbar's own place instead, ahead of
    // the page, as the window reads from the top.
    QList<QWidget*> tabStops;
    for (const auto& button : shownButtons(now)) {
        const QString title = QString::fromStdString(button.title);
        auto* action = toolbar_->addAction(ui::brevantoIcon(button.icon), title);
        action->setToolTip(ui::plainToolTip(title));
        action->setObjectName(commandObjectName(button.command));
        if (QWidget* pressable = toolbar_->widgetForAction(action)) {
            pressable->setObjectName(action->objectName());
            pressable->setAccessibleName(title);
            // A toolbar's buttons are no Tab stops by default: the invoice's
            // actions are, so the keyboard reaches them.
            pressable->setFocusPolicy(Qt::TabFocus);
            tabStops << pressable;
        }
        // The button is copied into the handler, because the list it comes from ends with this
        // loop. The copy keeps the command and reminder level it was built with.
        connect(action, &QAction::triggered, this, [this, button] { run(button); });
        statusActions_.emplace_back(action, button);
    }
    ui::chainAfter(toolbar_, tabStops);
}

std::vector<invoicewindow::ToolbarButton> InvoiceDetailWindow::shownButtons(TimePoint now) const {
    // A gone invoice offers nothing to do with it (no "Bekijk PDF").
    if (gone_) return {};
    return invoicewindow::toolbarButtons(detail_, now);
}

// Called as time passes, since the buttons depend on the current time. The toolbar is rebuilt only
// when the titles or their order differ; replacing the buttons every time would take the keyboard
// focus away from one that has it.
void InvoiceDetailWindow::followTime() {
    const TimePoint now = options_.now ? options_.now() : TimePoint{};
    QStringList wanted;
    for (const auto& button : shownButtons(now)) wanted << QString::fromStdString(button.title);
    QStringList shown;
    for (const auto& [action, button] : statusActions_) shown << action->text();
    if (wanted != shown) rebuildToolbar();
}

QStringList InvoiceDetailWindow::toolbarTitles() const {
    QStringList titles;
    for (const auto& [action, button] : statusActions_) titles << action->text();
    return titles;
}

// Presses the first button with exactly this title, and tells whether there was one. It returns
// right after the trigger: the command may lead to a rebuild, which changes the list this loop
// walks through.
bool InvoiceDetailWindow::trigger(const QString& title) {
    for (const auto& [action, button] : statusActions_) {
        if (action->text() != title) continue;
        action->trigger();
        return true;
    }
    return false;
}

// Every command but the local PDF needs both the worker and a loaded detail; without them nothing
// opens. The signal at the end goes out in either case, so it says that a button was pressed, not
// that its work was done.
void InvoiceDetailWindow::run(const invoicewindow::ToolbarButton& button) {
    using invoicewindow::ToolbarCommand;
    if (button.command == ToolbarCommand::showLocalPdf) {
        // Read from the database by the build itself: also while the window still loads.
        commands_->showLocalPdf();
    } else if (environment_.work && detail_) {
        const auto& invoice = detail_->invoice;
        switch (button.command) {
            case ToolbarCommand::sendInvoice:
            case ToolbarCommand::sendReminder:
            case ToolbarCommand::resend:
                // The credit note test is made on the detail of this moment, not on the one the
                // button was built from.
                SendInvoiceSheet::present(environment_, this, invoice.id, invoice, detail_->customer,
                                          sendModeOf(button, invoicewindow::isCreditNote(detail_)));
                break;
            case ToolbarCommand::registerPayment: {
                auto* sheet =
                    makeRegisterPaymentSheet(environment_, invoice.id, invoice.totalCents, detail_->payments, this);
                sheet->setWindowModality(Qt::WindowModal);
                // open() returns at once, so commandTriggered is emitted while the sheet is still
                // on screen.
                sheet->open();
                break;
            }
            case ToolbarCommand::statistics: {
                auto* sheet =
                    makeInvoiceStatsView(environment_, invoice.id, invoice.invoiceNumber, invoice.status, this);
                sheet->setWindowModality(Qt::WindowModal);
                sheet->open();
                break;
            }
            case ToolbarCommand::downloadPdf:
                // An invoice without a stored PDF gives an empty key, which downloadPdf ignores.
                downloadPdf(invoice.pdfPath.value_or(std::string()));
                break;
            case ToolbarCommand::creditNote:
                commands_->openCreditDialog();
                break;
            // Handled before the switch; the case is here to keep the list of commands complete.
            case ToolbarCommand::showLocalPdf:
                break;
        }
    }
    emit commandTriggered(button);
}

// Fetches the stored PDF on the worker, then saves it in the downloads folder or, without one,
// where the user says. Folder, reveal function and invoice number are copied before the call
// starts, so a download that ends after the window closed can still be saved and revealed; only
// messages and signals need the window.
void InvoiceDetailWindow::downloadPdf(const std::string& storageKey) {
    if (!environment_.work || storageKey.empty()) return;
    QPointer<InvoiceDetailWindow> window(this);
    const QString folder = invoicepdf::downloadFolder(
        options_.downloads.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)
                                     : options_.downloads);
    auto reveal = options_.reveal ? options_.reveal : invoicepdf::revealInFileManager;
    // The number as it was when the window last saw it, for a window closed meanwhile.
    const std::optional<std::string> numberNow = detail_ ? detail_->invoice.invoiceNumber : std::nullopt;
    runApiCall(
        *environment_.work, environment_.lifetime, clientFrom(environment_.client),
        [storageKey](const SyncAPIClient& client, std::stop_token stop) {
            return client.orgSettings().downloadUpload(storageKey, std::nullopt, stop);
        },
        [window, folder, reveal, numberNow](std::optional<ConditionalData> result, std::exception_ptr error) {
            // A failed call or an empty answer writes nothing and shows nothing.
            if (error || !result || !result->data) {
                if (window) emit window->pdfDownloaded(false, QString());
                return;
            }
            // An open window gives the number of this moment, so one assigned while the download
            // ran ends up in the file name. An open window without a detail gives none, even if
            // there was a number at the start.
            const auto number = window ? (window->detail_ ? window->detail_->invoice.invoiceNumber : std::nullopt)
                                       : numberNow;
            invoicepdf::SavedFile saved;
            if (!folder.isEmpty()) {
                saved = invoicepdf::save(*result->data, number, folder);
            } else {
                // No Downloads folder to be had: the person says where (a
                // window closed meanwhile has nobody to ask, so nothing is written).
                if (!window) return;
                ui::FileDialogs& dialogs =
                    window->options_.fileDialogs ? *window->options_.fileDialogs : ui::FileDialogs::system();
                // The answer to the dialog can come after this callback has returned and result is
                // gone, so the bytes move into shared storage that the answer's callback keeps
                // alive.
                auto bytes = std::make_shared<std::decay_t<decltype(*result->data)>>(std::move(*result->data));
                dialogs.saveFile(window, QStringLiteral("PDF opslaan"), invoicepdf::fileName(number),
                                 {ui::nameFilter(QStringLiteral("PDF-bestanden"), {"pdf"})},
                                 [window, bytes, reveal](const QString& target) {
                                     // An empty target means no file was chosen: listeners hear
                                     // that nothing was saved, but the user gets no error message
                                     // for it.
                                     if (target.isEmpty() || !window) {
                                         if (window) emit window->pdfDownloaded(false, QString());
                                         return;
                                     }
                                     const invoicepdf::SavedFile chosen = invoicepdf::saveAs(*bytes, target);
                                     if (chosen.written) {
                                         reveal(chosen.path);
                                         window->showSavedPdf(chosen.path);
                                     } else {
                                         ui::showUserFileFailure(window, chosen.error);
                                     }
                                     emit window->pdfDownloaded(chosen.written, chosen.path);
                                 });
                // The dialog's callback reports the outcome on this path; going on would report an
                // unwritten file as well.
                return;
            }
            if (saved.written) {
                // The folder path reveals the file even without a window. The message, the failure
                // box and the signal are left out then, as there is nobody to receive them.
                reveal(saved.path);
                if (window) window->showSavedPdf(saved.path);
            } else if (window) {
                ui::showUserFileFailure(window, saved.error);
            }
            if (window) emit window->pdfDownloaded(saved.written, saved.path);
        });
}

QString InvoiceDetailWindow::pdfSavedText(const QString& path) {
    // Qt keeps paths with forward slashes; the user reads them as the system writes them, so on
    // Windows C:/Map/a.pdf shows as C:\Map\a.pdf.
    return QStringLiteral("De PDF is opgeslagen als %1.").arg(QDir::toNativeSeparators(path));
}

void InvoiceDetailWindow::showSavedPdf(const QString& path) {
    // Stored along with the message that offers "Openen", as that button opens whatever path is
    // held here: after two downloads, the second.
    savedPdf_ = path;
    commands_->statusBar()->setState(
        ui::InlineStatusBar::State::success(pdfSavedText(path)).withAction(QStringLiteral("Openen")));
}

// Builds the window for a screen context and ties it to its sidebars, the minute tick and the
// window that hosts it. The canvas factory keeps a pointer to the context, not a copy, so the
// context must still exist when the factory runs; the window's constructor calls it.
QWidget* makeInvoiceDetailWindow(ScreenContext& context, const std::string& invoiceId, QWidget* parent) {
    InvoiceDetailWindow::Options options;
    ScreenContext* shared = &context;
    const std::string id = invoiceId;
    options.makeCanvas = [shared, id](QWidget* parent) { return makeInvoiceCanvasEditor(*shared, id, parent); };
    // The one clock: the next action and the relative times follow its minute tick.
    const InvoicesEnvironment environment = InvoicesEnvironment::fromContext(context);
    options.now = [clock = environment.clock] { return clock->now(); };
    auto* window = new InvoiceDetailWindow(environment, invoiceId, std::move(options), parent);
    auto* sidebars = hostInvoiceSidebars(*window, context);
    // "Vernieuwen" asks the server for the timeline again as well.
    QObject::connect(window, &InvoiceDetailWindow::refreshRequested, sidebars, &InvoiceSidebarHost::reloadFromServer);
    // On each tick the toolbar is brought up to date first, as a reminder can become due without
    // any change to the invoice, and then the sidebars.
    environment.onMinuteChanged(window, [window, sidebars] {
        window->followTime();
        sidebars->refresh();
    });
    // The draft's "Verwijderen": the window asks before it deletes.
    QObject::connect(sidebars, &InvoiceSidebarHost::deleteRequested, window,
                     [window] { window->commands()->confirmDeleteDraft(); });
    if (parent) {
        // The detail window sets this minimum only when it has no parent, so here the hosting
        // window gets it instead.
        QWidget* host = parent->window();
        host->setMinimumSize(InvoiceDetailWindow::minimumWindowSize);
        // The window names the record it shows, also once that is made again under a new id.
        QPointer<QWidget> hosting(host);
        // With the host as receiver, the connection ends when either of the two is destroyed.
        // While there is no detail, the property keeps the last id it was given.
        QObject::connect(window, &InvoiceDetailWindow::detailChanged, host, [window, hosting] {
            if (hosting && window->detail())
                hosting->setProperty(kShownInvoiceIdProperty, QString::fromStdString(window->detail()->invoice.id));
        });
    }
    return window;
}

}  // namespace brevanto
