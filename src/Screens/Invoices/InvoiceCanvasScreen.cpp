#include "Screens/Invoices/InvoiceCanvasScreen.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <QApplication>
#include <QPushButton>
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "Domain/RawValue.hpp"
#include "Domain/InvoiceDueDate.hpp"
#include "Domain/VatTreatment.hpp"
#include "Screens/Invoices/InvoiceHeaderOverlays.hpp"
#include "Screens/Invoices/LineItemsEditOverlay.hpp"
#include "Support/Calendar.hpp"
#include "UI/WindowCommands.hpp"
#include "UI/BrevantoFormat.hpp"
#include "App/ActionErrorMessage.hpp"
#include "App/BackgroundCall.hpp"
#include "App/DocumentImages.hpp"
#include "App/OrgFontSync.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "App/LiveQuery.hpp"
#include "Screens/Invoices/InvoicePreviewCanvas.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/ConflictBanner.hpp"
#include "Screens/Invoices/InvoiceConflicts.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/RecordLoadStateView.hpp"
#include "UI/Theme.hpp"
#include "UI/PlainMessageBox.hpp"

namespace brevanto {

namespace Colors = ui::BrevantoTokens::Colors;
using Style = ui::BrevantoTokens::Typography::Style;

namespace {

// The text of the draft's field a text editor of the page stands for.
QString textOfField(const DraftInvoiceRecord& invoice, const std::string& key) {
    const auto& value = key == "freeText" ? invoice.freeText : invoice.projectDescription;
    return QString::fromStdString(value.value_or(""));
}

// The canvas colour behind a widget, following the appearance.
void canvasBackdrop(QWidget* widget) {
    auto apply = [widget] {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, Colors::bgSunken.color());
        widget->setPalette(palette);
    };
    widget->setAutoFillBackground(true);
    apply();
    QObject::connect(&ui::Theme::instance(), &ui::Theme::appearanceChanged, widget, apply);
}

// The invoice as the user reads it: without what the sync notes on its rows
// (their state, revision, server moment and last error), which change as a
// push is answered while the invoice stays as it was.
InvoiceDetail asRead(InvoiceDetail detail) {
    const auto leaveOut = [](auto& row) {
        row.syncState.clear();
        row.revision = 0;
        row.serverModifiedAt.reset();
        row.lastSyncError.reset();
    };
    leaveOut(detail.invoice);
    for (auto& line : detail.lines) leaveOut(line);
    return detail;
}

}  // namespace

