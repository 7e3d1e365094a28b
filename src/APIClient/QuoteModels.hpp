#pragma once
// Records of the quote calls ("proposals" on the wire): a quote's history,
// its viewing statistics, the outcome of a reminder and the templates a new
// quote can start from. The calls themselves are QuoteAPI's (QuoteAPI.hpp).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Sync/JSONCoding.hpp"

namespace brevanto {

// One event of a quote's history; identified by id.
struct ProposalTimelineItem {
    std::string id;
    std::string ts;
    std::string category;  // "lifecycle", "email", "interaction", "edit", ...
    std::string kind;
    std::string description;
    std::optional<std::string> actorName;

    static const CodingFields<ProposalTimelineItem>& codingFields();
    bool operator==(const ProposalTimelineItem&) const = default;
};

struct ProposalStats {
    std::int64_t totalOpens = 0;
    std::int64_t uniqueSessions = 0;
    std::int64_t uniqueRecipients = 0;
    std::optional<std::string> lastViewedAt;
    std::int64_t blocksDwellTotalMs = 0;
    double bounceRate = 0;
    std::int64_t sharedCount = 0;

    static const CodingFields<ProposalStats>& codingFields();
    bool operator==(const ProposalStats&) const = default;
};

struct ProposalRemindResponse {
    std::int64_t sent = 0;
    std::int64_t total = 0;
    std::int64_t failed = 0;

    static const CodingFields<ProposalRemindResponse>& codingFields();
    bool operator==(const ProposalRemindResponse&) const = default;
};

// A quote template; identified by id, equal and hashed over all three fields.
struct ProposalTemplateSummary {
    std::string id;
    std::string name;
    std::optional<std::string> description;

    static const CodingFields<ProposalTemplateSummary>& codingFields();
    bool operator==(const ProposalTemplateSummary&) const = default;
};

// The small replies the quote calls unwrap.
struct SendProposalResponse {
    std::string status;
    static const CodingFields<SendProposalResponse>& codingFields();
};
struct FetchProposalTemplatesResp {
    std::vector<ProposalTemplateSummary> templates;
    static const CodingFields<FetchProposalTemplatesResp>& codingFields();
};
struct CreateProposalResp {
    std::string id;
    static const CodingFields<CreateProposalResp>& codingFields();
};
struct DuplicateProposalResp {
    std::string id;
    static const CodingFields<DuplicateProposalResp>& codingFields();
};

}  // namespace brevanto

template <>
struct std::hash<brevanto::ProposalTemplateSummary> {
    std::size_t operator()(const brevanto::ProposalTemplateSummary& summary) const noexcept;
};
