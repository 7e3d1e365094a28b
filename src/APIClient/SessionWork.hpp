#pragma once
// The proof that a call which changes something on the server runs as
// session work: every such call of the area classes (BankAPI.hpp, ...) takes
// one as its first argument, while the calls that only read stay open to a
// screen's own work. Only `SessionWorkIssuer` makes one, and only the road of
// a user's change (runSessionApiCall, App/BackgroundCall.hpp) asks it to, so
// that a change started on a screen's or a model's own work does not
// compile: whatever the user asked for outlives the screen that asked.
namespace brevanto {

class SessionWork {
public:
    SessionWork(const SessionWork&) = default;
    SessionWork& operator=(const SessionWork&) = default;

private:
    friend class SessionWorkIssuer;
    friend struct SessionWorkInTests;  // the tests of the calls themselves
    SessionWork() = default;
};

}  // namespace brevanto
