// The Brevanto desktop client. A start with a "brevanto:" address while the
// client already runs hands the address to the running process and ends
// before it touches the database.
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "App/AppEnvironment.hpp"
#include "App/AppLocations.hpp"
#include "App/BackgroundServices.hpp"
#include "App/DesktopIntegration.hpp"
#include "App/PendingUploadStore.hpp"
#include "App/ShareCommand.hpp"
#include "App/SingleInstance.hpp"
#include "Support/Log.hpp"

#ifndef BREVANTO_DEFAULT_BASE_URL
#define BREVANTO_DEFAULT_BASE_URL "https://app.brevanto.nl"
#endif

int main(int argc, char** argv) {
    using namespace brevanto;
    QCoreApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Brevanto"));
    QCoreApplication::setApplicationName(QStringLiteral("Brevanto"));

    const QStringList arguments = QCoreApplication::arguments();
    const AppLocations locations = AppLocations::standard();

    // "Open with Brevanto": stage the files, ask the running client to take
    // them up (or leave them for the next start), and end.
    std::vector<std::string> plainArguments;
    for (qsizetype i = 1; i < arguments.size(); ++i) plainArguments.push_back(arguments[i].toStdString());
    if (const auto files = ShareCommand::parseArguments(plainArguments)) {
        const auto result = ShareCommand::stageFiles(*files, PendingUploadStore(locations));
        for (const auto& refused : result.refused) std::fprintf(stderr, "%s\n", refused.c_str());
        if (!result.staged.empty()) {
            (void)SingleInstance::forward(locations.instanceSocketPath, {{std::string(ShareCommand::kImportVerb), ""}});
        }
        return result.refused.empty() ? EXIT_SUCCESS : EXIT_FAILURE;
    }

    std::vector<InstanceMessage> messages;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i].startsWith(QStringLiteral("brevanto:"), Qt::CaseInsensitive)) {
            messages.push_back({"open", arguments[i].toStdString()});
        }
    }

    SingleInstance instance(locations.instanceSocketPath);
    if (!instance.listen()) {
        std::vector<InstanceMessage> handOver = messages;
        if (handOver.empty()) handOver.push_back({"activate", ""});
        if (SingleInstance::forward(locations.instanceSocketPath, handOver)) return EXIT_SUCCESS;
        std::fprintf(stderr, "Brevanto draait al, maar reageert niet.\n");
        return EXIT_FAILURE;
    }

    const std::string executable = QCoreApplication::applicationFilePath().toStdString();
    DesktopIntegration::installDesktopEntry(DesktopIntegration::applicationsFolder(), executable);
    ShareCommand::installShareDesktopEntry(DesktopIntegration::applicationsFolder(), executable);

    const char* server = std::getenv("BREVANTO_BASE_URL");
    auto services = std::make_shared<BackgroundServices>();
    AppEnvironment::Dependencies dependencies;
    dependencies.locations = locations;
    dependencies.hooks = services;
    AppEnvironment environment(server != nullptr && *server != '\0' ? server : BREVANTO_DEFAULT_BASE_URL,
                               std::move(dependencies));
    services->attach(environment);
    QObject::connect(&instance, &SingleInstance::messageReceived, &environment, &AppEnvironment::handleInstanceMessage);
    QObject::connect(&instance, &SingleInstance::messageReceived, services.get(),
                     &BackgroundServices::handleInstanceMessage);
    QObject::connect(&environment, &AppEnvironment::sessionStateChanged, &environment, [&environment] {
        Log::console("Brevanto", "sessie: " + std::string(raw(environment.sessionState())));
    });
    QObject::connect(&environment, &AppEnvironment::syncStatusChanged, &environment, [&environment] {
        Log::console("Brevanto", environment.syncStatus().title());
    });
    if (const auto notice = environment.databaseNotice()) Log::console("Brevanto", *notice);

    environment.bootstrap([&environment, messages] {
        for (const auto& message : messages) environment.handleOpenURL(message.argument);
        if (environment.sessionState() == AppEnvironment::SessionState::signedOut && messages.empty()) {
            environment.signIn();
        }
    });
    return QCoreApplication::exec();
}
