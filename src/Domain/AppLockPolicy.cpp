/*
 * Decides whether the app should lock after time in the background; reaching the interval exactly
 * is enough.
 */
#include "Domain/AppLockPolicy.hpp"

namespace brevanto {

bool AppLockPolicy::shouldLock(bool enabled, std::optional<TimePoint> backgroundedAt, TimePoint now,
                               std::chrono::seconds lockInterval) {
    if (!enabled) return false;
    if (!backgroundedAt) return true;
    // Compare without forming a difference that could overflow.
    using Tick = TimePoint::duration;
    const auto interval = std::chrono::duration_cast<Tick>(lockInterval).count();
    const auto from = backgroundedAt->time_since_epoch().count();
    const auto to = now.time_since_epoch().count();
    long long elapsed = 0;
    // On overflow only the direction matters: a far later now locks, a far earlier one does not.
    if (__builtin_sub_overflow(to, from, &elapsed)) return to > from;
    return elapsed >= interval;
}

}  // namespace brevanto
