#pragma once
// What synchronisation speaks about: the sync state of a local row, the kind of
// synchronised entity and the kind of change. The raw texts and the order of the
// cases are stored locally and exchanged with the server; do not reorder.
#include <array>

#include "Domain/RawValue.hpp"

namespace brevanto {

enum class SyncState {
    localOnly,      // created here, not yet accepted by the server
    pendingUpload,  // local changes wait in the outbox
    synced,         // equals the last version the server accepted or sent
    conflict,       // the server reported a conflict, or a pull met unsent edits
    failed,         // allowed by the vocabulary; the client never sets it
    tombstoned,     // deleted here; a delete waits in the outbox
};

template <>
struct RawValues<SyncState> {
    static constexpr std::array<RawCase<SyncState>, 6> cases{{
        {SyncState::localOnly, "localOnly"},
        {SyncState::pendingUpload, "pendingUpload"},
        {SyncState::synced, "synced"},
        {SyncState::conflict, "conflict"},
        {SyncState::failed, "failed"},
        {SyncState::tombstoned, "tombstoned"},
    }};
};

// Declaration order is the order of every list of entity types that is built
// (the engine's supported types, the pull's entityTypes query, covered_entity_types).
enum class SyncEntityType {
    draftInvoice,
    invoiceLine,
    creditNote,
    customer,
    contact,  // table contact_person
    invoicePayment,
    invoiceReminder,
    invoiceTemplate,
    orgSettings,
    orgVariable,
    emailTemplate,
    invoiceSchedule,
    appNotification,
    incomingInvoice,
    miraboRule,
    proposal,
    proposalRecipient,
    proposalShareLink,
    bankAccount,
    bankTransaction,
};

template <>
struct RawValues<SyncEntityType> {
    static constexpr std::array<RawCase<SyncEntityType>, 20> cases{{
        {SyncEntityType::draftInvoice, "draftInvoice"},
        {SyncEntityType::invoiceLine, "invoiceLine"},
        {SyncEntityType::creditNote, "creditNote"},
        {SyncEntityType::customer, "customer"},
        {SyncEntityType::contact, "contact"},
        {SyncEntityType::invoicePayment, "invoicePayment"},
        {SyncEntityType::invoiceReminder, "invoiceReminder"},
        {SyncEntityType::invoiceTemplate, "invoiceTemplate"},
        {SyncEntityType::orgSettings, "orgSettings"},
        {SyncEntityType::orgVariable, "orgVariable"},
        {SyncEntityType::emailTemplate, "emailTemplate"},
        {SyncEntityType::invoiceSchedule, "invoiceSchedule"},
        {SyncEntityType::appNotification, "appNotification"},
        {SyncEntityType::incomingInvoice, "incomingInvoice"},
        {SyncEntityType::miraboRule, "miraboRule"},
        {SyncEntityType::proposal, "proposal"},
        {SyncEntityType::proposalRecipient, "proposalRecipient"},
        {SyncEntityType::proposalShareLink, "proposalShareLink"},
        {SyncEntityType::bankAccount, "bankAccount"},
        {SyncEntityType::bankTransaction, "bankTransaction"},
    }};
};

enum class SyncOperation {
    create,
    update,
    delete_,  // raw "delete"; the bare word is a C++ keyword
};

template <>
struct RawValues<SyncOperation> {
    static constexpr std::array<RawCase<SyncOperation>, 3> cases{{
        {SyncOperation::create, "create"},
        {SyncOperation::update, "update"},
        {SyncOperation::delete_, "delete"},
    }};
};

// Every entity type in declaration order.
inline constexpr std::array<SyncEntityType, 20> kAllSyncEntityTypes = allCases<SyncEntityType>();
// Every sync state in declaration order.
inline constexpr std::array<SyncState, 6> kAllSyncStates = allCases<SyncState>();

}  // namespace brevanto
