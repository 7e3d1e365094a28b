/*
 * Builds the modal sheets in which a customer or a contact person is edited, and the question
 * asked before a contact person is deleted. Each dialog owns a form model: edits in the rows go
 * into the model, its changed signal leads to refresh, which brings the widgets in line, and its
 * finished signal accepts the dialog. The customer form is generated from the table
 * customerFormRows(), while the contact-person form is laid out and wired by hand. Both present
 * functions build a dialog and pass it to presentSheet, which makes it delete itself on close, so
 * a returned pointer must not be used after that.
 */
#include "Screens/Customers/CustomerSheets.hpp"

#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include "UI/AvatarPicker.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/FileDialogs.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/PlainMessageBox.hpp"

namespace brevanto {

using namespace ui;
namespace Colors = ui::BrevantoTokens::Colors;
namespace Spacing = ui::BrevantoTokens::Spacing;
using Style = ui::BrevantoTokens::Typography::Style;

namespace {

// The bar of a sheet: cancel on the leading side, the title, confirm on the trailing side.
QWidget* sheetBar(const QString& title, QAbstractButton* cancel, QAbstractButton* confirm, QWidget* extra,
                  QWidget* parent) {
    using ui::layout::BoxItem, ui::layout::Gap, ui::layout::Margins, ui::layout::Row, ui::layout::Stretch;
    auto* bar = new QWidget(parent);
    auto* label = new TokenLabel(title, Style::cardTitle, Colors::fg, bar);
    // ContactPersonEditDialog finds the label by this name to change the title later; renaming it
    // here alone would leave that dialog without its label.
    label->setObjectName(QStringLiteral("sheetTitle"));
    label->setTextFormat(Qt::PlainText);
    std::vector<BoxItem> items{Margins(Spacing::md, Spacing::smd), Gap(Spacing::sm), cancel, Stretch, label, Stretch};
    // An extra widget stands right before confirm, so the customer form's spinner appears where
    // the hidden save button was.
    if (extra) items.emplace_back(extra);
    items.emplace_back(confirm);
    Row(std::move(items)).attachTo(bar);
    return bar;
}

// A scroll area holding one column, at most 640 wide and centred, `margin` from the edges.
QScrollArea* scrollingColumn(QWidget* parent, QWidget* body, int margin) {
    using ui::layout::Gap, ui::layout::Margins, ui::layout::Row, ui::layout::StretchBy, ui::layout::Stretched;
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    applyBrevantoScreenBackground(scroll);
    auto* outer = new QWidget;
    // The cap is on the body and not on the scrolled widget: outer follows the width of the
    // viewport, and what the body may not use is left at its sides.
    body->setMaximumWidth(ui::BrevantoTokens::Size::readableColumn);
    Row{Margins(margin), Gap(Spacing::sm), StretchBy(0), Stretched(body), StretchBy(0)}.attachTo(outer);
    scroll->setWidget(outer);
    return scroll;
}

// A titled group, with a note under it when given.
QWidget* section(const QString& title, SettingsGroup* group, QWidget* parent, int gap = Spacing::sm,
                 QWidget* note = nullptr) {
    using ui::layout::Column, ui::layout::Gap;
    auto* box = new QWidget(parent);
    auto* header = new SectionHeader(title, box);
    if (note) Column{Gap(gap), header, group, note}.attachTo(box);
    else Column{Gap(gap), header, group}.attachTo(box);
    return box;
}

// The small print under a group, inset like the group's texts.
TokenLabel* groupNote(const QString& text, Style style) {
    auto* note = new TokenLabel(text, style, Colors::fgMuted);
    note->setWordWrap(true);
    note->setContentsMargins(Spacing::listRowH, Spacing::none, Spacing::listRowH, Spacing::none);
    return note;
}

// Values are stored as QVariant strings, which is what lets the customer form turn a picked value
// back into buffer text with toString().
std::vector<SettingsSelectRow::Option> selectOptions(const std::vector<FormOption>& options) {
    std::vector<SettingsSelectRow::Option> out;
    for (const auto& o : options) out.push_back({QVariant(o.value), o.label});
    return out;
}

}  // namespace

// Both sizes are first cut to the screen's free area less 40 by 60. With 1280 x 720 free, the room
// is 1240 x 660, so an ideal of 680 x 780 opens as 680 x 660 while a minimum of 560 x 640 stays as
// it is. Without a screen the sizes are used unchanged.
void presentSheet(QDialog* sheet, QWidget* over, QSize minimum, QSize ideal) {
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    QScreen* screen = over && over->screen() ? over->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QSize room = screen->availableGeometry().size() - QSize(40, 60);
        // The minimum is cut as well, since a minimum larger than the screen would keep the sheet
        // from ever fitting. With 600 free in height, a minimum of 640 becomes 540.
        minimum = minimum.boundedTo(room);
        ideal = ideal.boundedTo(room);
    }
    sheet->setMinimumSize(minimum);
    // An ideal smaller than the minimum in either direction is raised to it.
    sheet->resize(ideal.expandedTo(minimum));
    // open() returns at once, unlike exec(), so the outcome reaches the caller through signals or
    // callbacks and not through a return value.
    sheet->open();
}

