#pragma once
// The local queue of server actions that the outbox does not carry and that
// are replayed against a feature endpoint later (table pending_action). The
// one kind is marking an invoice as paid. Local only: nothing here touches the
// outbox or the sync bookkeeping.
//
// Every call blocks on the database; run it off the main thread.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Domain/RawValue.hpp"
#include "Persistence/AppDatabase.hpp"
#include "Support/Clock.hpp"

namespace brevanto {

template <typename R>
class CodingFields;

class Row;

struct PendingAction {
    enum class Kind { markPaid };

    std::string id;
    Kind kind = Kind::markPaid;
    std::string invoiceId;
    std::string payload = "{}";  // a JSON object of text values
    std::int64_t attempts = 0;
    std::optional<std::string> lastError;
    std::string createdAt;

    static constexpr std::string_view databaseTableName = "pending_action";

    // Decodes a row by column name. Throws RecordDecodingError for a missing or
    // NULL required column and for a kind other than "markPaid".
    static PendingAction fromRow(const Row& row);

    // The payload's members when it is a JSON object whose values are all
    // text; the empty map otherwise. Never fails.
    std::map<std::string, std::string> payloadValues() const;

    // The JSON form, with the field names as keys (QueueRecordCoding.cpp).
    static const CodingFields<PendingAction>& codingFields();

    bool operator==(const PendingAction&) const = default;
};

template <>
struct RawValues<PendingAction::Kind> {
    static constexpr std::array<RawCase<PendingAction::Kind>, 1> cases{{{PendingAction::Kind::markPaid, "markPaid"}}};
};

class ActionQueueRepository {
public:
    explicit ActionQueueRepository(AppDatabase database, const Clock& clock = SystemClock::shared());

    // Every action, oldest first. One row that does not decode fails the read.
    std::vector<PendingAction> allActions() const;
    bool hasPendingMarkPaid(const std::string& invoiceId) const;
    // The invoices that have a queued markPaid action.
    DatabaseObservation<std::set<std::string>> observeMarkPaidInvoiceIds() const;
    // The number of local changes that wait in the outbox (read only: the
    // outbox itself is the repositories' and the sync store's to write).
    DatabaseObservation<std::int64_t> observePendingChangeCount() const;
    // The changes that wait to reach the server: the outbox's entries and the
    // receipts queued for upload (waiting, failed or being sent). What the
    // sync chip and the sign-out question count.
    DatabaseObservation<std::int64_t> observeWaitingChangeCount() const;
    // The same count read once (the sync details), and the names of the
    // receipts among them, oldest first.
    std::int64_t waitingChangeCount() const;
    std::vector<std::string> waitingUploadNames() const;

    // Queues a markPaid action with the payload {"paidAt": paidAt} ({} without
    // one); nothing (and nothing written) when the invoice already has one.
    std::optional<PendingAction> enqueueMarkPaid(const std::string& invoiceId,
                                                 const std::optional<std::string>& paidAt) const;
    void remove(const std::string& id) const;
    // attempts + 1 and the message as last_error.
    void recordFailure(const std::string& id, const std::string& message) const;

private:
    AppDatabase database_;
    const Clock* clock_;
};

}  // namespace brevanto