InvoiceCanvasScreen::InvoiceCanvasScreen(InvoiceEditorModel& model, InvoicesEnvironment environment,
                                         InvoiceEditorTimings timings,
                                         TimerFactory timers, InvoiceCanvasPipeline::Layout layout, QWidget* parent)
    : QWidget(parent), model_(model), environment_(std::move(environment)), timings_(timings) {
    if (!timers) timers = qtTimerFactory();
    pipeline_ = std::make_unique<InvoiceCanvasPipeline>(model_, timings, timers, std::move(layout));
    referenceTimer_ = timers(this);
    referenceTimer_->onTimeout = [this] { commitReferenceNow(); };
    history_ = std::make_unique<InvoiceUndoHistory>(environment_, model_);
    selection_ = new CanvasSelection(this);
    setMinimumSize(360, 360);
    canvasBackdrop(this);
    using ui::layout::Aligned, ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row,
        ui::layout::Stretch, ui::layout::Stretched;
    namespace Spacing = ui::BrevantoTokens::Spacing;

    stack_ = new QStackedWidget(this);
    canvas_ = new InvoicePreviewCanvas;
    // The canvas names only itself: the window around it keeps the invoice's title.
    canvas_->setAccessibleName(QStringLiteral("Voorbeeld"));
    CanvasInteraction interaction;
    interaction.selection = selection_;
    interaction.isEditable = [this](const LaidOutBlock& block) { return pipeline_->isBlockEditable(block); };
    interaction.editOverlay = [this](const LaidOutBlock& block, QWidget* parent) { return editOverlay(block, parent); };
    interaction.refillOverlay = [this](QWidget* overlay, const LaidOutBlock& block) { refillOverlay(overlay, &block); };
    canvas_->setInteraction(interaction);
    stack_->addWidget(canvas_);

    loadState_ = new ui::RecordLoadStateView(
        {QStringLiteral("Factuur niet gevonden"), QString::fromStdString(InvoiceEditorModel::notFoundExplanation),
         QStringLiteral("Laden mislukt"), QStringLiteral("Opnieuw proberen")});
    canvasBackdrop(loadState_);
    stack_->addWidget(loadState_);

    errorView_ = new QWidget;
    canvasBackdrop(errorView_);
    auto* warning = new ui::TokenIconView(ui::BrevantoIcon::warning, 28, Colors::fg);
    auto* title = new ui::TokenLabel(QStringLiteral("Voorbeeld niet beschikbaar"), Style::sectionTitle, Colors::fg);
    title->setAlignment(Qt::AlignHCenter);
    errorMessage_ = new ui::TokenLabel(QString(), Style::bodySm, Colors::dangerFg);
    errorMessage_->setAlignment(Qt::AlignHCenter);
    errorMessage_->setWordWrap(true);
    Column{
        Margins(Spacing::xl),
        Gap(Spacing::md),
        Stretch,
        Aligned(warning, Qt::AlignHCenter),
        title,
        errorMessage_,
        Stretch,
    }.attachTo(errorView_);
    stack_->addWidget(errorView_);

    statusBar_ = new ui::InlineStatusBar(this);
    statusBar_->setDismissible(true);
    fieldConflict_ = new ui::ConflictBanner(ui::ConflictBanner::fieldChangedElsewhereText(), this);
    fieldConflict_->setObjectName(QStringLiteral("fieldConflictBanner"));
    fieldConflict_->setVisible(false);
    connect(fieldConflict_, &ui::ConflictBanner::keepLocalRequested, this, [this] { settleFieldConflict(true); });
    connect(fieldConflict_, &ui::ConflictBanner::loadServerRequested, this, [this] { settleFieldConflict(false); });
    // A choice by the keyboard from nowhere still shown returns it to the page.
    fieldConflict_->setReturnFocus(canvas_);
    // The kept change of the draft and its lines as it stands: the banner
    // shows while a choice waits, and goes once none does, wherever it was made.
    if (environment_.invoices && !model_.invoiceId().empty()) {
        queries_.push_back(startLiveQuery<KeptChangeView>(
            this, environment_.invoices(),
            [id = model_.invoiceId()](const InvoiceRepository& r) { return observeInvoiceKeptChange(r, id); },
            [this](KeptChangeView view) {
                keptChange_ = std::move(view);
                showKeptChange();
            }));
    }
    Column{
        Row{Margins(Spacing::md, Spacing::sm, Spacing::md, Spacing::none), fieldConflict_},
        Stretched(stack_),
        Row{Margins(Spacing::md, Spacing::none, Spacing::md, Spacing::sm), statusBar_},
    }.attachTo(this);
    // The banner stands above the page: its choices come first in the Tab order.
    fieldConflict_->chainBefore(stack_);

    auto* escape = new QAction(this);
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    escape->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(escape);
    connect(escape, &QAction::triggered, this, &InvoiceCanvasScreen::handleExitCommand);
    const auto actions = history_->installActions(this);
    actions.undo->setObjectName(QStringLiteral("undoAction"));
    actions.redo->setObjectName(QStringLiteral("redoAction"));
    // The window's "Bewerken" menu runs them with the focus anywhere in the invoice's view.
    ui::offerHistory(actions.undo, actions.redo);

    connect(statusBar_, &ui::InlineStatusBar::dismissRequested, this,
            [this] { setStatus(ui::InlineStatusBar::State::idle()); });
    connect(history_.get(), &InvoiceUndoHistory::restoreFailed, this, [this](const QString& text) {
        setStatus(ui::InlineStatusBar::State::failure(text));
        // Said of the invoice the step was refused against: the next change
        // of it takes the words away. The page's own copy may still be an
        // older one; its catching up is no change after that version, and
        // neither is a push being answered.
        const InvoiceDetail* detail = model_.state().record();
        std::optional<InvoiceDetail> shown = detail ? std::optional(asRead(*detail)) : std::nullopt;
        const bool elsewhere =
            text == InvoiceUndoHistory::undoChangedElsewhereText || text == InvoiceUndoHistory::redoChangedElsewhereText;
        std::optional<InvoiceDetail> against =
            elsewhere && history_->refusedAgainst() ? std::optional(asRead(*history_->refusedAgainst())) : shown;
        refusal_.reset();
        if (!against) return;
        if (shown == against) shown.reset();
        refusal_ = Refusal{std::move(*against), std::move(shown), text};
    });
    connect(&model_, &InvoiceEditorModel::stateChanged, this, [this] {
        if (refusal_) {
            const InvoiceDetail* delivered = model_.state().record();
            const std::optional<InvoiceDetail> detail = delivered ? std::optional(asRead(*delivered)) : std::nullopt;
            if (detail && *detail == refusal_->against) {
                refusal_->shown.reset();  // caught up: from here on any change counts
            } else if (!detail || !refusal_->shown || *detail != *refusal_->shown) {
                const QString text = refusal_->text;
                refusal_.reset();
                if (statusBar_->state() == ui::InlineStatusBar::State::failure(text))
                    setStatus(ui::InlineStatusBar::State::idle());
            }
        }
        pipeline_->rebuildLayout();
        refillOverlays();
        refresh();
    });
    connect(pipeline_.get(), &InvoiceCanvasPipeline::changed, this, &InvoiceCanvasScreen::refresh);
    connect(selection_, &CanvasSelection::changed, this,
            [this] { pipeline_->setEditingBlockId(selection_->editingBlockId()); });
    connect(loadState_, &ui::RecordLoadStateView::retryRequested, &model_, &InvoiceEditorModel::retry);
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &InvoiceCanvasScreen::commitOpenEditors);
    refresh();
}

InvoiceCanvasScreen::~InvoiceCanvasScreen() {
    // Nothing is built into a tree that is going: from here on no selection
    // change, layout or model change reaches the pages, and no editor is made.
    closing_ = true;
    selection_->blockSignals(true);
    disconnect(&model_, nullptr, this, nullptr);
    disconnect(pipeline_.get(), nullptr, this, nullptr);
    // The page's editors go first, while this screen is still whole: an open
    // text editor hands its text back as it goes, and that reaches this
    // screen's model. Left to QWidget's own teardown they would go after the
    // members they reach.
    for (const QPointer<QWidget>& overlay : overlays_) delete overlay.data();
    overlays_.clear();
    // A reference still waiting for its pause is written now rather than lost.
    if (referenceTimer_->isActive()) {
        referenceTimer_->stop();
        commitReferenceNow();
    }
    for (QObject* query : queries_) delete query;
    queries_.clear();
}

