/*
 * Loads the user's profile, saves edits of name and phone through the shared autosave controller,
 * uploads a photo and opens the account's web pages. The model keeps the edited values next to the
 * last confirmed ones in state_, and what differs between them is what a save sends. The save job
 * shares that state and not the model, so a save can finish after the pane has closed. The screen
 * passes edits to the model and redraws on changed(); the text fields are written on
 * loadedValues(), so a redraw does not disturb typing. A photo upload runs apart from the
 * autosave, and a small indicator combines the progress of both.
 */
#include "Screens/Settings/ProfileSettings.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QUrl>
#include <QVBoxLayout>

#include "APIClient/FontProfileModels.hpp"
#include "APIClient/OrgSettingsAPI.hpp"
#include "Domain/TextTrim.hpp"
#include "Screens/Settings/PaneAutosave.hpp"
#include "Screens/Settings/SettingsWidgets.hpp"
#include "App/AvatarUploader.hpp"
#include "UI/Avatar.hpp"
#include "UI/AvatarPicker.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Card.hpp"
#include "UI/ComponentSupport.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/LayoutBuilder.hpp"
#include "UI/SectionHeader.hpp"
#include "UI/SettingsDetailScaffold.hpp"
#include "UI/SettingsFieldRow.hpp"
#include "UI/SettingsGroup.hpp"
#include "UI/SettingsRow.hpp"

