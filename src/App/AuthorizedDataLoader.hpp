#pragma once
// Fetches pictures that live behind the signed-in user's authorisation
// (SyncAPIClient::fetchAuthorizedData, which sends the token only to the
// server's own origin) on worker threads, and hands the bytes back on the
// main thread while the asking object lives. One loader per environment.
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "App/BackgroundWork.hpp"

namespace brevanto {

class SyncAPIClient;

class AuthorizedDataLoader final : public QObject {
    Q_OBJECT
public:
    using ClientSource = std::function<std::shared_ptr<const SyncAPIClient>()>;

    explicit AuthorizedDataLoader(ClientSource client, QObject* parent = nullptr);
    ~AuthorizedDataLoader() override;

    // `done(bytes)` on the main thread while `context` lives: the body of a
    // 2xx answer, or nothing on any failure.
    void fetch(const std::string& url, QObject* context, std::function<void(std::optional<std::string>)> done);

private:
    ClientSource client_;
    BackgroundWork work_;
};

}  // namespace brevanto
