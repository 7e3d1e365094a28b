#pragma once

// The organisation's audit log entries ("api/native/v1/audit-log"), the reply to
// marking notifications read, and the reply to an avatar upload.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Sync/JSONCoding.hpp"

namespace brevanto {

// One action in the audit log; identified by id.
struct NativeAuditEntry {
    std::string id{};
    std::string timestamp{};
    std::string userId{};
    std::optional<std::string> userName{};
    std::optional<std::string> userEmail{};
    std::string action{};
    std::string entityType{};
    std::string entityId{};
    std::optional<std::string> detailsJson{};  // a JSON document as text, kept unparsed
    std::optional<std::string> ipAddress{};

    [[nodiscard]] const std::string& identity() const noexcept { return id; }

    static const CodingFields<NativeAuditEntry>& codingFields();
    friend bool operator==(const NativeAuditEntry&, const NativeAuditEntry&) = default;
};

// The number of notifications the server marked read.
struct MarkReadResponse {
    std::int64_t updated = 0;

    static const CodingFields<MarkReadResponse>& codingFields();
    friend bool operator==(const MarkReadResponse&, const MarkReadResponse&) = default;
};

// The reply of an avatar upload; no other spelling of the keys is recognised.
struct AvatarUploadResponse {
    std::string avatarUrl{};
    std::int64_t serverRevision = 0;

    static const CodingFields<AvatarUploadResponse>& codingFields();
    friend bool operator==(const AvatarUploadResponse&, const AvatarUploadResponse&) = default;
};

namespace AuditTexts {

// The icon group the audit log picks for an entry's entity type.
enum class EntityIcon { invoice, customer, incomingInvoice, bankTransaction, schedule, account, general };

[[nodiscard]] EntityIcon entityIcon(std::string_view entityType) noexcept;

// The label of an action code the log has none for: the code with every "." and "_"
// replaced by a space.
[[nodiscard]] std::string fallbackActionLabel(std::string_view action);

inline constexpr std::string_view loadMore = "Meer laden";

}  // namespace AuditTexts

}  // namespace brevanto
