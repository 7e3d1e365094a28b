#pragma once
// Keeps only the newest of a kind of result: a request takes a ticket when it
// starts, and its result is applied only while that ticket is still the
// newest one. Main-thread state of a model; a worker never touches it.
#include <cstdint>

namespace brevanto {

class LatestOnly {
public:
    using Ticket = std::uint64_t;

    // A ticket for a request that starts now; every earlier one goes stale.
    Ticket next() noexcept { return ++newest_; }
    bool isNewest(Ticket ticket) const noexcept { return ticket == newest_; }
    // Makes every ticket handed out so far stale (a reset, a cancel).
    void dropAll() noexcept { ++newest_; }
    // The newest ticket handed out, 0 before the first.
    Ticket newest() const noexcept { return newest_; }

private:
    Ticket newest_ = 0;
};

}  // namespace brevanto
