/*
 * Holds the days off of one schedule and carries out the server calls that read or change them. A
 * change sends one request per day, stops at the first failure and, when all went out, reads the
 * list again so that the server's version counts. Failures do not leave these calls as exceptions:
 * fail() turns them into a sentence in the error and in the outcome. The outcome tells adopt()
 * which parts of a finished copy to merge into the state on show.
 */
#include "Screens/Schedules/DaysOff.hpp"

#include <map>

#include "APIClient/ScheduleDayOffModels.hpp"
#include "APIClient/ScheduleDayOffAPI.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "App/ActionErrorMessage.hpp"

namespace brevanto {

DaysOff::DaysOff(std::shared_ptr<const SyncAPIClient> client, std::string scheduleId)
    : client_(std::move(client)), scheduleId_(std::move(scheduleId)) {}

std::string DaysOff::failureText(const std::exception_ptr& error, const char* connection) {
    try {
        // Rethrowing is how the type behind an exception_ptr is found. A null pointer or an
        // exception of another type falls through to the connection sentence.
        if (error) std::rethrow_exception(error);
    } catch (const SyncAPIClient::APIError& refused) {
        using Case = SyncAPIClient::APIError::Case;
        switch (refused.errorCase()) {
            case Case::conflict:
                if (!refused.message().empty()) return refused.message();
                return std::string(SyncAPIClient::kConflictFallback);
            case Case::unauthorized: return kSessionExpired.toStdString();
            case Case::rateLimited: return kRateLimitedRetry.toStdString();
            default: return refused.what();  // the server answered: not a connection problem
        }
    } catch (...) {
    }
    return connection;
}

// Call it only inside a catch block: std::current_exception() is null elsewhere, and the real
// reason would be lost.
void DaysOff::fail(const char* connection) {
    error_ = failureText(std::current_exception(), connection);
    outcome_.failure = error_;
}

void DaysOff::adopt(const DaysOff& call, bool takeDays, std::optional<TimePoint> from, std::optional<TimePoint> to) {
    // Only the call's outcome is consulted, and this object's own outcome stays untouched, so the
    // next copy starts with a blank one.
    const Outcome& done = call.outcome_;
    if (done.daysRead && takeDays) days_ = call.days_;
    if (done.holidaysRead) holidays_ = call.holidays_;
    // A call that succeeded does not clear an older error; clearError() before the call does that.
    if (done.failure) error_ = done.failure;
    // Example: 3 to 5 May was sent and the user has picked 10 May since. The range no longer
    // equals from and to, so the new pick stays.
    if (done.rangeCleared && rangeFrom == from && rangeTo == to) {
        rangeFrom.reset();
        rangeTo.reset();
    }
}

void DaysOff::load() {
    try {
        // A missing client takes the same path as a refused session, so the user reads that the
        // session has expired and not that the connection failed.
        if (!client_) throw SyncAPIClient::APIError::unauthorized();
        std::vector<DayOffItem> items;
        for (const NativeDayOff& day : client_->scheduleDaysOff().fetchScheduleDaysOff(scheduleId_)) {
            // A day whose date does not parse is left out of the list; the others still show.
            if (const auto moment = parseScheduleDate(day.date)) items.push_back({day.id, *moment, day.type});
        }
        // Assigned only after the whole answer was read, so an exception halfway leaves the old
        // list in place.
        days_ = std::move(items);
        outcome_.daysRead = true;
    } catch (...) {
        fail(kLoadFailed);
    }
}

void DaysOff::loadHolidays(NLHolidays& service, TimePoint now) {
    // The year comes from the Amsterdam calendar: at 23:30 UTC on 31 December 2025 it is already
    // 2026 there, so 2026 and 2027 are fetched.
    const int year = static_cast<int>(amsterdamDay(now).year());
    auto both = service.holidays(year);
    for (auto& record : service.holidays(year + 1)) both.push_back(std::move(record));
    holidays_ = std::move(both);
    outcome_.holidaysRead = true;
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

void DaysOff::markMissingDate() { error_ = kNoDate; }

void DaysOff::addRange(SessionWork session) {
    if (!rangeFrom) {
        error_ = kNoDate;
        return;
    }
    error_.reset();
    // Taken once before the loop. With 4 May present, a period of 3 to 5 May sends two requests,
    // for the 3rd and the 5th.
    const auto present = existingDateKeys();
    for (const CalendarDay& day : expandDayOffRange(*rangeFrom, rangeTo)) {
        if (present.count(formatDay(day))) continue;
        try {
            if (!client_) throw SyncAPIClient::APIError::unauthorized();
            (void)client_->scheduleDaysOff().addScheduleDayOff(session, scheduleId_, scheduleStartDateText(day), newType);
        } catch (...) {
            // What went out stays on the server; the period stays in the fields.
            fail(kAddFailed);
            return;
        }
    }
    rangeFrom.reset();
    rangeTo.reset();
    // Set before load(), whose failure does not undo it: the days did go out, so the fields are
    // emptied even when the list could not be read again.
    outcome_.rangeCleared = true;
    load();
}

void DaysOff::removeGroup(SessionWork session, const DayOffGroup& group) {
    for (const std::string& id : group.ids) {
        try {
            if (!client_) throw SyncAPIClient::APIError::unauthorized();
            client_->scheduleDaysOff().removeScheduleDayOff(session, scheduleId_, id);
        } catch (...) {
            fail(kRemoveFailed);
            return;
        }
    }
    load();
}

void DaysOff::setHoliday(SessionWork session, const std::string& date, bool on) {
    error_.reset();
    try {
        if (!client_) throw SyncAPIClient::APIError::unauthorized();
        if (on) {
            // Already a day off: nothing is sent and the list is not read again.
            if (existingDateKeys().count(date)) return;
            (void)client_->scheduleDaysOff().addScheduleDayOff(session, scheduleId_, date + "T00:00:00.000Z", "vrij");
        } else {
            // The pointer goes into days_, so it is valid only until load() replaces the list; the
            // request is made before that.
            const DayOffItem* first = nullptr;
            for (const auto& day : days_) {
                if (scheduleDateKey(day.date) == date) {
                    first = &day;
                    break;
                }
            }
            if (!first) return;
            client_->scheduleDaysOff().removeScheduleDayOff(session, scheduleId_, first->id);
        }
    } catch (...) {
        fail(on ? kAddFailed : kRemoveFailed);
        return;
    }
    load();
}

}  // namespace brevanto
