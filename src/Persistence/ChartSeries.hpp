#pragma once
// The periods and points of the dashboard's locally computed charts. Amounts
// are euro cents; days are "yyyy-MM-dd", months "yyyy-MM".
#include <cstdint>
#include <string>

namespace brevanto {

enum class ChartPeriod {
    laatsteZesMaanden,  // this month and the five before it
    kwartaal,           // this calendar quarter
    jaar,               // this calendar year
    vorigJaar,          // last calendar year
    alles,              // from the earliest paid invoice or bank transaction through today
};

struct MonthlyPoint {
    std::string monthKey;
    std::string label;  // Dutch month abbreviation without a year: "jan", "mrt", "mei"
    std::int64_t cents = 0;
    bool operator==(const MonthlyPoint&) const = default;
};

struct CashflowPoint {
    std::string dateKey;
    // Net bank movement from the start of the period through the end of the day.
    std::int64_t saldoCents = 0;
    bool operator==(const CashflowPoint&) const = default;
};

struct InkomstenUitgavenPoint {
    std::string monthKey;
    std::string label;
    std::int64_t inkomstenCents = 0;
    std::int64_t uitgavenCents = 0;
    bool operator==(const InkomstenUitgavenPoint&) const = default;
};

struct BtwQuarterPoint {
    std::string kwartaalLabel;  // "Q3 2025"
    std::int64_t teBetalenCents = 0;
    std::int64_t teVorderenCents = 0;  // always 0 in this series
    std::int64_t perSaldoCents = 0;    // equal to teBetalenCents in this series
    bool operator==(const BtwQuarterPoint&) const = default;
};

}  // namespace brevanto