void InvoiceCanvasScreen::commitOpenEditors() {
    // An open text editor and an open line form hand their text back (a
    // write in the session's group); the header's editors write as they go.
    for (const QPointer<QWidget>& overlay : std::vector<QPointer<QWidget>>(overlays_)) {
        if (auto* text = qobject_cast<InlineTextEditOverlay*>(overlay.data())) text->commit();
        else if (auto* lines = qobject_cast<LineItemsEditOverlay*>(overlay.data())) lines->commitOpenForm();
    }
    if (referenceTimer_->isActive()) {
        referenceTimer_->stop();
        commitReferenceNow();
    }
}

bool InvoiceCanvasScreen::eventFilter(QObject* watched, QEvent* event) {
    // The window starts to close (by the user, or as the program quits).
    if (watched == watchedWindow_.data() && event->type() == QEvent::Close) commitOpenEditors();
    return QWidget::eventFilter(watched, event);
}

void InvoiceCanvasScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (window() != watchedWindow_.data()) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = window();
        watchedWindow_->installEventFilter(this);
    }
    if (started_) return;
    started_ = true;
    pipeline_->rebuildLayout();
    const auto org = environment_.org ? environment_.org() : std::nullopt;
    if (auto* query = startLiveQuery<std::optional<OrgSettingsRecord>>(
            this, org, [](const OrgRepository& repository) { return repository.observeOrgSettings(); },
            [this](std::optional<OrgSettingsRecord> settings) {
                // The organisation's fonts are registered before the next layout.
                if (settings && !settings->organizationId.empty() && environment_.syncFonts) {
                    QPointer<InvoiceCanvasScreen> guard(this);
                    const std::string organizationId = settings->organizationId;
                    environment_.syncFonts(organizationId, [guard, settings]() mutable {
                        if (guard) guard->pipeline_->setOrg(std::move(settings));
                    });
                } else {
                    pipeline_->setOrg(std::move(settings));
                }
            }))
        queries_.push_back(query);
    if (auto* query = startLiveQuery<std::vector<InvoiceTemplateRecord>>(
            this, org, [](const OrgRepository& repository) { return repository.observeInvoiceTemplates(); },
            [this](std::vector<InvoiceTemplateRecord> templates) { pipeline_->setTemplates(std::move(templates)); }))
        queries_.push_back(query);
}

QWidget* InvoiceCanvasScreen::shownContent() const { return stack_->currentWidget(); }

void InvoiceCanvasScreen::setStatus(ui::InlineStatusBar::State state) { statusBar_->setState(state); }

void InvoiceCanvasScreen::handleExitCommand() {
    if (selection_->editingBlockId()) {
        selection_->setEditingBlockId(std::nullopt);  // the block stays selected
    } else {
        selection_->setSelectedBlockId(std::nullopt);
    }
}

void InvoiceCanvasScreen::refresh() {
    if (const auto& error = pipeline_->loadError()) {
        errorMessage_->setText(*error);
        stack_->setCurrentWidget(errorView_);
        return;
    }
    // A draft gone (deleted, here or elsewhere) shows only that it is gone,
    // not the last page laid out of it.
    const bool gone = model_.state().kind() == ui::RecordLoadState<InvoiceDetail>::Case::notFound;
    if (const auto& laidOut = pipeline_->laidOut(); laidOut && !gone) {
        stack_->setCurrentWidget(canvas_);
        if (pipeline_->layoutGeneration() != shownGeneration_ || pipeline_->images().size() != shownImages_) {
            shownGeneration_ = pipeline_->layoutGeneration();
            shownImages_ = pipeline_->images().size();
            canvas_->setDocument(*laidOut, pipeline_->images(), pipeline_->layoutGeneration());
        }
        if (pipeline_->imagesKey() != shownImagesKey_) loadImages();
        return;
    }
    stack_->setCurrentWidget(loadState_);
    loadState_->showState(model_.state(), [](const InvoiceDetail&) {
        // Loaded, the first layout still on its way.
        return ui::makeLoadingPage();
    });
}

void InvoiceCanvasScreen::loadImages() {
    shownImagesKey_ = pipeline_->imagesKey();
    if (shownImagesKey_.empty() || !environment_.loadImages || !pipeline_->laidOut()) return;
    const std::uint64_t sequence = imageSequence_.next();
    runInBackground(
        work_, this,
        [load = environment_.loadImages, pages = pipeline_->laidOut()->pages,
         known = pipeline_->images()](std::stop_token) {
            return load(pages, known);
        },
        [this, sequence](std::optional<DocumentImageMap> images, std::exception_ptr) {
            if (!images || !imageSequence_.isNewest(sequence)) return;
            pipeline_->setImages(std::move(*images));
        });
}

