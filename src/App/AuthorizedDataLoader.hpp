#pragma once
// Fetches pictures that live behind the signed-in user's authorisation
// (UploadAPI::fetchAuthorizedData, which sends the token only to the
// server's own origin) on worker threads, and hands the bytes back on the
// main thread while the asking object lives. One loader per environment.
#include <QByteArray>
#include <QObject>
#include <QString>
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
    // The same for a file the user picked on this device (a logo, a photo):
    // read on the worker, regular files of at most 25 MB; nothing when it is
    // not one or cannot be read. `step`, when given, runs on the same worker
    // over the bytes read (decoding and reducing a picture never blocks the
    // window) and `done` takes what it returns; a step that throws gives nothing.
    using PickedFileStep = std::function<std::optional<std::string>(const std::string&)>;
    void readPickedFile(const std::string& path, QObject* context, std::function<void(std::optional<std::string>)> done,
                        PickedFileStep step = {});

private:
    ClientSource client_;
    BackgroundWork work_;
};

// A picked logo or photo read on `loader`'s worker, in the form the avatar
// picker takes: the picker's `step` runs on the worker over the file's bytes
// and `done` gets its result (or nothing when the file was not read or the
// step gave nothing).
using PickedFileReader = std::function<void(const QString& path, QObject* context,
                                            std::function<std::optional<QByteArray>(const QByteArray&)> step,
                                            std::function<void(std::optional<QByteArray>)> done)>;
PickedFileReader pickedFileReadThrough(AuthorizedDataLoader& loader);

}  // namespace brevanto
