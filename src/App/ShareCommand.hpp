#pragma once
// "brevanto --share FILE...": the desktop's "Open with Brevanto" for PDF,
// JPEG, PNG and HEIC files. Each file is copied into "PendingUploads/" of the
// container as "<key>_<name>" (written aside, then moved into place), and its
// sidecar "<that name>.meta.json" is written after it, the same way, so the
// importer never sees a sidecar before its file. The running instance is then
// asked to import ("import" over the single-instance socket); without one,
// the next start imports them.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "App/AppLocations.hpp"
#include "App/PendingUploadStore.hpp"

namespace brevanto {

namespace ShareCommand {
inline constexpr std::string_view kOption = "--share";
inline constexpr std::string_view kSource = "share";
inline constexpr std::string_view kImportVerb = "import";
inline constexpr std::string_view kDesktopFileName = "nl.brevanto.Brevanto.Share.desktop";

// The MIME types the desktop entry offers "Open with Brevanto" for.
const std::vector<std::string>& sharedMimeTypes();

// The files after "--share" (each argument up to the end; a "file://"
// address becomes its path); nothing when the option is not there.
std::optional<std::vector<std::filesystem::path>> parseArguments(const std::vector<std::string>& arguments);

struct StagingResult {
    std::vector<std::string> staged;          // names in the folder
    std::vector<std::string> taken;           // the same files by their own names
    std::vector<std::string> refused;         // "<file>: <reason>", in Dutch, the name isolated
    std::vector<std::string> alreadyWaiting;  // own names of files whose contents wait in the folder already
};
// Stages every file it can: a regular file of at most 25 MB named as a PDF,
// JPEG, PNG or HEIC whose first bytes are one of those (its sidecar gives the
// type they say). A link is followed, its contents copied, unless it is
// another user's in a folder others may write (`NamedFile`). Needs the
// container (refused otherwise). A file
// whose bytes already wait in the folder (shared before and not yet sent,
// or twice in one command) is not staged again.
StagingResult stageFiles(const std::vector<std::filesystem::path>& files, const PendingUploadStore& store);

// A file's name between Unicode's first-strong and pop isolates, so that no
// character of it turns the text around it.
std::string isolated(std::string_view name);

// What the window says of a share: a line a file with what became of it,
// "<name>: gedeeld", "<name>: niet gedeeld, <reason>" or "<name>: wacht al op
// upload" (each name isolated), the lines apart by U+2028 so that the whole
// is one line of the single-instance socket; empty when no file was named.
inline constexpr std::string_view kReportLineBreak = "\u2028";
std::string reportText(const StagingResult& result);
// The command's exit status: 0 when every file is taken (or waited already),
// 2 when some were refused beside one taken, 1 when none was taken.
int exitStatus(const StagingResult& result);


// The desktop entry that offers the files' "Open with": the main entry's
// Exec with "--share %F" in place of "%u", those MIME types, not shown in menus.
std::string shareDesktopEntryText(const std::filesystem::path& executable);
// Writes it into `folder` when its text changed; false when it could not.
bool installShareDesktopEntry(const std::filesystem::path& folder, const std::filesystem::path& executable);
}  // namespace ShareCommand

}  // namespace brevanto