// MARK: Customer form

CustomerEditDialog::CustomerEditDialog(CustomersEnvironment environment, std::optional<std::string> customerId,
                                       CustomerFormModel::OnCreated onCreated, QWidget* parent)
    : QDialog(parent),
      model_(new CustomerFormModel(std::move(environment), std::move(customerId), std::move(onCreated), this)) {
    using ui::layout::Column, ui::layout::Gap, ui::layout::Stretch, ui::layout::Stretched;
    setWindowTitle(model_->title());
    cancel_ = new BrevantoButton(QStringLiteral("Annuleer"), ButtonTreatment::ghost, this);
    save_ = new BrevantoButton(QStringLiteral("Bewaar"), ButtonTreatment::primaryCompact, this);
    spinner_ = new ActivitySpinner(18, this);
    spinner_->hide();
    // Made before the rows and sections because the sections take it as their parent; its own
    // parent comes when it is placed in the scroll area.
    column_ = new QWidget;
    alertSlot_ = Column{}.create();

    auto* company = new SettingsGroup(false);
    auto* address = new SettingsGroup(false);
    auto* registrations = new SettingsGroup(false);
    auto* invoicing = new SettingsGroup(false);
    // Group by group, so that the rows are made (and tabbed through) in the
    // order they are shown.
    const std::pair<CustomerFormGroup, SettingsGroup*> groups[] = {{CustomerFormGroup::company, company},
                                                                   {CustomerFormGroup::address, address},
                                                                   {CustomerFormGroup::registrations, registrations},
                                                                   {CustomerFormGroup::invoicing, invoicing}};
    // Walks the whole table once per group and skips rows of other groups, so the order on screen
    // is the order of the groups first and the table's order within each. The addresses of the
    // table's rows are kept in fields_ and selects_, so customerFormRows() must return storage
    // that outlives the dialog.
    for (const auto& [placed, group] : groups) {
        for (const CustomerFormRow& form : customerFormRows()) {
            if (form.group != placed) continue;
            const auto buffer = form.buffer;
            // One handler serves text and select rows alike: buffer is a pointer to the member
            // this row edits. The handler copies the current buffers, replaces that one member and
            // hands the set back through setBuffers, so the other fields keep their values.
            const auto edit = [this, buffer](const QString& text) {
                CustomerFormBuffers b = model_->buffers();
                b.*buffer = text;
                model_->setBuffers(std::move(b));
            };
            // form.options is a pointer to a model method that yields the choices; a row without
            // one becomes a text field.
            if (form.options) {
                // The selection starts as an empty string; fill puts in the buffer's value once
                // the model has loaded.
                auto* row = new SettingsSelectRow(form.label, QVariant(QString()),
                                                  selectOptions((model_->*form.options)()), true, group);
                group->addRow(row);
                selects_.emplace_back(&form, row);
                connect(row, &SettingsSelectRow::selectionPicked, this,
                        [edit](const QVariant& value) { edit(value.toString()); });
            } else {
                auto* row = new SettingsFieldRow(form.label, {.placeholder = form.placeholder}, group);
                group->addRow(row);
                fields_.emplace_back(&form, row);
                connect(row, &SettingsFieldRow::textEdited, this, edit);
            }
        }
    }

    Column{
        Gap(Spacing::lg),
        alertSlot_,
        section(QStringLiteral("Bedrijf"), company, column_),
        section(QStringLiteral("Adres"), address, column_),
        section(QStringLiteral("Registraties"), registrations, column_, Spacing::sm,
                groupNote(QStringLiteral("KvK- en BTW-validatie gebeurt bij synchronisatie."), Style::caption)),
        section(QStringLiteral("Facturatie"), invoicing, column_),
        Stretch,
    }.attachTo(column_);
    Column{sheetBar(model_->title(), cancel_, save_, spinner_, this),
           Stretched(scrollingColumn(this, column_, Spacing::lg))}
        .attachTo(this);

    connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(save_, &QAbstractButton::clicked, model_, &CustomerFormModel::save);
    // Qt maps Qt::CTRL to the Command key on macOS, so the shortcut is Cmd+Return there.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    connect(shortcut, &QShortcut::activated, model_, &CustomerFormModel::save);
    connect(model_, &CustomerFormModel::changed, this, &CustomerEditDialog::refresh);
    connect(model_, &CustomerFormModel::finished, this, &QDialog::accept);
    // Started after the connections are made, so that a change signalled during start already
    // reaches refresh. The refresh that follows sets the first state even if start signals
    // nothing.
    model_->start();
    refresh();
}

