/*
 * Fills the inbox's callbacks and pointers from the screen context. The session-bound parts come
 * from `SessionLinks`, while the clock, navigator and session workers are plain pointers into the
 * context's objects, which must outlive the result. `timers` is left at its default as well.
 */
#include "Screens/Inbox/InboxEnvironment.hpp"

#include <QPointer>

#include "App/AppEnvironment.hpp"
#include "App/BackgroundServices.hpp"
#include "Screens/Inbox/MiraboScreenModel.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Screens/Navigation/SessionLinks.hpp"

namespace brevanto {

InboxEnvironment InboxEnvironment::fromContext(ScreenContext& context) {
    const SessionLinks links(context);
    // The upload callback can be called after the services are destroyed. The QPointer is null by
    // then, and `done` is called at once with an unauthorized error, so the caller still gets its
    // answer.
    QPointer<BackgroundServices> services(&context.services);
    InboxEnvironment made;
    made.mirabo = links.source([](AppEnvironment& e) { return e.mirabo(); });
    made.org = links.source([](AppEnvironment& e) { return e.org(); });
    made.client = links.client();
    made.isOffline = links.isOffline();
    made.onSyncStatusChanged = links.onSyncStatusChanged();
    made.syncNow = links.syncNow();
    made.openWebSession = links.openWebSession();
    made.upload = [services](std::string data, std::string name, std::string mime, std::string source,
                             UploadDone done) {
        if (!services) return done(std::nullopt, std::make_exception_ptr(SyncAPIClient::APIError::unauthorized()));
        services->uploadReceipt(std::move(data), std::move(name), std::move(mime), std::move(source), std::move(done));
    };
    made.clock = &context.environment.clock();
    made.navigator = &context.navigator;
    made.work = &context.environment.sessionWork();
    made.reportNotice = links.reportNotice();
    return made;
}

}  // namespace brevanto
