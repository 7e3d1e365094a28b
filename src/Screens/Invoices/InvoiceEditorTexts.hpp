#pragma once
// Small texts of the invoice editor and its sidebars: amounts, reminder
// levels, a customer's address block and the organisation's date notation.
// Pure; any thread.
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

#include "Persistence/CustomerRecords.hpp"
#include "Persistence/OrgRecords.hpp"

namespace brevanto {

// "€ 1.234,56" with a no-break space, "€ -0,50"; written from the integer
// cents, never through a floating-point number.
QString formatEuroCents(std::int64_t cents);

// "reminder_1" "1e herinnering", "reminder_2" "2e herinnering",
// "reminder_final" "Laatste herinnering"; another text as it stands; absent "".
QString reminderLevelLabel(const std::optional<std::string>& level);

// "street houseNumber" and "postcode city", empty parts and lines left out,
// joined by a line feed; absent when nothing is left. Values as they stand.
std::optional<QString> customerAddressText(const CustomerRecord& customer);

// The organisation's date notation ("nl", "en-us", "en-gb", "iso"), when it has one.
std::optional<QString> orgDateNotation(const std::optional<OrgSettingsRecord>& org);

}  // namespace brevanto