// Finds a text row by its exact label. Select rows are kept in a separate list, so their labels
// give null, as does an unknown one.
SettingsFieldRow* CustomerEditDialog::field(const QString& label) const {
    for (const auto& [form, row] : fields_) {
        if (form->label == label) return row;
    }
    return nullptr;
}

// Copies the buffers into the rows, writing just those that differ. For selects the comparison is
// made on the string form, matching the values built by selectOptions.
void CustomerEditDialog::fill() {
    // A field typed in shows its buffer already; the others show what came.
    const CustomerFormBuffers& b = model_->buffers();
    for (const auto& [form, row] : fields_)
        if (row->text() != b.*form->buffer) row->setText(b.*form->buffer);
    for (const auto& [form, row] : selects_)
        if (row->selection().toString() != b.*form->buffer) row->setSelection(b.*form->buffer);
}

// Runs at the end of construction and on each changed signal, so it must give the right result
// when repeated with the same model state.
void CustomerEditDialog::refresh() {
    // Until the model has loaded, its buffers are not yet written into the rows.
    if (model_->isLoaded()) fill();
    // The choices are read anew each time, so a list that changed since the rows were built
    // reaches them.
    for (const auto& [form, row] : selects_) row->setOptions(selectOptions((model_->*form->options)()));
    // While a save runs, the spinner replaces the save button, and the form and cancel are
    // disabled, so the fields on screen keep the values they had when the save began.
    const bool saving = model_->isSaving();
    save_->setVisible(!saving);
    spinner_->setVisible(saving);
    save_->setEnabled(model_->canSave());
    cancel_->setEnabled(!saving);
    column_->setEnabled(!saving);
    const auto& error = model_->errorMessage();
    // The alert carries its message in a property to compare against. An unchanged message keeps
    // its widget; going from "A" to "B" deletes it here and the next step builds a new one; going
    // from "A" to no error just deletes it.
    if (alert_ && (!error || alert_->property("text").toString() != *error)) {
        // Deleting the widget also clears alert_, a QPointer, and the check below relies on that
        // to see that a new alert is needed.
        delete alert_.data();
    }
    if (error && !alert_) {
        alert_ = BrevantoAlert::line(SemanticTone::danger, *error, column_);
        alert_->setProperty("text", *error);
        alertSlot_->addWidget(alert_);
    }
}

