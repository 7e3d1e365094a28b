#pragma once
// The client's place on the desktop: the ".desktop" entry that registers it
// as the handler of "brevanto:" addresses (x-scheme-handler/brevanto), the
// session bus service that starts it for D-Bus activation, and the system
// browser in which the sign-in page and other web pages open.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevanto {

namespace DesktopIntegration {
inline constexpr std::string_view kDesktopFileName = "nl.brevanto.Brevanto.desktop";
inline constexpr std::string_view kSchemeMimeType = "x-scheme-handler/brevanto";

// The entry's text: D-Bus activatable (the address comes with the
// org.freedesktop.Application call); Exec, the fallback for launchers without
// activation, runs `executable` with the opened address (%u);
// MimeType lists the scheme handler and `extraMimeTypes`. Throws
// std::invalid_argument for an executable path with a line break or a
// control character (it could not be written safely).
std::string desktopEntryText(const std::filesystem::path& executable,
                             const std::vector<std::string>& extraMimeTypes = {});

// The folders the desktop looks in for installed data: $XDG_DATA_DIRS, or
// /usr/local/share and /usr/share when it is unset (relative entries skipped).
std::vector<std::filesystem::path> systemDataFolders();
// Whether a package or `cmake --install` placed the entry in one of
// `dataFolders` (their "applications" folder): then the program writes no
// entry of its own.
bool installedEntryExists(const std::vector<std::filesystem::path>& dataFolders = systemDataFolders());
// Whether the desktop's portal can be started over the session bus: its bus
// service is installed in the user's data folder or one of `dataFolders`
// ("dbus-1/services"), or the program runs in a sandbox, which reaches the
// portal through its own bus. Without one the portal's file dialogs cannot be
// had, and the client uses Qt's own without loading the portal's theme.
bool desktopPortalInstalled(const std::vector<std::filesystem::path>& dataFolders = systemDataFolders());
// The scheme handler for the entry's Exec line: the small forwarder
// "brevanto-open" beside `executable` when it is there (it wipes its
// arguments before anything else runs and hands the address over the bus or
// the socket), else `executable` itself.
std::filesystem::path schemeHandlerBeside(const std::filesystem::path& executable);

// The desktop's applications folder: $XDG_DATA_HOME/applications.
std::filesystem::path applicationsFolder();

// Writes the entry into `folder` (only when its text changed) and, with
// `makeDefault`, asks xdg-mime to make it the scheme's default handler. False
// when the entry could not be written; the registration is best effort.
bool installDesktopEntry(const std::filesystem::path& folder, const std::filesystem::path& executable,
                         const std::vector<std::string>& extraMimeTypes = {}, bool makeDefault = true);

// The session bus's service file that starts `executable` (no arguments: the
// address comes with Open). Throws std::invalid_argument for a path with a
// control character or a line break.
std::string dbusServiceText(const std::filesystem::path& executable);
// Where the session bus looks for the user's services:
// $XDG_DATA_HOME/dbus-1/services.
std::filesystem::path dbusServicesFolder();
// Writes the service file into `folder` when its text changed.
bool installDBusService(const std::filesystem::path& folder, const std::filesystem::path& executable);

// Writes `text` to `file` (aside, then moved into place, mode 0644 whatever
// the umask) unless it already holds exactly that with that mode; false when
// it could not. The folders it has to make are the user's alone (0700).
bool writeFileIfChanged(const std::filesystem::path& file, const std::string& text);

// One of the files the client writes for the desktop: a desktop entry, or
// the session bus's service file.
struct OwnEntry {
    std::filesystem::path file;
    bool busService = false;
};
// The program the Exec line of `text` starts (its first word, unquoted as
// the desktop or the bus reads it); nothing without one.
std::optional<std::filesystem::path> execProgram(std::string_view text, bool busService);
// Removes each of `entries` (a plain file, never a link followed) whose
// program is gone or could have been placed by another user (not root's or
// this user's, or writable by others: see isTrustedPath); returns the files
// removed.
std::vector<std::filesystem::path> removeEntriesOfUntrustedPrograms(const std::vector<OwnEntry>& entries);
// Removes each of `entries` that starts one of `programs` (a run from the
// build tree takes its entries away at exit).
void removeEntriesStarting(const std::vector<OwnEntry>& entries, const std::vector<std::filesystem::path>& programs);

// The process's "brevanto:" arguments (any letter case of the scheme), copied
// out; their bytes in argv are overwritten with NULs before it returns, so
// /proc/<pid>/cmdline no longer shows a sign-in code. Call first in main.
std::vector<std::string> takeSchemeArguments(int argc, char** argv);

// Opens an http(s) address in the user's default browser: through the
// desktop portal's OpenURI when it answers (the address stays off every
// command line), else with xdg-open; false for any other address or when no
// browser could be started.
bool openInSystemBrowser(const std::string& url);
}  // namespace DesktopIntegration

}  // namespace brevanto
