#pragma once
// What the quote screens derive from a record for display: the row date of
// the list, the dates block of the detail, a recipient's status, the time of
// a timeline event and the texts of the actions. Dates are Amsterdam days.
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Persistence/ProposalRecords.hpp"
#include "Support/Clock.hpp"

namespace brevanto::ProposalTexts {

// The list row's date: signed, published or updated by status; none when the
// chosen text does not read (no fall-back to the next field then).
[[nodiscard]] std::optional<QString> rowDate(const ProposalRecord& record);

// The moment "Vervalt" shows: expiresAt, or expiryDate when that is absent, as
// an ISO moment or else as a "yyyy-MM-dd" day (its first ten characters).
[[nodiscard]] std::optional<TimePoint> expiryMoment(const ProposalRecord& record);

struct DateRow {
    QString label;
    QString value;
    bool operator==(const DateRow&) const = default;
};
// "Verstuurd", "Ondertekend", "Vervalt", each only when its date reads.
[[nodiscard]] std::vector<DateRow> dateRows(const ProposalRecord& record);

struct RecipientStatus {
    QString text;
    bool canReinvite = false;
    bool operator==(const RecipientStatus&) const = default;
};
// Signed wins over declined, declined over viewed, viewed over invited.
[[nodiscard]] RecipientStatus recipientStatus(const ProposalRecipientRecord& recipient, std::string_view quoteStatus);
// The name, else the e-mail address, else "Ontvanger".
[[nodiscard]] QString recipientName(const ProposalRecipientRecord& recipient);

// "HH:mm" for a moment on today's Amsterdam day, "d MMM yyyy" for any other
// day, the text itself when it is no ISO moment.
[[nodiscard]] QString timelineTime(const std::string& ts, TimePoint now);

// `"<title>" <rest>`, with straight double quotes.
[[nodiscard]] QString quotedTitle(const std::string& title, const QString& rest);
[[nodiscard]] QString sendConfirmMessage(std::size_t recipientCount);

}  // namespace brevanto::ProposalTexts
