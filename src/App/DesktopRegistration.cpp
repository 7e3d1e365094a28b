#include "App/DesktopRegistration.hpp"

#include "App/DesktopApplicationBus.hpp"
#include "App/ShareCommand.hpp"
#include "Support/ProgramFiles.hpp"

#include <fstream>
#include <iterator>

#ifndef BREVANTO_DATA_INSTALL_RELATIVE
#define BREVANTO_DATA_INSTALL_RELATIVE "../share"
#endif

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

ProgramPlace placeOf(const fs::path& executable) {
    if (isBuildTreeProgram(executable)) return ProgramPlace::buildTree;
    if (executable.empty() || !executable.is_absolute()) return ProgramPlace::elsewhere;
    const fs::path entry = (executable.parent_path() / BREVANTO_DATA_INSTALL_RELATIVE / "applications" /
                            DesktopIntegration::kDesktopFileName)
                               .lexically_normal();
    // The shipped entry runs the forwarder from the PATH; one that names a
    // program by its path is one a run wrote itself (the user's own data
    // folder is <prefix>/share/applications of a copy in ~/.local/bin).
    std::error_code error;
    if (!fs::is_regular_file(entry, error)) return ProgramPlace::elsewhere;
    std::ifstream file(entry, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto program = DesktopIntegration::execProgram(text, false);
    return program && !program->empty() && !program->has_parent_path() ? ProgramPlace::installed
                                                                       : ProgramPlace::elsewhere;
}

void registerProgram(const fs::path& executable, ProgramPlace place, const Folders& folders) {
    (void)DesktopIntegration::removeEntriesOfUntrustedPrograms(ownEntries(folders));
    // An entry that starts a copy outlives it: whoever makes that path later
    // would be started by the next sign-in link.
    if (place == ProgramPlace::elsewhere) return unregisterProgram(executable, folders);
    // An installed entry the desktop finds (a package, `cmake --install`) is
    // the desktop's own; only a program without one writes its own.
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
