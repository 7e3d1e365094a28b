#pragma once
// The "Vrije dagen" section of a stored hourly schedule: a day or period to
// add with its type, the days off grouped into periods with their removal,
// and the public holidays of this year and the next as switches. Every call
// runs on a worker against a copy of the state; what the call read or
// decided is merged back into the shown state when it returns. One action
// (add, remove, holiday) at a time; the first read is not one.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "App/BackgroundWork.hpp"
#include "Screens/Schedules/DaysOff.hpp"
#include "Support/Clock.hpp"


namespace brevanto {

namespace ui {
class BrevantoButton;
class BrevantoDateField;
class SectionSlot;
class SettingsSelectRow;
class TokenLabel;
}  // namespace ui

class DaysOffSection : public QWidget {
    Q_OBJECT
public:
    DaysOffSection(std::shared_ptr<const SyncAPIClient> client, std::string scheduleId, NLHolidays* holidays,
                   const Clock& clock, QWidget* parent = nullptr);

    // Adding and removing days off are changes the user asked for: they run on
    // `work` (the session's group) and finish when the editor has gone; a
    // failure nobody sees any more becomes `reportNotice`. Without it they run
    // on the section's own group.
    void runChangesOn(BackgroundWork& work, std::function<void(QString)> reportNotice);
    // The organisation's date notation ("nl", "en-us", "en-gb", "iso"; none is
    // Dutch) for the shown dates and the month grid.
    void setDateFormat(const std::optional<QString>& dateFormat);

    const DaysOff& state() const { return *state_; }
    bool isBusy() const { return busy_; }
    // The text of a group's dates in the notation `dateFormat` (none: Dutch):
    // one day, or "from — to".
    static QString rangeText(const DayOffGroup& group, const std::optional<QString>& dateFormat = std::nullopt);

    // What the "Van" and "Tot" fields write.
    void setRange(std::optional<TimePoint> from, std::optional<TimePoint> to);
    void addRange();
    void removeGroup(const DayOffGroup& group);
    void setHoliday(const std::string& date, bool on);

signals:
    void callFinished();

private:
    using Step = std::function<void(DaysOff&)>;
    using Change = std::function<void(DaysOff&, SessionWork)>;
    // An action, as the user's change (session work): busy until it returns.
    void run(Change change);
    // A read.
    void start(Step step);
    // The shown state once `call` has returned what it read or decided.
    std::function<void(std::optional<std::shared_ptr<DaysOff>>)> landing(bool change);
    bool canAdd() const { return !busy_ && state_->rangeFrom.has_value(); }
    // Makes the widgets once; showState gives them the state as it is now.
    void build();
    void showState();
    QWidget* groupList(const std::vector<DayOffGroup>& groups);
    QWidget* holidayList();

    std::shared_ptr<DaysOff> state_;
    NLHolidays* holidays_;
    const Clock& clock_;
    std::optional<QString> dateFormat_;
    bool busy_ = false;
    std::uint64_t callsStarted_ = 0;
    std::uint64_t daysReadBy_ = 0;  // the call whose list is shown
    ui::BrevantoDateField* from_;
    ui::BrevantoDateField* to_;
    ui::SettingsSelectRow* type_;
    ui::BrevantoButton* add_;
    ui::TokenLabel* error_;
    ui::SectionSlot* groups_;
    ui::SectionSlot* holidayRows_;
    BackgroundWork* changes_ = nullptr;
    std::function<void(QString)> reportNotice_;
    BackgroundWork work_;  // last
};

}  // namespace brevanto