namespace brevanto {

using namespace ui;
namespace Colors = BrevantoTokens::Colors;
using Style = BrevantoTokens::Typography::Style;
namespace Spacing = BrevantoTokens::Spacing;

// MARK: Model

std::string ProfileSettingsModel::Values::changeKey() const { return AutosaveController::joinKey({name, phone}); }

// An unset value means "do not send". A name of nothing but spaces is left out, so the stored name
// cannot be emptied, while an emptied phone is sent as an empty string and clears the number.
// Example: from "Jan" and "06" to "  " and "", the result is no name and phone "".
std::pair<std::optional<std::string>, std::optional<std::string>> ProfileSettingsModel::changes(const Values& v) {
    std::optional<std::string> name;
    if (v.name != v.originalName) {
        std::string trimmed = trimSpaces(v.name);
        if (!trimmed.empty()) name = std::move(trimmed);
    }
    std::optional<std::string> phone;
    if (v.phone != v.originalPhone) phone = v.phone;
    return {name, phone};
}

// Names just the fields that were in the failed request: with a phone and no name the list holds
// "Telefoonnummer" alone.
QString ProfileSettingsModel::saveFailedText(const std::optional<std::string>& name,
                                             const std::optional<std::string>& phone) {
    QStringList fields;
    if (name) fields << QStringLiteral("Naam");
    if (phone) fields << QStringLiteral("Telefoonnummer");
    return SettingsCalls::notSavedText(std::move(fields), kSaveFailed);
}

ProfileSettingsModel::ProfileSettingsModel(SettingsEnvironment& environment, AutosaveController& autosave,
                                           QObject* parent)
    : QObject(parent), environment_(environment), autosave_(autosave) {
    // Must come before setSaveJob() below: adopt() first lets the previous pane's due save go out
    // with its own job, and then resets the controller.
    PaneAutosave::adopt(
        this, environment_, autosave_, [this](const QString& title) { errorMessage_ = title; },
        [this] { emit changed(); });
    QPointer<ProfileSettingsModel> self(this);
    QPointer<AutosaveController> controller(&autosave_);
    // Everything the job needs is captured by copy, because it may run when the model is already
    // gone. `state` keeps the values alive, while `self` and `controller` turn null with their
    // objects.
    autosave_.setSaveJob([state = state_, self, controller, client = environment_.client, work = environment_.work,
                          receiver = environment_.lifetime, syncNow = environment_.syncNow,
                          notice = environment_.reportNotice](AutosaveController::Finish finish) -> bool {
        // Before the profile has loaded there are no confirmed values to compare with, so nothing
        // may be sent.
        if (!state->loaded || work == nullptr || !controller) return false;
        // A new attempt clears the previous error text, provided the pane is still there to show
        // it.
        if (self) {
            self->errorMessage_.reset();
            emit self->changed();
        }
        // Compared when the job runs, not when the user typed, so one save carries the latest text
        // of both fields.
        const auto changed = changes(*state);
        const auto& name = changed.first;
        const auto& phone = changed.second;
        // An edit can leave nothing to send, for example when the name was merely emptied. False
        // then reports that no request was started.
        if (!name && !phone) return false;
        // The session's lifetime object is preferred, so the reply is still handled after the
        // window closes; without it the controller receives the reply.
        QPointer<QObject> resultReceiver(receiver != nullptr ? receiver : controller.data());
        sendOnLine(controller->line(), [=](SaveLine::Ended ended) {
            runSessionApiCall(
                *work, resultReceiver.data(), clientFrom(client),
                [name, phone](const SyncAPIClient& api, SessionWork session, std::stop_token stop) {
                    return api.orgSettings().updateProfile(session, name, phone, stop);
                },
                [state, finish, controller, syncNow, notice, ended, name, phone](std::optional<NativeProfile> reply,
                                                                                 std::exception_ptr error) {
                    // Called before the outcome is examined, so the line is released after a
                    // failure too.
                    ended();
                    // The confirmed values come from the reply and the edited ones stay untouched,
                    // so typing during the request is not lost. Example: "Jan" was sent and the
                    // field now reads "Jana"; originalName becomes "Jan", and the next comparison
                    // still finds "Jana" to send.
                    if (!error && reply) {
                        // The request finished: what the server confirmed is the baseline.
                        state->originalName = reply->name;
                        // A missing phone becomes an empty string, the same form load() uses, so
                        // an empty field counts as unchanged.
                        state->originalPhone = reply->phone.value_or("");
                    }
                    auto outcome = SettingsCalls::saveOutcome(error);
                    // The message is built from the fields this request carried, not from what has
                    // been edited since.
                    if (outcome.kind == AutosaveController::Outcome::Kind::failed) outcome.message = saveFailedText(name, phone);
                    // With the controller gone no indicator is left to update, so the result
                    // becomes a sync or a notice.
                    if (controller) return finish(outcome);
                    PaneAutosave::finishedUnseen(outcome, syncNow, notice);
                });
        });
        return true;
    });
}

// Runs at each show event and from the retry button, so loads can overlap; the sequence number
// lets the newest reply win.
void ProfileSettingsModel::load() {
    const std::uint64_t sequence = loadSequence_.next();
    errorMessage_.reset();
    emit changed();
    SettingsCalls::run<NativeProfile>(
        work_, this, environment_.client,
        [](const SyncAPIClient& api, std::stop_token stop) { return api.orgSettings().fetchProfile(stop); },
        [this, sequence](std::optional<NativeProfile> profile, std::exception_ptr error) {
            if (!loadSequence_.isNewest(sequence)) return;
            // A failed load leaves the values as they were. If none was ever loaded, `loaded`
            // stays false, which blocks saving and lets the retry button appear.
            if (error || !profile) {
                errorMessage_ = kLoadFailed;
                emit changed();
                return;
            }
            state_->name = profile->name;
            state_->email = profile->email;
            state_->phone = profile->phone.value_or("");
            // Both originals start equal to the edited values, so changes() finds nothing to send
            // straight after loading.
            state_->originalName = state_->name;
            state_->originalPhone = state_->phone;
            state_->loaded = true;
            imagePath_ = profile->image;
            autosave_.setBaselineKey(state_->changeKey());  // loading itself is no edit
            // Sent for a successful load alone, after state_ is complete. It is the signal on
            // which the screen overwrites its text fields, which a plain changed() leaves alone.
            emit loadedValues();
            emit changed();
        });
}

// Hands the controller the combined key of name and phone; typing the old text back gives the
// baseline key again. No signal is sent, so the caller redraws what follows the name.
void ProfileSettingsModel::setName(const std::string& name) {
    state_->name = name;
    autosave_.keyChanged(state_->changeKey());
}

// Works on the same combined key as setName(). The pane shows nothing else that depends on the
// phone.
void ProfileSettingsModel::setPhone(const std::string& phone) {
    state_->phone = phone;
    autosave_.keyChanged(state_->changeKey());
}

// One page at a time: while bridgeWorking_ is set, further clicks on either link are ignored and
// both links show as busy.
void ProfileSettingsModel::openWebPage(const std::string& path) {
    if (bridgeWorking_ || !environment_.openWebSession) return;
    bridgeWorking_ = true;
    emit changed();
    QPointer<ProfileSettingsModel> self(this);
    // The callback ignores whether the session succeeded: the links become usable again in both
    // cases. The model may be gone by then, hence the check.
    environment_.openWebSession(path, [self](bool) {
        if (!self) return;
        self->bridgeWorking_ = false;
        emit self->changed();
    });
}

void ProfileSettingsModel::uploadPhoto(const QByteArray& data, const QString& mimeType) {
    // Refused before any request. photoRefused goes first so that the picker drops its preview of
    // the picked file before changed() redraws the pane.
    if (isOffline()) {
        errorMessage_ = kPhotoOffline;
        emit photoRefused();
        emit changed();
        return;
    }
    errorMessage_.reset();
    uploadingPhoto_ = true;
    emit changed();
    // A change: on the session's workers, so that leaving the pane neither
    // cancels it nor loses what became of it.
    runSessionApiCall(
        environment_.work, work_, this, clientFrom(environment_.client),
        [bytes = data.toStdString(), mime = mimeType.toStdString()](const SyncAPIClient& api, SessionWork session,
                                                                    std::stop_token stop) {
            // The worker uses its own copies of the bytes and the type, independent of the
            // caller's QByteArray.
            return api.orgSettings().uploadProfilePhoto(session, bytes, mime, stop);
        },
        [this](std::optional<std::string> image, std::exception_ptr error) {
            // Cleared before success and failure part ways, so the spinner stops in both cases.
            uploadingPhoto_ = false;
            // A reply without an image path counts as a failure too, since there would be no
            // picture to show. imagePath_ keeps the previous photo.
            if (error || !image) {
                errorMessage_ = SettingsCalls::failureText(error, kPhotoFailed, kPhotoRateLimited);
                emit photoRefused();
                emit changed();
                return;
            }
            // The new path changes photoURL(), and the redraw at the end of this handler passes
            // the new address to the picker.
            imagePath_ = std::move(image);
            photoSaved_ = true;
            // The timer is made at the first successful upload and kept for later ones; when it
            // fires, the check mark disappears.
            if (!photoSavedReset_) {
                photoSavedReset_ = environment_.timers(this);
                photoSavedReset_->onTimeout = [this] {
                    photoSaved_ = false;
                    emit changed();
                };
            }
            // Leaves the check mark standing for two seconds.
            photoSavedReset_->start(std::chrono::seconds(2));
            if (environment_.syncNow) environment_.syncNow();
            emit changed();
        },
        landWithoutScreen(environment_.syncNow, environment_.reportNotice, [](const std::exception_ptr& error) {
            // The same wording as in the pane, for a failure reported without it.
            return SettingsCalls::failureText(error, kPhotoFailed, kPhotoRateLimited);
        }));
}

// No value when no address can be made from the path and the server's base URL; the picker then
// has no picture to fetch.
std::optional<QUrl> ProfileSettingsModel::photoURL() const {
    const auto address = AvatarUploader::avatarURL(imagePath_, environment_.baseURL);
    if (!address) return std::nullopt;
    return QUrl(QString::fromStdString(*address));
}

// An environment without an offline check counts as online.
bool ProfileSettingsModel::isOffline() const { return environment_.isOffline && environment_.isOffline(); }

// MARK: Screen

namespace {
// The pane's confirmation place: the autosave's spinner or check, and the
// same for a photo upload; one spinner while either runs.
class ProfileStatusIndicator final : public QWidget {
public:
    // The parent is whatever holds the toolbar items, so this widget can outlive the pane; the
    // model is therefore held through a QPointer. The first refresh() sets the state without
    // waiting for a signal.
    ProfileStatusIndicator(ProfileSettingsModel& model, QWidget* parent)
        : QWidget(parent), model_(&model), autosave_(new AutosaveIndicator(model.autosave(), this)),
          spinner_(new ActivitySpinner(16, this)), check_(new TokenIconView(BrevantoIcon::check, 15, Colors::fg, this)) {
        using layout::Gap, layout::Row;
        Row{Gap(Spacing::sm), autosave_, spinner_, check_}.attachTo(this);
        spinner_->setAccessibleName(QStringLiteral("Foto uploaden"));
        check_->setAccessibleName(QStringLiteral("Opgeslagen"));
        check_->setToolTip(QStringLiteral("Opgeslagen"));
        connect(&model, &ProfileSettingsModel::changed, this, [this] { refresh(); });
        refresh();
    }

private:
    // Also runs when the autosave's indicator changes, since the model emits changed() for that as
    // well.
    void refresh() {
        if (!model_) return;
        const bool uploading = model_->uploadingPhoto();
        const bool autosaveShows = autosave_->shown() != AutosaveController::Indicator::none;
        // While a photo uploads, the autosave's indicator shows just when it is saving, and the
        // photo's spinner takes over otherwise. Example: an upload with the autosave at its check
        // mark hides that mark and shows the photo's spinner; once a save starts, the spinners
        // trade places.
        autosave_->setVisible(!uploading || autosave_->shown() == AutosaveController::Indicator::saving);
        spinner_->setVisible(uploading && autosave_->shown() != AutosaveController::Indicator::saving);
        // The photo's check waits until the autosave shows nothing, so two check marks never stand
        // side by side.
        check_->setVisible(!uploading && !autosaveShows && model_->photoSaved());
    }

