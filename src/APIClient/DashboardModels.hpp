#pragma once

// The dashboard summary ("api/native/v1/dashboard/summary?period=...") with its
// reporting period and the nine records nested in it. Read-only values; the
// dashboard keeps the last one in memory.
//
// Keys are partly Dutch and stay so: note "banksaldoCents" in the build-up against
// "bankBalanceCents" in the summary, and "saldoCents" in a cash-flow item (the
// briefing's cash-flow point uses "Saldo").

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Domain/RawValue.hpp"
#include "Sync/JSONCoding.hpp"

namespace brevanto {

enum class NativeDashboardPeriod { kwartaal, jaar, vorigJaar, alles, aangepast };

template <>
struct RawValues<NativeDashboardPeriod> {
    static constexpr std::array<RawCase<NativeDashboardPeriod>, 5> cases{{
        {NativeDashboardPeriod::kwartaal, "kwartaal"},
        {NativeDashboardPeriod::jaar, "jaar"},
        {NativeDashboardPeriod::vorigJaar, "vorig_jaar"},
        {NativeDashboardPeriod::alles, "alles"},
        {NativeDashboardPeriod::aangepast, "aangepast"},
    }};
};

// "Dit kwartaal", "Dit jaar", "Vorig jaar", "Alles", "Aangepast".
[[nodiscard]] std::string_view label(NativeDashboardPeriod period) noexcept;

// One recently changed invoice; identified by id.
struct NativeDashboardActivityItem {
    std::string id{};
    std::optional<std::string> invoiceNumber{};
    std::string status{};
    std::int64_t totalCents = 0;
    std::optional<std::string> customerName{};
    std::string updatedAt{};

    [[nodiscard]] const std::string& identity() const noexcept { return id; }

    static const CodingFields<NativeDashboardActivityItem>& codingFields();
    friend bool operator==(const NativeDashboardActivityItem&,
                           const NativeDashboardActivityItem&) = default;
};

// One invoice with a coming or passed due date; identified by id.
struct NativeDashboardUpcomingItem {
    std::string id{};
    std::optional<std::string> invoiceNumber{};
    std::optional<std::string> customerName{};
    std::int64_t totalCents = 0;
    std::optional<std::string> dueDate{};
    bool isOverdue = false;

    [[nodiscard]] const std::string& identity() const noexcept { return id; }

    static const CodingFields<NativeDashboardUpcomingItem>& codingFields();
    friend bool operator==(const NativeDashboardUpcomingItem&,
                           const NativeDashboardUpcomingItem&) = default;
};

// How the free-to-spend amount is made up.
struct NativeVrijTeBestedenOpbouw {
    std::int64_t banksaldoCents = 0;
    std::int64_t btwSchuldCents = 0;
    std::int64_t ibReserveCents = 0;

    static const CodingFields<NativeVrijTeBestedenOpbouw>& codingFields();
    friend bool operator==(const NativeVrijTeBestedenOpbouw&,
                           const NativeVrijTeBestedenOpbouw&) = default;
};

// Identified by month ("yyyy-MM").
struct NativeRevenueMonth {
    std::string month{};
    std::int64_t totalCents = 0;

    [[nodiscard]] const std::string& identity() const noexcept { return month; }

    static const CodingFields<NativeRevenueMonth>& codingFields();
    friend bool operator==(const NativeRevenueMonth&, const NativeRevenueMonth&) = default;
};

// Identified by month. The amounts name no unit; they are passed on as sent.
struct NativeInkomstenUitgavenItem {
    std::string month{};
    std::int64_t inkomsten = 0;
    std::int64_t uitgaven = 0;

    [[nodiscard]] const std::string& identity() const noexcept { return month; }

    static const CodingFields<NativeInkomstenUitgavenItem>& codingFields();
    friend bool operator==(const NativeInkomstenUitgavenItem&,
                           const NativeInkomstenUitgavenItem&) = default;
};

// Identified by kwartaal; the item of both "btwPerKwartaal" and "btwSaldoPerKwartaal".
struct NativeBtwPerKwartaalItem {
    std::string kwartaal{};
    std::int64_t teBetalen = 0;
    std::int64_t teVorderen = 0;
    std::int64_t perSaldo = 0;

    [[nodiscard]] const std::string& identity() const noexcept { return kwartaal; }