namespace {

bool isHoursLine(const InvoiceLineRecord& line) { return line.lineMode == "hours_rate"; }

// The rows of a placed fragment, as far as they tell fragments of one table apart.
bool sameFragment(const LaidOutBlock& a, const LaidOutBlock& b) {
    if (a.id != b.id || a.y != b.y || a.height != b.height || a.isContinuation != b.isContinuation) return false;
    const auto& ra = a.rows ? *a.rows : std::vector<LayoutTableRow>{};
    const auto& rb = b.rows ? *b.rows : std::vector<LayoutTableRow>{};
    if (ra.size() != rb.size()) return false;
    for (std::size_t i = 0; i < ra.size(); ++i)
        if (ra[i].lineItemId != rb[i].lineItemId || ra[i].y != rb[i].y) return false;
    return true;
}

// Thrown by a write for a draft that is gone or deleted meanwhile.
struct DraftGone : std::runtime_error {
    DraftGone() : std::runtime_error("draft gone") {}
};

}  // namespace

// MARK: - Overlays

std::optional<std::string> InvoiceCanvasScreen::textFieldKey(const LaidOutBlock& block) const {
    const auto& config = pipeline_->activeConfig();
    if (!config) return std::nullopt;
    for (const auto& candidate : config->blocks)
        if (candidate.id && *candidate.id == block.id) return InvoiceCanvasPipeline::boundField(candidate.content);
    return std::nullopt;
}

bool InvoiceCanvasScreen::isLastLineItemsFragment(const LaidOutBlock& block) const {
    const auto& laidOut = pipeline_->laidOut();
    if (!laidOut) return true;
    // The last fragment: on the latest page, and there the lowest one.
    const LaidOutBlock* last = nullptr;
    for (const auto& page : laidOut->pages) {
        const LaidOutBlock* onPage = nullptr;
        for (const auto& placed : page.blocks)
            if (placed.type == BlockType::lineItemsBlock && placed.id == block.id && (!onPage || placed.y > onPage->y))
                onPage = &placed;
        if (onPage) last = onPage;
    }
    return !last || sameFragment(*last, block);
}

VatTreatment InvoiceCanvasScreen::invoiceVatTreatment() const {
    const InvoiceDetail* detail = model_.state().record();
    if (!detail) return VatTreatment::nl21;
    return fromRaw<VatTreatment>(detail->invoice.vatTreatment).value_or(VatTreatment::nl21);
}

std::optional<std::int64_t> InvoiceCanvasScreen::lineDefaultHourlyRate() const {
    const InvoiceDetail* detail = model_.state().record();
    if (detail && detail->customer && detail->customer->defaultHourlyRate) return detail->customer->defaultHourlyRate;
    const auto& org = pipeline_->org();
    return org ? org->defaultHourlyRate : std::nullopt;
}

std::vector<QWidget*> InvoiceCanvasScreen::openOverlays() const {
    std::vector<QWidget*> open;
    for (const auto& overlay : overlays_)
        if (overlay) open.push_back(overlay.data());
    return open;
}

QWidget* InvoiceCanvasScreen::editOverlay(const LaidOutBlock& block, QWidget* parent) {
    const InvoiceDetail* detail = model_.state().record();
    if (!detail || closing_) return nullptr;
    QPointer<InvoiceCanvasScreen> guard(this);
    QWidget* overlay = nullptr;
    switch (block.type) {
    case BlockType::customerBlock:
        overlay = new CustomerBlockEditOverlay(
            detail->customer, environment_.customers,
            [guard](const CustomerRecord& customer) {
                if (guard) guard->commitCustomer(customer);
            },
            parent);
        break;
    case BlockType::documentMetaBlock:
        // The reference field follows the draft until its first key; its
        // edits start from what it showed then (TypedFields).
        if (!referenceTimer_->isActive()) referenceTyped_.reset();
        (void)referenceTyped_.arrived(detail->invoice, detail->invoice, {"referenceNumber"});
        overlay = new MetaBlockEditOverlay(
            detail->invoice, pipeline_->org(), QString::fromStdString(detail->invoice.referenceNumber.value_or("")),
            [guard](TimePoint date) {
                if (guard) guard->commitIssueDate(date);
            },
            [guard](TimePoint date) {
                if (guard) guard->commitDueDate(date);
            },
            [guard](std::optional<QString> text) {
                if (guard) guard->scheduleReferenceCommit(std::move(text));
            },
            *environment_.clock, parent);
        break;
    case BlockType::lineItemsBlock: {
        LineItemsEditOverlay::Content content{block, detail->lines, lineDefaultHourlyRate(), invoiceVatTreatment(),
                                              isLastLineItemsFragment(block)};
        auto table = std::make_shared<QPointer<LineItemsEditOverlay>>();
        overlay = new LineItemsEditOverlay(
            std::move(content),
            [guard, table](const InvoiceLineRecord& line) {
                if (!guard) return;
                guard->commitLine(line, *table ? (*table)->editingStartedLine() : std::nullopt);
            },
            [guard] {
                if (guard) guard->appendLine();
            },
            [guard](const InvoiceLineRecord& line) {
                if (guard) guard->removeLine(line);
            },
            parent);
        *table = static_cast<LineItemsEditOverlay*>(overlay);
        break;
    }
    case BlockType::introBlock:
    case BlockType::notesBlock:
    case BlockType::textBlock: {
        std::optional<std::string> key;
        if (block.type == BlockType::introBlock) key = "projectDescription";
        else if (block.type == BlockType::notesBlock) key = "freeText";
        else key = textFieldKey(block);
        if (!key) return nullptr;
        const bool freeText = *key == "freeText";
        // Until its first key the editor follows its field; the write starts
        // from the value shown at that key.
        auto typed = std::make_shared<TypedFields<DraftInvoiceRecord>>();
        (void)typed->arrived(detail->invoice, detail->invoice, {*key});
        auto* editor = new InlineTextEditOverlay(textOfField(detail->invoice, *key), freeText,
                                                 [guard, key = *key, typed](QString text) {
                                                     // The editor may commit as it is taken down; the screen may be gone.
                                                     if (guard) guard->commitText(key, text, typed->base());
                                                 },
                                                 parent);
        connect(editor, &InlineTextEditOverlay::typed, editor, [typed, key = *key] { typed->typed(key); });
        std::erase_if(textEdits_, [](const TextEditing& editing) { return !editing.overlay; });
        textEdits_.push_back({editor, *key, std::move(typed)});
        overlay = editor;
        break;
    }
    default: return nullptr;
    }
    overlays_.erase(std::remove_if(overlays_.begin(), overlays_.end(), [](const QPointer<QWidget>& o) { return !o; }),
                    overlays_.end());
    overlays_.emplace_back(overlay);
    return overlay;
}

