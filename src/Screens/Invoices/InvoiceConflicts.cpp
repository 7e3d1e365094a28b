/*
 * Gives the invoice screens a live view of the changes kept for one invoice, and carries out the
 * user's choice between the two versions. Settling reads the invoice with its lines once, then
 * hands the draft and each line that needs it to chooseConflictVersion with the same keepLocal, so
 * one choice covers them all.
 */
#include "Screens/Invoices/InvoiceConflicts.hpp"

#include "Domain/RawValue.hpp"
#include "Domain/SyncVocabulary.hpp"
#include "Persistence/ConflictChoice.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/RefusedChangeRepository.hpp"

namespace brevanto {

namespace {

bool inConflict(const std::string& syncState) { return syncState == raw(SyncState::conflict); }

}  // namespace

DatabaseObservation<KeptChangeView> observeInvoiceKeptChange(const InvoiceRepository& invoices,
                                                             const std::string& invoiceId) {
    return invoices.database().observe<KeptChangeView>(
        [invoiceId](DatabaseConnection& db) { return invoiceKeptChangeViewIn(db, invoiceId); });
}

void settleInvoiceConflicts(InvoiceRepository& invoices, const std::string& invoiceId, bool keepLocal) {
    RefusedChangeRepository refused(invoices.database(), invoices.clock());
    const auto detail = invoices.database().read(
        [&](DatabaseConnection& db) { return InvoiceRepository::fetchInvoiceDetail(db, invoiceId); });
    if (!detail) return;
    // A kept refused change counts as well as the conflict state: a record in another sync state
    // is still settled while one exists for it.
    if (inConflict(detail->invoice.syncState) || !refused.of(SyncEntityType::draftInvoice, invoiceId).empty())
        chooseConflictVersion(refused, SyncEntityType::draftInvoice, invoiceId, keepLocal);
    for (const InvoiceLineRecord& line : detail->lines) {
        if (!inConflict(line.syncState) && refused.of(SyncEntityType::invoiceLine, line.id).empty()) continue;
        chooseConflictVersion(refused, SyncEntityType::invoiceLine, line.id, keepLocal);
    }
}

}  // namespace brevanto
