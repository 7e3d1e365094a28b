#pragma once
// The follow-up of a cloud-folder synchronisation of the inbox, as the inbox
// and the Dropbox settings run it through IntegrationAPI::followMiraboCloudSync.
#include <chrono>
#include <cstdint>

#include "APIClient/IntegrationModels.hpp"

namespace brevanto {

struct CloudSyncRun {
    static constexpr std::chrono::seconds statusInterval{2};
    static constexpr std::int64_t maximumStatusCalls = 30;

    CloudSyncStatus first;  // the reply of the start
    CloudSyncStatus last;   // the latest status; may still have pending items
    std::int64_t statusCalls = 0;

    CloudSyncOutcome outcome() const { return CloudSyncOutcome::between(first, last); }
};

}  // namespace brevanto