// The parent is the window around `over`, not `over` itself, so the sheet belongs to the whole
// window. A null `over` gives a sheet without a parent, sized by the primary screen.
CustomerEditDialog* CustomerEditDialog::present(QWidget* over, CustomersEnvironment environment,
                                                std::optional<std::string> customerId,
                                                CustomerFormModel::OnCreated onCreated) {
    auto* dialog = new CustomerEditDialog(std::move(environment), std::move(customerId), std::move(onCreated),
                                          over ? over->window() : nullptr);
    presentSheet(dialog, over, kMinimum, kIdeal);
    return dialog;
}

// MARK: Contact-person form

ContactPersonEditDialog::ContactPersonEditDialog(CustomersEnvironment environment, std::string customerId,
                                                 std::optional<ContactPersonRecord> person, FileDialogs& dialogs,
                                                 QWidget* parent)
    : QDialog(parent),
      environment_(environment),
      model_(new ContactPersonFormModel(environment, std::move(customerId), std::move(person), this)) {
    // Must come before the rows are built: they take name, email, phone and roles from the model
    // at construction, and refresh does not write those values to them later.
    model_->loadPerson();
    using ui::layout::Aligned, ui::layout::BoxItem, ui::layout::Column, ui::layout::Gap, ui::layout::Margins,
        ui::layout::Row, ui::layout::Stretch, ui::layout::Stretched;
    setWindowTitle(model_->title());
    auto* cancel = new BrevantoButton(QStringLiteral("Annuleren"), ButtonTreatment::ghost, this);
    save_ = new BrevantoButton(QStringLiteral("Bewaar"), ButtonTreatment::primaryCompact, this);
    auto* body = new QWidget;

    // Gives no address when the environment has no avatarURL function or when that function yields
    // none; the picker then gets an empty optional. The same steps are repeated in refresh.
    const auto urlOf = [this](const std::optional<std::string>& path) -> std::optional<QUrl> {
        const auto address = environment_.avatarURL ? environment_.avatarURL(path) : std::nullopt;
        if (!address) return std::nullopt;
        return QUrl(QString::fromStdString(*address));
    };
    auto* photo = new QWidget(body);
    picker_ = new AvatarPicker(model_->name.isEmpty() ? QStringLiteral("?") : model_->name, urlOf(model_->avatarUrl()),
                               72, environment_.avatarFetch, dialogs, photo);
    picker_->setFileRead(environment_.pickedFileRead);
    Column{Margins(Spacing::none, Spacing::md), Aligned(picker_, Qt::AlignHCenter)}.attachTo(photo);

    auto* details = new SettingsGroup(false);
    const auto addField = [details](const QString& label, const QString& text, const QString& placeholder) {
        auto* row = new SettingsFieldRow(label, {.text = text, .placeholder = placeholder}, details);
        details->addRow(row);
        return row;
    };
    name_ = addField(QStringLiteral("Naam"), model_->name, QStringLiteral("Naam contactpersoon"));
    email_ = addField(QStringLiteral("E-mailadres"), model_->email, QStringLiteral("naam@bedrijf.nl"));
    phone_ = addField(QStringLiteral("Telefoonnummer"), model_->phone, QStringLiteral("+31 6 \u2026"));
    // Starts empty and is placed between the details and the roles; refresh inserts the email and
    // save errors here.
    alertSlot_ = Column{Gap(Spacing::lg)}.create();

    auto* roles = new SettingsGroup(false);
    primary_ = new SettingsToggleRow(QStringLiteral("Primair contact"), model_->isPrimary, std::nullopt, roles);
    invoice_ = new SettingsToggleRow(QStringLiteral("Factuurcontact"), model_->isInvoiceContact, std::nullopt, roles);
    roles->addRow(primary_);
    roles->addRow(invoice_);

    std::vector<BoxItem> column{
        Gap(Spacing::lg),
        photo,
        section(QStringLiteral("Gegevens"), details, body),
        alertSlot_,
        section(QStringLiteral("Rol"), roles, body, Spacing::xs,
                groupNote(QStringLiteral("E\u00E9n primair- en \u00E9\u00E9n factuurcontact per bedrijf."), Style::bodySm)),
    };
    // "Acties" shows while the sheet edits a stored person: from the start, or
    // once a new person was created and a later step (role, photo) failed.
    actions_ = new QWidget(body);
    delete_ = new BrevantoButton(QStringLiteral("Contactpersoon verwijderen"), ButtonTreatment::destructive, actions_);
    Column{Gap(Spacing::sm), new SectionHeader(QStringLiteral("Acties"), actions_),
           Row{Margins(Spacing::listRowH, Spacing::none), Gap(Spacing::sm), delete_, Stretch}}
        .attachTo(actions_);
    // The widget is built for a new person too and merely hidden, so it can appear later without
    // rebuilding the layout.
    actions_->setVisible(model_->isEditing());
    column.emplace_back(actions_);
    connect(delete_, &QAbstractButton::clicked, this, &ContactPersonEditDialog::confirmDelete);
    column.emplace_back(Stretch);
    Column(std::move(column)).attachTo(body);
    QWidget* bar = sheetBar(model_->title(), cancel, save_, nullptr, this);
    // Kept because the title can change while the sheet is open. The lookup depends on the object
    // name set in sheetBar and gives null if it fails, which the uses of title_ check for.
    title_ = bar->findChild<TokenLabel*>(QStringLiteral("sheetTitle"));
    Column{bar, Stretched(scrollingColumn(this, body, Spacing::md))}.attachTo(this);

    // The model's fields are assigned directly, which signals nothing, so this handler calls
    // refresh itself to update the save button and alerts. The email handler does the same; phone
    // and the role switches just store their value.
    connect(name_, &SettingsFieldRow::textEdited, this, [this](const QString& text) {
        model_->name = text;
        picker_->setName(text.isEmpty() ? QStringLiteral("?") : text);
        refresh();
    });
    connect(email_, &SettingsFieldRow::textEdited, this, [this](const QString& text) {
        model_->email = text;
        refresh();
    });
    connect(phone_, &SettingsFieldRow::textEdited, this, [this](const QString& text) { model_->phone = text; });
    connect(primary_, &SettingsToggleRow::toggled, this, [this](bool on) { model_->isPrimary = on; });
    connect(invoice_, &SettingsToggleRow::toggled, this, [this](bool on) { model_->isInvoiceContact = on; });
    // toStdString copies the array at its full length, so zero bytes inside the image data are
    // kept.
    connect(picker_, &AvatarPicker::picked, this, [this](const QByteArray& data, const QString& mime) {
        model_->handleAvatarPick(data.toStdString(), mime.toStdString());
    });
    // Without this, a photo the model has refused would stay in the picker as if it had been
    // taken.
    connect(model_, &ContactPersonFormModel::photoRejected, picker_, &AvatarPicker::clearPreview);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(save_, &QAbstractButton::clicked, model_, &ContactPersonFormModel::save);
    connect(model_, &ContactPersonFormModel::changed, this, &ContactPersonEditDialog::refresh);
    connect(model_, &ContactPersonFormModel::finished, this, &QDialog::accept);
    refresh();
}

