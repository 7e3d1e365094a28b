/*
 * Derives everything about a made-up page from its number alone, so the same number gives the same
 * ids, cursor and field values in any process. Whoever checks the database can therefore rebuild
 * page k and compare, with no copy of what the writer applied. The cursor text is the only state
 * carried between runs: the writer turns the stored cursor back into a number, adds one and builds
 * that page.
 */
#pragma once
// The pulled pages of the crash writer, shared with the test that checks what
// survived: page k and its cursor text.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Sync/JSONValue.hpp"
#include "Sync/SyncWire.hpp"

namespace brevanto {

// Keep this even: the page is built from size / 2 pairs, so an odd size would come out one change
// short.
inline constexpr std::int64_t kCrashWriterPageSize = 40;  // changes per page, half customers
// The device the writer syncs as, with the stand-in's tokens for it.
inline constexpr const char* kCrashWriterDeviceId = "0b6c1f7e-2d4a-4c8e-9f31-5a7b9c2d4e60";

inline std::string crashWriterCursor(std::int64_t page) { return "page-" + std::to_string(page); }

// The page a cursor stands for; 0 for no cursor.
inline std::int64_t crashWriterPageOf(const std::optional<std::string>& cursor) {
    // rfind from position 0 matches only a prefix. Any other cursor text counts as no page, and
    // the writer then starts at page 1.
    if (!cursor || cursor->rfind("page-", 0) != 0) return 0;
    // "page-7" gives 7; with no digits after the prefix, stoll throws.
    return std::stoll(cursor->substr(5));
}

// The crash writer pastes this id into its trigger's SQL between quotes, so it must never contain
// a quote.
inline std::string crashWriterCustomerId(std::int64_t page, std::int64_t i) {
    return "pull-" + std::to_string(page) + "-" + std::to_string(i);
}
inline std::string crashWriterBankId(std::int64_t page, std::int64_t i) {
    return "pull-bank-" + std::to_string(page) + "-" + std::to_string(i);
}

// Customers and bank transactions alternate, beginning with customer 0, the row whose insert the
// writer's die-inside-group trigger waits for.
inline std::vector<PullChange> crashWriterPage(std::int64_t page) {
    std::vector<PullChange> changes;
    for (std::int64_t i = 0; i < kCrashWriterPageSize / 2; ++i) {
        const std::string customer = crashWriterCustomerId(page, i);
        // Page 2 with i = 3 gives 203. Page 1 ends at 119 and page 2 starts at 200, so numbers of
        // different pages stay apart up to 100 pairs per page.
        changes.push_back(PullChange{SyncEntityType::customer, customer, SyncOperation::update, page * 100 + i,
                                     "2026-03-01T09:00:00.000Z",
                                     JSONValue(JSONValue::Object{{"id", JSONValue(customer)},
                                                                 {"organizationId", JSONValue("org-1")},
                                                                 {"companyName", JSONValue("Server BV " + customer)},
                                                                 {"city", JSONValue("Zwolle")},
                                                                 {"createdAt", JSONValue("2026-01-01T00:00:00.000Z")},
                                                                 {"updatedAt", JSONValue("2026-02-01T00:00:00.000Z")}})});
        const std::string bank = crashWriterBankId(page, i);
        // Shares its number with the customer of the same i; the amounts run from -1250 down to
        // -1269.
        changes.push_back(PullChange{SyncEntityType::bankTransaction, bank, SyncOperation::update, page * 100 + i,
                                     "2026-03-01T09:00:00.000Z",
                                     JSONValue(JSONValue::Object{{"id", JSONValue(bank)},
                                                                 {"organizationId", JSONValue("org-1")},
                                                                 {"amountCents", JSONValue(std::int64_t(-1250 - i))},
                                                                 {"description", JSONValue("Betaling " + bank)},
                                                                 {"transactionDate", JSONValue("2026-03-02T10:00:00Z")},
                                                                 {"createdAt", JSONValue("2026-03-02T10:00:00.000Z")},
                                                                 {"updatedAt", JSONValue("2026-03-02T10:00:00.000Z")}})});
    }
    return changes;
}

}  // namespace brevanto
