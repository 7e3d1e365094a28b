/*
 * Connects the organisation form to the stored settings row through a model and a screen. The
 * model holds a baseline row next to the typed values, and a save sends only the difference
 * between the two. Rows enter through deliver; the first one fills the values and fires the
 * signals that make the screen copy them into its widgets. Edits travel back through setText and
 * setDefaultLanguage, which report a new change key to the autosave controller. The save job
 * shares the state with the model, reads the patch from it when it runs and moves the baseline
 * once the request has succeeded.
 */
#include "Screens/Settings/OrgDetailsSettings.hpp"

#include "Screens/Settings/OrgLogoSection.hpp"


#include "Domain/TextTrim.hpp"
#include "Screens/Settings/PaneAutosave.hpp"
#include "Screens/Settings/SettingsWidgets.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/SettingsGroup.hpp"

namespace brevanto {

using namespace ui;
namespace Colors = BrevantoTokens::Colors;
using Style = BrevantoTokens::Typography::Style;
namespace Spacing = BrevantoTokens::Spacing;
using Model = OrgDetailsSettingsModel;

namespace {
// Indexes into textFields().
enum : std::size_t { kName, kStreet, kPostal, kCity, kPhone, kEmail, kKvk, kVat, kIban, kBic };

// Two absent values are equal, and an absent one never equals a present one, not even an empty
// string. The byte comparison settles the common case without converting. Only differing bytes are
// normalised, so "é" stored as one code point equals "e" followed by a combining accent.
bool canonicallyEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a || !b) return a.has_value() == b.has_value();
    if (*a == *b) return true;
    return QString::fromStdString(*a).normalized(QString::NormalizationForm_C) ==
           QString::fromStdString(*b).normalized(QString::NormalizationForm_C);
}
}  // namespace

// The rows must stay in the order of the enum above, because the screen and nameEmptied pick
// fields by those indexes. The member pointers let one loop read a field from the row and write it
// to the patch, so a new text field needs a row here, an enum entry and a higher kTextFields.
const std::array<Model::TextField, Model::kTextFields>& Model::textFields() {
    using R = OrgSettingsRecord;
    using P = OrgSettingsPatch;
    using K = FieldContentKind;
    static const std::array<TextField, kTextFields> table{{
        {"orgName", QStringLiteral("Organisatienaam"), QStringLiteral("Naam"), &R::orgName, &P::orgName, K::plain},
        {"addressStreet", QStringLiteral("Straat en huisnummer"), {}, &R::addressStreet, &P::addressStreet, K::plain},
        {"addressPostal", QStringLiteral("Postcode"), {}, &R::addressPostal, &P::addressPostal, K::plain},
        {"addressCity", QStringLiteral("Plaats"), {}, &R::addressCity, &P::addressCity, K::plain},
        {"orgPhone", QStringLiteral("Telefoonnummer"), {}, &R::orgPhone, &P::orgPhone, K::plain},
        {"orgEmail", QStringLiteral("E-mailadres"), {}, &R::orgEmail, &P::orgEmail, K::email},
        {"kvkNumber", QStringLiteral("KvK-nummer"), {}, &R::kvkNumber, &P::kvkNumber, K::plain},
        {"vatNumber", QStringLiteral("BTW-nummer"), {}, &R::vatNumber, &P::vatNumber, K::plain},
        {"iban", QStringLiteral("IBAN"), {}, &R::iban, &P::iban, K::plain},
        {"bic", QStringLiteral("BIC"), {}, &R::bic, &P::bic, K::plain},
    }};
    return table;
}

std::string Model::Values::changeKey() const {
    std::string key;
    for (const auto& text : texts) {
        key += text;
        // The separator keeps the field boundaries in the key: "ab" followed by "c" would
        // otherwise give the same key as "a" followed by "bc", and moving a letter between fields
        // would go unnoticed.
        key.push_back('\x01');
    }
    return key + defaultLanguage;
}

Model::Values Model::valuesOf(const OrgSettingsRecord& row) {
    Values values;
    // An absent column becomes an empty text, so the form shows absent and empty alike.
    for (std::size_t i = 0; i < kTextFields; ++i) values.texts[i] = (row.*textFields()[i].stored).value_or("");
    values.defaultLanguage = row.defaultLanguage.value_or("nl");
    return values;
}

