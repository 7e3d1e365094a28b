/*
 * Ties the JSON keys of bank accounts and bank transactions to the struct members that hold their
 * values, and marks each key required or optional. Besides describing the typed records, the two
 * tables are the source from which payloadKeys() lists keys, value kinds and presence, so an edit
 * here changes that listing too.
 */
#include "Sync/BankPayloads.hpp"

namespace brevanto {

const CodingFields<BankAccountPayload>& BankAccountPayload::codingFields() {
    using R = BankAccountPayload;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The language guarantees that threads arriving together build it once.
    static const CodingFields<R> fields{
        field::required<&R::id>("id"),
        field::required<&R::organizationId>("organizationId"),
        field::optional<&R::iban>("iban"),
        field::optional<&R::name>("name"),
        field::optional<&R::type>("type"),
        field::optional<&R::source>("source"),
        field::optional<&R::bunqAccountId>("bunqAccountId"),
        field::required<&R::createdAt>("createdAt"),
        field::required<&R::updatedAt>("updatedAt"),
        field::required<&R::revision>("revision"),
        field::optional<&R::serverModifiedAt>("serverModifiedAt"),
        field::optional<&R::deletedAt>("deletedAt"),
    };
    return fields;
}

const CodingFields<BankTransactionPayload>& BankTransactionPayload::codingFields() {
    using R = BankTransactionPayload;
    // Presence follows the member's type: plain members are required, std::optional ones may be
    // absent. Keep the two in step, since a plain member cannot show that its key was missing:
    // amountCents starts at 0, and an absent amount would look like a real amount of zero.
    static const CodingFields<R> fields{
        field::required<&R::id>("id"),
        field::required<&R::organizationId>("organizationId"),
        field::optional<&R::source>("source"),
        field::optional<&R::bankAccountId>("bankAccountId"),
        field::optional<&R::bankImportId>("bankImportId"),
        field::optional<&R::externalRef>("externalRef"),
        field::optional<&R::bunqTransactionId>("bunqTransactionId"),
        field::optional<&R::bunqAccountId>("bunqAccountId"),
        field::optional<&R::accountName>("accountName"),
        field::optional<&R::accountIban>("accountIban"),
        field::optional<&R::direction>("direction"),
        field::required<&R::amountCents>("amountCents"),
        field::optional<&R::currency>("currency"),
        field::optional<&R::description>("description"),
        field::required<&R::transactionDate>("transactionDate"),
        field::optional<&R::counterpartyIban>("counterpartyIban"),
        field::optional<&R::counterpartyName>("counterpartyName"),
        field::optional<&R::category>("category"),
        field::optional<&R::matchedInvoiceId>("matchedInvoiceId"),
        field::optional<&R::matchedIncomingInvoiceId>("matchedIncomingInvoiceId"),
        field::optional<&R::matchConfidence>("matchConfidence"),
        field::optional<&R::matchedAt>("matchedAt"),
        field::optional<&R::suggestedIncomingInvoiceId>("suggestedIncomingInvoiceId"),
        field::optional<&R::vatRatePercent>("vatRatePercent"),
        field::required<&R::createdAt>("createdAt"),
        field::required<&R::updatedAt>("updatedAt"),
        field::required<&R::revision>("revision"),
        field::optional<&R::serverModifiedAt>("serverModifiedAt"),
        field::optional<&R::deletedAt>("deletedAt"),
    };
    return fields;
}

}  // namespace brevanto