    QPointer<ProfileSettingsModel> model_;
    AutosaveIndicator* autosave_;
    ActivitySpinner* spinner_;
    TokenIconView* check_;
};

TokenLabel* note(const QString& text) {
    auto* label = wrappedLabel(text, Style::caption, Colors::fgMuted, nullptr);
    label->setContentsMargins(Spacing::md, Spacing::none, Spacing::md, Spacing::none);
    return label;
}
}  // namespace

// Making the model already takes over the autosave controller from the pane before. The body then
// builds the widgets, puts them in the frame and connects the model last, because refresh() uses
// widgets that must exist by then.
ProfileSettingsScreen::ProfileSettingsScreen(SettingsEnvironment& environment, AutosaveController& autosave,
                                             QWidget* parent)
    : QWidget(parent), model_(new ProfileSettingsModel(environment, autosave, this)),
      frame_(QStringLiteral("Profiel"), ProfileSettingsModel::kOfflineMessage, Spacing::lg),
      password_(new PlainButton(Spacing::none)), twoStep_(new PlainButton(Spacing::none)) {
    using layout::Aligned, layout::Column, layout::Gap, layout::Margins, layout::Row, layout::Stretch;
    retry_ = new BrevantoButton(QStringLiteral("Opnieuw proberen"), ButtonTreatment::secondary);
    connect(retry_, &QAbstractButton::clicked, model_, &ProfileSettingsModel::load);
    QWidget* avatar = nullptr;
    // Without file dialogs no photo can be picked, so a plain avatar with initials takes the
    // picker's place. One of picker_ and initials_ is set here, and refresh() tests which.
    if (environment.fileDialogs != nullptr) {
        picker_ = new AvatarPicker(QStringLiteral("?"), std::nullopt, 84, environment.avatarFetch,
                                   *environment.fileDialogs);
        picker_->setAccessibleName(QStringLiteral("Profielfoto kiezen"));
        picker_->setFileRead(environment.pickedFileRead);
        connect(picker_, &AvatarPicker::picked, model_, &ProfileSettingsModel::uploadPhoto);
        // Takes back the picked photo's preview when the upload is refused or fails, so the pane
        // does not show a picture that was not stored.
        connect(model_, &ProfileSettingsModel::photoRefused, picker_, &AvatarPicker::clearPreview);
        avatar = picker_;
    } else {
        initials_ = new Avatar(QStringLiteral("?"), std::nullopt, QUrl(), 84, std::nullopt, false);
        avatar = initials_;
    }
    avatarSlot_ = new QWidget;
    Row{Margins(Spacing::none, Spacing::sm), Gap(Spacing::sm), Stretch, avatar, Stretch}.attachTo(avatarSlot_);

    auto* nameGroup = new SettingsGroup(false);
    name_ = new SettingsFieldRow(QStringLiteral("Naam"), {.placeholder = QStringLiteral("Je naam")});
    name_->lineEdit()->setAccessibleName(QStringLiteral("Naam"));
    // setName() sends no signal, so the redraw is asked for here; the initials follow the name
    // while it is typed.
    connect(name_, &SettingsFieldRow::textEdited, this, [this](const QString& text) {
        model_->setName(text.toStdString());
        refresh();
    });
    nameGroup->addRow(name_);
    emailGroup_ = new SettingsGroup(false);
    auto* phoneGroup = new SettingsGroup(false);
    phone_ = new SettingsFieldRow(QStringLiteral("Telefoonnummer"), {.placeholder = QStringLiteral("+31 6 12345678")});
    phone_->lineEdit()->setAccessibleName(QStringLiteral("Telefoonnummer"));
    connect(phone_, &SettingsFieldRow::textEdited, this,
            [this](const QString& text) { model_->setPhone(text.toStdString()); });
    phoneGroup->addRow(phone_);

    auto* links = new SettingsGroup(false);
    // Both links share one handler; the path is copied into it as a std::string, as the loop
    // variable does not last until the click.
    for (auto [button, path] : {std::pair{password_, "/org/settings/profiel"}, std::pair{twoStep_, "/account/2fa"}}) {
        button->setCursor(Qt::PointingHandCursor);
        links->addRow(button);
        button->row()->setContentsMargins(QMargins());  // the row inside brings the chrome
        connect(button, &QAbstractButton::clicked, this, [this, path = std::string(path)] { model_->openWebPage(path); });
    }
    password_->setAccessibleName(QStringLiteral("Wachtwoord wijzigen"));
    twoStep_->setAccessibleName(QStringLiteral("Tweestapsverificatie"));

    frame_.install(this, {
        Aligned(retry_, Qt::AlignLeft),
        avatarSlot_,
        Column{
            Gap(Spacing::sm),
            new SectionHeader(QStringLiteral("Persoonsgegevens")),
            nameGroup,
            emailGroup_,
            note(QStringLiteral("E-mailadres kan niet worden gewijzigd.")),
            phoneGroup,
        },
        Column{
            Gap(Spacing::sm),
            new SectionHeader(QStringLiteral("Beveiliging")),
            links,
            note(QStringLiteral("Wachtwoord en tweestapsverificatie beheer je in een beveiligd venster met "
                                "je ingelogde sessie.")),
        },
        Stretch,
    });
    connect(model_, &ProfileSettingsModel::changed, this, &ProfileSettingsScreen::refresh);
    // The one place where the model's values are written into the text fields. Doing this in
    // refresh() would put text back while the user types.
    connect(model_, &ProfileSettingsModel::loadedValues, this, [this] {
        name_->setText(QString::fromStdString(model_->values().name));
        phone_->setText(QString::fromStdString(model_->values().phone));
        refresh();
    });
    // Fills the two link rows after installation. refresh() tests both optionals before using
    // them.
    passwordLink_.emplace(password_, QStringLiteral("Wachtwoord wijzigen"), BrevantoIcon::lock);
    twoStepLink_.emplace(twoStep_, QStringLiteral("Tweestapsverificatie"), BrevantoIcon::shield);
    refresh();
}

// Loads anew whenever a show event comes, so returning to the pane fetches the profile again.
void ProfileSettingsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_->load();
}

