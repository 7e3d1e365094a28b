#include "App/DesktopRegistration.hpp"

#include "App/DesktopApplicationBus.hpp"
#include "App/ShareCommand.hpp"

namespace brevanto::DesktopRegistration {

namespace fs = std::filesystem;

Folders userFolders() {
    return Folders{DesktopIntegration::applicationsFolder(), DesktopIntegration::dbusServicesFolder(),
                   DesktopIntegration::systemDataFolders(), true};
}

std::vector<DesktopIntegration::OwnEntry> ownEntries(const Folders& folders) {
    return {{folders.applications / DesktopIntegration::kDesktopFileName, false},
            {folders.applications / ShareCommand::kDesktopFileName, false},
            {folders.services / (std::string(DesktopApplicationBus::kServiceName) + ".service"), true}};
}

void registerProgram(const fs::path& executable, const Folders& folders) {
    (void)DesktopIntegration::removeEntriesOfUntrustedPrograms(ownEntries(folders));
    // An installed entry (a package, `cmake --install`) is the desktop's own;
    // only a program run from elsewhere writes its own.
    if (!DesktopIntegration::installedEntryExists(folders.system)) {
        DesktopIntegration::installDesktopEntry(folders.applications, DesktopIntegration::schemeHandlerBeside(executable),
                                                {}, folders.makeDefault);
        DesktopIntegration::installDBusService(folders.services, executable);
    }
    ShareCommand::installShareDesktopEntry(folders.applications, executable);
}

void unregisterProgram(const fs::path& executable, const Folders& folders) {
    DesktopIntegration::removeEntriesStarting(ownEntries(folders),
                                              {executable, DesktopIntegration::schemeHandlerBeside(executable)});
}

}  // namespace brevanto::DesktopRegistration
