#include "App/AuthorizedDataLoader.hpp"

#include <QMetaObject>

#include "APIClient/SyncAPIClient.hpp"
#include "Support/CappedFile.hpp"
#include "Support/Log.hpp"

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

PickedFileReader pickedFileReadThrough(AuthorizedDataLoader& loader) {
    QPointer<AuthorizedDataLoader> guard(&loader);
    return [guard](const QString& path, QObject* context, std::function<void(std::optional<QByteArray>)> done) {
        if (!guard) return;
        guard->readPickedFile(path.toStdString(), context, [done](std::optional<std::string> bytes) {
            if (!bytes) return done(std::nullopt);
            done(QByteArray::fromStdString(*bytes));
        });
    };
}

void AuthorizedDataLoader::readPickedFile(const std::string& path, QObject* context,
                                          std::function<void(std::optional<std::string>)> done) {
    QPointer<QObject> receiver(context);
    QPointer<AuthorizedDataLoader> self(this);
    work_.start([self, receiver, path, done](std::stop_token stop) {
        std::optional<std::string> bytes;
        try {
            bytes = readCappedRegularFile(path, kMaxPickedFileBytes);
        } catch (const std::exception& error) {
            Log::info(LogCategory::app, std::string("picked file not read: ") + error.what());
        }
        if (stop.stop_requested() || !self) return;
        QMetaObject::invokeMethod(
            self.data(), [receiver, done, bytes = std::move(bytes)] { if (receiver) done(bytes); }, Qt::QueuedConnection);
    });
}

}  // namespace brevanto