void InvoiceCanvasScreen::refillOverlay(QWidget* overlay, const LaidOutBlock* block) {
    const InvoiceDetail* detail = model_.state().record();
    if (!detail || !overlay) return;
    if (auto* meta = qobject_cast<MetaBlockEditOverlay*>(overlay)) {
        meta->refill(detail->invoice, pipeline_->org());
        // The draft holds the typed reference once nothing of it waits: it is written.
        const QString stored = QString::fromStdString(detail->invoice.referenceNumber.value_or(""));
        if (!referenceTimer_->isActive() && stored == meta->reference())
            referenceTyped_.written(detail->invoice, detail->invoice, {"referenceNumber"});
        if (!referenceTyped_.isTyped("referenceNumber")) {
            (void)referenceTyped_.arrived(detail->invoice, detail->invoice, {"referenceNumber"});
            meta->followReference(stored);
        }
    } else if (auto* customer = qobject_cast<CustomerBlockEditOverlay*>(overlay)) {
        customer->refill(detail->customer);
    } else if (auto* text = qobject_cast<InlineTextEditOverlay*>(overlay)) {
        for (const TextEditing& editing : textEdits_) {
            if (editing.overlay != text || editing.typed->isTyped(editing.key)) continue;
            (void)editing.typed->arrived(detail->invoice, detail->invoice, {editing.key});
            text->refill(textOfField(detail->invoice, editing.key));
        }
    } else if (auto* lines = qobject_cast<LineItemsEditOverlay*>(overlay)) {
        const LaidOutBlock placed = block ? *block : lines->content().block;
        lines->refill({placed, detail->lines, lineDefaultHourlyRate(), invoiceVatTreatment(),
                       isLastLineItemsFragment(placed)});
    }
}

void InvoiceCanvasScreen::refillOverlays() {
    overlays_.erase(std::remove_if(overlays_.begin(), overlays_.end(), [](const QPointer<QWidget>& o) { return !o; }),
                    overlays_.end());
    if (!model_.state().record()) {
        // Gone, or not readable: nothing can be edited any more.
        selection_->setEditingBlockId(std::nullopt);
        for (auto& overlay : overlays_) {
            if (!overlay) continue;
            overlay->hide();
            overlay->deleteLater();
        }
        overlays_.clear();
        return;
    }
    for (const auto& overlay : std::vector<QPointer<QWidget>>(overlays_)) refillOverlay(overlay.data(), nullptr);
}

// MARK: - Writes

void InvoiceCanvasScreen::startWrite(std::string invoiceId, std::optional<QString> failure,
                                     std::function<std::optional<QString>(InvoiceRepository&)> write) {
    startEdit(std::move(invoiceId), std::move(failure),
              [write = std::move(write)](InvoiceRepository& invoices) -> EditResult { return {write(invoices), {}}; });
}

void InvoiceCanvasScreen::startFieldEdit(std::string invoiceId, const QString& failure,
                                         std::function<FieldEditOutcome(InvoiceRepository&)> write,
                                         std::function<void()> landed) {
    startEdit(
        std::move(invoiceId), failure,
        [write = std::move(write)](InvoiceRepository& invoices) -> EditResult {
            const FieldEditOutcome outcome = write(invoices);
            return {std::nullopt, outcome.kind == FieldEditOutcome::Kind::changedElsewhere,
                    outcome.kind == FieldEditOutcome::Kind::written};
        },
        std::move(landed));
}

void InvoiceCanvasScreen::showKeptChange() {
    // The choice is on its way while the same kept changes wait.
    if (settledKeys_ && keptChange_.state && keptChange_.state->keys == *settledKeys_) return;
    settledKeys_.reset();
    brevanto::showKeptChange(*fieldConflict_, keptChange_);
}

void InvoiceCanvasScreen::settleFieldConflict(bool keepLocal) {
    settledKeys_ = keptChange_.state ? std::optional(keptChange_.state->keys) : std::nullopt;
    fieldConflict_->setVisible(false);
    // Either way through the kept values of the draft and its lines, which
    // the write of the conflicting edit stored.
    const InvoiceDetail* detail = model_.state().record();
    const std::string invoiceId = detail ? detail->invoice.id : model_.invoiceId();
    startWrite(invoiceId, textFailedText, [invoiceId, keepLocal](InvoiceRepository& invoices) -> std::optional<QString> {
        settleInvoiceConflicts(invoices, invoiceId, keepLocal);
        return std::nullopt;
    });
}

