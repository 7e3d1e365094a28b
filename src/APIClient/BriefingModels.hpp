#pragma once

// The dashboard briefing ("api/native/v1/dashboard/briefing"): greeting and
// narrative, overdue invoices, headline figures, suggested actions with their
// sources, and figure cards. Read-only values, kept in memory by the dashboard.
//
// The balance of a cash-flow point travels as "Saldo" with a capital S.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Domain/RawValue.hpp"
#include "Sync/JSONCoding.hpp"

namespace brevanto {

// Identified by invoiceId.
struct NativeOverdueInvoice {
    std::string invoiceId{};
    std::optional<std::string> invoiceNumber{};
    std::optional<std::string> customerName{};
    std::int64_t outstandingCents = 0;
    std::int64_t daysOverdue = 0;

    [[nodiscard]] const std::string& identity() const noexcept { return invoiceId; }

    static const CodingFields<NativeOverdueInvoice>& codingFields();
    friend bool operator==(const NativeOverdueInvoice&, const NativeOverdueInvoice&) = default;
};

struct NativeAiSourcePassage {
    std::string content{};
    std::optional<std::string> canonicalUrl{};
    std::optional<std::string> section{};
    std::optional<std::string> effectiveFrom{};

    static const CodingFields<NativeAiSourcePassage>& codingFields();
    friend bool operator==(const NativeAiSourcePassage&, const NativeAiSourcePassage&) = default;
};

struct NativeAiActionMeta {
    std::optional<std::vector<std::string>> bronnen{};
    std::optional<std::string> peildatum{};
    std::optional<std::string> disclaimer{};
    std::optional<NativeAiSourcePassage> sourcePassage{};

    static const CodingFields<NativeAiActionMeta>& codingFields();
    friend bool operator==(const NativeAiActionMeta&, const NativeAiActionMeta&) = default;
};

// One answer offered for a suggestion; identified by key.
struct NativeAiActionChoice {
    std::string key{};
    std::string label{};

    [[nodiscard]] const std::string& identity() const noexcept { return key; }

    static const CodingFields<NativeAiActionChoice>& codingFields();
    friend bool operator==(const NativeAiActionChoice&, const NativeAiActionChoice&) = default;
};

// One suggested action; identified by id.
struct NativeAiActionItem {
    std::string id{};
    std::string title{};
    std::optional<std::string> body{};
    std::optional<std::string> ctaLink{};
    std::optional<NativeAiActionMeta> meta{};
    std::optional<std::vector<NativeAiActionChoice>> availableActions{};
    std::optional<std::string> invoiceId{};
    std::optional<std::string> invoiceNumber{};

    [[nodiscard]] const std::string& identity() const noexcept { return id; }

    static const CodingFields<NativeAiActionItem>& codingFields();
    friend bool operator==(const NativeAiActionItem&, const NativeAiActionItem&) = default;
};

// One point of a balance series; the balance travels under the key "Saldo".
struct NativeAiCashflowPoint {
    std::string datum{};
    std::int64_t saldoCents = 0;

    static const CodingFields<NativeAiCashflowPoint>& codingFields();
    friend bool operator==(const NativeAiCashflowPoint&, const NativeAiCashflowPoint&) = default;
};

// Forecast range of the year's income tax, in cents.
struct NativeAiIbForecast {
    std::int64_t low = 0;
    std::int64_t expected = 0;
    std::int64_t high = 0;

    static const CodingFields<NativeAiIbForecast>& codingFields();
    friend bool operator==(const NativeAiIbForecast&, const NativeAiIbForecast&) = default;
};

// One part of the score; identified by key.
struct NativeAiSubscore {
    std::string key{};
    std::string label{};
    bool applicable = false;
    std::int64_t count = 0;
    std::int64_t deduction = 0;

    [[nodiscard]] const std::string& identity() const noexcept { return key; }

