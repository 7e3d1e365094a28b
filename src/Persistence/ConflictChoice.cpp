#include "Persistence/ConflictChoice.hpp"

#include "Persistence/InvoiceRepository.hpp"

namespace brevanto {

void chooseConflictVersion(const RefusedChangeRepository& refused, SyncEntityType entityType,
                           const std::string& entityId, bool keepLocal) {
    if (entityType == SyncEntityType::draftInvoice) {
        // An invoice's own road: also a conflict the server marked without a kept change.
        InvoiceRepository invoices(refused.database(), refused.clock());
        if (keepLocal) invoices.keepLocalChanges(entityId);
        else invoices.discardLocalChanges(entityId);
        return;
    }
    RefusedChangeRepository repository = refused;
    if (keepLocal) (void)repository.applyAgain(entityType, entityId);
    else repository.drop(entityType, entityId);
}

}  // namespace brevanto