void InvoiceCanvasScreen::startEdit(std::string invoiceId, std::optional<QString> failure,
                                    std::function<EditResult(InvoiceRepository&)> write, std::function<void()> landed) {
    auto repository = environment_.invoices ? environment_.invoices() : std::nullopt;
    if (!repository || !environment_.work) {
        if (failure) setStatus(ui::InlineStatusBar::State::failure(*failure));
        return;
    }
    QPointer<InvoiceCanvasScreen> guard(this);
    auto syncNow = environment_.syncNow;
    // In the session's group: the write finishes after the canvas closes, and
    // a sign-out waits for it.
    environment_.work->start([guard, repository, invoiceId = std::move(invoiceId), failure, write = std::move(write),
                                 syncNow, landed = std::move(landed)](std::stop_token stop) mutable {
        EditResult result;
        try {
            // A draft deleted elsewhere (or gone) takes no more changes.
            if (!repository->fetchInvoice(invoiceId)) throw DraftGone();
            result = write(*repository);
        } catch (...) {
            result = {failure ? std::optional(localSaveFailureText(*failure, std::current_exception())) : std::nullopt, {}};
        }
        const bool cancelled = stop.stop_requested();
        postToReceiver(QPointer<QObject>(QCoreApplication::instance()),
            [guard, result = std::move(result), invoiceId, cancelled, syncNow, landed = std::move(landed)] {
                if (guard && result.shown) guard->setStatus(ui::InlineStatusBar::State::failure(*result.shown));
                if (guard && result.written && landed) landed();
                // A value kept as a conflict shows through the draft's kept change (showKeptChange).
                if (syncNow && !cancelled) syncNow();
            });
    });
}

void InvoiceCanvasScreen::commitText(const std::string& key, const QString& text,
                                     const std::optional<DraftInvoiceRecord>& started) {
    const InvoiceDetail* detail = model_.state().record();
    if (!detail) return;
    // What the editor showed when the user began: a value that came from
    // elsewhere while it was open is compared with, not written over.
    const DraftInvoiceRecord from = started ? *started : detail->invoice;
    DraftInvoiceRecord changed = from;
    const std::optional<std::string> value = text.isEmpty() ? std::nullopt : std::optional(text.toStdString());
    std::optional<std::string>* field = nullptr;
    if (key == "projectDescription") field = &changed.projectDescription;
    else if (key == "freeText") field = &changed.freeText;
    if (!field) return;
    const bool unchanged = *field == value;
    *field = value;
    if (unchanged) {
        // Closed without a change: no snapshot, no write, no sync.
        selection_->setEditingBlockId(std::nullopt);
        return;
    }
    history_->recordSnapshot();
    selection_->setEditingBlockId(std::nullopt);
    startHeaderEdit(from, changed, {key}, textFailedText);
}

void InvoiceCanvasScreen::startHeaderEdit(const DraftInvoiceRecord& started, const DraftInvoiceRecord& changed,
                                          std::vector<std::string> fields, const QString& failure,
                                          std::function<void()> landed) {
    startFieldEdit(
        changed.id, failure,
        [started, changed, fields](InvoiceRepository& invoices) {
            return invoices.writeHeaderEdit(started, changed, fields);
        },
        std::move(landed));
}

void InvoiceCanvasScreen::commitIssueDate(TimePoint date, const std::optional<DraftInvoiceRecord>& started) {
    const InvoiceDetail* detail = model_.state().record();
    if (!detail) return;
    const DraftInvoiceRecord from = started ? *started : detail->invoice;
    DraftInvoiceRecord changed = from;
    history_->recordSnapshot();
    changed.issueDate = amsterdamDayString(date);
    const auto& org = pipeline_->org();
    changed.dueDate = amsterdamDayString(
        InvoiceDueDate::dueDate(date, changed.paymentTermsOverride, org ? org->paymentTermsDays : std::nullopt));
    startHeaderEdit(from, changed, {"issueDate", "dueDate"}, issueDateFailedText);
}

void InvoiceCanvasScreen::commitDueDate(TimePoint date, const std::optional<DraftInvoiceRecord>& started) {
    const InvoiceDetail* detail = model_.state().record();
    if (!detail) return;
    const DraftInvoiceRecord from = started ? *started : detail->invoice;
    DraftInvoiceRecord changed = from;
    history_->recordSnapshot();
    changed.dueDate = amsterdamDayString(date);
    startHeaderEdit(from, changed, {"dueDate"}, dueDateFailedText);
}

void InvoiceCanvasScreen::scheduleReferenceCommit(std::optional<QString> text,
                                                  const std::optional<DraftInvoiceRecord>& started) {
    // A burst starts from what the field showed when typing began.
    referenceTyped_.typed("referenceNumber");
    if (!referenceTimer_->isActive() || !referenceStarted_) {
        referenceStarted_ = started;
        const InvoiceDetail* detail = model_.state().record();
        if (!referenceStarted_ && detail) {
            referenceStarted_ = detail->invoice;
            if (referenceTyped_.base())
                referenceStarted_->referenceNumber = referenceTyped_.base()->referenceNumber;
        }
    }
    pendingReference_ = std::move(text);
    referenceTimer_->start(timings_.textDebounce);  // a newer value replaces the waiting one
}

