#include "Screens/Invoices/InvoiceConflicts.hpp"

#include "Domain/RawValue.hpp"
#include "Domain/SyncVocabulary.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/RefusedChangeRepository.hpp"
#include "UI/ConflictBanner.hpp"

namespace brevanto {

namespace {

bool inConflict(const std::string& syncState) { return syncState == raw(SyncState::conflict); }

// An editor's kept values say so in their own words; a refusal gives the server's reason.
QString conflictText(const std::optional<std::string>& reason) {
    if (reason == RefusedChangeRepository::kChangedElsewhereMessage) return ui::ConflictBanner::fieldChangedElsewhereText();
    return ui::ConflictBanner::refusedChangeText(reason);
}

}  // namespace

std::optional<QString> invoiceConflictText(const InvoiceDetail& detail) {
    if (inConflict(detail.invoice.syncState)) return conflictText(detail.invoice.lastSyncError);
    for (const InvoiceLineRecord& line : detail.lines) {
        if (inConflict(line.syncState)) return conflictText(line.lastSyncError);
    }
    return std::nullopt;
}

void settleInvoiceConflicts(InvoiceRepository& invoices, const std::string& invoiceId, bool keepLocal) {
    RefusedChangeRepository refused(invoices.database());
    const auto detail = invoices.database().read(
        [&](DatabaseConnection& db) { return InvoiceRepository::fetchInvoiceDetail(db, invoiceId); });
    if (!detail) return;
    if (inConflict(detail->invoice.syncState) || !refused.of(SyncEntityType::draftInvoice, invoiceId).empty()) {
        if (keepLocal) {
            invoices.keepLocalChanges(invoiceId);
            // A kept VAT treatment changes the sums.
            invoices.database().write([&](DatabaseConnection& db) { InvoiceRepository::recalculateTotals(invoiceId, db); });
        } else {
            invoices.discardLocalChanges(invoiceId);
        }
    }
    for (const InvoiceLineRecord& line : detail->lines) {
        if (!inConflict(line.syncState) && refused.of(SyncEntityType::invoiceLine, line.id).empty()) continue;
        if (keepLocal) (void)refused.applyAgain(SyncEntityType::invoiceLine, line.id);
        else refused.drop(SyncEntityType::invoiceLine, line.id);
    }
}

}  // namespace brevanto
