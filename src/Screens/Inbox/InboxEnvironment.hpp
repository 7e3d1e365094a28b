#pragma once
// What the receipt inbox screens and the Mirabo pane use of the application:
// the local records, the REST client of the session, the displayed sync
// status, a sync request, signed-in web pages, the receipt upload, the
// session's upload run and cloud folder, the timers and the clock, the
// navigator, and the session's workers for the changes the user asks for.
// The area's factories build it from the screen context; tests fill it in on
// a temporary database and the stand-in server.
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "App/BackgroundWork.hpp"
#include "App/CloudFolderSync.hpp"
#include "App/ReceiptUploader.hpp"
#include "App/SingleShotTimer.hpp"
#include "Persistence/MiraboRepository.hpp"
#include "Persistence/OrgRepository.hpp"
#include "Support/Clock.hpp"

namespace brevanto {

class MiraboUploadRun;
class Navigator;
class SyncAPIClient;
struct ScreenContext;

struct InboxEnvironment {
    using UploadDone = std::function<void(std::optional<UploadOutcome>, std::exception_ptr)>;
    // The environment's receipt upload: bytes, name, MIME type, source.
    using Upload = std::function<void(std::string data, std::string fileName, std::string mimeType,
                                      std::string source, UploadDone done)>;

    // The local records; none without a database.
    std::function<std::optional<MiraboRepository>()> mirabo;
    std::function<std::optional<OrgRepository>()> org;
    std::function<std::shared_ptr<const SyncAPIClient>()> client;
    // The displayed sync status is `offline`.
    std::function<bool()> isOffline;
    // Connects `changed` to every change of the displayed sync status, for as long as `owner` lives.
    std::function<void(QObject* owner, std::function<void()> changed)> onSyncStatusChanged;
    // Asks the sync engine for a pass (after a change, and the list's refresh).
    std::function<void()> syncNow;
    // Opens a page of the web application signed in; done(true) when the server gave an address.
    CloudFolderSync::OpenWebSession openWebSession;
    Upload upload;
    // Unset: Qt's timers.
    TimerFactory timers;
    // The environment's clock; none: the system clock.
    const Clock* clock = nullptr;
    // The session's upload run; without it the list's model keeps one of its
    // own. The list's factory sets it (the run is made on the list's first
    // showing, and says then what a killed run left unsent).
    MiraboUploadRun* uploads = nullptr;
    // The session's cloud folder (a run started is followed to its end
    // whatever screen shows); without it the list's model keeps one of its
    // own. The list's factory sets it.
    CloudFolderSync* cloud = nullptr;
    // Where a receipt's linked invoice and a receipt's page open.
    Navigator* navigator = nullptr;
    // The session's workers: a change outlives the screen (its result asks
    // for a sync, its failure becomes `reportNotice`). Unset: the model's own.
    BackgroundWork* work = nullptr;
    std::function<void(const QString&)> reportNotice;

    // Everything but the session's upload run and cloud folder.
    static InboxEnvironment fromContext(ScreenContext& context);
};

}  // namespace brevanto