QString ContactPersonEditDialog::shownTitle() const { return title_ ? title_->text() : QString(); }

// Runs after construction, after name and email edits and on each changed signal. Title, actions
// and alerts are touched just when they differ from the model, so typing does not rebuild them.
void ContactPersonEditDialog::refresh() {
    save_->setEnabled(model_->canSave() && !model_->isSaving());
    // A create whose later step failed has become an edit of the created person.
    if (windowTitle() != model_->title()) setWindowTitle(model_->title());
    if (title_ && title_->text() != model_->title()) title_->setText(model_->title());
    // Equality means a mismatch here: hidden while editing, or not hidden while creating.
    // isHidden() is used because isVisible() is also false for a shown widget whose window has not
    // opened yet.
    if (actions_->isHidden() == model_->isEditing()) actions_->setVisible(model_->isEditing());
    // Asked again on each refresh, so the picker follows the model when its stored avatar changes.
    picker_->setCurrentUrl([this]() -> std::optional<QUrl> {
        const auto address = environment_.avatarURL ? environment_.avatarURL(model_->avatarUrl()) : std::nullopt;
        if (!address) return std::nullopt;
        return QUrl(QString::fromStdString(*address));
    }());
    // Swaps one alert for the wanted state. `shown` remembers the text behind the widget in
    // `slot`; if it equals the new text, or both are empty, nothing happens. Otherwise the old
    // alert goes and a new one is built only if there is a text. Deleting a null slot does
    // nothing.
    const auto replace = [this](QWidget*& slot, std::optional<QString>& shown, const std::optional<QString>& text,
                                int index) {
        if (shown == text) return;
        delete slot;
        slot = nullptr;
        shown = text;
        if (text) {
            slot = BrevantoAlert::line(SemanticTone::danger, *text);
            // Deleting an alert takes it out of the layout, so the count may be lower than the
            // wanted place; the index is held to the end of the layout.
            alertSlot_->insertWidget(std::min(index, alertSlot_->count()), slot);
        }
    };
    // Email comes first because the place of the save alert depends on whether emailAlert_ now
    // exists: 1 below it, 0 without it. If the save alert already stands at 0 and an email error
    // appears, inserting at 0 moves the save alert down to 1.
    replace(emailAlert_, shownEmailError_, model_->emailError(), 0);
    replace(saveAlert_, shownSaveError_, model_->saveError(), emailAlert_ ? 1 : 0);
}

