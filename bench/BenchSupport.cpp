#include "BenchSupport.hpp"

#include <sys/resource.h>

namespace brevanto::bench {

std::int64_t peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace brevanto::bench
