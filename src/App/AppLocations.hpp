#pragma once
// Where the application keeps its files on this system (XDG base directories):
//
//   applicationSupport  $XDG_DATA_HOME/Brevanto           (owner-only)
//   databasePath        applicationSupport/brevanto.sqlite (+ "-wal", "-shm")
//   containerRoot       applicationSupport/Container       (owner-only): the
//                       folder shared with the share helper; holds
//                       "PendingUploads/" and "snapshot.json"
//   instanceSocketPath  $XDG_RUNTIME_DIR/brevanto/instance  (owner-only): the
//                       socket through which a second start hands its
//                       addresses to the running one; in applicationSupport
//                       when the runtime folder is not the user's alone
#include <filesystem>

#include "Support/ProgramFiles.hpp"
#include <optional>
#include <string_view>

namespace brevanto {

struct AppLocations {
    std::filesystem::path applicationSupport;
    std::filesystem::path databasePath;
    std::filesystem::path containerRoot;
    std::filesystem::path instanceSocketPath;

    // From the process environment; ~/.local/share when XDG_DATA_HOME is
    // unset or not absolute, and the data folder when XDG_RUNTIME_DIR is, or
    // names a folder that is not the user's or that others may write.
    static AppLocations standard();
    // Everything below one folder (tests, portable runs).
    static AppLocations under(const std::filesystem::path& root);

    // The container root, created owner-only when missing; nothing when it
    // cannot be made (the container is then unavailable).
    std::optional<std::filesystem::path> availableContainer() const;
};

// Whether `folder` is a runtime folder of this user's alone: a folder of
// theirs that neither its group nor others may write (the scheme
// forwarder, which looks for the socket too, asks the same).
bool isPrivateRuntimeFolder(const std::filesystem::path& folder);

// True when `name` can stand as one path component: not empty, not "." or
// "..", without "/", "\\" or NUL. Identifiers from the server name files only then.
bool isSinglePathComponent(std::string_view name);

}  // namespace brevanto
