/*
 * Works out the application's folders and socket path, either from the environment or below one
 * given root, and vets names before they serve as path components. The factories fill in the
 * paths, under() by joining alone; availableContainer() is the step that asks for the container
 * folder to be made.
 */
#include "App/AppLocations.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "Persistence/AppDatabase.hpp"

namespace brevanto {

namespace fs = std::filesystem;

bool isPrivateRuntimeFolder(const fs::path& folder) {
    struct stat info {};
    // stat follows symbolic links, so the link's target is judged. Mode 0755 passes; 0775 fails on
    // the group write bit.
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

AppLocations AppLocations::standard() {
    AppLocations locations;
    locations.databasePath = databasePathIn(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    locations.applicationSupport = locations.databasePath.parent_path();
    locations.containerRoot = locations.applicationSupport / "Container";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0' && fs::path(runtime).is_absolute() && isPrivateRuntimeFolder(runtime)) {
        locations.instanceSocketPath = fs::path(runtime) / "brevanto" / "instance";
    } else {
        locations.instanceSocketPath = locations.applicationSupport / "instance";
    }
    return locations;
}

AppLocations AppLocations::under(const fs::path& root) {
    AppLocations locations;
    locations.applicationSupport = root / "Brevanto";
    locations.databasePath = locations.applicationSupport / "brevanto.sqlite";
    locations.containerRoot = locations.applicationSupport / "Container";
    locations.instanceSocketPath = root / "run" / "instance";
    return locations;
}

std::optional<fs::path> AppLocations::availableContainer() const {
    try {
        makePrivateFolder(containerRoot);
        return containerRoot;
    } catch (const fs::filesystem_error&) {
        return std::nullopt;
    }
}

bool isSinglePathComponent(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The explicit length 3 keeps the NUL in the set; built from the bare literal, the view would
    // end after the backslash.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace brevanto
