#include "Program/ClientApplication.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QDBusConnection>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>

#include "APIClient/CurlHTTPTransport.hpp"
#include "APIClient/HTTPTransport.hpp"
#include "APIClient/KeychainTokenStore.hpp"
#include "App/AppLocations.hpp"
#include "App/BackgroundWork.hpp"
#include "App/HeapTrim.hpp"
#include "App/BackgroundServices.hpp"
#include "App/DesktopApplicationBus.hpp"
#include "App/DesktopIntegration.hpp"
#include "App/DesktopRegistration.hpp"
#include "App/OrgFontSync.hpp"
#include "App/PendingUploadStore.hpp"
#include "App/ShareCommand.hpp"
#include "App/TerminationSignals.hpp"
#include "Screens/Customers/CustomerScreens.hpp"
#include "Screens/Team/TeamMembersSettingsScreen.hpp"
#include "Screens/Shell/QuitChangesWindow.hpp"
#include "Screens/Bank/BankScreen.hpp"
#include "Screens/Schedules/SchedulesScreen.hpp"
#include "Screens/Dashboard/DashboardScreen.hpp"
#include "Screens/Invoices/InvoiceDetailWindow.hpp"
#include "Screens/Invoices/InvoiceListScreen.hpp"
#include "Screens/Invoices/InvoiceTemplatesScreen.hpp"
#include "Screens/Integrations/DropboxSettingsScreen.hpp"
#include "Screens/Integrations/IntegrationsSettingsScreen.hpp"
#include "Screens/Inbox/MiraboSettingsScreen.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Screens/Settings/DataPrivacyPanes.hpp"
#include "Screens/Dashboard/BtwScreen.hpp"
#include "Screens/Inbox/MiraboDetailScreen.hpp"
#include "Screens/Inbox/MiraboScreen.hpp"
#include "Screens/Quotes/ProposalListScreen.hpp"
#include "Screens/Settings/SettingsRootView.hpp"
#include "Screens/Shell/SyncDetailScreen.hpp"
#include "Screens/Shell/MainWindow.hpp"
#include "Screens/Shell/ShellApplication.hpp"
#include "Support/Log.hpp"
#include "UI/BrevantoFonts.hpp"
#include "UI/BrevantoFormat.hpp"
#include "UI/FirstPaintMark.hpp"
#include "UI/GuardedApplication.hpp"
#include "UI/QtTranslations.hpp"
#include "UI/Theme.hpp"

#ifndef BREVANTO_DEFAULT_BASE_URL
#define BREVANTO_DEFAULT_BASE_URL "https://app.brevanto.nl"
#endif

