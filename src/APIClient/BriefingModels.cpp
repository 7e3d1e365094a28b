/*
 * Maps the dashboard briefing and its nested records to their JSON keys, and builds two texts
 * shown with it. NativeDashboardBriefing is the outer record; invoices, actions and cards hang
 * below it, with further records inside those. The tables are static, built on first use and
 * returned by reference. The text functions keep no state: one picks an explanation for the
 * narrative, the other formats a percentage the Dutch way.
 */
#include "APIClient/BriefingModels.hpp"

#include <cmath>
#include <cstdio>

namespace brevanto {

// The number and the customer name are optional, so code that shows an overdue invoice needs a
// fallback for both; invoiceId is the one to identify it by.
const CodingFields<NativeOverdueInvoice>& NativeOverdueInvoice::codingFields() {
    static const CodingFields<NativeOverdueInvoice> fields{
        field::required<&NativeOverdueInvoice::invoiceId>("invoiceId"),
        field::optional<&NativeOverdueInvoice::invoiceNumber>("invoiceNumber"),
        field::optional<&NativeOverdueInvoice::customerName>("customerName"),
        field::required<&NativeOverdueInvoice::outstandingCents>("outstandingCents"),
        field::required<&NativeOverdueInvoice::daysOverdue>("daysOverdue"),
    };
    return fields;
}

const CodingFields<NativeAiSourcePassage>& NativeAiSourcePassage::codingFields() {
    static const CodingFields<NativeAiSourcePassage> fields{
        field::required<&NativeAiSourcePassage::content>("content"),
        field::optional<&NativeAiSourcePassage::canonicalUrl>("canonicalUrl"),
        field::optional<&NativeAiSourcePassage::section>("section"),
        field::optional<&NativeAiSourcePassage::effectiveFrom>("effectiveFrom"),
    };
    return fields;
}

// No key is required here, so a meta object can be present and still hold nothing to show. Test
// the members one by one, not just the presence of meta.
const CodingFields<NativeAiActionMeta>& NativeAiActionMeta::codingFields() {
    static const CodingFields<NativeAiActionMeta> fields{
        field::optional<&NativeAiActionMeta::bronnen>("bronnen"),
        field::optional<&NativeAiActionMeta::peildatum>("peildatum"),
        field::optional<&NativeAiActionMeta::disclaimer>("disclaimer"),
        field::optional<&NativeAiActionMeta::sourcePassage>("sourcePassage"),
    };
    return fields;
}

const CodingFields<NativeAiActionChoice>& NativeAiActionChoice::codingFields() {
    static const CodingFields<NativeAiActionChoice> fields{
        field::required<&NativeAiActionChoice::key>("key"),
        field::required<&NativeAiActionChoice::label>("label"),
    };
    return fields;
}

// Only id and title can be counted on. meta and availableActions hold nested records, whose keys
// are set in the tables of NativeAiActionMeta and NativeAiActionChoice.
const CodingFields<NativeAiActionItem>& NativeAiActionItem::codingFields() {
    static const CodingFields<NativeAiActionItem> fields{
        field::required<&NativeAiActionItem::id>("id"),
        field::required<&NativeAiActionItem::title>("title"),
        field::optional<&NativeAiActionItem::body>("body"),
        field::optional<&NativeAiActionItem::ctaLink>("ctaLink"),
        field::optional<&NativeAiActionItem::meta>("meta"),
        field::optional<&NativeAiActionItem::availableActions>("availableActions"),
        field::optional<&NativeAiActionItem::invoiceId>("invoiceId"),
        field::optional<&NativeAiActionItem::invoiceNumber>("invoiceNumber"),
    };
    return fields;
}

// The key "Saldo" differs from the member saldoCents, in its capital as well as its ending. Making
// it match the member name would stop the value from being found.
const CodingFields<NativeAiCashflowPoint>& NativeAiCashflowPoint::codingFields() {
    static const CodingFields<NativeAiCashflowPoint> fields{
        field::required<&NativeAiCashflowPoint::datum>("datum"),
        field::required<&NativeAiCashflowPoint::saldoCents>("Saldo"),
    };
    return fields;
}

const CodingFields<NativeAiIbForecast>& NativeAiIbForecast::codingFields() {
    static const CodingFields<NativeAiIbForecast> fields{
        field::required<&NativeAiIbForecast::low>("low"),
        field::required<&NativeAiIbForecast::expected>("expected"),
        field::required<&NativeAiIbForecast::high>("high"),
    };
    return fields;
}

// applicable stands beside count and deduction, all three required, so a subscore that does not
// apply still carries numbers; look at applicable before using them.
const CodingFields<NativeAiSubscore>& NativeAiSubscore::codingFields() {
    static const CodingFields<NativeAiSubscore> fields{
        field::required<&NativeAiSubscore::key>("key"),
        field::required<&NativeAiSubscore::label>("label"),
        field::required<&NativeAiSubscore::applicable>("applicable"),
        field::required<&NativeAiSubscore::count>("count"),
        field::required<&NativeAiSubscore::deduction>("deduction"),
    };
    return fields;
}

// One record serves different kinds of cards: just id, state and aiText are required, and the
// figures are optional. An absent figure is not the same as zero, so it should not be shown as 0.
const CodingFields<NativeAiCard>& NativeAiCard::codingFields() {
    static const CodingFields<NativeAiCard> fields{
        field::required<&NativeAiCard::id>("id"),
        field::required<&NativeAiCard::state>("state"),
        field::required<&NativeAiCard::aiText>("aiText"),
        field::optional<&NativeAiCard::vrijBesteedbaarCents>("vrijBesteedbaarCents"),
        field::optional<&NativeAiCard::btwExpectedCents>("btwExpectedCents"),
        field::optional<&NativeAiCard::revenueThisMonthCents>("revenueThisMonthCents"),
        field::optional<&NativeAiCard::score>("score"),
        field::optional<&NativeAiCard::recentCashflowSeries>("recentCashflowSeries"),
        field::optional<&NativeAiCard::ibReserveSoFarCents>("ibReserveSoFarCents"),
        field::optional<&NativeAiCard::ibForecastCents>("ibForecastCents"),
        field::optional<&NativeAiCard::revenuePrevMonthCents>("revenuePrevMonthCents"),
        field::optional<&NativeAiCard::profitThisMonthCents>("profitThisMonthCents"),
        field::optional<&NativeAiCard::profitPrevMonthCents>("profitPrevMonthCents"),
        field::optional<&NativeAiCard::costsReliable>("costsReliable"),
        field::optional<&NativeAiCard::subscores>("subscores"),
    };
    return fields;
}

// enabled is the only required key, so a reply of {"enabled": false} is complete. Code that reads
// the other members must cope with their absence even when enabled is true.
const CodingFields<NativeDashboardBriefing>& NativeDashboardBriefing::codingFields() {
    static const CodingFields<NativeDashboardBriefing> fields{
        field::required<&NativeDashboardBriefing::enabled>("enabled"),
        field::optional<&NativeDashboardBriefing::greetingTitle>("greetingTitle"),
        field::optional<&NativeDashboardBriefing::kickerLine>("kickerLine"),
        field::optional<&NativeDashboardBriefing::contextLine>("contextLine"),
        field::optional<&NativeDashboardBriefing::narrative>("narrative"),
        field::optional<&NativeDashboardBriefing::narrativeSource>("narrativeSource"),
        field::optional<&NativeDashboardBriefing::insight>("insight"),
        field::optional<&NativeDashboardBriefing::overdueInvoices>("overdueInvoices"),
        field::optional<&NativeDashboardBriefing::overdueCount>("overdueCount"),
        field::optional<&NativeDashboardBriefing::overdueTotalCents>("overdueTotalCents"),
        field::optional<&NativeDashboardBriefing::weekNumber>("weekNumber"),
        field::optional<&NativeDashboardBriefing::revenueThisMonthCents>("revenueThisMonthCents"),
        field::optional<&NativeDashboardBriefing::revenueDeltaPercent>("revenueDeltaPercent"),
        field::optional<&NativeDashboardBriefing::hasAnyInvoice>("hasAnyInvoice"),
        field::optional<&NativeDashboardBriefing::actions>("actions"),
        field::optional<&NativeDashboardBriefing::cards>("cards"),
    };
    return fields;
}


namespace BriefingTexts {

// The choice rests wholly on the briefing's own isWrittenByLanguageModel(), so the explanation
// cannot disagree with other code that asks the same method.
std::string_view narrativeExplanation(const NativeDashboardBriefing& briefing) noexcept {
    return briefing.isWrittenByLanguageModel() ? languageModelExplanation : ownFiguresExplanation;
}

// The arrow carries the sign and the number is printed without one: 12.5 gives an up arrow and
// "12,5% vs vorige maand", -8 gives a down arrow and "8% vs vorige maand". Zero counts as up.
std::string revenueDeltaText(double percent) {
    std::string text = percent >= 0 ? "\u25B2 " : "\u25BC ";
    const double magnitude = std::fabs(percent);
    char number[64];
    // Whole numbers lose their decimal, so 8 is printed as "8" and not "8,0". The test looks at
    // the value before rounding: 12.04 is not whole and comes out as "12,0".
    if (magnitude == std::trunc(magnitude)) {
        std::snprintf(number, sizeof number, "%.0f", magnitude);
    } else {
        std::snprintf(number, sizeof number, "%.1f", magnitude);
        // Dutch writes a decimal comma. Swapping the character here avoids changing the locale,
        // which is shared by the whole process; if the locale already gives a comma, the loop
        // changes nothing.
        for (char* c = number; *c != '\0'; ++c) {
            if (*c == '.') *c = ',';
        }
    }
    text += number;
    // Appended outside snprintf, so the percent sign is plain text here; inside a format string it
    // would have to be doubled.
    text += "% vs vorige maand";
    return text;
}

}  // namespace BriefingTexts

}  // namespace brevanto