QWidget* askToDeleteContactPerson(QWidget* parent, std::function<void()> confirmed) {
    return ui::askDestructive(parent,
                       // The question is the box's text, as every destructive question's; the
                       // consequences stand under it.
                       {QStringLiteral("Contactpersoon verwijderen?"), QString(),
                        QStringLiteral("De contactpersoon verdwijnt uit dit overzicht. Dit kan niet ongedaan "
                                       "worden gemaakt vanuit de app. Eerder verzonden facturen en offertes "
                                       "naar deze persoon blijven ongewijzigd."),
                        QStringLiteral("Verwijderen")},
                       std::move(confirmed));
}

// The question does not block, so the sheet and its model may be gone when the user confirms. The
// QPointer is then null and the answer has no effect.
void ContactPersonEditDialog::confirmDelete() {
    askToDeleteContactPerson(this, [model = QPointer<ContactPersonFormModel>(model_)] {
        if (model) model->deletePerson();
    });
}

ContactPersonEditDialog* ContactPersonEditDialog::present(QWidget* over, CustomersEnvironment environment,
                                                          std::string customerId,
                                                          std::optional<ContactPersonRecord> person) {
    // The constructor takes the file dialogs as a parameter, so another caller can supply its own;
    // sheets opened this way use the system's.
    auto* dialog = new ContactPersonEditDialog(std::move(environment), std::move(customerId), std::move(person),
                                               FileDialogs::system(), over ? over->window() : nullptr);
    presentSheet(dialog, over, kMinimum, kIdeal);
    return dialog;
}

}  // namespace brevanto
