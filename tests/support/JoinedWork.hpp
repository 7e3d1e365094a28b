#pragma once
// A group that stands in for the session's: when it goes it cancels and joins
// its jobs and whatever gone screens left running, as the environment does at
// sign-out, so that nothing still runs once the fixture's database and server
// are gone.
#include "App/BackgroundWork.hpp"

namespace brevanto::test {

class JoinedWork : public BackgroundWork {
public:
    JoinedWork() = default;
    ~JoinedWork() { join(); }
    void join() {
        cancelAll();
        waitAll();
        WorkSynchronizer::process().waitAll();
    }
};

}  // namespace brevanto::test
