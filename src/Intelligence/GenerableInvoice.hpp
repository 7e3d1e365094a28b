#pragma once
// The answer records of the three questions the structurer asks the on-device
// model, with their generation schemas. Amounts are decimal euros as printed
// on the document (78.00), never cents.
//
// Each type offers generationSchema(), fromGeneratedContent() (throws
// GenerationError::decodingFailure when the answer does not fit the schema;
// a missing optional property is absent) and generatedContent() (properties in
// schema order, absent ones left out).
#include <optional>
#include <string>
#include <vector>

#include "Intelligence/GeneratedContent.hpp"
#include "Intelligence/GenerationSchema.hpp"

namespace brevanto {

// One line of the document's item table.
struct GenerableLineItem {
    std::string description;
    std::optional<double> quantity;
    std::optional<double> unitPrice;
    double amount = 0;

    static const GenerationSchema& generationSchema();
    static GenerableLineItem fromGeneratedContent(const GeneratedContent& content);
    [[nodiscard]] GeneratedContent generatedContent() const;
    bool operator==(const GenerableLineItem&) const = default;
};

// One row of the VAT breakdown; the rate is 0 to 100.
struct GenerableVatItem {
    double rate = 0;
    double amount = 0;

    static const GenerationSchema& generationSchema();
    static GenerableVatItem fromGeneratedContent(const GeneratedContent& content);
    [[nodiscard]] GeneratedContent generatedContent() const;
    bool operator==(const GenerableVatItem&) const = default;
};

// The answer to the base-fields question.
struct GenerableInvoiceBase {
    bool isInvoice = false;
    std::optional<std::string> senderCompany;
    std::optional<std::string> senderAddress;
    std::optional<std::string> senderCountry;
    std::optional<std::string> senderVatNumber;
    std::optional<std::string> senderKvkNumber;
    std::optional<double> totalAmount;
    std::string currency;
    std::optional<std::string> invoiceDate;
    std::optional<std::string> invoiceNumber;

    static const GenerationSchema& generationSchema();
    static GenerableInvoiceBase fromGeneratedContent(const GeneratedContent& content);
    [[nodiscard]] GeneratedContent generatedContent() const;
    bool operator==(const GenerableInvoiceBase&) const = default;
};

// The answer to the lines question: at most 50 lines and 5 VAT rows.
struct GenerableInvoiceLines {
    std::vector<GenerableLineItem> lines;
    std::vector<GenerableVatItem> vatBreakdown;

    static const GenerationSchema& generationSchema();
    static GenerableInvoiceLines fromGeneratedContent(const GeneratedContent& content);
    [[nodiscard]] GeneratedContent generatedContent() const;
    bool operator==(const GenerableInvoiceLines&) const = default;
};

// The answer to the total-only question.
struct GenerableInvoiceTotal {
    std::optional<double> totalAmount;

    static const GenerationSchema& generationSchema();
    static GenerableInvoiceTotal fromGeneratedContent(const GeneratedContent& content);
    [[nodiscard]] GeneratedContent generatedContent() const;
    bool operator==(const GenerableInvoiceTotal&) const = default;
};

}  // namespace brevanto
