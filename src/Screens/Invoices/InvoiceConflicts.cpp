#include "Screens/Invoices/InvoiceConflicts.hpp"

#include "Domain/RawValue.hpp"
#include "Domain/SyncVocabulary.hpp"
#include "Persistence/ConflictChoice.hpp"
#include "Persistence/DatabaseConnection.hpp"
#include "Persistence/KeptFieldValues.hpp"
#include "Screens/Common/KeptFieldText.hpp"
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

DatabaseObservation<std::vector<ui::ConflictBanner::FieldVersions>> observeInvoiceConflictVersions(
    const InvoiceRepository& invoices, const std::string& invoiceId) {
    return invoices.database().observe<std::vector<ui::ConflictBanner::FieldVersions>>([invoiceId](DatabaseConnection& db) {
        auto versions = conflictFieldVersions(keptFieldValuesIn(db, SyncEntityType::draftInvoice, invoiceId));
        const auto detail = InvoiceRepository::fetchInvoiceDetail(db, invoiceId);
        if (!detail) return versions;
        for (const InvoiceLineRecord& line : detail->lines) {
            for (auto version : conflictFieldVersions(keptFieldValuesIn(db, SyncEntityType::invoiceLine, line.id))) {
                version.field += QStringLiteral(" van regel ") + QChar(0x201C) +
                                 QString::fromStdString(line.description) + QChar(0x201D);
                versions.push_back(std::move(version));
            }
        }
        return versions;
    });
}

void settleInvoiceConflicts(InvoiceRepository& invoices, const std::string& invoiceId, bool keepLocal) {
    RefusedChangeRepository refused(invoices.database(), invoices.clock());
    const auto detail = invoices.database().read(
        [&](DatabaseConnection& db) { return InvoiceRepository::fetchInvoiceDetail(db, invoiceId); });
    if (!detail) return;
    if (inConflict(detail->invoice.syncState) || !refused.of(SyncEntityType::draftInvoice, invoiceId).empty())
        chooseConflictVersion(refused, SyncEntityType::draftInvoice, invoiceId, keepLocal);
    for (const InvoiceLineRecord& line : detail->lines) {
        if (!inConflict(line.syncState) && refused.of(SyncEntityType::invoiceLine, line.id).empty()) continue;
        chooseConflictVersion(refused, SyncEntityType::invoiceLine, line.id, keepLocal);
    }
}

}  // namespace brevanto
