#pragma once
// The organisation details pane ("Organisatie"): name, registration numbers,
// bank details, address, contact details and the default invoice language.
// The fields start from the first local settings row; 0.7 s after the last
// edit, the window's autosave controller sends the fields whose trimmed value
// differs (canonically, NFC) from the baseline. A sent request that succeeds
// moves the baseline to what it sent, so a later edit does not send it again.
#include <QObject>
#include <QString>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "APIClient/OrgSettingsModels.hpp"
#include "Screens/Settings/SettingsEnvironment.hpp"
#include "Screens/Settings/SettingsRootView.hpp"
#include "Screens/Settings/SettingsWidgets.hpp"
#include "UI/SettingsFieldRow.hpp"

namespace brevanto {

class OrgLogoSection;

namespace ui {
class SettingsDetailScaffold;
class SettingsSelectRow;
}  // namespace ui

class OrgDetailsSettingsModel final : public QObject {
    Q_OBJECT
public:
    struct TextField {
        const char* name;
        QString label;
        QString placeholder;
        std::optional<std::string> OrgSettingsRecord::*stored;
        std::optional<std::string> OrgSettingsPatch::*sent;
        ui::FieldContentKind kind;
    };
    static constexpr std::size_t kTextFields = 10;
    // In the order of the change key and the comparison.
    static const std::array<TextField, kTextFields>& textFields();

    struct Values {
        std::array<std::string, kTextFields> texts{};
        std::string defaultLanguage = "nl";
        std::string changeKey() const;
    };

    static inline const QString kOfflineMessage =
        QStringLiteral("Instellingen bewerken vereist een internetverbinding.");
    static inline const QString kSaveFailed =
        QStringLiteral("Opslaan is niet gelukt. Controleer je verbinding en probeer het opnieuw.");

    static Values valuesOf(const OrgSettingsRecord& row);
    // Spaces and tabs trimmed at both ends; nothing left is none.
    static std::optional<std::string> trimmedOrNone(const std::string& text);
    // What differs from the baseline; texts compare canonically (NFC).
    static OrgSettingsPatch patch(const Values& values, const OrgSettingsRecord& baseline);
    // The failure of a save, naming what was not saved: "Telefoonnummer is
    // niet opgeslagen. …", "Plaats en Postcode zijn niet opgeslagen. …";
    // kSaveFailed when the patch names nothing.
    static QString saveFailedText(const OrgSettingsPatch& notSaved);

    OrgDetailsSettingsModel(SettingsEnvironment& environment, AutosaveController& autosave, QObject* parent = nullptr);

    void deliver(const std::optional<OrgSettingsRecord>& row);
    void setText(std::size_t field, const std::string& text);
    void setDefaultLanguage(const std::string& code);

    const Values& values() const { return state_->values; }
    const std::optional<OrgSettingsRecord>& original() const { return state_->original; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    // An emptied "Organisatienaam" is never sent (the stored name stays): the pane says so.
    static inline const QString kNameRequired =
        QStringLiteral("Organisatienaam mag niet leeg zijn. De opgeslagen naam blijft in gebruik.");
    bool nameEmptied() const;
    bool isOffline() const;
    bool isSaving() const { return autosave_.isSaving(); }
    bool isDisabled() const { return isOffline() || isSaving(); }
    AutosaveController& autosave() { return autosave_; }

signals:
    void changed();
    // The first row filled the fields.
    void applied();
    // Every row read, the first and each later one (a change made elsewhere).
    void originalChanged();

private:
    struct State {
        std::optional<OrgSettingsRecord> original;
        Values values;
    };
    SettingsEnvironment& environment_;
    AutosaveController& autosave_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::optional<QString> errorMessage_;
};

class OrgSettingsEditScreen final : public QWidget, public SettingsToolbarProvider {
    Q_OBJECT
public:
    OrgSettingsEditScreen(SettingsEnvironment& environment, AutosaveController& autosave, QWidget* parent = nullptr);

    OrgDetailsSettingsModel& model() { return *model_; }
    ui::SettingsFieldRow* field(const char* name) const;
    ui::SettingsSelectRow* languagePicker() const { return language_; }
    bool showsOfflineAlert() const;
    std::optional<QString> shownError() const;
    QList<QWidget*> makeToolbarItems(QWidget* parent) override;
    OrgLogoSection* logoSection() const { return logo_; }

private:
    void refresh();
    void fill();

    OrgDetailsSettingsModel* model_;
    SettingsPaneFrame frame_;
    OrgLogoSection* logo_;
    std::array<ui::SettingsFieldRow*, OrgDetailsSettingsModel::kTextFields> fields_{};
    ui::SettingsSelectRow* language_;
};

}  // namespace brevanto
