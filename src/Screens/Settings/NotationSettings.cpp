/*
 * Lets an organisation choose its date, currency, number, time zone and language notation from
 * five lists. The model keeps the picked values next to the last row delivered by the live query,
 * in a state object it shares with the save job. A pick is written into those values and reported
 * to the autosave controller as a new change key; the job later compares values and row to build
 * the patch. The model's changed signal makes the screen reread the model and redraw.
 */
#include "Screens/Settings/NotationSettings.hpp"


#include "Screens/Settings/PaneAutosave.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/SettingsGroup.hpp"
#include "Screens/Settings/SettingsWidgets.hpp"

namespace brevanto {

using namespace ui;
using Field = NotationSettingsModel::Field;
namespace Colors = BrevantoTokens::Colors;
using Style = BrevantoTokens::Typography::Style;
namespace Spacing = BrevantoTokens::Spacing;

namespace {
// The order in which patch walks the fields. A field left out of this list would never be
// compared, so a pick in it would never be sent.
constexpr Field kCompareOrder[] = {Field::defaultLanguage, Field::dateFormat, Field::numberFormat, Field::currency,
                                   Field::timezone};
// The order of the rows on screen. A field left out here gets no picker, and picker() then returns
// null for it.
constexpr Field kDisplayOrder[] = {Field::dateFormat, Field::currency, Field::numberFormat, Field::timezone,
                                   Field::defaultLanguage};
}  // namespace

// MARK: Values

std::string NotationSettingsModel::Values::changeKey() const {
    // The baseline key and the key after a pick both come from here. A field missing from the list
    // could change without the key changing, and the controller would not hear of it.
    return AutosaveController::joinKey({defaultLanguage, dateFormat, numberFormat, currency, timezone});
}

const std::string& NotationSettingsModel::Values::get(Field field) const {
    switch (field) {
        case Field::dateFormat: return dateFormat;
        case Field::currency: return currency;
        case Field::numberFormat: return numberFormat;
        case Field::timezone: return timezone;
        case Field::defaultLanguage: return defaultLanguage;
    }
    // Reached only if field holds something outside the enumerators; the switch has a case for
    // each of them.
    return dateFormat;
}

std::string& NotationSettingsModel::Values::get(Field field) {
    // The const overload does the choosing, so the mapping from field to member exists once.
    // Casting const away is valid because this overload runs only on a non-const object.
    return const_cast<std::string&>(std::as_const(*this).get(field));
}

const NotationSettingsModel::Options& NotationSettingsModel::options(Field field) {
    // The lists are static because the method returns a reference to them. The left part of a pair
    // is what Values holds and what a patch sends, so it has to match what stored rows contain;
    // the right part is only shown.
    static const Options dates{{"nl", "Nederlands (31-12-2026)"},
                               {"en-us", "Amerikaans (12/31/2026)"},
                               {"en-gb", "Brits (31/12/2026)"},
                               {"iso", "ISO (2026-12-31)"}};
    static const Options currencies{{"EUR", "Euro (€)"},
                                    {"USD", "US Dollar ($)"},
                                    {"GBP", "British Pound (£)"},
                                    {"CHF", "Swiss Franc (CHF)"},
                                    {"NOK", "Norwegian Krone (kr)"},
                                    {"SEK", "Swedish Krona (kr)"},
                                    {"DKK", "Danish Krone (kr)"},
                                    {"AUD", "Australian Dollar (A$)"},
                                    {"JPY", "Japanese Yen (¥)"}};
    static const Options numbers{{"eu", "Europees (1.234,56)"}, {"us", "Amerikaans (1,234.56)"}};
    static const Options zones{{"Europe/Amsterdam", "Europe/Amsterdam (CET/CEST)"},
                               {"Europe/London", "Europe/London (GMT/BST)"},
                               {"Europe/Berlin", "Europe/Berlin (CET/CEST)"},
                               {"Europe/Paris", "Europe/Paris (CET/CEST)"},
                               {"America/New_York", "America/New_York (ET)"},
                               {"America/Los_Angeles", "America/Los_Angeles (PT)"},
                               {"UTC", "UTC"}};
    static const Options languages{{"nl", "Nederlands"}, {"en", "English"}};
    switch (field) {
        case Field::dateFormat: return dates;
        case Field::currency: return currencies;
        case Field::numberFormat: return numbers;
        case Field::timezone: return zones;
        case Field::defaultLanguage: return languages;
    }
    return dates;
}

QString NotationSettingsModel::label(Field field) {
    switch (field) {
        case Field::dateFormat: return QStringLiteral("Datumformaat");
        case Field::currency: return QStringLiteral("Valuta");
        case Field::numberFormat: return QStringLiteral("Getalformaat");
        case Field::timezone: return QStringLiteral("Tijdzone");
        case Field::defaultLanguage: return QStringLiteral("Standaardtaal");
    }
    return {};
}

NotationSettingsModel::Values NotationSettingsModel::valuesOf(const OrgSettingsRecord& row) {
    // Starts from the member defaults and overwrites them column by column. A row with only
    // currency "USD" gives USD together with "nl", "nl", "eu" and "Europe/Amsterdam".
    Values values;
    if (row.defaultLanguage) values.defaultLanguage = *row.defaultLanguage;
    if (row.dateFormat) values.dateFormat = *row.dateFormat;
    if (row.numberFormat) values.numberFormat = *row.numberFormat;
    if (row.currency) values.currency = *row.currency;
    if (row.timezone) values.timezone = *row.timezone;
    return values;
}

OrgSettingsPatch NotationSettingsModel::patch(const Values& selected, const OrgSettingsRecord& baseline) {
    // The row is turned into full values first, so a null column equals its default. With a null
    // currency, picking "EUR" sends nothing, while picking "USD" gives a patch with currency
    // alone.
    const Values stored = valuesOf(baseline);
    OrgSettingsPatch patch;
    for (Field field : kCompareOrder) {
        if (selected.get(field) == stored.get(field)) continue;
        const std::string& value = selected.get(field);
        switch (field) {
            case Field::defaultLanguage: patch.defaultLanguage = value; break;
            case Field::dateFormat: patch.dateFormat = value; break;
            case Field::numberFormat: patch.numberFormat = value; break;
            case Field::currency: patch.currency = value; break;
            case Field::timezone: patch.timezone = value; break;
        }
    }
    return patch;
}

// MARK: Model

NotationSettingsModel::NotationSettingsModel(SettingsEnvironment& environment, AutosaveController& autosave,
                                             QObject* parent)
    : QObject(parent), environment_(environment), autosave_(autosave) {
    // A save due from the pane shown before goes out with that pane's values.
    PaneAutosave::adopt(
        this, environment_, autosave_, [this](const QString& title) { errorMessage_ = title; },
        [this] { emit changed(); });
    // The job is held by the controller, which this model does not own. It therefore keeps its own
    // share of the state, so the values stay readable, and reaches the model only through this
    // pointer, which turns null when the model is destroyed.
    QPointer<NotationSettingsModel> self(this);
    autosave_.setSaveJob(PaneAutosave::orgSettingsJob(
        environment_, autosave_,
        [state = state_, self]() -> OrgSettingsPatch {
            // Without a row on the server a pick is saved against the defaults.
            if (!state->original && !(self && self->serverHasNoRow())) return {};
            // An empty record resolves to the defaults in valuesOf, so the same comparison serves
            // both cases.
            OrgSettingsPatch body = patch(state->values, state->original.value_or(OrgSettingsRecord{}));
            // The last failure stays until a save that sends something.
            if (!body.isEmpty() && self) {
                self->errorMessage_.reset();
                emit self->changed();
            }
            return body;
        },
        [](const OrgSettingsPatch&, std::exception_ptr error) {
            return SettingsCalls::saveOutcome(error, SettingsCalls::kRateLimited);
        }));
    // The environment may leave its hooks unset, so each one is tested before it is called.
    if (environment_.observeOrgSettings) {
        environment_.observeOrgSettings(this, [this](std::optional<OrgSettingsRecord> row) { deliver(row); });
    }
    // The end of a sync may tell that the server has no settings row.
    if (environment_.onSyncStatusChanged) environment_.onSyncStatusChanged(this, [this] { emit changed(); });
}

bool NotationSettingsModel::serverHasNoRow() const {
    if (state_->original || !environment_.syncStatus) return false;
    // Only a finished sync with a known time proves that the row is absent. In any other status
    // the row may still come, so the pickers stay off.
    const SyncDisplayStatus status = environment_.syncStatus();
    const auto* synced = status.as<SyncDisplayStatus::Synced>();
    return synced != nullptr && synced->lastSyncedAt.has_value();
}

void NotationSettingsModel::deliver(const std::optional<OrgSettingsRecord>& row) {
    if (!row) return;
    // Has to be read before original is assigned on the next line, after which every row would
    // look like a later one.
    const bool first = !state_->original.has_value();
    state_->original = *row;
    if (first) {
        state_->values = valuesOf(*row);
        // The values just filled in become the baseline key, so filling the pane does not itself
        // count as a change to save.
        autosave_.setBaselineKey(state_->values.changeKey());
        emit changed();
    }
}

void NotationSettingsModel::set(Field field, const std::string& value) {
    if (!canPick()) return;  // nothing to save it against yet: the pickers are off
    // Without a row on the server the defaults are what a pick changes.
    if (!isLoaded() && !defaultsAreBaseline_) {
        // Taken before the pick is written below; afterwards the key would already contain it and
        // there would be no difference to report. The flag keeps later picks from moving this
        // baseline.
        autosave_.setBaselineKey(state_->values.changeKey());
        defaultsAreBaseline_ = true;
    }
    state_->values.get(field) = value;
    autosave_.keyChanged(state_->values.changeKey());
    emit changed();
}

bool NotationSettingsModel::hasChanges() const {
    // Uses the same comparison as the save job, so a pick that is put back counts as no change:
    // with a stored EUR, going to USD and back to EUR gives false.
    return canPick() && !patch(state_->values, state_->original.value_or(OrgSettingsRecord{})).isEmpty();
}

// Without the hook the app counts as online.
bool NotationSettingsModel::isOffline() const { return environment_.isOffline && environment_.isOffline(); }
bool NotationSettingsModel::isSaving() const { return autosave_.isSaving(); }

// MARK: Screen

NotationSettingsScreen::NotationSettingsScreen(SettingsEnvironment& environment, AutosaveController& autosave,
                                               QWidget* parent)
    : QWidget(parent), model_(new NotationSettingsModel(environment, autosave, this)),
      frame_(QStringLiteral("Notatie & taal"), NotationSettingsModel::kOfflineMessage, Spacing::md) {
    using layout::Stretch;
    auto* group = new SettingsGroup(false);
    for (Field field : kDisplayOrder) {
        std::vector<SettingsSelectRow::Option> options;
        for (const auto& [value, label] : NotationSettingsModel::options(field)) {
            options.push_back({QString::fromStdString(value), label});
        }
        auto* row = new SettingsSelectRow(NotationSettingsModel::label(field),
                                          QString::fromStdString(model_->values().get(field)), std::move(options), true);
        // The handler captures field by value, because the loop variable is gone when a pick
        // arrives. The row passes the pick to the model, and refresh then shows what the model
        // holds.
        connect(row, &SettingsSelectRow::selectionPicked, this,
                [this, field](const QVariant& value) { model_->set(field, value.toString().toStdString()); });
        group->addRow(row);
        pickers_.emplace_back(field, row);
    }
    waiting_ = wrappedLabel(NotationSettingsModel::kWaitingMessage, Style::caption, Colors::fgMuted, nullptr);
    waiting_->setAccessibleName(NotationSettingsModel::kWaitingMessage);
    frame_.install(this, {
        wrappedLabel(QStringLiteral("Notatie voor datums, valuta en getallen. Doorgevoerd in de hele app (dashboard, "
                                    "facturen, offertes, PDF-export)."),
                     Style::caption, Colors::fgMuted, nullptr),
        waiting_,
        group,
        Stretch,
    });
    connect(model_, &NotationSettingsModel::changed, this, &NotationSettingsScreen::refresh);
    // The model may have received a row inside its own constructor, before the connection above
    // existed, so the first refresh is called by hand.
    refresh();
}

SettingsSelectRow* NotationSettingsScreen::picker(Field field) const {
    for (const auto& [which, row] : pickers_)
        if (which == field) return row;
    // No row was built for this field; callers have to expect null.
    return nullptr;
}

bool NotationSettingsScreen::showsOfflineAlert() const { return frame_.alerts()->showsOffline(); }

std::optional<QString> NotationSettingsScreen::shownError() const { return frame_.alerts()->error(); }

QList<QWidget*> NotationSettingsScreen::makeToolbarItems(QWidget* parent) {
    return SettingsPaneFrame::toolbarItems(model_->autosave(), parent);
}

void NotationSettingsScreen::refresh() {
    for (const auto& [field, row] : pickers_) row->setSelection(QString::fromStdString(model_->values().get(field)));
    frame_.display(model_->isOffline(), model_->errorMessage(), model_->isDisabled());
    // The note goes once a row has arrived and does not return, as original is never cleared.
    // While the server has no row it stays visible, with the other text.
    waiting_->setVisible(!model_->isLoaded());
    const QString note =
        model_->serverHasNoRow() ? NotationSettingsModel::kNoServerRowMessage : NotationSettingsModel::kWaitingMessage;
    waiting_->setText(note);
    // Set along with the text, so that assistive technology reads out the note that is on screen.
    waiting_->setAccessibleName(note);
}

}  // namespace brevanto
