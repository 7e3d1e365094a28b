/*
 * Moves two blocking reads, an authorised download and a picked file, onto the loader's worker
 * group and brings the bytes back to the main thread. Both give runInBackground a job with its own
 * copies, turn a failed read into an empty optional, and look at the asking object again just
 * before its callback runs. Once the loader cancels its jobs, a result not yet posted is dropped.
 */
#include "App/AuthorizedDataLoader.hpp"

#include <QMetaObject>

#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/UploadAPI.hpp"
#include "Support/CappedFile.hpp"
#include "Support/Log.hpp"
#include "App/BackgroundCall.hpp"

namespace brevanto {

AuthorizedDataLoader::AuthorizedDataLoader(ClientSource client, QObject* parent)
    : QObject(parent), client_(std::move(client)) {}

AuthorizedDataLoader::~AuthorizedDataLoader() { work_.cancelAll(); }

void AuthorizedDataLoader::fetch(const std::string& url, QObject* context,
                                 std::function<void(std::optional<std::string>)> done) {
    // The client is asked for at the moment of the call; an unset source counts as no client.
    auto client = client_ ? client_() : nullptr;
    QPointer<QObject> receiver(context);
    if (!client) {
        // Queued although the answer is already known, so that `done` does not run inside fetch,
        // before the caller has finished its own setup.
        QMetaObject::invokeMethod(
            this, [receiver, done] { if (receiver) done(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    runInBackground(
        work_, this,
        [client, url](std::stop_token stop) -> std::optional<std::string> {
            try {
                return client->uploads().fetchAuthorizedData(url, stop);
            } catch (...) {
                return std::nullopt;  // any failure leaves the initials
            }
        },
        [receiver, done](std::optional<std::optional<std::string>> body, std::exception_ptr) {
            // Two layers are flattened here: the outer optional is empty when the job threw, the
            // inner one when the fetch failed, and the caller gets nullopt for both.
            if (receiver) done(body ? *body : std::nullopt);
        });
}

PickedFileReader pickedFileReadThrough(AuthorizedDataLoader& loader) {
    QPointer<AuthorizedDataLoader> guard(&loader);
    return [guard](const QString& path, QObject* context,
                   std::function<std::optional<QByteArray>(const QByteArray&)> step,
                   std::function<void(std::optional<QByteArray>)> done) {
        if (!guard) return;
        AuthorizedDataLoader::PickedFileStep onWorker;
        // An absent step must stay absent: readPickedFile tests for it and returns the raw bytes,
        // while a wrapper around an empty function would throw when called.
        if (step) {
            onWorker = [step = std::move(step)](const std::string& bytes) -> std::optional<std::string> {
                const auto result = step(QByteArray::fromStdString(bytes));
                if (!result) return std::nullopt;
                return result->toStdString();
            };
        }
        guard->readPickedFile(
            path.toStdString(), context,
            [done](std::optional<std::string> bytes) {
                if (!bytes) return done(std::nullopt);
                done(QByteArray::fromStdString(*bytes));
            },
            std::move(onWorker));
    };
}

void AuthorizedDataLoader::readPickedFile(const std::string& path, QObject* context,
                                          std::function<void(std::optional<std::string>)> done,
                                          PickedFileStep step) {
    QPointer<QObject> receiver(context);
    runInBackground(
        work_, this,
        [path, step = std::move(step)](std::stop_token stop) -> std::optional<std::string> {
            std::string bytes;
            try {
                bytes = readCappedRegularFile(path, kMaxPickedFileBytes);
            } catch (const std::exception& error) {
                Log::info(LogCategory::app, std::string("picked file not read: ") + error.what());
                return std::nullopt;
            }
            if (!step) return bytes;
            // Spares a cancelled job a possibly slow step; runInBackground drops a stopped job's
            // result, so this nullopt reaches nobody.
            if (stop.stop_requested()) return std::nullopt;
            try {
                return step(bytes);
            } catch (const std::exception& error) {
                Log::info(LogCategory::app, std::string("picked file not taken: ") + error.what());
                return std::nullopt;
            }
        },
        [receiver, done](std::optional<std::optional<std::string>> bytes, std::exception_ptr) {
            if (receiver) done(bytes ? *bytes : std::nullopt);
        });
}

}  // namespace brevanto
