#include "Screens/Schedules/DaysOff.hpp"

#include <map>

#include "APIClient/DayOffModels.hpp"
#include "APIClient/ScheduleDayOffAPI.hpp"
#include "APIClient/SyncAPIClient.hpp"

namespace brevanto {

DaysOff::DaysOff(std::shared_ptr<const SyncAPIClient> client, std::string scheduleId)
    : client_(std::move(client)), scheduleId_(std::move(scheduleId)) {}

void DaysOff::load() {
    try {
        if (!client_) throw SyncAPIClient::APIError::unauthorized();
        std::vector<DayOffItem> items;
        for (const NativeDayOff& day : client_->scheduleDaysOff().fetchScheduleDaysOff(scheduleId_)) {
            if (const auto moment = parseScheduleDate(day.date)) items.push_back({day.id, *moment, day.type});
        }
        days_ = std::move(items);
    } catch (...) {
        error_ = kLoadFailed;
    }
}

void DaysOff::loadHolidays(NLHolidays& service, TimePoint now) {
    const int year = static_cast<int>(amsterdamDay(now).year());
    auto both = service.holidays(year);
    for (auto& record : service.holidays(year + 1)) both.push_back(std::move(record));
    holidays_ = std::move(both);
}

std::vector<DayOffGroup> DaysOff::groups() const {
    std::map<std::string, std::string> names;
    for (const auto& holiday : holidays_) names.emplace(holiday.date, holiday.name);  // the first name wins
    return groupDaysOff(days_, names);
}

std::set<std::string> DaysOff::existingDateKeys() const {
    std::set<std::string> keys;
    for (const auto& day : days_) keys.insert(scheduleDateKey(day.date));
    return keys;
}

std::string DaysOff::typeLabel(const DayOffGroup& group) {
    if (group.holidayName) return "Feestdag";
    if (group.type == "vakantie") return "Vakantie";
    if (group.type == "ziek") return "Ziekteverzuim";
    return "Vrij";
}

void DaysOff::addRange() {
    if (!rangeFrom) {
        error_ = kNoDate;
        return;
    }
    error_.reset();
    const auto present = existingDateKeys();
    for (const CalendarDay& day : expandDayOffRange(*rangeFrom, rangeTo)) {
        if (present.count(formatDay(day))) continue;
        try {
            if (!client_) throw SyncAPIClient::APIError::unauthorized();
            (void)client_->scheduleDaysOff().addScheduleDayOff(scheduleId_, scheduleStartDateText(day), newType);
        } catch (...) {
            // What went out stays on the server; the period stays in the fields.
            error_ = kAddFailed;
            return;
        }
    }
    rangeFrom.reset();
    rangeTo.reset();
    load();
}

void DaysOff::removeGroup(const DayOffGroup& group) {
    for (const std::string& id : group.ids) {
        try {
            if (!client_) throw SyncAPIClient::APIError::unauthorized();
            client_->scheduleDaysOff().removeScheduleDayOff(scheduleId_, id);
        } catch (...) {
            error_ = kRemoveFailed;
            return;
        }
    }
    load();
}

void DaysOff::setHoliday(const std::string& date, bool on) {
    error_.reset();
    try {
        if (!client_) throw SyncAPIClient::APIError::unauthorized();
        if (on) {
            if (existingDateKeys().count(date)) return;
            (void)client_->scheduleDaysOff().addScheduleDayOff(scheduleId_, date + "T00:00:00.000Z", "vrij");
        } else {
            const DayOffItem* first = nullptr;
            for (const auto& day : days_) {
                if (scheduleDateKey(day.date) == date) {
                    first = &day;
                    break;
                }
            }
            if (!first) return;
            client_->scheduleDaysOff().removeScheduleDayOff(scheduleId_, first->id);
        }
    } catch (...) {
        error_ = on ? kAddFailed : kRemoveFailed;
        return;
    }
    load();
}

}  // namespace brevanto