bool InvoiceCanvasScreen::hasPendingReference() const { return referenceTimer_->isActive(); }

void InvoiceCanvasScreen::commitReferenceNow() {
    if (!pendingReference_) return;
    const std::optional<QString> text = *std::exchange(pendingReference_, std::nullopt);
    const std::optional<DraftInvoiceRecord> started = std::exchange(referenceStarted_, std::nullopt);
    const InvoiceDetail* detail = model_.state().record();
    if (!detail) return;
    const DraftInvoiceRecord from = started ? *started : detail->invoice;
    DraftInvoiceRecord changed = from;
    history_->recordSnapshot();
    changed.referenceNumber = text ? std::optional<std::string>(text->toStdString()) : std::nullopt;
    // Once stored, the reference is written: the field follows the draft
    // again, unless it was typed in since. The page may already hold a newer
    // change than the one written (or never see the written value at all): a
    // value that is neither what the field was typed over nor what it wrote
    // came after the write, and the field takes it now.
    QPointer<InvoiceCanvasScreen> guard(this);
    startHeaderEdit(from, changed, {"referenceNumber"}, referenceFailedText, [guard, from, changed] {
        if (!guard || guard->referenceTimer_->isActive()) return;
        bool followNow = false;
        for (const auto& overlay : guard->overlays_) {
            auto* meta = qobject_cast<MetaBlockEditOverlay*>(overlay.data());
            if (!meta) continue;
            DraftInvoiceRecord shown = changed;
            const QString typed = meta->reference();
            shown.referenceNumber = typed.isEmpty() ? std::nullopt : std::optional(typed.toStdString());
            guard->referenceTyped_.written(changed, shown, {"referenceNumber"});
            const InvoiceDetail* detail = guard->model_.state().record();
            followNow = !guard->referenceTyped_.isTyped("referenceNumber") && detail &&
                        detail->invoice.referenceNumber != changed.referenceNumber &&
                        detail->invoice.referenceNumber != from.referenceNumber;
        }
        if (followNow) guard->refillOverlays();
    });
}

void InvoiceCanvasScreen::commitCustomer(const CustomerRecord& customer,
                                         const std::optional<DraftInvoiceRecord>& started) {
    const InvoiceDetail* detail = model_.state().record();
    if (!detail) return;
    const DraftInvoiceRecord from = started ? *started : detail->invoice;
    DraftInvoiceRecord changed = from;
    history_->recordSnapshot();
    changed.customerId = customer.id;
    const InvoiceDetail lines = *detail;  // the editing below may replace the state's detail
    selection_->setEditingBlockId(std::nullopt);
    const std::optional<std::int64_t> rate = customer.defaultHourlyRate;
    const bool priced = std::any_of(lines.lines.begin(), lines.lines.end(), [](const InvoiceLineRecord& line) {
        return isHoursLine(line) && line.unitPriceCents.value_or(0) > 0;
    });
    const bool fill = rate && *rate >= 1 && !priced;
    startEdit(changed.id, customerFailedText,
              [from, changed, lines, fill, rate](InvoiceRepository& invoices) -> EditResult {
                  const auto outcome = invoices.writeHeaderEdit(from, changed, {"customerId"});
                  if (outcome.kind == FieldEditOutcome::Kind::changedElsewhere) return {std::nullopt, true};
                  // After the customer is saved: its rate on the hours lines without a price.
                  if (fill && !applyHourlyRate(invoices, lines, *rate, false)) return {rateFailedText, {}};
                  return {};
              });
    if (rate && *rate >= 1 && priced) presentRateAlert({QString::fromStdString(customer.companyName), *rate});
}

void InvoiceCanvasScreen::commitLine(const InvoiceLineRecord& line, const std::optional<InvoiceLineRecord>& started) {
    const VatTreatment treatment = invoiceVatTreatment();
    // The line as the editor showed it when the user began; without one, as shown now.
    std::optional<InvoiceLineRecord> from = started;
    if (!from) {
        if (const InvoiceDetail* detail = model_.state().record()) {
            const auto found = std::find_if(detail->lines.begin(), detail->lines.end(),
                                            [&](const InvoiceLineRecord& l) { return l.id == line.id; });
            if (found != detail->lines.end()) from = *found;
        }
    }
    // A line not shown (the draft is gone): the write finds nothing to change and says so.
    if (!from) from = line;
    history_->recordSnapshot();
    startFieldEdit(line.invoiceId.empty() ? model_.invoiceId() : line.invoiceId, lineFailedText,
                   [line, from = *from, treatment](InvoiceRepository& invoices) {
                       return invoices.writeLineEdit(from, line, treatment);
                   });
}

void InvoiceCanvasScreen::appendLine() {
    const InvoiceDetail* detail = model_.state().record();
    if (!detail) return;
    const std::string invoiceId = detail->invoice.id;
    const VatTreatment treatment = invoiceVatTreatment();
    const std::optional<std::int64_t> rate = lineDefaultHourlyRate();
    const auto position = static_cast<std::int64_t>(detail->lines.size());
    history_->recordSnapshot();
    // A failed add goes unsaid.
    startWrite(invoiceId, std::nullopt,
               [invoiceId, treatment, rate, position](InvoiceRepository& invoices) -> std::optional<QString> {
                   (void)invoices.addLine(invoiceId, treatment, "", LineMode::hoursRate, std::nullopt, rate,
                                          std::nullopt, std::nullopt, position);
                   return std::nullopt;
               });
}

