#pragma once
// The days off of a saved hourly schedule, which live on the server: the
// list, adding a day or a period (one request per day, days already present
// skipped, stopping at the first failure), removing a group, and switching a
// public holiday on or off as a day off. The calls block: the section runs
// them on a worker, on a copy of the state, and takes back from the copy only
// what the call itself read or decided (`adopt`), so that what the user did in
// the form meanwhile stays.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "APIClient/SessionWork.hpp"
#include "App/NLHolidays.hpp"
#include "Domain/ScheduleRules.hpp"

namespace brevanto {

class SyncAPIClient;

class DaysOff {
public:
    static constexpr const char* kAddFailed = "Vrije dag toevoegen is niet gelukt. Controleer je verbinding.";
    static constexpr const char* kRemoveFailed = "Vrije dag verwijderen is niet gelukt. Controleer je verbinding.";
    static constexpr const char* kLoadFailed = "Laden is niet gelukt. Controleer je verbinding.";
    static constexpr const char* kNoDate = "Selecteer een datum of periode.";

    // What one call did to its copy of the state.
    struct Outcome {
        bool daysRead = false;      // the list was read from the server
        bool holidaysRead = false;  // the holidays were fetched
        bool rangeCleared = false;  // the whole range went out
        std::optional<std::string> failure;
    };

    DaysOff(std::shared_ptr<const SyncAPIClient> client, std::string scheduleId);

    const std::vector<DayOffItem>& days() const { return days_; }
    const std::vector<NLHolidayRecord>& holidays() const { return holidays_; }
    const std::optional<std::string>& error() const { return error_; }

    std::optional<TimePoint> rangeFrom;
    std::optional<TimePoint> rangeTo;
    std::string newType = "vakantie";

    // Replaces the days with the server's list; a failure keeps them.
    void load();
    void setHolidays(std::vector<NLHolidayRecord> holidays) { holidays_ = std::move(holidays); }
    // The holidays of the Amsterdam year of `now` and of the year after, in that order.
    void loadHolidays(NLHolidays& service, TimePoint now);
    std::vector<DayOffGroup> groups() const;
    std::set<std::string> existingDateKeys() const;
    // "Feestdag", "Vakantie", "Ziekteverzuim" or "Vrij".
    static std::string typeLabel(const DayOffGroup& group);

    // Changes: only as session work.
    void addRange(SessionWork session);
    void removeGroup(SessionWork session, const DayOffGroup& group);
    // A holiday's switch: whether its day is a day off, and changing that.
    bool isHolidayOn(const std::string& date) const { return existingDateKeys().count(date) > 0; }
    void setHoliday(SessionWork session, const std::string& date, bool on);

    const Outcome& outcome() const { return outcome_; }
    // An add without its first date: said so, nothing sent.
    void markMissingDate();
    // An add or a holiday action starts with no error shown.
    void clearError() { error_.reset(); }
    // Takes what `call` (a copy this state was copied to, run on a worker)
    // read or decided: the list when it was read and `takeDays` (no later
    // read has come back yet), the holidays, its failure, and clearing the
    // range only when the fields still hold `from`/`to`, the range the call
    // was started with.
    void adopt(const DaysOff& call, bool takeDays, std::optional<TimePoint> from, std::optional<TimePoint> to);

    // The sentence for a failed call: the server's own reason when it refused
    // (its conflict message, the expired session, too many requests, or the
    // refusal's description), `connection` when it could not be reached.
    static std::string failureText(const std::exception_ptr& error, const char* connection);

private:
    void fail(const char* connection);

    std::shared_ptr<const SyncAPIClient> client_;
    const std::string scheduleId_;
    std::vector<DayOffItem> days_;
    std::vector<NLHolidayRecord> holidays_;
    std::optional<std::string> error_;
    Outcome outcome_;
};

}  // namespace brevanto
