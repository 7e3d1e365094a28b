#pragma once
// The customer-portal pane ("Klantportaal"): the portal's sign-in address to
// copy, and three switches (logo, company name, portal link in e-mails). The
// switches start from the first local settings row (a null column is on);
// later rows move only the baselines. A change is saved 0.7 s after the last
// one, through the window's autosave controller, with only the switches that
// differ from their baselines.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "APIClient/OrgSettingsModels.hpp"
#include "Screens/Settings/SettingsEnvironment.hpp"
#include "Screens/Settings/SettingsRootView.hpp"
#include "Screens/Settings/SettingsWidgets.hpp"

namespace brevanto {

class CopyButton;
class MiddleElidedAddress;

namespace ui {
class BrevantoAlert;
class SettingsDetailScaffold;
class SettingsToggleRow;
}  // namespace ui

class KlantportaalSettingsModel final : public QObject {
    Q_OBJECT
public:
    enum class Switch { showLogo, showOrgName, linkEnabled };

    struct Values {
        bool portalShowLogo = true;
        bool portalShowOrgName = true;
        bool portalLinkEnabled = true;
        std::string changeKey() const;
        bool get(Switch which) const;
        bool operator==(const Values&) const = default;
    };

    static inline const QString kOfflineMessage =
        QStringLiteral("Klantportaal-instellingen kun je alleen online wijzigen.");

    static Values valuesOf(const OrgSettingsRecord& row);
    static OrgSettingsPatch patch(const Values& selected, const Values& baseline);
    // The base address with "portaal/login" joined by exactly one slash.
    static QString portalLoginURL(const std::string& baseURL);

    KlantportaalSettingsModel(SettingsEnvironment& environment, AutosaveController& autosave,
                              QObject* parent = nullptr);

    void deliver(const std::optional<OrgSettingsRecord>& row);
    void set(Switch which, bool on);

    bool loaded() const { return state_->loaded; }
    const Values& values() const { return state_->values; }
    const Values& baseline() const { return state_->baseline; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    bool isOffline() const;
    bool isSaving() const { return autosave_.isSaving(); }
    bool isDisabled() const { return isOffline() || isSaving(); }
    QString portalLoginURL() const { return portalLoginURL(environment_.baseURL); }
    AutosaveController& autosave() { return autosave_; }

signals:
    void changed();

private:
    struct State {
        bool loaded = false;
        Values values;
        Values baseline;
    };
    SettingsEnvironment& environment_;
    AutosaveController& autosave_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::optional<QString> errorMessage_;
};

class KlantportaalSettingsScreen final : public QWidget, public SettingsToolbarProvider {
    Q_OBJECT
public:
    KlantportaalSettingsScreen(SettingsEnvironment& environment, AutosaveController& autosave,
                               QWidget* parent = nullptr);

    KlantportaalSettingsModel& model() { return *model_; }
    ui::SettingsToggleRow* toggle(KlantportaalSettingsModel::Switch which) const;
    MiddleElidedAddress* address() const { return address_; }
    CopyButton* copyButton() const { return copy_; }
    bool showsOfflineAlert() const;
    std::optional<QString> shownError() const;
    QList<QWidget*> makeToolbarItems(QWidget* parent) override;

private:
    void refresh();

    KlantportaalSettingsModel* model_;
    SettingsPaneFrame frame_;
    MiddleElidedAddress* address_;
    CopyButton* copy_;
    ui::SettingsToggleRow* logo_;
    ui::SettingsToggleRow* name_;
    ui::SettingsToggleRow* link_;
};

// The base address with an already percent-encoded `path` appended: exactly
// one slash between the base's path and it, no trailing slash added.
QString joinedAddress(const std::string& baseURL, const QString& encodedPath);

}  // namespace brevanto
