#pragma once
// The client's entries on the user's desktop (the scheme handler's desktop
// entry, the session bus's service, the "Open with" entry) over a run: a
// start first removes those that start a program that is gone or not the
// user's, then writes its own (0644, whatever the umask); a run from the
// build tree takes its own away again at exit, so nothing outlives the tree,
// and a run from anywhere else (a copy) writes none.
#include <filesystem>
#include <vector>

#include "App/DesktopIntegration.hpp"

namespace brevanto::DesktopRegistration {

struct Folders {
    std::filesystem::path applications;        // $XDG_DATA_HOME/applications
    std::filesystem::path services;            // $XDG_DATA_HOME/dbus-1/services
    std::vector<std::filesystem::path> system; // where a package places its own entry
    bool makeDefault = true;                   // ask xdg-mime for the scheme's default
};
Folders userFolders();

// The files of `folders` the client writes.
std::vector<DesktopIntegration::OwnEntry> ownEntries(const Folders& folders);

// Where the program that runs came from.
enum class ProgramPlace {
    installed,  // a package or `cmake --install`: the shipped desktop entry lies in <prefix>/share/applications
    buildTree,  // the build tree it was built in
    elsewhere,  // anything else (a copy): nothing of the desktop may start it later
};
ProgramPlace placeOf(const std::filesystem::path& executable);

// At start: the cleaning, then this program's entries (the scheme handler
// and the bus service only when no package placed the desktop's own) for an
// installed program or one of the build tree; a program from elsewhere
// writes none and takes away those an earlier run of it left.
void registerProgram(const std::filesystem::path& executable, ProgramPlace place, const Folders& folders);
// At the exit of a run from the build tree: its entries go.
void unregisterProgram(const std::filesystem::path& executable, const Folders& folders);

}  // namespace brevanto::DesktopRegistration