QAbstractButton* ProfileSettingsScreen::retryButton() const { return retry_; }
QAbstractButton* ProfileSettingsScreen::passwordButton() const { return password_; }
QAbstractButton* ProfileSettingsScreen::twoStepButton() const { return twoStep_; }
QString ProfileSettingsScreen::emailText() const { return shownEmail_; }
std::optional<QString> ProfileSettingsScreen::shownError() const { return frame_.alerts()->error(); }

QList<QWidget*> ProfileSettingsScreen::makeToolbarItems(QWidget* parent) {
    return {new ProfileStatusIndicator(*model_, parent)};
}

void ProfileSettingsScreen::refresh() {
    const auto& values = model_->values();
    frame_.display(model_->isOffline(), model_->errorMessage());
    // Offers a retry just when no profile has been loaded yet. After a failed save the message
    // appears without the button, because trying again here means loading, not saving.
    retry_->setVisible(model_->errorMessage().has_value() && !values.loaded);

    const QString email = values.email.empty() ? QStringLiteral("—") : QString::fromStdString(values.email);
    // The row gets its text when it is made, so another address means another row. The null check
    // makes the first row even if the texts happen to be equal.
    if (email != shownEmail_ || emailRow_ == nullptr) {
        shownEmail_ = email;
        if (emailRow_ != nullptr) static_cast<SettingsGroup*>(emailGroup_)->removeRow(emailRow_);
        emailRow_ = new SettingsRow(QStringLiteral("E-mailadres"), BrevantoIcon::email, email, false, Colors::fg);
        static_cast<SettingsGroup*>(emailGroup_)->addRow(emailRow_);
    }
    // The initials follow the name ("?" while it is empty); the picture the stored photo.
    const QString name = QString::fromStdString(values.name);
    // The trimmed name serves the emptiness test alone; a name with other characters is passed on
    // as typed.
    const QString initials = name.trimmed().isEmpty() ? QStringLiteral("?") : name;
    if (picker_ != nullptr) {
        picker_->setName(initials);
        // refresh() runs at every keystroke in the name field, so the address is handed over just
        // when it differs and an unchanged photo is left alone.
        if (picker_->view()->url() != model_->photoURL()) picker_->setCurrentUrl(model_->photoURL());
    } else if (initials_ != nullptr) {
        initials_->setName(initials);
    }
    // Both links share the one flag, as a running web session blocks either of them.
    if (passwordLink_) passwordLink_->setBusy(model_->bridgeWorking());
    if (twoStepLink_) twoStepLink_->setBusy(model_->bridgeWorking());
}

}  // namespace brevanto
