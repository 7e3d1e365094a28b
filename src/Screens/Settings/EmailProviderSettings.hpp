#pragma once
// The e-mail delivery pane ("E-mailverzending"): primary and fallback
// provider, reply-to address, online payment by default and the e-mail style.
// The fields start from the first local settings row; later rows move only
// the baselines. A change is saved 0.7 s after the last one through the
// autosave controller the window owns, with only the fields that differ from
// their baselines: "Geen" as fallback and an empty reply-to go out as null, a
// valid reply-to goes out trimmed, an invalid one stays out.
#include <QObject>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "APIClient/OrgSettingsModels.hpp"
#include "Screens/Settings/SettingsEnvironment.hpp"
#include "Screens/Settings/SettingsRootView.hpp"
#include "Screens/Settings/SettingsWidgets.hpp"

namespace brevanto {


namespace ui {
class SettingsDetailScaffold;
class SettingsFieldRow;
class SettingsSelectRow;
class SettingsToggleRow;
}  // namespace ui

class EmailProviderSettingsModel final : public QObject {
    Q_OBJECT
public:
    enum class Choice { provider, fallback, style };

    struct Values {
        std::string provider = "resend";
        std::string fallback;
        std::string replyTo;
        bool idealEnabledDefault = false;
        std::string invoiceEmailStyle = "html_cta";
        std::string changeKey() const;
        bool operator==(const Values&) const = default;
    };

    static constexpr std::chrono::milliseconds kDebounce{700};
    static inline const QString kOfflineMessage = QStringLiteral("E-mailinstellingen kun je alleen online wijzigen.");
    static inline const QString kInvalidReplyTo = QStringLiteral("Voer een geldig e-mailadres in.");

    static Values valuesOf(const OrgSettingsRecord& row);
    // Trimmed of spaces and tabs: an "@" and a "." anywhere, and no "@" at either end.
    static bool isValidEmail(std::string_view text);
    static std::optional<QString> replyToError(const Values& selected, const Values& baseline);
    static OrgSettingsPatch patch(const Values& selected, const Values& baseline);
    // (value, label) of the primary provider; "Gmail (niet verbonden)" without a Google account.
    static std::vector<std::pair<std::string, QString>> providerOptions(bool googleConnected);

    EmailProviderSettingsModel(SettingsEnvironment& environment, AutosaveController& autosave,
                               QObject* parent = nullptr);

    void deliver(const std::optional<OrgSettingsRecord>& row);
    void choose(Choice which, const std::string& value);
    void setReplyTo(std::string text);
    void setIdealEnabledDefault(bool on);
    void setGoogleConnected(bool connected);

    bool loaded() const { return state_->loaded; }
    const Values& values() const { return state_->values; }
    const Values& baseline() const { return state_->baseline; }
    bool googleConnected() const { return googleConnected_; }
    std::optional<QString> replyToError() const { return replyToError(state_->values, state_->baseline); }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    bool isOffline() const;
    bool isSaving() const { return autosave_.isSaving(); }
    bool isDisabled() const { return isOffline() || isSaving(); }
    AutosaveController& autosave() { return autosave_; }

signals:
    void changed();

private:
    void edited();
    void loadGoogleConnected();

    struct State {
        bool loaded = false;
        Values values;
        Values baseline;
    };
    SettingsEnvironment& environment_;
    AutosaveController& autosave_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    bool googleConnected_ = false;
    std::optional<QString> errorMessage_;
};

class EmailProviderSettingsScreen final : public QWidget, public SettingsToolbarProvider {
    Q_OBJECT
public:
    EmailProviderSettingsScreen(SettingsEnvironment& environment, AutosaveController& autosave,
                                QWidget* parent = nullptr);

    EmailProviderSettingsModel& model() { return *model_; }
    ui::SettingsSelectRow* picker(EmailProviderSettingsModel::Choice which) const;
    ui::SettingsFieldRow* replyToField() const { return replyTo_; }
    ui::SettingsToggleRow* idealToggle() const { return ideal_; }
    bool showsOfflineAlert() const;
    std::optional<QString> shownError() const;
    QList<QWidget*> makeToolbarItems(QWidget* parent) override;

private:
    void refresh();

    EmailProviderSettingsModel* model_;
    SettingsPaneFrame frame_;
    ui::SettingsSelectRow* provider_;
    ui::SettingsSelectRow* fallback_;
    ui::SettingsFieldRow* replyTo_;
    ui::SettingsToggleRow* ideal_;
    ui::SettingsSelectRow* style_;
    bool shownGoogle_ = false;
};

}  // namespace brevanto
