/*
 * Builds the e-mail send sheet and its preview dialog as views on a SendInvoiceModel. What the
 * user types or picks goes straight to a setter of the model, and the answer comes back through
 * signals: changed() runs refresh(), textsReplaced() runs refreshTexts(), and the others open a
 * question box or the preview. The widgets are created once in build(), which has to run before
 * the first refresh; later passes adjust them and replace rows or alerts when the data behind them
 * differs. The send moment lives in the model as a point in time and is converted to and from
 * Amsterdam wall-clock time for the day and time fields. When the sheet goes, its destructor cuts
 * the signals and releases the model, which may still be sending.
 */
#include "Screens/Invoices/SendInvoiceSheet.hpp"

#include <QTimer>

#include <QCloseEvent>
#include <QTimeEdit>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimeZone>
#include <QVBoxLayout>
#include <algorithm>

#include "Screens/Invoices/SendComposing.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoDateField.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/FileDialogs.hpp"
#include "UI/HTMLPreviewView.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SectionSlot.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/SheetGeometry.hpp"
#include "UI/VariableCatalog.hpp"
#include "UI/VariableTextEditor.hpp"
#include "UI/QtText.hpp"
#include "UI/BoxLayouts.hpp"
#include "UI/PlainMessageBox.hpp"

namespace brevanto {

namespace {

namespace Colors = ui::BrevantoTokens::Colors;
namespace Size = ui::BrevantoTokens::Size;
namespace Spacing = ui::BrevantoTokens::Spacing;
using Style = ui::BrevantoTokens::Typography::Style;
using ui::SemanticTone;
using ui::TokenLabel;

constexpr QSize kMinimumSize{560, 680};
constexpr QSize kIdealSize{680, 880};


// Built on first use and kept for the life of the program, so the zone data is looked up once.
// Callers test isValid() because a device without this zone in its time zone data gives an invalid
// zone; they then use the system zone.
const QTimeZone& amsterdam() {
    static const QTimeZone zone(QByteArrayLiteral("Europe/Amsterdam"));
    return zone;
}

// The date field shows Amsterdam wall-clock time, whatever the device's zone:
// it holds that wall-clock time as a zone-less value.
QDateTime wallClock(TimePoint moment) {
    // Seconds are dropped, so the result is floored to the minute. For example 1 July 2024
    // 10:30:45 UTC is 12:30:45 in Amsterdam (UTC+2 in summer) and comes back as 12:30:00 labelled
    // UTC. The label only stops Qt from shifting the value again; it doesn't name the real zone.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(moment.time_since_epoch()).count();
    const QDateTime there = QDateTime::fromSecsSinceEpoch(seconds, amsterdam().isValid() ? amsterdam() : QTimeZone::systemTimeZone());
    return QDateTime(there.date(), QTime(there.time().hour(), there.time().minute()), Qt::UTC);
}

// The inverse of wallClock(): it takes the date and time as written and ignores the UTC label. 1
// July 2024 12:30 becomes 10:30:00 UTC. Converting a moment there and back therefore yields the
// same moment cut to the minute, which pickSchedule() uses to compute "now". Both directions must
// choose the same fallback zone, or the round trip would shift the time.
TimePoint fromWallClock(const QDateTime& shown) {
    const QDateTime there(shown.date(), shown.time(), amsterdam().isValid() ? amsterdam() : QTimeZone::systemTimeZone());
    return TimePoint(std::chrono::seconds(there.toSecsSinceEpoch()));
}

// The model's clock as the month grid asks for it (its "today").
class ModelClock final : public Clock {
public:
    // The guarded pointer turns null when the model is deleted, so a late question for the time
    // falls back to the system clock instead of reading a dead object.
    explicit ModelClock(QPointer<SendInvoiceModel> model) : model_(std::move(model)) {}
    TimePoint now() const override { return model_ ? model_->now() : SystemClock::shared().now(); }

private:
    QPointer<SendInvoiceModel> model_;
};


// The box is made without a parent; the caller has to put it into a slot or layout, which then
// takes it over. Leaving out the message gives an alert with a title only.
ui::BrevantoAlert* alert(SemanticTone tone, const QString& title, const std::optional<QString>& message = {}) {
    auto* box = new ui::BrevantoAlert(tone, title, message, std::nullopt, false);
    box->iconView()->hide();  // these alerts carry no icon
    return box;
}

// An accent text button: icon or spinner, then its text (the preview and
// add-attachment buttons).
ui::PlainButton* accentButton(ui::BrevantoIcon icon, const QString& text, QWidget*& iconView,
                              ui::ActivitySpinner*& spinner, TokenLabel*& label) {
    // The icon, spinner and label are handed back through the reference parameters because the
    // refresh methods need them later: they swap icon for spinner and change the text while a
    // request is running.
    auto* button = new ui::PlainButton(4);
    iconView = new ui::TokenIconView(icon, 13, Colors::accent);
    spinner = new ui::ActivitySpinner(13);
    spinner->setColor(Colors::accent);
    spinner->hide();
    label = new TokenLabel(text, Style::bodySm, Colors::accent);
    button->add(iconView);
    button->add(spinner);
    button->add(label);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAccessibleName(text);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

}  // namespace

// MARK: Preview sheet

SendPreviewSheet::SendPreviewSheet(const NativeInvoiceEmailPreview& preview, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Voorbeeld"));
    // Window modality blocks the send sheet underneath but leaves the program's other windows
    // usable. Together with deletion on close, nobody has to delete the dialog by hand.
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    ui::fitSheetToScreen(this, kMinimumSize, kIdealSize, parent);
    ui::applyBrevantoScreenBackground(this);

    using ui::layout::Column, ui::layout::Gap, ui::layout::Margins, ui::layout::Row, ui::layout::Stretch,
        ui::layout::Stretched;
    auto* title = new TokenLabel(QStringLiteral("Voorbeeld"), Style::cardTitle, Colors::fg);
    auto* close = new ui::BrevantoButton(QStringLiteral("Sluiten"), ui::ButtonTreatment::primaryCompact);
    close->setFocusPolicy(Qt::StrongFocus);
    close_ = close;
    auto* bar = new QWidget;
    Row{Margins(Spacing::lg, Spacing::md), Gap(Spacing::sm), title, Stretch, close}.attachTo(bar);

    QWidget* body = nullptr;
    // The HTML version wins when the reply has one; otherwise the plain text is shown. Only one of
    // html_ and text_ is created for a dialog, so code that uses either must expect the other to
    // be missing.
    if (preview.html) {
        html_ = new ui::HTMLPreviewView(qs(*preview.html));
        body = html_;
    } else {
        auto* scroll = ui::makeScreenScrollArea(nullptr, Qt::ScrollBarAlwaysOn);
        auto* content = new QWidget;
        ui::applyBrevantoScreenBackground(content);
        text_ = new TokenLabel(qs(preview.text), Style::bodyMd, Colors::fg);
        // Wrapping keeps long lines within the dialog's width, and the text flags below let the
        // user select and copy from the preview with mouse or keyboard.
        text_->setWordWrap(true);
        text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        Column{Margins(Spacing::lg), Gap(Spacing::sm), text_, Stretch}.attachTo(content);
        scroll->setWidget(content);
        body = scroll;
    }
    Column{bar, Stretched(body)}.attachTo(this);
    // Accepting ends the dialog through finished(), the signal with which the send sheet tells the
    // model that the preview is closed.
    connect(close, &QAbstractButton::clicked, this, &QDialog::accept);
}

// MARK: Send sheet

SendInvoiceSheet::SendInvoiceSheet(const InvoicesEnvironment& environment, std::string invoiceId,
                                   std::optional<DraftInvoiceRecord> invoice, std::optional<CustomerRecord> customer,
                                   email::SendMode mode, QWidget* parent, ui::FileDialogs* fileDialogs)
    : SendInvoiceSheet(new SendInvoiceModel(environment, std::move(invoiceId), std::move(invoice),
                                            std::move(customer), std::move(mode), environment.lifetime),
                       fileDialogs, parent) {}

// Works on a ready-made model. The constructor above makes one and parents it to
// environment.lifetime rather than to the sheet, so destroying the sheet doesn't take the model
// along. Without a fileDialogs argument the system's dialogs are used; a given object isn't taken
// over, so it must outlive the sheet.
SendInvoiceSheet::SendInvoiceSheet(SendInvoiceModel* model, ui::FileDialogs* fileDialogs, QWidget* parent)
    : QDialog(parent), model_(model), fileDialogs_(fileDialogs ? fileDialogs : &ui::FileDialogs::system()) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(qs(model_->mode().title()));
    ui::fitSheetToScreen(this, kMinimumSize, kIdealSize, parent);
    // Comes before the connections and the first refresh, because each of those slots uses widgets
    // that are created in here.
    build();
    connect(model_.data(), &SendInvoiceModel::changed, this, &SendInvoiceSheet::refresh);
    connect(model_.data(), &SendInvoiceModel::textsReplaced, this, &SendInvoiceSheet::refreshTexts);
    connect(model_.data(), &SendInvoiceModel::overwriteConfirmRequested, this, &SendInvoiceSheet::askOverwrite);
    connect(model_.data(), &SendInvoiceModel::unfilledConfirmRequested, this, &SendInvoiceSheet::askSendUnfilled);
    connect(model_.data(), &SendInvoiceModel::previewReady, this, &SendInvoiceSheet::showPreviewSheet);
    // The signals report changes from here on only, so what the model already holds is drawn once
    // by hand: first the texts, then everything else.
    refreshTexts();
    refresh();
}

// The model can be gone already, hence the check. Disconnecting comes first: a signal sent while
// the model is being released would otherwise run a refresh on a sheet that is half destroyed.
// Afterwards the model deletes itself, at once or when its running send has ended.
SendInvoiceSheet::~SendInvoiceSheet() {
    if (model_) {
        disconnect(model_.data(), nullptr, this, nullptr);
        model_->releaseWhenIdle();
    }
}

// Returns at once, since open() doesn't wait for the user. The sheet deletes itself on closing, so
// the returned pointer must not be kept beyond that without a guard. Without a `from` widget the
// sheet has no parent window.
SendInvoiceSheet* SendInvoiceSheet::present(const InvoicesEnvironment& environment, QWidget* from,
                                            std::string invoiceId,
                                            std::optional<DraftInvoiceRecord> invoice,
                                            std::optional<CustomerRecord> customer, email::SendMode mode) {
    auto* sheet = new SendInvoiceSheet(environment, std::move(invoiceId), std::move(invoice), std::move(customer),
                                       std::move(mode), from ? from->window() : nullptr);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

void SendInvoiceSheet::build() {
    using ui::layout::Aligned, ui::layout::Bind, ui::layout::Column, ui::layout::Gap, ui::layout::Margins,
        ui::layout::Row, ui::layout::Stretch, ui::layout::Stretched;
    ui::applyBrevantoScreenBackground(this);

    auto* title = new TokenLabel(qs(model_->mode().title()), Style::title, Colors::fg);
    title->setObjectName(QStringLiteral("sheetTitle"));

    scroll_ = ui::makeScreenScrollArea();
    auto* content = new QWidget;
    ui::applyBrevantoScreenBackground(content);
    column_ = new QWidget;
    // The column grows with the sheet up to this width. The stretches on both sides of it, added
    // below, take up what is left and keep it centred.
    column_->setMaximumWidth(Size::readableColumn);
    column_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    form_ = new QWidget;

    // Sender (Gmail only).
    senderGroup_ = new ui::SettingsGroup(false);

    // Recipient.
    auto* recipientGroup = new ui::SettingsGroup(false);
    recipient_ = new ui::SettingsFieldRow(QStringLiteral("E-mail"), {.placeholder = QStringLiteral("E-mailadres"), .contentKind = ui::FieldContentKind::email});
    recipient_->setAccessibleName(QStringLiteral("E-mail"));
    if (recipient_->lineEdit()) recipient_->lineEdit()->setAccessibleName(QStringLiteral("E-mail"));
    recipientGroup->addRow(recipient_);
    // Handlers in this method test model_ before using it, because the model has its own lifetime
    // and isn't a child of the sheet.
    connect(recipient_, &ui::SettingsFieldRow::textEdited, this, [this](const QString& text) {
        if (model_) model_->setRecipientEmail(text.toStdString());
    });

    // Message.
    templateGroup_ = new ui::SettingsGroup(false);
    templatePicker_ = new ui::SettingsSelectRow(QStringLiteral("Sjabloon"), QVariant(QString()), {}, false);
    templatePicker_->setAccessibleName(QStringLiteral("Sjabloon"));
    templateGroup_->addRow(templatePicker_);
    // Stays hidden until refreshTemplates() finds at least one template to offer, so the user
    // doesn't see an empty picker while the records are being loaded.
    templateGroup_->hide();
    connect(templatePicker_, &ui::SettingsSelectRow::selectionPicked, this, [this](const QVariant& value) {
        if (model_) model_->selectTemplate(value.toString().toStdString());
    });
    subject_ = new ui::VariableTextEditor(QString(), ui::VariableCatalog::invoiceGroups(), true,
                                          QStringLiteral("Onderwerp"), false, QStringLiteral("Onderwerp"));
    subject_->setAccessibleName(QStringLiteral("Onderwerp"));
    body_ = new ui::VariableTextEditor(QString(), ui::VariableCatalog::invoiceGroups(), false,
                                       QStringLiteral("Tekst"), false, QStringLiteral("Bericht"));
    body_->setAccessibleName(QStringLiteral("Bericht"));
    body_->setMinimumHeight(260);
    connect(subject_, &ui::VariableTextEditor::textChanged, this, [this](const QString& text) {
        if (model_) model_->setSubject(text.toStdString());
    });
    // The model takes a call of editBody() as an edit by the user, even if the text is the same.
    // That is why refreshTexts() has to silence this editor while it writes a template's text into
    // it.
    connect(body_, &ui::VariableTextEditor::textChanged, this, [this](const QString& text) {
        if (model_) model_->editBody(text.toStdString());
    });
    previewButton_ = accentButton(ui::BrevantoIcon::eye, QStringLiteral("Voorbeeld bekijken"), previewIcon_,
                                  previewSpinner_, previewLabel_);
    connect(previewButton_, &QAbstractButton::clicked, this, [this] {
        if (model_) model_->loadPreview();
    });

    // Attachments.
    attachmentGroup_ = new ui::SettingsGroup(false);
    // Must start hidden: refreshAttachments() sets the group's visibility only when the list of
    // keys has changed, and going from no files to no files is no change.
    attachmentGroup_->hide();
    addButton_ = accentButton(ui::BrevantoIcon::plus, QStringLiteral("Bijlage toevoegen"), addIcon_, addSpinner_,
                              addLabel_);
    connect(addButton_, &QAbstractButton::clicked, this, &SendInvoiceSheet::chooseAttachments);

    // Schedule.
    auto* scheduleGroup = new ui::SettingsGroup(false);
    scheduleToggle_ = new ui::SettingsToggleRow(QStringLiteral("Later versturen"), false, std::nullopt);
    scheduleToggle_->toggle()->setAccessibleName(QStringLiteral("Later versturen"));
    scheduleGroup->addRow(scheduleToggle_);
    dateRow_ = new QWidget;
    // The day opens the program's month grid; hour and minute are typed beside it.
    gridClock_ = std::make_unique<ModelClock>(QPointer<SendInvoiceModel>(model_));
    // The sheet asks for the organisation's settings only when it is shown, so the notation can
    // still be unknown at this point. refreshSchedule() passes it on again once it has been read.
    const std::optional<QString> dateFormat =
        model_ && model_->org() && model_->org()->dateFormat ? std::optional(qs(*model_->org()->dateFormat))
                                                             : std::nullopt;
    scheduleDay_ = new ui::BrevantoDateField(QString(), model_ ? model_->scheduleAt() : gridClock_->now(), QString(),
                                             dateFormat, ui::dateFieldLocale(dateFormat), *gridClock_);
    scheduleDay_->setObjectName(QStringLiteral("scheduleDay"));
    scheduleDay_->setContentsMargins(Spacing::none, Spacing::none, Spacing::none, Spacing::none);
    scheduleDay_->setSpokenLabel(QStringLiteral("Verzenddatum"));
    scheduleTime_ = new QTimeEdit;
    scheduleTime_->setObjectName(QStringLiteral("scheduleTime"));
    scheduleTime_->setDisplayFormat(QStringLiteral("HH:mm"));
    scheduleTime_->setAccessibleName(QStringLiteral("Verzendtijd"));
    Row{Gap(Spacing::sm), new TokenLabel(QStringLiteral("Verzenddatum"), Style::bodyMd, Colors::fg), Stretch,
        scheduleDay_, scheduleTime_}
        .attachTo(dateRow_);
    ui::applySettingsRowShape(dateRow_);
    scheduleGroup->addRow(dateRow_);
    // The model is told first, so its changed() signal can make the date row visible before the
    // scrolling below looks for it.
    connect(scheduleToggle_, &ui::SettingsToggleRow::toggled, this, [this](bool on) {
        if (model_) model_->setShowSchedule(on);
        if (!on) return;
        // The day and time rows come into the sheet's visible part, once laid out.
        QTimer::singleShot(0, this, [this] {
            // Forces the pending layout of the scrolled content; without it the scroll area would
            // work with the positions from before the row appeared.
            if (QWidget* inner = scroll_->widget(); inner != nullptr && inner->layout() != nullptr)
                inner->layout()->activate();
            // The switch may have been turned off again before this runs, in which case there is
            // no row to scroll to.
            if (dateRow_->isVisible()) scroll_->ensureWidgetVisible(dateRow_, 0, Spacing::lg);
        });
    });
    // A new day keeps the time that is in the time field. The day is read in Amsterdam time: a
    // moment of 1 July 2024 22:30 UTC is already 00:30 on 2 July there, so 2 July is used. An
    // empty date is ignored and the model keeps its moment.
    connect(scheduleDay_, &ui::BrevantoDateField::dateChanged, this, [this](std::optional<TimePoint> day) {
        if (day) pickSchedule(wallClock(*day).date(), scheduleTime_->time());
    });
    // The counterpart of the day handler: the day comes from the model's current moment and only
    // the time is new.
    connect(scheduleTime_, &QTimeEdit::timeChanged, this, [this](const QTime& time) {
        pickSchedule(wallClock(model_ ? model_->scheduleAt() : gridClock_->now()).date(), time);
    });

    // Buttons.
    cancel_ = new ui::BrevantoButton(QStringLiteral("Annuleren"), ui::ButtonTreatment::secondaryCompact);
    cancel_->setFocusPolicy(Qt::StrongFocus);
    submit_ = new ui::BrevantoButton(QString(), ui::ButtonTreatment::primaryCompact);
    submit_->setFocusPolicy(Qt::StrongFocus);
    submitSpinner_ = new ui::ActivitySpinner(14);
    submitSpinner_->setColor(Colors::accentInk);
    submitSpinner_->hide();
    Row{Gap(Spacing::sm), Aligned(submitSpinner_, Qt::AlignCenter)}.attachTo(submit_);
    close_ = new ui::BrevantoButton(QStringLiteral("Sluiten"), ui::ButtonTreatment::primaryCompact);
    close_->setFocusPolicy(Qt::StrongFocus);
    close_->hide();
    // Connected to the sheet's own reject(), so the button obeys the same refusal during a send as
    // the Escape key.
    connect(cancel_, &QAbstractButton::clicked, this, &SendInvoiceSheet::reject);
    connect(close_, &QAbstractButton::clicked, this, &QDialog::accept);
    // Calls submit() without its argument, so the model can first ask about unfilled placeholders.
    // The box in askSendUnfilled() is what calls it again with true.
    connect(submit_, &QAbstractButton::clicked, this, [this] {
        if (model_) model_->submit();
    });
    // Ctrl+Return sends, as the confirm button does.
    auto* sendShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    connect(sendShortcut, &QShortcut::activated, this, [this] {
        // A shortcut of the sheet fires whatever state the button is in. These checks keep it from
        // sending without a recipient, while offline, during a running send, or after the outcome
        // has replaced the form.
        if (model_ && submit_->isVisible() && submit_->isEnabled()) model_->submit();
    });

    senderSection_ = ui::headedSection(QStringLiteral("Verzenden via"), {senderGroup_});
    senderSection_->hide();
    attachmentsSection_ = ui::headedSection(QStringLiteral("Bijlagen (optioneel, max 3 bestanden, 10 MB totaal)"),
                                  {attachmentGroup_, Aligned(addButton_, Qt::AlignLeft)});
    scheduleSection_ = ui::headedSection(QStringLiteral("Inplannen"), {scheduleGroup});

    // The form; the outcome replaces it once sent.
    Column{
        Gap(Spacing::lg),
        banners_ = new ui::SectionSlot,
        senderSection_,
        ui::headedSection(QStringLiteral("Ontvanger"), {recipientGroup}),
        ui::headedSection(QStringLiteral("Bericht"), {templateGroup_, subject_, body_,
                                             variablesSlot_ = new ui::SectionSlot,
                                             previewErrorSlot_ = new ui::SectionSlot,
                                             Aligned(previewButton_, Qt::AlignLeft)}),
        attachmentsSection_,
        scheduleSection_,
    }.attachTo(form_);
    // outcome_ is bound to an empty column above the form. It takes no content until refresh()
    // puts the outcome alert in it and hides the form.
    Column{Margins(Spacing::lg), Gap(Spacing::lg), Column{Bind(&outcome_), Gap(Spacing::sm)}, form_, Stretch}
        .attachTo(column_);
    Row{Gap(Spacing::sm), Stretch, Stretched(column_, 100), Stretch}.attachTo(content);
    scroll_->setWidget(content);
    Column{
        Row{Margins(Spacing::lg, Spacing::md, Spacing::lg, Spacing::xs), Gap(Spacing::sm), title, Stretch},
        Stretched(scroll_),
        Row{Margins(Spacing::lg, Spacing::smd, Spacing::lg, Spacing::mdl), Gap(Spacing::sm), cancel_, Stretch, submit_,
            close_},
    }.attachTo(this);

    // The pairs run from first to last because each call places its second widget right behind its
    // first. A new control in this chain needs both neighbours adjusted, in the same order.
    setTabOrder(recipient_, subject_);
    setTabOrder(subject_, body_);
    setTabOrder(body_, previewButton_);
    setTabOrder(previewButton_, addButton_);
    setTabOrder(addButton_, scheduleToggle_->toggle());
    setTabOrder(scheduleToggle_->toggle(), scheduleDay_->valueButton());
    setTabOrder(scheduleDay_->valueButton(), scheduleTime_);
    setTabOrder(scheduleTime_, cancel_);
    setTabOrder(cancel_, submit_);
}

// A dialog can be shown more than once, for instance after it was hidden. That does no harm, as
// the model performs its initial load once however often it is asked.
void SendInvoiceSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (model_) model_->loadInitialData();
}

// Escape and the cancel button both end up here. While a send is running the request is ignored,
// so the user stays to see the outcome or the error.
void SendInvoiceSheet::reject() {
    if (model_ && model_->isSending()) return;
    QDialog::reject();
}

void SendInvoiceSheet::closeEvent(QCloseEvent* event) {
    // Covers closing by the window's own close button. Ignoring the event leaves the window open.
    // Destruction together with a parent window doesn't pass through here; for that case the
    // destructor hands the model over to its running send.
    if (model_ && model_->isSending()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void SendInvoiceSheet::refreshTexts() {
    if (!model_) return;
    // The sheet's own writes are no edits: the editors stay silent meanwhile.
    const QString recipient = qs(model_->recipientEmail());
    // A field that already shows the right text is left alone, which preserves the cursor while
    // the user types. This row is written without silencing it: an echo would only bring the model
    // its own text back.
    if (recipient_->text() != recipient) recipient_->setText(recipient);
    const QString subject = qs(model_->subject());
    if (subject_->text() != subject) {
        const QSignalBlocker blocker(subject_);
        subject_->setText(subject);
    }
    const QString body = qs(model_->messageBody());
    if (body_->text() != body) {
        // Without the blocker, textChanged would reach editBody() and a template's fresh text
        // would count as typed by the user, so the next template switch would ask whether to
        // overwrite it. The blocker lasts until the end of this block.
        const QSignalBlocker blocker(body_);
        body_->setText(body);
    }
}

// Runs on every changed(), so it must be cheap to repeat and give the same picture for the same
// state. It reads the model anew and keeps no copy of it, apart from the remembered keys with
// which the helpers decide whether rows have to be rebuilt.
void SendInvoiceSheet::refresh() {
    if (!model_) return;
    const bool sending = model_->isSending();
    // Freezes the whole form at once during a send. The footer lies outside this column, so
    // refreshFooter() handles its buttons separately.
    column_->setEnabled(!sending);
    form_->setVisible(!model_->sent());
    refreshBanners();
    refreshVariableNotes();
    refreshSender();
    refreshTemplates();
    refreshAttachments();
    refreshSchedule();
    refreshFooter();

    const bool loadingPreview = model_->isLoadingPreview();
    previewButton_->setEnabled(model_->canPreview());
    previewIcon_->setVisible(!loadingPreview);
    previewSpinner_->setVisible(loadingPreview);
    previewLabel_->setText(loadingPreview ? QStringLiteral("Voorbeeld laden…") : QStringLiteral("Voorbeeld bekijken"));
    previewErrorSlot_->setShape(model_->previewError(), [this]() -> QWidget* {
        return model_->previewError() ? alert(SemanticTone::danger, *model_->previewError()) : nullptr;
    });

    // The flag keeps a later changed() from adding a second outcome below the first. It also means
    // the title and message are read once, at the first refresh after the send succeeded.
    if (model_->sent() && !outcomeBuilt_) {
        outcomeBuilt_ = true;
        auto* box = alert(model_->scheduled() ? SemanticTone::info : SemanticTone::ok, model_->outcomeTitle(),
                          model_->outcomeMessage());
        box->setObjectName(QStringLiteral("outcome"));
        outcome_->addWidget(box);
    }
    // Lets the model end the preview by itself. The other way round, closing the dialog reaches
    // the model through the finished() connection in showPreviewSheet().
    if (!model_->showPreview() && preview_) preview_->close();
}

void SendInvoiceSheet::refreshBanners() {
    const bool offline = model_->isOffline();
    // The pair holds everything that the builder depends on: the error text and the offline state.
    // Both alerts can be up together, with the error on top.
    banners_->setShape(std::make_pair(model_->errorMessage(), offline), [this, offline]() -> QWidget* {
        if (!model_->errorMessage() && !offline) return nullptr;
        std::vector<ui::layout::BoxItem> alerts{ui::layout::Gap(Spacing::lg)};
        if (model_->errorMessage()) alerts.emplace_back(alert(SemanticTone::danger, *model_->errorMessage()));
        if (offline)
            alerts.emplace_back(alert(SemanticTone::warn, QStringLiteral("Offline"),
                                      QStringLiteral("Versturen vereist een internetverbinding.")));
        auto* box = new QWidget;
        ui::layout::Column{std::move(alerts)}.attachTo(box);
        return box;
    });
}

void SendInvoiceSheet::refreshSender() {
    const auto& info = model_->gmailInfo();
    senderSection_->setVisible(model_->showsSender());
    // Rows are rebuilt only when the Gmail data differs. Picking an alias changes the model and
    // leads back here, and rebuilding then would remove the picker in the middle of its own
    // signal. senderBuilt_ lets the first pass through even when there is no data yet, which would
    // otherwise equal the empty shownGmail_.
    if (senderBuilt_ && info == shownGmail_) {
        if (aliasPicker_) aliasPicker_->setSelection(QVariant(qs(model_->selectedAlias())));
        return;
    }
    senderBuilt_ = true;
    shownGmail_ = info;
    // Goes over a copy of the list, since removeRow() alters the group's rows during the loop. The
    // picker may be one of them, so its pointer is cleared right after.
    for (QWidget* row : QList<QWidget*>(senderGroup_->rows())) senderGroup_->removeRow(row);
    aliasPicker_ = nullptr;
    if (!info || !info->isGmail) return;
    // A choice needs at least two aliases. With none or one the account's address is shown as
    // plain text, and aliasPicker_ stays null.
    if (info->aliases.size() < 2) {
        auto* row = new QWidget;
        auto* label = new TokenLabel(QStringLiteral("Afzender"), Style::bodyMd, Colors::fg);
        auto* address = new TokenLabel(qs(info->gmailAddress.value_or("")), Style::bodySm, Colors::fg);
        address->setObjectName(QStringLiteral("senderAddress"));
        ui::layout::Row{ui::layout::Gap(Spacing::sm), label, ui::layout::Stretch, address}.attachTo(row);
        ui::applySettingsRowShape(row);
        senderGroup_->addRow(row);
        return;
    }
    std::vector<ui::SettingsSelectRow::Option> options;
    for (const auto& alias : info->aliases) {
        // The value is the bare address that goes to the model; " (standaard)" is added to the
        // visible label only and can't end up in a sender address.
        options.push_back({QVariant(qs(alias.email)),
                           qs(alias.email) + (alias.isDefault ? QStringLiteral(" (standaard)") : QString())});
    }
    aliasPicker_ = new ui::SettingsSelectRow(QStringLiteral("Afzender"), QVariant(qs(model_->selectedAlias())),
                                             std::move(options), false);
    aliasPicker_->setAccessibleName(QStringLiteral("Afzender"));
    connect(aliasPicker_, &ui::SettingsSelectRow::selectionPicked, this, [this](const QVariant& value) {
        if (model_) model_->setSelectedAlias(value.toString().toStdString());
    });
    senderGroup_->addRow(aliasPicker_);
}

void SendInvoiceSheet::refreshTemplates() {
    const auto& templates = model_->templates();
    templateGroup_->setVisible(!templates.empty());
    std::vector<std::string> ids;
    for (const auto& t : templates) ids.push_back(t.id);
    // The option list is replaced only when the ids or their order differ, not on each keystroke
    // that leads to a refresh.
    if (ids != shownTemplateIds_) {
        shownTemplateIds_ = ids;
        std::vector<ui::SettingsSelectRow::Option> options;
        for (const auto& t : templates) options.push_back({QVariant(qs(t.id)), qs(email::templateLabel(t))});
        templatePicker_->setOptions(std::move(options));
    }
    // Set on every pass because the model decides which template counts as selected. It remembers
    // the earlier one while the overwrite question is open, and the picker has to follow whichever
    // it settles on.
    templatePicker_->setSelection(QVariant(qs(model_->selectedTemplateId())));
    const bool sending = model_->isSending();
    subject_->setEditingDisabled(sending);
    body_->setEditingDisabled(sending);
}

void SendInvoiceSheet::refreshAttachments() {
    attachmentsSection_->setVisible(model_->showsAttachmentsSection());
    const auto& files = model_->attachedFiles();
    std::vector<std::string> keys;
    for (const auto& file : files) keys.push_back(file.key);
    // The keys identify the files. As long as they are the same, the rows stay, so typing
    // elsewhere in the form doesn't take the focus away from a remove button.
    if (keys != shownAttachmentKeys_) {
        shownAttachmentKeys_ = keys;
        for (QWidget* row : QList<QWidget*>(attachmentGroup_->rows())) attachmentGroup_->removeRow(row);
        for (const auto& file : files) {
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("attachmentRow"));
            auto* icon = new ui::TokenIconView(ui::BrevantoIcon::facturen, 15, Colors::fg);
            auto* name = new TokenLabel(qs(file.filename), Style::bodyMd, Colors::fg);
            // With its own width ignored, a long file name can't widen the sheet; it gets the room
            // that the icon, size and button leave over.
            name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            auto* size = new TokenLabel(SendInvoiceModel::attachmentSizeText(file.size), Style::bodySm, Colors::fg);
            auto* remove = new ui::PlainButton(0);
            remove->setObjectName(QStringLiteral("removeAttachment"));
            remove->add(new ui::TokenIconView(ui::BrevantoIcon::xCircle, 15, Colors::dangerDot));
            remove->setAccessibleName(QStringLiteral("Verwijder ") + qs(file.filename));
            remove->setToolTip(QStringLiteral("Verwijder bijlage"));
            remove->setCursor(Qt::PointingHandCursor);
            remove->setFocusPolicy(Qt::StrongFocus);
            // Copied by value into the handler: `file` refers to an element of the model's list,
            // which is no longer valid once that list changes.
            const std::string key = file.key;
            connect(remove, &QAbstractButton::clicked, this, [this, key] {
                if (model_) model_->removeAttachment(key);
            });
            ui::layout::Row{ui::layout::Gap(Spacing::sm), icon, ui::layout::Stretched(name), size, remove}.attachTo(row);
            ui::applySettingsRowShape(row);
            attachmentGroup_->addRow(row);
        }
        attachmentGroup_->setVisible(!files.empty());
    }
    const bool uploading = model_->isUploading();
    // With three files attached the button disappears, as 3 is not below the maximum of 3. While
    // uploading or offline it remains in view but is disabled.
    addButton_->setVisible(model_->showsAddAttachment());
    addButton_->setEnabled(model_->canAddAttachment());
    addIcon_->setVisible(!uploading);
    addSpinner_->setVisible(uploading);
    addLabel_->setText(uploading ? QStringLiteral("Uploaden…") : QStringLiteral("Bijlage toevoegen"));
}

void SendInvoiceSheet::refreshSchedule() {
    scheduleSection_->setVisible(model_->mode().showsSchedule());
    scheduleToggle_->setOn(model_->showSchedule());
    dateRow_->setVisible(model_->showSchedule());
    // The fields are left alone while the schedule is off; switching it on brings a refresh that
    // fills them with the current moment.
    if (model_->showSchedule()) {
        // The day in the organisation's notation, once its settings are read.
        const std::optional<QString> dateFormat =
            model_->org() && model_->org()->dateFormat ? std::optional(qs(*model_->org()->dateFormat)) : std::nullopt;
        scheduleDay_->setOrgFormat(dateFormat);
        scheduleDay_->setGridLocale(ui::dateFieldLocale(dateFormat));
        // Has to stand before setMinimumTime(), which can raise the time by itself. An unblocked
        // timeChanged would call pickSchedule() with a time the user didn't choose, and that calls
        // this method again while the fields are half updated.
        const QSignalBlocker blocker(scheduleTime_);
        const QDateTime shown = wallClock(model_->scheduleAt());
        // Only moments from now on are offered: no earlier day in the grid, and
        // on today no earlier time.
        const QDateTime now = wallClock(model_->now());
        // The minimum goes in before the time. With now at 14:07, today allows 14:07 and later,
        // and another day starts at 00:00. Going from today to tomorrow 09:00 in the opposite
        // order would meet the old minimum and turn 09:00 into 14:07.
        scheduleDay_->setEarliestDay(model_->now());
        scheduleTime_->setMinimumTime(shown.date() <= now.date() ? QTime(now.time().hour(), now.time().minute())
                                                                 : QTime(0, 0));
        scheduleDay_->setDate(model_->scheduleAt());
        // Written only when different, so the cursor stays put in the hour or minute the user is
        // typing.
        if (scheduleTime_->time() != shown.time()) scheduleTime_->setTime(shown.time());
    }
    // The month grid goes with the form: once the send starts, and when the
    // schedule is switched off.
    if (!model_->showSchedule() || model_->isSending() || model_->sent()) scheduleDay_->setPickerShown(false);
}

// Both schedule fields come together here. Say it is 14:07:35 and the plan is tomorrow 09:00:
// picking today gives today 09:00, which is past, so the moment becomes today 14:07.
void SendInvoiceSheet::pickSchedule(const QDate& day, const QTime& time) {
    if (!model_ || !day.isValid() || !time.isValid()) return;
    // Any moment from now on: a moment already past becomes now (to the minute).
    TimePoint moment = fromWallClock(QDateTime(day, QTime(time.hour(), time.minute()), Qt::UTC));
    // "Now" is cut to the minute like the picked moment. At 14:07:35 a choice of 14:07 is then
    // equal to the earliest moment and accepted, where a comparison with the exact time would find
    // it 35 seconds too early.
    const TimePoint earliest = fromWallClock(wallClock(model_->now()));
    if (moment < earliest) moment = earliest;
    // An unchanged moment isn't sent to the model, so no changed() follows. The fields may still
    // show the refused input, which is why the refresh after this runs in either case.
    if (moment != model_->scheduleAt()) model_->setScheduleAt(moment);
    refreshSchedule();
}

void SendInvoiceSheet::refreshFooter() {
    const bool sent = model_->sent();
    cancel_->setVisible(!sent);
    cancel_->setEnabled(!model_->isSending());
    submit_->setVisible(!sent);
    close_->setVisible(sent);
    submit_->setEnabled(model_->canSubmit());
    // The model gives no label while it is sending; that absence is what switches the button to
    // its spinner.
    const auto label = model_->submitLabel();
    if (label) {
        submitSpinner_->hide();
        submit_->setMinimumWidth(0);
        submit_->setText(*label);
        submit_->setAccessibleName(*label);
    } else {
        // The current width is fixed before the text is cleared, otherwise the button would shrink
        // to the spinner and the footer would jump. The branch above lifts the limit again. The
        // accessible name isn't touched here, so the button keeps its last name for screen
        // readers.
        submit_->setMinimumWidth(submit_->width());
        submit_->setText(QString());
        submitSpinner_->show();
    }
}

void SendInvoiceSheet::chooseAttachments() {
    // Asks the model again, because the button's enabled state dates from the last refresh. The
    // number and size of the chosen files aren't checked here; addAttachments() does that.
    if (!model_ || !model_->canAddAttachment()) return;
    fileDialogs_->openFiles(this, QStringLiteral("Bijlage toevoegen"),
                            {ui::nameFilter(QStringLiteral("Bijlagen"), {QStringLiteral("pdf"), QStringLiteral("jpg"),
                                                                         QStringLiteral("jpeg"), QStringLiteral("png"),
                                                                         QStringLiteral("gif")})},
                            [this](const QStringList& paths) {
                                if (paths.isEmpty() || !model_) return;  // cancelled: nothing happens
                                model_->addAttachments(paths);
                            });
}

void SendInvoiceSheet::askOverwrite() {
    // One question at a time: a further request while the box is open is dropped, and the open box
    // answers for it.
    if (confirm_) return;
    auto* box = ui::plainMessageBox(this);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(QStringLiteral("Berichttekst bewerkt"));
    box->setText(QStringLiteral("Berichttekst bewerkt"));
    ui::setPlainInformativeText(
        box, QStringLiteral("Je hebt de berichttekst bewerkt. Wil je die overschrijven met de nieuwe sjabloon?"));
    QPushButton* keep = box->addButton(QStringLiteral("Behouden"), QMessageBox::RejectRole);
    QPushButton* overwrite = box->addButton(QStringLiteral("Overschrijven"), QMessageBox::AcceptRole);
    // Enter and Escape both keep the user's text, so overwriting takes a deliberate click or key
    // on the other button.
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    connect(box, &QMessageBox::finished, this, [this, box, overwrite] {
        if (!model_) return;
        // Anything other than the overwrite button counts as keeping the text. The model thus gets
        // an answer however the box is closed, and a pending template switch isn't left hanging.
        if (box->clickedButton() == overwrite) model_->overwriteBody();
        else model_->keepEditedBody();
    });
    confirm_ = box;
    box->open();
}

namespace {

// Shows the keys in the order given, in the form in which they stand in the text: "contactpersoon"
// becomes {{contactpersoon}}, and several are separated by commas.
QString placeholderList(const std::vector<std::string>& keys) {
    QStringList names;
    for (const auto& key : keys) names << QStringLiteral("{{%1}}").arg(qs(key));
    return names.join(QStringLiteral(", "));
}

// "het factuurnummer", "het factuurnummer en de betaallink", …
QString filledWhenSentWords(const std::vector<std::string>& keys) {
    QStringList names;
    for (const auto& key : keys) names << qs(email::filledWhenSentName(key));
    // With no names this gives an empty text and with one name just that name. Without this exit a
    // single name would get a stray " en " in front of it. Three names A, B and C become "A, B en
    // C".
    if (names.size() < 2) return names.join(QString());
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" en ") + last;
}

}  // namespace

void SendInvoiceSheet::refreshVariableNotes() {
    const auto unfilled = model_->unfilledVariables();
    const auto whenSent = model_->variablesFilledWhenSent();
    // Both lists form the key, so the notes follow a placeholder that is typed or removed. The
    // builder captures the lists by reference and must therefore not be kept or run after this
    // method returns.
    variablesSlot_->setShape(std::make_pair(unfilled, whenSent), [&]() -> QWidget* {
        if (unfilled.empty() && whenSent.empty()) return nullptr;
        std::vector<ui::layout::BoxItem> notes{ui::layout::Gap(Spacing::sm)};
        if (!unfilled.empty()) {
            auto* note = alert(SemanticTone::warn, QStringLiteral("Niet ingevuld: %1").arg(placeholderList(unfilled)),
                               QStringLiteral("Deze variabelen kent Brevanto niet voor deze factuur; ze gaan letterlijk "
                                              "mee. Vul de tekst zelf in of haal ze weg."));
            note->setObjectName(QStringLiteral("unfilledVariables"));
            notes.emplace_back(note);
        }
        if (!whenSent.empty()) {
            auto* note = alert(SemanticTone::info,
                               QStringLiteral("Bij het versturen ingevuld: %1").arg(filledWhenSentWords(whenSent)));
            note->setObjectName(QStringLiteral("variablesFilledWhenSent"));
            notes.emplace_back(note);
        }
        auto* box = new QWidget;
        ui::layout::Column{std::move(notes)}.attachTo(box);
        return box;
    });
}

void SendInvoiceSheet::askSendUnfilled() {
    // Like the overwrite question, this box is opened once at a time, and it doesn't block: the
    // answer arrives in finished() below.
    if (unfilledConfirm_ || !model_) return;
    auto* box = ui::plainMessageBox(this);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Variabelen niet ingevuld"));
    box->setText(QStringLiteral("Variabelen niet ingevuld"));
    ui::setPlainInformativeText(
        box, QStringLiteral("%1 staat nog letterlijk in de e-mail. Wil je toch versturen?")
                 .arg(placeholderList(model_->unfilledVariables())));
    QPushButton* back = box->addButton(QStringLiteral("Terug"), QMessageBox::RejectRole);
    QPushButton* send = box->addButton(QStringLiteral("Toch versturen"), QMessageBox::AcceptRole);
    // Going back is the answer for Enter and Escape, so a message with open placeholders isn't
    // sent by a reflex key press.
    box->setDefaultButton(back);
    box->setEscapeButton(back);
    connect(box, &QMessageBox::finished, this, [this, box, send] {
        // Passing true skips the question, which would otherwise come up again for the same
        // placeholders. Going back needs no call, because the model only asked and has not started
        // to send.
        if (model_ && box->clickedButton() == send) model_->submit(true);
    });
    unfilledConfirm_ = box;
    box->open();
}

void SendInvoiceSheet::showPreviewSheet() {
    // The signal only says that a reply arrived; the reply itself is read from the model, so
    // without one there is nothing to show.
    if (!model_ || !model_->previewResult()) return;
    if (preview_) preview_->close();
    auto* sheet = new SendPreviewSheet(*model_->previewResult(), this);
    // finished() comes for the close button as well as for Escape and the window's own close
    // button, so the model hears of each of these.
    connect(sheet, &QDialog::finished, this, [this] {
        if (model_) model_->closePreview();
    });
    preview_ = sheet;
    sheet->open();
}

// Finds the buttons by the object name that refreshAttachments() gives them, in the order of the
// rows. The pointers are valid only until the attachment list changes, as the rows are then built
// anew.
QList<QAbstractButton*> SendInvoiceSheet::removeButtons() const {
    QList<QAbstractButton*> buttons;
    for (QWidget* row : attachmentGroup_->rows())
        if (auto* button = row->findChild<QAbstractButton*>(QStringLiteral("removeAttachment"))) buttons << button;
    return buttons;
}

// Visibility is judged relative to the sheet, so this also works before the sheet is on screen,
// and text in hidden sections is left out. Labels scrolled out of view do count; text inside input
// fields isn't a label and is missing.
QStringList SendInvoiceSheet::visibleTexts() const {
    QStringList texts;
    for (auto* label : findChildren<QLabel*>())
        if (label->isVisibleTo(this) && !label->text().isEmpty()) texts << label->text();
    return texts;
}

}  // namespace brevanto
