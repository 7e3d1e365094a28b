#pragma once
// The checks a schedule form passes before it is saved, in the order the
// user meets them: one message at a time, the first failing check wins.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brevanto {

namespace ScheduleForm {

struct Workdays {
    // Hundredths of an hour (or of a day) per weekday.
    std::int64_t ma = 0, di = 0, wo = 0, dn = 0, vr = 0, za = 0, zo = 0;
    std::int64_t total() const { return ma + di + wo + dn + vr + za + zo; }
    bool operator==(const Workdays&) const = default;
};

struct LineInput {
    std::string id;
    std::string description;
    std::string amountDisplay;
    std::string vatTreatment;
    bool operator==(const LineInput&) const = default;
};

// What the checks read of the editor.
struct Input {
    std::string customerId;
    std::string scheduleType;  // "fixed", or an hourly type
    Workdays workdays;
    std::string rateDisplay;
    std::vector<LineInput> lines;
    std::optional<std::string> orgVatNumber;
    std::string indexationMode;  // "none", "cbs_cpi", "fixed_percent"
    std::string indexationPercentDisplay;
};

struct Line {
    std::string id;
    std::string description;  // trimmed
    std::int64_t amountCents = 0;
    std::string vatTreatment;
    std::int64_t sortOrder = 0;
    bool operator==(const Line&) const = default;
};

// What a passing form gives to store.
struct Checked {
    std::optional<std::int64_t> unitsPerWeek;  // hourly
    std::optional<std::int64_t> rateCents;     // hourly
    std::vector<Line> lines;                   // fixed
    std::optional<std::int64_t> indexationPercentBps;
    bool operator==(const Checked&) const = default;
};

inline constexpr const char* kNoCustomer = "Selecteer een contact.";
inline constexpr const char* kNoWorkdays = "Selecteer minstens \u00e9\u00e9n werkdag met uren.";
inline constexpr const char* kNoRate = "Voer een geldig tarief in.";
// The refusals of the typed rate (no rate, or one past the bound), which the
// editor shows at the rate field.
bool refusesRate(std::string_view message);
inline constexpr const char* kNoLines = "Voeg minstens \u00e9\u00e9n factuurregel toe.";
inline constexpr const char* kNoLineDescription = "Elke factuurregel heeft een omschrijving nodig.";
inline constexpr const char* kNoLineAmount = "Elke factuurregel heeft een geldig bedrag nodig.";
inline constexpr const char* kNoVatNumber =
    "BTW-nummer is verplicht bij BTW verlegd. Voeg het toe in Instellingen -> Organisatie.";
inline constexpr const char* kBadPercentage = "Voer een geldig percentage in (0,1% \u2013 15%).";

// The checked values, or the message of the first failing check.
std::variant<Checked, std::string> validate(const Input& input);

}  // namespace ScheduleForm

}  // namespace brevanto
