#pragma once
// Whether the app must lock itself after having been in the background.
#include <chrono>
#include <optional>

#include "Support/Clock.hpp"

namespace brevanto {

struct AppLockPolicy {
    static constexpr std::chrono::seconds lockAfter{300};

    // Disabled: never. Enabled and never in the background (as at launch):
    // always. Otherwise when at least `lockInterval` has passed since the app
    // went to the background.
    static bool shouldLock(bool enabled, std::optional<TimePoint> backgroundedAt, TimePoint now,
                           std::chrono::seconds lockInterval = lockAfter);
};

}  // namespace brevanto
