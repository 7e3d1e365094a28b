#pragma once
// The row of every invoice list (the invoice list screen, a customer's
// invoices, the dashboard's recent invoices) and the five list segments.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "Domain/RawValue.hpp"
#include "Persistence/DatabaseValue.hpp"

namespace brevanto {

class Row;
class DatabaseConnection;
class RowView;
template <typename R>
class CodingFields;

enum class InvoiceSegment {
    alle,
    concept_,  // raw "concept"; the bare word is a C++ keyword
    verzonden,
    betaald,
    achterstallig,
};

template <>
struct RawValues<InvoiceSegment> {
    static constexpr std::array<RawCase<InvoiceSegment>, 5> cases{{
        {InvoiceSegment::alle, "alle"},
        {InvoiceSegment::concept_, "concept"},
        {InvoiceSegment::verzonden, "verzonden"},
        {InvoiceSegment::betaald, "betaald"},
        {InvoiceSegment::achterstallig, "achterstallig"},
    }};
};

// The segment's label: "Alle", "Concept", "Verzonden", "Betaald", "Achterstallig".
std::string_view title(InvoiceSegment segment);

struct InvoiceListItem {
    std::string id{};
    std::optional<std::string> invoiceNumber{};
    std::optional<std::string> localDraftNumber{};
    std::string status{};  // an InvoiceStatus raw value, or any text the server sent
    std::string issueDate{};
    std::optional<std::string> dueDate{};
    std::int64_t totalCents = 0;
    std::string syncState{};
    std::optional<std::string> customerName{};

    // Sent and not fully paid (sent, delivered, viewed, partiallyPaid), with
    // something to pay (a positive total: a credit note is never late) and a
    // due date whose text sorts before `today` ("yyyy-MM-dd").
    bool isOverdue(std::string_view today) const;
    // "overdue" for an overdue item, the stored status unchanged otherwise.
    std::string effectiveStatus(std::string_view today) const;

    // From a list query row, by column name; a missing or NULL required column
    // throws RecordDecodingError.
    static InvoiceListItem fromRow(const Row& row);
    // fromRow of every row of one list query, in order.
    static std::vector<InvoiceListItem> fromRows(const std::vector<Row>& rows);
    // The rows of a list query, decoded as they are stepped.
    static std::vector<InvoiceListItem> fetch(DatabaseConnection& db, std::string_view sql,
                                              const StatementArguments& arguments);
    // As fetch, handing each decoded item to `visit` with its row (for any
    // further columns the query selects).
    static void fetchEach(DatabaseConnection& db, std::string_view sql, const StatementArguments& arguments,
                          const std::function<void(InvoiceListItem&&, const RowView&)>& visit);
    // JSON form with the field names as keys; absent optionals are left out.
    static const CodingFields<InvoiceListItem>& codingFields();

    bool operator==(const InvoiceListItem&) const = default;
};

}  // namespace brevanto
