#pragma once
// The number shown for a draft that has no final invoice number yet, made from
// its local draft number ("C2026-0042") and the organisation's number template.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevanto {

struct DraftInvoiceNumber {
    static constexpr std::string_view defaultTemplate = "{PREFIX}-{YEAR}-{SEQ}";
    static constexpr std::string_view defaultPrefix = "BRV";
    static constexpr std::int64_t defaultPadding = 4;
    // Widest zero padding honoured; a larger setting is treated as this.
    static constexpr std::int64_t maxPadding = 64;

    // None when there is no local draft number or it is not "C", four digits,
    // "-" and a sequence of digits. Otherwise the template (default
    // "{PREFIX}-{YEAR}-{SEQ}") with "{PREFIX}", then "{YEAR}", then "{SEQ}"
    // replaced (the sequence zero-padded to max(1, padding), default 4).
    static std::optional<std::string> format(std::optional<std::string_view> localDraftNumber,
                                             std::optional<std::string_view> numberTemplate = std::nullopt,
                                             std::optional<std::string_view> prefix = std::nullopt,
                                             std::optional<std::int64_t> sequencePadding = std::nullopt);
};

}  // namespace brevanto
