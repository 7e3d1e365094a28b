/*
 * Lets the user copy the organisation's iCal address and choose or create the Google calendar that
 * receives the invoices' due dates. The model holds the state and announces changes with one
 * signal, on which the screen's refresh sets its widgets anew from the model. Showing the pane for
 * the first time starts load, which goes on to the calendar list if Google is connected. Reads
 * belong to the pane, while saving and creating run on the session's workers and bring a second
 * handler for when the pane has gone. In the model selected_ is what the picker shows and saved_
 * what the server last confirmed.
 */
#include "Screens/Settings/AgendaSettings.hpp"

#include <QCoreApplication>
#include <QUrl>

#include "APIClient/IntegrationAPI.hpp"
#include "APIClient/OrgSettingsAPI.hpp"
#include "Domain/TextTrim.hpp"
#include "Screens/Settings/KlantportaalSettings.hpp"
#include "Screens/Settings/SettingsWidgets.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoSelect.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/FileDialogs.hpp"
#include "UI/FormFields.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/SettingsGroup.hpp"

namespace brevanto {

using namespace ui;
namespace Colors = BrevantoTokens::Colors;
using Style = BrevantoTokens::Typography::Style;
namespace Spacing = BrevantoTokens::Spacing;

namespace {
// What the session tells once the pane that asked has gone.
constexpr const char* kCalendarNotCreated = "De nieuwe agenda kon niet worden aangemaakt. Probeer het opnieuw.";
// Serves two cases: a failed pick, and a failed selection of a calendar that was just created.
constexpr const char* kSelectionNotSaved = "De gekozen agenda is niet opgeslagen. Probeer het opnieuw.";
}  // namespace
using SaveState = AgendaSettingsModel::SaveState;

// MARK: Model

AgendaSettingsModel::AgendaSettingsModel(SettingsEnvironment& environment, QObject* parent)
    : QObject(parent), environment_(environment) {}

// The id becomes one path segment, so it is encoded: "a/b" turns into "a%2Fb" and adds no path
// level. The encoded bytes are plain ASCII, so fromLatin1 loses nothing. An empty id gives an
// empty string, on which refresh hides the address row.
QString AgendaSettingsModel::icalURL(const std::string& baseURL, const std::string& organizationId) {
    if (organizationId.empty()) return {};
    const QByteArray id = QUrl::toPercentEncoding(QString::fromStdString(organizationId));
    return joinedAddress(baseURL, QStringLiteral("api/calendar/") + QString::fromLatin1(id));
}

// The first function makes the request and touches no member; the second receives the result and
// is the one that changes the model.
void AgendaSettingsModel::load() {
    SettingsCalls::run<NativeOrgSettings>(
        work_, this, environment_.client,
        [](const SyncAPIClient& api, std::stop_token stop) { return api.orgSettings().fetchOrgSettings(stop); },
        [this](std::optional<NativeOrgSettings> settings, std::exception_ptr error) {
            // A failure counts as loaded too. On a first load orgId_ is still empty then, so the
            // address row stays hidden and the error stands alone.
            if (error || !settings) {
                errorMessage_ = kLoadFailed;
                loaded_ = true;
                emit changed();
                return;
            }
            orgId_ = settings->organizationId;
            // A missing value counts as not connected, which makes refresh show the block with the
            // link to Integraties.
            googleConnected_ = settings->googleConnected.value_or(false);
            loaded_ = true;
            emit changed();
            // Asked for after the signal, so the address and the Google block appear without
            // waiting for the calendar list.
            if (googleConnected_) loadCalendars();
        });
}

void AgendaSettingsModel::loadCalendars() {
    SettingsCalls::run<NativeGoogleCalendars>(
        work_, this, environment_.client,
        [](const SyncAPIClient& api, std::stop_token stop) { return api.integrations().fetchGoogleCalendars(stop); },
        [this](std::optional<NativeGoogleCalendars> reply, std::exception_ptr error) {
            if (error || !reply) return;  // nothing shown; the picker offers "Geen"
            // This later answer replaces the one from load: if it says not connected, the picker
            // gives way to the link block.
            googleConnected_ = reply->connected;
            calendars_ = reply->calendars;
            // No target on the server becomes "", the same value the picker uses for "Geen".
            saved_ = reply->driveCalendarId.value_or("");
            selected_ = saved_;  // equals the saved target: no save follows
            emit changed();
        });
}

void AgendaSettingsModel::pick(const std::string& calendarId) {
    if (calendarId == selected_) return;
    // The choice moves before the server has answered, so the picker keeps showing it while the
    // save runs; saved_ follows only on success.
    selected_ = calendarId;
    emit changed();
    saveCalendarSelection(calendarId);
}

// Reached from pick and from createCalendar. It sends the id only if it differs from the last
// confirmed one: with saved_ at "a", "b" is sent and "a" is not.
void AgendaSettingsModel::saveCalendarSelection(const std::string& id) {
    if (id == saved_) return;
    saveState_ = SaveState::saving;
    emit changed();
    // A change: on the session's workers, so that leaving the pane does not
    // cancel it; with the pane gone its failure is told.
    runSessionApiCall(
        environment_.work, work_, this, clientFrom(environment_.client),
        [target = id.empty() ? std::nullopt : std::optional<std::string>(id)](
            const SyncAPIClient& api, SessionWork session, std::stop_token stop) {
            // For "Geen" target is nullopt; the empty string is the model's own notation and is
            // not sent.
            api.integrations().selectGoogleCalendar(session, target, stop);
            // Gives the handler's optional a value to carry. The handler ignores it and judges
            // success by the absence of an exception.
            return true;
        },
        [this, id](std::optional<bool>, std::exception_ptr error) {
            if (error) {
                saveState_ = SaveState::error;  // the selection stays as chosen
                emit changed();
                return;
            }
            saved_ = id;
            saveState_ = SaveState::saved;
            // Timers that have run out are removed here, at a later save. A timer erasing itself
            // from its own onTimeout would destroy the function that is still running.
            std::erase_if(markTimers_, [](const auto& timer) { return !timer->isActive(); });
            auto timer = environment_.timers(this);
            timer->onTimeout = [this] {
                // A new pick may have come within the two seconds. If it comes after one second
                // and its save is still running when this timer fires, the state is saving and has
                // to stay so.
                if (saveState_ != SaveState::saved) return;
                saveState_ = SaveState::idle;
                emit changed();
            };
            timer->start(kSavedMark);
            // The vector keeps the timer alive after this handler returns. As a mere local it
            // would be destroyed at once and the check mark would never go away.
            markTimers_.push_back(std::move(timer));
            emit changed();
        },
        landWithoutScreen({}, environment_.reportNotice,
                          [](const std::exception_ptr&) { return QString(kSelectionNotSaved); }));
}

void AgendaSettingsModel::setShowNewCalendar(bool show) {
    showNewCalendar_ = show;
    emit changed();
}

void AgendaSettingsModel::setNewCalendarName(const std::string& name) {
    newCalendarName_ = name;
    emit changed();
}

// Decides whether the button is enabled; createCalendar tests the same conditions again, since it
// can also be called directly.
bool AgendaSettingsModel::canCreate() const { return !creating_ && !isBlank(newCalendarName_); }

void AgendaSettingsModel::createCalendar() {
    // " Facturen " is sent as "Facturen", and a name of only spaces ends at the next line without
    // a request.
    const std::string name = trimSpaces(newCalendarName_);
    if (name.empty() || creating_) return;
    creating_ = true;
    emit changed();
    // A change: on the session's workers, so that leaving the pane does not
    // cancel it. With the pane gone the new calendar still becomes the chosen
    // one (what the user asked for), or the failure is told.
    runSessionApiCall(
        environment_.work, work_, this, clientFrom(environment_.client),
        [name](const SyncAPIClient& api, SessionWork session, std::stop_token stop) {
            return api.integrations().createGoogleCalendar(session, name, stop);
        },
        [this](std::optional<NativeCalendar> created, std::exception_ptr error) {
            if (error || !created) {
                saveState_ = SaveState::error;  // the row stays open with the name
                creating_ = false;
                emit changed();
                return;
            }
            // Added to the list before selected_ points to it, so that the refresh below finds an
            // option with the new id.
            calendars_.push_back(*created);
            const std::string previous = selected_;
            selected_ = created->id;
            showNewCalendar_ = false;
            newCalendarName_.clear();
            creating_ = false;
            emit changed();
            // Creating and choosing are two requests, and this starts the second. It bypasses
            // pick, which would return at once because selected_ already holds the new id.
            if (selected_ != previous) saveCalendarSelection(selected_);
        },
        [work = environment_.work, client = environment_.client, notice = environment_.reportNotice](
            std::optional<NativeCalendar> created, std::exception_ptr) {
            // Runs without the model, so it uses only the captured values and no member. The
            // exception is not looked at: a missing calendar is enough to tell the failure.
            if (!created) {
                if (notice) notice(QString(kCalendarNotCreated));
                return;
            }
            if (work == nullptr) return;
            // The application object is the context here, since the model that otherwise takes
            // that role is gone.
            runSessionApiCall(
                *work, QCoreApplication::instance(), clientFrom(client),
                [id = created->id](const SyncAPIClient& api, SessionWork session, std::stop_token stop) {
                    api.integrations().selectGoogleCalendar(session, id, stop);
                    return true;
                },
                landWithoutScreen({}, notice, [](const std::exception_ptr&) { return QString(kSelectionNotSaved); }));
        });
}

// Clears the form only. A creation already sent goes on, and creating_ stays set until its answer
// arrives.
void AgendaSettingsModel::cancelNewCalendar() {
    showNewCalendar_ = false;
    newCalendarName_.clear();
    emit changed();
}

void AgendaSettingsModel::openIntegrations() {
    // One request at a time, and none without an opener, because only the callback below resets
    // bridgeWorking_ and with it the link button.
    if (bridgeWorking_ || !environment_.openWebSession) return;
    bridgeWorking_ = true;
    emit changed();
    // The model may be deleted before the answer comes; the QPointer is null in that case and the
    // callback does nothing.
    QPointer<AgendaSettingsModel> self(this);
    environment_.openWebSession("/org/settings/integraties", [self](bool) {
        if (!self) return;
        self->bridgeWorking_ = false;
        emit self->changed();
    });
}

// MARK: Screen

namespace {
TokenLabel* caption(const QString& text) { return wrappedLabel(text, Style::caption, Colors::fgMuted, nullptr); }
}  // namespace

AgendaSettingsScreen::AgendaSettingsScreen(SettingsEnvironment& environment, QWidget* parent)
    : QWidget(parent), model_(new AgendaSettingsModel(environment, this)) {
    using layout::Aligned, layout::Column, layout::Gap, layout::Placed, layout::Row, layout::Space, layout::Stretch;
    errorAlert_ = new ErrorAlertSlot;

    // iCal subscription
    address_ = new MiddleElidedAddress(QString());
    address_->setClipboard(environment.clipboard);
    // Falls back to the system clipboard when the environment provides none.
    copy_ = new CopyButton(environment.clipboard != nullptr ? *environment.clipboard : Clipboard::system(),
                           environment.timers);
    // A function instead of a fixed text: the address is still empty while the pane is being built
    // and exists only after load has brought the organisation id.
    copy_->setSource([model = model_] { return model->icalURL(); });
    addressRow_ = new AdaptivePairRow(address_, copy_);
    auto* ical = new QWidget;
    Column{
        Gap(Spacing::sm),
        caption(QStringLiteral("Abonneer op deze URL in elke agenda-app (Apple Calendar, Outlook, Google Agenda, "
                               "Thunderbird) om factuurvervaldatums automatisch te zien.")),
        addressRow_,
        caption(QStringLiteral("Bevat vervaldatums van alle openstaande en gedeeltelijk betaalde facturen. Betaalde "
                               "facturen worden automatisch verwijderd.")),
    }.attachTo(ical);
    applySettingsRowShape(ical);
    auto* icalGroup = new SettingsGroup(false);
    icalGroup->addRow(ical);

    // Google calendar
    picker_ = new BrevantoSelect(QStringLiteral("Agenda"), {}, QString(), QStringLiteral("Geen"), std::nullopt);
    // An invalid value and an empty string both reach the model as "", its notation for no
    // calendar.
    connect(picker_, &BrevantoSelect::selectionChanged, this, [this](const QVariant& value) {
        model_->pick(value.isValid() ? value.toString().toStdString() : std::string());
    });
    statusText_ = new TokenLabel(QString(), Style::caption, Colors::fgMuted);
    statusCheck_ = new TokenIconView(BrevantoIcon::check, 14, Colors::okFg);
    statusCheck_->setAccessibleName(QStringLiteral("Opgeslagen"));

    nameField_ = new BrevantoTextField(std::nullopt, QString(), QStringLiteral("Naam nieuwe agenda"), std::nullopt,
                                       std::nullopt);
    connect(nameField_, &BrevantoTextField::textChanged, this,
            [this](const QString& text) { model_->setNewCalendarName(text.toStdString()); });
    create_ = new BrevantoButton(QStringLiteral("Aanmaken"), ButtonTreatment::primaryCompact);
    connect(create_, &QAbstractButton::clicked, model_, &AgendaSettingsModel::createCalendar);
    cancelNew_ = new BrevantoButton(QStringLiteral("Annuleren"), ButtonTreatment::secondaryCompact);
    connect(cancelNew_, &QAbstractButton::clicked, this, [this] {
        model_->cancelNewCalendar();
        nameField_->setText(QString());
    });
    newCalendarRow_ = new QWidget;
    Row{
        Gap(Spacing::sm),
        Placed{nameField_, 1, Qt::AlignBottom},
        Aligned(create_, Qt::AlignBottom),
        Aligned(cancelNew_, Qt::AlignBottom),
    }.attachTo(newCalendarRow_);
    auto* plus = new PlainButton(Spacing::xs);
    plus->add(new TokenIconView(BrevantoIcon::plus, 12, Colors::accent));
    plus->add(new TokenLabel(QStringLiteral("Nieuwe agenda aanmaken"), Style::bodySm, Colors::accent));
    plus->setAccessibleName(QStringLiteral("Nieuwe agenda aanmaken"));
    plus->setCursor(Qt::PointingHandCursor);
    connect(plus, &QAbstractButton::clicked, this, [this] { model_->setShowNewCalendar(true); });
    newCalendar_ = plus;
    connected_ = new QWidget;
    Column{
        Gap(Spacing::md),
        caption(QStringLiteral("Factuurvervaldatums worden automatisch als evenement aangemaakt in de geselecteerde "
                               "agenda.")),
        Row{
            Gap(Spacing::sm),
            Placed{picker_, 1, Qt::AlignBottom},
            Aligned(statusText_, Qt::AlignBottom),
            Aligned(statusCheck_, Qt::AlignBottom),
        },
        newCalendarRow_,
        Aligned(plus, Qt::AlignLeft),
    }.attachTo(connected_);

    link_ = new BrevantoButton(QStringLiteral("Google koppelen bij Integraties"), ButtonTreatment::secondary);
    connect(link_, &QAbstractButton::clicked, model_, &AgendaSettingsModel::openIntegrations);
    notConnected_ = new QWidget;
    Column{
        Gap(Spacing::md),
        caption(QStringLiteral("Koppel je Google-account bij Integraties om vervaldatums automatisch in Google Agenda "
                               "te plaatsen.")),
        Aligned(link_, Qt::AlignLeft),
    }.attachTo(notConnected_);
    auto* google = new QWidget;
    // Both blocks sit in the same column, and refresh shows exactly one of them.
    Column{Gap(Spacing::md), connected_, notConnected_}.attachTo(google);
    applySettingsRowShape(google);
    auto* googleGroup = new SettingsGroup(false);
    googleGroup->addRow(google);

    auto* content = new QWidget;
    Column{
        Gap(Spacing::md),
        errorAlert_,
        new SectionHeader(QStringLiteral("iCal-abonnement")),
        icalGroup,
        Space(Spacing::sm),
        new SectionHeader(QStringLiteral("Google Agenda")),
        googleGroup,
        Stretch,
    }.attachTo(content);
    ui::installPaneScaffold(this, QStringLiteral("Agenda"), content);
    connect(model_, &AgendaSettingsModel::changed, this, &AgendaSettingsScreen::refresh);
    // No signal has come yet, so the first state is set by hand: no address row, the link block
    // instead of the picker, and no form for a new calendar.
    refresh();
    // Building the pane alone sends no request; that waits until the pane is really shown.
    ui::startWhenFirstShown(this, [this] { model_->load(); });
}

QAbstractButton* AgendaSettingsScreen::linkButton() const { return link_; }
QAbstractButton* AgendaSettingsScreen::createButton() const { return create_; }
std::optional<QString> AgendaSettingsScreen::shownError() const { return errorAlert_->title(); }

// Reads what the widgets show, not the model's state. isHidden looks at the widget's own flag, so
// the answer also holds while the pane itself is not on screen, where isVisible would be false.
QString AgendaSettingsScreen::saveStatusText() const {
    if (!statusCheck_->isHidden()) return QStringLiteral("check");
    return statusText_->isHidden() ? QString() : statusText_->text();
}

void AgendaSettingsScreen::refresh() {
    errorAlert_->setTitle(model_->errorMessage());
    const QString url = model_->icalURL();
    address_->setText(url);
    addressRow_->setVisible(model_->loaded() && !url.isEmpty());

    const bool connected = model_->googleConnected();
    connected_->setVisible(connected);
    notConnected_->setVisible(!connected);
    // The empty QString matches an empty selected_, so "Geen" is the selection as long as no
    // calendar is chosen.
    std::vector<BrevantoSelect::Option> options{{QStringLiteral("Geen"), QString()}};
    for (const auto& calendar : model_->calendars()) {
        options.push_back({QString::fromStdString(calendar.summary), QString::fromStdString(calendar.id)});
    }
    // The options go in before the selection: right after a calendar is created, its id occurs
    // only in the new list.
    picker_->setOptions(std::move(options));
    picker_->setSelection(QString::fromStdString(model_->selectedCalendarId()));
    const auto state = model_->saveState();
    statusText_->setVisible(state == SaveState::saving || state == SaveState::error);
    // When idle or saved the label also gets "Mislukt" but is hidden, which is why saveStatusText
    // tests isHidden before it reads the text.
    statusText_->setText(state == SaveState::saving ? QStringLiteral("Opslaan…") : QStringLiteral("Mislukt"));
    statusText_->setColor(state == SaveState::error ? Colors::dangerFg : Colors::fgMuted);
    statusCheck_->setVisible(state == SaveState::saved);

    const bool showNew = model_->showNewCalendar();
    newCalendarRow_->setVisible(showNew);
    newCalendar_->setVisible(!showNew);
    // Typing comes back here through textChanged, setNewCalendarName and changed, with both texts
    // already equal. Writing only on a difference ends that round trip. A difference arises when
    // the model clears the name, after a creation or a cancel.
    if (QString::fromStdString(model_->newCalendarName()) != nameField_->text()) {
        nameField_->setText(QString::fromStdString(model_->newCalendarName()));
    }
    create_->setText(model_->creatingCalendar() ? QStringLiteral("…") : QStringLiteral("Aanmaken"));
    // Kept current while typing, since each change of the name emits changed; it is off for a
    // blank name and while a creation runs.
    create_->setEnabled(model_->canCreate());

    link_->setText(model_->bridgeWorking() ? QStringLiteral("Bezig…") : QStringLiteral("Google koppelen bij Integraties"));
    link_->setEnabled(!model_->bridgeWorking());
}

}  // namespace brevanto
