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
#include "App/DesktopIntegration.hpp"
#include "App/SingleInstance.hpp"
#include "Support/Log.hpp"

#ifndef BREVANTO_DEFAULT_BASE_URL
// Used when the build defines no address of its own; a non-empty BREVANTO_BASE_URL in the
// environment overrides either at run time.
#define BREVANTO_DEFAULT_BASE_URL "https://app.brevanto.nl"
#endif

// Addresses from the command line are collected first, since they go one of two ways: to the
// process that already runs, or into this one once bootstrap() calls back. The instance check must
// precede the environment's construction.
int main(int argc, char** argv) {
    using namespace brevanto;
    QCoreApplication application(argc, argv);
    // A default SettingsPreferences takes its file from these two names, so they must be set
    // before one is built.
    QCoreApplication::setOrganizationName(QStringLiteral("Brevanto"));
    QCoreApplication::setApplicationName(QStringLiteral("Brevanto"));

    std::vector<InstanceMessage> messages;
    const QStringList arguments = QCoreApplication::arguments();
    // Argument 0 is the program itself. The scheme matches in either case, so "Brevanto:x" counts
    // as well; other arguments are dropped.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i].startsWith(QStringLiteral("brevanto:"), Qt::CaseInsensitive)) {
            messages.push_back({"open", arguments[i].toStdString()});
        }
    }

    const AppLocations locations = AppLocations::standard();
    SingleInstance instance(locations.instanceSocketPath);
    if (!instance.listen()) {
        std::vector<InstanceMessage> handOver = messages;
        // A plain second start has no address to pass on, so it sends "activate" instead of an
        // empty list.
        if (handOver.empty()) handOver.push_back({"activate", ""});
        if (SingleInstance::forward(locations.instanceSocketPath, handOver)) return EXIT_SUCCESS;
        std::fprintf(stderr, "Brevanto draait al, maar reageert niet.\n");
        return EXIT_FAILURE;
    }

    DesktopIntegration::installDesktopEntry(DesktopIntegration::applicationsFolder(),
                                            QCoreApplication::applicationFilePath().toStdString());

    // A variable that is set but empty counts as unset.
    const char* server = std::getenv("BREVANTO_BASE_URL");
    AppEnvironment environment(server != nullptr && *server != '\0' ? server : BREVANTO_DEFAULT_BASE_URL);
    // The connections are made before bootstrap() and exec(), so that signals raised from there on
    // find their receivers.
    QObject::connect(&instance, &SingleInstance::messageReceived, &environment, &AppEnvironment::handleInstanceMessage);
    QObject::connect(&environment, &AppEnvironment::sessionStateChanged, &environment, [&environment] {
        Log::console("Brevanto", "sessie: " + std::string(raw(environment.sessionState())));
    });
    QObject::connect(&environment, &AppEnvironment::syncStatusChanged, &environment, [&environment] {
        Log::console("Brevanto", environment.syncStatus().title());
    });
    if (const auto notice = environment.databaseNotice()) Log::console("Brevanto", *notice);

    // The messages are captured by copy, the environment by reference: it lives in main() until
    // exec() returns. Sign-in opens by itself only when signed out and started without an address.
    environment.bootstrap([&environment, messages] {
        for (const auto& message : messages) environment.handleOpenURL(message.argument);
        if (environment.sessionState() == AppEnvironment::SessionState::signedOut && messages.empty()) {
            environment.signIn();
        }
    });
    return QCoreApplication::exec();
}
