/*
 * Connects the settings panes to the running session and holds the helpers their saves and exports
 * share. fromContext fills a plain struct with functions and pointers, so a pane calls those
 * members and needs no AppEnvironment of its own. Functions used from the interface look the
 * environment up again on each call and answer with a neutral value or a failure once it has gone,
 * while the debug facts hold handles taken at construction. The SettingsCalls helpers turn a
 * failed call into text or an autosave outcome, and PaneSessionWork carries what a change needs to
 * finish after its pane has closed.
 */
#include "Screens/Settings/SettingsEnvironment.hpp"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include "APIClient/ConditionalDownload.hpp"
#include "App/ActionErrorMessage.hpp"
#include "App/AppEnvironment.hpp"
#include "App/AuthorizedDataLoader.hpp"
#include "App/BackgroundServices.hpp"
#include "App/LiveQuery.hpp"
#include "App/OrgFontSync.hpp"
#include "Persistence/DashboardRepository.hpp"
#include "Persistence/DatabaseSyncStore.hpp"
#include "Screens/Settings/AppVersion.hpp"
#include "Screens/Settings/DebugSettingsScreen.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Screens/Navigation/SessionLinks.hpp"
#include "UI/FileDialogs.hpp"
#include "UI/UserFileWriter.hpp"

namespace brevanto {

// Call this on the environment's thread, since it may create a QObject child of it. The pointers
// it stores, such as work, lifetime, appLock and clock, are borrowed: the result must not be used
// after what they point to. Members not assigned here, such as deviceSettings, makeTemplatesList
// and timers, keep the defaults of the struct.
SettingsEnvironment SettingsEnvironment::fromContext(ScreenContext& context) {
    const SessionLinks links(context);
    // The functions below are copied into panes and callbacks that can outlive the environment. A
    // QPointer turns null when its object is destroyed, so they can test for that; a captured
    // reference would dangle.
    QPointer<AppEnvironment> environment(&context.environment);
    SettingsEnvironment made;
    made.client = links.client();
    made.isOffline = links.isOffline();
    made.onSyncStatusChanged = links.onSyncStatusChanged();
    made.syncNow = links.syncNow();
    // Saves and other changes run as the session's work: closing the window
    // neither cancels nor loses them.
    made.work = &context.environment.sessionWork();
    made.lifetime = &context.environment;
    made.reportNotice = links.reportNotice();
    // A second call finds the loader made by the first, as a direct child of the environment, so
    // opening settings again does not add another one.
    auto* loader = context.environment.findChild<AuthorizedDataLoader*>(QString(), Qt::FindDirectChildrenOnly);
    // Needs made.client, which is set above; a copy taken before that would be an empty function.
    if (!loader) loader = new AuthorizedDataLoader(made.client, &context.environment);
    made.avatarFetch = [guard = QPointer<AuthorizedDataLoader>(loader)](
                           const QUrl& url, QObject* owner, std::function<void(std::optional<QByteArray>)> done) {
        // Answers even without a loader, so a picture that waits for its result is not left
        // hanging.
        if (!guard) return done(std::nullopt);
        guard->fetch(url.toString().toStdString(), owner, [done](std::optional<std::string> body) {
            if (!body) return done(std::nullopt);
            done(QByteArray::fromStdString(*body));
        });
    };
    made.pickedFileRead = pickedFileReadThrough(*loader);
    made.fileDialogs = &ui::FileDialogs::system();
    made.openWebSession = links.openWebSession();
    made.loadOrgSessions = [environment](std::function<void(std::vector<OrgSession>, std::exception_ptr)> done) {
        // Without a session the caller gets an empty list together with an error, never an empty
        // list that looks like a successful answer.
        if (!environment) {
            return done({}, std::make_exception_ptr(SyncAPIClient::APIError::unauthorized()));
        }
        environment->loadOrgSessions(std::move(done));
    };
    made.endDeletedOrganization = [environment] {
        if (environment) environment->endDeletedOrganization();
    };
    made.pendingChangeCount = [environment]() -> std::int64_t {
        return environment ? environment->pendingChangeCount() : 0;
    };
    made.switchOrganization = [environment](const std::string& organizationId, const std::string& organizationName,
                                            std::function<void(SwitchOutcome)> done) {
        if (!environment) return done(SwitchOutcome::failed);
        environment->switchOrganization(organizationId, [done](AppEnvironment::OrgSwitchResult result) {
            // Translates the application's result into the struct's own enum, so that panes depend
            // on SettingsEnvironment alone.
            switch (result) {
                case AppEnvironment::OrgSwitchResult::switched: return done(SwitchOutcome::switched);
                case AppEnvironment::OrgSwitchResult::notMember: return done(SwitchOutcome::notMember);
                case AppEnvironment::OrgSwitchResult::offline: return done(SwitchOutcome::offline);
                case AppEnvironment::OrgSwitchResult::failed: return done(SwitchOutcome::failed);
            }
            // Reached only by a value that matches no case; it still reports an outcome, so the
            // caller's wait ends.
            done(SwitchOutcome::failed);
        }, organizationName);
    };
    // The four observers work alike: the query is started for the given owner, and when the
    // environment has gone nothing is started, so deliver is not called at all. A pane must
    // therefore be able to show itself before its first rows arrive.
    made.observeOrgSettings = [environment](QObject* owner,
                                            std::function<void(std::optional<OrgSettingsRecord>)> deliver) {
        if (!environment) return;
        startLiveQuery<std::optional<OrgSettingsRecord>>(
            owner, environment->org(), [](const OrgRepository& org) { return org.observeOrgSettings(); },
            std::move(deliver));
    };
    made.observeOrgVariables = [environment](QObject* owner,
                                             std::function<void(std::vector<OrgVariableRecord>)> deliver) {
        if (!environment) return;
        startLiveQuery<std::vector<OrgVariableRecord>>(
            owner, environment->org(), [](const OrgRepository& org) { return org.observeOrgVariables(); },
            std::move(deliver));
    };
    made.observeEmailTemplates = [environment](QObject* owner,
                                               std::function<void(std::vector<EmailTemplateRecord>)> deliver) {
        if (!environment) return;
        startLiveQuery<std::vector<EmailTemplateRecord>>(
            owner, environment->org(), [](const OrgRepository& org) { return org.observeEmailTemplates(); },
            std::move(deliver));
    };
    made.observeInvoiceTemplates = [environment](QObject* owner,
                                                 std::function<void(std::vector<InvoiceTemplateRecord>)> deliver) {
        if (!environment) return;
        startLiveQuery<std::vector<InvoiceTemplateRecord>>(
            owner, environment->org(), [](const OrgRepository& org) { return org.observeInvoiceTemplates(); },
            std::move(deliver));
    };
    made.baseURL = context.environment.baseURL();
    // Asked anew on each call, unlike baseURL above, which is a copy made once.
    made.deviceId = [environment] { return environment ? environment->deviceId() : std::string(); };
    // No store, no stored sign-in and a sign-in without an organisation give the same answer:
    // nullopt.
    made.storedOrganizationId = [store = context.environment.tokenStore()]() -> std::optional<std::string> {
        if (!store) return std::nullopt;
        const auto pair = store->load();
        return pair ? pair->organizationId() : std::nullopt;
    };
    made.syncOrgFonts = [environment](const std::string& organizationId, QObject* receiver,
                                      std::function<void()> done) {
        // done may be empty, hence the test before calling it; a caller that waits for the pass is
        // released at once when there is no client to run it with.
        if (!environment || !environment->apiClient()) {
            if (done) done();
            return;
        }
        OrgFontSync::sync(environment->apiClient(), organizationId, true, receiver, std::move(done));
    };
    made.syncStatus = [environment] { return environment ? environment->syncStatus() : SyncDisplayStatus{}; };
    made.loginErrorDetail = [environment]() -> std::optional<std::string> {
        if (!environment) return std::nullopt;
        if (const auto& failure = environment->loginError()) return failure->technicalDetail;
        return std::nullopt;
    };
    made.onLoginErrorChanged = links.on(&AppEnvironment::loginErrorChanged);
    // The facts below are read on a worker: they take what they need now.
    made.orgFontCounts = [](const std::string& organizationId) { return OrgFontSync::loadManifest(organizationId); };
    made.orgFontLastError = [] { return OrgFontSync::lastError(); };
    // The handle itself is captured, not the environment: a QPointer tested on a worker could turn
    // null between the test and the use, because the main thread may destroy the object meanwhile.
    // A handle that is null now stays null for this struct, and the fact then reads 0, nullopt or
    // an empty list.
    auto store = context.environment.syncStore();
    made.storedPendingCount = [store] { return store ? store->pendingChangeCount() : 0; };
    made.storedConflictCount = [store] { return store ? store->conflictCount() : 0; };
    made.syncCursor = [store]() -> std::optional<std::string> { return store ? store->currentCursor() : std::nullopt; };
    auto dashboard = context.environment.dashboard();
    made.lastSuccessfulSyncAt = [dashboard]() -> std::optional<std::string> {
        return dashboard ? dashboard->fetchSummary().lastSuccessfulSyncAt : std::nullopt;
    };
    auto queue = context.environment.actionQueue();
    made.pendingActions = [queue] { return queue ? queue->allActions() : std::vector<PendingAction>{}; };
    auto uploads = context.environment.pendingUploads();
    made.pendingUploads = [uploads] { return uploads ? uploads->openUploads() : std::vector<PendingUploadRecord>{}; };
    made.appVersion = appVersionString() + QStringLiteral(" (") + appBuildNumber() + QLatin1Char(')');
    made.platform = platformVersionString();
    made.buildDate = appBuildDate();
    made.appLock = &context.services.appLock();
    made.clipboard = &ui::Clipboard::system();
    made.clock = &context.environment.clock();
    return made;
}

namespace SettingsCalls {

QString failureText(const std::exception_ptr& error, const QString& fallback, const std::optional<QString>& rateLimited) {
    return actionErrorMessage(error, ActionErrorTexts{fallback, rateLimited, std::nullopt});
}

// An error counts as a conflict exactly when conflictMessage finds a text for it.
bool isConflict(const std::exception_ptr& error) { return conflictMessage(error).has_value(); }

// The order matters: a null error means the request succeeded, and a conflict is picked out before
// the general failure so that the autosave controller receives its separate kind.
AutosaveController::Outcome saveOutcome(const std::exception_ptr& error, const std::optional<QString>& rateLimited) {
    using Kind = AutosaveController::Outcome::Kind;
    if (!error) return {Kind::saved, {}};
    if (isConflict(error)) return {Kind::conflict, failureText(error, kSaveFailed)};
    return {Kind::failed, failureText(error, kSaveFailed, rateLimited)};
}

// Takes the list by value because it removes the last label while building the sentence.
QString notSavedText(QStringList fields, const QString& fallback) {
    // Must come first: takeLast needs a list that is not empty.
    if (fields.isEmpty()) return fallback;
    const QString last = fields.takeLast();
    // Labels A, B and C: last is C, the rest joins to "A, B", and the result is "A, B en C". A
    // single label leaves the rest empty and stands alone.
    const QString listed = fields.isEmpty() ? last : fields.join(QStringLiteral(", ")) + QStringLiteral(" en ") + last;
    // fields now lacks its last label, so empty here means there was exactly one, which takes the
    // singular "is"; two or more take "zijn".
    return listed + (fields.isEmpty() ? QStringLiteral(" is") : QStringLiteral(" zijn")) +
           QStringLiteral(" niet opgeslagen. Controleer je verbinding en probeer het opnieuw.");
}

}  // namespace SettingsCalls

// Copies the pointer and both functions, so the holder no longer needs the environment struct; the
// workers behind the pointer must still outlive it.
PaneSessionWork PaneSessionWork::of(const SettingsEnvironment& environment) {
    return PaneSessionWork{environment.work, environment.syncNow, environment.reportNotice};
}

QString SettingsCalls::downloadsPath(const std::string& serverName, const QString& fallbackName) {
    // The server's name decides the file's name only, never its folder.
    QString name = QFileInfo(QString::fromStdString(serverName)).fileName();
    // "a/b/export.zip" has become "export.zip" by now, while "backup/" leaves an empty name and
    // ".." starts with a dot, so both of these get the fallback. fallbackName skips these steps
    // and should be a plain file name itself.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) name = fallbackName;
    return ui::inDownloadsFolder(name);
}

void SettingsCalls::saveUnseenExport(const NamedFileData& file, const PaneSessionWork& session) {
    // Every record, or the person's data: for the owner alone, and never over an earlier file.
    const QString suggested = downloadsPath(file.fileName, QStringLiteral("export.zip"));
    const QFileInfo where(suggested);
    // The suggestion is split into folder and name so that a free name can be sought in the same
    // folder; the path written can thus differ from the suggested one.
    const QString path = ui::unusedFilePath(where.absolutePath(), where.fileName());
    const auto failure = ui::writeUserFile(path, file.data.data(), file.data.size(), ui::UserFileAccess::ownerOnly);
    // The file is written with or without a notice function; only the report depends on it.
    if (!session.notice) return;
    // Shows the writer's own failure text, or else the path really used, since no pane is left to
    // tell the user where the file went.
    session.notice(failure ? *failure : QStringLiteral("De export is opgeslagen als %1.").arg(path));
}

}  // namespace brevanto