std::optional<std::string> Model::trimmedOrNone(const std::string& text) {
    std::string trimmed = trimSpaces(text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

// Compares the trimmed text with the baseline as stored. A stored "Utrecht " that nobody touched
// therefore differs from its trimmed "Utrecht" and is sent, while typing extra spaces around a
// clean stored value sends nothing.
OrgSettingsPatch Model::patch(const Values& values, const OrgSettingsRecord& baseline) {
    OrgSettingsPatch patch;
    for (std::size_t i = 0; i < kTextFields; ++i) {
        const auto& field = textFields()[i];
        const auto typed = trimmedOrNone(values.texts[i]);
        // An emptied field gives none, which is left out: it never clears the stored value.
        if (typed && !canonicallyEqual(typed, baseline.*field.stored)) patch.*field.sent = typed;
    }
    // A row without a language counts as "nl", the same default valuesOf fills in, so an untouched
    // picker adds nothing to the patch.
    if (values.defaultLanguage != baseline.defaultLanguage.value_or("nl")) patch.defaultLanguage = values.defaultLanguage;
    return patch;
}

QString Model::saveFailedText(const OrgSettingsPatch& notSaved) {
    QStringList names;
    for (const auto& field : textFields())
        if (notSaved.*field.sent) names << field.label;
    if (notSaved.defaultLanguage) names << QStringLiteral("Standaard factuurtaal");
    return SettingsCalls::notSavedText(std::move(names), kSaveFailed);
}

Model::OrgDetailsSettingsModel(SettingsEnvironment& environment, AutosaveController& autosave, QObject* parent)
    : QObject(parent), environment_(environment), autosave_(autosave) {
    PaneAutosave::adopt(
        this, environment_, autosave_, [this](const QString& title) { errorMessage_ = title; },
        [this] { emit changed(); });
    // The save job may outlive this model. It holds the state by shared pointer, so the last edits
    // can still be saved, and reaches the model itself only through this guarded pointer, which
    // turns null when the model is destroyed.
    QPointer<Model> self(this);
    autosave_.setSaveJob(PaneAutosave::orgSettingsJob(
        environment_, autosave_,
        [state = state_, self]() -> OrgSettingsPatch {
            // Without a baseline there is nothing to compare with, so the patch stays empty and
            // the default values are not sent.
            if (!state->original) return {};
            if (self) {
                // A new attempt drops the message of the previous one, and the signal makes the
                // screen take it down.
                self->errorMessage_.reset();
                emit self->changed();
            }
            return patch(state->values, *state->original);
        },
        [state = state_](const OrgSettingsPatch& body, std::exception_ptr error) {
            // After a failure the baseline stays as it was, so the unsaved fields still differ and
            // are part of the next patch.
            if (!error && state->original) {
                // What the server took is the new baseline, until the synced row arrives.
                for (const auto& field : textFields()) {
                    // Fields that were not in the request keep their baseline. Text typed while
                    // the request was under way still differs from what was sent and is picked up
                    // by a later save.
                    if (body.*field.sent) (*state->original).*field.stored = body.*field.sent;
                }
                if (body.defaultLanguage) state->original->defaultLanguage = body.defaultLanguage;
            }
            auto outcome = SettingsCalls::saveOutcome(error);
            // Only a failed outcome gets the text that names the fields; other kinds keep what
            // saveOutcome returned.
            if (outcome.kind == AutosaveController::Outcome::Kind::failed) outcome.message = saveFailedText(body);
            return outcome;
        }));
    if (environment_.observeOrgSettings) {
        environment_.observeOrgSettings(this, [this](std::optional<OrgSettingsRecord> row) { deliver(row); });
    }
}

// The first row fills the form. Later rows replace only the baseline and leave the typed values
// alone, so a sync does not overwrite what the user is typing. A missing row is ignored.
void Model::deliver(const std::optional<OrgSettingsRecord>& row) {
    if (!row) return;
    const bool first = !state_->original.has_value();
    state_->original = *row;
    // Sent after the baseline is replaced, because listeners read the new row through original().
    emit originalChanged();
    if (!first) return;
    state_->values = valuesOf(*row);
    // Filling the fields counts as an edit: the check that follows sends
    // stored values that carry spaces back trimmed, and normally nothing.
    autosave_.setBaselineKey(std::string());
    // The key holds a separator for each text field and is therefore never empty, so it always
    // differs from the empty baseline key set just before.
    autosave_.keyChanged(state_->values.changeKey());
    emit applied();
    emit changed();
}

void Model::setText(std::size_t field, const std::string& text) {
    if (field >= kTextFields) return;
    // Has to be read before the text is stored. The comparison below then signals only when the
    // name becomes empty or stops being so, and ordinary typing does not refresh the screen.
    const bool emptiedBefore = nameEmptied();
    state_->values.texts[field] = text;
    autosave_.keyChanged(state_->values.changeKey());
    if (nameEmptied() != emptiedBefore) emit changed();
}

// False until a row has arrived, so an unfilled form does not complain about the name. A name of
// only spaces counts as emptied, in line with what patch leaves out.
bool Model::nameEmptied() const {
    return state_->original.has_value() && !trimmedOrNone(state_->values.texts[kName]).has_value();
}

void Model::setDefaultLanguage(const std::string& code) {
    state_->values.defaultLanguage = code;
    autosave_.keyChanged(state_->values.changeKey());
    emit changed();
}

// An environment without this callback counts as online.
bool Model::isOffline() const { return environment_.isOffline && environment_.isOffline(); }

// MARK: Screen

OrgSettingsEditScreen::OrgSettingsEditScreen(SettingsEnvironment& environment, AutosaveController& autosave,
                                             QWidget* parent)
    : QWidget(parent), model_(new Model(environment, autosave, this)),
      frame_(QStringLiteral("Organisatie"), Model::kOfflineMessage, Spacing::lg) {
    using layout::Gap, layout::Placed, layout::Row, layout::Stretch;
    for (std::size_t i = 0; i < Model::kTextFields; ++i) {
        const auto& field = Model::textFields()[i];
        auto* row = new SettingsFieldRow(field.label, {.placeholder = field.placeholder, .contentKind = field.kind});
        row->setObjectName(QString::fromLatin1(field.name));
        row->lineEdit()->setAccessibleName(field.label);
        // The index is captured by value, so the row keeps reporting to its own table entry after
        // the loop has ended.
        connect(row, &SettingsFieldRow::textEdited, this,
                [this, i](const QString& text) { model_->setText(i, text.toStdString()); });
        fields_[i] = row;
    }
    auto* nameGroup = new SettingsGroup(false);
    nameGroup->addRow(fields_[kName]);
    logo_ = new OrgLogoSection(environment, environment.deviceSettings);

    auto* details = new SettingsGroup(false);
    // Places two fields side by side in one group row, with equal stretch and aligned at the top.
    auto pair = [details](QWidget* left, QWidget* right) {
        auto* row = new QWidget;
        // No margins of its own: the field rows bring the chrome.
        Row{Gap(Spacing::sm), Placed{left, 1, Qt::AlignTop}, Placed{right, 1, Qt::AlignTop}}.attachTo(row);
        details->addRow(row);
    };
    pair(fields_[kVat], fields_[kKvk]);
    pair(fields_[kBic], fields_[kIban]);
    details->addRow(fields_[kStreet]);
    pair(fields_[kPostal], fields_[kCity]);
    pair(fields_[kPhone], fields_[kEmail]);
    language_ = new SettingsSelectRow(QStringLiteral("Standaard factuurtaal"), QStringLiteral("nl"),
                                      {{QStringLiteral("nl"), QStringLiteral("Nederlands")},
                                       {QStringLiteral("en"), QStringLiteral("Engels")}},
                                      true);
    connect(language_, &SettingsSelectRow::selectionPicked, this,
            [this](const QVariant& value) { model_->setDefaultLanguage(value.toString().toStdString()); });
    details->addRow(language_);
    auto* note = wrappedLabel(QStringLiteral("Bepaalt de standaardtaal voor nieuwe facturen. De taal per template stel "
                                             "je in via Ontwerp."),
                              Style::caption, Colors::fgMuted, nullptr);
    note->setContentsMargins(Spacing::md, Spacing::none, Spacing::md, Spacing::none);
    frame_.install(this, {nameGroup, logo_, details, note, Stretch});
    connect(model_, &Model::changed, this, &OrgSettingsEditScreen::refresh);
    connect(model_, &Model::applied, this, &OrgSettingsEditScreen::fill);
    // The logo follows the stored row, also one changed elsewhere while the pane is open.
    connect(model_, &Model::originalChanged, this, [this] {
        const auto& original = model_->original();
        logo_->setLogoPdfPath(original ? original->logoPdfPath : std::nullopt);
    });
    refresh();
}

// Looks the row up by the table's name, such as "iban", not by its visible label. An unknown name
// gives null, which the caller has to check.
SettingsFieldRow* OrgSettingsEditScreen::field(const char* name) const {
    for (std::size_t i = 0; i < Model::kTextFields; ++i)
        if (qstrcmp(Model::textFields()[i].name, name) == 0) return fields_[i];
    return nullptr;
}

bool OrgSettingsEditScreen::showsOfflineAlert() const { return frame_.alerts()->showsOffline(); }
std::optional<QString> OrgSettingsEditScreen::shownError() const { return frame_.alerts()->error(); }

QList<QWidget*> OrgSettingsEditScreen::makeToolbarItems(QWidget* parent) {
    return SettingsPaneFrame::toolbarItems(model_->autosave(), parent);
}

// Copies the texts and the logo path only. The language is left to refresh, which follows because
// deliver emits changed right after applied.
void OrgSettingsEditScreen::fill() {
    const auto& original = model_->original();
    logo_->setLogoPdfPath(original ? original->logoPdfPath : std::nullopt);
    for (std::size_t i = 0; i < Model::kTextFields; ++i) {
        fields_[i]->setText(QString::fromStdString(model_->values().texts[i]));
    }
}

void OrgSettingsEditScreen::refresh() {
    language_->setSelection(QString::fromStdString(model_->values().defaultLanguage));
    // One message is shown at a time: a save error goes before the notice about the empty name,
    // which appears once the error is cleared. The last argument is true while offline or saving.
    frame_.display(model_->isOffline(),
                   model_->errorMessage() ? model_->errorMessage()
                   : model_->nameEmptied() ? std::optional(Model::kNameRequired)
                                           : std::nullopt,
                   model_->isDisabled());
}

}  // namespace brevanto
