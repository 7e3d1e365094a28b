#pragma once
// The client as one object: the environment, its background services, the
// single-instance socket and session bus wired to it, and the shell with every
// area's screens. The program (main.cpp) and the walk test build it through
// this one path, so what the walk drives is what a person starts.
#include <QApplication>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/AppEnvironment.hpp"
#include "App/SingleInstance.hpp"
#include "Screens/Navigation/Navigator.hpp"

namespace brevanto {

class BackgroundServices;
class DesktopApplicationBus;
class DesktopNotificationService;
class DeviceOwnerAuthenticator;
namespace shell {
class ShellApplication;
}

// The screens of every area, every settings pane, every dashboard
// destination and every navigator route; tests/Reachable walks them all.
ScreenRegistry screenRegistry();

// Fonts, theme and names of a fresh QApplication, before any window exists.
void prepareApplication(QApplication& application);

struct ClientSetup {
    std::string baseURL;
    // Locations, token store, browser, ...: what the program leaves empty
    // takes the environment's own defaults.
    AppEnvironment::Dependencies dependencies;
    // "brevanto:" addresses of the command line, opened once the shell runs.
    std::vector<InstanceMessage> messages;
    // Starts the web sign-in at once when nobody is signed in (--sign-in).
    bool signInAtOnce = false;
    // Desktop entries, the D-Bus service file and the bus name; a test leaves
    // the desktop alone.
    bool desktopIntegration = true;
    // The app lock's authentication (polkit) and the desktop's notifications
    // (its notification service); a test gives its own. The background
    // services keep the time of `dependencies.clock`, the one clock.
    std::shared_ptr<DeviceOwnerAuthenticator> authenticator;
    std::shared_ptr<DesktopNotificationService> notifications;
};

class ClientApplication {
public:
    // `instance` already listens (the caller handed addresses over and ended
    // when another client runs); it must outlive this object.
    ClientApplication(ClientSetup setup, SingleInstance& instance);
    ~ClientApplication();
    ClientApplication(const ClientApplication&) = delete;
    ClientApplication& operator=(const ClientApplication&) = delete;

    // Opens the first window and takes up the command line's addresses.
    void start();

    AppEnvironment& environment() { return *environment_; }
    BackgroundServices& services() { return *services_; }
    shell::ShellApplication& shell() { return *shell_; }

private:
    ClientSetup setup_;
    std::shared_ptr<BackgroundServices> services_;
    std::unique_ptr<AppEnvironment> environment_;
    std::unique_ptr<DesktopApplicationBus> bus_;
    std::unique_ptr<shell::ShellApplication> shell_;
    // The program whose desktop entries a run from the build tree wrote.
    std::optional<std::filesystem::path> registeredFromBuildTree_;
};

// The whole program: arguments, the hand-over to a running client, the
// client itself and the event loop. Returns the exit status.
int runClient(int argc, char** argv);

}  // namespace brevanto
