#pragma once
// The calendar pane ("Agenda"): the organisation's calendar subscription
// address to copy, and the Google calendar that receives the invoices' due
// dates (choose, create, or link Google in the web application). Online: it
// reads and writes the server each time and keeps nothing locally.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "APIClient/IntegrationModels.hpp"
#include "Screens/Settings/SettingsEnvironment.hpp"

namespace brevanto {

class AdaptivePairRow;
class CopyButton;
class ErrorAlertSlot;
class MiddleElidedAddress;

namespace ui {
class BrevantoButton;
class BrevantoSelect;
class BrevantoTextField;
class TokenIconView;
class TokenLabel;
}  // namespace ui

class AgendaSettingsModel final : public QObject {
    Q_OBJECT
public:
    enum class SaveState { idle, saving, saved, error };
    static constexpr std::chrono::milliseconds kSavedMark{2000};
    static inline const QString kLoadFailed = QStringLiteral("Laden is niet gelukt. Controleer je verbinding.");

    explicit AgendaSettingsModel(SettingsEnvironment& environment, QObject* parent = nullptr);

    // The base address with "api/calendar/" and the percent-encoded
    // organisation id; empty while the id is.
    static QString icalURL(const std::string& baseURL, const std::string& organizationId);
    QString icalURL() const { return icalURL(environment_.baseURL, orgId_); }

    void load();
    // A pick in the calendar picker ("" is "Geen"); a changed selection is saved.
    void pick(const std::string& calendarId);
    void setShowNewCalendar(bool show);
    void setNewCalendarName(const std::string& name);
    bool canCreate() const;
    void createCalendar();
    void cancelNewCalendar();
    void openIntegrations();

    bool loaded() const { return loaded_; }
    const std::string& orgId() const { return orgId_; }
    bool googleConnected() const { return googleConnected_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    bool bridgeWorking() const { return bridgeWorking_; }
    const std::vector<NativeCalendar>& calendars() const { return calendars_; }
    const std::string& selectedCalendarId() const { return selected_; }
    const std::string& savedCalendarId() const { return saved_; }
    SaveState saveState() const { return saveState_; }
    bool showNewCalendar() const { return showNewCalendar_; }
    const std::string& newCalendarName() const { return newCalendarName_; }
    bool creatingCalendar() const { return creating_; }
    SettingsEnvironment& environment() { return environment_; }

signals:
    void changed();

private:
    void loadCalendars();
    void saveCalendarSelection(const std::string& id);

    SettingsEnvironment& environment_;
    bool loaded_ = false;
    std::string orgId_;
    bool googleConnected_ = false;
    std::optional<QString> errorMessage_;
    bool bridgeWorking_ = false;
    std::vector<NativeCalendar> calendars_;
    std::string selected_;
    std::string saved_;
    SaveState saveState_ = SaveState::idle;
    bool showNewCalendar_ = false;
    std::string newCalendarName_;
    bool creating_ = false;
    std::vector<std::unique_ptr<SingleShotTimer>> markTimers_;
    BackgroundWork work_;  // last: the pane's requests end with it
};

class AgendaSettingsScreen final : public QWidget {
    Q_OBJECT
public:
    explicit AgendaSettingsScreen(SettingsEnvironment& environment, QWidget* parent = nullptr);

    AgendaSettingsModel& model() { return *model_; }
    AdaptivePairRow* addressRow() const { return addressRow_; }
    MiddleElidedAddress* address() const { return address_; }
    CopyButton* copyButton() const { return copy_; }
    ui::BrevantoSelect* calendarPicker() const { return picker_; }
    QWidget* connectedBlock() const { return connected_; }
    QWidget* linkBlock() const { return notConnected_; }
    QAbstractButton* linkButton() const;
    QAbstractButton* newCalendarButton() const { return newCalendar_; }
    ui::BrevantoTextField* newCalendarField() const { return nameField_; }
    QAbstractButton* createButton() const;
    // "Opslaan…", "Mislukt", "check" or empty.
    QString saveStatusText() const;
    std::optional<QString> shownError() const;

protected:

private:
    void refresh();

    AgendaSettingsModel* model_;
    ErrorAlertSlot* errorAlert_;
    AdaptivePairRow* addressRow_;
    MiddleElidedAddress* address_;
    CopyButton* copy_;
    QWidget* connected_;
    QWidget* notConnected_;
    ui::BrevantoSelect* picker_;
    ui::TokenLabel* statusText_;
    ui::TokenIconView* statusCheck_;
    QAbstractButton* newCalendar_;
    QWidget* newCalendarRow_;
    ui::BrevantoTextField* nameField_;
    ui::BrevantoButton* create_;
    ui::BrevantoButton* cancelNew_;
    ui::BrevantoButton* link_;
};

}  // namespace brevanto
