/*
 * Lets the user copy the portal's sign-in address and edit three portal switches that save
 * themselves. The model keeps the chosen values and the last known stored values in one shared
 * state object. The first settings row fills both; until then an edit is not passed to the
 * autosave controller. A toggle goes from the row widget to the model, which updates the values,
 * reports a new change key and emits a signal that makes the screen redraw from the model. When
 * the controller runs the save job, the job compares the two sets of values and builds a patch
 * from the differences.
 */
#include "Screens/Settings/KlantportaalSettings.hpp"

#include <QUrl>

#include "Screens/Settings/PaneAutosave.hpp"
#include "Screens/Settings/SettingsWidgets.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/FileDialogs.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/SettingsGroup.hpp"

namespace brevanto {

using namespace ui;
using Switch = KlantportaalSettingsModel::Switch;
namespace Colors = BrevantoTokens::Colors;
using Style = BrevantoTokens::Typography::Style;
namespace Spacing = BrevantoTokens::Spacing;

// Only the path of the base address is replaced, so a query in it survives. A base path "/app//"
// is cut to "/app" and gives "/app/portaal/login"; an empty or "/" path gives "/portaal/login".
QString joinedAddress(const std::string& baseURL, const QString& encodedPath) {
    QUrl url(QString::fromStdString(baseURL));
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(u'/')) path.chop(1);
    QString tail = encodedPath;
    while (tail.startsWith(u'/')) tail.remove(0, 1);
    // TolerantMode reads the text as already percent-encoded. The default mode would take "%"
    // literally and turn "%20" into "%2520".
    url.setPath(path + u'/' + tail, QUrl::TolerantMode);
    return url.toString(QUrl::FullyEncoded);
}

// MARK: Values

std::string KlantportaalSettingsModel::Values::changeKey() const {
    // The views point at string literals, so they stay valid after the lambda returns.
    auto text = [](bool on) { return on ? std::string_view("true") : std::string_view("false"); };
    return AutosaveController::joinKey({text(portalShowLogo), text(portalShowOrgName), text(portalLinkEnabled)});
}

bool KlantportaalSettingsModel::Values::get(Switch which) const {
    switch (which) {
        case Switch::showLogo: return portalShowLogo;
        case Switch::showOrgName: return portalShowOrgName;
        case Switch::linkEnabled: return portalLinkEnabled;
    }
    // Reached only for a value outside the enum; the switch has no default, so the compiler can
    // warn when a new enumerator is not handled.
    return true;
}

KlantportaalSettingsModel::Values KlantportaalSettingsModel::valuesOf(const OrgSettingsRecord& row) {
    // Filled by position: the order must match the fields of Values, and since all three are bool
    // a swap would still compile.
    return {row.portalShowLogo.value_or(true), row.portalShowOrgName.value_or(true),
            row.portalLinkEnabled.value_or(true)};
}

// With the name switched off and a baseline of all on, only portalShowOrgName is set, to false.
// Switching it back on before the save leaves the patch with nothing set.
OrgSettingsPatch KlantportaalSettingsModel::patch(const Values& selected, const Values& baseline) {
    OrgSettingsPatch patch;
    if (selected.portalShowLogo != baseline.portalShowLogo) patch.portalShowLogo = selected.portalShowLogo;
    if (selected.portalShowOrgName != baseline.portalShowOrgName) patch.portalShowOrgName = selected.portalShowOrgName;
    if (selected.portalLinkEnabled != baseline.portalLinkEnabled) patch.portalLinkEnabled = selected.portalLinkEnabled;
    return patch;
}

QString KlantportaalSettingsModel::portalLoginURL(const std::string& baseURL) {
    return joinedAddress(baseURL, QStringLiteral("portaal/login"));
}

// MARK: Model

KlantportaalSettingsModel::KlantportaalSettingsModel(SettingsEnvironment& environment, AutosaveController& autosave,
                                                     QObject* parent)
    : QObject(parent), environment_(environment), autosave_(autosave) {
    PaneAutosave::adopt(
        this, environment_, autosave_, [this](const QString& title) { errorMessage_ = title; },
        [this] { emit changed(); });
    // The job is handed to a controller this model does not own, so it may run after the model is
    // gone. It therefore holds its own share of the state, enough to build the patch, and reaches
    // the model only through a QPointer that becomes null on destruction.
    QPointer<KlantportaalSettingsModel> self(this);
    autosave_.setSaveJob(PaneAutosave::orgSettingsJob(
        environment_, autosave_,
        [state = state_, self]() -> OrgSettingsPatch {
            // Before the first row the values are just the built-in defaults, which must not be
            // sent as if the user had chosen them.
            if (!state->loaded) return {};
            // A new attempt clears the message of the previous one, if there is still a model to
            // show it.
            if (self) {
                self->errorMessage_.reset();
                emit self->changed();
            }
            return patch(state->values, state->baseline);
        },
        // No rate-limit sentence here: a 429 gets the general text.
        [](const OrgSettingsPatch&, std::exception_ptr error) { return SettingsCalls::saveOutcome(error); }));
    // The observer is optional; without it the model stays unloaded until deliver() is called
    // directly.
    if (environment_.observeOrgSettings) {
        environment_.observeOrgSettings(this, [this](std::optional<OrgSettingsRecord> row) { deliver(row); });
    }
}

