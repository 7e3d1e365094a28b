#pragma once
// The records that cross the boundary of the document reader: the recognised
// text, the invoice fields read from a document and the submission handed back
// for the server.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Domain/RawValue.hpp"
#include "Sync/JSONCoding.hpp"

namespace brevanto {

// The outcome of text recognition. Separate recognised lines are joined with "\n".
struct OCRResult {
    std::string text;
    double confidence = 0;  // 0 to 1
};

// Where the total of an extraction came from. Not coded in JSON.
enum class TotalAmountSource { extracted, derivedFromLines };

// The invoice fields read from one document. Amounts inside lines and VAT
// items are currency units as the model gave them; only the total is cents.
struct ExtractedInvoiceData {
    struct LineItem {
        std::string description;
        std::optional<double> quantity;
        std::optional<double> unitPrice;  // per unit, currency units
        double amount = 0;                // line amount, currency units

        bool operator==(const LineItem&) const = default;
        static const CodingFields<LineItem>& codingFields();
    };

    struct VatItem {
        double rate = 0;    // percentage: 21 means 21 per cent
        double amount = 0;  // currency units

        bool operator==(const VatItem&) const = default;
        static const CodingFields<VatItem>& codingFields();
    };

    bool isInvoice = false;
    std::optional<std::string> senderCompany;
    std::optional<std::string> senderAddress;
    std::optional<std::string> senderCountry;    // two-letter code
    std::optional<std::string> senderVatNumber;
    std::optional<std::string> senderKvkNumber;
    std::optional<std::int64_t> totalAmountCents;  // including VAT
    std::string currency;                          // ISO 4217, such as "EUR"
    std::optional<std::string> invoiceDate;        // "DD-MM-YYYY" as text, not parsed
    std::optional<std::string> invoiceNumber;
    std::vector<LineItem> lines;
    std::vector<VatItem> vatBreakdown;
    TotalAmountSource _totalSource = TotalAmountSource::extracted;

    // Field by field, _totalSource included; NaN amounts are never equal.
    bool operator==(const ExtractedInvoiceData&) const = default;
    // The first twelve fields under their own names; _totalSource is not coded
    // and every decoded value has it `extracted`.
    static const CodingFields<ExtractedInvoiceData>& codingFields();
};

// Who read the document; the raw value is what is stored and sent.
enum class ExtractionSource { deviceFoundationModels, serverClaude };

template <>
struct RawValues<ExtractionSource> {
    static constexpr std::array<RawCase<ExtractionSource>, 2> cases{{
        {ExtractionSource::deviceFoundationModels, "device-fm"},
        {ExtractionSource::serverClaude, "server-claude"},
    }};
};

// What a successful on-device reading hands back for the server.
struct ExtractionSubmission {
    ExtractionSource source = ExtractionSource::deviceFoundationModels;
    double confidence = 0;
    std::optional<std::string> modelVersion;
    ExtractedInvoiceData result;

    static const CodingFields<ExtractionSubmission>& codingFields();
};

}  // namespace brevanto
