/*
 * Answers, for an entity type known only at run time, which JSON keys its payload has. Declared
 * keys are read from the codingFields() table of the matching record, while the extra keys kept
 * without a declared field are written out by hand here. Both public functions go through
 * cached(), which builds the lists for all types on first use and then hands out references that
 * stay valid until the program ends.
 */
#include "Sync/EntityPayloads.hpp"

#include <array>
#include <cstddef>

#include "Sync/BankPayloads.hpp"
#include "Sync/CustomerPayloads.hpp"
#include "Sync/InboxPayloads.hpp"
#include "Sync/InvoicePayloads.hpp"
#include "Sync/OrgSettingsPayload.hpp"
#include "Sync/ProposalPayloads.hpp"
#include "Sync/SchedulePayloads.hpp"
#include "Sync/TemplatePayloads.hpp"

namespace brevanto {

namespace {

// Copies only key, value kind and presence, so records of different C++ types end up in one common
// list type.
template <CodingRecord R>
std::vector<PayloadKey> keysOf() {
    std::vector<PayloadKey> keys;
    for (const auto& field : R::codingFields()) {
        keys.push_back({field.key, field.valueKind, field.presence});
    }
    return keys;
}

// Bridges the run-time enum to the compile-time record type. A new entity type needs a case here,
// otherwise it falls through to the empty list at the end.
std::vector<PayloadKey> keysFor(SyncEntityType type) {
    switch (type) {
        case SyncEntityType::draftInvoice: return keysOf<DraftInvoicePayload>();
        case SyncEntityType::invoiceLine: return keysOf<InvoiceLinePayload>();
        case SyncEntityType::creditNote: return keysOf<CreditNotePayload>();
        case SyncEntityType::customer: return keysOf<CustomerPayload>();
        case SyncEntityType::contact: return keysOf<ContactPersonPayload>();
        case SyncEntityType::invoicePayment: return keysOf<InvoicePaymentPayload>();
        case SyncEntityType::invoiceReminder: return keysOf<InvoiceReminderPayload>();
        case SyncEntityType::invoiceTemplate: return keysOf<InvoiceTemplatePayload>();
        case SyncEntityType::orgSettings: return keysOf<OrgSettingsPayload>();
        case SyncEntityType::orgVariable: return keysOf<OrgVariablePayload>();
        case SyncEntityType::emailTemplate: return keysOf<EmailTemplatePayload>();
        case SyncEntityType::invoiceSchedule: return keysOf<InvoiceSchedulePayload>();
        case SyncEntityType::appNotification: return keysOf<AppNotificationPayload>();
        case SyncEntityType::incomingInvoice: return keysOf<IncomingInvoicePayload>();
        case SyncEntityType::miraboRule: return keysOf<MiraboRulePayload>();
        case SyncEntityType::proposal: return keysOf<ProposalPayload>();
        case SyncEntityType::proposalRecipient: return keysOf<ProposalRecipientPayload>();
        case SyncEntityType::proposalShareLink: return keysOf<ProposalShareLinkPayload>();
        case SyncEntityType::bankAccount: return keysOf<BankAccountPayload>();
        case SyncEntityType::bankTransaction: return keysOf<BankTransactionPayload>();
    }
    return {};
}

// A key belongs here only while its record does not declare it; once declared, it would be listed
// by both public functions.
std::vector<PayloadKey> undeclaredFor(SyncEntityType type) {
    constexpr auto optional = FieldPresence::optional;
    switch (type) {
        case SyncEntityType::customer: return {{"language", CodingValueKind::string, optional}};
        case SyncEntityType::orgSettings:
            return {{"emailProvider", CodingValueKind::string, optional},
                    {"emailProviderFallback", CodingValueKind::string, optional},
                    {"replyToEmail", CodingValueKind::string, optional},
                    {"miraboScanEnabled", CodingValueKind::boolean, optional},
                    {"googleFontsEnabled", CodingValueKind::boolean, optional}};
        case SyncEntityType::incomingInvoice:
            return {{"extractionSource", CodingValueKind::string, optional},
                    {"extractionConfidence", CodingValueKind::number, optional}};
        default: return {};
    }
}

// Each distinct type of `make` gets its own instantiation and so its own static table.
template <typename Make>
const std::vector<PayloadKey>& cached(SyncEntityType type, Make make) {
    // Built once, on first use, for all types together.
    using Table = std::array<std::vector<PayloadKey>, kAllSyncEntityTypes.size()>;
    static const Table table = [&] {
        Table built;
        for (std::size_t i = 0; i < kAllSyncEntityTypes.size(); ++i) {
            built[i] = make(kAllSyncEntityTypes[i]);
        }
        return built;
    }();
    // Slots are filled in the order of kAllSyncEntityTypes but read by enum value, so that array
    // must list the types in enum order, starting at value 0.
    return table[static_cast<std::size_t>(type)];
}

}  // namespace

const std::vector<PayloadKey>& payloadKeys(SyncEntityType type) {
    // The lambda matters: passed directly, keysFor and undeclaredFor would have the same function
    // pointer type and share one table, filled by whichever was called first.
    return cached(type, [](SyncEntityType t) { return keysFor(t); });
}

const std::vector<PayloadKey>& undeclaredTableKeys(SyncEntityType type) {
    return cached(type, [](SyncEntityType t) { return undeclaredFor(t); });
}

}  // namespace brevanto