void KlantportaalSettingsModel::deliver(const std::optional<OrgSettingsRecord>& row) {
    if (!row) return;
    const Values read = valuesOf(*row);
    state_->baseline = read;
    // From here on the values belong to the user: a row that arrives during editing must not flip
    // a switch back.
    if (state_->loaded) return;
    state_->values = read;
    state_->loaded = true;
    // Set before changed() goes out, so a set() call made in response to the signal is reported
    // after the loaded key is known.
    autosave_.setBaselineKey(read.changeKey());
    emit changed();
}

// An edit before the first row is stored and shown but not reported for saving, and deliver() then
// overwrites it.
void KlantportaalSettingsModel::set(Switch which, bool on) {
    switch (which) {
        case Switch::showLogo: state_->values.portalShowLogo = on; break;
        case Switch::showOrgName: state_->values.portalShowOrgName = on; break;
        case Switch::linkEnabled: state_->values.portalLinkEnabled = on; break;
    }
    if (state_->loaded) autosave_.keyChanged(state_->values.changeKey());
    emit changed();
}

// Without an offline callback the model counts as online.
bool KlantportaalSettingsModel::isOffline() const { return environment_.isOffline && environment_.isOffline(); }

// MARK: Screen

KlantportaalSettingsScreen::KlantportaalSettingsScreen(SettingsEnvironment& environment,
                                                       AutosaveController& autosave, QWidget* parent)
    : QWidget(parent), model_(new KlantportaalSettingsModel(environment, autosave, this)),
      frame_(QStringLiteral("Klantportaal"), KlantportaalSettingsModel::kOfflineMessage, Spacing::sectionGap) {
    using layout::Stretch;
    address_ = new MiddleElidedAddress(model_->portalLoginURL());
    address_->setClipboard(environment.clipboard);
    copy_ = new CopyButton(environment.clipboard != nullptr ? *environment.clipboard : Clipboard::system(),
                           environment.timers);
    // The address is built again when the button asks for it, whereas the label keeps the text it
    // got at construction.
    copy_->setSource([model = model_] { return model->portalLoginURL(); });
    auto* addressRow = new AdaptivePairRow(address_, copy_);
    addressRow->setContentsMargins(Spacing::md, Spacing::none, Spacing::md, Spacing::none);
    auto* portal = settingsSection(
        QStringLiteral("Portaallink"),
        {settingsHelpText(QStringLiteral("Deel deze link met klanten, bijvoorbeeld op je website of in je e-mailhandtekening. "
                                 "Een klant logt in met het e-mailadres dat bij jouw organisatie bekend is — Brevanto "
                                 "herkent dan automatisch bij welk bedrijf die hoort. Er is geen aparte link per "
                                 "organisatie nodig.")),
         addressRow});

    auto* branding = new SettingsGroup(false);
    // The initial "on" of the three rows is a placeholder; refresh() at the end of the constructor
    // puts in the model's values.
    logo_ = new SettingsToggleRow(QStringLiteral("Logo tonen in portaal"), true, std::nullopt);
    name_ = new SettingsToggleRow(QStringLiteral("Bedrijfsnaam tonen"), true, std::nullopt);
    branding->addRow(logo_);
    branding->addRow(name_);
    auto* mail = new SettingsGroup(false);
    link_ = new SettingsToggleRow(QStringLiteral("Klantportaal-link in e-mail"), true, std::nullopt);
    mail->addRow(link_);
    frame_.install(this, {
        portal,
        settingsSection(QStringLiteral("Branding"),
                        {branding, settingsHelpText(QStringLiteral("Toon je bedrijfslogo en -naam bovenin het "
                                                                   "klantportaal en op de publieke factuurpagina."))}),
        settingsSection(QStringLiteral("Klantportaal-link in e-mail"),
                        {mail, settingsHelpText(QStringLiteral("Voeg een knop naar het klantportaal toe aan "
                                                               "factuur-e-mails. Per klant te overschrijven op het "
                                                               "contact-formulier."))}),
        Stretch,
    });
    connect(logo_, &SettingsToggleRow::toggled, this, [this](bool on) { model_->set(Switch::showLogo, on); });
    connect(name_, &SettingsToggleRow::toggled, this, [this](bool on) { model_->set(Switch::showOrgName, on); });
    connect(link_, &SettingsToggleRow::toggled, this, [this](bool on) { model_->set(Switch::linkEnabled, on); });

    connect(model_, &KlantportaalSettingsModel::changed, this, &KlantportaalSettingsScreen::refresh);
    // Needed even with the connection above: the model may have received its first row inside its
    // own constructor, before anything listened to changed().
    refresh();
}

SettingsToggleRow* KlantportaalSettingsScreen::toggle(Switch which) const {
    switch (which) {
        case Switch::showLogo: return logo_;
        case Switch::showOrgName: return name_;
        case Switch::linkEnabled: return link_;
    }
    return nullptr;
}

bool KlantportaalSettingsScreen::showsOfflineAlert() const { return frame_.alerts()->showsOffline(); }
std::optional<QString> KlantportaalSettingsScreen::shownError() const { return frame_.alerts()->error(); }

QList<QWidget*> KlantportaalSettingsScreen::makeToolbarItems(QWidget* parent) {
    return SettingsPaneFrame::toolbarItems(model_->autosave(), parent);
}

// Runs after each changed(), including the one a toggle causes through set(); the row then gets
// back the value it just reported. The offline and saving states are read afresh here, so they
// show up only when a refresh happens.
void KlantportaalSettingsScreen::refresh() {
    logo_->setOn(model_->values().portalShowLogo);
    name_->setOn(model_->values().portalShowOrgName);
    link_->setOn(model_->values().portalLinkEnabled);
    frame_.display(model_->isOffline(), model_->errorMessage(), model_->isDisabled());
}

}  // namespace brevanto
