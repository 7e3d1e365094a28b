#pragma once
// The client's place on the desktop: the ".desktop" entry that registers it
// as the handler of "brevanto:" addresses (x-scheme-handler/brevanto), and the
// system browser in which the sign-in page and other web pages open.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brevanto {

namespace DesktopIntegration {
inline constexpr std::string_view kDesktopFileName = "nl.brevanto.Brevanto.desktop";
inline constexpr std::string_view kSchemeMimeType = "x-scheme-handler/brevanto";

// The entry's text: Exec runs `executable` with the opened address (%u);
// MimeType lists the scheme handler and `extraMimeTypes`. Throws
// std::invalid_argument for an executable path with a line break or a
// control character (it could not be written safely).
std::string desktopEntryText(const std::filesystem::path& executable,
                             const std::vector<std::string>& extraMimeTypes = {});

// The desktop's applications folder: $XDG_DATA_HOME/applications.
std::filesystem::path applicationsFolder();

// Writes the entry into `folder` (only when its text changed) and, with
// `makeDefault`, asks xdg-mime to make it the scheme's default handler. False
// when the entry could not be written; the registration is best effort.
bool installDesktopEntry(const std::filesystem::path& folder, const std::filesystem::path& executable,
                         const std::vector<std::string>& extraMimeTypes = {}, bool makeDefault = true);

// Opens an http(s) address in the user's default browser (xdg-open); false
// for any other address or when the browser could not be started.
bool openInSystemBrowser(const std::string& url);
}  // namespace DesktopIntegration

}  // namespace brevanto
