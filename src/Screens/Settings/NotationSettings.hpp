#pragma once
// The notation pane ("Notatie & taal"): the organisation's date format,
// currency, number format, time zone and default language. The pickers start
// from the first local settings row; later rows move only the baseline. A
// change is saved 0.5 s after the last one, through the window's autosave
// controller, as a PATCH with only the values that differ from the baseline.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "APIClient/OrgSettingsModels.hpp"
#include "Screens/Settings/SettingsEnvironment.hpp"
#include "Screens/Settings/SettingsRootView.hpp"
#include "Screens/Settings/SettingsWidgets.hpp"

namespace brevanto {


namespace ui {
class BrevantoAlert;
class SettingsDetailScaffold;
class SettingsSelectRow;
class TokenLabel;
}  // namespace ui

class NotationSettingsModel final : public QObject {
    Q_OBJECT
public:
    enum class Field { dateFormat, currency, numberFormat, timezone, defaultLanguage };
    using Options = std::vector<std::pair<std::string, QString>>;  // value, label

    struct Values {
        std::string defaultLanguage = "nl";
        std::string dateFormat = "nl";
        std::string numberFormat = "eu";
        std::string currency = "EUR";
        std::string timezone = "Europe/Amsterdam";
        // The change key: the five values in the order above, joined with U+0001.
        std::string changeKey() const;
        const std::string& get(Field field) const;
        std::string& get(Field field);
        bool operator==(const Values&) const = default;
    };

    static const Options& options(Field field);
    static QString label(Field field);
    // The values a stored row stands for (a null column is the default).
    static Values valuesOf(const OrgSettingsRecord& row);
    // What differs from the baseline, in the order defaultLanguage, dateFormat,
    // numberFormat, currency, timezone.
    static OrgSettingsPatch patch(const Values& selected, const OrgSettingsRecord& baseline);

    static inline const QString kOfflineMessage = QStringLiteral("Notatie-instellingen kun je alleen online wijzigen.");
    static inline const QString kWaitingMessage = QStringLiteral(
        "De instellingen van je organisatie worden nog opgehaald. Je kunt de notatie wijzigen zodra ze binnen zijn.");
    static inline const QString kNoServerRowMessage = QStringLiteral(
        "De server heeft nog geen instellingen voor je organisatie. De standaardnotatie hieronder geldt; kies wat je "
        "anders wilt, dan wordt dat bewaard.");

    // Takes over the window's controller: a save still due from an earlier pane runs first.
    NotationSettingsModel(SettingsEnvironment& environment, AutosaveController& autosave, QObject* parent = nullptr);

    // A value of the live query of the organisation settings row.
    void deliver(const std::optional<OrgSettingsRecord>& row);
    // A pick in one of the pickers.
    void set(Field field, const std::string& value);

    const Values& values() const { return state_->values; }
    const std::optional<OrgSettingsRecord>& original() const { return state_->original; }
    bool hasChanges() const;
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    bool isOffline() const;
    bool isSaving() const;
    // The organisation's settings row has arrived (right after onboarding it
    // comes with the first sync): until then nothing can be picked, as there
    // is nothing to compare a pick with and nothing would be saved.
    bool isLoaded() const { return state_->original.has_value(); }
    // A sync has ended without bringing the row: the server has none. The
    // defaults stand, and a pick is saved against them.
    bool serverHasNoRow() const;
    bool canPick() const { return isLoaded() || serverHasNoRow(); }
    bool isDisabled() const { return !canPick() || isOffline() || isSaving(); }
    AutosaveController& autosave() { return autosave_; }

signals:
    void changed();

private:
    struct State {
        std::optional<OrgSettingsRecord> original;
        Values values;
    };
    SettingsEnvironment& environment_;
    AutosaveController& autosave_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::optional<QString> errorMessage_;
    bool defaultsAreBaseline_ = false;
};

class NotationSettingsScreen final : public QWidget, public SettingsToolbarProvider {
    Q_OBJECT
public:
    NotationSettingsScreen(SettingsEnvironment& environment, AutosaveController& autosave, QWidget* parent = nullptr);

    NotationSettingsModel& model() { return *model_; }
    ui::SettingsSelectRow* picker(NotationSettingsModel::Field field) const;
    ui::SettingsDetailScaffold* scaffold() const { return frame_.scaffold(); }
    // The note that says why nothing can be picked yet, or that the server has
    // no settings and the defaults stand; shown until the settings row is there.
    class ui::TokenLabel* waitingNote() const { return waiting_; }
    bool showsOfflineAlert() const;
    // The error alert's title, when shown.
    std::optional<QString> shownError() const;
    QList<QWidget*> makeToolbarItems(QWidget* parent) override;

private:
    void refresh();

    NotationSettingsModel* model_;
    SettingsPaneFrame frame_;
    ui::TokenLabel* waiting_ = nullptr;
    std::vector<std::pair<NotationSettingsModel::Field, ui::SettingsSelectRow*>> pickers_;
};

}  // namespace brevanto