    static const CodingFields<NativeAiSubscore>& codingFields();
    friend bool operator==(const NativeAiSubscore&, const NativeAiSubscore&) = default;
};

// One card of figures; identified by id. Card ids, states and subscore keys are the
// server's vocabulary and stay plain text.
struct NativeAiCard {
    std::string id{};
    std::string state{};
    std::string aiText{};
    std::optional<std::int64_t> vrijBesteedbaarCents{};
    std::optional<std::int64_t> btwExpectedCents{};
    std::optional<std::int64_t> revenueThisMonthCents{};
    std::optional<std::int64_t> score{};
    std::optional<std::vector<NativeAiCashflowPoint>> recentCashflowSeries{};
    std::optional<std::int64_t> ibReserveSoFarCents{};
    std::optional<NativeAiIbForecast> ibForecastCents{};
    std::optional<std::int64_t> revenuePrevMonthCents{};
    std::optional<std::int64_t> profitThisMonthCents{};
    std::optional<std::int64_t> profitPrevMonthCents{};
    std::optional<bool> costsReliable{};
    std::optional<std::vector<NativeAiSubscore>> subscores{};

    [[nodiscard]] const std::string& identity() const noexcept { return id; }

    static const CodingFields<NativeAiCard>& codingFields();
    friend bool operator==(const NativeAiCard&, const NativeAiCard&) = default;
};

struct NativeDashboardBriefing {
    // The narrativeSource of a narrative written by a language model (exact text).
    static constexpr std::string_view languageModelSource = "qwen";

    bool enabled = false;
    std::optional<std::string> greetingTitle{};
    std::optional<std::string> kickerLine{};
    std::optional<std::string> contextLine{};
    std::optional<std::string> narrative{};
    std::optional<std::string> narrativeSource{};
    std::optional<std::string> insight{};
    std::optional<std::vector<NativeOverdueInvoice>> overdueInvoices{};
    std::optional<std::int64_t> overdueCount{};
    std::optional<std::int64_t> overdueTotalCents{};
    std::optional<std::int64_t> weekNumber{};
    std::optional<std::int64_t> revenueThisMonthCents{};
    std::optional<double> revenueDeltaPercent{};
    std::optional<bool> hasAnyInvoice{};
    std::optional<std::vector<NativeAiActionItem>> actions{};
    std::optional<std::vector<NativeAiCard>> cards{};

    // True only for the exact source "qwen"; any other value or none means the
    // narrative was generated from the organisation's own figures.
    [[nodiscard]] bool isWrittenByLanguageModel() const noexcept {
        return narrativeSource == languageModelSource;
    }

    static const CodingFields<NativeDashboardBriefing>& codingFields();
    friend bool operator==(const NativeDashboardBriefing&, const NativeDashboardBriefing&) = default;
};

// The answer to a suggested action, sent as its raw value.
enum class NativeAiActionDecision { done, dismissed, snoozed };

template <>
struct RawValues<NativeAiActionDecision> {
    static constexpr std::array<RawCase<NativeAiActionDecision>, 3> cases{{
        {NativeAiActionDecision::done, "done"},
        {NativeAiActionDecision::dismissed, "dismissed"},
        {NativeAiActionDecision::snoozed, "snoozed"},
    }};
};

namespace BriefingTexts {

inline constexpr std::string_view languageModelExplanation =
    "Deze samenvatting is met AI geschreven op basis van je administratie. De cijfers en acties "
    "zijn berekend, niet door AI bedacht.";
inline constexpr std::string_view ownFiguresExplanation =
    "Deze samenvatting is automatisch gegenereerd uit jouw eigen administratie — facturen, bank "
    "en Mirabo. Geen AI die zelf iets verzint, puur jouw cijfers.";

// The explanation that goes with the briefing's narrative.
[[nodiscard]] std::string_view narrativeExplanation(const NativeDashboardBriefing& briefing) noexcept;

// "▲ 5% vs vorige maand", "▼ 12,5% vs vorige maand": up for zero or more, the
// absolute value whole when it has no fraction, else with one decimal and a comma.
[[nodiscard]] std::string revenueDeltaText(double percent);

}  // namespace BriefingTexts

}  // namespace brevanto