void InvoiceCanvasScreen::removeLine(const InvoiceLineRecord& line) {
    history_->recordSnapshot();
    startWrite(line.invoiceId.empty() ? model_.invoiceId() : line.invoiceId, removeLineFailedText,
               [line](InvoiceRepository& invoices) -> std::optional<QString> {
                   invoices.deleteLine(line);
                   return std::nullopt;
               });
}

// MARK: - Hourly rate

QString InvoiceCanvasScreen::rateAlertMessage(const PendingRate& pending) {
    return pending.companyName + QStringLiteral(" heeft een standaard uurtarief van ") +
           ui::BrevantoFormat::euro(pending.rateCents) +
           QStringLiteral(". Wil je dit toepassen op de bestaande uren-regels?");
}

InvoiceCanvasScreen::RateOffer InvoiceCanvasScreen::offerHourlyRate(const CustomerRecord& customer) {
    const InvoiceDetail* detail = model_.state().record();
    if (!detail || !customer.defaultHourlyRate || *customer.defaultHourlyRate < 1) return RateOffer::none;
    const std::int64_t rate = *customer.defaultHourlyRate;
    const bool priced = std::any_of(detail->lines.begin(), detail->lines.end(), [](const InvoiceLineRecord& line) {
        return isHoursLine(line) && line.unitPriceCents.value_or(0) > 0;
    });
    if (!priced) {
        startApplyingRate(rate, false);
        return RateOffer::applied;
    }
    presentRateAlert({QString::fromStdString(customer.companyName), rate});
    return RateOffer::asked;
}

void InvoiceCanvasScreen::presentRateAlert(PendingRate pending) {
    pendingRate_ = std::move(pending);
    const std::int64_t rate = pendingRate_->rateCents;
    if (rateAlert_) {
        rateAlert_->disconnect(this);
        rateAlert_->close();
    }
    auto* alert = ui::plainMessageBox(QMessageBox::Question, QStringLiteral("Tarief overnemen?"),
                                      rateAlertMessage(*pendingRate_), QMessageBox::NoButton, this);
    alert->setTextFormat(Qt::PlainText);
    alert->setWindowModality(Qt::WindowModal);
    QPushButton* keep = alert->addButton(QStringLiteral("Nee, laten staan"), QMessageBox::RejectRole);
    QPushButton* overwrite = alert->addButton(QStringLiteral("Ja, overschrijven"), QMessageBox::AcceptRole);
    keep->setObjectName(QStringLiteral("rateKeepButton"));
    overwrite->setObjectName(QStringLiteral("rateOverwriteButton"));
    alert->setEscapeButton(keep);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    connect(alert, &QMessageBox::finished, this, [this, alert, overwrite, rate] {
        const bool confirmed = alert->clickedButton() == overwrite;
        // Whichever button closed it, the question is gone.
        pendingRate_.reset();
        if (confirmed) confirmHourlyRate(rate);
    });
    rateAlert_ = alert;
    alert->open();
}

void InvoiceCanvasScreen::dismissHourlyRate() {
    pendingRate_.reset();
    if (rateAlert_) rateAlert_->close();
}

void InvoiceCanvasScreen::confirmHourlyRate(std::int64_t rateCents) {
    history_->recordSnapshot();  // one undo brings all the old prices back
    startApplyingRate(rateCents, true);
}

void InvoiceCanvasScreen::startApplyingRate(std::int64_t rateCents, bool overwrite) {
    const InvoiceDetail* detail = model_.state().record();
    if (!detail) return;
    startWrite(detail->invoice.id, rateFailedText,
               [detail = *detail, rateCents, overwrite](InvoiceRepository& invoices) -> std::optional<QString> {
                   if (!applyHourlyRate(invoices, detail, rateCents, overwrite)) return rateFailedText;
                   return std::nullopt;
               });
}

bool InvoiceCanvasScreen::applyHourlyRate(InvoiceRepository& invoices, const InvoiceDetail& detail,
                                          std::int64_t rateCents, bool overwrite) {
    const VatTreatment treatment = fromRaw<VatTreatment>(detail.invoice.vatTreatment).value_or(VatTreatment::nl21);
    bool complete = true;
    for (InvoiceLineRecord line : detail.lines) {
        if (!isHoursLine(line)) continue;
        // Without overwrite only a missing or zero price is filled; a negative one stays.
        if (!overwrite && line.unitPriceCents && *line.unitPriceCents != 0) continue;
        line.unitPriceCents = rateCents;
        try {
            invoices.updateLine(line, treatment, {"unitPriceCents"});
        } catch (...) {
            complete = false;
        }
    }
    return complete;
}

QWidget* makeInvoiceCanvasEditor(ScreenContext& context, const std::string& invoiceId, QWidget* parent) {
    InvoicesEnvironment environment = InvoicesEnvironment::fromContext(context);
    auto* model = new InvoiceEditorModel(invoiceId, environment);
    auto* screen = new InvoiceCanvasScreen(*model, std::move(environment), {}, qtTimerFactory(), {}, parent);
    // The model goes after the screen's own members (its children are deleted last).
    model->setParent(screen);
    model->start();
    return screen;
}

}  // namespace brevanto
