#pragma once
#include <QMetaObject>
#include <QPointer>

namespace brevanto::SettingsCalls {

template <typename Result>
BackgroundWork::JobHandle run(BackgroundWork& work, QObject* receiver, const SettingsEnvironment::ClientSource& source,
                              std::function<Result(const SyncAPIClient&, std::stop_token)> call,
                              std::function<void(std::optional<Result>, std::exception_ptr)> then) {
    std::shared_ptr<const SyncAPIClient> client = source ? source() : nullptr;
    QPointer<QObject> guard(receiver);
    return work.start([client = std::move(client), call = std::move(call), then = std::move(then),
                       guard](std::stop_token stop) mutable {
        std::optional<Result> result;
        std::exception_ptr error;
        try {
            if (!client) throw SyncAPIClient::APIError::unauthorized();
            result.emplace(call(*client, stop));
        } catch (...) {
            error = std::current_exception();
        }
        if (stop.stop_requested() || !guard) return;
        QMetaObject::invokeMethod(
            guard.data(),
            [guard, then = std::move(then), result = std::move(result), error]() mutable {
                if (guard) then(std::move(result), error);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace brevanto::SettingsCalls
