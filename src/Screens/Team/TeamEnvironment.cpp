/*
 * Gathers what the team screens need from a screen context into one TeamEnvironment, partly as
 * objects and partly as functions to call later. Those functions hold guarded pointers, so they
 * can outlive the loader or the environment and then do nothing or return no value.
 */
#include "Screens/Team/TeamEnvironment.hpp"

#include <QPointer>

#include "App/AppEnvironment.hpp"
#include "App/AuthorizedDataLoader.hpp"
#include "App/AvatarUploader.hpp"
#include "App/LiveQuery.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Screens/Navigation/SessionLinks.hpp"
#include "Screens/Team/TeamMembersModel.hpp"

namespace brevanto {

TeamEnvironment TeamEnvironment::fromContext(ScreenContext& context) {
    const SessionLinks links(context);
    QPointer<AppEnvironment> environment(&context.environment);
    TeamEnvironment made;
    made.client = links.client();
    made.work = &TeamWork::of(context.environment, &context.environment.sessionWork());
    // A loader already directly under the environment is reused, so repeated calls do not each
    // make another.
    auto* loader = context.environment.findChild<AuthorizedDataLoader*>(QString(), Qt::FindDirectChildrenOnly);
    if (!loader) loader = new AuthorizedDataLoader(made.client, &context.environment);
    made.avatarFetch = [guard = QPointer<AuthorizedDataLoader>(loader)](
                           const QUrl& url, QObject* receiver, std::function<void(std::optional<QByteArray>)> done) {
        // With the loader gone, done is never called, so a caller cannot count on an answer.
        if (!guard) return;
        guard->fetch(url.toString().toStdString(), receiver, [done](std::optional<std::string> body) {
            done(body ? std::optional<QByteArray>(QByteArray::fromStdString(*body)) : std::nullopt);
        });
    };
    made.avatarURL = [environment](const std::optional<std::string>& path) -> std::optional<std::string> {
        return environment ? AvatarUploader::avatarURL(path, environment->baseURL()) : std::nullopt;
    };
    made.observeDateFormat = [environment](QObject* owner, std::function<void(std::optional<std::string>)> deliver) {
        if (!environment) return;
        startLiveQuery<std::optional<OrgSettingsRecord>>(
            owner, environment->org(), [](const OrgRepository& org) { return org.observeOrgSettings(); },
            [deliver = std::move(deliver)](std::optional<OrgSettingsRecord> settings) {
                // Missing settings and settings without a date format both arrive as nullopt; the
                // receiver cannot tell them apart.
                deliver(settings ? settings->dateFormat : std::nullopt);
            });
    };
    made.navigator = &context.navigator;
    return made;
}

}  // namespace brevanto
