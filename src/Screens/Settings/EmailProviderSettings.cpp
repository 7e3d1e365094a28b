/*
 * Turns the organisation's settings row into editable form values and sends edits back as a
 * partial patch. The first row delivered fills both the values and the baseline. An edit then
 * changes the values and passes their joined key to the autosave controller, whose save job later
 * compares values with baseline. Model and job share that state through a shared pointer, so the
 * job can outlive the model. The screen writes widget signals into the model, and the changed
 * signal brings the model back into the widgets.
 */
#include "Screens/Settings/EmailProviderSettings.hpp"


#include "APIClient/OrgSettingsAPI.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "Domain/TextTrim.hpp"
#include "Screens/Settings/PaneAutosave.hpp"
#include "Screens/Settings/SettingsWidgets.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/SettingsGroup.hpp"

namespace brevanto {

using namespace ui;
using Choice = EmailProviderSettingsModel::Choice;
namespace Colors = BrevantoTokens::Colors;
namespace Spacing = BrevantoTokens::Spacing;
using Style = BrevantoTokens::Typography::Style;

// MARK: Values

std::string EmailProviderSettingsModel::Values::changeKey() const {
    // The key is how the autosave controller sees an edit, so a field added to Values has to be
    // joined here too. The bool goes in as a word because the list holds string views.
    return AutosaveController::joinKey(
        {provider, fallback, replyTo, idealEnabledDefault ? std::string_view("true") : std::string_view("false"),
         invoiceEmailStyle});
}

EmailProviderSettingsModel::Values EmailProviderSettingsModel::valuesOf(const OrgSettingsRecord& row) {
    // These fallbacks match the initial members of Values. A null fallback or reply-to reads as an
    // empty string, so null and "" compare as equal and cause no patch.
    return {row.emailProvider.value_or("resend"), row.emailProviderFallback.value_or(""),
            row.replyToEmail.value_or(""), row.idealEnabledDefault.value_or(false),
            row.invoiceEmailStyle.value_or("html_cta")};
}

bool EmailProviderSettingsModel::isValidEmail(std::string_view text) {
    const std::string_view trimmed = trimmedSpaces(text);
    if (trimmed.find('@') == std::string_view::npos || trimmed.find('.') == std::string_view::npos) return false;
    return trimmed.front() != '@' && trimmed.back() != '@';
}

std::optional<QString> EmailProviderSettingsModel::replyToError(const Values& selected, const Values& baseline) {
    // A stored address that was not touched shows no error, even if it would fail the check. A
    // blank one is accepted as well, because it clears the address.
    if (selected.replyTo == baseline.replyTo) return std::nullopt;
    if (isBlank(selected.replyTo) || isValidEmail(selected.replyTo)) return std::nullopt;
    return kInvalidReplyTo;
}

OrgSettingsPatch EmailProviderSettingsModel::patch(const Values& selected, const Values& baseline) {
    // A field left unset in the patch means unchanged, which is why clearing one takes an explicit
    // null and not just an omission.
    OrgSettingsPatch patch;
    if (selected.provider != baseline.provider) patch.emailProvider = selected.provider;
    if (selected.fallback != baseline.fallback) {
        patch.emailProviderFallback =
            selected.fallback.empty() ? Patch<std::string>::null() : Patch<std::string>(selected.fallback);
    }
    if (selected.replyTo != baseline.replyTo) {
        if (isBlank(selected.replyTo)) patch.replyToEmail = Patch<std::string>::null();
        else if (isValidEmail(selected.replyTo)) patch.replyToEmail = trimSpaces(selected.replyTo);
        // An invalid address stays out; the field shows why.
    }
    if (selected.idealEnabledDefault != baseline.idealEnabledDefault)
        patch.idealEnabledDefault = selected.idealEnabledDefault;
    if (selected.invoiceEmailStyle != baseline.invoiceEmailStyle) patch.invoiceEmailStyle = selected.invoiceEmailStyle;
    return patch;
}

std::vector<std::pair<std::string, QString>> EmailProviderSettingsModel::providerOptions(bool googleConnected) {
    // Only the label depends on the connection. The value stays "gmail" either way, so a stored
    // choice keeps matching an option.
    return {{"resend", QStringLiteral("Resend")},
            {"gmail", googleConnected ? QStringLiteral("Gmail") : QStringLiteral("Gmail (niet verbonden)")}};
}

// MARK: Model

EmailProviderSettingsModel::EmailProviderSettingsModel(SettingsEnvironment& environment,
                                                       AutosaveController& autosave, QObject* parent)
    : QObject(parent), environment_(environment), autosave_(autosave) {
    // Titles reported through the first callback land in errorMessage_, and the save job below
    // clears them when its next attempt starts.
    PaneAutosave::adopt(
        this, environment_, autosave_, [this](const QString& title) { errorMessage_ = title; },
        [this] { emit changed(); });
    // The controller keeps the job and may run it after this model is destroyed. The QPointer is
    // null by then, so the job touches the model only behind that check and takes its data from
    // the shared state.
    QPointer<EmailProviderSettingsModel> self(this);
    // The job holds the state, not the pane: a save scheduled as the pane closes still goes.
    autosave_.setSaveJob(PaneAutosave::orgSettingsJob(
        environment_, autosave_,
        [state = state_, self]() -> OrgSettingsPatch {
            // Until a row has arrived the values are mere defaults. The empty patch keeps them
            // from being sent over the stored settings.
            if (!state->loaded) return {};
            if (self) {
                self->errorMessage_.reset();
                emit self->changed();
            }
            // The difference is taken when the job runs, not when it was scheduled. If the user
            // picks "gmail" and a row with "gmail" arrives in between, the baseline has caught up
            // and the provider stays out of the patch.
            return patch(state->values, state->baseline);
        },
        [](const OrgSettingsPatch&, std::exception_ptr error) { return SettingsCalls::saveOutcome(error); }));
    if (environment_.observeOrgSettings) {
        environment_.observeOrgSettings(this, [this](std::optional<OrgSettingsRecord> row) { deliver(row); });
    }
    loadGoogleConnected();
}

void EmailProviderSettingsModel::loadGoogleConnected() {
    // Without a work queue the flag stays false, and Gmail keeps its "niet verbonden" label.
    if (environment_.work == nullptr) return;
    SettingsCalls::run<bool>(
        *environment_.work, this, environment_.client,
        [](const SyncAPIClient& api, std::stop_token stop) {
            // The connection flag is read from a fetched settings row, not from the observed one.
            // An absent flag counts as not connected.
            return api.orgSettings().fetchOrgSettings(stop).googleConnected.value_or(false);
        },
        [this](std::optional<bool> connected, std::exception_ptr) {
            if (connected) setGoogleConnected(*connected);  // a failure keeps what is shown
        });
}

void EmailProviderSettingsModel::deliver(const std::optional<OrgSettingsRecord>& row) {
    if (!row) return;
    const Values read = valuesOf(*row);
    // The baseline follows each row, also after loading. With baseline "resend", a chosen "gmail"
    // and a new row that still says "resend", the choice stays and remains a difference to save.
    state_->baseline = read;
    if (state_->loaded) {
        // The values did not move, but the reply-to error depends on the baseline, so the screen
        // still has to redraw.
        emit changed();
        return;
    }
    state_->values = read;
    state_->loaded = true;
    // The controller starts from the key of the loaded row; otherwise loading itself could pass
    // for an edit.
    autosave_.setBaselineKey(read.changeKey());
    emit changed();
}

void EmailProviderSettingsModel::edited() {
    // An edit made before the first row schedules nothing, and deliver then overwrites it with the
    // stored values.
    if (state_->loaded) autosave_.keyChanged(state_->values.changeKey());
    emit changed();
}

void EmailProviderSettingsModel::choose(Choice which, const std::string& value) {
    switch (which) {
        case Choice::provider: state_->values.provider = value; break;
        case Choice::fallback: state_->values.fallback = value; break;
        case Choice::style: state_->values.invoiceEmailStyle = value; break;
    }
    edited();
}

void EmailProviderSettingsModel::setReplyTo(std::string text) {
    // Kept exactly as typed; trimming waits until patch, so the field's text is not altered under
    // the cursor.
    state_->values.replyTo = std::move(text);
    edited();
}

void EmailProviderSettingsModel::setIdealEnabledDefault(bool on) {
    state_->values.idealEnabledDefault = on;
    edited();
}

void EmailProviderSettingsModel::setGoogleConnected(bool connected) {
    if (connected == googleConnected_) return;
    googleConnected_ = connected;
    emit changed();
}

// An environment without this callback counts as online.
bool EmailProviderSettingsModel::isOffline() const { return environment_.isOffline && environment_.isOffline(); }

// MARK: Screen

namespace {

std::vector<SettingsSelectRow::Option> options(const std::vector<std::pair<std::string, QString>>& pairs) {
    std::vector<SettingsSelectRow::Option> made;
    // Values are stored as QString variants, because the picked handlers read them back with
    // toString().
    for (const auto& [value, label] : pairs) made.push_back({QVariant(QString::fromStdString(value)), label});
    return made;
}

std::vector<SettingsSelectRow::Option> fallbackOptions(bool googleConnected) {
    auto pairs = EmailProviderSettingsModel::providerOptions(googleConnected);
    // The empty value of "Geen" is what valuesOf yields for a null fallback and what patch turns
    // back into null.
    pairs.insert(pairs.begin(), {std::string(), QStringLiteral("Geen")});
    return options(pairs);
}


}  // namespace

EmailProviderSettingsScreen::EmailProviderSettingsScreen(SettingsEnvironment& environment,
                                                         AutosaveController& autosave, QWidget* parent)
    : QWidget(parent), model_(new EmailProviderSettingsModel(environment, autosave, this)),
      frame_(QStringLiteral("E-mailverzending"), EmailProviderSettingsModel::kOfflineMessage, Spacing::sectionGap) {
    using layout::Stretch;

    const auto& values = model_->values();
    auto* delivery = new SettingsGroup(false);
    // The options are built for an unconnected account, matching the initial false of
    // shownGoogle_. refresh replaces them once the two differ.
    provider_ = new SettingsSelectRow(QStringLiteral("Primaire provider"), settingsSelection(values.provider),
                                      options(EmailProviderSettingsModel::providerOptions(false)), true);
    fallback_ = new SettingsSelectRow(QStringLiteral("Terugval-provider"), settingsSelection(values.fallback),
                                      fallbackOptions(false), true);
    delivery->addRow(provider_);
    delivery->addRow(fallback_);

    auto* replies = new SettingsGroup(false);
    replyTo_ = new SettingsFieldRow(QStringLiteral("Reply-to adres"), {.text = QString::fromStdString(values.replyTo), .placeholder = QStringLiteral("facturen@jouwbedrijf.nl"), .contentKind = FieldContentKind::email});
    replies->addRow(replyTo_);

    auto* mail = new SettingsGroup(false);
    ideal_ = new SettingsToggleRow(QStringLiteral("Online betalen standaard aan"), values.idealEnabledDefault,
                                   std::nullopt);
    style_ = new SettingsSelectRow(QStringLiteral("E-mailstijl"), settingsSelection(values.invoiceEmailStyle),
                                   options({{"html_cta", QStringLiteral("HTML")}, {"plain", QStringLiteral("Platte tekst")}}),
                                   true);
    mail->addRow(ideal_);
    mail->addRow(style_);
    frame_.install(
        this,
        {settingsSection(QStringLiteral("Verzending"),
                         {delivery, settingsHelpText(QStringLiteral(
                                        "Gmail vereist een gekoppeld Google-account (zie Integraties)."))}),
         settingsSection(QStringLiteral("Antwoorden"), {replies}),
         settingsSection(QStringLiteral("Factuur-e-mail"),
                         {mail, settingsHelpText(QStringLiteral(
                                    "\"HTML\" verstuurt een gestileerde e-mail met een knop naar het klantportaal. "
                                    "\"Platte tekst\" verstuurt alleen tekst, zonder opmaak of knoppen. Beide "
                                    "instellingen zijn per klant te overschrijven."))}),
         Stretch});

    connect(provider_, &SettingsSelectRow::selectionPicked, this,
            [this](const QVariant& v) { model_->choose(Choice::provider, v.toString().toStdString()); });
    connect(fallback_, &SettingsSelectRow::selectionPicked, this,
            [this](const QVariant& v) { model_->choose(Choice::fallback, v.toString().toStdString()); });
    connect(style_, &SettingsSelectRow::selectionPicked, this,
            [this](const QVariant& v) { model_->choose(Choice::style, v.toString().toStdString()); });
    connect(replyTo_, &SettingsFieldRow::textEdited, this,
            [this](const QString& text) { model_->setReplyTo(text.toStdString()); });
    connect(ideal_, &SettingsToggleRow::toggled, this, [this](bool on) { model_->setIdealEnabledDefault(on); });

    // Edits make a round trip: widget signal, model setter, changed, refresh. The setters
    // therefore need no widget code of their own.
    connect(model_, &EmailProviderSettingsModel::changed, this, &EmailProviderSettingsScreen::refresh);
    // The model was built before the connection above, so a change it emitted while being
    // constructed reached nobody here. This call catches up.
    refresh();
}

SettingsSelectRow* EmailProviderSettingsScreen::picker(Choice which) const {
    switch (which) {
        case Choice::provider: return provider_;
        case Choice::fallback: return fallback_;
        case Choice::style: return style_;
    }
    // Reached only with a number outside the enum, as the three choices all return above.
    return nullptr;
}

bool EmailProviderSettingsScreen::showsOfflineAlert() const { return frame_.alerts()->showsOffline(); }
std::optional<QString> EmailProviderSettingsScreen::shownError() const { return frame_.alerts()->error(); }

QList<QWidget*> EmailProviderSettingsScreen::makeToolbarItems(QWidget* parent) {
    return SettingsPaneFrame::toolbarItems(model_->autosave(), parent);
}

void EmailProviderSettingsScreen::refresh() {
    const auto& values = model_->values();
    // refresh runs on each keystroke, so the option lists are rebuilt only when the connection
    // flag has really changed.
    if (shownGoogle_ != model_->googleConnected()) {
        shownGoogle_ = model_->googleConnected();
        provider_->setOptions(options(EmailProviderSettingsModel::providerOptions(shownGoogle_)));
        fallback_->setOptions(fallbackOptions(shownGoogle_));
    }
    provider_->setSelection(settingsSelection(values.provider));
    fallback_->setSelection(settingsSelection(values.fallback));
    style_->setSelection(settingsSelection(values.invoiceEmailStyle));
    ideal_->setOn(values.idealEnabledDefault);
    const QString replyTo = QString::fromStdString(values.replyTo);
    // While the user types, the model already holds the field's own text. Skipping the equal case
    // leaves the field alone; the text is written only when it came from elsewhere, such as the
    // first row.
    if (replyTo_->text() != replyTo) replyTo_->setText(replyTo);
    replyTo_->setError(model_->replyToError());
    // The last argument is true both offline and while a save is running.
    frame_.display(model_->isOffline(), model_->errorMessage(), model_->isDisabled());
}

}  // namespace brevanto
