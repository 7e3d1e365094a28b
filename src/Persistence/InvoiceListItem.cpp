/*
 * Turns the rows of the invoice list queries into InvoiceListItem values and answers what a list
 * shows for them: a segment's label and an overdue status. Each decoding road goes through one
 * private binding that adds column names but no data, so an item can be cut out of it without
 * loss. fetch and fetchEach decode while the rows are stepped and resolve the columns once per
 * query; fromRow and fromRows take rows already read. The lateness rule is left to the Domain
 * functions.
 */
#include "Persistence/InvoiceListItem.hpp"

#include <array>
#include <optional>
#include <tuple>

#include "Domain/InvoiceStatus.hpp"
#include "Persistence/RecordBinding.hpp"

namespace brevanto {

namespace {

// How a list row binds to the item (the query's columns by name).
struct InvoiceListItemBinding : InvoiceListItem {
    static constexpr std::string_view databaseTableName = "invoice_list";
    static constexpr auto recordFields() {
        return std::tuple{
            recordField("id", &InvoiceListItem::id),
            recordField("invoiceNumber", &InvoiceListItem::invoiceNumber),
            recordField("localDraftNumber", &InvoiceListItem::localDraftNumber),
            recordField("status", &InvoiceListItem::status),
            recordField("issueDate", &InvoiceListItem::issueDate),
            recordField("dueDate", &InvoiceListItem::dueDate),
            recordField("totalCents", &InvoiceListItem::totalCents),
            recordField("syncState", &InvoiceListItem::syncState),
            recordField("customerName", &InvoiceListItem::customerName),
        };
    }
};

}  // namespace

std::string_view title(InvoiceSegment segment) {
    switch (segment) {
        case InvoiceSegment::alle: return "Alle";
        case InvoiceSegment::concept_: return "Concept";
        case InvoiceSegment::verzonden: return "Verzonden";
        case InvoiceSegment::betaald: return "Betaald";
        case InvoiceSegment::achterstallig: return "Achterstallig";
    }
    // Reached only by a value outside the enumerators; a new segment without a case would get an
    // empty label here.
    return {};
}

bool InvoiceListItem::isOverdue(std::string_view today) const {
    return brevanto::isOverdue(status, totalCents, dueDate, today);
}

std::string InvoiceListItem::effectiveStatus(std::string_view today) const {
    return shownInvoiceStatus(status, totalCents, dueDate, today);
}

InvoiceListItem InvoiceListItem::fromRow(const Row& row) {
    return static_cast<InvoiceListItem>(decodeRecord<InvoiceListItemBinding>(row));
}

std::vector<InvoiceListItem> InvoiceListItem::fetch(DatabaseConnection& db, std::string_view sql,
                                                    const StatementArguments& arguments) {
    // Decoded straight into the list (no list of bound rows in between).
    std::vector<InvoiceListItem> items;
    // Filled at the first row and reused for the rest, so names are matched once per query; a
    // query without rows never looks for its columns.
    std::optional<std::array<std::size_t, detail::fieldCount<InvoiceListItemBinding>>> at;
    db.forEachRow(sql, arguments, [&](const RowView& row) {
        if (!at) at = detail::fieldColumns<InvoiceListItemBinding>(row.columnNames());
        // The cast picks the base part as an rvalue, so the strings are moved into the list, not
        // copied.
        items.push_back(static_cast<InvoiceListItem&&>(detail::decodeInPlace<InvoiceListItemBinding>(row, *at)));
    });
    return items;
}

void InvoiceListItem::fetchEach(DatabaseConnection& db, std::string_view sql, const StatementArguments& arguments,
                                const std::function<void(InvoiceListItem&&, const RowView&)>& visit) {
    std::optional<std::array<std::size_t, detail::fieldCount<InvoiceListItemBinding>>> at;
    db.forEachRow(sql, arguments, [&](const RowView& row) {
        if (!at) at = detail::fieldColumns<InvoiceListItemBinding>(row.columnNames());
        visit(static_cast<InvoiceListItem&&>(detail::decodeInPlace<InvoiceListItemBinding>(row, *at)), row);
    });
}

std::vector<InvoiceListItem> InvoiceListItem::fromRows(const std::vector<Row>& rows) {
    std::vector<InvoiceListItem> items;
    items.reserve(rows.size());
    // Moving a bound row into a list of plain items takes its base part; nothing is lost, as the
    // binding has only static members.
    for (auto& bound : decodeRecords<InvoiceListItemBinding>(rows)) items.push_back(std::move(bound));
    return items;
}

}  // namespace brevanto
