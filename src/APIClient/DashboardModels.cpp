/*
 * Ties the records of the dashboard summary to their JSON keys and makes the Dutch texts for the
 * period and the free-to-spend amount. Each codingFields() returns a table that pairs members with
 * key strings and marks them required or optional; the summary's table names members whose types
 * are the smaller records, which bring their own tables. The tables are function-local statics,
 * built on first use and shared from then on. The text functions keep no state, and amounts are
 * formatted by a function the caller passes in.
 */
#include "APIClient/DashboardModels.hpp"

namespace brevanto {

// The views point at string literals, so they stay valid for the whole run. These are texts for
// the screen; the value sent to the server comes from RawValues.
std::string_view label(NativeDashboardPeriod period) noexcept {
    switch (period) {
        case NativeDashboardPeriod::kwartaal: return "Dit kwartaal";
        case NativeDashboardPeriod::jaar: return "Dit jaar";
        case NativeDashboardPeriod::vorigJaar: return "Vorig jaar";
        case NativeDashboardPeriod::alles: return "Alles";
        case NativeDashboardPeriod::aangepast: return "Aangepast";
    }
    // Reached only for a value outside the enumerators, which yields an empty view. With no
    // default case in the switch, a compiler can warn when a new period has no label.
    return {};
}

// The key is a string of its own, so renaming a member leaves the JSON unchanged, while changing
// the string changes what is read. The local static is initialised once even when threads arrive
// together, and the returned reference stays valid until the program ends.
const CodingFields<NativeDashboardActivityItem>& NativeDashboardActivityItem::codingFields() {
    static const CodingFields<NativeDashboardActivityItem> fields{
        field::required<&NativeDashboardActivityItem::id>("id"),
        field::optional<&NativeDashboardActivityItem::invoiceNumber>("invoiceNumber"),
        field::required<&NativeDashboardActivityItem::status>("status"),
        field::required<&NativeDashboardActivityItem::totalCents>("totalCents"),
        field::optional<&NativeDashboardActivityItem::customerName>("customerName"),
        field::required<&NativeDashboardActivityItem::updatedAt>("updatedAt"),
    };
    return fields;
}

// The due date is optional but isOverdue is required: the flag is taken from the JSON and not
// worked out from the date, so an item without a date still has one.
const CodingFields<NativeDashboardUpcomingItem>& NativeDashboardUpcomingItem::codingFields() {
    static const CodingFields<NativeDashboardUpcomingItem> fields{
        field::required<&NativeDashboardUpcomingItem::id>("id"),
        field::optional<&NativeDashboardUpcomingItem::invoiceNumber>("invoiceNumber"),
        field::optional<&NativeDashboardUpcomingItem::customerName>("customerName"),
        field::required<&NativeDashboardUpcomingItem::totalCents>("totalCents"),
        field::optional<&NativeDashboardUpcomingItem::dueDate>("dueDate"),
        field::required<&NativeDashboardUpcomingItem::isOverdue>("isOverdue"),
    };
    return fields;
}

const CodingFields<NativeVrijTeBestedenOpbouw>& NativeVrijTeBestedenOpbouw::codingFields() {
    static const CodingFields<NativeVrijTeBestedenOpbouw> fields{
        field::required<&NativeVrijTeBestedenOpbouw::banksaldoCents>("banksaldoCents"),
        field::required<&NativeVrijTeBestedenOpbouw::btwSchuldCents>("btwSchuldCents"),
        field::required<&NativeVrijTeBestedenOpbouw::ibReserveCents>("ibReserveCents"),
    };
    return fields;
}

const CodingFields<NativeRevenueMonth>& NativeRevenueMonth::codingFields() {
    static const CodingFields<NativeRevenueMonth> fields{
        field::required<&NativeRevenueMonth::month>("month"),
        field::required<&NativeRevenueMonth::totalCents>("totalCents"),
    };
    return fields;
}

const CodingFields<NativeInkomstenUitgavenItem>& NativeInkomstenUitgavenItem::codingFields() {
    static const CodingFields<NativeInkomstenUitgavenItem> fields{
        field::required<&NativeInkomstenUitgavenItem::month>("month"),
        field::required<&NativeInkomstenUitgavenItem::inkomsten>("inkomsten"),
        field::required<&NativeInkomstenUitgavenItem::uitgaven>("uitgaven"),
    };
    return fields;
}

// Serves two series of the summary, btwPerKwartaal and btwSaldoPerKwartaal, so a change of key or
// of required to optional affects both. perSaldo is read as its own key and not computed from the
// other two amounts.
const CodingFields<NativeBtwPerKwartaalItem>& NativeBtwPerKwartaalItem::codingFields() {
    static const CodingFields<NativeBtwPerKwartaalItem> fields{
        field::required<&NativeBtwPerKwartaalItem::kwartaal>("kwartaal"),
        field::required<&NativeBtwPerKwartaalItem::teBetalen>("teBetalen"),
        field::required<&NativeBtwPerKwartaalItem::teVorderen>("teVorderen"),
        field::required<&NativeBtwPerKwartaalItem::perSaldo>("perSaldo"),
    };
    return fields;
}

const CodingFields<NativeCashflowItem>& NativeCashflowItem::codingFields() {
    static const CodingFields<NativeCashflowItem> fields{
        field::required<&NativeCashflowItem::datum>("datum"),
        field::required<&NativeCashflowItem::saldoCents>("saldoCents"),
    };
    return fields;
}

// Both amounts are optional, so a month can carry a result, a forecast, both or neither. A reader
// must test each before use and not take an absent one for zero.
const CodingFields<NativeWinstVerliesItem>& NativeWinstVerliesItem::codingFields() {
    static const CodingFields<NativeWinstVerliesItem> fields{
        field::required<&NativeWinstVerliesItem::month>("month"),
        field::optional<&NativeWinstVerliesItem::winstCents>("winstCents"),
        field::optional<&NativeWinstVerliesItem::prognoseCents>("prognoseCents"),
    };
    return fields;
}

const CodingFields<NativeOpenstaandMaandItem>& NativeOpenstaandMaandItem::codingFields() {
    static const CodingFields<NativeOpenstaandMaandItem> fields{
        field::required<&NativeOpenstaandMaandItem::maand>("maand"),
        field::required<&NativeOpenstaandMaandItem::openstaandCents>("openstaandCents"),
    };
    return fields;
}

// recentActivity is the only series marked required; the others are optional, which keeps an
// absent series distinct from an empty one. The member type and the kind of field go together
// here: the optional entries are std::optional members and the required ones are plain values.
const CodingFields<NativeDashboardSummary>& NativeDashboardSummary::codingFields() {
    static const CodingFields<NativeDashboardSummary> fields{
        field::required<&NativeDashboardSummary::serverTime>("serverTime"),
        field::required<&NativeDashboardSummary::revenueThisMonthCents>("revenueThisMonthCents"),
        field::required<&NativeDashboardSummary::outstandingCents>("outstandingCents"),
        field::required<&NativeDashboardSummary::outstandingCount>("outstandingCount"),
        field::required<&NativeDashboardSummary::overdueCents>("overdueCents"),
        field::required<&NativeDashboardSummary::overdueCount>("overdueCount"),
        field::required<&NativeDashboardSummary::recentActivity>("recentActivity"),
        field::optional<&NativeDashboardSummary::bankBalanceCents>("bankBalanceCents"),
        field::optional<&NativeDashboardSummary::btwSaldoCents>("btwSaldoCents"),
        field::optional<&NativeDashboardSummary::overduePrimaryInvoiceId>("overduePrimaryInvoiceId"),
        field::optional<&NativeDashboardSummary::btwLabel>("btwLabel"),
        field::optional<&NativeDashboardSummary::vrijTeBestedenCents>("vrijTeBestedenCents"),
        field::optional<&NativeDashboardSummary::vrijTeBestedenOpbouw>("vrijTeBestedenOpbouw"),
        field::optional<&NativeDashboardSummary::vrijTeBestedenBeschikbaar>("vrijTeBestedenBeschikbaar"),
        field::optional<&NativeDashboardSummary::margePercent>("margePercent"),
        field::optional<&NativeDashboardSummary::winstDezeMaandCents>("winstDezeMaandCents"),
        field::optional<&NativeDashboardSummary::margeReden>("margeReden"),
        field::optional<&NativeDashboardSummary::miraboNewCount>("miraboNewCount"),
        field::optional<&NativeDashboardSummary::missingInvoiceCount>("missingInvoiceCount"),
        field::optional<&NativeDashboardSummary::unmatchedTransactionCount>("unmatchedTransactionCount"),
        field::optional<&NativeDashboardSummary::upcomingDueDates>("upcomingDueDates"),
        field::optional<&NativeDashboardSummary::revenueByMonth>("revenueByMonth"),
        field::optional<&NativeDashboardSummary::inkomstenUitgaven>("inkomstenUitgaven"),
        field::optional<&NativeDashboardSummary::btwPerKwartaal>("btwPerKwartaal"),
        field::optional<&NativeDashboardSummary::cashflow>("cashflow"),
        field::optional<&NativeDashboardSummary::winstVerlies>("winstVerlies"),
        field::optional<&NativeDashboardSummary::openstaandPerMaand>("openstaandPerMaand"),
        field::optional<&NativeDashboardSummary::btwSaldoPerKwartaal>("btwSaldoPerKwartaal"),
    };
    return fields;
}


namespace DashboardTexts {

// Builds the text from left to right and does no subtraction: the parts are shown, not their
// result. With a balance of 100000 cents, no VAT owed and a reserve of 10000, an amount function
// giving euros yields "€ 1.000 saldo − € 100 ib".
std::string vrijTeBestedenExplanation(const std::optional<NativeVrijTeBestedenOpbouw>& opbouw,
                                      const std::function<std::string(std::int64_t)>& amount) {
    // Returns before amount is called, so an empty function does no harm without a build-up; with
    // one it must be callable, as the balance is always formatted.
    if (!opbouw) return std::string(noBuildUp);
    // The true minus sign U+2212 followed by a space. The space before it is added separately
    // below.
    static constexpr std::string_view minus = "\u2212 ";
    std::string text = amount(opbouw->banksaldoCents) + " saldo";
    // Zero and negative amounts are left out, so a negative VAT debt never shows as a minus before
    // a negative number. The balance above has no such test and is shown even when zero or below.
    if (opbouw->btwSchuldCents >= 1) {
        text += ' ';
        text += minus;
        text += amount(opbouw->btwSchuldCents) + " btw";
    }
    // Tested apart from the VAT, so either part can appear without the other.
    if (opbouw->ibReserveCents >= 1) {
        text += ' ';
        text += minus;
        text += amount(opbouw->ibReserveCents) + " ib";
    }
    return text;
}

}  // namespace DashboardTexts

}  // namespace brevanto
