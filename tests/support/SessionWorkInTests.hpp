#pragma once
// For the tests of the server calls themselves, which call a change straight
// on a client: what session work hands its jobs.
#include "APIClient/SessionWork.hpp"

namespace brevanto {

struct SessionWorkInTests {
    static SessionWork make() { return SessionWork(); }
};

namespace testing {
inline SessionWork sessionWork() { return SessionWorkInTests::make(); }
}  // namespace testing

}  // namespace brevanto
