/*
 * Lets the user edit a draft of a variable and sends it to the server. Edits in the fields go into
 * draft_, and refresh derives the hint and the state of the buttons from the draft and saving_.
 * Save and delete share one path: set saving_, copy what the call needs, run it through
 * runSessionApiCall, then report the outcome and let finish close the sheet. saving_ blocks a
 * second call and closing in the meantime. The completion may run after the sheet is gone, so it
 * reaches the sheet only through a QPointer.
 */
#include "Screens/Settings/VariableEditSheet.hpp"

#include <QMessageBox>
#include <QScrollArea>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "APIClient/TemplateAPI.hpp"
#include "Domain/TextTrim.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/PlainMessageBox.hpp"

namespace brevanto {

using namespace ui;
namespace Colors = BrevantoTokens::Colors;
namespace Spacing = BrevantoTokens::Spacing;
using Style = BrevantoTokens::Typography::Style;

// MARK: Draft

VariableDraft VariableDraft::from(const VariableSheetMode& mode) {
    // Without a record the defaults stand: empty texts and the kind "text". The same defaults fill
    // in for fields the record leaves unset.
    VariableDraft draft;
    if (const auto& r = mode.record) {
        draft.key = r->key;
        draft.label = r->label.value_or("");
        draft.kind = r->kind.value_or("text");
        draft.description = r->description.value_or("");
    }
    return draft;
}

// The key counts only when creating; an edit does not offer or send it, so there the name alone
// decides.
bool VariableDraft::canSave(bool create, bool isSaving) const {
    if (isSaving || isBlank(label)) return false;
    return !create || !isBlank(key);
}

QString VariableDraft::hint() const {
    // The placeholder word keeps the example readable before a key is typed. With the key
    // werkbon_nummer the hint shows {{ werkbon_nummer }}.
    const QString shown = key.empty() ? QStringLiteral("sleutel") : QString::fromStdString(key);
    return QStringLiteral("Gebruik de sleutel als {{ %1 }} in je templates.").arg(shown);
}

std::string VariableDraft::keyToSend() const {
    std::string lowered;
    icu::UnicodeString::fromUTF8(trimSpaces(key)).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
    return lowered;
}

// A description of only spaces counts as none. Whether that means leaving the field out or
// clearing it is decided in save, which knows the old record.
std::optional<std::string> VariableDraft::descriptionToSend() const {
    std::string trimmed = trimSpaces(description);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

// MARK: Sheet

const VariableEditSheet::Kinds& VariableEditSheet::kindOptions() {
    // Pairs of the value that is sent and the label that is shown, in the order of the picker. The
    // value "text" has to stay in the list, since a new draft starts with it.
    static const Kinds kinds{{"text", "Tekst"},     {"long_text", "Lange tekst"}, {"number", "Getal"},
                             {"date", "Datum"},     {"contact", "Contact"},       {"image", "Afbeelding"}};
    return kinds;
}

// Builds the form from the draft, with the key and type rows only when creating and the delete
// button only when editing. The members for absent rows stay null, so callers of keyField,
// kindPicker and deleteButton have to allow for that. draft_ is read from mode_, not from the
// moved-from parameter, which relies on mode_ being declared before draft_.
VariableEditSheet::VariableEditSheet(SettingsEnvironment& environment, VariableSheetMode mode,
                                     std::function<void(const QString&)> onError, QWidget* parent)
    : QDialog(parent), environment_(environment), mode_(std::move(mode)), onError_(std::move(onError)),
      draft_(VariableDraft::from(mode_)) {
    const bool create = mode_.isCreate();
    setWindowTitle(create ? QStringLiteral("Nieuwe variabele") : QStringLiteral("Variabele bewerken"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(480, 420);
    resize(560, 520);
    applyBrevantoScreenBackground(this);

    using layout::Column, layout::Gap, layout::Margins, layout::Row, layout::Stretch, layout::Stretched;
    content_ = new QWidget;
    auto* header = new SectionHeader(QStringLiteral("Variabele"));
    auto* group = new SettingsGroup(false);
    auto field = [](const QString& label, const std::string& text, const QString& placeholder) {
        return new SettingsFieldRow(label, {.text = QString::fromStdString(text), .placeholder = placeholder});
    };
    if (create) {
        key_ = field(QStringLiteral("Sleutel"), draft_.key, QStringLiteral("bv. werkbon_nummer"));
        group->addRow(key_);
        // The key feeds both the hint and the check for saving, so each edit needs a refresh.
        connect(key_, &SettingsFieldRow::textEdited, this, [this](const QString& text) {
            draft_.key = text.toStdString();
            refresh();
        });
    }
    name_ = field(QStringLiteral("Naam"), draft_.label, QStringLiteral("bv. Werkbon-nummer"));
    group->addRow(name_);
    connect(name_, &SettingsFieldRow::textEdited, this, [this](const QString& text) {
        draft_.label = text.toStdString();
        refresh();
    });
    // The type can be chosen only here; the update call in save has no argument for it.
    if (create) {
        std::vector<SettingsSelectRow::Option> options;
        for (const auto& [value, label] : kindOptions()) options.push_back({QString::fromStdString(value), label});
        kind_ = new SettingsSelectRow(QStringLiteral("Type"), QString::fromStdString(draft_.kind), std::move(options),
                                      false);
        group->addRow(kind_);
        connect(kind_, &SettingsSelectRow::selectionPicked, this, [this](const QVariant& value) {
            draft_.kind = value.toString().toStdString();
            // Hands the picked value back to the row as its selection. No refresh is needed,
            // because neither the hint nor canSave depends on the type.
            kind_->setSelection(value);
        });
    }
    description_ = field(QStringLiteral("Omschrijving"), draft_.description, QString());
    group->addRow(description_);
    // Only stores the text: an empty description is allowed, so nothing on screen depends on it.
    connect(description_, &SettingsFieldRow::textEdited, this,
            [this](const QString& text) { draft_.description = text.toStdString(); });
    hint_ = new TokenLabel(QString(), Style::caption, Colors::fgMuted);
    hint_->setWordWrap(true);
    hint_->setContentsMargins(Spacing::listRowH, Spacing::none, Spacing::listRowH, Spacing::none);
    // Header, group and hint sit in an inner column with the small gap, while the outer column
    // uses the large one. It is a vector because the delete row is added only for an existing
    // record.
    std::vector<layout::BoxItem> column{Margins(Spacing::lg), Gap(Spacing::lg),
                                        Column{Gap(Spacing::sm), header, group, hint_}};
    if (!create) {
        delete_ = new BrevantoButton(QStringLiteral("Verwijderen"), ButtonTreatment::destructive);
        column.emplace_back(Row{Margins(Spacing::listRowH, Spacing::none), Gap(Spacing::lg), delete_, Stretch});
        connect(delete_, &QAbstractButton::clicked, this, &VariableEditSheet::askDelete);
    }
    // Takes the spare height, so the form stays at the top of a tall sheet.
    column.emplace_back(Stretch);
    Column(std::move(column)).attachTo(content_);
    content_->setMaximumWidth(ui::BrevantoTokens::Size::readableColumn);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the form follow the width of the viewport, up to the maximum set on content_; only what
    // does not fit is scrolled.
    scroll->setWidgetResizable(true);
    auto* centring = new QWidget;
    Row{Gap(Spacing::sm), content_}.attachTo(centring);
    scroll->setWidget(centring);
    applyBrevantoScreenBackground(scroll);

    // The toolbar: "Annuleer" on the cancellation side, "Bewaar" (or the spinner) on the confirmation side.
    cancel_ = new BrevantoButton(QStringLiteral("Annuleer"), ButtonTreatment::secondaryCompact);
    save_ = new BrevantoButton(QStringLiteral("Bewaar"), ButtonTreatment::primaryCompact);
    spinner_ = new ActivitySpinner(16);
    auto* title = new TokenLabel(windowTitle(), Style::labelMd, Colors::fg);
    // Goes through the overridden reject, so the button obeys the same rule as the other ways of
    // closing.
    connect(cancel_, &QAbstractButton::clicked, this, &VariableEditSheet::reject);
    connect(save_, &QAbstractButton::clicked, this, &VariableEditSheet::save);

    Column{
        Row{Margins(Spacing::lg, Spacing::smd), cancel_, Stretch, title, Stretch, spinner_, save_},
        Stretched(scroll),
    }.attachTo(this);
    // Has to come last: refresh uses the hint, both toolbar buttons, the spinner and the content,
    // which have no value until they are made above.
    refresh();
}

// These accessors are defined here because the header only declares BrevantoButton, and turning it
// into a QAbstractButton needs the full type.
QAbstractButton* VariableEditSheet::saveButton() const { return save_; }
QAbstractButton* VariableEditSheet::cancelButton() const { return cancel_; }
QAbstractButton* VariableEditSheet::deleteButton() const { return delete_; }
QString VariableEditSheet::hintText() const { return hint_->text(); }

void VariableEditSheet::refresh() {
    hint_->setText(draft_.hint());
    save_->setVisible(!saving_);
    save_->setEnabled(draft_.canSave(mode_.isCreate(), saving_));
    spinner_->setVisible(saving_);
    cancel_->setEnabled(!saving_);
    // Disabling the container freezes the fields and the delete button together, so the draft
    // cannot be edited while its copy is on the way.
    content_->setEnabled(!saving_);
}

// QDialog also sends Escape and the window's close button through here, so this one test covers
// them as well as the cancel button.
void VariableEditSheet::reject() {
    if (saving_) return;
    QDialog::reject();
}

void VariableEditSheet::save() {
    // Checked again because save is public and can be called without the button. It also stops a
    // second call while one runs.
    if (!draft_.canSave(mode_.isCreate(), saving_) || environment_.work == nullptr) return;
    saving_ = true;
    refresh();
    const std::string label = trimSpaces(draft_.label);
    // An unset value and an empty text mean different things here. If the record had "Nummer" and
    // the field is now blank, "" is sent; if it had no description, the value stays unset.
    auto description = draft_.descriptionToSend();
    std::function<bool(const SyncAPIClient&, SessionWork, std::stop_token)> call;
    if (const auto& record = mode_.record) {
        // An emptied description is sent as the empty text, so the server
        // clears it instead of handing the old one back with the next pull.
        if (!description && record->description && !record->description->empty()) description = std::string();
        // Captures copies and not `this`, so the call does not depend on the sheet still being
        // there.
        call = [id = record->id, label, description](const SyncAPIClient& api, SessionWork session, std::stop_token stop) {
            api.templates().updateOrgVariable(session, id, label, description, stop);
            return true;
        };
    } else {
        // The key is trimmed and lower-cased now, from the draft as it is at the press.
        call = [key = draft_.keyToSend(), label, kind = draft_.kind, description](
                   const SyncAPIClient& api, SessionWork session, std::stop_token stop) {
            api.templates().createOrgVariable(session, key, label, kind, description, stop);
            return true;
        };
    }
    QPointer<VariableEditSheet> self(this);
    // The receiver is the environment's lifetime object when there is one, so that the outcome is
    // not tied to the sheet; the sheet itself serves only as the fallback.
    auto* receiver = environment_.lifetime != nullptr ? environment_.lifetime : this;
    // The completion carries its own copies of syncNow and onError, because reading them through
    // the sheet would fail once it is destroyed. Success asks for a sync, failure reports a text,
    // and both happen even without a sheet. Closing comes last.
    runSessionApiCall(*environment_.work, receiver, clientFrom(environment_.client), std::move(call),
                             [self, syncNow = environment_.syncNow, onError = onError_](std::optional<bool>,
                                                                                         std::exception_ptr error) {
                                 if (!error && syncNow) syncNow();
                                 if (error && onError) onError(SettingsCalls::failureText(error, SettingsCalls::kSaveFailed));
                                 if (self) self->finish(error, SettingsCalls::kSaveFailed);
                             });
}

// Only asks; the delete runs from the confirmation callback. The sheet may be gone by the time of
// the answer, hence the QPointer. confirm_ is one too, so it turns null when the message box is
// destroyed.
void VariableEditSheet::askDelete() {
    confirm_ = ui::askDestructive(this,
                                  {QStringLiteral("Variabele verwijderen?"), QString(), std::nullopt,
                                   QStringLiteral("Verwijderen"), QStringLiteral("Annuleren"), QMessageBox::NoIcon},
                                  [sheet = QPointer<VariableEditSheet>(this)] {
                                      if (sheet) sheet->deleteVariable();
                                  });
}

void VariableEditSheet::deleteVariable() {
    const auto& record = mode_.record;
    // Without a record there is nothing to delete. saving_ is tested again because a save may have
    // started since the question was asked.
    if (!record || saving_ || environment_.work == nullptr) return;
    saving_ = true;
    refresh();
    QPointer<VariableEditSheet> self(this);
    auto* receiver = environment_.lifetime != nullptr ? environment_.lifetime : this;
    // Follows the same path as save, with only the id copied into the call and its own failure
    // text.
    runSessionApiCall(
        *environment_.work, receiver, clientFrom(environment_.client),
        [id = record->id](const SyncAPIClient& api, SessionWork session, std::stop_token stop) {
            api.templates().deleteOrgVariable(session, id, stop);
            return true;
        },
        [self, syncNow = environment_.syncNow, onError = onError_](std::optional<bool>, std::exception_ptr error) {
            if (!error && syncNow) syncNow();
            if (error && onError) onError(SettingsCalls::failureText(error, kDeleteFailed));
            if (self) self->finish(error, kDeleteFailed);
        });
}

// Ends the busy state and closes the sheet in both cases; the dialog result is Rejected after a
// failure and Accepted otherwise. The failure text has already gone to onError by then, so the
// sheet shows none itself.
void VariableEditSheet::finish(const std::exception_ptr& error, const QString&) {
    saving_ = false;
    refresh();
    if (error) {
        QDialog::reject();
    } else {
        QDialog::accept();
    }
}

}  // namespace brevanto