namespace brevanto {

ScreenRegistry screenRegistry() {
    ScreenRegistry registry;
    registry.sidebarScreens[SidebarItem::btw] = makeBtwScreen;
    registry.sidebarScreens[SidebarItem::facturen] = [](ScreenContext& context, QWidget* parent) {
        return makeInvoiceListScreen(context, parent);
    };
    registry.invoiceTemplates = makeInvoiceTemplatesScreen;
    // One invoice shows the same everywhere: the canvas with its sidebar, the
    // inspector and the toolbar of its next action, whether pushed from the
    // list, shown in a sheet or in a window of its own.
    registry.invoiceEditor = makeInvoiceDetailWindow;
    registry.invoiceWindow = makeInvoiceDetailWindow;
    registry.contactsList = makeContactsListColumn;
    registry.customerDetail = makeCustomerDetail;
    registry.sidebarScreens[SidebarItem::mirabo] = [](ScreenContext& context, QWidget* parent) {
        return makeMiraboScreen(context, MiraboRepository::InboxFilter::alle, parent);
    };
    registry.incomingInvoiceDetail = makeMiraboDetailScreen;
    registry.sidebarScreens[SidebarItem::offertes] = makeProposalListScreen;
    registry.sidebarScreens[SidebarItem::bank] = [](ScreenContext& context, QWidget* parent) {
        return makeBankScreen(context, parent);
    };
    registry.sidebarScreens[SidebarItem::autoFactuur] = makeSchedulesScreen;

    // What the dashboard's tiles and rows open: the invoice list
    // embedded on the segment, the bank transactions with the filter, the inbox.
    registry.invoiceSegmentList = [](ScreenContext& context, InvoiceSegment segment, QWidget* parent) {
        return makeInvoiceListScreen(context, segment, true, parent);
    };
    registry.bankTransactions = [](ScreenContext& context, BankRepository::TransactionFilter filter, QWidget* parent) {
        return makeBankScreen(context, filter, parent);
    };
    registry.inbox = [](ScreenContext& context, MiraboRepository::InboxFilter filter, QWidget* parent) {
        return makeMiraboScreen(context, filter, parent);
    };

    // Settings panes of other areas; the settings area builds its own.
    registry.settingsPanes["synchronisatie"] = [](ScreenContext& context, QWidget* parent) -> QWidget* {
        return new shell::SyncDetailScreen(context.environment, parent);
    };
    registerDataPrivacyPanes(registry);
    registry.settingsPanes["mirabo"] = makeMiraboSettingsScreen;
    registry.settingsPanes["dropboxSync"] = makeDropboxSettingsScreen;
    registry.settingsPanes["integraties"] = makeIntegrationsSettingsScreen;
    registry.settingsPanes["teamleden"] = makeTeamMembersPane;
    // Add the areas' registrations above this line.

    // Last: the dashboard takes the destinations registered above, the
    // settings window the settings panes.
    registerDashboard(registry);
    registerSettingsWindow(registry);
    return registry;
}

void prepareApplication(QApplication& application) {
    ui::BrevantoFonts::registerAll();
    // Fonts the organisation uploaded also reach the font lists of the screens.
    OrgFontSync::setMainThreadRegistration([](const std::string& path) {
        QFontDatabase::addApplicationFont(QString::fromStdString(path));
    });
    ui::Theme::instance().install(application);
    ui::installQtDutchTranslations();
    // The client has no look of its own to pick: it follows the desktop.
    ui::Theme::instance().setChoice(ui::AppearanceChoice::system);
    QCoreApplication::setOrganizationName(QStringLiteral("Brevanto"));
    QCoreApplication::setApplicationName(QStringLiteral("Brevanto"));
}

ClientApplication::ClientApplication(ClientSetup setup, SingleInstance& instance) : setup_(std::move(setup)) {
    BackgroundServices::Dependencies serviceDependencies;
    serviceDependencies.authenticator = setup_.authenticator;
    serviceDependencies.notifications = setup_.notifications;
    serviceDependencies.clock = setup_.dependencies.clock;
    services_ = std::make_shared<BackgroundServices>(std::move(serviceDependencies));
    AppEnvironment::Dependencies dependencies = std::move(setup_.dependencies);
    if (!dependencies.locations) dependencies.locations = AppLocations::standard();
    dependencies.hooks = services_;
    environment_ = std::make_unique<AppEnvironment>(setup_.baseURL, std::move(dependencies));
    AppEnvironment& environment = *environment_;
    services_->attach(environment);
    // What other programs hand over (links, shared files) goes through the
    // services, which hold it while the app lock does.
    QObject::connect(&instance, &SingleInstance::messageReceived, services_.get(),
                     &BackgroundServices::handleInstanceMessage);
    bus_ = std::make_unique<DesktopApplicationBus>();
    QObject::connect(bus_.get(), &DesktopApplicationBus::messageReceived, services_.get(),
                     &BackgroundServices::handleInstanceMessage);
    if (setup_.desktopIntegration) (void)bus_->registerOnBus();
    QObject::connect(&environment, &AppEnvironment::sessionStateChanged, &environment, [&environment] {
        Log::console("Brevanto", "sessie: " + std::string(raw(environment.sessionState())));
    });
    QObject::connect(&environment, &AppEnvironment::syncStatusChanged, &environment, [&environment] {
        Log::console("Brevanto", environment.syncStatus().title());
    });
    QObject::connect(&environment, &AppEnvironment::waitingForKeyringChanged, &environment, [&environment] {
        std::printf("sleutelbos: %s\n", environment.isWaitingForKeyring() ? "wacht op wachtwoord" : "klaar");
        std::fflush(stdout);
    });
    if (const auto notice = environment.databaseNotice()) Log::console("Brevanto", notice->title + ": " + notice->message);

    shell_ = std::make_unique<shell::ShellApplication>(environment, *services_, screenRegistry());
    QObject::connect(shell_.get(), &shell::ShellApplication::rootChanged, shell_.get(), [](const QString& name) {
        std::printf("scherm: %s\n", name.toUtf8().constData());
        std::fflush(stdout);
    });
}

ClientApplication::~ClientApplication() {
    if (registeredFromBuildTree_) {
        DesktopRegistration::unregisterProgram(*registeredFromBuildTree_, DesktopRegistration::userFolders());
    }
    OrgFontSync::cancelAndWait();
    // The windows go before the environment they show, and with them what
    // they handed to deleteLater (closed windows, replaced screens): no event
    // loop turns again to delete those, and they hold the records they show.
    shell_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bus_.reset();
    environment_.reset();
    // The services go here, not after this body, so that their jobs are
    // handed over in time for the wait below.
    services_.reset();
    // Jobs handed over while the environment's parts and the services went
    // (the groups of its children and of the services end after its own wait).
    WorkSynchronizer::process().waitAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ClientApplication::start() {
    AppEnvironment& environment = *environment_;
    if (setup_.desktopIntegration) {
        // The desktop's entries (and the helpers they start) are for later
        // launches: written once the window has had its first paint.
        QTimer::singleShot(std::chrono::seconds(1), &environment, [this] {
            const std::filesystem::path executable = QCoreApplication::applicationFilePath().toStdString();
            const auto place = DesktopRegistration::placeOf(executable);
            DesktopRegistration::registerProgram(executable, place, DesktopRegistration::userFolders());
            // A run of the build registers only for as long as it runs.
            if (place == DesktopRegistration::ProgramPlace::buildTree) registeredFromBuildTree_ = executable;
        });
    }
    BackgroundServices& services = *services_;
    shell_->start(
        [&environment, &services, messages = setup_.messages, signInAtOnce = setup_.signInAtOnce] {
            // The command line's links as any other handed over: after an unlock when locked.
            for (const auto& message : messages)
                services.handleInstanceMessage(QStringLiteral("open"), QString::fromStdString(message.argument));
            if (signInAtOnce && messages.empty() &&
                environment.sessionState() == AppEnvironment::SessionState::signedOut) {
                environment.signIn();
            }
        },
        [&environment](const std::string& organizationId) {
            // The organisation's own fonts, for the invoices laid out on this
            // device: one pass, not forced, for the organisation of the stored pair.
            Log::console("Brevanto", "organisatie " + organizationId + " geopend");
            OrgFontSync::syncAtStartup(environment);
        });
}

namespace {

bool hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return platform != nullptr && *platform != '\0';
}

// The desktop's own file chooser where the desktop offers one through its
// portal: Qt's xdg-desktop-portal platform theme (a package of the system,
// never shipped with the program) asks the portal for open and save dialogs
// and takes everything else from the desktop's usual theme. Only when the
// user chose no platform theme of their own, the theme is installed and a
// portal can be had (the theme costs the start a bus connection and a plugin
// of its own, for dialogs that without a portal are Qt's own anyway).
void preferPortalFileDialogs() {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORMTHEME")) return;
    if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") && !qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) return;
    if (!DesktopIntegration::desktopPortalInstalled()) return;
    const QDir themes(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platformthemes"));
    if (themes.entryList({QStringLiteral("libqxdgdesktopportal*.so")}, QDir::Files).isEmpty()) return;
    qputenv("QT_QPA_PLATFORMTHEME", "xdgdesktopportal");
}

}  // namespace

int runClient(int argc, char** argv) {
    HeapTrim::boundArenas();
    if (!hasDisplay()) {
        std::fprintf(stderr, "Brevanto heeft een grafische omgeving nodig: er is geen beeldscherm (DISPLAY of "
                             "WAYLAND_DISPLAY) gevonden.\n");
        return EXIT_FAILURE;
    }
    // First of all: a sign-in code must not stay readable in /proc/<pid>/cmdline.
    const std::vector<std::string> schemeArguments = DesktopIntegration::takeSchemeArguments(argc, argv);
    preferPortalFileDialogs();
    const char* server = std::getenv("BREVANTO_BASE_URL");
    const std::string baseURL = server != nullptr && *server != '\0' ? server : BREVANTO_DEFAULT_BASE_URL;
    // The stored pair is read from the keyring (a round trip over the session
    // bus) while the application and its window are being built, so that it
    // is there when the session is restored; the store keeps what it read.
    // A pair found means a signed-in start, whose first sync's first request
    // needs libcurl and its TLS libraries: they are opened on the same worker
    // right after, beside the installing of the fonts and the look, before
    // the window is built (while a library is being opened no other thread
    // can start, and the window's live queries start theirs). A signed-out
    // start opens them on its first request: some 25 libraries it does not
    // map and relocate beside the building of its window.
    auto tokens = KeychainTokenStore::forServer(KeychainTokenStore::kDefaultService, baseURL);
    BackgroundWork startWork;
    startWork.start([tokens](std::stop_token) {
        if (tokens->load()) prepareCurlTransport();
    });
    // The number, date and zone data the first screen formats with, read while
    // the application is made.
    startWork.start([](std::stop_token) { ui::BrevantoFormat::loadFormattingData(); });
    ui::GuardedApplication application(argc, argv);
    ui::FirstPaintMark::installIfAsked();

    const QStringList arguments = QCoreApplication::arguments();
    const AppLocations locations = AppLocations::standard();

    // "Open with Brevanto": stage the files, ask the running client to take
    // them up and to say in its window what was taken, refused and waiting
    // already (or leave them for the next start), and end with a status that
    // says whether every file was taken.
    std::vector<std::string> plainArguments;
    for (qsizetype i = 1; i < arguments.size(); ++i) plainArguments.push_back(arguments[i].toStdString());
    if (const auto files = ShareCommand::parseArguments(plainArguments)) {
        const auto result = ShareCommand::stageFiles(*files, PendingUploadStore(locations));
        for (const auto& refused : result.refused) std::fprintf(stderr, "Niet gedeeld: %s\n", refused.c_str());
        const std::string report = ShareCommand::reportText(result);
        if (!report.empty()) {
            (void)SingleInstance::forward(locations.instanceSocketPath, {{std::string(ShareCommand::kImportVerb), report}});
        }
        startWork.waitAll();
        return ShareCommand::exitStatus(result);
    }

    ClientSetup setup;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--sign-in")) setup.signInAtOnce = true;
    }
    for (const auto& address : schemeArguments) setup.messages.push_back({"open", address});

    SingleInstance instance(locations.instanceSocketPath);
    if (!instance.listen()) {
        std::vector<InstanceMessage> handOver = setup.messages;
        if (handOver.empty()) handOver.push_back({"activate", ""});
        const bool handedOver = SingleInstance::forward(locations.instanceSocketPath, handOver);
        startWork.waitAll();
        if (handedOver) return EXIT_SUCCESS;
        std::fprintf(stderr, "Brevanto draait al, maar reageert niet.\n");
        return EXIT_FAILURE;
    }

    // This process is the client from here on (a second start has handed over
    // and ended above, before touching the database): the database file is
    // opened and checked on a worker while the fonts, the look and the
    // translations are installed; the environment takes it up when it is made.
    // The session bus is connected on a worker as well (the desktop's look is
    // asked over it and the application's name is registered on it): its
    // handshake held the main thread some 8 ms. Whoever asks for it on the
    // main thread waits for this connection rather than making one of its own.
    // Only where the session names its bus: without an address libdbus forks
    // a launcher, which is no step to take beside other threads at work.
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        startWork.start([](std::stop_token) { (void)QDBusConnection::sessionBus(); });
    auto opening = std::make_shared<std::promise<DatabaseOpening>>();
    setup.dependencies.databaseOpening = opening->get_future();
    startWork.start([opening, locations](std::stop_token) {
        try {
            opening->set_value(AppEnvironment::openDatabase(locations));
        } catch (...) {
            opening->set_exception(std::current_exception());
        }
    });
    prepareApplication(application);

    setup.baseURL = baseURL;
    setup.dependencies.locations = locations;
    setup.dependencies.tokenStore = tokens;
    ClientApplication client(std::move(setup), instance);
    client.start();
    // Once the start, a sync or a visit to an area has settled, the freed heap goes back.
    HeapTrim heapTrim(std::chrono::seconds(3), [&client]() -> std::function<void()> {
        const auto& database = client.environment().database();
        if (!database) return {};
        return [writer = database->writer()] { writer->releaseMemory(); };
    });
    QObject::connect(&client.environment(), &AppEnvironment::syncStatusChanged, &heapTrim, [&heapTrim, &client] {
        if (client.environment().syncStatus().kind() == SyncDisplayStatus::Case::synced) heapTrim.settleSoon();
    });
    TerminationSignals termination;
    bool terminated = false;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &client.environment(), [&terminated](int number) {
        terminated = true;
        Log::console("Brevanto", "signal " + std::to_string(number) + ": closing down");
        std::printf("signaal: %d\n", number);
        std::fflush(stdout);
    });
    const int code = QApplication::exec();
    // Quit: the user's changes still on their way get a short while to land,
    // and a small window says so; what is left is named on screen and in the
    // log before the environment cancels it. A quit by a signal does not wait
    // for the user to read it.
    // Over the main window as it stood (hidden by now, its frame kept).
    QRect over;
    if (const QWidget* main = client.shell().mainWindow()) over = main->frameGeometry();
    const std::size_t dropped = shell::finishChangesOnScreen(
        client.environment(), AppEnvironment::kQuitGrace,
        terminated ? std::chrono::milliseconds(0) : shell::kQuitNoticeHold, {}, over);
    if (dropped > 0) std::fprintf(stderr, "%s\n", AppEnvironment::unsentChangesText(dropped).toUtf8().constData());
    return code;
}

}  // namespace brevanto
