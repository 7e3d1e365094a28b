#pragma once
// The days off of a saved hourly schedule, which live on the server: the
// list, adding a day or a period (one request per day, days already present
// skipped, stopping at the first failure), removing a group, and switching a
// public holiday on or off as a day off. The calls block: the section runs
// them on a worker.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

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

    void addRange();
    void removeGroup(const DayOffGroup& group);
    // A holiday's switch: whether its day is a day off, and changing that.
    bool isHolidayOn(const std::string& date) const { return existingDateKeys().count(date) > 0; }
    void setHoliday(const std::string& date, bool on);

private:
    std::shared_ptr<const SyncAPIClient> client_;
    const std::string scheduleId_;
    std::vector<DayOffItem> days_;
    std::vector<NLHolidayRecord> holidays_;
    std::optional<std::string> error_;
};

}  // namespace brevanto