    static const CodingFields<NativeBtwPerKwartaalItem>& codingFields();
    friend bool operator==(const NativeBtwPerKwartaalItem&,
                           const NativeBtwPerKwartaalItem&) = default;
};

// Identified by datum.
struct NativeCashflowItem {
    std::string datum{};
    std::int64_t saldoCents = 0;

    [[nodiscard]] const std::string& identity() const noexcept { return datum; }

    static const CodingFields<NativeCashflowItem>& codingFields();
    friend bool operator==(const NativeCashflowItem&, const NativeCashflowItem&) = default;
};

// Identified by month.
struct NativeWinstVerliesItem {
    std::string month{};
    std::optional<std::int64_t> winstCents{};
    std::optional<std::int64_t> prognoseCents{};

    [[nodiscard]] const std::string& identity() const noexcept { return month; }

    static const CodingFields<NativeWinstVerliesItem>& codingFields();
    friend bool operator==(const NativeWinstVerliesItem&, const NativeWinstVerliesItem&) = default;
};

// Identified by maand.
struct NativeOpenstaandMaandItem {
    std::string maand{};
    std::int64_t openstaandCents = 0;

    [[nodiscard]] const std::string& identity() const noexcept { return maand; }

    static const CodingFields<NativeOpenstaandMaandItem>& codingFields();
    friend bool operator==(const NativeOpenstaandMaandItem&,
                           const NativeOpenstaandMaandItem&) = default;
};

// An absent series is no series (not an empty one); an absent count is no count.
struct NativeDashboardSummary {
    std::string serverTime{};
    std::int64_t revenueThisMonthCents = 0;
    std::int64_t outstandingCents = 0;
    std::int64_t outstandingCount = 0;
    std::int64_t overdueCents = 0;
    std::int64_t overdueCount = 0;
    std::vector<NativeDashboardActivityItem> recentActivity{};
    std::optional<std::int64_t> bankBalanceCents{};
    std::optional<std::int64_t> btwSaldoCents{};
    std::optional<std::string> overduePrimaryInvoiceId{};
    std::optional<std::string> btwLabel{};
    std::optional<std::int64_t> vrijTeBestedenCents{};
    std::optional<NativeVrijTeBestedenOpbouw> vrijTeBestedenOpbouw{};
    std::optional<bool> vrijTeBestedenBeschikbaar{};
    std::optional<double> margePercent{};
    std::optional<std::int64_t> winstDezeMaandCents{};
    std::optional<std::string> margeReden{};
    std::optional<std::int64_t> miraboNewCount{};
    std::optional<std::int64_t> missingInvoiceCount{};
    std::optional<std::int64_t> unmatchedTransactionCount{};
    std::optional<std::vector<NativeDashboardUpcomingItem>> upcomingDueDates{};
    std::optional<std::vector<NativeRevenueMonth>> revenueByMonth{};
    std::optional<std::vector<NativeInkomstenUitgavenItem>> inkomstenUitgaven{};
    std::optional<std::vector<NativeBtwPerKwartaalItem>> btwPerKwartaal{};
    std::optional<std::vector<NativeCashflowItem>> cashflow{};
    std::optional<std::vector<NativeWinstVerliesItem>> winstVerlies{};
    std::optional<std::vector<NativeOpenstaandMaandItem>> openstaandPerMaand{};
    std::optional<std::vector<NativeBtwPerKwartaalItem>> btwSaldoPerKwartaal{};

    static const CodingFields<NativeDashboardSummary>& codingFields();
    friend bool operator==(const NativeDashboardSummary&, const NativeDashboardSummary&) = default;
};

namespace DashboardTexts {

// Shown for the free-to-spend amount when the summary carries no build-up.
inline constexpr std::string_view noBuildUp = "na belastingreservering";

// The explanation of the free-to-spend amount: "€ 1.000 saldo − € 200 btw − € 100 ib",
// the VAT owed and the income-tax reserve each only when at least one cent, or
// noBuildUp without a build-up. `amount` formats a cent amount for the screen.
[[nodiscard]] std::string vrijTeBestedenExplanation(
    const std::optional<NativeVrijTeBestedenOpbouw>& opbouw,
    const std::function<std::string(std::int64_t)>& amount);

}  // namespace DashboardTexts

}  // namespace brevanto
