#pragma once
// Why a sync pass was requested. The text form (raw) is the case name; the
// engine writes it into its failure log line.
#include <array>

#include "Domain/RawValue.hpp"

namespace brevanto {

enum class SyncTrigger {
    appLaunch,           // start-up
    foregroundReturn,    // the main window became active again
    reconnect,           // the network path became usable again
    manual,              // the menu command and every sync a screen asks for
    afterLogin,          // after sign-in and after a switch of organisation
    background,          // the repeating timer and the background activity
    beforeServerAction,  // part of the vocabulary; no caller passes it
    retryAfterFailure,   // a pass failed for the network or the server while changes wait
};

template <>
struct RawValues<SyncTrigger> {
    static constexpr std::array<RawCase<SyncTrigger>, 8> cases{{
        {SyncTrigger::appLaunch, "appLaunch"},
        {SyncTrigger::foregroundReturn, "foregroundReturn"},
        {SyncTrigger::reconnect, "reconnect"},
        {SyncTrigger::manual, "manual"},
        {SyncTrigger::afterLogin, "afterLogin"},
        {SyncTrigger::background, "background"},
        {SyncTrigger::beforeServerAction, "beforeServerAction"},
        {SyncTrigger::retryAfterFailure, "retryAfterFailure"},
    }};
};

}  // namespace brevanto
