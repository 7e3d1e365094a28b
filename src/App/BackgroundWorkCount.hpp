#pragma once
// How busy the one pool of BackgroundWork is, for the whole process.
#include <cstddef>

namespace brevanto {

// Jobs of every group, queued or running, leaving out those that wait for
// another job to end: what a test that drives the client event by event lets
// land before its next event.
std::size_t busyBackgroundJobCount();

}  // namespace brevanto
