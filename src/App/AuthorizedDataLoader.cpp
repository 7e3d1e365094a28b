#include "App/AuthorizedDataLoader.hpp"

#include <QMetaObject>

#include "APIClient/SyncAPIClient.hpp"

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
    QPointer<AuthorizedDataLoader> self(this);
    work_.start([self, receiver, client, url, done](std::stop_token stop) {
        std::optional<std::string> body;
        try {
            body = client->fetchAuthorizedData(url, stop);
        } catch (...) {
            body.reset();  // any failure leaves the initials
        }
        if (stop.stop_requested() || !self) return;
        QMetaObject::invokeMethod(
            self.data(), [receiver, done, body = std::move(body)] { if (receiver) done(body); }, Qt::QueuedConnection);
    });
}

}  // namespace brevanto
