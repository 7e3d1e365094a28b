#pragma once
#include "App/BackgroundCall.hpp"

namespace brevanto::SettingsCalls {

template <typename Result>
BackgroundWork::JobHandle run(BackgroundWork& work, QObject* receiver, const SettingsEnvironment::ClientSource& source,
                              std::function<Result(const SyncAPIClient&, std::stop_token)> call,
                              std::function<void(std::optional<Result>, std::exception_ptr)> then) {
    return runApiCall(work, receiver, clientFrom(source), std::move(call), std::move(then));
}

}  // namespace brevanto::SettingsCalls
