#pragma once
// Records of the VAT return calls: the position of one quarter as the server
// computes it, with its sections, other costs and transactions that lack an
// invoice. Amounts are cents, rates whole per cent. The calls themselves are
// VatAPI's (VatAPI.hpp).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Sync/JSONCoding.hpp"

namespace brevanto {

struct BtwRubriek {
    std::string label;
    std::int64_t omzetCents = 0;
    std::int64_t btwCents = 0;
    std::int64_t invoiceCount = 0;
    static const CodingFields<BtwRubriek>& codingFields();
    bool operator==(const BtwRubriek&) const = default;
};

struct Btw5bRubriek {
    std::string label;
    std::int64_t btwCents = 0;
    static const CodingFields<Btw5bRubriek>& codingFields();
    bool operator==(const Btw5bRubriek&) const = default;
};

// A bank transaction counted as a business cost with an estimated VAT;
// identified by transactionId.
struct BtwOverigeKosten {
    std::string transactionId;
    std::optional<std::string> counterpartyName;
    std::int64_t amountCents = 0;
    std::int64_t vatRatePercent = 0;
    std::int64_t btwCents = 0;
    std::string transactionDate;
    static const CodingFields<BtwOverigeKosten>& codingFields();
    bool operator==(const BtwOverigeKosten&) const = default;
};

struct BtwMissingInvoice {
    std::string counterpartyName;
    std::int64_t amountCents = 0;
    std::string transactionDate;
    static const CodingFields<BtwMissingInvoice>& codingFields();
    bool operator==(const BtwMissingInvoice&) const = default;
};

struct BtwQuarterSummary {
    std::int64_t year = 0;
    std::int64_t quarter = 0;
    BtwRubriek rubriek1a;
    BtwRubriek rubriek1b;
    BtwRubriek rubriek1e;
    Btw5bRubriek rubriek5b;
    std::int64_t totalOmzet = 0;
    std::int64_t totalBtwAf = 0;
    std::int64_t totalVoorbelasting = 0;
    std::int64_t perSaldo = 0;  // to pay when zero or more, refunded when negative
    std::vector<std::string> warnings;
    std::vector<BtwOverigeKosten> overigeKosten;
    std::vector<BtwMissingInvoice> missingInvoices;
    static const CodingFields<BtwQuarterSummary>& codingFields();
    bool operator==(const BtwQuarterSummary&) const = default;
};

// The bodies of the export and of the rate change.
struct ExportBtwReturnBody {
    std::int64_t year = 0;
    std::int64_t quarter = 0;
    static const CodingFields<ExportBtwReturnBody>& codingFields();
};
struct SetOverigeKostenVatRateBody {
    std::int64_t vatRatePercent = 0;
    static const CodingFields<SetOverigeKostenVatRateBody>& codingFields();
};

namespace VatTexts {
inline constexpr std::string_view invalidPeriod = "Ongeldige periode.";
// The overview's name before the first export.
inline constexpr std::string_view initialExportName = "btw-aangifte.csv";
// "btw-aangifte-Q3-2025.csv"
std::string defaultExportName(std::int64_t year, std::int64_t quarter);
}  // namespace VatTexts

}  // namespace brevanto
