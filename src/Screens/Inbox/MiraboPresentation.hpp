#pragma once
// The inbox's small rules of presentation: the badges' labels and tones, the
// list rows' texts, the amount text of the data form and its parse, the date
// of the form and how it travels, the provenance label.
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Persistence/InboxRecords.hpp"
#include "Support/Calendar.hpp"
#include "Support/Clock.hpp"
#include "UI/SemanticTone.hpp"

namespace brevanto::mirabo {

struct BadgeLook {
    QString label;
    ui::SemanticTone tone = ui::SemanticTone::muted;
    bool operator==(const BadgeLook&) const = default;
};

// Exact, case-sensitive: "nieuw" info, "verwerken" muted, "fout" danger,
// "gecategoriseerd" ok, "gearchiveerd" muted; anything else muted as stored.
BadgeLook statusBadge(std::string_view status);
// "zakelijk" Zakelijk/info, "prive" Privé/muted, "gemengd" Gemengd/amber; else as stored, muted.
BadgeLook categoryBadge(std::string_view category);
// The category's display word: "Zakelijk", "Privé", "Gemengd", or the value as stored.
QString categoryLabel(std::string_view category);

// Company, then name, then e-mail (the first present one, empty included),
// else `fallback`.
QString senderTitle(const IncomingInvoiceRecord& record, const QString& fallback);
// "Onbekende afzender" when no sender is known.
QString rowTitle(const IncomingInvoiceRecord& record);
// Subject and the received date ("HH:mm" today, else "d MMM yyyy"), joined by " · ".
std::optional<QString> rowSubtitle(const IncomingInvoiceRecord& record, TimePoint now);

// "Lokaal verwerkt (Apple Intelligence)", "Verwerkt op server", or the value.
QString sourceLabel(std::string_view extractionSource);

// Cents as "1234,56": two decimals, a comma, no grouping.
QString formatAmountText(std::int64_t cents);
// The reverse, by the one typed-number rule within the bounds of an amount;
// nothing for a refused text.
std::optional<std::int64_t> parseAmountText(const QString& text);

// The stored invoice date's calendar day: its first ten characters.
std::optional<CalendarDay> storedInvoiceDay(const std::optional<std::string>& extractedInvoiceDate);
// A picked day as the server writes its own: "yyyy-MM-ddT00:00:00Z".
std::string invoiceDateWireText(const CalendarDay& day);
// The date field's locale for the organisation's date format code.
QString dateFieldLocale(const std::optional<std::string>& dateFormat);

// An order confirmation is a record whose e-mail type is exactly "order_confirmation".
bool isOrderConfirmation(const IncomingInvoiceRecord& record);
bool hasDocument(const IncomingInvoiceRecord& record);
bool showsDocumentPane(const IncomingInvoiceRecord& record);

}  // namespace brevanto::mirabo
