#include "App/AuthorizedDataLoader.hpp"

#include <QMetaObject>

#include "APIClient/SyncAPIClient.hpp"
#include "App/BackgroundCall.hpp"

namespace brevanto {

AuthorizedDataLoader::AuthorizedDataLoader(ClientSource client, QObject* parent)
    : QObject(parent), client_(std::move(client)) {}

AuthorizedDataLoader::~AuthorizedDataLoader() { work_.cancelAll(); }

void AuthorizedDataLoader::fetch(const std::string& url, QObject* context,
                                 std::function<void(std::optional<std::string>)> done) {
    auto client = client_ ? client_() : nullptr;
    QPointer<QObject> receiver(context);
    if (!client) {
        QMetaObject::invokeMethod(
            this, [receiver, done] { if (receiver) done(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    runInBackground(
        work_, this,
        [client, url](std::stop_token stop) -> std::optional<std::string> {
            try {
                return client->fetchAuthorizedData(url, stop);
            } catch (...) {
                return std::nullopt;  // any failure leaves the initials
            }
        },
        [receiver, done](std::optional<std::optional<std::string>> body, std::exception_ptr) {
            if (receiver) done(body ? *body : std::nullopt);
        });
}

}  // namespace brevanto
