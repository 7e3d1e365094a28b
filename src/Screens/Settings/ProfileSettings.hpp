#pragma once
// The profile pane ("Profiel"): the signed-in user's name and phone number,
// saved 0.7 s after the last edit through the window's autosave controller,
// the e-mail address read-only, and the password and two-step pages of the
// web application. Online: the profile is fetched each time the pane is shown.
#include "Support/LatestOnly.hpp"
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "Screens/Settings/SettingsEnvironment.hpp"
#include "Screens/Settings/SettingsRootView.hpp"
#include "Screens/Settings/SettingsWidgets.hpp"
#include "Screens/Settings/WebLinkRows.hpp"

class QAbstractButton;
class QUrl;

namespace brevanto {


namespace ui {
class AvatarPicker;
class Avatar;
class BrevantoButton;
class PlainButton;
class SettingsFieldRow;
class SettingsRow;
}  // namespace ui

class ProfileSettingsModel final : public QObject {
    Q_OBJECT
public:
    static inline const QString kOfflineMessage = QStringLiteral("Je profiel kun je alleen online wijzigen.");
    static inline const QString kLoadFailed = QStringLiteral("Laden is niet gelukt. Controleer je verbinding.");
    static inline const QString kSaveFailed = QStringLiteral("Opslaan is niet gelukt. Controleer je verbinding.");
    static inline const QString kPhotoOffline = QStringLiteral("Je profielfoto kun je alleen online wijzigen.");
    static inline const QString kPhotoRateLimited = QStringLiteral("Te veel uploads. Probeer het straks opnieuw.");
    static inline const QString kPhotoFailed = QStringLiteral("De foto kon niet worden geüpload.");

    struct Values {
        bool loaded = false;
        std::string name;
        std::string email;
        std::string phone;
        std::string originalName;
        std::string originalPhone;
        std::string changeKey() const;
    };
    // What a save sends: a changed name trimmed (none when nothing is left),
    // a changed phone as typed (emptied: the empty text).
    static std::pair<std::optional<std::string>, std::optional<std::string>> changes(const Values& values);
    // The failure of a save that sent `name` and `phone`, naming what was not saved.
    static QString saveFailedText(const std::optional<std::string>& name, const std::optional<std::string>& phone);

    ProfileSettingsModel(SettingsEnvironment& environment, AutosaveController& autosave, QObject* parent = nullptr);

    void load();
    void setName(const std::string& name);
    void setPhone(const std::string& phone);
    void openWebPage(const std::string& path);
    // Uploads a picked photo (already reduced by the picker); refused offline.
    void uploadPhoto(const QByteArray& data, const QString& mimeType);
    const std::optional<std::string>& imagePath() const { return imagePath_; }
    // The photo's full address on the server, when there is one.
    std::optional<QUrl> photoURL() const;
    bool uploadingPhoto() const { return uploadingPhoto_; }
    bool photoSaved() const { return photoSaved_; }

    const Values& values() const { return *state_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    bool bridgeWorking() const { return bridgeWorking_; }
    bool isOffline() const;
    AutosaveController& autosave() { return autosave_; }

signals:
    void changed();
    void loadedValues();
    // The picked photo was not stored: the picker drops its preview.
    void photoRefused();

private:
    SettingsEnvironment& environment_;
    AutosaveController& autosave_;
    std::shared_ptr<Values> state_ = std::make_shared<Values>();
    std::optional<QString> errorMessage_;
    bool bridgeWorking_ = false;
    std::optional<std::string> imagePath_;
    bool uploadingPhoto_ = false;
    bool photoSaved_ = false;
    std::unique_ptr<SingleShotTimer> photoSavedReset_;
    LatestOnly loadSequence_;
    BackgroundWork work_;  // the load ends with the pane
};

class ProfileSettingsScreen final : public QWidget, public SettingsToolbarProvider {
    Q_OBJECT
public:
    ProfileSettingsScreen(SettingsEnvironment& environment, AutosaveController& autosave, QWidget* parent = nullptr);

    ProfileSettingsModel& model() { return *model_; }
    ui::SettingsFieldRow* nameField() const { return name_; }
    ui::SettingsFieldRow* phoneField() const { return phone_; }
    QAbstractButton* retryButton() const;
    QAbstractButton* passwordButton() const;
    QAbstractButton* twoStepButton() const;
    QString emailText() const;
    ui::AvatarPicker* photoPicker() const { return picker_; }
    std::optional<QString> shownError() const;
    QList<QWidget*> makeToolbarItems(QWidget* parent) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    ProfileSettingsModel* model_;
    SettingsPaneFrame frame_;
    ui::BrevantoButton* retry_;
    QWidget* avatarSlot_;
    ui::AvatarPicker* picker_ = nullptr;
    ui::Avatar* initials_ = nullptr;  // without file panels: the initials only
    ui::SettingsFieldRow* name_;
    ui::SettingsFieldRow* phone_;
    QWidget* emailGroup_;
    ui::SettingsRow* emailRow_ = nullptr;
    ui::PlainButton* password_;
    ui::PlainButton* twoStep_;
    QString shownEmail_;
    std::optional<WebLinkRows> passwordLink_;
    std::optional<WebLinkRows> twoStepLink_;
};

}  // namespace brevanto
