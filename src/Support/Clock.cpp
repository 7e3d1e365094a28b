/*
 * Holds the one process-wide system clock, constructed on first use.
 */
#include "Support/Clock.hpp"

namespace brevanto {

SystemClock& SystemClock::shared() {
    static SystemClock clock;
    return clock;
}

}  // namespace brevanto
